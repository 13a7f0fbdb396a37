/*
 * Builds the retail sale window: a TBillWindow over the retail sale kind, with a service that
 * caches the empty new-bill packets and lists a store's recent sales. It adds the customer, order
 * and season pickers and the member card box to the header, and a member-card action that changes
 * the lines. Payment runs through TfrmRecieveSell and tickets print through TDalFrxReport. The
 * default customer and the last line colour go to local settings. After a save, the bill
 * environment's TakePayment and PrintTicket hooks call back into this window. Every modal dialog
 * runs through ExecDialog.
 */
#include "sales/frmRcSell.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cstdio>

#include "domain/AmountWords.h"
#include "printclient/DalFrxReport.h"
#include "domain/Utils.h"
#include "billgrid/frmSelInventory.h"
#include "billgrid/frmSizeColorInput.h"
#include "core/TextUtil.h"
#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalOnHand.h"
#include "dal/DalSell.h"
#include "dal/DalVip.h"
#include "bills/Receipts.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "masterdata/frmSelCustomer.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/FlaggedCellDelegate.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "ui/WedgeScan.h"
#include "sales/ModalSeam.h"
#include "documents/SaleRows.h"
#include "sales/TillCalls.h"
#include "domain/SaleMath.h"
#include "domain/SalePrintData.h"
#include "sales/VipLookup.h"
#include "sales/frmRecieveSell.h"
#include "sales/frmSelSellOrder.h"
#include "sales/frmSellList.h"
#include "sales/frmSellSeason.h"
#include "sales/frmVipCardId.h"
#include "sales/frmVipInfoQuery.h"
#include "core/ShopOptions.h"

// The pointer is QPointer, so it reads null once the window, deleted on close, is gone.
QPointer<TfrmRcSell> frmRcSell;

namespace {


// Copies the trimmed text into an owning string.
std::string Trimmed(const std::string& s) { return std::string(TrimBlanks(s)); }

using salerows::IntOf;
using salerows::Money;
using salerows::Num;
using salerows::SetMoney;

// Edit and Insert both count as editing; Browse does not.
bool Editing(const TDataSet& ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }

// The retail sale's service: a clerk of a store walks the recent sales of that store only.
class TSaleService : public TPointsBillService {
public:
    TSaleService() : TPointsBillService(RetailSaleDocKind(), "S") {}
    // Every new sale starts from the same empty structures: asked for once.
    TBillPackets Load(int id) override
    {
        // Any id other than -1 is loaded again on each call.
        if (id != -1) return TPointsBillService::Load(id);
        // The first -1 call fills the cache, and later new sales reuse those packets without
        // asking the server.
        if (!empty_) empty_ = TPointsBillService::Load(id);
        return *empty_;
    }
    TDataPacket RecentIds() override
    {
        // "(1=1)" lets the optional store filter begin with "and".
        std::string sql = "select top 20 sellid as id from sell where (1=1) ";
        // A user with StoreId 0 gets the newest 20 sales of every store.
        if (CurrentUser.StoreId != 0) sql += " and (storeid=" + std::to_string(CurrentUser.StoreId) + ") ";
        return DalSelectSql(sql + " order by sellid desc ");
    }

private:
    std::optional<TBillPackets> empty_;
};

}  // namespace

void TPointsBillService::Audit(TDataSet& header)
{
    // The base audit runs first. Then the bill's points are recomputed from its key and points
    // kind, the same call as in Unaudit.
    TWebBillService::Audit(header);
    TDalVip::UpdatePileBill(IntOf(header, kind_.KeyField.c_str()), pointsKind_);
}

void TPointsBillService::Unaudit(TDataSet& header)
{
    TWebBillService::Unaudit(header);
    TDalVip::UpdatePileBill(IntOf(header, kind_.KeyField.c_str()), pointsKind_);
}

// The delegating constructor lets other kinds bring their own kind and service. This one builds
// the sale controls after it.
TfrmRcSell::TfrmRcSell(QWidget* parent) : TfrmRcSell(RetailSaleDocKind(), std::make_unique<TSaleService>(), parent) {
    BuildSale();
    setObjectName("frmRcSell");
    lbVipName->clear();
}

TfrmRcSell::TfrmRcSell(const TDocKind& kind, std::unique_ptr<IBillService> service, QWidget* parent)
    : TBillWindow(kind, std::move(service), parent), FlagList(bill_.FlaggedCells()) {
    // The window is deleted on close, which nulls frmRcSell.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    acRecieve = OwnAction("acRecieve", "收款", nullptr, [this] { acRecieveExecute(); });
    acVIPCardID = OwnAction("acVIPCardID", "会员卡", "Ctrl+W", [this] { acVIPCardIDExecute(); });
    acVIPCardID->setToolTip("输入会员卡号");
    acQueryVipPile = OwnAction("acQueryVipPile", "查询积分", nullptr, [this] { acQueryVipPileExecute(); });
    // What the kind has follow a save reads these settings and runs the payment window and the ticket here.
    TBillEnvironment& env = bill_.Environment();
    // Text settings come from TTextConfig and shop settings from DalSimpleValue; an unset shop
    // value comes back as an empty string.
    env.TextSetting = [](const std::string& name) { return TTextConfig::GetStr(name); };
    env.ShopSetting = [](const std::string& name) {
        std::string value;
        DalSimpleValue->GetValue(name, value);
        return value;
    };
    // After a save, the kind can open the payment window and print the default ticket through
    // these hooks.
    env.TakePayment = [this] { acRecieveExecute(); };
    env.PrintTicket = [this] { PrintDefaultTicket(); };
}

void TfrmRcSell::BuildSale() {
    // Build runs first; the header controls looked up below exist only after it.
    Build();
    acImport->setToolTip("导入Excel");
    dbcmbCustomer = qobject_cast<QComboBox*>(HeaderControl("CustomerID"));
    dbcmbStore = qobject_cast<QComboBox*>(HeaderControl("StoreID"));
    // The list window is made once and reused by every PickBill.
    sellList_ = std::make_unique<TfrmSellList>();
}

TfrmRcSell::~TfrmRcSell() {
    try {
        // The destructor writes the last remembered line colour. An exception is swallowed because
        // a destructor must not throw.
        StoreLineColor();
    } catch (const std::exception&) {
        // an unwritable settings file loses only the default colour
    }
}

QAction* TfrmRcSell::OwnAction(const char* name, const char* caption, const char* shortcut, std::function<void()> run) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (shortcut) a->setShortcut(QKeySequence(shortcut));
    // The shortcut works only while focus is inside this window, so another open bill window keeps
    // its own Ctrl+W.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    // The action runs inside RunGuarded rather than straight from the signal.
    connect(a, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
    return a;
}

// ---- header

QPushButton* TfrmRcSell::ButtonBeside(QGridLayout* grid, QWidget* control, const char* text) {
    // Puts the control and a narrow button together in a row layout at the control's old grid
    // cell, with the same span.
    auto* button = new QPushButton(text, control->parentWidget());
    button->setFixedWidth(24);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The position is read before removeWidget, since indexOf no longer finds the control after it
    // is removed.
    grid->getItemPosition(grid->indexOf(control), &row, &column, &rows, &columns);
    grid->removeWidget(control);
    auto* box = new QHBoxLayout;
    box->setSpacing(2);
    // Stretch 1 gives the control the spare width, while the button stays 24 wide.
    box->addWidget(control, 1);
    box->addWidget(button);
    grid->addLayout(box, row, column, rows, columns);
    return button;
}

int TfrmRcSell::AddCustomerPicker(QGridLayout* grid) {
    QWidget* customer = HeaderControl("CustomerID");
    int row = 0, column = 0, rows = 0, columns = 0;
    // The row is read here because ButtonBeside moves the customer box into a nested layout, where
    // grid->indexOf no longer finds it.
    grid->getItemPosition(grid->indexOf(customer), &row, &column, &rows, &columns);
    btnOpenCustomer = ButtonBeside(grid, customer, "...");
    btnOpenCustomer->setToolTip("选择客户");
    connect(btnOpenCustomer, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenCustomerClick(); }); });
    // The row is returned so the card box can go one row below.
    return row;
}

void TfrmRcSell::AddOrderAndSeasonPickers(QGridLayout* grid) {
    btnOpenSellOrder = ButtonBeside(grid, HeaderControl("OrderCode"), "...");
    btnOpenSellOrder->setToolTip("选择销售订单");
    connect(btnOpenSellOrder, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenSellOrderClick(); }); });
    sbtnNewSellSeason = ButtonBeside(grid, HeaderControl("SellSeasonId"), "+");
    sbtnNewSellSeason->setToolTip("销售季节");
    connect(sbtnNewSellSeason, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbtnNewSellSeasonClick(); }); });
}

void TfrmRcSell::btnOpenSellOrderClick() {
    std::string code;
    // Nothing happens unless the window is editing and a code was picked.
    if (EditState != esEditing || !PickSellOrder(code)) return;
    Bill().WriteHeader("OrderCode", Value(code));
    ShowHeader();
}

void TfrmRcSell::sbtnNewSellSeasonClick() {
    {
        // The braces destroy the season dialog before the combo is refilled.
        TfrmSellSeason seasons;
        ExecDialog(seasons);
    }
    auto* combo = qobject_cast<QComboBox*>(HeaderControl("SellSeasonId"));
    // The blocker keeps the clear and refill from emitting change signals; ShowHeader then shows
    // the row's value again.
    const QSignalBlocker block(combo);
    combo->clear();
    FillKeyCombo(combo, THeaderItems::SellSeasons);
    ShowHeader();
}

void TfrmRcSell::BuildHeaderExtras(QGridLayout* grid, int& nextRow) {
    const int row = AddCustomerPicker(grid);
    QWidget* customer = HeaderControl("CustomerID");
    edtVipcardid = new QLineEdit(customer->parentWidget());
    edtVipcardid->setProperty(kTakesScans, true);   // a member card swiped into it is the member's
    // The card label and box sit at columns 4 and 5, one row below the customer.
    grid->addWidget(new QLabel("会员卡号", customer->parentWidget()), row + 1, 4);
    grid->addWidget(edtVipcardid, row + 1, 5);
    lbVipName = new QLabel(customer->parentWidget());
    lbVipName->setStyleSheet("color: red; font-weight: bold;");
    grid->addWidget(lbVipName, nextRow, 4, 1, 4);
    connect(edtVipcardid, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when focus leaves, so only a changed text is applied. The
        // flag is then reset, so a second finish with the same text does nothing.
        if (edtVipcardid->isModified()) SetVipCardText(edtVipcardid->text());
        edtVipcardid->setModified(false);
    });
    // Enter in the card box moves on to the next control.
    connect(edtVipcardid, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

void TfrmRcSell::ShowHeaderExtras() {
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    // With no row, the box is shown empty.
    edtVipcardid->setText(row ? QString::fromStdString(adsMain.FieldByName("vipcardid").AsString()) : QString());
    edtVipcardid->setModified(false);
}

void TfrmRcSell::SetControlsEditing(bool editing) {
    TBillWindow::SetControlsEditing(editing);
    // For UserKind 2 the store is always fixed, and the date is open only while editing with the
    // shop option on.
    if (CurrentUser.UserKind == 2) {
        // Build() comes here before the window has taken its own pointers to the header's boxes.
        if (QWidget* store = HeaderControl("StoreID")) store->setEnabled(false);
        if (QWidget* date = HeaderControl("dDate"))
            date->setEnabled(editing && TDataHelper::IsOptionOn(TShopOption::ClerkEditsSaleDate));
    }
    // The customer button, the card box and the card action follow editing. Payment is the
    // opposite, enabled only outside editing.
    btnOpenCustomer->setEnabled(editing);
    edtVipcardid->setEnabled(editing);
    acRecieve->setEnabled(!editing);
    acVIPCardID->setEnabled(editing);
}

void TfrmRcSell::HeaderNewRecord() {
    const QString customer = QString::fromStdString(GetLocalSetting("DefaultCustomer_Sell"));
    // The default customer is stored by its name. A name no longer in the combo gives -1, and then
    // customerId 0.
    const int at = customer.isEmpty() ? -1 : dbcmbCustomer->findText(customer);
    const int customerId = at >= 0 ? dbcmbCustomer->itemData(at).toInt() : 0;
    // The number, the print time and the default customer's opening balance in one call.
    const TTillNewSale sale = StartTillSale(Kind().Prefix, customerId);
    FillNewHeader(sale.ServerDate, sale.BillNo);
    // For UserKind 2, the user's own store is written into a new sale.
    if (CurrentUser.UserKind == 2) adsMain.FieldByName("StoreID").SetAsInteger(CurrentUser.StoreId);
    if (customerId != 0) {
        // Setting CustomerID fires CustomerChange. The balance from StartTillSale is placed where
        // CustomerChange looks first, so customer 7 with EndMoney 120.5 gets IQK 120.5 without
        // another call. Forget clears it when the block ends, so any later change asks the server.
        knownEndMoney_ = {customerId, sale.EndMoney.value_or(0)};
        struct Forget {
            std::optional<std::pair<int, double>>& known;
            ~Forget() { known.reset(); }
        } forget{knownEndMoney_};
        adsMain.FieldByName("CustomerID").SetAsInteger(customerId);
    }
    lbVipName->clear();
}

void TfrmRcSell::HeaderBeforePost() {
    // Either check throws, so the post stops.
    if (IntOf(adsMain, "CustomerID") == 0) throw EDumoError("客户不能为空，请选择一个客户！");
    if (IntOf(adsMain, "StoreID") == 0) throw EDumoError("发货仓库不能为空，请选择一个仓库！");
    // The customer is remembered only after both checks pass.
    SetLocalSetting("DefaultCustomer_Sell", dbcmbCustomer->currentText().toStdString());
}

void TfrmRcSell::AttachHeaderHandlers() {
    // FindField is used so a kind without the column gets no handler.
    if (TField* f = adsMain.FindField("CustomerID")) f->OnChange = [this](TField&) { CustomerChange(); };
}

void TfrmRcSell::CustomerChange() {
    // Only new bills take the balance; opening a stored bill leaves its IQK alone.
    if (adsMain.State() != DataSetState::Insert) return;
    const int customer = IntOf(adsMain, "CustomerID");
    // Customer 7 with the remembered pair {7, 120.5} takes 120.5; any other customer asks
    // TDalSell::GetEndMoney.
    adsMain.FieldByName("IQK").SetAsFloat(knownEndMoney_ && knownEndMoney_->first == customer
                                              ? knownEndMoney_->second
                                              : TDalSell::GetEndMoney(customer));
}

void TfrmRcSell::NewBillStarted() { FlagList.Clear(); }

void TfrmRcSell::acEditExecute() {
    // A paid bill keeps the lines and amounts its receipt settled (the service refuses them changed): said
    // before anything is typed.
    const bool sale = Kind().Table == "sell";
    // Only a saved bill (id above 0) is checked for receipts.
    if (const int id = IntOf(adsMain, Kind().KeyField.c_str()); id > 0) {
        TDataSet receipts;
        receipts.SetData(DalSelectSql(std::string("select count(*) from recieve where ") + (sale ? "sid" : "sbid") + "=@id",
                                      {{"@id", std::to_string(id)}}));
        if (receipts.Active() && !receipts.IsEmpty() && receipts.Fields(0).AsInteger() > 0) {
            MsgInfo(bills::PaidBillRefusal(sale));
            return;
        }
    }
    // adsMain enters Edit before the base edit runs.
    adsMain.Edit();
    TBillWindow::acEditExecute();
}

bool TfrmRcSell::SetVipCardText(const QString& text) {
    // Outside editing, typed text is dropped by showing the header again.
    if (!Editing(adsMain)) {
        ShowHeader();
        return false;
    }
    const bool ok = RunGuarded([&] {
        const std::string card = Trimmed(text.toStdString());
        // Once lines exist, the member cannot change.
        if (!cdsDetail.IsEmpty()) {
            MsgErr("已输入销售明细，不能再修改会员信息！连续按ESC键，可以返回！");
            throw EAbort();
        }
        if (!card.empty()) {
            if (!TDalVip::CardExists(card)) {
                MsgErr("会员不存在，请重新输入！");
                throw EAbort();
            }
            // CheckCrossStore shows its own message before refusing.
            if (!TVipLookup::CheckCrossStore(card)) throw EAbort();
        }
        // ShowMember returns the member discount, which RememberMember keeps with the card in the
        // bill.
        Bill().RememberMember(card, ShowMember(card));
        // The field takes the text as typed; the checks above used the trimmed card.
        adsMain.FieldByName("vipcardid").SetAsString(text.toStdString());
    });
    // On refusal, the header shows the stored values again.
    if (!ok) ShowHeader();
    return ok;
}

double TfrmRcSell::ShowMember(const std::string& card) {
    TDataSet member;
    TDataPacket data;
    TVipLookup::SelectByCard(card, data);
    member.SetData(data);
    const bool found = member.Active() && !member.IsEmpty();
    std::string name, pile, money, discount;
    double memberDiscount = 0;
    if (found) {
        member.First();
        auto get = [&](const char* f) { const TField* x = member.FindField(f); return x ? x->AsString() : std::string(); };
        name = get("vipname");
        // Points come from the row's pile column when there is one; otherwise they are summed
        // through GetVipPile.
        pile = member.FindField("pile") ? get("pile") : std::to_string(TVipLookup::GetVipPile(card));
        money = get("imoney");
        discount = get("idiscount");
        // The discount is also read as a number and returned to the caller.
        memberDiscount = Num(member, "idiscount");
    }
    char label[512];
    // The buffer is 512 bytes, and snprintf cuts off any longer text.
    std::snprintf(label, sizeof label, "%s[积分:%s,余额:%s,折扣:%s]", name.c_str(), pile.c_str(), money.c_str(),
                  discount.c_str());
    // An unknown card clears the label.
    lbVipName->setText(found ? QString::fromUtf8(label) : QString());
    return memberDiscount;
}

// ---- lines

void TfrmRcSell::SetupDetailGrid() {
    TBillWindow::SetupDetailGrid();
    // iPrice is locked only when the option exists and is on.
    if (TagPriceLockOption && TDataHelper::IsOptionOn(*TagPriceLockOption))
        SetColumnsReadOnly(*DBGridEh1, {"iPrice"}, true);
    // The card columns are locked here; acVIPCardIDExecute opens them only for the time of its
    // change.
    SetColumnsReadOnly(*DBGridEh1, {"VipCardId", "IsNotPile"}, true);
    // Flagged size cells stand out while the lines are edited.
    TFlaggedCellDelegate::Install(
        *DBGridEh1, [this](const std::string& code, int colorId, int sizeId) { return FlagList.Contains(code, colorId, sizeId); },
        [this] { return !FlagsOnlyWhileEditing || EditState == esEditing || Editing(cdsDetail); });
}

void TfrmRcSell::DetailBeforePost() {
    // The base checks run first, so a refused line's colour is not remembered.
    TBillWindow::DetailBeforePost();
    RememberLineColor();
}

// Every posted line's colour is the default colour; the settings file takes the last one when the bill is
// saved or the window goes, not a synced file written at every scanned line.
void TfrmRcSell::RememberLineColor() { lineColor_ = cdsDetail.FieldByName("ColorId").AsString(); }

void TfrmRcSell::StoreLineColor() {
    // With nothing remembered, nothing is written.
    if (!lineColor_) return;
    SetLocalSetting("DefaultColor_Sell", *lineColor_);
    // The value is reset so the destructor does not write it again.
    lineColor_.reset();
}

void TfrmRcSell::acSaveExecute() {
    // The colour is written before the save, so it is kept even if the save fails.
    StoreLineColor();
    TBillWindow::acSaveExecute();
}


void TfrmRcSell::btnOpenCustomerClick() {
    // The button acts only in EditState 0.
    if (EditState != 0) return;
    int id = 0;
    if (!PickCustomer(id)) return;
    if (!Editing(adsMain)) adsMain.Edit();
    adsMain.FieldByName("CustomerID").SetAsInteger(id);
    ShowHeader();
}

void TfrmRcSell::acVIPCardIDExecute() {
    std::string card;
    // The dialog starts from these defaults and returns the choices through them.
    bool all = true, noPoints = false;
    if (!InputVipCard(card, all, noPoints)) return;
    double discount = 1;
    int vipId = 0;
    // An unknown card throws before any line changes.
    if (!TDalVip::GetDiscount(card, discount, vipId)) throw EDumoError("无此会员卡号码！");
    // Read-only lines stop here quietly, after the card was checked.
    if (cdsDetail.ReadOnly) return;
    SetColumnsReadOnly(*DBGridEh1, {"VipCardId", "IsNotPile", "iDiscount"}, false);
    // Restore's destructor also runs when CardLines throws. It locks the card columns again, locks
    // iDiscount when the option is on, and refreshes the footers.
    struct Restore {
        TfrmRcSell* w;
        ~Restore() {
            SetColumnsReadOnly(*w->DBGridEh1, {"VipCardId", "IsNotPile"}, true);
            if (TDataHelper::IsOptionOn(w->DiscountLockOption)) SetColumnsReadOnly(*w->DBGridEh1, {"iDiscount"}, true);
            w->RefreshFooters();
        }
    } restore{this};
    Bill().CardLines(card, discount, noPoints, all);
}

void TfrmRcSell::acQueryVipPileExecute() { ShowVipInfoQuery(); }

// ---- bill

int TfrmRcSell::RunModal(QDialog& dialog) { return ExecDialog(dialog); }

bool TfrmRcSell::PickBill(int& id) {
    // A cancelled list gives false; an accepted list with nothing selected gives GetSelected's
    // false.
    if (ExecDialog(*sellList_) != QDialog::Accepted) return false;
    return sellList_->GetSelected(id);
}

void TfrmRcSell::acRecieveExecute() {
    // Payment needs a saved sale, one with a non-zero sellid.
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0) return;
    TfrmRecieveSell dialog(nullptr, IntOf(adsMain, "sellid"), IntOf(adsMain, "CustomerID"), Num(adsMain, "iMoney"));
    // SaleEndMoney turns the total and the amount received into the end balance.
    if (!TakeReceipt(dialog, dialog.adsRecieve, SaleEndMoney)) return;
    // The member's stored value and points as the payment left them.
    const std::string card = Trimmed(adsMain.FieldByName("vipcardid").AsString());
    if (!card.empty()) ShowMember(card);
    // Only the setting "1" prints automatically.
    if (TTextConfig::GetStr("AfterRecieveAutoPrint") == "1") PrintTicketsAfterPayment();
}

// The payment window's "收款后自动打印小票" with its "份数": the default ticket, as many times as asked.
void TfrmRcSell::PrintTicketsAfterPayment() {
    int copies = 1;
    try {
        // The copy count is clamped: "8" gives 5 and "0" gives 1. An empty or non-numeric setting
        // makes stoi throw, which gives 1.
        copies = std::clamp(std::stoi(TTextConfig::GetStr("SPrintCopies")), 1, 5);
    } catch (const std::exception&) {
        copies = 1;
    }
    for (int i = 0; i < copies; ++i)
        if (!PrintDefaultTicket()) throw EDumoError("没有设为默认的小票格式，收款后不能自动打印小票！");
}

void TfrmRcSell::ShowServiceFigures(const std::vector<std::string>& columns) {
    const int id = CurrentId();
    // Nothing is read for an unsaved bill.
    if (id <= 0 || !adsMain.Active() || adsMain.IsEmpty()) return;
    std::string list;
    // The columns are joined with commas: {"a","b"} gives "a, b".
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + c;
    TDataSet stored;
    stored.SetData(DalSelectSql("select " + list + " from " + Kind().Table + " where " + Kind().KeyField + " = @id",
                                {{"@id", std::to_string(id)}}));
    if (!stored.Active() || stored.IsEmpty()) return;
    stored.First();
    if (!Editing(adsMain)) adsMain.Edit();
    // The stored values are copied, posted and merged into the change log, so they are not saved
    // again as pending changes.
    for (const std::string& c : columns) adsMain.FieldByName(c).SetValue(stored.FieldByName(c).AsValue());
    adsMain.Post();
    adsMain.MergeChangeLog();
    ShowHeader();
}

bool TfrmRcSell::TakeReceipt(QDialog& dialog, TDataSet& receipt, Currency (*endMoney)(Currency total, Currency received)) {
    const int result = ExecDialog(dialog);
    // The clerk's next key (Ctrl+N for the next sale) is the bill window's again.
    activateWindow();
    DBGridEh1->View()->setFocus();
    if (result != QDialog::Accepted) return false;
    // The receipt's IMoney is the amount received.
    const Currency received = Money(receipt, "IMoney");
    adsMain.Edit();
    SetMoney(adsMain, "IRecieveMoney", received);
    // The end balance comes from the passed function, applied to the bill's total and the amount
    // received.
    SetMoney(adsMain, "IEndMoney", endMoney(Money(adsMain, "ITotalMoney"), received));
    adsMain.Post();
    // The service stored the received amount and the end balance on the bill with the receipt, in its
    // transaction: saving the bill again would only write the same figures once more.
    adsMain.MergeChangeLog();
    ShowHeader();
    return true;
}


// ---- printing

namespace {

// The receipt of a saved sale; with no sale, none (receipts of no sale carry SID 0).
void LoadSaleReceipt(int sellId, TDataSet& receipt) {
    TDataPacket data;
    // With no saved sale, -1 is asked for, so no receipt with SID 0 is taken.
    SelectReceipt(sellId > 0 ? sellId : -1, data);
    receipt.SetData(data);
}

}  // namespace

std::string TfrmRcSell::PrintVariables() {
    std::string text = "大写金额=" + PrintedAmount(adsMain.FieldByName("iMoney").AsFloat()).Words + "\n";
    TDataSet receipt;
    LoadSaleReceipt(IntOf(adsMain, "sellid"), receipt);
    const std::string card = SaleMemberCard(adsMain, receipt);
    // With no member, the three variables are still sent empty.
    if (card.empty()) return text + "会员卡号=\n会员积分=\n储值余额=";
    char money[64];
    // The balance is shown with two decimals, so 35.5 prints as "35.50".
    std::snprintf(money, sizeof money, "%.2f", TVipLookup::GetVipMoney(card));
    return text + "会员卡号=" + card + "\n会员积分=" + std::to_string(TVipLookup::GetVipPile(card)) + "\n储值余额=" + money;
}


void TfrmRcSell::FillPrintJob(TDalFrxReport& job) {
    const int sellId = IntOf(adsMain, "sellid");
    // The tenders, the cash handed over and the change, as the receipt of the sale took them.
    TDataSet receipt;
    LoadSaleReceipt(sellId, receipt);
    job.AddVariables(PrintVariables() + "\n" + ReceiptVariables(receipt));
    // Each packet is added with field aliases, and sizes is true only for the window's own lines
    // (M1).
    auto add = [&](const TDataPacket& packet, const char* name, bool sizes) {
        TDataSet ds;
        ds.SetData(packet);
        std::string aliases;
        TDalFrxReport::GetFieldAliases(ds, sizes, aliases);
        job.AddData(packet, name, "", "", aliases);
    };
    TDataPacket head, ticket;
    TDalSell::SelectPrintHead(sellId, 0, head);
    add(head, "M", false);
    // M1 holds the lines as the window has them; M2 holds the ticket lines read from the server.
    add(WithChargedPrices(cdsDetail), "M1", true);
    TDalSell::SelectTicketLines(sellId, ticket);
    TDataSet ticketLines;
    ticketLines.SetData(ticket);
    add(WithChargedPrices(ticketLines), "M2", false);
    // M3 is the tender table taken from the sale's receipt.
    job.AddData(TenderTable(ReceiptTenders(receipt)), "M3", "", "", kTenderTableAliases);
}

namespace {

TInterfacePtr<TDalFrxReport> BuildPrintJob(TfrmRcSell& w, int reportId) {
    // EditState 0 counts as unsaved and is refused.
    if (w.EditState == 0) throw EDumoError("数据未保存,请保存后再打印!");
    if (!w.adsMain.Active() || w.adsMain.IsEmpty() || w.adsMain.FieldByName("sellid").AsInteger() == 0)
        throw EDumoError("没有打开单据，无法打印！请打开要打印的单据！");
    TInterfacePtr<TDalFrxReport> job = TDalFrxReport::Create(reportId);
    w.FillPrintJob(*job);
    return job;
}

}  // namespace

void TfrmRcSell::RunReport(int reportId, int tag) { BuildPrintJob(*this, reportId)->Run(tag); }

void TfrmRcSell::PrintMenuClick(int tag) {
    if (tag == 0) return;
    // The sign of tag is dropped for the report id but passed to Run as it is, so -12 runs report
    // 12 with tag -12.
    RunReport(tag > 0 ? tag : -tag, tag);
}

bool TfrmRcSell::PrintDefaultTicket() {
    const int id = TDalFrxReport::GetDefaultTicketId();
    // With no default ticket, false comes back and the caller decides.
    if (id <= 0) return false;
    TInterfacePtr<TDalFrxReport> job = BuildPrintJob(*this, id);
    job->OpenTemplate(job.Get());
    job->Print(true);
    return true;
}

#include "moc_frmRcSell.cpp"
