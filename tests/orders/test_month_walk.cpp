// A manager's month from the purchase order to the month-end closing, through the windows, against the service
// (PostgreSQL when DUMO_TEST_PG is set): an order and a sales order entered in last month, the purchase order
// allocated and exported, the receipt and the transfer it gave checked, dated back to when the goods came and
// audited; then last month closes with the orders in it, while this month, not over yet, does not.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <cstdlib>

#include "core/Errors.h"
#include "dal/DalDataTrasfer.h"
#include "gateway/UserInfo.h"
#include "orders/frmAllot.h"
#include "orders/frmOrders.h"
#include "reports/frmDataTrasfer.h"
#include "stock/frmPurchase.h"
#include "stock/frmStockDocs.h"
#include "tests/stock/StockDocsFixture.h"

namespace month_walk_test {

class MonthWalk : public StockDocsTest {};

QDate AsQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

// The document's date changed in its window: 修改, 日期, 保存.
void Redate(TBillWindow& w, int id, TDateTime day)
{
    w.LoadBill(id);
    w.SetEditState(1);
    ASSERT_TRUE(w.acEdit->isEnabled());
    w.acEditExecute();
    auto* date = qobject_cast<QDateEdit*>(w.HeaderControl("dDate"));
    ASSERT_NE(date, nullptr);
    date->setDate(AsQDate(day));
    w.acSaveExecute();
    ASSERT_EQ(w.EditState, 1);
    EXPECT_EQ(DateOf(w.adsMain.FieldByName("dDate").AsDateTime()), day);
}

void Audit(TBillWindow& w)
{
    ASSERT_TRUE(w.acCheck->isEnabled());
    w.acCheckExecute();
    ASSERT_EQ(w.adsMain.FieldByName("iAuditing").AsInteger(), 1);
}

TEST_F(MonthWalk, AMonthWithOrdersInItClosesOnceItsDocumentsAreAuditedAndItHasEnded)
{
    const DateParts today = DecodeDate(Today());
    const TDateTime thisMonth = EncodeDate(today.year, today.month, 1), lastMonth = IncMonth(thisMonth, -1);
    const TDateTime ordered = lastMonth + 3, received = lastMonth + 12;
    const int s = SizeId("S"), black = ColorId("黑色");
    const int main = StoreId("总仓"), one = StoreId("一号店");
    const std::string monthText = FormatDateTime(kMonthFormat, lastMonth);
    CurrentUser.ServerDate = Now();   // as the login takes it from the service: dates are checked against it
    ASSERT_LT(Service().Sql().Query("select max(cMonth) from Stock").rows.at(0).at(0).AsString(), monthText)
        << "last month is open";

    // The purchase order and a sales order, entered in last month; neither is audited, ever.
    TfrmPurOrder order;
    order.acAddExecute();
    order.dbcmbVendor->setCurrentIndex(0);
    qobject_cast<QDateEdit*>(order.HeaderControl("dDate"))->setDate(AsQDate(ordered));
    order.ScanBarcode("D000001011");
    ASSERT_TRUE(order.SetCellText(0, "S_" + std::to_string(s), "5"));
    order.acSaveExecute();
    const int orderId = order.CurrentId();
    ASSERT_GT(orderId, 0);
    const std::string orderCode = order.adsMain.FieldByName("cCode").AsString();
    EXPECT_EQ(DateOf(order.adsMain.FieldByName("dDate").AsDateTime()), ordered);
    TfrmSellOrder salesOrder;
    salesOrder.acAddExecute();
    salesOrder.dbcmbCustomer->setCurrentIndex(0);
    qobject_cast<QDateEdit*>(salesOrder.HeaderControl("dDate"))->setDate(AsQDate(ordered));
    salesOrder.ScanBarcode("D000001011");
    salesOrder.acSaveExecute();
    ASSERT_GT(salesOrder.CurrentId(), 0);
    EXPECT_EQ(DateOf(salesOrder.adsMain.FieldByName("dDate").AsDateTime()), ordered);

    // Allocated: 2 of S to 一号店, saved; exported with 总仓 receiving.
    TfrmAllot allot;
    allot.SetOrder(orderId);
    allot.cdsAllot.Append();
    allot.cdsAllot.FieldByName("StoreID").SetAsInteger(one);
    allot.cdsAllot.FieldByName("S_" + std::to_string(s)).SetAsFloat(2);
    allot.cdsAllot.Post();
    allot.acSaveExecute();
    allot.RunModal = [](QDialog& d) {
        auto& dialog = dynamic_cast<TfrmExportToPurchase&>(d);
        Choose(dialog.ComboBox1, "总仓");
        dialog.btnStartClick();
        return dialog.result();
    };
    ASSERT_TRUE(allot.acExportExecute());
    const int receiptId = static_cast<int>(Service().Number("select PurchaseID from purchase where OrderCCode = @c", {{"c", orderCode}}));
    const int transferId = static_cast<int>(
        Service().Number("select max(AdjustId) from adjust where CMemo = '由订单导入' and StoreIDin = @s", {{"s", one}}));
    ASSERT_GT(receiptId, 0);
    ASSERT_GT(transferId, 0);

    // The receipt and the transfer are checked and dated back to the day the goods came.
    TfrmPurchase receipt;
    Redate(receipt, receiptId, received);
    Audit(receipt);
    const double receivedAtMain = OnHand(main, "D000001", black, s);
    TfrmAdjust transfer;
    Redate(transfer, transferId, received);
    const std::string closedBefore = ClosedMonth;

    TBoxRecorder closing;
    TfrmDataTrasfer dialog;
    // This month has not ended: it is not closed, and nothing is asked or sent.
    dialog.SetClosingDate(Today());
    try {
        dialog.CloseExecute();
        ADD_FAILURE() << "this month closed";
    } catch (const EDumoError& e) {
        EXPECT_NE(std::string(e.what()).find("还没有结束"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(closing.boxes.empty());
    EXPECT_EQ(dialog.List().RecordCount(), 0);
    // Last month waits for the transfer still unaudited in it, and for nothing else: not the orders.
    dialog.SetClosingDate(lastMonth + 20);
    try {
        dialog.CloseExecute();
        ADD_FAILURE() << "closed with an unaudited transfer";
    } catch (const EDumoError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("1 张单据未审核（调拨单 1 张）"), std::string::npos) << text;
        EXPECT_EQ(text.find("订单"), std::string::npos) << text;
    }
    EXPECT_EQ(ClosedMonth, closedBefore);
    Audit(transfer);

    closing.boxes.clear();
    dialog.CloseExecute();
    ASSERT_FALSE(closing.boxes.empty());
    EXPECT_EQ(closing.boxes.back().Text, "结账处理完成！");
    EXPECT_EQ(ClosedMonth, monthText);
    ASSERT_EQ(dialog.List().RecordCount(), 1);
    EXPECT_EQ(dialog.List().FieldByName("cMonth").AsString(), monthText);
    EXPECT_GT(Service().Number("select count(*) from Stock where cMonth = @m and CInvCode <> ''", {{"m", monthText}}), 0);
    EXPECT_DOUBLE_EQ(OnHand(main, "D000001", black, s), receivedAtMain - 2);
    // The orders stay unaudited and read-only in their closed month.
    EXPECT_EQ(Service().Number("select iAuditing from purorder where PurOrderID = @o", {{"o", orderId}}), 0);
    EXPECT_EQ(Service().Number("select iAuditing from sellorder where SellOrderID = @o", {{"o", salesOrder.CurrentId()}}), 0);
    salesOrder.LoadBill(salesOrder.CurrentId());
    salesOrder.SetEditState(1);
    EXPECT_FALSE(salesOrder.acEdit->isEnabled());

    // 反结账 opens it again.
    dialog.UncloseExecute();
    EXPECT_EQ(closing.boxes.back().Text, "反结账处理完成！");
    EXPECT_EQ(ClosedMonth, closedBefore);
    EXPECT_EQ(dialog.List().RecordCount(), 0);
}

}  // namespace month_walk_test
