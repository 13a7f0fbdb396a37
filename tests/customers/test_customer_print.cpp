// The customer's order request printed as the clerk prints it, against a dumoserver in this process: the grid
// print ("默认格式打印") and the report of its class, each previewed and saved as a PDF whose text must carry
// the customer, the bill number, the goods code and the quantities.
#include <QAction>
#include <QComboBox>
#include <QMenu>

#include "tests/printserver/PrintTestSupport.h"
#include "tests/sales/TillFixture.h"
#include "core/SizeColumn.h"
#include "customers/CustomerWindows.h"
#include "customers/frmCustomerDocs.h"
#include "customers/frmRecieve.h"
#include "ui/WindowRegistry.h"
#include "gateway/SimpleValue.h"

namespace {

class CustomerPrint : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
        RegisterCustomerWindows();
    }
    // A saved order request of 客户1: D000001 with 37 of S and 5 of M.
    void SavedRequest(TfrmCusPurOrder& w) {
        w.show();
        w.acAdd->trigger();
        auto* customer = qobject_cast<QComboBox*>(w.HeaderControl("CustomerID"));
        ASSERT_TRUE(customer);
        customer->setCurrentIndex(customer->findText("客户1"));
        ASSERT_GE(customer->currentIndex(), 0);
        ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
        ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("S")), "37"));
        ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("M")), "5"));
        w.acSave->trigger();
        ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    }
    void ExpectIn(const std::string& text, const std::vector<std::string>& expected) {
        for (const std::string& e : expected)
            EXPECT_NE(text.find(FoldedText(e)), std::string::npos) << e << " missing from:\n" << text;
    }
};

TEST_F(CustomerPrint, OrderRequestGridPrintCarriesItsTitleCustomerNumberAndQuantities) {
    TfrmCusPurOrder w;
    SavedRequest(w);
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    const std::string pdf = TempPath("customer-order-grid.pdf");
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrint->trigger(); }, pdf))
        << (boxes.boxes.empty() ? std::string("no preview") : boxes.Texts().back());
    // 42 is the line's quantity and the footer's sum.
    ExpectIn(PdfText(pdf), {"商 品 销 售 单", "客户：客户1", "单号：" + code, "D000001", "37", "42"});
    // The shop's row height spreads the same request over more pages.
    SetSimpleValue("LineHeight", "900");
    const std::string tall = TempPath("customer-order-grid-tall.pdf");
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrint->trigger(); }, tall));
    SetSimpleValue("LineHeight", "20");
    EXPECT_GT(PdfPageCount(tall), PdfPageCount(pdf));
}

TEST_F(CustomerPrint, OrderRequestReportCarriesItsNumberCodeAndQuantities) {
    TfrmCusPurOrder w;
    SavedRequest(w);
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    const std::string report =
        Service().Scalar("select Name from report where ReportClass = '客户订补货单'").AsString();
    ASSERT_FALSE(report.empty());
    QAction* item = nullptr;
    for (QAction* a : w.PrintMenu->actions())
        if (a->text().toStdString() == report) item = a;
    ASSERT_TRUE(item) << report << " is not in the print menu";
    const std::string pdf = TempPath("customer-order-report.pdf");
    ASSERT_TRUE(PreviewToPdf([&] { item->trigger(); }, pdf))
        << (boxes.boxes.empty() ? std::string("no preview") : boxes.Texts().back());
    ExpectIn(PdfText(pdf), {"单号：" + code, "D000001", "款式000001", "42", "2898.00"});
}

// A receipt of every tender (cash, bank, stored value, voucher and points) on its voucher: each tender stands there
// with its card or number, and what they add up to is the total printed under them.
TEST_F(CustomerPrint, TheReceiptVoucherCarriesEveryTenderOfItsReceipt) {
    const int receipt = static_cast<int>(Service().Sql().Insert(
        "insert into recieve (RecieveType, cCode, dDate, cUserName, CustomerID, SID, SBID, cBankName, ICashMoney, "
        "IBankMoney, CheckNo, CardId, ICardMoney, TicketNum, ITicketMoney, VipCardId, IPile, IPileMoney, IMoney, iFlag, "
        "IAuditing) values ('收款', 'SK-TENDERS', @d, '管理员', 1, 0, 0, '工商银行', 100.11, 200.22, 'ZP001', 'V0000007', "
        "50.33, 'DJ-9', 30.44, 'V0000001', 1955, 19.55, 400.65, 0, 0)",
        {{"d", Value::FromDateTime(Today())}}, "RecieveID"));
    if (!frmRecieve) {
        ASSERT_TRUE(OpenWindow("TfrmRecieve"));
    }
    TfrmRecieve& w = *frmRecieve;
    w.LoadBill(receipt);
    ASSERT_EQ(w.adsMain.FieldByName("cCode").AsString(), "SK-TENDERS");
    const std::string report = Service().Scalar("select Name from report where ReportClass = '收款单'").AsString();
    QAction* item = nullptr;
    for (QAction* a : w.PrintMenu->actions())
        if (a->text().toStdString() == report) item = a;
    ASSERT_TRUE(item) << report << " is not in the print menu";
    const std::string pdf = TempPath("receipt-tenders.pdf");
    ASSERT_TRUE(PreviewToPdf([&] { item->trigger(); }, pdf)) << (boxes.boxes.empty() ? std::string("no preview") : boxes.Texts().back());
    const std::string text = PdfText(pdf);
    ExpectIn(text, {"现金：100.11", "银行：200.22", "工商银行", "ZP001", "储值卡：V0000007 50.33", "代金券：DJ-9 30.44",
                    "积分折现：V0000001 19.55", "收款合计：400.65", "肆佰圆陆角伍分"});
}

}  // namespace
