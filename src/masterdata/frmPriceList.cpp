/*
 * A price list editor built on two datasets: adsMain holds the header, shown through line edits,
 * and cdsDetail holds the lines, shown in the grid. Toolbar actions run through RunGuarded and
 * switch between browse mode 1 and edit mode 0 with SetMode. CheckUnsaved blocks opening, creating
 * and closing while anything is pending. LoadList fetches header and lines for an id from the
 * route and rewires the grid. SaveList posts both packets in one call and reloads by the returned
 * id. TfrmPriceListList is the date-range picker that feeds OpenList.
 */
#include "masterdata/frmPriceList.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "billgrid/frmSelInventory.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "imports/frmImportExcel.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/CaptionImport.h"
#include "masterdata/GridColumns.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"

namespace {

const QColor kStripeColor(0xDA, 0xDE, 0xEB);
const char* const kRoute = "DALURL_PriceList_";

// Checks against the loaded inventory when a DalInventory object exists, and otherwise asks the
// server.
bool GoodsKnown(const std::string& code)
{
    return DalInventory ? DalInventory->Exists(code) : TDalInventory::ExistsOnServer(code);
}

}  // namespace

TfrmPriceList::TfrmPriceList(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("PriceList");
    setProperty("layoutName", "PriceList");
    setWindowTitle("价格清单");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // Each caption is both the button text and the key Action looks up, so the captions used in
    // SetMode and for the menu must match these exactly.
    const std::vector<std::pair<const char*, std::function<void()>>> runs = {
        {"打开", [this] {
             CheckUnsaved();
             TfrmPriceListList picker(this);
             if (detail::ExecModal(&picker) != QDialog::Accepted) return;
             if (auto id = picker.GetSelectedId()) OpenList(*id);
         }},
        {"新建", [this] { NewList(); }},       {"修改", [this] { EditList(); }},
        {"删除", [this] { DeleteList(); }},    {"保存", [this] { SaveList(); }},
        {"放弃", [this] { CancelEdits(); }},   {"删除一行", [this] { DeleteLine(); }},
        {"导入导出", [this] {
             // The import window receives this form as its target and the same class id "111" as
             // ImportData's rule; the sheet it reads comes back through ImportData.
             TfrmImportExcel window(this, "111", this);
             window.exec();
         }},
        {"退出", [this] { close(); }}};
    for (const auto& [caption, run] : runs) {
        QAction* a = bar->addAction(caption);
        // run is copied into the slot so it outlives the local vector. RunGuarded runs it so that
        // an exception, such as CheckUnsaved's EAbort, stops only that action.
        connect(a, &QAction::triggered, this, [run = run] { RunGuarded(run); });
        actions_.emplace_back(caption, a);
    }
    // the drop-down of "导入导出": a click imports, its menu also exports
    auto* menu = new QMenu(this);
    // The import entry simply triggers the main action, so it opens the same guarded import window
    // as a click on the button.
    connect(menu->addAction("从Excel导入..."), &QAction::triggered, Action("导入导出"), &QAction::trigger);
    connect(menu->addAction("导出到Excel..."), &QAction::triggered, this, [this] { RunGuarded([this] { ExportLines(); }); });
    Action("导入导出")->setMenu(menu);

    auto* head = new QFormLayout;
    edtCode = new QLineEdit(this);
    edtTitle = new QLineEdit(this);
    edtDate = new QLineEdit(this);
    edtUser = new QLineEdit(this);
    edtUser->setReadOnly(true);
    edtMemo = new QLineEdit(this);
    head->addRow("单据号", edtCode);
    head->addRow("名称", edtTitle);
    head->addRow("日期", edtDate);
    head->addRow("操作员", edtUser);
    head->addRow("备注", edtMemo);
    layout->addLayout(head);
    grid = new TDumoGrid(this);
    grid->AllowAppend = true;   // lines are begun in the grid itself (taken only while the list is edited)
    layout->addWidget(grid, 1);
    auto* status = new QStatusBar(this);
    layout->addWidget(status);
    connect(grid, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });

    // The title is checked after trimming blanks, so a title of only spaces also stops the post
    // with the message.
    adsMain.BeforePost = [](TDataSet& ds) {
        if (std::string(TrimBlanks(ds.FieldByName("title").AsString())).empty())
            throw EDumoError("清单名称不能为空，请起一个有意义的名称，以便区分不同清单！");
    };
    cdsDetail.BeforePost = [](TDataSet& ds) {
        if (std::string(TrimBlanks(ds.FieldByName("cinvcode").AsString())).empty()) throw EDumoError("款号不能为空！");
        // a discount rate lies between 0 and 1 and a price is not below zero, as the service keeps them
        const TField& discount = ds.FieldByName("idiscount");
        // A null discount passes. For example, 0.85 passes, while 1.2 or -0.1 raises; a null price
        // passes as well.
        if (!discount.IsNull() && (discount.AsFloat() > 1 || discount.AsFloat() < 0)) throw EDumoError("折扣可能输入有误！");
        if (!ds.FieldByName("iprice").IsNull() && ds.FieldByName("iprice").AsFloat() < 0)
            throw EDumoError("销售价不能为负数！");
    };
    // A new line takes the header's pricelistid, or 0 while there is no header row. For a list not
    // yet saved that is 0, and the single save call then sends header and lines together.
    cdsDetail.OnNewRecord = [this](TDataSet& ds) {
        ds.FieldByName("pricelistid").SetValue(adsMain.Active() && !adsMain.IsEmpty()
                                                    ? adsMain.FieldByName("pricelistid").AsValue() : Value(0));
    };
    // Loading -1 sets up the empty fields and the grid columns before any list is opened. Mode 1
    // then leaves only "打开" and "新建" enabled, because no header row is loaded.
    LoadList(-1);
    SetMode(1);
}

TfrmPriceList::~TfrmPriceList() = default;

QAction* TfrmPriceList::Action(const char* caption) const
{
    // Linear search by caption text; an unknown caption gives nullptr.
    for (const auto& [name, a] : actions_)
        if (QString(name) == caption) return a;
    return nullptr;
}

void TfrmPriceList::LoadList(int id)
{
    const std::vector<TDataPacket> sets = TWebHelper::GetByIdArray(std::string(kRoute) + "GetById", id);
    // The route returns packets with the header first and the lines second. Fewer than two raises
    // before any dataset or the grid is touched.
    if (sets.size() < 2) throw EDumoError("价格清单的数据不完整！");
    if (layoutShown_) grid->SaveLayout(objectName().toStdString());   // the widths the user set survive a reload
    // The grid is detached before both datasets are replaced and attached again only once they are
    // refilled.
    grid->SetDataSet(nullptr);
    adsMain.SetData(sets[0]);
    cdsDetail.SetData(sets[1]);
    // Merging the change log makes the loaded lines the baseline, so ChangeCount counts only later
    // edits, which CheckUnsaved relies on.
    cdsDetail.MergeChangeLog();
    // an unknown goods code is refused as it is typed
    cdsDetail.FieldByName("cinvcode").OnValidate = [](TField& f) {
        // A null code passes; a code that GoodsKnown rejects raises EAbort and the value is
        // refused.
        if (!f.IsNull() && !GoodsKnown(f.AsString())) throw EAbort();
    };
    grid->SetDataSet(&cdsDetail);
    ShowOnlyColumns(*grid, {{"cinvcode", "款号"}, {"idiscount", "折扣"}, {"iprice", "销售价"}, {"content", "说明"}});
    SetStripedRows(*grid, kStripeColor);
    TGridColumn& code = grid->Column(grid->ColumnOfField("cinvcode"));
    code.HasButton = true;
    code.ButtonWidth = 18;
    code.OnButtonClick = [this](TDumoGrid&, int) { RunGuarded([this] { PickLineGoods(); }); };
    // Restored after ShowOnlyColumns, so the saved widths apply to the shown columns. layoutShown_
    // then lets the next reload save the current widths first.
    grid->RestoreLayout(objectName().toStdString());
    layoutShown_ = true;
    cdsDetail.First();
    HeaderToControls();
}

void TfrmPriceList::HeaderToControls()
{
    // With no header row, for example after LoadList(-1), every control is set to empty text.
    const bool has = adsMain.Active() && !adsMain.IsEmpty();
    auto text = [&](const char* f) { return has ? QString::fromStdString(adsMain.FieldByName(f).AsString()) : QString(); };
    edtCode->setText(text("ccode"));
    edtTitle->setText(text("title"));
    edtDate->setText(has && !adsMain.FieldByName("ddate").IsNull()
                         ? QString::fromStdString(DateToStr(adsMain.FieldByName("ddate").AsDateTime())) : QString());
    edtUser->setText(text("cusername"));
    edtMemo->setText(text("cmemo"));
}

void TfrmPriceList::ControlsToHeader()
{
    // Edit is called only from Browse, because after NewList the header is already in Insert and
    // after EditList it is in Edit; either way the fields are written in place.
    if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
    adsMain.FieldByName("ccode").SetAsString(edtCode->text().toStdString());
    adsMain.FieldByName("title").SetAsString(edtTitle->text().toStdString());
    // A blank date clears the field; otherwise StrToDate parses the text as typed.
    const std::string date(TrimBlanks(edtDate->text().toStdString()));
    if (date.empty()) adsMain.FieldByName("ddate").Clear();
    else adsMain.FieldByName("ddate").SetAsDateTime(StrToDate(date));
    adsMain.FieldByName("cmemo").SetAsString(edtMemo->text().toStdString());
}

void TfrmPriceList::SetMode(int mode)
{
    Mode = mode;
    const bool browse = mode == 1;
    // "修改" and "删除" also need a loaded header row; the other actions depend only on the mode.
    const bool loaded = adsMain.Active() && !adsMain.IsEmpty();
    Action("打开")->setEnabled(browse);
    Action("新建")->setEnabled(browse);
    Action("修改")->setEnabled(browse && loaded);
    Action("删除")->setEnabled(browse && loaded);
    for (const char* c : {"保存", "放弃", "删除一行", "导入导出"}) Action(c)->setEnabled(!browse);
    for (QLineEdit* e : {edtTitle, edtCode, edtMemo, edtDate}) e->setEnabled(!browse);
    edtUser->setEnabled(false);
    // The grid takes typing only in edit mode; in browse mode no trigger starts an editor.
    grid->View()->setEditTriggers(browse ? QAbstractItemView::NoEditTriggers
                                         : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed);
}

void TfrmPriceList::CheckUnsaved()
{
    const bool headerOpen = adsMain.State() != DataSetState::Browse;
    // Lines count as unsaved while one is open or when any change has been logged since LoadList
    // merged the log.
    const bool linesOpen = cdsDetail.State() != DataSetState::Browse || cdsDetail.ChangeCount() > 0;
    // Mode 0 counts by itself, so even an edit with no changes must be saved or discarded before
    // another action.
    if (headerOpen || linesOpen || Mode == 0) {
        MsgInfo("当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
        // EAbort after the message stops the calling action; closeEvent relies on this to refuse
        // the close.
        throw EAbort();
    }
}

void TfrmPriceList::NewList()
{
    CheckUnsaved();
    // Loading -1 gives empty header and line sets with their structure, and the new header row is
    // then appended to them.
    LoadList(-1);
    std::string code;
    // The bill number is built from the "JG" prefix and today's date in yymmdd- form, and written
    // into code.
    TDataHelper::GetBillNo("JG", FormatDateTime("yymmdd-", Today()), code);
    adsMain.Append();
    // Id 0 marks a list not yet stored; SaveList replaces it with the id the service returns.
    adsMain.FieldByName("pricelistid").SetAsInteger(0);
    adsMain.FieldByName("ccode").SetAsString(code);
    adsMain.FieldByName("ddate").SetAsDateTime(Today());
    adsMain.FieldByName("cusername").SetAsString(CurrentUser.UserName);
    adsMain.FieldByName("title").SetAsString("新价格单");
    HeaderToControls();
    SetMode(0);
}

void TfrmPriceList::OpenList(int id)
{
    LoadList(id);
    SetMode(1);
}

void TfrmPriceList::EditList()
{
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    adsMain.Edit();
    SetMode(0);
}

void TfrmPriceList::DeleteList()
{
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    if (!MsgConfirm("您确实要删除当前数据吗？")) return;
    // After the server delete, the form reloads the empty structures and returns to browse.
    TWebHelper::DeleteById(std::string(kRoute) + "DeleteById", static_cast<int>(adsMain.FieldByName("pricelistid").AsInteger()));
    LoadList(-1);
    SetMode(1);
}

void TfrmPriceList::SaveList()
{
    if (Mode != 0) return;
    // The line edits are copied into the header and Post runs BeforePost, so a blank title raises
    // before anything is sent.
    ControlsToHeader();
    adsMain.Post();
    // CheckBrowseMode posts any open line through cdsDetail's BeforePost checks, so a half-typed
    // line is either sent or stops the save.
    cdsDetail.CheckBrowseMode();
    const std::vector<TDataPacket> packets = {adsMain.Data(), cdsDetail.Data()};
    const int id = TWebHelper::PostDataArray(std::string(kRoute) + "InsertOrUpdate", &packets);
    // The returned id is stored in the header, then LoadList reads back the saved list under that
    // id.
    adsMain.Edit();
    adsMain.FieldByName("pricelistid").SetAsInteger(id);
    adsMain.Post();
    // the service numbered the lines and named the operator: show them as stored
    LoadList(id);
    SetMode(1);
}

void TfrmPriceList::CancelEdits()
{
    // The id is read before Cancel, since cancelling an appended header removes its row. A list
    // never saved has id 0 and reloads as the empty structures (-1).
    const int id = adsMain.Active() && !adsMain.IsEmpty() ? static_cast<int>(adsMain.FieldByName("pricelistid").AsInteger()) : 0;
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
    if (cdsDetail.State() != DataSetState::Browse) cdsDetail.Cancel();
    LoadList(id > 0 ? id : -1);
    SetMode(1);
}

void TfrmPriceList::DeleteLine()
{
    if (Mode != 0 || !cdsDetail.Active() || cdsDetail.IsEmpty()) return;
    // A line still being appended is only cancelled, so no blank row is left behind.
    if (cdsDetail.State() == DataSetState::Insert) {
        cdsDetail.Cancel();
        return;
    }
    cdsDetail.Delete();
}

void TfrmPriceList::PickLineGoods()
{
    if (Mode != 0) return;
    std::string chosen;
    if (!PickGoods(chosen, "")) return;
    // From Browse, the pick starts a line in an empty grid or edits the current line. A line
    // already in Insert or Edit takes the code directly, and the code's OnValidate still checks
    // it.
    if (cdsDetail.State() == DataSetState::Browse) {
        if (cdsDetail.IsEmpty()) cdsDetail.Append();
        else cdsDetail.Edit();
    }
    cdsDetail.FieldByName("cinvcode").SetAsString(chosen);
}

void TfrmPriceList::ExportLines()
{
    ExportGridToExcel(*grid);
}

TImportReport TfrmPriceList::ImportData(const TDataPacket& sheet)
{
    // Imported rows can only land in a list that is open for editing.
    if (Mode != 0) throw EDumoError("请先“新建”或“修改”价格清单，再导入！");
    // The inventory is loaded first so that GoodsKnown has data to check the imported codes
    // against locally.
    if (DalInventory && !DalInventory->InventoryData.Active()) DalInventory->LoadData();
    // Any open line is posted before the sheet's rows are merged in.
    cdsDetail.CheckBrowseMode();
    TCaptionImport rule;
    rule.ClassId = "111";
    rule.KeyField = "cinvcode";
    return MergeCaptionRows(cdsDetail, rule, sheet);   // nothing is sent before "保存"
}

void TfrmPriceList::closeEvent(QCloseEvent* event)
{
    // CheckUnsaved's EAbort makes RunGuarded return false here, and the close is ignored so the
    // user can save or discard first.
    if (!RunGuarded([this] { CheckUnsaved(); })) {
        event->ignore();
        return;
    }
    TDumoForm::closeEvent(event);
    // The grid layout is saved only when the base class has let the close go ahead.
    if (event->isAccepted()) grid->SaveLayout(objectName().toStdString());
}

TfrmPriceListList::TfrmPriceListList(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("打开单据");
    auto* layout = new QVBoxLayout(this);
    auto* range = new QHBoxLayout;
    dtFrom = new QDateEdit(this);
    dtTo = new QDateEdit(this);
    for (QDateEdit* d : {dtFrom, dtTo}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setCalendarPopup(true);
    }
    const QDate today = QDate::currentDate();
    // The start goes back 730 days and then moves to day 1 of that month, so the range covers
    // about two years plus the earlier days of that month.
    const QDate back = today.addDays(-730);
    dtFrom->setDate(QDate(back.year(), back.month(), 1));
    dtTo->setDate(today);
    auto* query = new QPushButton("查询", this);
    range->addWidget(new QLabel("日期从", this));
    range->addWidget(dtFrom);
    range->addWidget(new QLabel("到", this));
    range->addWidget(dtTo);
    range->addWidget(query);
    layout->addLayout(range);
    grid = new TDumoGrid(this);
    grid->AllowAppend = true;   // lines are begun in the grid itself (taken only while the list is edited)
    layout->addWidget(grid, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("确定", QDialogButtonBox::AcceptRole);
    buttons->addButton("取消", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { Query(); }); });
    // A double-click accepts with the clicked row current, so GetSelectedId reads that row.
    connect(grid->View(), &QTableView::doubleClicked, this, &QDialog::accept);
}

TfrmPriceListList::~TfrmPriceListList() = default;

void TfrmPriceListList::Query()
{
    grid->SetDataSet(nullptr);
    // Both dates are sent as yyyy-MM-dd, and both ends of the range are inclusive.
    Rows.SetData(DalSelectSql("select * from pricelist where ddate>=@p1 and ddate<=@p2 ",
                              {{"@p1", dtFrom->date().toString("yyyy-MM-dd").toStdString()},
                               {"@p2", dtTo->date().toString("yyyy-MM-dd").toStdString()}}));
    grid->SetDataSet(&Rows);
    ShowOnlyColumns(*grid, {{"ddate", "日期"}, {"ccode", "单号"}, {"title", "名称"}, {"cusername", "操作员"}, {"cmemo", "备注"}});
    WidenColumnsToValues(*grid, {"ccode", "ddate"});
}

std::optional<int> TfrmPriceListList::GetSelectedId()
{
    // nullopt before a query has run or when it found nothing; otherwise the id of the current
    // row.
    if (!Rows.Active() || Rows.IsEmpty()) return std::nullopt;
    return static_cast<int>(Rows.FieldByName("pricelistid").AsInteger());
}

#include "moc_frmPriceList.cpp"
