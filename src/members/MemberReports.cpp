/*
 * Builds the member report windows: record searches for top-ups, stored-value spending and card
 * changes, the stored-value summary, the birthday reminder, member purchase details and the
 * spending analysis. Each window is kept as a single MDI child through a QPointer that
 * ShowMdiChild fills and that clears itself when the window is destroyed. Most windows load rows
 * the same way through ShowRows, which detaches the grid, loads the dataset, reattaches, keeps the
 * listed columns and makes every column read-only. Rows come from DalSelectSql, TSpCall or
 * TDalVip, and toolbar actions run inside RunGuarded.
 */
#include "members/MemberReports.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "bills/StoredValue.h"
#include "core/AppPaths.h"
#include "core/LunarCalendar.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalVip.h"
#include "dal/FieldAttrib.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"
#include "domain/MemberRules.h"
#include "domain/Utils.h"
#include "gateway/SimpleValue.h"
#include "gateway/TextConfig.h"
#include "masterdata/GridColumns.h"
#include "members/frmVIPEdit.h"
#include "sales/ModalSeam.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/GridPrinter.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"

// Each QPointer becomes null when its window is destroyed, so a non-null pointer means that window
// is open.
QPointer<TfrmVipImprestReport> frmVipImprestReport;
QPointer<TfrmRemindBirthDay> frmRemindBirthDay;
QPointer<TfrmVIPSellQuery> frmVIPSellQuery;
QPointer<TfrmVIPReport> frmVIPReport;

namespace {

const QColor kStripeColor(0xDA, 0xDE, 0xEB);   // $EBDEDA

// Moves between TDateTime and QDate through the year, month and day only; any time of day is
// dropped.
QDate ToQDate(TDateTime d) {
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}
TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

// A calendar-popup date box in yyyy-MM-dd form, starting at the given day.
QDateEdit* DateBox(QWidget* parent, TDateTime value) {
    auto* d = new QDateEdit(ToQDate(value), parent);
    d->setDisplayFormat("yyyy-MM-dd");
    d->setCalendarPopup(true);
    return d;
}

// A window's body: toolbar on top, the widget in the middle, a status bar below.
QStatusBar* Frame(QWidget* form, QToolBar* bar, QWidget* middle, QLayout* above = nullptr) {
    // The status bar is returned so that callers can feed it the grid's status text; an optional
    // layout sits between the toolbar and the middle widget.
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    if (above) layout->addLayout(above);
    layout->addWidget(middle, 1);
    auto* status = new QStatusBar(form);
    layout->addWidget(status);
    return status;
}

// Marks every column of the grid read-only, whatever columns it currently has.
void ReadOnly(TDumoGrid& grid) {
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.ColumnInfo(c).ReadOnly = true;
}

// Loads data into ds behind the grid and shows exactly the columns.
void ShowRows(TDumoGrid& grid, TDataSet& ds, const TDataPacket& data, const std::vector<TShownColumn>& columns) {
    // The grid is detached while the dataset is reloaded and then reattached, so it rebuilds its
    // columns from the new fields.
    grid.SetDataSet(nullptr);
    ds.SetData(data);
    grid.SetDataSet(&ds);
    ShowOnlyColumns(grid, columns);
    ReadOnly(grid);
}

// One search window's settings: a caption, a query with one parameter bound under param, and the
// columns to keep.
struct TRecordDef {
    const char* caption;
    const char* sql;
    const char* param;
    std::vector<TShownColumn> columns;
};

// Entries are indexed by the kind's integer value: top-ups, stored-value spending, then card
// changes. Each query returns at most 200 rows.
const TRecordDef& RecordDef(TVipRecordKind kind) {
    static const TRecordDef defs[] = {
        {"充值记录",
         "select top 200 b.vipname, a.* from vipimprest a inner join vip b on a.vipmainid=b.vipid  where (a.cardid like "
         "@p1) or (b.vipname like @p1) ",
         "@p1",
         {{"vipname", "姓名"}, {"cardid", "卡号"}, {"realmoney", "实收金额"}, {"rebatemoney", "赠送金额"},
          {"imoney", "充值金额"}, {"opdate", "日期"}, {"opname", "操作员"}, {"memotext", "备注"}}},
        {"储值消费记录",
         "select top 200 b.vipname, a.* from vipmoney a inner join vip b on a.vipmainid=b.vipid  where (a.cardid like "
         "@p1) or (b.vipname like @p1) ",
         "@p1",
         {{"cardid", "卡号"}, {"vipname", "姓名"}, {"imoney", "充值金额"}, {"sourcetype", "类型"}, {"opname", "操作员"},
          {"optime", "时间"}}},
        {"换卡/改卡号记录",
         "select top 200 b.vipname, a.* from viprenewal a inner join vip b on a.vipmainid=b.vipid  where (newcardid like "
         "@cardid) or (oldcardid like @cardid) ",
         "@cardid",
         {{"vipname", "姓名"}, {"oldcardid", "原卡号"}, {"newcardid", "新卡号"}, {"imoney", "押金"}, {"opdate", "日期"},
          {"opname", "操作员"}, {"memotext", "备注"}}},
    };
    return defs[static_cast<int>(kind)];
}

// One slot per kind, so each kind has at most one window at a time.
QPointer<TfrmVipRecords>& RecordWindow(TVipRecordKind kind) {
    static QPointer<TfrmVipRecords> windows[3];
    return windows[static_cast<int>(kind)];
}

}  // namespace

// ---- record windows

TfrmVipRecords::TfrmVipRecords(TVipRecordKind kind, QWidget* parent) : TDumoForm(parent), kind_(kind) {
    // Object names follow the same kind order as RecordDef.
    static const char* const names[] = {"frmVipImprest", "frmVipMoney", "frmVipRenewal"};
    setObjectName(names[static_cast<int>(kind)]);
    setWindowTitle(RecordDef(kind).caption);
    resize(720, 420);
    auto* bar = new QToolBar(this);
    search_ = new QLineEdit(this);
    bar->addWidget(new QLabel("搜索内容", this));
    bar->addWidget(search_);
    connect(bar->addAction("查询"), &QAction::triggered, this, [this] { RunGuarded([this] { Query(); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QWidget::close);
    connect(search_, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { Query(); }); });
    grid_ = new TDumoGrid(this);
    QStatusBar* status = Frame(this, bar, grid_);
    connect(grid_, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    // The first query runs with an empty search box, which binds "%%". That matches every non-null
    // card or name, so up to 200 rows show.
    Query();
    EnableGridSorting(*grid_, true);
    EnableTitleButtons(*grid_);
    SetStripedRows(*grid_, kStripeColor);
    grid_->SetAutoFit(true);
}

TfrmVipRecords::~TfrmVipRecords() = default;

void TfrmVipRecords::Query() {
    const TRecordDef& def = RecordDef(kind_);
    // The search text is trimmed and wrapped in "%". For example, " 张 " binds "%张%" and matches
    // any card or name containing 张.
    ShowRows(*grid_, adsMain,
             DalSelectSql(def.sql, {{def.param, "%" + std::string(TrimBlanks(search_->text().toStdString())) + "%"}}),
             def.columns);
    // Only the spending window names its sourcetype keys and totals imoney under the card column.
    if (kind_ == TVipRecordKind::Money) {
        // Each kind of movement reads as its name: every kind the rows hold is a key shown by that name.
        NameColumnValues(*grid_, adsMain, "sourcetype", [](const Value& kind) {
            return QString::fromStdString(bills::StoredValueSourceName(static_cast<int>(kind.AsInteger())));
        });
        grid_->SetFooterRowCount(1);
        grid_->SetFooterText(grid_->ColumnOfField("cardid"), 0, "合计（余额）");
        grid_->Footer(grid_->ColumnOfField("imoney"), 0).Kind = TFooterKind::Sum;
        grid_->UpdateFooters();
    }
}

void ShowVipRecords(TVipRecordKind kind) {
    // The factory passes the kind through, because each kind needs a different window.
    ShowMdiChild<TfrmVipRecords>(RecordWindow(kind), [kind] { return new TfrmVipRecords(kind); });
}

// ---- stored-value report

namespace {

// One query per tab index: 0 groups by member, 1 by date and operator, 2 by date, and 3 by member,
// date, operator and sale number. imoney is top-ups minus spending, with a missing side counted as
// 0. For example, top-ups of 500 with no spending give 500.
const char* const kSummarySql[4] = {
    " select vipcardid, vipname, sum(realmoney) as realmoney,  sum(rebatemoney) as rebatemoney, sum(imprestmoney) as "
    "imprestmoney, sum(sellmoney) as sellmoney,  coalesce(sum(imprestmoney),0)-coalesce(sum(sellmoney),0) as imoney  "
    "from vipimprest_recieve_v  where opdate>=@begindate and opdate<@enddate  group by vipcardid, vipname ",
    " select opdate, opname, sum(realmoney) as realmoney,  sum(rebatemoney) as rebatemoney, sum(imprestmoney) as "
    "imprestmoney, sum(sellmoney) as sellmoney,  coalesce(sum(imprestmoney),0)-coalesce(sum(sellmoney),0) as imoney  "
    "from vipimprest_recieve_v  where opdate>=@begindate and opdate<@enddate  group by opdate,opname ",
    " select opdate, sum(realmoney) as realmoney,  sum(rebatemoney) as rebatemoney, sum(imprestmoney) as imprestmoney, "
    "sum(sellmoney) as sellmoney,  coalesce(sum(imprestmoney),0)-coalesce(sum(sellmoney),0) as imoney  from "
    "vipimprest_recieve_v  where opdate>=@begindate and opdate<@enddate  group by opdate ",
    " select vipcardid, vipname, opdate, opname, sum(realmoney) as realmoney,  sum(rebatemoney) as rebatemoney, "
    "sum(imprestmoney) as imprestmoney, sum(sellmoney) as sellmoney,  "
    "coalesce(sum(imprestmoney),0)-coalesce(sum(sellmoney),0) as imoney, sellcode  from vipimprest_recieve_v  where "
    "opdate>=@begindate and opdate<@enddate  group by vipcardid, vipname, opdate, opname, sellcode "};

// Kept columns per tab, in the same index order as the queries.
const std::vector<TShownColumn> kSummaryColumns[4] = {
    {{"vipcardid", "会员卡号"}, {"vipname", "姓名"}, {"realmoney", "实收金额"}, {"rebatemoney", "赠送金额"},
     {"imprestmoney", "充值金额"}, {"sellmoney", "消费金额"}, {"imoney", "余额"}},
    {{"opdate", "日期"}, {"opname", "营业员"}, {"realmoney", "实收金额"}, {"rebatemoney", "赠送金额"},
     {"imprestmoney", "充值金额"}, {"sellmoney", "消费金额"}, {"imoney", "余额"}},
    {{"opdate", "日期"}, {"realmoney", "实收金额"}, {"rebatemoney", "赠送金额"}, {"imprestmoney", "充值金额"},
     {"sellmoney", "消费金额"}, {"imoney", "余额"}},
    {{"vipcardid", "会员卡号"}, {"vipname", "会员姓名"}, {"opdate", "日期"}, {"opname", "营业员"}, {"realmoney", "实收金额"},
     {"rebatemoney", "赠送金额"}, {"imprestmoney", "充值金额"}, {"sellmoney", "消费金额"}, {"imoney", "余额"},
     {"sellcode", "销售单号"}}};

// Status-bar prefixes per tab, in the same index order.
const char* const kPagePrefix[4] = {"会员汇总：", "营业员汇总:", "日期汇总:", "全部明细:"};

}  // namespace

TfrmVipImprestReport::TfrmVipImprestReport(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmVipImprestReport");
    setWindowTitle("会员储值消费汇总表");
    resize(860, 480);
    move(1, 1);
    auto* bar = new QToolBar(this);
    BeginDate = DateBox(this, Today());
    EndDate = DateBox(this, Today());
    range_ = new QComboBox(this);
    for (const std::string& n : members::QuickRangeNames()) range_->addItem(QString::fromStdString(n));
    bar->addWidget(new QLabel("快捷查询", this));
    bar->addWidget(range_);
    bar->addWidget(new QLabel(" 起日期", this));
    bar->addWidget(BeginDate);
    bar->addWidget(new QLabel(" 止日期", this));
    bar->addWidget(EndDate);
    connect(bar->addAction("查询"), &QAction::triggered, this, [this] { RunGuarded([this] { Query(); }); });
    connect(bar->addAction("导出Excel"), &QAction::triggered, this,
            [this] { RunGuarded([this] { ExportGridToExcel(*grids_[tabs_->currentIndex()]); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QWidget::close);
    tabs_ = new QTabWidget(this);
    const char* captions[] = {"按会员汇总", "按营业员汇总", "按日期汇总", "全部明细"};
    for (int i = 0; i < 4; ++i) {
        grids_[i] = new TDumoGrid(this);
        SetStripedRows(*grids_[i], kStripeColor);
        tabs_->addTab(grids_[i], captions[i]);
        // A grid's status text is shown only while its tab is the current one, after that tab's
        // prefix.
        connect(grids_[i], &TDumoGrid::statusTextChanged, this, [this, i](const QString& t) {
            if (tabs_->currentIndex() == i) status_->showMessage(QString::fromUtf8(kPagePrefix[i]) + t);
        });
    }
    status_ = Frame(this, bar, tabs_);
    // A range name sets both dates only when QuickRange returns a pair; otherwise the dates are
    // left as they are.
    connect(range_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (const auto r = members::QuickRange(name.toStdString(), Today())) {
            BeginDate->setDate(ToQDate(r->first));
            EndDate->setDate(ToQDate(r->second));
        }
    });
    range_->setCurrentText("本月");
    // The begin date is also set directly from the same "本月" range, so it is right even if the
    // combo's text did not change.
    if (const auto r = members::QuickRange("本月", Today())) BeginDate->setDate(ToQDate(r->first));
    // The window opens on "全部明细", and only that tab's grid gets sorting enabled.
    tabs_->setCurrentIndex(3);
    EnableGridSorting(*grids_[3], true);
}

TfrmVipImprestReport::~TfrmVipImprestReport() = default;

// The end date counts whole: rows of its day with a time of day are in.
void TfrmVipImprestReport::Query() {
    const int page = tabs_->currentIndex();
    // Only the current tab is queried; the other tabs keep their earlier rows. The end date is
    // sent as the next day and compared with "<", so day D covers everything before midnight after
    // D.
    ShowRows(*grids_[page], pages[page],
             DalSelectSql(kSummarySql[page], {{"@begindate", FormatDateTime("yyyy-MM-dd", FromQDate(BeginDate->date()))},
                                              {"@enddate", FormatDateTime("yyyy-MM-dd", FromQDate(EndDate->date()) + 1)}}),
             kSummaryColumns[page]);
    TDumoGrid& g = *grids_[page];
    g.SetFooterRowCount(1);
    // Column 0 holds the label and the loop starts at 1, so the first column is never summed.
    g.SetFooterText(0, 0, "合计");
    for (int c = 1; c < g.ColumnCount(); ++c) {
        const std::string f = g.FieldNameOf(c);
        // Visible numeric columns get a sum, except realmoney on the per-member tab.
        if (g.ColumnVisible(c) && IsNumericSumField(pages[page].Fields(c).DataType()) &&
            !(page == 0 && EqualsNoCase(f, "realmoney")))
            g.Footer(c, 0).Kind = TFooterKind::Sum;
    }
    g.UpdateFooters();
}

void ShowVipImprestReport() { ShowMdiChild<TfrmVipImprestReport>(frmVipImprestReport); }

// ---- birthday reminder

TfrmRemindBirthDay::TfrmRemindBirthDay(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmRemindBirthDay");
    // The title carries today's lunar date as text.
    setWindowTitle(QString::fromStdString("会员生日提醒-默认按公历提醒 [今天农历：" + GetLunarDateText(Today()) + "]"));
    resize(680, 400);
    auto* bar = new QToolBar(this);
    connect(bar->addAction("查询农历"), &QAction::triggered, this, [this] { RunGuarded([this] { QueryLunar(); }); });
    close_ = new QCheckBox("关闭自动提醒", this);
    // The checkbox is saved to the text config on each toggle, as "1" or "0".
    close_->setChecked(TTextConfig::GetStr("CloseRemindBirthday") == "1");
    connect(close_, &QCheckBox::toggled, this, [](bool on) { TTextConfig::SetStr("CloseRemindBirthday", on ? "1" : "0"); });
    days_ = new QSpinBox(this);
    // The days box allows 0 to 100 and starts from the saved range text after RemindRange reads
    // it.
    days_->setRange(0, 100);
    days_->setValue(members::RemindRange(TTextConfig::GetStr("RemindBirthdayRange")));
    bar->addWidget(close_);
    bar->addWidget(new QLabel(" 提前提醒天数", this));
    bar->addWidget(days_);
    connect(bar->addAction("导出Excel"), &QAction::triggered, this, [this] { RunGuarded([this] { ExportGridToExcel(*grid_); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QWidget::close);
    grid_ = new TDumoGrid(this);
    grid_->setObjectName("gridBirthday");
    QStatusBar* status = Frame(this, bar, grid_);
    connect(grid_, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    TDataPacket data;
    // The window opens with the solar-calendar query (false), using the saved range rather than
    // the days box.
    TDalVip::SelectBirthdays(members::RemindRange(TTextConfig::GetStr("RemindBirthdayRange")), false, data);
    Show(data);
    EnableGridSorting(*grid_, true);
    EnableTitleButtons(*grid_);
}

TfrmRemindBirthDay::~TfrmRemindBirthDay() = default;

void TfrmRemindBirthDay::Show(const TDataPacket& data) {
    ShowRows(*grid_, adsMain, data,
             {{"VIPCardID", "会员编号", 90}, {"VIPName", "会员姓名", 80}, {"dBirthDay", "出生日期", 90},
              {"VIPTelPhone", "会员电话", 100}, {"dBeginDate", "发卡日期", 90}, {"CStoName", "所属商场", 100}});
}

// The days as saved: a changed days box counts from the next opening.
void TfrmRemindBirthDay::QueryLunar() {
    TDataPacket data;
    TDalVip::SelectBirthdays(members::RemindRange(TTextConfig::GetStr("RemindBirthdayRange")), true, data);
    Show(data);
}

// The days box text is saved on every close and is used by the next query or reminder.
void TfrmRemindBirthDay::closeEvent(QCloseEvent* event) {
    TTextConfig::SetStr("RemindBirthdayRange", days_->text().toStdString());
    TDumoForm::closeEvent(event);
}

void ShowRemindBirthday() { ShowMdiChild<TfrmRemindBirthDay>(frmRemindBirthDay); }

// The main window is activated again after every dialog: an open reminder is left where it is, not raised in
// front of the window the clerk has just opened.
void RemindBirthdaysOnActivation() {
    // Nothing happens when auto-reminding is off or a reminder window already exists; otherwise
    // the window opens only if HasBirthdays finds any within the saved range.
    if (TTextConfig::GetStr("CloseRemindBirthday") == "1" || frmRemindBirthDay) return;
    if (TDalVip::HasBirthdays(members::RemindRange(TTextConfig::GetStr("RemindBirthdayRange")))) ShowRemindBirthday();
}

// ---- member sales query

TfrmVIPSellQuery::TfrmVIPSellQuery(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmVIPSellQuery");
    setWindowTitle("会员消费明细");
    resize(820, 420);
    auto* bar = new QToolBar(this);
    card_ = new QLineEdit(this);
    bar->addWidget(new QLabel("会员卡号", this));
    bar->addWidget(card_);
    connect(bar->addAction("查询"), &QAction::triggered, this, [this] { RunGuarded([this] { QueryExpend(); }); });
    connect(card_, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { QueryExpend(); }); });
    connect(bar->addAction("导出"), &QAction::triggered, this, [this] { RunGuarded([this] { ExportGridToExcel(*grid_); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QWidget::close);
    grid_ = new TDumoGrid(this);
    QStatusBar* status = Frame(this, bar, grid_);
    connect(grid_, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
}

TfrmVIPSellQuery::~TfrmVIPSellQuery() = default;

void TfrmVIPSellQuery::QueryExpend() {
    // The card number is trimmed before lookup. An id of 0 returns early and leaves the grid's
    // earlier rows in place.
    const int vipId = TDalVip::GetVipId(std::string(TrimBlanks(card_->text().toStdString())));
    if (vipId == 0) return;
    // The procedure is called with the member's id and an empty @UserCode.
    const TDataPacket data = TSpCall("usp_Vip_Expend;1").Int("@VipId", vipId).Str("@UserCode", "").Select();
    ShowRows(*grid_, adsMain, data,
             {{"ddate", "日期"}, {"cstoname", "商场"}, {"cinvcode", "款号"}, {"cinvname", "名称"}, {"name", "颜色"},
              {"sizename", "尺码"}, {"inum", "数量"}, {"iprice", "单价"}, {"ibmoney", "应收金额"}, {"idiscount", "折扣"},
              {"imoney", "实收金额"}});
    SetupGridFooter(*grid_, {"iprice", "idiscount"});
    grid_->UpdateFooters();
}

void ShowVipSellQuery(const std::string& vipCardId) {
    // The window is reused if open or created otherwise, then filled with the card and queried at
    // once.
    TfrmVIPSellQuery* form = ShowMdiChild<TfrmVIPSellQuery>(frmVIPSellQuery);
    form->CardBox()->setText(QString::fromStdString(vipCardId));
    form->QueryExpend();
}

// ---- member spending analysis

namespace {

// Attributes for the analysis grid, all visible. vipcardid and vipname are 90 px wide, vipphone
// and dBeginDate 80, and every other column 60.
TFieldArr MemberReportColumns() {
    const std::vector<std::pair<const char*, const char*>> cols = {
        {"vipcardid", "卡号"}, {"vipname", "姓名"}, {"nickname", "昵称"}, {"ActiveDate", "休眠天数"},
        {"vipphone", "电话"}, {"dBeginDate", "发卡日期"}, {"ccardtype", "卡片类型"}, {"icardmoney", "卡片面值"},
        {"TotalMoney", "累计消费|金额"}, {"TotalNum", "累计消费|数量"}, {"vippile", "本期消费|数量"},
        {"ipilemoney", "本期消费|金额"}, {"ioverplusmoney", "储值余额"}, {"idiscount", "折扣"},
        {"AllPile", "积分情况|累计"}, {"ibpile", "积分情况|结转"}, {"XPile", "积分情况|兑换"}, {"Pile", "积分情况|剩余"}};
    TFieldArr out;
    for (const auto& [field, caption] : cols) {
        TFieldAttrib a;
        a.FieldName = field;
        a.Caption = caption;
        a.Visible = true;
        a.Width = std::string(field) == "vipcardid" || std::string(field) == "vipname" ? 90
                  : std::string(field) == "vipphone" || std::string(field) == "dBeginDate" ? 80 : 60;
        out.push_back(a);
    }
    return out;
}

// The "all" entry comes first with data 0. Each other entry carries its key as an int, and pairing
// stops at the shorter list. Keys must be integer text, because std::stoi throws on anything else.
void FillCombo(QComboBox* box, const TStringList& keys, const TStringList& names, const char* all) {
    box->addItem(all, 0);
    for (int i = 0; i < names.Count() && i < keys.Count(); ++i)
        box->addItem(QString::fromStdString(names.Strings(i)), std::stoi(keys.Strings(i)));
}

}  // namespace

TfrmVIPReport::TfrmVIPReport(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmVIPReport");
    setWindowTitle("会员消费分析");
    resize(960, 520);
    customer_ = new QComboBox(this);
    store_ = new QComboBox(this);
    cardType_ = new QComboBox(this);
    cardType_->setEditable(true);
    group_ = new QComboBox(this);
    group_->setEditable(true);
    member_ = new QLineEdit(this);
    // The begin date defaults to the first of the current month and the end date to today.
    const DateParts today = DecodeDate(Today());
    begin_ = DateBox(this, EncodeDate(today.year, today.month, 1));
    end_ = DateBox(this, Today());
    TStringList keys, names;
    // A missing cache leaves the box with only its "all" entry.
    if (DalCustomer) DalCustomer->GetKeyItems(keys, names);
    FillCombo(customer_, keys, names, "所有客户");
    keys.Clear();
    names.Clear();
    if (DalStore) DalStore->GetKeyItems(keys, names);
    FillCombo(store_, keys, names, "所有仓库(商场)");
    // For card types and groups, the blank first entry means no filter. Each row then adds its
    // first field's text, and an inactive dataset adds nothing.
    for (auto [box, select] : {std::pair{cardType_, &TDalVip::SelectCardTypes}, std::pair{group_, &TDalVip::SelectGroupTypes}}) {
        TDataPacket data;
        select(data);
        TDataSet ds;
        ds.SetData(data);
        box->addItem("");
        for (ds.First(); ds.Active() && !ds.Eof(); ds.Next()) box->addItem(QString::fromStdString(ds.Fields(0).AsString()));
    }
    auto* criteria = new QHBoxLayout;
    // Each label comes before its box in one row, which Frame places between the toolbar and the
    // grid.
    for (const auto& [label, w] : std::vector<std::pair<const char*, QWidget*>>{
             {"客户", customer_}, {"仓库", store_}, {"卡类型", cardType_}, {"会员分组", group_}, {"会员编号", member_},
             {"起日期", begin_}, {"止日期", end_}}) {
        criteria->addWidget(new QLabel(label, this));
        criteria->addWidget(w);
    }
    auto* bar = new QToolBar(this);
    connect(bar->addAction("查询"), &QAction::triggered, this, [this] { RunGuarded([this] { QueryReport(); }); });
    connect(bar->addAction("打印"), &QAction::triggered, this, [this] {
        RunGuarded([this] {
            int width = 0;
            // A PageWidth that is missing or not numeric makes std::stoi throw; that is caught and
            // the width becomes 0.
            try {
                width = std::stoi(GetSimpleValue("PageWidth"));
            } catch (const std::exception&) {
                width = 0;
            }
            const std::string member(TrimBlanks(member_->text().toStdString()));
            TGridPrinter printer;
            QFile rtf(QString::fromStdString(ProgramFolder() + "Report/通用报表.rtf"));
            // The report header text is used only when the RTF file opens; otherwise printing goes
            // ahead without it.
            if (rtf.open(QIODevice::ReadOnly)) printer.BeforeGridText = QString::fromUtf8(rtf.readAll());
            // Three header parts are spread across the width: the member filter as typed, or empty
            // when the box is blank; an empty middle; and today's date.
            PreviewGridPrint(printer, *grid_, "会员消费报表",
                             JoinSpread(width, {member.empty() ? "" : "会员编号：" + member_->text().toStdString(), "",
                                                "日期：" + DateToStr(Today())}),
                             GetSimpleValue("BtCenter"), std::string());
        });
    });
    connect(bar->addAction("导出"), &QAction::triggered, this, [this] { RunGuarded([this] { ExportGridToExcel(*grid_); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QWidget::close);
    grid_ = new TDumoGrid(this);
    QStatusBar* status = Frame(this, bar, grid_, criteria);
    connect(grid_, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });

    grid_->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // No menu appears without rows; the card comes from the dataset's current row when the
        // menu opens.
        if (!adsMain.Active() || adsMain.IsEmpty()) return;
        const std::string card = adsMain.FieldByName("VipCardId").AsString();
        QMenu menu(this);
        connect(menu.addAction("会员详细资料..."), &QAction::triggered, this, [this, card] {
            RunGuarded([this, card] {
                // The editor is owned by the unique_ptr and deleted after its modal run.
                std::unique_ptr<TfrmVIPEdit> editor(TfrmVIPEdit::CreateForCard(this, card));
                ExecDialog(*editor);
            });
        });
        connect(menu.addAction("重新计算该会员的积分"), &QAction::triggered, this, [card] {
            RunGuarded([card] {
                // The points are recalculated for that one card only; the grid is not refreshed,
                // as the message says.
                TDalVip::UpdatePile(card);
                MsgInfo("重新计算积分完成!\r\n您需要重新查询才能看到修改的结果！");
            });
        });
        connect(menu.addAction("消费明细..."), &QAction::triggered, this, [card] { RunGuarded([card] { ShowVipSellQuery(card); }); });
        menu.exec(grid_->View()->viewport()->mapToGlobal(at));
    });
}

TfrmVIPReport::~TfrmVIPReport() = default;

void TfrmVIPReport::QueryReport() {
    TDataPacket data;
    // The end date is extended to 23:59:59 so that its whole day is included. Customer and store
    // pass their item data, which is 0 for the "all" entries.
    TDalVip::SelectExpend(std::string(TrimBlanks(member_->text().toStdString())),
                          std::string(TrimBlanks(group_->currentText().toStdString())), FromQDate(begin_->date()),
                          FromQDate(end_->date()) + EncodeTime(23, 59, 59), std::string(TrimBlanks(cardType_->currentText().toStdString())),
                          customer_->currentData().toInt(), store_->currentData().toInt(), data);
    grid_->SetDataSet(nullptr);
    adsMain.SetData(data);
    grid_->SetDataSet(&adsMain);
    // Applies the member-report column set to the freshly loaded dataset, after which every column
    // is made read-only.
    ApplyFieldAttribs(*grid_, MemberReportColumns(), false, false);
    ReadOnly(*grid_);
    SetupGridFooter(*grid_, {"iDiscount", "ActiveDate"});
    grid_->UpdateFooters();
}

#include "moc_MemberReports.cpp"
