// The purchase receipt as the back office prints it: received by scanning, audited, its report previewed and
// printed from the preview through the print dialog to the default printer, a CUPS queue whose PDF back end
// hands the test what the printer got.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QtTest/QTest>

#include "tests/printserver/CupsPdfQueue.h"
#include "tests/printserver/PrintTestSupport.h"
#include "tests/stock/StockDocsFixture.h"
#include "domain/AmountWords.h"
#include "printserver/ReportPreview.h"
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
    bool previewed = false;
    WhenModal([&](QWidget* modal) {
        auto* preview = qobject_cast<TReportPreview*>(modal);
        previewed = preview != nullptr;
        if (preview) {
            // The preview's 打印 asks for the printer; the dialog offers the default one and is confirmed.
            WhenModal([&](QWidget* dialog) {
                if (auto* print = qobject_cast<QPrintDialog*>(dialog)) {
                    printerChosen = print->printer()->printerName().toStdString();
                    print->accept();
                } else {
                    dialog->close();
                }
            });
            for (QAction* a : preview->findChildren<QAction*>())
                if (a->text() == QStringLiteral("打印")) a->trigger();
        }
        modal->close();
    });
    item->trigger();
    ASSERT_TRUE(previewed) << (boxes.boxes.empty() ? std::string("no preview") : boxes.boxes.front().Text);
    EXPECT_EQ(printerChosen, "dumopdf");

    const std::vector<std::string> printed = TCupsPdfQueue::Shared().Printed(1);
    ASSERT_EQ(printed.size(), 1u) << "the queue made no PDF of the receipt";
    EXPECT_EQ(PdfPageCount(printed[0]), 1);
    // Digits beside other text do not all come back from the PDF's text: the amount is looked for in words, up
    // to its 角, whose ideograph comes back as its radical.
    const std::string text = PdfTextWithoutSpaces(printed[0]);
    const std::string words = MoneyToChineseWords(money);
    for (const std::string& expected : {std::string("采购入库单"), std::string("收货仓库：二号店"), std::string("制单：管理员"),
                                        "大写：" + words.substr(0, words.find("角"))})
        EXPECT_NE(text.find(FoldedText(expected)), std::string::npos) << expected << " missing from:\n" << text;
}

}  // namespace
