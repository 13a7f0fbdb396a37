// The purchase receipt as the back office prints it: received by scanning, audited, its report previewed and
// printed from the preview through the print dialog to the default printer, a CUPS queue whose PDF back end
// hands the test what the printer got.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QtTest/QTest>

#include "tests/printserver/CupsPdfQueue.h"
#include "tests/printserver/PrintTestSupport.h"
#include "tests/stock/StockDocsFixture.h"
#include "domain/AmountWords.h"
#include "stock/frmPurchase.h"

namespace {

class PurchaseCupsPrint : public StockDocsTest {
protected:
    void SetUp() override {
        TCupsPdfQueue& queue = TCupsPdfQueue::Shared();   // before anything asks CUPS for its printers
        if (!queue.Running()) GTEST_SKIP() << "no CUPS queue: " << queue.Reason();
        StockDocsTest::SetUp();
        InstallPrintingInProgramFolder();
        queue.Clear();
    }
};

TEST_F(PurchaseCupsPrint, AnAuditedReceiptPrintedFromItsPreviewComesOutOfThePrinter) {
    TfrmPurchase w;
    w.acAdd->trigger();
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.cbcmbStore, "二号店");
    for (const char* barcode : {"D000001011", "D000001011", "D000002011"}) {
        QTest::keyClicks(w.edtBarcode, barcode);
        QTest::keyClick(w.edtBarcode, Qt::Key_Return);
    }
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? std::string() : boxes.boxes.front().Text);
    w.acCheck->trigger();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;
    const std::string money = w.adsMain.FieldByName("iMoney").AsString();

    const std::string report = Service().Scalar("select Name from report where ReportClass = '采购入库单报表'").AsString();
    QAction* item = nullptr;
    for (QAction* a : w.PrintMenu->actions())
        if (a->text().toStdString() == report) item = a;
    ASSERT_NE(item, nullptr) << report;
    std::string printerChosen;
    const bool previewed = PrintFromPreview([&] { item->trigger(); }, printerChosen);
    ASSERT_TRUE(previewed) << (boxes.boxes.empty() ? std::string("no preview") : boxes.boxes.front().Text);
    EXPECT_EQ(printerChosen, "dumopdf");

    const std::vector<std::string> printed = TCupsPdfQueue::Shared().Printed(1);
    ASSERT_EQ(printed.size(), 1u) << "the queue made no PDF of the receipt";
    EXPECT_EQ(PdfPageCount(printed[0]), 1);
    // Digits beside other text do not all come back from the PDF's text: the amount is looked for in words, which
    // read as printed, 角 and 分 too (not as the radicals drawn with the same glyphs).
    const QString text = PdfTextWithoutBlanks(printed[0]);
    for (const std::string& expected : {std::string("采购入库单"), std::string("收货仓库：二号店"), std::string("制单：管理员"),
                                        "大写：" + MoneyToChineseWords(money)})
        EXPECT_TRUE(text.contains(QString::fromStdString(expected))) << expected << " missing from:\n" << text.toStdString();
}

}  // namespace
