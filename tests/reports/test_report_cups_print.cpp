// A report printed as a shop prints it, against a dumoserver in this process: 打印 opens the preview, its print
// button asks for the printer and the default one takes the job, a CUPS queue whose PDF back end hands the test
// what the printer got. The text of that PDF reads as printed.
#include "PrintTestSupport.h"
#include "ReportPrintData.h"
#include "core/DateTime.h"
#include "reports/ReportDef.h"
#include "reports/frmReport.h"
#include "tests/printserver/CupsPdfQueue.h"
#include "tests/sales/TillFixture.h"

namespace {

class ReportCupsPrint : public TillTest {
protected:
    void SetUp() override
    {
        TCupsPdfQueue& queue = TCupsPdfQueue::Shared();   // before anything asks CUPS for its printers
        if (!queue.Running()) GTEST_SKIP() << "no CUPS queue: " << queue.Reason();
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
        queue.Clear();
    }
};

// The purchase-sell-stock summary through the printer: its dates, colours and 黑色 read as the ideographs printed,
// where the queue's PDF held the radicals drawn with the same glyphs (日期 as ⽇期, 颜色 as 颜⾊, 黑色 as ⿊⾊) and a
// search of it for 黑色 found nothing.
TEST_F(ReportCupsPrint, AGridPrintThroughThePrinterReadsAsPrinted)
{
    TfrmReport w(*FindReportDef("TfrmReportPSS"));
    w.resize(1280, 720);
    w.show();
    PostPurchasesOnce(Today());
    w.SetDates(Today() - 3, Today());
    w.acQueryExecute();
    ASSERT_GT(w.Data(0).RecordCount(), 0) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    std::string printerChosen;
    const bool previewed = PrintFromPreview([&] { w.acPrintExecute(); }, printerChosen);
    ASSERT_TRUE(previewed) << (boxes.boxes.empty() ? std::string("no preview") : boxes.Texts().back());
    EXPECT_EQ(printerChosen, "dumopdf");

    const std::vector<std::string> printed = TCupsPdfQueue::Shared().Printed(1);
    ASSERT_EQ(printed.size(), 1u) << "the queue made no PDF of the report";
    const QString text = PdfTextWithoutBlanks(printed[0]);
    for (const char* expected : {"进销存汇总表", "起日期", "止日期", "颜色", "黑色"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " missing from:\n" << text.toStdString();
    // No radical stands for an ideograph printed.
    QString radicals;
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) radicals += c;
    EXPECT_TRUE(radicals.isEmpty()) << radicals.toStdString() << " in:\n" << text.toStdString();
}

}  // namespace
