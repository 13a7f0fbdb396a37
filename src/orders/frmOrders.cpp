/*
 * Builds the purchase-order and sales-order windows on the shared stock bill window, and the
 * pickers that open their orders. Each order kind gets one picker description, built on first use:
 * a supplier or a customer filter, the shown columns, and a select function that asks the matching
 * order service. The purchase window adds the allocation action. It is enabled only outside
 * editing, with an order open and for holders of the allocation right; running it requires the
 * bill saved, shows the allocation dialog modally and then reloads the order. The sales window
 * puts a customer picker button beside the customer field.
 */
#include "orders/frmOrders.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "core/Errors.h"
#include "dal/DalGlobals.h"
#include "dal/DalOrders.h"
#include "dal/DataHelper.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/frmSelCustomer.h"
#include "orders/frmAllot.h"
#include "stock/frmPurchase.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "core/Rights.h"

namespace {

// The printed page footer that both windows' GridPrintFooter return.
const char* const kOrderPageFooter = "制单人：          经手人：";

// The picker columns of the two kinds differ in the partner column (supplier or customer name) and
// in widths. Both lists are function-local statics, so the returned reference stays valid for the
// program's life.
const std::vector<TShownColumn>& OrderColumns(bool purchase)
{
    static const std::vector<TShownColumn> purchaseColumns = {
        {"DDate", "日期", 87}, {"CVenName", "供应商名称", 177}, {"CCode", "单号", 101},      {"INum", "数量", 54},
        {"IMoney", "金额", 75}, {"CUserName", "操作员", 65},    {"IAuditing", "审核", 48}, {"CMemo", "备注", 134}};
    static const std::vector<TShownColumn> saleColumns = {
        {"DDate", "日期", 87}, {"CCusName", "客户名称", 166}, {"CCode", "单号", 121},      {"INum", "数量", 60},
        {"IMoney", "金额", 66}, {"CUserName", "操作员", 63},  {"IAuditing", "审核", 67}, {"CMemo", "备注", 120}};
    return purchase ? purchaseColumns : saleColumns;
}

// The open picker of the orders: a supplier's purchase orders or a customer's sales orders.
TBillListKind OrderListKind(bool purchase)
{
    TBillListKind k;
    k.Vendor = purchase;
    k.Customer = !purchase;
    k.CodeCaption = "单号";
    k.Key = purchase ? "PurOrderId" : "SellOrderId";
    k.Columns = OrderColumns(purchase);
    // The lambda captures the flag by value. A purchase list passes only the vendor criterion to
    // its service and a sales list only the customer, each with the code and date range.
    k.Select = [purchase](const TBillListCriteria& c) {
        TDataPacket data;
        if (purchase) TDalPurOrder().SelectOrders(c.Vendor, c.Code, c.Begin, c.End, data);
        else TDalSellOrder().SelectList(c.Customer, c.Code, c.Begin, c.End, data);
        return data;
    };
    return k;
}

}  // namespace

const TBillListKind& PurOrderListKind()
{
    // Built once on the first call, so every caller shares the same description.
    static const TBillListKind kind = OrderListKind(true);
    return kind;
}

const TBillListKind& SellOrderListKind()
{
    static const TBillListKind kind = OrderListKind(false);
    return kind;
}

// ---------------------------------------------------------------- purchase order

TfrmPurOrder::TfrmPurOrder(QWidget* parent) : TfrmStockBill(PurOrderDocKind(), PurOrderListKind(), parent)
{
    setMinimumSize(620, 420);
    // The toolbar table names it, so it exists before the toolbar is built.
    acAllot = new QAction("订单分配", this);
    acAllot->setObjectName("acAllot");
    acAllot->setToolTip("将订单分配到各仓库(商场)，并导出为采购入库单和调拨单");
    // The handler runs inside RunGuarded, as the customer button's handler does below.
    connect(acAllot, &QAction::triggered, this, [this] { RunGuarded([this] { acAllotExecute(); }); });
    Build();
    SetStripedRows(*DBGridEh1, QColor(0xDA, 0xDE, 0xEB));
    dbcmbVendor = qobject_cast<QComboBox*>(HeaderControl("VendorID"));
    LoadBill(-1);   // the empty grid shows its columns
}

void TfrmPurOrder::SetControlsEditing(bool editing)
{
    TfrmStockBill::SetControlsEditing(editing);
    // HasRight only tests the right for the enabling. acAllotExecute checks the same conditions
    // again with CheckRight, since it is public and can be called without the action.
    if (acAllot) acAllot->setEnabled(!editing && CurrentId() != 0 && CurrentUser.HasRight(rights::PurchaseOrderAllot));
}

std::string TfrmPurOrder::GridPrintFooter() { return kOrderPageFooter; }

void TfrmPurOrder::acAllotExecute()
{
    // Nothing happens unless the bill is in a saved state; a missing right aborts with EAbort, and
    // no open order (id 0) gives a message.
    if (!CheckSaved()) return;
    if (!CurrentUser.CheckRight(rights::PurchaseOrderAllot)) throw EAbort();
    if (CurrentId() == 0) throw EDumoError("请先打开一张采购订单！");
    TfrmAllot allot(this);
    allot.SetOrder(CurrentId());
    detail::ExecModal(&allot);
    LoadBill(CurrentId());   // an export flags the order
    SetEditState(1);
}

// ---------------------------------------------------------------- sales order

TfrmSellOrder::TfrmSellOrder(QWidget* parent) : TfrmStockBill(SellOrderDocKind(), SellOrderListKind(), parent)
{
    setMinimumSize(620, 420);
    Build();
    dbcmbCustomer = qobject_cast<QComboBox*>(HeaderControl("CustomerID"));
    acExit->setText("退出");
    LoadBill(-1);
}

void TfrmSellOrder::BuildHeaderExtras(QGridLayout* grid, int&)
{
    QWidget* customer = HeaderControl("CustomerID");
    // The button shares the customer control's grid cell. The cell's position and span are read,
    // the control is taken out, and a horizontal box holding the control (stretch 1) and the
    // narrow button is put back at the same position and span.
    btnOpenCustomer = new QPushButton("...", customer->parentWidget());
    btnOpenCustomer->setMaximumWidth(28);
    btnOpenCustomer->setToolTip("选择客户");
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(customer), &row, &column, &rows, &columns);
    grid->removeWidget(customer);
    auto* box = new QHBoxLayout;
    box->addWidget(customer, 1);
    box->addWidget(btnOpenCustomer);
    grid->addLayout(box, row, column, rows, columns);
    connect(btnOpenCustomer, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenCustomerClick(); }); });
}

void TfrmSellOrder::SetControlsEditing(bool editing)
{
    TfrmStockBill::SetControlsEditing(editing);
    // The button follows the editing state, as the header controls do in the base.
    if (btnOpenCustomer) btnOpenCustomer->setEnabled(editing);
}

void TfrmSellOrder::btnOpenCustomerClick()
{
    int id = 0;
    // Works only while editing; a cancelled picker leaves the customer as it was.
    if (EditState != esEditing || !PickCustomer(id)) return;
    // The picked id becomes the bill header's CustomerID.
    Bill().WriteHeader("CustomerID", Value(id));
}

std::string TfrmSellOrder::GridPrintFooter() { return kOrderPageFooter; }

#include "moc_frmOrders.cpp"
