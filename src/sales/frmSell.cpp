#include "sales/frmSell.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dal/CDSHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalSell.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "documents/SaleDocKinds.h"
#include "domain/AmountWords.h"
#include "domain/Utils.h"
#include "domain/WholesaleMath.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"
#include "sales/ModalSeam.h"
#include "sales/SaleRows.h"
#include "sales/frmRecieveSellPifa.h"

QPointer<TfrmSell> frmSell;

namespace {

using salerows::IntOf;
using salerows::Money;
using salerows::Num;
using salerows::SetMoney;

}  // namespace

TfrmSell::TfrmSell(QWidget* parent)
    : TfrmRcSell(WholesaleSaleDocKind(), std::make_unique<TPointsBillService>(WholesaleSaleDocKind(), "S"), parent) {
    TagPriceLockOption.reset();
    FlagsOnlyWhileEditing = false;
    BuildSale();
    setObjectName("frmSell");
    acRecieve->setText("(&R)收款单");
}

void TfrmSell::BuildHeaderExtras(QGridLayout* grid, int& nextRow) {
    AddCustomerPicker(grid);
    AddOrderAndSeasonPickers(grid);
    btnMemo = new QPushButton("款项说明", HeaderControl("cMemo")->parentWidget());
    btnMemo->setToolTip("自动将运费、欠款、本次收款、欠款余额等信息作为备注内容！");
    grid->addWidget(btnMemo, nextRow, 7);   // beside the scan box's row, under the closing balance
    connect(btnMemo, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnMemoClick(); }); });
}

void TfrmSell::SetControlsEditing(bool editing) {
    TBillWindow::SetControlsEditing(editing);
    btnOpenCustomer->setEnabled(editing);
    btnOpenSellOrder->setEnabled(editing);
    sbtnNewSellSeason->setEnabled(editing);
    acRecieve->setEnabled(!editing);
    btnMemo->setEnabled(!editing);
    acVIPCardID->setEnabled(editing);
}

void TfrmSell::HeaderNewRecord() {
    TBillWindow::HeaderNewRecord();
    adsMain.FieldByName("BillTypeId").Clear();
    adsMain.FieldByName("ITotalDiscount").SetAsFloat(1.0);
    auto preset = [this](QComboBox* combo, const char* setting, const char* field) {
        const QString name = QString::fromStdString(GetLocalSetting(setting));
        const int at = name.isEmpty() ? -1 : combo->findText(name);
        if (at >= 0) adsMain.FieldByName(field).SetAsInteger(combo->itemData(at).toInt());
    };
    preset(dbcmbStore, "DefaultStore_Sell", "StoreID");
    // The customer's change handler reads the opening balance.
    preset(dbcmbCustomer, "DefaultCustomer_Sell", "CustomerID");
}

void TfrmSell::HeaderBeforePost() {
    if (IntOf(adsMain, "CustomerID") == 0) throw EDumoError("客户不能为空，请选择一个客户！");
    if (IntOf(adsMain, "StoreID") == 0) throw EDumoError("发货仓库不能为空，请选择一个仓库！");
    SetLocalSetting("DefaultStore_Sell", dbcmbStore->currentText().toStdString());
    SetLocalSetting("DefaultCustomer_Sell", dbcmbCustomer->currentText().toStdString());
}

// The goods' tag price and cost, then the customer's discount and price policy; no member, no store price.
TLinePrice TfrmSell::LinePrice(const std::string& code, const TGoodsPrices& goods) {
    TLinePrice p = SelectLinePrice(goods, CostContext(code));
    const TCustomerTerms terms = CustomerTerms();
    const TWholesalePrice w = WholesaleLinePrice(goods, terms);
    p.Discount = w.Discount;
    p.SalePrice = w.SalePrice;
    p.Memo.reset();
    return p;
}

void TfrmSell::SizeValidate(TField& field) {
    if (!Scanning) TfrmRcSell::SizeValidate(field);
}

void TfrmSell::RecalcRow() {
    if (!Scanning) RunGuarded([this] { ShowStockFooter(); });
    TfrmRcSell::RecalcRow();
}

void TfrmSell::DetailBeforePost() {
    TBillWindow::DetailBeforePost();
    const std::string color = cdsDetail.FieldByName("ColorId").AsString();
    if (GetLocalSetting("DefaultColor_Sell") != color) SetLocalSetting("DefaultColor_Sell", color);
}

void TfrmSell::BeforeSave(TDataSet& header, TDataSet&) {
    const Currency total =
        SaleTotalMoney(Money(header, "IQK"), Money(header, "iMoney"), std::nullopt, Money(header, "IYF"));
    SetMoney(header, "ITotalMoney", total);
    SetMoney(header, "IEndMoney", SaleEndMoney(total, Money(header, "IRecieveMoney")));
}

namespace {
const std::vector<std::string> kAccount = {"iQK", "ITotalMoney", "IRecieveMoney", "IEndMoney"};
}  // namespace

void TfrmSell::AfterSaved(int) {
    ShowServiceFigures(kAccount);
    if (TTextConfig::GetStr("AutoPopupRecieveOnSell") == "1") acRecieveExecute();
    std::string sellPrint;
    DalSimpleValue->GetValue("SellPrint", sellPrint);
    if (sellPrint == "1") PrintDefaultTicket();
}

void TfrmSell::acRecieveExecute() {
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0) return;
    const Currency due = WholesaleReceiptDue(GetLocalSetting("OnlyRecieveThisBill") == "1", Money(adsMain, "iMoney"),
                                             Money(adsMain, "ITotalMoney"));
    TfrmRecieveSellPifa dialog(nullptr, IntOf(adsMain, "sellid"), IntOf(adsMain, "CustomerID"), due.ToDouble());
    TakeReceipt(dialog, dialog.adsRecieve, SaleEndMoney);
    ShowServiceFigures(kAccount);
}

void TfrmSell::btnMemoClick() {
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0)
        throw EDumoError("没有打开单据，无法生成备注项！");
    const double goods = IntOf(adsMain, "iPay") == 1 ? TCDSHelper::SumField("iMoney", cdsDetail) : 0;
    const double received = TDataHelper::GetReceiptMoney(IntOf(adsMain, "CustomerID"), IntOf(adsMain, "sellid"));
    const std::string note = AccountNote(Num(adsMain, "iQK"), Num(adsMain, "iYF"), goods, received);
    adsMain.Edit();
    adsMain.FieldByName("cMemo").SetAsString(note);
    adsMain.Post();
    Bill().Save();
    adsMain.MergeChangeLog();
    ShowHeader();
}

std::string TfrmSell::PrintVariables() {
    std::string info[2];
    TDalSell::GetTicketVipInfo(IntOf(adsMain, "sellid"), info);
    return "大写金额=" + MoneyToChineseWords(adsMain.FieldByName("iMoney").AsString()) + "\n会员卡号=" + info[0] +
           "\n会员积分=" + info[1];
}

void TfrmSell::RunReport(int reportId, int tag) {
    if (EditState == esEditing) throw EDumoError("数据未存盘,请存盘后再打印!");
    if (!adsMain.Active() || adsMain.IsEmpty() || IntOf(adsMain, "sellid") == 0) throw EDumoError("没有打开单据，无法打印！");
    TfrmRcSell::RunReport(reportId, tag);
}
