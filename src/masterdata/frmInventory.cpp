/*
 * Shows the goods list with a group pane (brand, category or season) and a search box. It runs
 * add, edit, delete, import, export and the photo window over one dataset owned by the editor
 * dialog. Every reload goes through Replace, which saves and restores column widths around new
 * rows and reapplies the shown columns and pick lists. After the modal editor closes, pick lists
 * and groups are refilled for brands or categories it made. ImportData loads every goods column,
 * merges the sheet by cInvCode, sends the changed rows and reloads, undoing its temporary states
 * on every exit.
 */
#include "masterdata/frmInventory.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalInventory.h"
#include "dal/DalKind.h"
#include "dal/DalSeason.h"
#include "dal/DalWeb.h"
#include "gateway/UserInfo.h"
#include "imports/frmImportExcel.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/CaptionImport.h"
#include "masterdata/GridColumns.h"
#include "masterdata/ImportMerge.h"
#include "masterdata/frmInvPhoto.h"
#include "masterdata/frmInventoryEdit.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "core/Rights.h"

namespace {

const QColor kStripeColor(0xDA, 0xDE, 0xEB);
constexpr const char* kLayoutSection = "Inventory";   // placement and column widths
enum GroupKind { kBrand = 0, kCategory = 1, kSeason = 2 };
constexpr const char* kAllGoodsSql =
    "select a.*, b.cbraname, c.cinvcname  from inventory a  left join brand b on a.brandid=b.brandid  left join "
    "inventoryc c on a.inventorycid=c.inventorycid ";

std::vector<TShownColumn> GoodsColumns()
{
    std::vector<TShownColumn> c = {{"cInvCode", "款号"},      {"cInvName", "货品名称"}, {"cSeason", "季节"},
                                   {"BrandId", "品牌"},        {"InventoryCId", "类别"}};
    // purchase and cost prices only for whoever holds right 107, and may see costs (101) as in the editor
    const bool costs = CurrentUser.HasRight(rights::SeePrices) && CurrentUser.HasRight(rights::SeeCostPrice);
    // The tag price sits between buy and cost price. With both rights the order is 款号 名称 季节 品牌 类别
    // 进货价 吊牌价 成本价 …; without them 吊牌价 follows 类别 directly.
    if (costs) c.push_back({"iInvIPrice", "进货价"});
    c.push_back({"iInvOPrice", "吊牌价"});
    if (costs) c.push_back({"iInvCPrice", "成本价"});
    for (TShownColumn more : std::vector<TShownColumn>{{"DefaultDiscount", "默认折扣"}, {"bClosed", "停用"},
                                                       {"iPrice1", "预售价1"},         {"iPrice2", "预售价2"},
                                                       {"iPrice3", "预售价3"},         {"iPrice4", "预售价4"},
                                                       {"cInvBarcode", "条码"},        {"MemoText", "备注"}})
        c.push_back(more);
    return c;
}

}  // namespace

TfrmInventory::TfrmInventory(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("Inventory");
    setProperty("layoutName", kLayoutSection);
    setWindowTitle("货品资料");
    // Created first because Goods() returns the editor's adsMain, which the grid and the photo
    // window bind to.
    editor_ = new TfrmInventoryEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar = new QToolBar(this);
    layout->addWidget(toolbar);
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"新增", [this] { AddRow(); }},          {"编辑", [this] { EditRow(); }},
        {"删除", [this] { DeleteRow(); }},       {"导入", [this] {
             TfrmImportExcel window(this, "102", this);
             window.exec();
         }},
        {"导出", [this] { Export(); }},          {"照片", [this] { ShowPhotoWindow(); }},
        {"退出", [this] { close(); }}};
    for (const auto& [caption, run] : actions) {
        QAction* a = toolbar->addAction(caption);
        // The handler is copied into the lambda, since the actions vector is local and gone once
        // the constructor returns.
        connect(a, &QAction::triggered, this, [run = run] { RunGuarded(run); });
        if (QString(caption) == "编辑") a->setShortcut(QKeySequence("Ctrl+A"));
    }
    auto* searchRow = new QHBoxLayout;
    edtSearch = new QLineEdit(this);
    auto* query = new QPushButton("查询", this);
    searchRow->addWidget(new QLabel("搜索内容", this));
    searchRow->addWidget(edtSearch, 1);
    searchRow->addWidget(query);
    layout->addLayout(searchRow);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { Search(); }); });
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { Search(); }); });

    auto* split = new QSplitter(this);
    auto* pane = new QWidget(split);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    cmbGroup = new QComboBox(pane);
    cmbGroup->addItems({"品牌", "货品类别", "季节"});
    lbGroups = new QListWidget(pane);
    paneLayout->addWidget(cmbGroup);
    paneLayout->addWidget(lbGroups, 1);
    grid = new TDumoGrid(split);
    split->addWidget(pane);
    split->addWidget(grid);
    // The grid takes any extra width when the splitter grows.
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    auto* status = new QStatusBar(this);
    layout->addWidget(status);
    connect(grid, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });

    grid->SetDataSet(&Goods());
    EnableTitleButtons(*grid);
    EnableGridSorting(*grid, true);
    SetStripedRows(*grid, kStripeColor);
    ApplyColumns();
    // Restored after ApplyColumns, so the saved widths apply to the final column set.
    grid->RestoreLayout(kLayoutSection);
    connect(grid->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditRow(); }); });
    // Changing the kind only refills the group list; goods are reloaded when a group is clicked.
    connect(cmbGroup, &QComboBox::currentIndexChanged, this, [this](int kind) { RunGuarded([this, kind] { FillGroups(kind); }); });
    connect(lbGroups, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        RunGuarded([this, item] { ShowGroup(lbGroups->row(item)); });
    });

    // The photo window shares the goods dataset by reference; AfterScroll redraws it only while it
    // is visible.
    photo_ = new TfrmInvPhoto(Goods(), this);
    photo_->setWindowFlag(Qt::Tool);
    Goods().AfterScroll = [this](TDataSet&) {
        if (photo_->isVisible()) RunGuarded([this] { photo_->ShowCurrent(); });
    };
    // Switching from the default index 0 fires currentIndexChanged, so the category groups are
    // filled here.
    cmbGroup->setCurrentIndex(kCategory);
}

TfrmInventory::~TfrmInventory()
{
    // The dataset belongs to the child editor, which outlives this body; clearing the callback
    // keeps a later scroll from calling into this form.
    Goods().AfterScroll = nullptr;
}

void TfrmInventory::closeEvent(QCloseEvent* event)
{
    TDumoForm::closeEvent(event);
    // Widths are saved only when the close was accepted.
    if (event->isAccepted()) grid->SaveLayout(kLayoutSection);
}

TDataSet& TfrmInventory::Goods() const { return editor_->adsMain; }

void TfrmInventory::ApplyColumns()
{
    ShowOnlyColumns(*grid, GoodsColumns());
    FillPickLists();
    grid->SetFrozenColumns(2);
}

void TfrmInventory::FillPickLists()
{
    TStringList keys, names;
    TDalBrand::LoadKeyItems(keys, names);
    SetKeyPickList(*grid, "BrandId", keys, names, 30);
    TStringList ckeys, cnames;
    TDalInventoryC::LoadKeyItems(ckeys, cnames);
    SetKeyPickList(*grid, "InventoryCId", ckeys, cnames, 30);
}

void TfrmInventory::Replace(const TDataPacket& rows, bool saveLayout)
{
    Goods().CheckBrowseMode();
    if (saveLayout) grid->SaveLayout(kLayoutSection);   // the widths the user set survive a reload of the rows
    Goods().SetData(rows);
    // cdsTemp takes the structure of the rows just loaded, so the editor's scratch set keeps
    // matching them.
    editor_->cdsTemp.CopyStructure(Goods());
    // New rows bring their fields under their own names: the list's columns, titles and names stand again.
    ApplyColumns();
    // With saveLayout false this restores widths saved earlier rather than those of the rows being
    // replaced.
    grid->RestoreLayout(kLayoutSection);
}

void TfrmInventory::FillGroups(int kind)
{
    lbGroups->clear();
    // Each item keeps its id in UserRole; the leading entries carry 0.
    auto add = [this](const std::string& text, int id) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), lbGroups);
        item->setData(Qt::UserRole, id);
    };
    TStringList items;
    if (kind == kBrand) {
        add("所有品牌", 0);
        TDalBrand::LoadItems(items);
    } else if (kind == kCategory) {
        add("所有货品", 0);
        // In the category kind, row 1 is the stopped-goods entry. ShowGroup and Search recognise
        // it by its row, since its id, 0, equals that of 所有货品.
        add("停用的货品", 0);
        TDalInventoryC::LoadItems(items);
    } else {
        add("所有季节", 0);
        TDalSeason::LoadItems(items);
    }
    for (int i = 0; i < items.Count(); ++i) add(items.Strings(i), items.Objects(i));
}

void TfrmInventory::ShowGroup(int row)
{
    if (row < 0 || row >= lbGroups->count()) return;
    const int kind = cmbGroup->currentIndex();
    const std::string id = std::to_string(lbGroups->item(row)->data(Qt::UserRole).toInt());
    TNameValues filter;
    bool stopped = false;
    if (kind == kBrand) {
        filter = {{"brandid", id}};
    } else if (kind == kCategory) {
        // For example, clicking 所有货品 (row 0) sends Inventorycid 0 with stopped false, while row 1
        // sends the same id with stopped true.
        stopped = row == 1;
        filter = {{"Inventorycid", id}};
    } else {
        // Seasons are filtered by the item's shown text rather than by an id.
        filter = {{"cseason", lbGroups->item(row)->text().toStdString()}};
    }
    Replace(dalkind::GetAll("Inventory", stopped, filter));
}

void TfrmInventory::Search()
{
    // Stopped goods are searched only while the category kind has row 1 selected.
    const bool stopped = cmbGroup->currentIndex() == kCategory && lbGroups->currentRow() == 1;
    TDataPacket rows;
    TDalInventory::Search(std::string(TrimBlanks(edtSearch->text().toStdString())), stopped, rows);
    Replace(rows);
}

void TfrmInventory::AddRow()
{
    editor_->AppendRow();
    // The dialog's result is ignored: choices are refreshed whether the editor was confirmed or
    // cancelled.
    detail::ExecModal(editor_);
    ShowNewChoices();
}

void TfrmInventory::EditRow()
{
    // Nothing to edit on a closed or empty list.
    if (!Goods().Active() || Goods().IsEmpty()) return;
    editor_->ShowRow();
    detail::ExecModal(editor_);
    ShowNewChoices();
}

// The editor adds categories and brands of its own: the list shows them by name and among its groups.
void TfrmInventory::ShowNewChoices()
{
    FillPickLists();
    FillGroups(cmbGroup->currentIndex());
}

void TfrmInventory::DeleteRow()
{
    if (!Goods().Active() || Goods().IsEmpty()) return;
    Goods().CheckBrowseMode();
    Goods().Delete();   // the editor's delete step removes it on the service first
    // Merging right after the delete keeps the row from being sent again as a pending change.
    Goods().MergeChangeLog();
}

void TfrmInventory::ShowPhotoWindow()
{
    photo_->show();
    // Drawn at once, since AfterScroll redraws only while the window is visible.
    photo_->ShowCurrent();
}

void TfrmInventory::Export()
{
    // every goods item, stopped ones too, whatever the list shows, in the columns the list shows
    TDataSet all;
    all.SetData(DalSelectSql(kAllGoodsSql));
    TDumoGrid hidden;
    hidden.SetDataSet(&all);
    // The unshown grid is set up like the list's, so titles, the rights-dependent price columns
    // and brand and category names match what the user sees.
    ShowOnlyColumns(hidden, GoodsColumns());
    TStringList keys, names;
    TDalBrand::LoadKeyItems(keys, names);
    SetKeyPickList(hidden, "BrandId", keys, names);
    TStringList ckeys, cnames;
    TDalInventoryC::LoadKeyItems(ckeys, cnames);
    SetKeyPickList(hidden, "InventoryCId", ckeys, cnames);
    const bool done = ExportGridToExcel(hidden);
    hidden.SetDataSet(nullptr);
    (void)done;
}

TImportReport TfrmInventory::ImportData(const TDataPacket& sheet)
{
    TDataSet& goods = Goods();
    // Pending edits are posted and the change log merged first, so ChangedRowsPacket later holds
    // only the import's changes.
    goods.CheckBrowseMode();
    goods.MergeChangeLog();
    goods.DisableControls();
    // Controls stay disabled and the editor in import mode during the merge; Restore undoes both
    // on every exit, including the rethrow.
    editor_->ImportMode = true;
    struct Restore {
        TfrmInventory* w;
        ~Restore()
        {
            w->editor_->ImportMode = false;
            w->Goods().EnableControls();
        }
    } restore{this};
    TCaptionImport import;
    import.ClassId = "102";
    import.KeyField = "cInvCode";
    import.Converters["InventoryCId"] = [](const std::string& name) {
        // Brand and category cells hold names; each converter turns the trimmed name into its id.
        return Value(static_cast<int64_t>(DalInventoryC->GetIdOrAdd(std::string(TrimBlanks(name)))));
    };
    import.Converters["BrandId"] = [](const std::string& name) {
        return Value(static_cast<int64_t>(DalBrand->GetIdOrAdd(std::string(TrimBlanks(name)))));
    };
    TImportReport report;
    try {
        TDataPacket all;
        TDalInventory::SelectAll(all);
        // Every column of the goods table, for a moment: the list's layout is kept as it was before.
        Replace(all);
        // The merge happens locally on goods; the service sees it only through the single
        // InsertOrUpdate after it.
        report = MergeCaptionRows(goods, import, sheet);
        dalkind::InsertOrUpdate("Inventory", ChangedRowsPacket(goods));
    } catch (...) {
        // On any failure a half-edited row is cancelled and the list is reread from the service,
        // dropping unsent merges, before the error is rethrown.
        if (goods.State() != DataSetState::Browse) goods.Cancel();
        Replace(dalkind::GetAll("Inventory", false, nullptr), false);
        ShowListAfterImport();   // brands and categories made before the failing row stay made
        throw;
    }
    // saveLayout false restores the widths saved before the all-columns load, not those of that
    // temporary layout.
    Replace(dalkind::GetAll("Inventory", false, nullptr), false);
    // Seasons are synced from the goods only after a successful import.
    TDalSeason::SyncFromInventory();
    ShowListAfterImport();
    return report;
}

// After an import the brands, categories and seasons it made (shown by name in the grid once its rows are read
// again) are listed among the groups and offered by the editor, which would otherwise write an empty brand back
// on the goods' next save.
void TfrmInventory::ShowListAfterImport()
{
    FillGroups(cmbGroup->currentIndex());
    // The editor's choice lists are refilled as well as the groups.
    editor_->FillChoiceLists();
}

#include "moc_frmInventory.cpp"
