/*
 * Runs the sales return window on the shared sale window, and adds the return's own bill list and
 * allowance reminder dialog. The constructor sets the return's lock options and actions before
 * BuildSale, and the overridden hooks handle editing, saving, the refund and printing. Two
 * per-bill caches feed the replenishment warning and are cleared when a new bill starts or editing
 * begins. After a save, and again after a refund, the kAccount fields are shown as the service
 * worked them out.
 */
#include "sales/frmSellBack.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>

#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalSell.h"
#include "dal/DataHelper.h"
#include "documents/SaleDocKinds.h"
#include "domain/AmountWords.h"
#include "domain/SalePrintData.h"
#include "domain/WholesaleMath.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "printclient/DalFrxReport.h"
#include "sales/DalSellBack.h"
#include "sales/ModalSeam.h"
#include "documents/SaleRows.h"
#include "sales/frmRecieveSellBack.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/FieldPermissionColumns.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "core/ShopOptions.h"

QPointer<TfrmSellBack> frmSellBack;

namespace {

using salerows::IntOf;
using salerows::Money;
using salerows::Num;
using salerows::SetMoney;

// The header fields shown again from the service after each save and after each refund.
const std::vector<std::string> kAccount = {"iQK", "ITotalMoney", "IRecieveMoney", "IEndMoney", "IBeginCanBack",
                                           "IEndCanBack"};

// Two-decimal text for the allowance dialog's labels, e.g. 1234.5 shows as "1234.50".
QString Money(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return QString::fromUtf8(text);
}

}  // namespace

// ---- open-bill dialog

TfrmSellBackList::TfrmSellBackList(QWidget* parent) : TfrmSellList(parent) {}

void TfrmSellBackList::SelectBills(int storeId, int customerId, TDateTime begin, TDateTime end, const std::string& code,
                                   TDataPacket& data) {
    // The returns' list query takes the same filters as the sales list, plus the user's store
    // code.
    TDalSellBack::SelectList(storeId, customerId, begin, end, code, CurrentUser.StoreCode, data);
}

// ---- allowance dialog

TfrmSellBackCanBack::TfrmSellBackCanBack(double begin, double end, double thisBill) : QDialog(nullptr) {
    setWindowTitle("可退换余额提醒");
    auto* grid = new QGridLayout(this);
    lbBegin = new QLabel(Money(begin), this);
    lbThisBill = new QLabel(Money(thisBill), this);
    lbEnd = new QLabel(Money(end), this);
    int row = 0;
    // Captions fill column 0 of rows 0 to 2 with their right-aligned amounts in column 1; the
    // check box then spans row 3 and the buttons take row 4.
    for (auto [caption, label] : {std::pair{"期初可退货余额：", lbBegin}, {"本单退货金额：", lbThisBill}, {"期末可退换余额：", lbEnd}}) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row++, 1);
    }
    cbAutoPopup = new QCheckBox("在保存销售退货单后自动提醒可退货余额！", this);
    cbAutoPopup->setChecked(TTextConfig::GetStr("AutoPopupCanBack") == "1");
    grid->addWidget(cbAutoPopup, row++, 0, 1, 2);
    auto* ok = new QPushButton("确定", this);
    auto* cancel = new QPushButton("取消", this);
    grid->addWidget(ok, row, 0);
    grid->addWidget(cancel, row, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The setting is written at every click, so it is kept whether the dialog then closes with 确定
    // or 取消.
    connect(cbAutoPopup, &QCheckBox::clicked, this,
            [this] { TTextConfig::SetStr("AutoPopupCanBack", cbAutoPopup->isChecked() ? "1" : "0"); });
}

// Returns true whichever button closed the dialog.
bool ShowCanBack(double begin, double end, double thisBill) {
    TfrmSellBackCanBack dialog(begin, end, thisBill);
    ExecDialog(dialog);
    return true;
}

// ---- the return

TfrmSellBack::TfrmSellBack(QWidget* parent)
    : TfrmRcSell(SaleReturnDocKind(), std::make_unique<TPointsBillService>(SaleReturnDocKind(), "SB"), parent) {
    TagPriceLockOption.reset();
    // A cell returned beyond what the customer bought stays marked once the return is saved.
    FlagsOnlyWhileEditing = false;
    DiscountLockOption = TShopOption::SellBackPriceLocked;
    acCanBack = OwnAction("acCanBack", "可退换余额", nullptr, [this] { btnCanBackMoneyClick(); });
    BuildSale();
    setObjectName("frmSellBack");
    acRecieve->setText("(&R)退款单");
    acQueryVipPile->setVisible(false);
    backList_ = std::make_unique<TfrmSellBackList>();
}

void TfrmSellBack::BuildHeaderExtras(QGridLayout* grid, int&) {
    AddCustomerPicker(grid);
    AddOrderAndSeasonPickers(grid);
}

void TfrmSellBack::SetupDetailGrid() {
    TfrmRcSell::SetupDetailGrid();
    if (TDataHelper::IsOptionOn(TShopOption::SellBackPriceLocked))
        SetColumnsReadOnly(*DBGridEh1, {"cInvName", "iPrice", "iSPrice", "iDiscount", "iBMoney", "iMoney", "VIPCardID"}, true);
    HideFieldPermissionColumns(*DBGridEh1, "sellback");
    // The goods name shows, in the second footer row, what the customer bought of the line's goods and colour.
    connect(DBGridEh1->View(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        // Only a click on the goods-name cell of a non-empty detail refreshes the footer.
        if (cdsDetail.Active() && !cdsDetail.IsEmpty() && EqualsNoCase(DBGridEh1->FieldNameOf(index.column()), "cInvName"))
            RunGuarded([this] { ShowSoldInFooter(); });
    });
}

void TfrmSellBack::ShowSoldInFooter() {
    const std::string code = cdsDetail.FieldByName("cInvCode").AsString();
    const int color = IntOf(cdsDetail, "ColorID");
    // An empty code, or the goods code (case ignored) and colour already shown, skips the lookup,
    // so clicking the same line again sends no query.
    if (code.empty() || (EqualsNoCase(code, soldShownCode_) && color == soldShownColor_)) return;
    TSellNum sold;
    // Reads what the header's customer bought of this goods and colour into footer row 1.
    TDalSell::SelectSellNum(IntOf(adsMain, "CustomerID"), code, color, 0, sold);
    ShowPacketInFooter(*DBGridEh1, sold.Data, 1);
    soldShownCode_ = code;
    soldShownColor_ = color;
}

void TfrmSellBack::SetControlsEditing(bool editing) {
    TBillWindow::SetControlsEditing(editing);
    btnOpenCustomer->setEnabled(editing);
    btnOpenSellOrder->setEnabled(editing);
    sbtnNewSellSeason->setEnabled(editing);
    // The refund opens only outside editing, while the pickers work only during it.
    acRecieve->setEnabled(!editing);
}

void TfrmSellBack::HeaderNewRecord() {
    TBillWindow::HeaderNewRecord();
    // A new return starts with no bill type and iCash at 0.
    adsMain.FieldByName("BillTypeId").Clear();
    adsMain.FieldByName("iCash").SetAsInteger(0);
}

void TfrmSellBack::HeaderBeforePost() { TBillWindow::HeaderBeforePost(); }

void TfrmSellBack::CustomerChange() {
    // Only a return being inserted takes the customer's figures; changing the customer while
    // editing a saved return leaves them as they are.
    if (adsMain.State() != DataSetState::Insert) return;
    const int customer = IntOf(adsMain, "CustomerID");
    adsMain.FieldByName("iQK").SetAsFloat(TDalSell::GetEndMoney(customer));
    // The allowance is read for this customer in the header's sales season.
    adsMain.FieldByName("IBeginCanBack").SetAsFloat(TDalSell::GetCanBackMoney(customer, IntOf(adsMain, "SellSeasonId")));
}

void TfrmSellBack::DetailBeforePost() {
    TBillWindow::DetailBeforePost();
    WarnIfReplenished();
}

// Every scanned piece posts its line: the goods the customer was supplied are read once per customer and date
// of the bill, and the warning shown once per goods code and colour, not at every piece.
void TfrmSellBack::WarnIfReplenished() {
    const std::string code = cdsDetail.FieldByName("CInvCode").AsString();
    const int customer = IntOf(adsMain, "CustomerID"), color = IntOf(cdsDetail, "ColorId");
    const TDateTime date = adsMain.FieldByName("dDate").AsDateTime();
    // emplace fails for a customer, code, colour and date already checked, so ten scanned pieces
    // of one goods and colour warn at most once.
    if (!replenishChecked_.emplace(customer, LowerAscii(code), color, date).second) return;
    auto supplied = replenished_.find({customer, date});
    // Loaded the first time this customer and date are met, then kept for the rest of the bill.
    if (supplied == replenished_.end())
        supplied = replenished_.emplace(std::make_pair(customer, date), TDalSellBack::ReplenishedGoods(customer, date)).first;
    if (supplied->second.count({code, color}) > 0)
        MsgInfo("款号：" + code + "，曾经补货，请检查是否应该退货！");
}

void TfrmSellBack::acEditExecute() {
    // Clearing both caches lets the lines of a re-edited return be checked and warned about again.
    replenishChecked_.clear();
    replenished_.clear();
    TfrmRcSell::acEditExecute();
}

void TfrmSellBack::AfterSaved(int) {
    ShowServiceFigures(kAccount);
    // With AutoPopupRecieveOnSellBack set to "1", the refund opens straight after each save.
    if (TTextConfig::GetStr("AutoPopupRecieveOnSellBack") == "1") acRecieveExecute();
}

void TfrmSellBack::acRecieveExecute() {
    // A refund needs a saved return: an inactive or empty header, or a SellBackID of 0, does
    // nothing.
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "SellBackID") == 0) return;
    const Currency total = Money(adsMain, "ITotalMoney");
    // A negative total opens the refund only if the user answers 是; 否 is the default.
    if (total < Currency() && ShowMsgBox({"提示", "该客户仍有欠款，无需退款，您确实要打开退款单吗？", TMsgIcon::Warning, mbYes | mbNo,
                                 mbNo}) != mbYes)
        return;
    const Currency due =
        RefundDue(TTextConfig::GetStr("OnlyRecieveBackThisBill") == "1", Money(adsMain, "iMoney"), total);
    TfrmRecieveSellBack dialog(nullptr, IntOf(adsMain, "SellBackID"), IntOf(adsMain, "CustomerID"), due.ToDouble());
    TakeReceipt(dialog, dialog.adsRecieve, ReturnEndMoney);
    ShowServiceFigures(kAccount);
}

void TfrmSellBack::btnCanBackMoneyClick() {
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "SellBackID") == 0) return;
    // Only for a saved return; shows the allowance before and after, and the return's iMoney.
    ShowCanBack(Num(adsMain, "IBeginCanBack"), Num(adsMain, "IEndCanBack"), Num(adsMain, "iMoney"));
}

bool TfrmSellBack::PickBill(int& id) {
    // Cancelling leaves id untouched and returns false; otherwise the list's current row decides.
    if (ExecDialog(*backList_) != QDialog::Accepted) return false;
    return backList_->GetSelected(id);
}

std::string TfrmSellBack::GridPrintFooter() { return "制单人：" + HeaderText("cUserName") + "            经手人："; }

std::string TfrmSellBack::PrintVariables() {
    std::string card;
    int pile = 0;
    TDataPacket lines;
    TDalSellBack::SelectPrintData(adsMain.FieldByName("cCode").AsString(), card, pile, lines);
    // Name=value lines: iMoney in words, then the member card and points read for the bill's code.
    return "大写金额=" + PrintedAmount(adsMain.FieldByName("iMoney").AsFloat()).Words + "\n会员卡号=" + card +
           "\n会员积分=" + std::to_string(pile);
}

void TfrmSellBack::RunReport(int reportId, int tag) {
    // Printing needs a saved return with no pending edits; either case throws a message instead.
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "SellBackID") == 0) throw EDumoError("单据无内容，不能打印！");
    if (EditState == esEditing) throw EDumoError("数据未存盘,请存盘后再打印!");
    RunFilledReport(reportId, tag);
}

void TfrmSellBack::FillPrintJob(TDalFrxReport& job) {
    std::string card;
    int pile = 0;
    TDataPacket head, lines;
    TDalSellBack::SelectPrintData(adsMain.FieldByName("cCode").AsString(), card, pile, lines);
    TDalSellBack::SelectPrintHead(IntOf(adsMain, "SellBackID"), head);
    job.AddVariables(PrintVariables());
    auto add = [&](const TDataPacket& packet, const char* name) {
        TDataSet ds;
        ds.SetData(packet);
        std::string aliases;
        TDalFrxReport::GetFieldAliases(ds, false, aliases);
        job.AddData(packet, name, "", "", aliases);
    };
    // Report data sets: M is the head read by the bill's id, M1 the on-screen detail, M2 the size
    // lines read by the bill's code.
    add(head, "M");
    TDataSet priced;
    // The detail goes out with the prices WithChargedPrices gives it, and its aliases are read
    // with the flag on, unlike M and M2.
    priced.SetData(WithChargedPrices(cdsDetail));
    std::string aliases;
    TDalFrxReport::GetFieldAliases(priced, true, aliases);
    job.AddData(priced.Data(false), "M1", "", "", aliases);
    TDataSet sizeLines;
    sizeLines.SetData(lines);
    add(WithChargedPrices(sizeLines), "M2");
}

#include "moc_frmSellBack.cpp"
