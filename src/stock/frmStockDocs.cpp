/*
 * Defines the four concrete stock windows on TfrmStockBill: the purchase return, the transfer, the
 * gain/loss bill and the stock count. Each constructor passes its document kind and list kind,
 * calls Build, and then looks up header combos by field name. The return adds an order-picker
 * button to its header. The transfer prints both stores and adds an "M2" data set of per-size
 * rows. The stock count adds a compare action and enables submit, return and compare by rule.
 */
#include "stock/frmStockDocs.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "dal/DalGlobals.h"
#include "domain/AmountWords.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "printclient/DalFrxReport.h"
#include "stock/frmCheckStoreDiffer.h"
#include "stock/frmSelOrder.h"
#include "stock/frmStockBillList.h"
#include "ui/MdiForms.h"
#include "core/ShopOptions.h"
#include "core/Rights.h"

// ---------------------------------------------------------------- purchase return

TfrmPurBack::TfrmPurBack(QWidget* parent) : TfrmStockBill(PurBackDocKind(), PurBackListKind(), parent)
{
    setMinimumSize(620, 420);
    Build();
    // The controls exist only after Build. qobject_cast gives null if the control is not a combo
    // box.
    dbcmbVendor = qobject_cast<QComboBox*>(HeaderControl("VendorID"));
    dbcmbStore = qobject_cast<QComboBox*>(HeaderControl("StoreID"));
}

void TfrmPurBack::BuildHeaderExtras(QGridLayout* grid, int&)
{
    dbedtOrderCode = qobject_cast<QLineEdit*>(HeaderControl("OrderCode"));
    // The order box must already be in the grid, because AddOrderButton reads its position there.
    btnOpenOrder = AddOrderButton(grid, dbedtOrderCode, this, [this] { btnOpenOrderClick(); });
}

void TfrmPurBack::SetControlsEditing(bool editing)
{
    TfrmStockBill::SetControlsEditing(editing);
    // The order button follows the edit state.
    btnOpenOrder->setEnabled(editing);
}

void TfrmPurBack::btnOpenOrderClick()
{
    std::string code;
    // Outside editing the picker is not shown, and the header is written only when an order is
    // chosen.
    if (EditState != esEditing || !PickPurchaseOrder(code)) return;
    Bill().WriteHeader("OrderCode", Value(code));
}

std::string TfrmPurBack::StoreVariable() { return "退货仓库=" + HeaderText("StoreID"); }

// ---------------------------------------------------------------- transfer

const char* const kAdjustSizeRowsSql =
    "select a.cinvcode,  replace(c.name,'|','/') as sizename,  d.name as colorname,  b.inum,  a.iprice,  case  "
    "abs(a.inum)    when 0 then imoney    when 1 then imoney    else "
    "convert(decimal(18,2),imoney/abs(a.inum)*abs(b.inum))  end  as imoney  from adjustd a  inner join adjustds b on "
    "a.adjustid=b.adjustid and a.itemno=b.itemno  inner join sizetable c on b.sizeid=c.sizeid  inner join color d on "
    "a.colorid=d.colorid  where a.adjustid=@id ";

TfrmAdjust::TfrmAdjust(QWidget* parent) : TfrmStockBill(AdjustDocKind(), AdjustListKind(), parent)
{
    setMinimumSize(620, 420);
    Build();
    dbcmbStoreIn = qobject_cast<QComboBox*>(HeaderControl("StoreIDin"));
    dbcmbStoreOut = qobject_cast<QComboBox*>(HeaderControl("StoreIDout"));
    acExit->setText("退出");
}

std::string TfrmAdjust::PrintVariables()
{
    TDataSet& h = adsMain;
    const TPrintedAmount money = PrintedAmount(h.FieldByName("iMoney").AsFloat());
    // The transfer prints the receiving and sending stores in place of the single store variable.
    return "大写金额=" + money.Words + "\r\n小写金额=" + money.Figure + "\r\n单号=" + HeaderText("cCode") +
           "\r\n收货仓库=" + HeaderText("StoreIDin") + "\r\n出货仓库=" + HeaderText("StoreIDout") + "\r\n操作员=" +
           h.FieldByName("cUserName").AsString() + "\r\n备注=" + h.FieldByName("CMemo").AsString();
}

void TfrmAdjust::AddReportData(TDalFrxReport& job)
{
    TDataSet rows;
    // The SQL splits a line's money across its sizes. When the line quantity's absolute value is 0
    // or 1, the whole money is kept. Otherwise the money is divided by the absolute line quantity,
    // multiplied by the size's absolute quantity and rounded to 2 decimals. For example, a line of
    // 4 items worth 100 with one size holding 1 gives 25.00.
    rows.SetData(DalSelectSql(kAdjustSizeRowsSql, {{"@id", std::to_string(CurrentId())}}));
    std::string aliases;
    TDalFrxReport::GetFieldAliases(rows, false, aliases);
    // "M2" is added after "M" and "M1".
    job.AddData(rows.Data(), "M2", "", "", aliases);
}

// ---------------------------------------------------------------- gain/loss

TfrmCheckInv::TfrmCheckInv(QWidget* parent) : TfrmStockBill(CheckInvDocKind(), CheckInvListKind(), parent)
{
    setMinimumSize(620, 420);
    Build();
    dbcmbStore = qobject_cast<QComboBox*>(HeaderControl("StoreID"));
}

// ---------------------------------------------------------------- stock count

TfrmCheckStore::TfrmCheckStore(QWidget* parent) : TfrmStockBill(CheckStoreDocKind(), CheckStoreListKind(), parent)
{
    setMinimumSize(620, 420);
    // The toolbar table names it, so it exists before the toolbar is built.
    acCalc = new QAction("对比库存", this);
    // The toolbar table finds the action by this object name.
    acCalc->setObjectName("acCalc");
    connect(acCalc, &QAction::triggered, this, [this] { RunGuarded([this] { acCalcExecute(); }); });
    Build();
    dbcmbStore = qobject_cast<QComboBox*>(HeaderControl("StoreID"));
    acCheck->setText("上报");
    acUnCheck->setText("退回");
    acExit->setText("退出");
    LoadBill(-1);   // the empty grid shows its columns
}

void TfrmCheckStore::SetControlsEditing(bool editing)
{
    TfrmStockBill::SetControlsEditing(editing);
    if (!acCalc) return;
    // The enabling of the three actions comes from the edit state, the bill's state, ClosedMonth,
    // the processed-bills option and the user's two stock-count rights.
    const TCountSheetActions a =
        CountSheetActionsFor(EditState, TDataHelper::ReadBillState(adsMain), ClosedMonth, TDataHelper::IsOptionOn(TShopOption::ProcessedBillsEditable),
                             CurrentUser.HasRight(rights::StockCountAddAndSubmit), CurrentUser.HasRight(rights::StockCountReturnAndCompare));
    acCheck->setEnabled(a.Submit);
    acUnCheck->setEnabled(a.Return);
    acCalc->setEnabled(a.Compare);
}

void TfrmCheckStore::AddLine(const TImportLine& line)
{
    TImportLine counted = line;
    // A counted line is added with Money set to -1 in place of the imported amount.
    counted.Money = -1;
    TfrmStockBill::AddLine(counted);
}

TfrmCheckStoreDiffer* TfrmCheckStore::acCalcExecute()
{
    // The right is checked again here. Without it, EAbort is thrown and no window is shown.
    if (!CurrentUser.CheckRight(rights::StockCountReturnAndCompare)) throw EAbort();
    TfrmCheckStoreDiffer* differ = ShowCheckStoreDiffer();
    const int id = CurrentId();
    // When no sheet is open, the comparison window is shown without a sheet set.
    if (id != 0)
        differ->SetCheckStore(static_cast<int>(adsMain.FieldByName("StoreID").AsInteger()), id,
                              adsMain.FieldByName("DDate").AsDateTime(), adsMain.FieldByName("cCode").AsString());
    return differ;
}

#include "moc_frmStockDocs.cpp"
