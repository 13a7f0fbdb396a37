// The orders' grid prints written to PDF through the print preview as the user prints them, against a real
// service: the party, the number, the goods and their quantities come out on paper.
#include <QAction>

#include "PrintTestSupport.h"
#include "tests/stock/StockDocsFixture.h"
#include "core/SizeColumn.h"
#include "orders/frmOrders.h"

namespace {


class OrderPrint : public StockDocsTest {
protected:
    void SetUp() override
    {
        StockDocsTest::SetUp();
        InstallPrintingInProgramFolder();
    }
    // The grid print of the window written to a PDF; its text.
    std::string GridPrint(QAction* print, const std::string& name)
    {
        const std::string pdf = TempPath(name);
        const bool previewed = GridPreviewToPdf([&] { print->trigger(); }, pdf);
        EXPECT_TRUE(previewed) << (boxes.boxes.empty() ? std::string("no preview") : boxes.boxes.back().Text);
        return PdfText(pdf);
    }
    void ExpectIn(const std::string& text, const std::vector<std::string>& expected)
    {
        for (const std::string& e : expected)
            EXPECT_NE(text.find(FoldedText(e)), std::string::npos) << e << " missing from:\n" << text;
    }
};

TEST_F(OrderPrint, PurchaseOrderGridPrintCarriesItsSupplierAndFooter)
{
    TfrmPurOrder w;
    w.acAdd->trigger();
    w.dbcmbVendor->setCurrentIndex(0);
    w.ScanBarcode("D000001011");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);
    const std::string text = GridPrint(w.acPrint, "purchase-order.pdf");
    ExpectIn(text, {"采 购 订 单", "供应商：" + w.dbcmbVendor->currentText().toStdString(),
                    "单号：" + w.adsMain.FieldByName("cCode").AsString(), "制单人：", "D000001"});
}

TEST_F(OrderPrint, SalesOrderGridPrintCarriesItsCustomerNumberAndQuantities)
{
    TfrmSellOrder w;
    w.acAdd->trigger();
    Choose(w.dbcmbCustomer, "客户1");
    ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("S")), "37"));
    ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("M")), "5"));
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.boxes.back().Text);
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    ASSERT_FALSE(code.empty());
    const std::string text = GridPrint(w.acPrint, "sales-order.pdf");
    // 42 is the line's quantity and the footer's sum.
    ExpectIn(text, {"销 售 订 单", "客户：客户1", "单号：" + code, "D000001", "37", "42"});
}

}  // namespace
