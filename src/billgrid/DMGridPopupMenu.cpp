/*
 * The popup menu of a bill's line grid: its actions are built once, then attached to a grid whose
 * views open the menu on a right click. Each item runs through RunGuarded and works on the dataset
 * and grid set by the constructor or by Bind, returning quietly when they are missing. The
 * size-column items hide or show the grid's size columns, the export and import items hand the
 * dataset to the DAT, Excel and vertical-size routines, and quick input and store stock open their
 * windows for the current line.
 */
#include "billgrid/DMGridPopupMenu.h"

#include <QCoreApplication>
#include <QTableView>
#include <algorithm>
#include <functional>

#include "dal/DalGlobals.h"
#include "ui/DumoApplication.h"
#include "dal/FuncDb.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "ui/SheetorBridge.h"
#include "billgrid/ShowPhoto.h"
#include "domain/SizeGridRows.h"
#include "ui/UiUtils.h"
#include "billgrid/frmStoresStockDisp.h"

// Makes the menu and its actions with no grid or dataset; a later Bind gives them one.
TDMGridPopupMenu::TDMGridPopupMenu() : menu_(std::make_unique<QMenu>())
{
    MakeActions();
}

// Delegates first, so the actions exist before AttachToGrid adds them to the grid.
TDMGridPopupMenu::TDMGridPopupMenu(TDataSet* dataSet, TDumoGrid* grid, IQuickInput* quickInput)
    : TDMGridPopupMenu()
{
    DataSet = dataSet;
    Grid = grid;
    QuickInput = quickInput;
    AttachToGrid();
}

TDMGridPopupMenu::~TDMGridPopupMenu() = default;

// Attaching again adds the actions to this grid and connects its views' context-menu signal.
void TDMGridPopupMenu::Bind(TDumoGrid* grid, TDataSet* dataSet)
{
    Grid = grid;
    DataSet = dataSet;
    AttachToGrid();
}

void TDMGridPopupMenu::MakeActions()
{
    // Each action is owned by this object; an empty run leaves the action with no handler, and a
    // triggered run goes through RunGuarded.
    auto add = [this](const char* caption, const QKeySequence& shortcut, std::function<void()> run) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setShortcut(shortcut);
        // The keys work while the grid (or a cell editor in it) has the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (run) connect(a, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
        return a;
    };
    // An item working on the bill's dataset.
    auto onData = [this](std::function<void(TDataSet&)> run) {
        // DataSet is read when the item is triggered, not when the menu is built, so the item does
        // nothing while no dataset is bound.
        return [this, run = std::move(run)] {
            if (DataSet) run(*DataSet);
        };
    };
    acDisplayPhoto = add("显示照片...", {}, [this] { DisplayPhoto(); });
    acAddLine = add("添加一行(Enter)", QKeySequence(Qt::Key_Insert), onData([](TDataSet& ds) { AppendNewRecord(ds); }));
    acDeleteLine =
        add("删除一行(Ctrl+Delete)", QKeySequence(Qt::CTRL | Qt::Key_Delete), onData([](TDataSet& ds) { DeleteCurrentRecord(ds); }));
    // Their captions name their keys already (Enter is the grid's own, at the end of the lines).
    for (QAction* a : {acAddLine, acDeleteLine}) a->setShortcutVisibleInContextMenu(false);
    acMutiColorInput = add("打开快捷录入窗口...", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { ShowQuickInput(); });
    acStoreStock = add("分仓库存...", QKeySequence(Qt::Key_F3), [this] { ShowCurrentStoreStock(); });
    acHideNoNumSizeCol = add("隐藏没有数据的尺码列", QKeySequence(Qt::Key_F4), [this] { HideEmptySizeColumns(); });
    acDisplayAllSizeCol = add("显示所有尺码列", QKeySequence(Qt::Key_F5), [this] { ShowAllSizeColumns(); });
    acExportExcel = add("导出为Excel...", {}, [this] {
        if (Grid) ExportGridToExcel(*Grid);
    });
    acExportExcel_V = add("导出为竖排尺码Excel", {}, onData([](TDataSet& ds) { ExportVerticalSizes(ds); }));
    acExportDAT = add("导出为DAT格式文件...", {}, onData([this](TDataSet& ds) {
        // The file is proposed under the caption of the window the grid is in.
        QString caption;
        // Walks from the grid up through its parents and takes the first non-empty window title;
        // with none, the caption stays empty.
        for (const QWidget* w = Grid; w && caption.isEmpty(); w = w->parentWidget()) caption = w->windowTitle();
        ExportDataSetToDat(ds, caption.toStdString());
    }));
    acImportDAT = add("导入DAT格式文件作为单据明细...", {}, onData([this](TDataSet& ds) { ImportDatFile(ds); }));
    acImportStock = add("导入指定仓库的库存作为单据明细...", {}, {});

    // The menu shows only the items added here, in this order, with separators between the groups.
    menu_->addAction(acDisplayPhoto);
    menu_->addSeparator();
    menu_->addActions({acAddLine, acDeleteLine});
    menu_->addSeparator();
    menu_->addAction(acMutiColorInput);
    menu_->addSeparator();
    menu_->addAction(acStoreStock);
    menu_->addSeparator();
    menu_->addActions({acHideNoNumSizeCol, acDisplayAllSizeCol});
    menu_->addSeparator();
    menu_->addActions({acExportExcel, acExportExcel_V});
    menu_->addSeparator();
    menu_->addActions({acExportDAT, acImportDAT});
}

void TDMGridPopupMenu::AttachToGrid()
{
    // With no grid, nothing is attached and the shortcuts reach nothing.
    if (!Grid) return;
    // The keys of the menu's items belong to the grid, so they reach it only while it has the focus.
    Grid->addActions({acAddLine, acDeleteLine, acMutiColorInput, acStoreStock, acHideNoNumSizeCol, acDisplayAllSizeCol});
    // The main view and the frozen view both open the menu; a grid without a frozen view skips it.
    for (QTableView* view : {Grid->View(), Grid->FrozenView()}) {
        if (!view) continue;
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { PopupAt(view->viewport(), pos); });
    }
}

void TDMGridPopupMenu::PopupAt(QWidget* viewport, const QPoint& pos)
{
    // The click position arrives in viewport coordinates and is mapped to screen coordinates for
    // the popup.
    menu_->popup(viewport->mapToGlobal(pos));
}

std::string TDMGridPopupMenu::CurrentText(const char* fieldName) const
{
    // Gives an empty string when no dataset is bound, it is inactive, or it has no such field.
    if (!DataSet || !DataSet->Active()) return {};
    TField* f = DataSet->FindField(fieldName);
    return f ? f->AsString() : std::string();
}

void TDMGridPopupMenu::DisplayPhoto()
{
    if (!DataSet || !DataSet->Active()) return;
    ShowPhoto(CurrentText("CInvCode"), CurrentText("CInvName"));
}

void TDMGridPopupMenu::ShowQuickInput()
{
    if (!QuickInput) return;
    QuickInput->ShowQuickInput();
    if (!Grid) return;
    QTableView* view = Grid->View();
    int first = 0;
    while (first < Grid->ColumnCount() && !Grid->ColumnVisible(first)) ++first;
    const QModelIndex current = view->currentIndex();
    if (first < Grid->ColumnCount())
        view->setCurrentIndex(Grid->Model()->index(current.isValid() ? current.row() : 0, first));
}

void TDMGridPopupMenu::ShowCurrentStoreStock()
{
    if (!DataSet) return;
    // The colour id is 0 when the dataset is inactive or has no colorid field.
    TField* color = DataSet->Active() ? DataSet->FindField("colorid") : nullptr;
    ShowStoreStock(CurrentText("cinvcode"), color ? static_cast<int>(color->AsInteger()) : 0);
}

void TDMGridPopupMenu::HideEmptySizeColumns()
{
    if (!DataSet || !Grid || !DataSet->Active() || DataSet->IsEmpty()) return;
    // The pending edit is settled first so the check reads stored values; controls stay disabled
    // for the rest of the method.
    DataSet->CheckBrowseMode();
    TControlsDisabled controls(*DataSet);
    std::vector<int> columns;
    std::vector<std::string> fields;
    // Only size-field columns are gathered; columns and fields stay index-aligned for the loop
    // below.
    for (int c = 0; c < Grid->ColumnCount(); ++c) {
        std::string name = Grid->FieldNameOf(c);
        if (!IsSizeField(name)) continue;
        columns.push_back(c);
        fields.push_back(std::move(name));
    }
    const std::vector<std::string> empty = EmptySizeColumns(*DataSet, fields);
    // Visibility and width changes are bracketed by Begin/EndColumnsUpdate.
    Grid->BeginColumnsUpdate();
    for (size_t i = 0; i < columns.size(); ++i) {
        const bool hide = std::find(empty.begin(), empty.end(), fields[i]) != empty.end();
        Grid->SetColumnVisible(columns[i], !hide);
        // A shown column is reset to kSizeColumnWidth, so one hidden earlier returns at the
        // standard width.
        if (!hide) Grid->SetColumnWidth(columns[i], kSizeColumnWidth);
    }
    Grid->EndColumnsUpdate();
}

void TDMGridPopupMenu::ShowAllSizeColumns()
{
    if (!Grid) return;
    Grid->BeginColumnsUpdate();
    for (int c = 0; c < Grid->ColumnCount(); ++c) {
        if (!IsSizeField(Grid->FieldNameOf(c))) continue;
        Grid->SetColumnVisible(c, true);
        Grid->SetColumnWidth(c, kSizeColumnWidth);
    }
    Grid->EndColumnsUpdate();
}

void TDMGridPopupMenu::ImportDatFile(TDataSet& dataSet)
{
    std::string fileName;
    // Returns when the file dialog is cancelled.
    if (!OpenDatFileDialog(fileName)) return;
    ImportDatFile(dataSet, fileName);
}

void TDMGridPopupMenu::ImportDatFile(TDataSet& dataSet, const std::string& fileName)
{
    TDataSet file;
    file.LoadFromFile(fileName);
    TStringList sizes;
    DalSize->GetItems(sizes);
    // A MergeDat set by the owner takes the file rows and the sizes; otherwise they are merged
    // straight into the dataset, with a callback that processes pending events.
    if (MergeDat) MergeDat(file, sizes);
    else MergeDatRows(dataSet, file, sizes, [] { QCoreApplication::processEvents(); });
}

void TDMGridPopupMenu::MergeDatCell(TDataSet& dataSet, const std::string& code, int colorId, int sizeId,
                                    double quantity, double price, double costPrice, double salePrice, double discount,
                                    const std::string& position, const std::string& vipCardId)
{
    ::MergeDatCell(dataSet, code, colorId, sizeId, quantity, price, costPrice, salePrice, discount, position,
                   vipCardId);
    // Pending events are processed after each cell merged.
    QCoreApplication::processEvents();
}

bool TDMGridPopupMenu::ExportVerticalSizes(TDataSet& dataSet, TSheetor* sheetor)
{
    std::string rule;
    // The stored "Rule" value decides how the vertical size rows are built.
    DalSimpleValue->GetValue("Rule", rule);
    TDataPacket rows;
    BuildVerticalSizeRows(dataSet.Data(), rule, rows);
    std::unique_ptr<TSheetor> own;
    // A given sheetor is used as it is; otherwise one is made for this call and freed on return.
    if (!sheetor) {
        own = std::make_unique<TSheetor>();
        sheetor = own.get();
    }
    const bool done = sheetor->ExportToXlsx(kVerticalSizeTitles, rows.Xml());
    // The success box appears only when the export succeeded; the result is returned either way.
    if (done) ShowMsgBox({"提示", "数据导出成功！", TMsgIcon::Information, mbOK, mbOK});
    return done;
}

// Forwards to the free function of the same name.
void TDMGridPopupMenu::BuildVerticalSizeRows(const TDataPacket& data, const std::string& rule, TDataPacket& result)
{
    ::BuildVerticalSizeRows(data, rule, result);
}

// Forwards to the free function of the same name.
void TDMGridPopupMenu::CreateVerticalSizeDataSet(TDataSet& dataSet)
{
    ::CreateVerticalSizeDataSet(dataSet);
}

#include "moc_DMGridPopupMenu.cpp"
