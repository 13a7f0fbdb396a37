/*
 * Lists every goods barcode read-only, reloaded from the "IBarcode" kind with an optional search
 * text. It offers grid export, clear-all after a confirmation, and the Excel import. The import
 * window is run with this form as its importer and calls back ImportData. ImportData merges the
 * sheet into Data by barcode and sends only the changed rows in one InsertOrUpdate. ColorIdFor and
 * SizeIdFor turn sheet names into ids, with sizes_ also mapping size labels within a goods'
 * series. Data is writable only while an import runs.
 */
#include "masterdata/frmIBarcode2.h"

#include <QHBoxLayout>
#include <map>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "masterdata/ActionGuard.h"
#include "masterdata/GridColumns.h"
#include "dal/DalGlobals.h"
#include "dal/DalIBarcode.h"
#include "dal/DalKind.h"
#include "ui/GridExport.h"
#include "masterdata/ImportMerge.h"
#include "masterdata/frmIBarcode.h"
#include "imports/ImportServerLookups.h"
#include "imports/frmImportExcel.h"
#include "ui/Messages.h"
#include "core/BarcodeRow.h"
#include "core/TextUtil.h"

TfrmIBarcode2::TfrmIBarcode2(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("IBarcode2");
    setProperty("layoutName", "IBarcode2");
    setWindowTitle("条码数据");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    acImport = bar->addAction("导入");
    acImport->setToolTip("从Excel文件导入...");
    acExport = bar->addAction("导出");
    acExport->setToolTip("导出全部条码到Excel");
    acClear = bar->addAction("清空条码数据");
    acClear->setToolTip("清空所有条码数据");
    acExit = bar->addAction("关闭");
    layout->addWidget(bar);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel("搜索内容", this));
    edtSearch = new QLineEdit(this);
    search->addWidget(edtSearch, 1);
    auto* query = new QPushButton("查询", this);
    search->addWidget(query);
    layout->addLayout(search);
    grid = new TDumoGrid(this);
    // The grid never edits; rows change only through the import and clearing.
    grid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
    lblStatus = new QLabel(this);
    layout->addWidget(lblStatus);
    connect(grid, &TDumoGrid::statusTextChanged, lblStatus, &QLabel::setText);
    connect(acImport, &QAction::triggered, this, [this] { RunGuarded([this] { Import(); }); });
    connect(acExport, &QAction::triggered, this, [this] { RunGuarded([this] { ExportAll(); }); });
    connect(acClear, &QAction::triggered, this, [this] { RunGuarded([this] { ClearAll(); }); });
    connect(acExit, &QAction::triggered, this, &QWidget::close);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { Search(); }); });
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { Search(); }); });
    grid->View()->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->View()->addActions({acImport, acExport, acClear});
    Reload({});
}

TfrmIBarcode2::~TfrmIBarcode2() = default;

void TfrmIBarcode2::Reload(const std::string& searchText)
{
    // The grid is detached while Data's rows are replaced, then bound again; EnableGridTitles
    // reapplies columns and pick lists after every rebind.
    grid->SetDataSet(nullptr);
    TNameValues filter;
    // An empty search sends no filter, so every barcode is read.
    if (!searchText.empty()) filter.emplace_back("searchtext", searchText);
    Data.SetData(dalkind::GetAll("IBarcode", false, filter));
    Data.ReadOnly = true;
    grid->SetDataSet(&Data);
    EnableGridTitles();
}

void TfrmIBarcode2::EnableGridTitles()
{
    ShowOnlyColumns(*grid, BarcodeColumns());
    grid->AutoSortMarking = true;
    grid->SortLocal = true;
    TStringList keys, items;
    // Colour and size names come from DalColor and DalSize when those objects exist; otherwise the
    // pick lists get empty key lists.
    if (DalColor) DalColor->GetKeyItems(keys, items);
    SetKeyPickList(*grid, "ColorId", keys, items);
    // Cleared so the size list does not also carry the colour keys.
    keys.Clear();
    items.Clear();
    if (DalSize) DalSize->GetKeyItems(keys, items);
    SetKeyPickList(*grid, "SizeId", keys, items);
}

void TfrmIBarcode2::Search()
{
    Reload(std::string(TrimBlanks(edtSearch->text().toStdString())));
}

void TfrmIBarcode2::ExportAll()
{
    ExportGridToExcel(*grid);
}

void TfrmIBarcode2::ClearAll()
{
    // Nothing is deleted unless the user confirms.
    if (!MsgConfirm("确实要清除所有条码数据吗？建议您先导出数据到Excel，然后再清除！")) return;
    DeleteAllIBarcodes();
    Reload({});
}

void TfrmIBarcode2::Import()
{
    // The third argument makes this form the window's importer, so sheet data comes back through
    // ImportData.
    TfrmImportExcel window(this, "110", this);
    window.exec();
}

int TfrmIBarcode2::ColorIdFor(const std::string& colorName)
{
    return DalColor->GetIdOrAdd(colorName);
}

int TfrmIBarcode2::SizeIdFor(const std::string& sizeName)
{
    return sizes_.NamedSizeId(sizeName);
}

// A row's goods must exist: its barcode is scanned into that goods, and its colour is allowed on the goods here,
// so that the scan finds the colour among the goods' colours. A row that cannot be so is left out, with why.
TImportReport TfrmIBarcode2::ImportData(const TDataPacket& sheet)
{
    // An empty sheet returns an empty report without touching the list.
    TImportReport report;
    const auto rows = SheetCells(sheet);
    if (rows.empty()) return report;
    // The full list is reloaded, dropping any search, so Locate below checks every stored barcode.
    Reload({});
    Data.ReadOnly = false;
    // Restore sets Data read-only again on every exit, including each throw below.
    struct Restore {
        TfrmIBarcode2* w;
        ~Restore() { w->Data.ReadOnly = true; }
    } restore{this};
    // Gives a column's trimmed text, or empty when the row is shorter. Columns are 0 barcode, 1
    // goods code, 2 colour name, 3 size name.
    auto cell = [&rows](size_t r, size_t i) {
        return i < rows[r].size() ? std::string(TrimBlanks(rows[r][i])) : std::string();
    };
    // The labels each goods' rows name its sizes by (a size's own label, "M" or "29"), to find the goods' series.
    TImportSheetKeys keys;
    std::map<std::string, std::vector<std::string>> labels;   // by lowered goods code
    // First pass: every code is collected for one server lookup. A size not known by name is kept
    // under the goods' lowered code, so codes differing only in case share one label list.
    for (size_t r = 0; r < rows.size(); ++r) {
        keys.codes.push_back(cell(r, 1));
        if (sizes_.NamedSizeId(cell(r, 3)) == 0) labels[LowerAscii(cell(r, 1))].push_back(cell(r, 3));
    }
    TImportServerLookups goods;
    // All goods codes are handed over at once, before the row loop asks GoodsExists code by code.
    goods.Expect(keys);
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    // Refused rows are reported by their 0-based index r and skipped; they do not stop the import.
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string barcode = cell(r, 0), code = cell(r, 1), colorName = cell(r, 2), sizeName = cell(r, 3);
        const int row = static_cast<int>(r);
        if (barcode.empty()) {
            report.Refused.push_back({row, "条码为空"});
            continue;
        }
        if (code.empty() || !goods.GoodsExists(code)) {
            report.Refused.push_back({row, "货品资料中没有款号“" + code + "”"});
            continue;
        }
        if (colorName.empty()) {
            report.Refused.push_back({row, kBarcodeNoColorText});
            continue;
        }
        int color = 0, size = 0;
        // An EDumoError from the lookups becomes EImportRowError carrying the row. EAbort passes
        // through unchanged, so a cancel stays a cancel.
        try {
            color = ColorIdFor(colorName);
            size = SizeIdFor(sizeName);
            // A size unknown by name is looked up by label within the series found from the labels
            // that goods' rows use.
            if (size == 0) size = sizes_.Naming().ByLabel(sizeName, sizes_.Naming().SeriesOf(labels[LowerAscii(code)]));
            if (size == 0)   // an unknown size ends the import, told with its row
                throw EDumoError("货品“" + code + "”的尺码系列中没有尺码（" + sizeName +
                                 "），请先到“尺码”资料中录入好尺码，然后再导入！");
            // The colour is allowed on the goods only once both colour and size resolved.
            goods.AllowColor(code, color);
        } catch (const EAbort&) {
            throw;
        } catch (const EDumoError& e) {
            throw EImportRowError(row, e.what());
        }
        // A barcode already listed (case ignored) is edited and keeps its stored spelling; a new
        // one is appended with the sheet's spelling.
        const bool found = Data.Locate("CBarcode", Value(barcode), noCase);
        if (found) {
            Data.Edit();
        } else {
            Data.Append();
            Data.FieldByName("CBarcode").SetAsString(barcode);
        }
        Data.FieldByName("CInvCode").SetAsString(code);
        Data.FieldByName("ColorId").SetAsInteger(color);
        Data.FieldByName("SizeId").SetAsInteger(size);
        Data.Post();
        // Counts Changed for an edited barcode and Added for a new one.
        ++(found ? report.Changed : report.Added);
    }
    // Only changed rows are sent, in one call after the whole sheet; a throw earlier in the loop
    // sends nothing.
    dalkind::InsertOrUpdate("IBarcode", ChangedRowsPacket(Data));
    Reload({});
    return report;
}

#include "moc_frmIBarcode2.cpp"
