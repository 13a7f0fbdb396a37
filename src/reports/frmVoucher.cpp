/*
 * Runs the payment bill and the cash book in one form class, shaped by a TVoucherDef.
 * PaymentVoucher and CashVoucher supply the names, service route, key, bill prefix, list
 * procedure, right and required fields, and Payment chooses between supplier editors and
 * summary/cash-flow editors. The entry page shows adsMain, a single bill fetched by id from the
 * web service. ShowRow copies that bill into the editors, and ReadRow copies the editors back
 * before saving. state_ is 0 while a bill is edited and 1 while browsing; CheckSaved blocks
 * adding, opening from the list and closing while it is 0. The list page fills cdsList from the
 * stored procedure, and a double-click loads the chosen bill.
 */
#include "reports/frmVoucher.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "dal/DalBank.h"
#include "dal/DalGlobals.h"
#include "dal/DalVendor.h"
#include "dal/DataHelper.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"
#include "ui/UiUtils.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "ui/WindowRegistry.h"
#include "core/Rights.h"

namespace {

const char* const kUnsavedText = "当前单据未保存，请“保存”或“放弃”当前修改后再操作！";
const char* const kDeleteText = "单据删除后不能恢复，您确实要删除当前单据吗？";

QDate ToQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}
TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

// Gives empty text for a field that is missing or null, so ShowRow can fill editors from either
// kind of reply.
std::string FieldText(TDataSet& ds, const char* name)
{
    TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

}  // namespace

// Built once on first call and returned by reference. Required pairs each field name with the
// message that acSaveExecute shows when FirstMissing reports that field.
const TVoucherDef& PaymentVoucher()
{
    static const TVoucherDef s{"TfrmPay", "付款单", "Pay", "PayID", "FK", "usp_Pay_List;1", rights::Payment, true,
                                {{"VendorID", "供应商不能为空！"}, {"dDate", "日期不能为空！"},
                                 {"cCode", "单据编号不能为空！"}, {"cBankName", "付款帐号不能为空！"}}};
    return s;
}

// The cash book has no supplier, so it requires the summary and the cash flow instead.
const TVoucherDef& CashVoucher()
{
    static const TVoucherDef s{"TfrmCash", "现金帐", "Cash", "CashID", "XJ", "usp_Cash_List;1", rights::CashBook, false,
                                {{"cSummary", "摘要说明不能为空！"}, {"dDate", "日期不能为空！"},
                                 {"cCode", "单据编号不能为空！"}, {"cBankName", "帐号不能为空！"},
                                 {"cOpType", "现金流向不能为空！"}}};
    return s;
}

TfrmVoucher::TfrmVoucher(const TVoucherDef& reportDef, QWidget* parent) : TDumoForm(parent), Def(reportDef)
{
    setObjectName(QString::fromStdString("frm" + reportDef.Route));
    setProperty("layoutName", QString::fromStdString(reportDef.ClassName));
    setWindowTitle(QString::fromStdString(reportDef.Caption));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // Each action runs its handler under RunGuarded; a null key string means the action gets no
    // shortcut.
    const auto add = [&](const char* caption, const char* key, void (TfrmVoucher::*run)()) {
        QAction* a = bar->addAction(caption);
        if (key) a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        a->setToolTip(caption);
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    acAdd = add("新单", "Ctrl+A", &TfrmVoucher::acAddExecute);
    acEdit = add("修改", "Ctrl+E", &TfrmVoucher::acEditExecute);
    acDelete = add("删除", "Ctrl+D", &TfrmVoucher::acDeleteExecute);
    acSave = add("保存", "Ctrl+S", &TfrmVoucher::acSaveExecute);
    acCancel = add("放弃", nullptr, &TfrmVoucher::acCancelExecute);
    bar->addSeparator();
    QAction* quit = bar->addAction("退出");
    connect(quit, &QAction::triggered, this, [this] { close(); });
    layout->addWidget(bar);

    Pages = new QTabWidget(this);
    auto* entry = new QWidget(Pages);
    auto* form = new QFormLayout(entry);
    auto* title = new QLabel(QString::fromStdString(reportDef.Caption), entry);
    title->setStyleSheet("font-size: 16pt; font-weight: bold");
    form->addRow(title);
    if (reportDef.Payment) {
        dbVendor = new QComboBox(entry);
        TStringList keys, names;
        if (DalVendor) DalVendor->GetKeyItems(keys, names);
        // Item data is the supplier key converted with atoi; the loop stops at the shorter of the
        // two lists.
        for (int i = 0; i < names.Count() && i < keys.Count(); ++i)
            dbVendor->addItem(QString::fromStdString(names.Strings(i)), std::atoi(keys.Strings(i).c_str()));
        // No supplier is preselected, so an untouched combo sends empty text to the save check.
        dbVendor->setCurrentIndex(-1);
        form->addRow("供 应 商", dbVendor);
    } else {
        dbSummary = new QLineEdit(entry);
        form->addRow("摘要说明", dbSummary);
        dbOpType = new QComboBox(entry);
        // The only two cash flows; ShowRow falls back to the first when the stored text matches
        // neither.
        dbOpType->addItems({"收入", "支出"});
        form->addRow("现金流向", dbOpType);
    }
    dbMoney = new QLineEdit(entry);
    form->addRow("金    额", dbMoney);
    dbDate = new QDateEdit(entry);
    dbDate->setCalendarPopup(true);
    dbDate->setDisplayFormat(kShortDateFormat);
    form->addRow("日  期", dbDate);
    dbCode = new QLineEdit(entry);
    form->addRow("单  号", dbCode);
    dbCheckNo = new QLineEdit(entry);
    form->addRow(reportDef.Payment ? "支 票 号" : "票    号", dbCheckNo);
    auto* bankRow = new QHBoxLayout;
    dbBank = new QComboBox(entry);
    bankRow->addWidget(dbBank, 1);
    auto* newBank = new QPushButton(reportDef.Payment ? "新增付款帐号" : "新增帐号", entry);
    connect(newBank, &QPushButton::clicked, this, [this] {
        // The bank-account window belongs to the master data; until it is there, accounts are added there.
        if (!OpenWindow("TfrmBank")) MsgInfo("帐号管理窗口尚未实现！");
        // Accounts are reloaded after the window call, whether or not it opened, so the combo
        // reflects the current account list.
        FillBanks();
    });
    bankRow->addWidget(newBank);
    form->addRow(reportDef.Payment ? "付款帐号" : "帐    号", bankRow);
    dbUser = new QLineEdit(entry);
    // Display only; acAddExecute fills it from the current user.
    dbUser->setEnabled(false);
    form->addRow("操作员", dbUser);
    dbMemo = new QPlainTextEdit(entry);
    form->addRow("备    注", dbMemo);
    Pages->addTab(entry, "单据录入");

    auto* listPage = new QWidget(Pages);
    auto* listLayout = new QVBoxLayout(listPage);
    auto* filter = new QHBoxLayout;
    if (reportDef.Payment) {
        cmbVendor = new QComboBox(listPage);
        // Item data 0 means all suppliers in the list query.
        cmbVendor->addItem("所有供应商", 0);
        TStringList vendors;
        if (DalVendor) DalVendor->GetItems(vendors);
        for (int i = 0; i < vendors.Count(); ++i)
            cmbVendor->addItem(QString::fromStdString(vendors.Strings(i)), vendors.Objects(i));
        filter->addWidget(new QLabel("供应商", listPage));
        filter->addWidget(cmbVendor);
    }
    dtpBegin = new QDateEdit(listPage);
    dtpEnd = new QDateEdit(listPage);
    const DateParts now = DecodeDate(Today());
    for (QDateEdit* d : {dtpBegin, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(kShortDateFormat);
    }
    // The list period defaults to the first of the current month through today.
    dtpBegin->setDate(ToQDate(EncodeDate(now.year, now.month, 1)));
    dtpEnd->setDate(ToQDate(Today()));
    filter->addWidget(new QLabel("日期", listPage));
    filter->addWidget(dtpBegin);
    filter->addWidget(new QLabel(reportDef.Payment ? "到" : "至", listPage));
    filter->addWidget(dtpEnd);
    if (!reportDef.Payment) {
        edtSummary = new QLineEdit(listPage);
        filter->addWidget(new QLabel("摘要", listPage));
        filter->addWidget(edtSummary);
    }
    auto* query = new QPushButton("查询", listPage);
    auto* exportButton = new QPushButton("导出", listPage);
    filter->addWidget(query);
    filter->addWidget(exportButton);
    filter->addStretch(1);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { acQueryExecute(); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        RunGuarded([this] { ExportGridToExcel(*ListGrid); });
    });
    listLayout->addLayout(filter);
    ListGrid = new TDumoGrid(listPage);
    ListGrid->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListGrid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetStripedRows(*ListGrid, reportDef.Payment ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xDA, 0xDE, 0xEB));
    listLayout->addWidget(ListGrid, 1);
    connect(ListGrid->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { ListDblClick(); }); });
    Pages->addTab(listPage, reportDef.Payment ? "付款记录" : "现金账列表");
    layout->addWidget(Pages, 1);

    // The form opens browsing an empty bill: accounts are filled first, then the empty reply is
    // loaded, then state 1 sets the actions for an empty form.
    FillBanks();
    LoadBill(-1);
    SetEditState(1);
    resize(720, 520);
}

TfrmVoucher::~TfrmVoucher() = default;

void TfrmVoucher::FillBanks()
{
    // Cleared first, so refilling after a new account does not duplicate entries.
    dbBank->clear();
    TStringList banks;
    if (DalBank) {
        DalBank->LoadData();
        DalBank->GetItems(banks);
    }
    for (int i = 0; i < banks.Count(); ++i) dbBank->addItem(QString::fromStdString(banks.Strings(i)));
}

void TfrmVoucher::LoadBill(int id)
{
    // The form passes id -1 when it wants no bill; acAddExecute relies on that reply still
    // carrying the bill's fields, which it fills on a new row.
    adsMain.SetData(TWebHelper::GetById("DALURL_" + Def.Route + "_GetById", id));
    adsMain.LogChanges = false;
    ShowRow();
}

void TfrmVoucher::ShowRow()
{
    // Without a row, every editor is blanked and the date is set to today.
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    // findData returns -1 for a supplier that is not in the combo, which leaves no selection.
    if (dbVendor) dbVendor->setCurrentIndex(row ? dbVendor->findData(std::atoi(FieldText(adsMain, "VendorID").c_str())) : -1);
    if (dbSummary) dbSummary->setText(QString::fromStdString(row ? FieldText(adsMain, "cSummary") : ""));
    // An unknown or empty flow text selects index 0.
    if (dbOpType) dbOpType->setCurrentIndex(row ? std::max(0, dbOpType->findText(QString::fromStdString(FieldText(adsMain, "cOpType")))) : 0);
    dbMoney->setText(QString::fromStdString(row ? FieldText(adsMain, "iMoney") : ""));
    TField* date = row ? adsMain.FindField("dDate") : nullptr;
    dbDate->setDate(ToQDate(date && !date->IsNull() ? date->AsDateTime() : Today()));
    dbCode->setText(QString::fromStdString(row ? FieldText(adsMain, "cCode") : ""));
    dbCheckNo->setText(QString::fromStdString(row ? FieldText(adsMain, "CheckNo") : ""));
    dbBank->setCurrentText(QString::fromStdString(row ? FieldText(adsMain, "cBankName") : ""));
    dbUser->setText(QString::fromStdString(row ? FieldText(adsMain, "cUserName") : ""));
    dbMemo->setPlainText(QString::fromStdString(row ? FieldText(adsMain, "CMemo") : ""));
}

void TfrmVoucher::ReadRow()
{
    // A set loaded empty gets a new row; otherwise the shown bill is edited in place.
    if (adsMain.IsEmpty()) adsMain.Append();
    else adsMain.Edit();
    const auto set = [&](const char* name, const QString& text) {
        if (TField* f = adsMain.FindField(name)) {
            // Blank or whitespace-only text clears the field to null. Fields the reply lacks are
            // skipped, so one routine serves both bill kinds.
            if (text.trimmed().isEmpty()) f->Clear();
            else f->SetAsString(text.toStdString());
        }
    };
    if (dbVendor) set("VendorID", dbVendor->currentIndex() >= 0 ? QString::number(dbVendor->currentData().toInt()) : QString());
    if (dbSummary) set("cSummary", dbSummary->text());
    if (dbOpType) set("cOpType", dbOpType->currentText());
    set("iMoney", dbMoney->text().isEmpty() ? QString("0") : dbMoney->text());
    // The date editor always holds a date, so dDate is always written.
    adsMain.FieldByName("dDate").SetAsDateTime(FromQDate(dbDate->date()));
    set("cCode", dbCode->text());
    set("CheckNo", dbCheckNo->text());
    set("cBankName", dbBank->currentText());
    set("CMemo", dbMemo->toPlainText());
}

void TfrmVoucher::SetEditState(int state)
{
    state_ = state;
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    TField* flag = row ? adsMain.FindField("iFlag") : nullptr;
    // VoucherActions sets the enabled actions from the state, whether a row is shown, the bill's
    // iFlag (0 when absent or null) and the bill kind.
    const TVoucherActions a = VoucherActions(state, row, flag && !flag->IsNull() ? static_cast<int>(flag->AsInteger()) : 0,
                                             Def.Payment);
    acAdd->setEnabled(a.Add);
    acEdit->setEnabled(a.Edit);
    acDelete->setEnabled(a.Delete);
    acSave->setEnabled(a.Save);
    acCancel->setEnabled(a.Cancel);
    // Editors belonging to the other bill kind are null and are skipped.
    for (QWidget* w : std::initializer_list<QWidget*>{dbVendor, dbSummary, dbOpType, dbMoney, dbDate, dbCode, dbCheckNo,
                                                      dbBank, dbMemo})
        if (w) w->setEnabled(a.Editors);
}

bool TfrmVoucher::CheckSaved()
{
    // State 0 means editing; any other state counts as saved.
    if (state_ != 0) return true;
    MsgInfo(kUnsavedText);
    return false;
}

void TfrmVoucher::acAddExecute()
{
    if (!CheckSaved()) return;
    LoadBill(-1);
    adsMain.Append();
    // Key 0 marks a bill not yet stored; acCancelExecute treats it as no bill.
    adsMain.FieldByName(Def.Key).SetAsInteger(0);
    adsMain.FieldByName("dDate").SetAsDateTime(Today());
    std::string code;
    // The bill number is built from the definition's prefix and today's date formatted as
    // "yymmdd-".
    TDataHelper::GetBillNo(Def.Prefix, FormatDateTime("yymmdd-", Today()), code);
    adsMain.FieldByName("cCode").SetAsString(code);
    adsMain.FieldByName("cUserName").SetAsString(CurrentUser.UserName);
    adsMain.FieldByName("iMoney").SetAsFloat(0);
    adsMain.FieldByName("cBankName").SetAsString("现金");
    if (Def.Payment) adsMain.FieldByName("iFlag").SetAsInteger(0);
    else adsMain.FieldByName("cOpType").SetAsString("收入");
    // Posted so that ShowRow reads the defaults; the state then moves to editing.
    adsMain.Post();
    ShowRow();
    SetEditState(0);
    Pages->setCurrentIndex(0);
    if (dbSummary) dbSummary->setFocus();
}

void TfrmVoucher::acEditExecute()
{
    // No saved-check here: editing starts on whatever bill is shown.
    SetEditState(0);
    Pages->setCurrentIndex(0);
}

void TfrmVoucher::acSaveExecute()
{
    // Validation reads the editors, not adsMain, so it checks what is typed before ReadRow copies
    // it. Editors this kind lacks give empty text, and the date editor's text is never empty.
    std::vector<std::pair<std::string, std::string>> texts = {
        {"VendorID", dbVendor && dbVendor->currentIndex() >= 0 ? std::to_string(dbVendor->currentData().toInt()) : ""},
        {"cSummary", dbSummary ? dbSummary->text().toStdString() : ""},
        {"dDate", dbDate->text().toStdString()},
        {"cCode", dbCode->text().toStdString()},
        {"cBankName", dbBank->currentText().toStdString()},
        {"cOpType", dbOpType ? dbOpType->currentText().toStdString() : ""}};
    const std::string missing = FirstMissing(Def.Required, texts);
    if (!missing.empty()) {
        MsgInfo(missing);
        return;
    }
    ReadRow();
    adsMain.Post();
    // PostData returns the stored bill's id; reloading by that id shows what the service holds,
    // including a new bill's key.
    const int id = TWebHelper::PostData("DALURL_" + Def.Route + "_InsertOrUpdate", adsMain.Data());
    LoadBill(id);
    SetEditState(1);
}

void TfrmVoucher::acCancelExecute()
{
    TField* key = adsMain.Active() && !adsMain.IsEmpty() ? adsMain.FindField(Def.Key) : nullptr;
    // A new, unsaved bill has key 0 and falls back to -1, an empty form. A stored bill is fetched
    // again, which drops the edits.
    const int id = key && !key->IsNull() ? static_cast<int>(key->AsInteger()) : 0;
    LoadBill(id > 0 ? id : -1);
    SetEditState(1);
}

void TfrmVoucher::acDeleteExecute()
{
    TField* key = adsMain.Active() && !adsMain.IsEmpty() ? adsMain.FindField(Def.Key) : nullptr;
    // Nothing is sent unless a shown bill has a key and the user confirms.
    if (!key || key->IsNull()) return;
    if (!MsgConfirm(kDeleteText)) return;
    TWebHelper::DeleteById("DALURL_" + Def.Route + "_DeleteById", static_cast<int>(key->AsInteger()));
    LoadBill(-1);
    SetEditState(1);
}

void TfrmVoucher::acQueryExecute()
{
    // Dates go as yyyy-mm-dd text. Payment lists filter by supplier id (0 for all); cash lists
    // filter by summary text.
    TSpCall call(Def.ListProc);
    call.Date("@Begin", FromQDate(dtpBegin->date()), "yyyy-mm-dd");
    call.Date("@End", FromQDate(dtpEnd->date()), "yyyy-mm-dd");
    if (Def.Payment) call.Int("@VendorId", cmbVendor->currentData().toInt());
    else call.Str("@Summary", edtSummary->text().toStdString());
    // The last list is let go before the new one arrives, not held beside it.
    if (cdsList.Active()) cdsList.EmptyDataSet();
    // The grid is detached while the new result loads and is attached again before its columns are
    // set.
    ListGrid->SetDataSet(nullptr);
    cdsList.SetData(call.Select());
    cdsList.LogChanges = false;
    ListGrid->SetDataSet(&cdsList);
    TFieldArr cols;
    if (Def.Payment)
        cols = {{"ccode", "单号", 70}, {"ddate", "日期", 70}, {"cUserName", "操作员", 60}, {"vendorid", "供应商", 130},
                {"imoney", "付款金额", 60}, {"cbankname", "帐号", 60}, {"checkno", "支票号", 60}, {"cmemo", "备注", 140}};
    else
        cols = {{"ccode", "单号", 70}, {"ddate", "日期", 70}, {"cUserName", "操作员", 60}, {"cSummary", "摘要说明", 130},
                {"imoney", "金额", 60}, {"cbankname", "帐号", 60}, {"checkno", "票号", 60}, {"cOpType", "现金流向", 60},
                {"cmemo", "备注", 100}};
    ApplyFieldAttribs(*ListGrid, cols, false, false);
    WidenColumnsToValues(*ListGrid, {"ccode", "ddate"});
    ShowValuesWhole(*ListGrid);
    // The grid shows a key column by its pick list: the supplier's name for its id.
    if (Def.Payment) {
        QStringList ids, names;
        // Ids and names come from the entry page's supplier combo, whose item data are the
        // supplier ids.
        for (int i = 0; i < dbVendor->count(); ++i) {
            ids << QString::number(dbVendor->itemData(i).toInt());
            names << dbVendor->itemText(i);
        }
        SetColumnKeys(*ListGrid, "vendorid", ids, names);
    }
    // The footer is set up with vendorid, then recalculated for the new rows.
    SetupGridFooter(*ListGrid, {"vendorid"});
    ListGrid->UpdateFooters();
    // Reapplies the current state so the actions match the new list.
    SetEditState(state_);
}

void TfrmVoucher::ListDblClick()
{
    // Ignored on an empty list or while a bill is being edited; the key comes from cdsList's
    // current row.
    if (!cdsList.Active() || cdsList.IsEmpty() || !CheckSaved()) return;
    LoadBill(static_cast<int>(cdsList.FieldByName(Def.Key).AsInteger()));
    Pages->setCurrentIndex(0);
    SetEditState(1);
}

void TfrmVoucher::closeEvent(QCloseEvent* event)
{
    // Closing is refused while a bill is being edited.
    if (!CheckSaved()) {
        event->ignore();
        return;
    }
    TDumoForm::closeEvent(event);
}

void ShowVoucher(const std::string& className)
{
    // One window per kind; any class name other than TfrmPay opens the cash book.
    static QPointer<TfrmVoucher> pay, cash;
    const TVoucherDef& reportDef = className == "TfrmPay" ? PaymentVoucher() : CashVoucher();
    if (!CurrentUser.CheckRight(reportDef.Right)) return;
    // The factory captures the definition by reference, which stays valid because both definitions
    // are function-level statics.
    ShowMdiChild<TfrmVoucher>(className == "TfrmPay" ? pay : cash, [&reportDef] { return new TfrmVoucher(reportDef); });
}

#include "moc_frmVoucher.cpp"
