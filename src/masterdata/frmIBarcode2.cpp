#include "masterdata/frmIBarcode2.h"

#include <QHBoxLayout>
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
#include "imports/frmImportExcel.h"
#include "ui/Messages.h"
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
    grid->SetDataSet(nullptr);
    TNameValues filter;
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
    if (DalColor) DalColor->GetKeyItems(keys, items);
    SetKeyPickList(*grid, "ColorId", keys, items);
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
    if (!MsgConfirm("确实要清除所有条码数据吗？建议您先导出数据到Excel，然后再清除！")) return;
    DeleteAllIBarcodes();
    Reload({});
}

void TfrmIBarcode2::Import()
{
    TfrmImportExcel window(this, "110", this);
    window.exec();
}

int TfrmIBarcode2::ColorIdFor(const std::string& colorName)
{
    return DalColor->GetIdOrAdd(colorName);
}

int TfrmIBarcode2::SizeIdFor(const std::string& sizeName)
{
    return sizes_.GetSizeId(sizeName);
}

TImportReport TfrmIBarcode2::ImportData(const TDataPacket& sheet)
{
    TImportReport report;
    const auto rows = SheetCells(sheet);
    if (rows.empty()) return report;
    Reload({});
    Data.ReadOnly = false;
    struct Restore {
        TfrmIBarcode2* w;
        ~Restore() { w->Data.ReadOnly = true; }
    } restore{this};
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        auto cell = [&](size_t i) { return i < row.size() ? std::string(TrimBlanks(row[i])) : std::string(); };
        if (cell(0).empty()) {
            report.Refused.push_back({static_cast<int>(r), "条码为空"});
            continue;
        }
        int color = 0, size = 0;
        try {
            color = ColorIdFor(cell(2));
            size = SizeIdFor(cell(3));
        } catch (const EAbort&) {
            throw;
        } catch (const EDumoError& e) {   // an unknown size ends the import, told with its row
            throw EImportRowError(static_cast<int>(r), e.what());
        }
        const bool found = Data.Locate("CBarcode", Value(cell(0)), noCase);
        if (found) {
            Data.Edit();
        } else {
            Data.Append();
            Data.FieldByName("CBarcode").SetAsString(cell(0));
        }
        Data.FieldByName("CInvCode").SetAsString(cell(1));
        Data.FieldByName("ColorId").SetAsInteger(color);
        Data.FieldByName("SizeId").SetAsInteger(size);
        Data.Post();
        ++(found ? report.Changed : report.Added);
    }
    dalkind::InsertOrUpdate("IBarcode", ChangedRowsPacket(Data));
    Reload({});
    return report;
}

#include "moc_frmIBarcode2.cpp"
