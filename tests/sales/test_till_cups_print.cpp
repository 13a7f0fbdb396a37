// The till's ticket printed as a shop prints it: the clerk's sale, paid, goes to the default printer through a
// CUPS queue whose PDF back end hands the test what the printer got.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <cstdio>

#include "tests/printserver/CupsPdfQueue.h"
#include "tests/printserver/PrintTestSupport.h"
#include "tests/sales/TillFixture.h"
#include "printclient/DalFrxReport.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"

namespace {

class TillCupsPrint : public TillTest {
protected:
    void SetUp() override {
        TCupsPdfQueue& queue = TCupsPdfQueue::Shared();   // before anything asks CUPS for its printers
        if (!queue.Running()) GTEST_SKIP() << "no CUPS queue: " << queue.Reason();
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
        queue.Clear();
    }
    QAction* MenuItem(TfrmRcSell& w, const std::string& text) {
        for (QAction* a : w.PrintMenu->actions())
            if (a->text().toStdString() == text) return a;
        return nullptr;
    }
};

TEST_F(TillCupsPrint, APaidSalesTicketComesOutOfTheDefaultPrinter) {
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000003011");
    Scan(w, "D000003011");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? std::string() : boxes.boxes.front().Text);
    const double due = w.adsMain.FieldByName("iMoney").AsFloat();
    dialogs.push_back([&](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_TRUE(pay.SetFieldText("IRealMoney", QString::number(static_cast<int>(due) + 10)));
        pay.btnOK->click();
        return pay.result();
    });
    w.acRecieve->trigger();

    const std::string ticket =
        Service().Scalar("select Name from report where ReportId = @i", {{"i", TDalFrxReport::GetDefaultTicketId()}}).AsString();
    QAction* item = MenuItem(w, ticket);
    ASSERT_NE(item, nullptr) << ticket << " is not in the print menu";
    item->trigger();   // a ticket report prints straight to the default printer, without a preview
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().Text;

    const std::vector<std::string> printed = TCupsPdfQueue::Shared().Printed(1);
    ASSERT_EQ(printed.size(), 1u) << "the queue made no PDF of the ticket";
    EXPECT_EQ(PdfPageCount(printed[0]), 1);
    // Letters followed by digits (the bill number, the goods code) do not come back whole from the PDF's text. The
    // ideographs read as printed, not as the radicals drawn with the same glyphs.
    const QString text = PdfTextWithoutBlanks(printed[0]);
    char money[32];
    std::snprintf(money, sizeof money, "%.2f", due);
    const std::string store = Service().Scalar("select cStoName from store where StoreId = @s",
                                               {{"s", w.adsMain.FieldByName("StoreID").AsInteger()}}).AsString();
    for (const std::string& expected : {store, std::string("收银：管理员"), std::string("黑色"), std::string(money)})
        EXPECT_TRUE(text.contains(QString::fromStdString(expected))) << expected << " missing from:\n" << text.toStdString();
}

}  // namespace
