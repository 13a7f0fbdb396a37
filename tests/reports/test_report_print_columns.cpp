// Report prints hold every column's texts, against a dumoserver in this process: the purchase-sell-stock summary with
// all its sizes on an upright page, and a customer's statement with its bill numbers, banks and amounts. Each text
// is measured as the print laid it out, against the room its cell left it; what does not fit the paper prints in
// parts, and the print says so.
#include <QDate>
#include <set>

#include "PrintTestSupport.h"
#include "ReportPrintData.h"
#include "core/DateTime.h"
#include "reports/ReportDef.h"
#include "reports/frmReport.h"
#include "tests/sales/TillFixture.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/GridPrinter.h"

namespace {

class ReportPrintColumns : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
        TGridPrinter::LaidOut = [this](const std::vector<TPrintedText>& texts) { laidOut_ = texts; };
    }
    void TearDown() override
    {
        TGridPrinter::LaidOut = nullptr;
        TillTest::TearDown();
    }

    // The tab shown, printed as its window prints it, into a PDF: the PDF's text, what the print laid out kept.
    std::string Printed(TfrmReport& w, const std::string& name)
    {
        laidOut_.clear();
        const std::string pdf = TempPath(name);
        if (!GridPreviewToPdf([&] { w.acPrintExecute(); }, pdf)) return {};
        return PdfText(pdf);
    }
    // Every text the grid shows in its cells and footers, and the print laid out whole in its cell.
    void ExpectEveryTextWhole(TfrmReport& w, int tab)
    {
        ASSERT_FALSE(laidOut_.empty()) << "nothing laid out";
        std::string cut;
        for (const std::string& c : TextsCut(laidOut_)) cut += "\n  " + c;
        EXPECT_TRUE(cut.empty()) << "texts cut at their cells:" << cut;
        std::multiset<std::string> printed;
        for (const TPrintedText& t : laidOut_) printed.insert(t.Text);
        TDumoGrid& grid = *w.Grid(tab);
        const TDataSetModel& m = *grid.Model();
        for (int c = 0; c < grid.ColumnCount(); ++c) {
            if (!grid.ColumnVisible(c)) continue;
            for (int r = 0; r < m.rowCount(); ++r) {
                const std::string shown = m.DisplayText(r, c).toStdString();
                EXPECT_TRUE(printed.count(shown)) << shown << " not printed";
            }
            for (int f = 0; f < grid.FooterRowCount(); ++f) {
                const std::string shown = grid.FooterText(c, f).toStdString();
                EXPECT_TRUE(printed.count(shown)) << shown << " not printed";
            }
        }
    }

    // Whether the print laid the text out in a cell of its own.
    bool LaidOut(const std::string& text) const
    {
        return std::any_of(laidOut_.begin(), laidOut_.end(), [&](const TPrintedText& t) { return t.Text == text; });
    }
    std::string LastBox() const { return boxes.boxes.empty() ? std::string("no message") : boxes.Texts().back(); }

    std::vector<TPrintedText> laidOut_;
};

// The purchase-sell-stock summary with every size, on an upright page: the goods codes D000001 to D000009, the
// period and three-figure size counts print whole, each in its own cell, where they were cut to "D00000" and
// "2026.12.01-2" and ran together; the columns the paper cannot hold print in a further part, which the print names.
TEST_F(ReportPrintColumns, ThePurchaseSellStockSummaryWithAllSizesPrintsEveryTextWhole)
{
    const TDateTime today = Today();
    PostPurchasesOnce(today);
    TfrmReport w(*FindReportDef("TfrmReportPSS"));
    w.resize(1280, 720);
    w.show();
    w.SetDates(today - 3, today);
    w.ShowTab(1);
    w.acQueryExecute();
    ASSERT_GE(w.Data(1).RecordCount(), 9) << LastBox();
    const std::string text = Printed(w, "pss-all-sizes.pdf");
    ASSERT_FALSE(text.empty()) << LastBox();
    ExpectEveryTextWhole(w, 1);
    EXPECT_NE(text.find(FoldedText("表格宽于纸张，分 ")), std::string::npos) << text;
    for (int goods = 1; goods <= 9; ++goods) EXPECT_TRUE(LaidOut("D00000" + std::to_string(goods))) << goods;
}

// A customer's statement: its bill numbers with their "-0001", the bank 农业银行 and the amounts print whole in their
// cells, whatever widths the screen gives those columns, so that the customer can match every line to a bill.
TEST_F(ReportPrintColumns, ACustomersStatementPrintsItsBillNumbersBanksAndAmountsWhole)
{
    static const int customer = [] {
        const int id = static_cast<int>(Service().Sql().Insert(
            "insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('STMT', '对账客户', '对账客户', 0)",
            {}, "CustomerId"));
        const Value day = Value::FromDateTime(EncodeDate(2026, 3, 10) + EncodeTime(14, 0, 0, 0));
        for (int i = 1; i <= 3; ++i)
            Service().Sql().Insert(
                "insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values (@c, @d, 2, @cu, 1, @m, 0)",
                {{"c", "XS261201-000" + std::to_string(i)}, {"d", day}, {"cu", id}, {"m", 1687.80 * i}}, "SellId");
        Service().Sql().Execute("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IBankMoney, "
                                "cBankName, IMoney, iFlag, IAuditing) values ('收款', 'SK261201-0001', @d, @cu, 0, "
                                "1687.80, '农业银行', 1687.80, 0, 1)",
                                {{"d", day}, {"cu", id}});
        return id;
    }();
    TfrmReport w(*FindReportDef("TfrmRecieveReport"));
    w.resize(1280, 720);
    w.show();
    w.SetDates(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
    w.SetListValue(TCriterion::Customer, customer);
    w.ShowTab(1);
    w.acQueryExecute();
    ASSERT_GE(w.Data(1).RecordCount(), 4) << LastBox();
    // The clerk narrowed the bill numbers and the banks on screen to see the figures beside them.
    TDumoGrid& grid = *w.Grid(1);
    for (const char* field : {"ccode", "cbankname"}) {
        const int column = grid.ColumnOfField(field);
        ASSERT_GE(column, 0) << field;
        grid.SetColumnWidth(column, 40);
    }
    ASSERT_FALSE(Printed(w, "statement-columns.pdf").empty()) << LastBox();
    ExpectEveryTextWhole(w, 1);
    for (const char* whole : {"XS261201-0001", "XS261201-0003", "SK261201-0001", "农业银行", "1687.8", "5063.4"})
        EXPECT_TRUE(LaidOut(whole)) << whole;
}

}  // namespace
