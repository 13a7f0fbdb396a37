/*
 * The member list window. A left list of groupings filters the member editor's dataset, and a
 * read-only grid shows the result. Actions from the toolbar, a "more" menu and a grid context menu
 * all run through RunGuarded. The grid's dataset is the editor dialog's adsMain, so members are
 * added and edited inside the shared TfrmVIPEdit, and its posts appear in the list directly. The
 * form itself imports member sheets of class "101". A local TImportPile books point rows and
 * writes nothing when any card in the sheet is unknown. Card changes and top-ups post the new
 * value locally with BeforePost detached, then merge the change log so no pending change remains.
 */
#include "members/frmVip.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalImportSeting.h"
#include "dal/DalVip.h"
#include "dal/StringList.h"
#include "domain/MemberRules.h"
#include "domain/SmsFill.h"
#include "gateway/UserInfo.h"
#include "imports/frmImportExcel.h"
#include "masterdata/GridColumns.h"
#include "members/MemberReports.h"
#include "members/VipData.h"
#include "members/VipDialogs.h"
#include "members/frmVIPEdit.h"
#include "sales/ModalSeam.h"
#include "sales/VipLookup.h"
#include "ui/ActionRights.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "ui/SmsBridge.h"
#include "core/Rights.h"

// The shared pointer to the open member window; QPointer resets itself to null when the window is
// destroyed, so callers can test it before use.
QPointer<TfrmVip> frmVip;

namespace {

// Background for alternate grid rows, handed to SetStripedRows in ApplyColumns; the trailing note
// gives the same three bytes in the reverse order.
const QColor kStripeColor(0xDA, 0xDE, 0xEB);   // $EBDEDA

// One row per member with its points summed over all of its vippile rows. The left joins keep
// members that have no points, no type or no store. A member with no point rows gets one joined
// row whose pile is null; coalesce turns that into 0, so the sum shows 0 rather than null. Every
// non-aggregated column is listed in group by.
const char* const kExportSql =
    "select d.cstoname, a.vipid, a.vipcardid, a.vipname, sum(coalesce(b.pile, 0)) as pile, a.viptelphone, a.mobile, "
    "a.idiscount, c.typename, a.dbirthday, a.dbegindate, a.isclose from vip a left join vippile b on "
    "a.vipid=b.vipmainid left join viptype c on a.viptypeid=c.viptypeid left join store d on a.storeid=d.storeid "
    "group by d.cstoname, a.vipid, a.vipcardid, a.vipname, a.viptelphone, a.mobile, a.idiscount, c.typename, "
    "a.dbirthday, a.dbegindate, a.isclose";

// The plain dialog listing the cards the points import could not find.
void ShowInformation(QWidget* parent, const std::string& label, const std::string& text) {
    // Stack-allocated; the layout, label, text box and button are parented to it and are destroyed
    // with it when the function returns.
    QDialog dialog(parent);
    dialog.setObjectName("frmInformationDlg");
    dialog.setWindowTitle("提示信息");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(label), &dialog));
    auto* box = new QPlainTextEdit(QString::fromStdString(text), &dialog);
    // Read-only, so the list of card numbers can be selected but not edited.
    box->setReadOnly(true);
    layout->addWidget(box);
    auto* close = new QPushButton("关闭", &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    ExecDialog(dialog);
}

// Returns an empty string for a missing column as well as for a null cell, so callers cannot tell
// the two apart. For example, a sheet without a "说明" column gives every row an empty summary,
// which later becomes "积分调整".
std::string Cell(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

// Opening points and point adjustments from a sheet: every card must be known, or nothing is written.
class TImportPile : public IImportData {
public:
    // parent_ is only used as the parent of the dialog that lists unknown cards.
    explicit TImportPile(QWidget* parent) : parent_(parent) {}
    // Works in two passes. The first validates every sheet row and queues the good ones. The
    // second appends all queued rows to a vippile dataset and saves them in one call, and only
    // when no row named an unknown card.
    TImportReport ImportData(const TDataPacket& data) override {
        TImportReport report;
        TDataSet sheet;
        sheet.SetData(data);
        TDataSet known;
        // Every member's id and card number is loaded once per import, and each sheet row is
        // looked up in it with Locate.
        known.SetData(DalSelectSql("select vipid, vipcardid from vip"));
        struct Row { int vipId; std::string card; long long pile; std::string summary; };
        std::vector<Row> rows;
        std::string missing;
        // The row index is 0-based and advances in the for clause together with Next, so rows
        // skipped with continue still count. Refusals are reported by this index.
        int row = 0;
        for (sheet.First(); !sheet.Eof(); sheet.Next(), ++row) {
            // The trimmed card is used for lookup and storage, but the list of missing cards below
            // records the untrimmed cell text.
            const std::string card(TrimBlanks(Cell(sheet, "编号")));
            if (card.empty()) {
                report.Refused.push_back({row, "编号为空"});
                continue;
            }
            const std::optional<long long> pile = members::WholePoints(Cell(sheet, "积分"));
            if (!pile) {
                report.Refused.push_back({row, "积分不是整数：" + Cell(sheet, "积分")});
                continue;
            }
            // This check refuses only zero; any other value WholePoints accepts goes through.
            if (*pile == 0) {   // no points to book
                report.Refused.push_back({row, "积分为0"});
                continue;
            }
            // A successful Locate leaves known on the matched member, which is why vipid is read
            // from it when the row is queued.
            if (!known.Locate("vipcardid", Value(card), {true, false})) {
                missing += Cell(sheet, "编号") + "\n";
                report.Refused.push_back({row, "会员编号 " + card + " 不存在"});
                continue;
            }
            rows.push_back({static_cast<int>(known.FieldByName("vipid").AsInteger()), card, *pile, Cell(sheet, "说明")});
        }
        // The whole sheet is scanned before this check, so the user sees every unknown card in one
        // list. Rows refused for an empty card, a non-integer value or zero points do not stop the
        // others being written. Unknown cards do: the report returns with Added still 0 and
        // RefusalsTold set.
        if (!missing.empty()) {
            // every card must be known, or nothing is written
            ShowInformation(parent_, "以上会员编号不存在，无法导入。", missing);
            report.RefusalsTold = true;
            return report;
        }
        // Added counts the queued rows. When none passed, the function returns without any save.
        report.Added = static_cast<int>(rows.size());
        if (rows.empty()) return report;
        TDataSet ads;
        // An empty dataset with vippile's columns, used to build the rows to save.
        ads.SetData(DalGetTableStruct("vippile"));
        for (const Row& r : rows) {
            ads.Append();
            ads.FieldByName("vippileid").SetAsInteger(0);
            ads.FieldByName("vipmainid").SetAsInteger(r.vipId);
            ads.FieldByName("cardid").SetAsString(r.card);
            ads.FieldByName("sourcetype").SetAsInteger(members::kAdjustSource);
            ads.FieldByName("sourceid").SetAsInteger(0);
            ads.FieldByName("imoney").SetAsFloat(0);
            // The whole-number points are stored through a double, which is exact for magnitudes
            // up to 2^53.
            ads.FieldByName("pile").SetAsFloat(static_cast<double>(r.pile));
            // An empty "说明" cell gets the default summary "积分调整".
            ads.FieldByName("summary").SetAsString(r.summary.empty() ? "积分调整" : r.summary);
            ads.FieldByName("opdate").SetAsDateTime(Today());
            ads.FieldByName("optime").SetAsDateTime(Now());
            ads.FieldByName("opname").SetAsString(CurrentUser.UserName);
            ads.Post();
            // Lets the UI repaint and handle events between appended rows of a long sheet.
            QApplication::processEvents();
        }
        // The appended rows are merged into the dataset's base data before its packet is passed to
        // SavePoints.
        ads.MergeChangeLog();
        vipdata::SavePoints(ads.Data(false));
        return report;
    }

private:
    QWidget* parent_;
};

}  // namespace

// The constructor builds the widgets, registers every action with its rights tag and lays the
// actions out into the toolbar, the "more" menu and the context menu. It then wires the signals,
// creates the editor, binds the grid to the editor's dataset and starts on the type view.
TfrmVip::TfrmVip(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmVip");
    setWindowTitle("会员管理");
    resize(900, 560);
    move(0, 0);   // the area's top left corner
    toolbar_ = new QToolBar(this);
    grid_ = new TDumoGrid(this);
    grid_->setObjectName("DBGridEh1");
    status_ = new QStatusBar(this);

    left_ = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    cmbVipType = new QComboBox(left_);
    // This item order is read back as a members::TMemberView by casting currentIndex, so
    // reordering the items changes which view each one selects.
    cmbVipType->addItems({"分员分组", "会员类型", "所属商场", "所属客户", "会员卡类型"});
    lbLeft = new QListWidget(left_);
    leftLayout->addWidget(cmbVipType);
    leftLayout->addWidget(lbLeft, 1);

    edtSearch = new QLineEdit(this);
    auto* query = new QPushButton("查询", this);
    query->setAutoDefault(false);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel("会员编号、姓名、手机", this));
    searchRow->addWidget(edtSearch, 1);
    searchRow->addWidget(query);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(grid_, 1);
    rightLayout->addLayout(searchRow);
    auto* split = new QSplitter(this);
    split->addWidget(left_);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar_);
    layout->addWidget(split, 1);
    layout->addWidget(status_);

    // Toggles the left panel. The action is checkable and starts checked because the panel starts
    // visible; the two stay in step only through this toggle.
    QAction* group = AddAction("acGroup", "会员分组", 0, [this] { left_->setVisible(!left_->isVisible()); });
    group->setCheckable(true);
    group->setChecked(true);
    group->setIconText("分组");
    AddAction("acNew", "新增", rights::MemberEdit, [this] { NewMember(); });
    AddAction("acEdit", "编辑", rights::MemberEdit, [this] { EditMember(); });
    AddAction("acDelete", "删除", rights::MemberEdit, [this] { DeleteMember(); });
    // Passes import class "101" and this form as the IImportData, so the chosen sheet arrives in
    // TfrmVip::ImportData. The import window is a local modal dialog.
    AddAction("acImport", "导入", rights::MemberImportExport, [this] {
        TfrmImportExcel window(this, "101", this);
        ExecDialog(window);
    });
    AddAction("acExpert", "导出", rights::MemberImportExport, [this] { Export(); });
    AddAction("acSellQuery", "会员消费记录", 0, [this] {
        // Does nothing when no member row is current.
        if (Members().Active() && !Members().IsEmpty()) ShowVipSellQuery(Members().FieldByName("VIPCardID").AsString());
    });
    AddAction("acRemindBirthday", "生日提醒", 0, [] { ShowRemindBirthday(); });
    AddAction("acSentSms", "发短信", 0, [this] { SendSms(); });
    AddAction("acVipType", "会员类型（级别）", 0, [] { ShowMdiChild<TfrmVipType>(frmVipType); });
    AddAction("acVipRenewalEdit", "换卡/改卡号", rights::MemberCard, [this] { ChangeCard(); });
    AddAction("acVipRenewal", "[换卡/改卡号]记录", 0, [] { ShowVipRecords(TVipRecordKind::Renewal); });
    AddAction("acVipImprestEdit", "会员充值/储值", rights::MemberCard, [this] { TopUp(); });
    AddAction("acVipImprest", "[会员充值/储值]记录", 0, [] { ShowVipRecords(TVipRecordKind::Imprest); });
    AddAction("acVipMoney", "[充值/消费]记录", 0, [] { ShowVipRecords(TVipRecordKind::Money); });
    AddAction("acVipImprestReport", "会员储值消费汇总表", 0, [] { ShowVipImprestReport(); });
    AddAction("acChangeVipPwd", "修改会员消费密码...", rights::MemberCard, [this] { ChangePassword(); });
    AddAction("acResetVipPwd", "重置会员消费密码为空", rights::MemberCard, [this] { ResetPassword(); });
    AddAction("acVipPileClearAll", "清空所有积分...", rights::ClearAllPoints, [this] { ClearAllPoints(); });
    AddAction("acImportPile", "导入期初积分/积分调整", rights::Salespersons, [this] { ImportPoints(); });
    AddAction("acQuery", "查询", 0, [this] { Search(); });
    AddAction("acClose", "退出", 0, [this] { close(); });
    // Rights are applied to the actions collected so far, so this call must stay after the last
    // AddAction.
    EnableActionsByRights(QList<QAction*>(actions_.begin(), actions_.end()), CurrentUser.Rights);

    // Each name is resolved with Action, so it must match an object name given to AddAction above;
    // "-" entries become separators.
    for (const char* name : {"acGroup", "-", "acNew", "acEdit", "acDelete", "-", "acImport", "acExpert", "-",
                             "acRemindBirthday", "-", "acSentSms", "acVipType"}) {
        if (std::string(name) == "-") toolbar_->addSeparator();
        else toolbar_->addAction(Action(name));
    }
    auto* more = new QMenu(this);
    for (const char* name : {"acVipRenewal", "acVipImprest", "acVipMoney", "-", "acSellQuery", "acVipImprestReport", "-",
                             "acVipPileClearAll", "acImportPile"}) {
        if (std::string(name) == "-") more->addSeparator();
        else more->addAction(Action(name));
    }
    // With InstantPopup, a click opens the menu at once instead of needing a separate arrow.
    auto* moreButton = new QToolButton(this);
    moreButton->setText("其他...");
    moreButton->setMenu(more);
    moreButton->setPopupMode(QToolButton::InstantPopup);
    toolbar_->addWidget(moreButton);
    toolbar_->addSeparator();
    toolbar_->addAction(Action("acClose"));

    grid_->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on the stack for each request but holds the same QAction objects, so the
    // rights-based enabling applies here too. The view is a scroll area, so the position arrives
    // in viewport coordinates and is mapped from the viewport.
    connect(grid_->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        for (const char* name : {"acVipRenewalEdit", "acVipImprestEdit", "-", "acChangeVipPwd", "acResetVipPwd", "-",
                                 "acSentSms"}) {
            if (std::string(name) == "-") menu.addSeparator();
            else menu.addAction(Action(name));
        }
        menu.exec(grid_->View()->viewport()->mapToGlobal(at));
    });
    connect(grid_->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditMember(); }); });
    connect(grid_, &TDumoGrid::statusTextChanged, status_, [this](const QString& t) { status_->showMessage(t); });
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { Search(); }); });
    // Enter in the search box clicks the query button, so both paths run Search through the same
    // guarded slot.
    connect(edtSearch, &QLineEdit::returnPressed, query, &QPushButton::click);
    connect(cmbVipType, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { FillLeftList(); }); });
    connect(lbLeft, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        RunGuarded([this, item] { LeftListClicked(lbLeft->row(item)); });
    });

    // The editor must exist before grid_->SetDataSet(&Members()), because Members() dereferences
    // editor_.
    editor_ = std::make_unique<TfrmVIPEdit>(this);
    editor_->setWindowModality(Qt::ApplicationModal);
    grid_->SetDataSet(&Members());
    ApplyColumns();
    {
        const QSignalBlocker block(cmbVipType);
        cmbVipType->setCurrentIndex(1);
    }
    FillLeftList();
}

TfrmVip::~TfrmVip() = default;

// The grid and every member action work on the editor's adsMain, so there is a single member
// dataset.
TDataSet& TfrmVip::Members() { return editor_->adsMain; }

// The caption is read as UTF-8 and the tag is stored for EnableActionsByRights. The handler runs
// inside RunGuarded, so exceptions from it become messages. The action is kept in actions_ for
// lookup by name.
QAction* TfrmVip::AddAction(const char* name, const char* caption, int tag, std::function<void()> run) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(name);
    SetActionTag(a, tag);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
    actions_.push_back(a);
    return a;
}

// Linear search by object name; returns nullptr when no action has that name.
QAction* TfrmVip::Action(const std::string& name) const {
    for (QAction* a : actions_)
        if (a->objectName().toStdString() == name) return a;
    return nullptr;
}

// Only these columns are shown, each with a caption and width. All are read-only because members
// are edited in the editor dialog. The first two, card and name, are frozen.
void TfrmVip::ApplyColumns() {
    ShowOnlyColumns(*grid_, {{"VIPCardID", "编号", 90}, {"VIPName", "姓名", 80}, {"Mobile", "手机", 100},
                             {"viptypeid", "会员类型", 80}, {"DBirthday", "会员生日", 90}, {"iDiscount", "折扣", 50},
                             {"dBeginDate", "办卡日期", 90}, {"IsClose", "停用", 40}});
    for (int c = 0; c < grid_->ColumnCount(); ++c) grid_->ColumnInfo(c).ReadOnly = true;
    ShowTypeNames();
    grid_->SetFrozenColumns(2);
    EnableTitleButtons(*grid_);
    EnableGridSorting(*grid_, true);
    SetStripedRows(*grid_, kStripeColor);
}

// Feeds the viptypeid column a key list and a pick list, so it shows type names instead of ids.
void TfrmVip::ShowTypeNames() {
    TStringList keys, names;
    vipdata::FillTypeLists(keys, names);
    SetKeyPickList(*grid_, "viptypeid", keys, names);
}

// Each item carries a key in Qt::UserRole. Group and card-type rows take the first column of their
// query and key 0, so their filter can only go by text. The type view has two leading fixed rows,
// both with key 0; LeftListClicked passes the row index as well, so the filter can tell them
// apart. Store and customer keys are parsed with std::stoi, so every key string must begin with a
// number.
void TfrmVip::FillLeftList() {
    lbLeft->clear();
    const auto add = [this](const std::string& text, int key) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), lbLeft);
        item->setData(Qt::UserRole, key);
    };
    const auto column0 = [&](void (*select)(TDataPacket&)) {
        TDataPacket data;
        select(data);
        TDataSet ds;
        ds.SetData(data);
        // Active() is tested on every pass, so a packet that did not open the dataset adds no
        // rows.
        for (ds.First(); ds.Active() && !ds.Eof(); ds.Next()) add(ds.Fields(0).AsString(), 0);
    };
    switch (static_cast<members::TMemberView>(cmbVipType->currentIndex())) {
    case members::TMemberView::Group:
        add("所有会员", 0);
        column0(&TDalVip::SelectGroupTypes);
        break;
    case members::TMemberView::Type: {
        add("所有会员", 0);
        add("显示停用会员", 0);
        TStringList keys, names;
        vipdata::FillTypeLists(keys, names);
        for (int i = 0; i < names.Count(); ++i) add(names.Strings(i), names.Objects(i));
        break;
    }
    case members::TMemberView::Store: {
        add("所有会员", 0);
        TStringList keys, names;
        TDalStore::LoadKeyItems(keys, names);
        for (int i = 0; i < names.Count(); ++i) add(names.Strings(i), std::stoi(keys.Strings(i)));
        break;
    }
    case members::TMemberView::Customer: {
        add("所有客户", 0);
        // Without DalCustomer, only the "所有客户" row is shown.
        if (DalCustomer) {
            TStringList keys, names;
            DalCustomer->GetKeyItems(keys, names);
            for (int i = 0; i < names.Count(); ++i) add(names.Strings(i), std::stoi(keys.Strings(i)));
        }
        break;
    }
    case members::TMemberView::CardType:
        add("所有会员", 0);
        column0(&TDalVip::SelectCardTypes);
        break;
    }
}

// An out-of-range row is ignored. Otherwise the view, row index, item text and key are turned into
// filter pairs by MemberFilterRows and passed to the editor's LoadMembers.
void TfrmVip::LeftListClicked(int row) {
    if (row < 0 || row >= lbLeft->count()) return;
    const QListWidgetItem* item = lbLeft->item(row);
    editor_->LoadMembers(members::MemberFilterRows(static_cast<members::TMemberView>(cmbVipType->currentIndex()), row,
                                                   item->text().toStdString(), item->data(Qt::UserRole).toInt()));
}

void TfrmVip::Search() {
    // The trimmed text is always sent as searchtext, including when it is empty.
    editor_->LoadMembers({{"searchtext", std::string(TrimBlanks(edtSearch->text().toStdString()))}});
}

int TfrmVip::ShowEditor() {
    // The refresh below runs in its own RunGuarded, so a failure there still returns the dialog's
    // result.
    const int result = ExecDialog(*editor_);
    // a type made in the type list meanwhile: its members show it by name, and it is among the groups
    RunGuarded([this] {
        ShowTypeNames();
        if (static_cast<members::TMemberView>(cmbVipType->currentIndex()) == members::TMemberView::Type) FillLeftList();
    });
    return result;
}

void TfrmVip::NewMember() {
    // CheckBrowseMode posts or ends any pending edit first, so the new row is the only open
    // change.
    Members().CheckBrowseMode();
    Members().Append();
    ShowEditor();
    // If the dialog closed without posting, the blank appended row is cancelled so it does not
    // stay in the list.
    if (Members().State() != DataSetState::Browse) Members().Cancel();
}

void TfrmVip::EditMember() {
    if (!Members().Active() || Members().IsEmpty()) return;
    ShowEditor();
}

void TfrmVip::DeleteMember() { DeleteCurrentRecord(Members()); }

int TfrmVip::CurrentVipId() {
    // Thrown as EDumoError, so the guarded action shows the text as a message.
    if (!Members().Active() || Members().IsEmpty()) throw EDumoError("请先选择会员！");
    return static_cast<int>(Members().FieldByName("vipid").AsInteger());
}

// The service moved the member to the new card with the change row; the list shows it without a second save.
void TfrmVip::ChangeCard() {
    TfrmVipRenewalEdit dialog(this, CurrentVipId());
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    TDataSet& m = Members();
    m.Edit();
    m.FieldByName("VipCardId").SetAsString(dialog.NewCard);
    // The dataset's BeforePost handler is detached only for this local post and restored right
    // after it.
    const auto save = m.BeforePost;
    m.BeforePost = nullptr;
    m.Post();
    m.BeforePost = save;
    // Merging the change log leaves the new card number as base data, with nothing pending.
    m.MergeChangeLog();
}

// The balance comes from the stored-value movements the top-up booked; the member row is not saved again.
void TfrmVip::TopUp() {
    TfrmVipImprestEdit dialog(this, CurrentVipId());
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    TDataSet& m = Members();
    // The balance is read back from the server by card number after the dialog has been accepted.
    const double money = TVipLookup::GetVipMoney(m.FieldByName("VipCardId").AsString());
    m.Edit();
    m.FieldByName("imoney").SetAsFloat(money);
    const auto save = m.BeforePost;
    m.BeforePost = nullptr;
    m.Post();
    m.BeforePost = save;
    m.MergeChangeLog();
}

void TfrmVip::ChangePassword() { ShowChangeVipPwd(this, CurrentVipId()); }

void TfrmVip::ResetPassword() {
    // Only the user named "管理员" may reset passwords. This is checked before CurrentVipId, so other
    // users get this message even when no member is selected.
    if (CurrentUser.UserName != "管理员") throw EDumoError("只有管理员才能重置会员密码，请使用“管理员”用户登录！");
    if (vipdata::ResetPassword(CurrentVipId())) MsgInfo("密码重置为空成功！");
    else MsgErr("密码置空时发生错误！");
}

void TfrmVip::ClearAllPoints() {
    // Only Yes continues; any other answer leaves the points untouched.
    if (MessageDlg("您确实要清空所有会员的积分吗？执行后所有会员积分都为0！", TMsgDlgType::Warning, mbYes | mbNo) != mbYes) return;
    // Runs the server-side procedure usp_vip_pile_clearall, passing the operator's name.
    DalExecute("DALURL_ServerScript_ExecuteSP", {{"@opname", CurrentUser.UserName}, {"cmdname", "usp_vip_pile_clearall"}});
    MessageDlg("清空分员积分完成！", TMsgDlgType::Warning, mbOK);
}

void TfrmVip::ImportPoints() {
    // The importer lives on the stack for the length of the modal import window, which is given no
    // import class and the importer as its target.
    TImportPile importer(this);
    TfrmImportExcel window(this, "", &importer);
    ExecDialog(window);
}

// Runs its own query, so the export includes every member with summed points, whatever the grid is
// filtered to, and uses a temporary grid to choose and caption the columns.
void TfrmVip::Export() {
    TDataSet rows;
    rows.SetData(DalSelectSql(kExportSql));
    TDumoGrid exportGrid;
    exportGrid.SetDataSet(&rows);
    ShowOnlyColumns(exportGrid, {{"cstoname", "商场名称"}, {"vipcardid", "编号"}, {"vipname", "姓名"}, {"pile", "积分"},
                                 {"mobile", "手机"}, {"idiscount", "折扣"}, {"typename", "会员类型"}, {"viptelphone", "电话"},
                                 {"dBirthday", "会员生日"}, {"dbegindate", "办卡日期"}, {"isclose", "停用"}});
    ExportGridToExcel(exportGrid);
    // Detaches the temporary grid so it no longer points at rows.
    exportGrid.SetDataSet(nullptr);
}

void TfrmVip::FillSmsData(TDataSet& contacts, TDataSet& groups) {
    TIdNameList stores;
    // Without DalStore, the store list stays empty.
    if (DalStore) {
        THashedStringList list;
        DalStore->GetIdNameList(list);
        for (int i = 0; i < list.Count(); ++i) stores.emplace_back(list.Names(i), list.ValueFromIndex(i));
    }
    FillSmsFromMembers(Members(), stores, contacts, groups);
}

void TfrmVip::SendSms() {
    // The callback fills the SMS contact and group datasets from the current member rows.
    SendSmsFromList(this, [this](TDataSet& contacts, TDataSet& groups) { FillSmsData(contacts, groups); });
}

// Converts type and store names to ids in the sheet, then reloads all members. Each row with a
// card is matched or appended and has its mapped cells copied in. Only the modified or inserted
// rows are saved, and the editor's normal list is reloaded at the end.
TImportReport TfrmVip::ImportData(const TDataPacket& data) {
    TImportReport report;
    TDataSet& m = Members();
    // Pending edits are posted and merged first, so the only rows later seen as Modified or
    // Inserted are the ones this import touched.
    m.CheckBrowseMode();
    m.MergeChangeLog();
    TStringList captions;
    // Maps sheet column captions to member field names for import class "101".
    TDalImportSeting::GetCaptionMap(captions, "101");
    TDataSet sheet;
    sheet.SetData(data);
    // Type and store names become their ids; an unknown type is created, an unknown store left empty.
    const bool hasType = sheet.FindField("会员类型") != nullptr, hasStore = sheet.FindField("所属商场") != nullptr;
    if (hasType || hasStore) {
        THashedStringList storeIds;
        if (DalStore) DalStore->GetNameIdList(storeIds);
        for (sheet.First(); !sheet.Eof(); sheet.Next()) {
            // The sheet rows are rewritten in place, so the type and store cells hold ids as text
            // before they are copied into members.
            sheet.Edit();
            if (hasType) {
                const std::string name(TrimBlanks(Cell(sheet, "会员类型")));
                if (name.empty()) sheet.FieldByName("会员类型").Clear();
                else sheet.FieldByName("会员类型").SetAsString(std::to_string(vipdata::GetOrAddType(name)));
            }
            if (hasStore) {
                // Values returns an empty string for a name it does not know, which clears the
                // store cell.
                const std::string id = storeIds.Values(std::string(TrimBlanks(Cell(sheet, "所属商场"))));
                if (id.empty()) sheet.FieldByName("所属商场").Clear();
                else sheet.FieldByName("所属商场").SetAsString(id);
            }
            sheet.Post();
        }
    }
    // Both the Importing flag and the disabled controls are undone on success and on any
    // exception, in the handler below.
    editor_->Importing = true;
    m.DisableControls();
    try {
        // Replaces the current, possibly filtered list with all members, so Locate can find any
        // card.
        m.SetData(DalSelectDataByPairs("DALURL_Vip_GetAll", "isall=1"));
        int row = 0;
        for (sheet.First(); !sheet.Eof(); sheet.Next(), ++row) {
            const std::string card(TrimBlanks(Cell(sheet, "编号")));
            if (card.empty()) {
                report.Refused.push_back({row, "编号为空"});
                continue;
            }
            const bool found = m.Locate("VipCardId", Value(card), {true, false});
            try {
                if (found) m.Edit();
                else m.Append();
                for (int i = 0; i < sheet.FieldCount(); ++i) {
                    TField& cell = sheet.Fields(i);
                    if (found && cell.FieldName() == "编号") continue;   // the stored spelling stays
                    // A sheet column that has no caption mapping, or whose mapped field the member
                    // dataset lacks, is skipped. Null cells are skipped too, so a blank cell never
                    // clears a stored value.
                    const std::string field = captions.Values(cell.FieldName());
                    TField* target = field.empty() ? nullptr : m.FindField(field);
                    if (!target || cell.IsNull()) continue;
                    if (target->DataType() == FieldType::Date || target->DataType() == FieldType::DateTime) {
                        // A date that ImportDate cannot read leaves the field unchanged rather
                        // than failing the row.
                        if (const auto d = members::ImportDate(cell.AsString())) target->SetAsDateTime(*d);
                    } else {
                        target->SetValue(cell.AsValue());
                    }
                }
                m.Post();
            } catch (const EAbort&) {
                throw;
            } catch (const EDumoError& e) {   // a cell the member cannot take, or the member's own checks
                throw EImportRowError(row, e.what());
            }
            // A matched card counts as Changed, an appended one as Added.
            ++(found ? report.Changed : report.Added);
            QApplication::processEvents();
        }
        // The touched rows are copied into a separate dataset and only those are saved, so
        // unchanged members are not sent.
        TDataSet changed;
        changed.CopyStructure(m);
        for (m.First(); !m.Eof(); m.Next())
            if (m.GetUpdateStatus() == UpdateStatus::Modified || m.GetUpdateStatus() == UpdateStatus::Inserted)
                changed.AppendFromCurrent(m);
        changed.MergeChangeLog();
        if (!changed.IsEmpty()) vipdata::SaveMembers(changed.Data(false));
        editor_->Importing = false;
        m.EnableControls();
    } catch (...) {
        editor_->Importing = false;
        m.EnableControls();
        throw;
    }
    // Replaces the full list with the non-deleted members.
    editor_->LoadMembers({{"isdeleted", "0"}});
    return report;
}

#include "moc_frmVip.cpp"
