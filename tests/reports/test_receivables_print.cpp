// The receivables report printed as the clerk prints it, against a dumoserver in this process: "打印" previews the
// tab shown into a PDF. The summary's must carry its title, the period, both levels of the grouped column titles
// and the customer's figures, which the test works out from the documents it posted; the statement of one
// customer prints as that customer's statement.
#include <QDate>
#include <QTableView>

#include "PrintTestSupport.h"
#include "core/DateTime.h"
#include "reports/ReportDef.h"
#include "reports/frmReport.h"
#include "tests/sales/TillFixture.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"

namespace {

// The documents of one customer around March 2026: what was owed before, the month's sales, returns and
// receipts, and what does not count (a sale after the month, a sale not audited).
struct TPosted {
    int customer = 0;
    double opening = 0, sold = 0, returned = 0, cash = 0, bank = 0;
    double Received() const { return cash + bank; }
    double Closing() const { return opening + sold - returned - Received(); }
};

TPosted PostDocuments()
{
    TPosted p;
    p.customer = static_cast<int>(Service().Sql().Insert(
        "insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('RPC', '应收打印客户', '应收打印客户', 0)",
        {}, "CustomerId"));
    const auto at = [](const char* when) { return Value::FromDateTime(StrToDateTime(when)); };
    struct Bill {
        const char* table;
        const char* key;
        const char* code;
        const char* when;
        double money;
        int audited;
    };
    for (const Bill& b : {Bill{"sell", "SellId", "RPS1", "2026-02-20 10:00:00", 500, 1},
                          Bill{"sell", "SellId", "RPS2", "2026-03-10 10:00:00", 1234.5, 1},
                          Bill{"sell", "SellId", "RPS3", "2026-03-11 10:00:00", 777, 0},
                          Bill{"sell", "SellId", "RPS4", "2026-04-02 10:00:00", 9999, 1},
                          Bill{"sellback", "SellBackID", "RPB1", "2026-03-12 10:00:00", 200.25, 1}})
        Service().Sql().Insert(std::string("insert into ") + b.table +
                                   " (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values (@c, @d, 2, @cu, @a, @m, 0)",
                               {{"c", b.code}, {"d", at(b.when)}, {"cu", p.customer}, {"a", b.audited}, {"m", b.money}},
                               b.key);
    Service().Sql().Execute("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IMoney, iFlag, IAuditing) "
                            "values ('收款', 'RPR1', @d, @cu, 120, 120, 0, 1)",
                            {{"d", at("2026-02-25 00:00:00")}, {"cu", p.customer}});
    Service().Sql().Execute("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IBankMoney, cBankName, "
                            "IMoney, iFlag, IAuditing) values ('收款', 'RPR2', @d, @cu, 300, 450, '建设银行', 750, 0, 1)",
                            {{"d", at("2026-03-15 00:00:00")}, {"cu", p.customer}});
    p.opening = 500 - 120;
    p.sold = 1234.5;
    p.returned = 200.25;
    p.cash = 300;
    p.bank = 450;
    return p;
}

class ReceivablesPrint : public TillTest {
protected:
    // The documents go in before the login, whose caches then hold the new customer.
    void SetUp() override
    {
        static const TPosted once = PostDocuments();
        posted = once;
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
    }
    TPosted posted;
};

// The summary prints its title, the period, and the customer's row with every figure as the summary grid shows
// it; none of the statement's columns. The statement shown prints as the statement: its own title, the customer,
// its documents, never an empty summary.
TEST_F(ReceivablesPrint, EachTabPrintsWhatItShowsUnderItsOwnTitle)
{
    TfrmReport w(*FindReportDef("TfrmRecieveReport"));
    w.SetDates(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
    w.ShowTab(0);
    w.acQueryExecute();
    TDataSet& summary = w.Data(0);
    ASSERT_TRUE(summary.Locate("CCusShortName", Value("应收打印客户")));
    struct Figure {
        const char* field;
        double value;
    };
    const Figure figures[] = {{"IBMoney", posted.opening},       {"ISellMoney", posted.sold},
                              {"ISellBackMoney", posted.returned}, {"IMoney", posted.Received()},
                              {"ICashMoney", posted.cash},         {"IBankMoney", posted.bank},
                              {"IEMoney", posted.Closing()}};
    const TDataSetModel& m = *w.Grid(0)->Model();
    const int row = summary.RecNo() - 1;
    std::vector<std::string> shown{"应收款汇总表", "应收打印客户", "起日期：2026-03-01", "止日期：2026-03-31", "建设银行"};
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.field);
        EXPECT_NEAR(summary.FieldByName(f.field).AsFloat(), f.value, 1e-6);
        const QString text = m.DisplayText(row, m.ColumnOfField(f.field));
        EXPECT_NEAR(text.toDouble(), f.value, 1e-6) << text.toStdString();
        shown.push_back(text.toStdString());
    }

    const std::string pdf = TempPath("receivables-summary.pdf");
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrintExecute(); }, pdf))
        << (boxes.boxes.empty() ? std::string("no preview") : boxes.Texts().back());
    const std::string text = PdfText(pdf);
    ASSERT_FALSE(text.empty());
    for (const std::string& s : shown) EXPECT_NE(text.find(FoldedText(s)), std::string::npos) << s << " missing from:\n" << text;
    for (const char* statementOnly : {"单据编号", "RPS2", "经手人"})
        EXPECT_EQ(text.find(FoldedText(statementOnly)), std::string::npos) << statementOnly << " printed";

    // Both levels of the grouped titles: each group once, over its columns, and every column's own title.
    auto count = [&text](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    };
    for (const char* group : {"本期货款", "本期收款"}) EXPECT_EQ(count(FoldedText(group)), 1u) << group << " in:\n" << text;
    for (const char* below : {"销售", "退货", "合计", "现金", "银行", "账号", "代金卷", "储值卡", "积分折现", "期初余额", "期末余额"})
        EXPECT_GE(count(FoldedText(below)), 1u) << below << " missing from:\n" << text;
}

// The statement of one customer, queried alone in a fresh window (its summary never queried) and printed: the
// statement's title, the customer's name and its March documents with their numbers.
TEST_F(ReceivablesPrint, TheStatementShownPrintsAsTheCustomersStatement)
{
    TfrmReport w(*FindReportDef("TfrmRecieveReport"));
    w.SetDates(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
    w.SetListValue(TCriterion::Customer, posted.customer);
    w.ShowTab(1);
    w.acQueryExecute();
    ASSERT_EQ(w.Data(1).RecordCount(), 4) << "the opening balance, the sale, the return and the receipt of March";
    ASSERT_FALSE(w.Data(0).Active() && w.Data(0).RecordCount() > 0) << "the summary was queried too";
    const std::string pdf = TempPath("receivables-statement.pdf");
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrintExecute(); }, pdf))
        << (boxes.boxes.empty() ? std::string("no preview") : boxes.Texts().back());
    const std::string text = PdfText(pdf);
    for (const char* shown : {"应收款明细表(对账单)", "客户：应收打印客户", "起日期：2026-03-01", "止日期：2026-03-31",
                              "单据编号", "经手人", "1234.5", "200.25", "750"})
        EXPECT_NE(text.find(FoldedText(shown)), std::string::npos) << shown << " missing from:\n" << text;
    EXPECT_EQ(text.find(FoldedText("应收款汇总表")), std::string::npos) << text;
}

}  // namespace
