// The balances the shop sees, over real HTTP on every backend: a bill's opening and closing balances, the
// balance the sale window asks for, the receivables summary and the customer statement are one reckoning (the
// bills and the sale window below nothing while the customer owes, the receivables' 应收 what it owes), and a
// paid sale waiting for its audit leaves no balance behind.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "BillPackets.h"
#include "TestServer.h"
#include "test_documents_fixture.h"
#include "bills/Receipts.h"
#include "core/Currency.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/Rights.h"
#include "server/auth/Operators.h"

namespace {

using testkit::Fields;
using testkit::HttpReply;
using testkit::TestServer;

Currency M(const char* text) { return Currency::Parse(text); }

using doctest::Rights;

class Balances : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        c_ = server_->db().Connect();
        store_ = testkit::AddStoreWithGoods(*c_);
        c_->Execute("insert into bank (cBankName) values ('工商银行')");   // the bank the bank tenders name
        walkIn_ = Customer("零售客户");
        // The till's clerk of the store: sales and returns, their audits and their receipts at the till.
        server_->AddOperator("店员", "clerk-pw",
                             Rights({rights::Sale, rights::SaleEdit, rights::SaleAudit, rights::SaleAdd, rights::SalesReturn,
                                     rights::SalesReturnEdit, rights::SalesReturnAudit, rights::SalesReturnAdd}),
                             "营业员", std::to_string(store_));
        clerk_ = server_->Login("店员", "clerk-pw");
        ASSERT_FALSE(clerk_.empty());
    }

    int64_t Customer(const std::string& name) {
        return c_->Insert("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values (@n, @n, @n, 0)",
                          {{"n", name}}, "CustomerId");
    }

    // A new sale ("Sell") or return ("SellBack") of one line of this amount, as its window posts it; its id.
    int64_t Bill(const std::string& bill, const std::string& token, int64_t customer, double money, Fields header = {}) {
        const HttpReply empty = server_->Post("DALURL_" + bill + "_GetById", {{"id", "-1"}}, token);
        auto packets = testkit::NewBillPackets({empty.Packet("ds0"), empty.Packet("ds1"), empty.Packet("ds2")},
                                               bill + "-" + std::to_string(++bills_), store_, {{"G1", 7, 1, money}});
        TDataSet h;
        h.SetData(packets[0].second);
        h.Edit();
        h.FieldByName("CustomerID").SetValue(Value(customer));
        for (const auto& [field, value] : header) h.FieldByName(field).SetValue(value);
        h.Post();
        h.MergeChangeLog();
        packets[0].second = h.Data(false);
        return Saved(server_->Post("DALURL_" + bill + "_InsertOrUpdate", {}, token, packets));
    }
    // The receipt row as the payment windows post it; its id.
    HttpReply PostReceipt(const std::string& token, Fields fields) {
        TDataSet ds;
        ds.SetData(server_->Post("DALURL_DBService_GetTableStruct", {{"TableName", "recieve"}}, admin_).Packet("ds0"));
        fields.try_emplace("RecieveID", Value(int64_t{0}));
        fields.try_emplace("dDate", Value::FromDateTime(Today()));
        fields.try_emplace("RecieveType", Value("收款"));
        return server_->Post("DALURL_Recieve_InsertOrUpdate", {}, token, {{"ds0", testkit::RowsPacket(ds, {fields})}});
    }
    int64_t Paid(int64_t sale, double cash) {
        return Saved(PostReceipt(clerk_, {{"SID", Value(sale)}, {"ICashMoney", Value(cash)}, {"CSummary", Value("销售收款")}}));
    }
    void Audit(const std::string& bill, int64_t id, const std::string& token) {
        const HttpReply r = server_->Post("DALURL_" + bill + "_Check", {{"id", std::to_string(id)}}, token);
        ASSERT_EQ(r.status, 200) << r.body;
    }
    int64_t Saved(const HttpReply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? std::stoll(r.Value("id")) : 0;
    }

    // The bill's stored balances: opening, total, received, closing.
    struct Account {
        Currency opening, total, received, end;
        bool operator==(const Account&) const = default;
    };
    Account Stored(const std::string& table, int64_t id) {
        const std::string key = table == "sell" ? "SellId" : "SellBackID";
        const db::ResultSet rs = c_->Query("select iQK, ITotalMoney, IRecieveMoney, IEndMoney from " + table + " where " +
                                           key + " = @id", {{"id", id}});
        const auto& r = rs.rows.at(0);
        return {r[0].AsCurrency(), r[1].AsCurrency(), r[2].AsCurrency(), r[3].AsCurrency()};
    }

    // The balance the sale window asks for when a customer is chosen.
    double EndMoney(int64_t customer) {
        const HttpReply r = server_->Post("DALURL_ServerScript_ExecuteSP",
                                          {{"cmdname", "usp_Recieve_GetEndMoney;1"},
                                           {"@CustomerId", std::to_string(customer)}, {"@EndMoney", "0"}},
                                          admin_);
        EXPECT_TRUE(r.IsPacket()) << r.body;
        return std::stod(r.Value("@EndMoney"));
    }
    void Report(const std::vector<testkit::Row>& rows, TDataSet& ds) {
        const HttpReply r = server_->Post("DALURL_ServerScript_SelectFromSP", rows, admin_);
        EXPECT_EQ(r.status, 200) << r.body;
        ds.SetData(r.Packet("ds0"));
    }
    // The receivables summary over the last year, on the customer's row; false when it has none.
    bool Summary(int64_t customer, TDataSet& ds) {
        Report({{"cmdname", "usp_Recieve_ReportSummary;1"},
                {"@Begin", FormatDateTime("yyyy-MM-dd", IncMonth(Today(), -12))},
                {"@End", FormatDateTime("yyyy-MM-dd", Today() + 3)},
                {"@IsOnlyActive", "False"}},
               ds);
        return ds.Locate("CustomerID", Value(customer));
    }
    // The summary's closing balance of the customer, 0 when it has no row.
    double Closing(int64_t customer) {
        TDataSet ds;
        return Summary(customer, ds) ? ds.FieldByName("IEMoney").AsFloat() : 0;
    }
    // The last running balance of the customer's statement.
    double StatementEnd(int64_t customer) {
        TDataSet ds;
        Report({{"cmdname", "usp_Recieve_ReportList;1"},
                {"@Begin", FormatDateTime("yyyy-MM-dd", IncMonth(Today(), -12))},
                {"@End", FormatDateTime("yyyy-MM-dd", Today() + 3)},
                {"@CustomerID", std::to_string(customer)}, {"@IncludePay0", "True"}},
               ds);
        ds.Last();
        return ds.FieldByName("IEMoney").AsFloat();
    }

    std::unique_ptr<TestServer> server_;
    std::string admin_, clerk_;
    std::shared_ptr<db::Connection> c_;
    int64_t store_ = 0, walkIn_ = 0;
    int bills_ = 0;
};

// The till sells to the walk-in customer and takes the money at once; the manager audits later. A sale paid and
// not yet audited is no one's credit: the next sale opens at 0 and closes at 0, before and after its audit, the
// receivables show 0, and a return of 247 proposes to refund 247 (not 247 and the unaudited takings of the day).
TEST_P(Balances, APaidSaleWaitingForItsAuditLeavesNoBalance) {
    const int64_t first = Bill("Sell", clerk_, walkIn_, 119);
    Paid(first, 119);
    EXPECT_EQ(EndMoney(walkIn_), 0) << "the walk-in customer's balance";
    EXPECT_EQ(Closing(walkIn_), 0) << "the receivables of the walk-in customer";

    const int64_t second = Bill("Sell", clerk_, walkIn_, 336.2);
    Paid(second, 336.2);
    EXPECT_EQ(Stored("sell", second), (Account{M("0"), M("-336.2"), M("336.2"), M("0")}));

    const int64_t back = Bill("SellBack", clerk_, walkIn_, 247);
    const Account returned = Stored("sellback", back);
    EXPECT_EQ(returned, (Account{M("0"), M("247"), M("0"), M("247")}));
    EXPECT_EQ(bills::RefundDue(false, M("247"), returned.total), M("247")) << "what the refund window opens with";
    const HttpReply above = PostReceipt(clerk_, {{"SBID", Value(back)}, {"RecieveType", Value("退款")},
                                                 {"IBankMoney", Value(247.01)}, {"cBankName", Value("现金")}});
    EXPECT_EQ(above.status, 422) << above.body;
    Saved(PostReceipt(clerk_, {{"SBID", Value(back)}, {"RecieveType", Value("退款")}, {"IBankMoney", Value(247.0)},
                               {"cBankName", Value("现金")}}));
    EXPECT_EQ(Stored("sellback", back), (Account{M("0"), M("247"), M("247"), M("0")}));

    // Audited, each sale and its receipt, the return and its refund move the account together: still nothing.
    Audit("Sell", first, clerk_);
    EXPECT_EQ(Closing(walkIn_), 0);
    Audit("Sell", second, clerk_);
    EXPECT_EQ(Stored("sell", second), (Account{M("0"), M("-336.2"), M("336.2"), M("0")})) << "audited";
    EXPECT_EQ(EndMoney(walkIn_), 0) << "after the audits of the sales";
    Audit("SellBack", back, clerk_);
    TDataSet row;
    ASSERT_TRUE(Summary(walkIn_, row));
    EXPECT_EQ(row.FieldByName("ISellMoney").AsFloat(), 455.2);
    EXPECT_EQ(row.FieldByName("ISellBackMoney").AsFloat(), 247);
    EXPECT_EQ(row.FieldByName("IMoney").AsFloat(), 208.2);
    EXPECT_EQ(row.FieldByName("IEMoney").AsFloat(), 0);
    EXPECT_EQ(StatementEnd(walkIn_), 0);
    EXPECT_EQ(EndMoney(walkIn_), 0);
}

// A wholesale customer with an opening balance of 500 owed buys, pays part, returns goods and is refunded; a
// customer owing nothing returns goods. After each bill, audited with its receipt, the bill's closing balance is
// the sale window's balance, and what the receivables summary and the statement say the customer owes: the
// bill's balances are below nothing while the customer owes, the receivables' above.
TEST_P(Balances, ABillsBalancesAreTheReceivablesOwnAsTheAccountStands) {
    const int64_t owing = Customer("客户3"), owed = Customer("客户4");
    const TDateTime monthEnd = Today() - DecodeDate(Today()).day;
    const int64_t period = c_->Insert("insert into CusAccount (EndDate, begindate, cmonth, isclosed, cmemo) values "
                                      "(@e, @b, 'm', 1, '')",
                                      {{"e", Value::FromDateTime(monthEnd)}, {"b", Value::FromDateTime(IncMonth(monthEnd, -1))}},
                                      "cusaccountid");
    c_->Execute("insert into cusaccountd (cusaccountid, itemno, CustomerId, CCusCode, CCusName, IEMoney) values "
                "(@p, 1, @c, '客户3', '客户3', 500)",
                {{"p", period}, {"c", owing}});
    EXPECT_EQ(EndMoney(owing), -500);

    const struct Step {
        const char* what;
        const char* bill;
        int64_t customer;
        double money, freight;
        std::optional<Fields> receipt;   // taken for the bill
        Account account;                 // the bill's, once stored
    } steps[] = {
        {"a sale with freight", "Sell", owing, 9802.4, 20, std::nullopt,
         {M("-500"), M("-10322.4"), M("0"), M("-10322.4")}},
        {"a sale paid in part", "Sell", owing, 5000, 0, Fields{{"IBankMoney", Value(3000.0)}, {"cBankName", Value("工商银行")}},
         {M("-10322.4"), M("-15322.4"), M("3000"), M("-12322.4")}},
        {"a return of goods", "SellBack", owing, 119, 0, std::nullopt,
         {M("-12322.4"), M("-12203.4"), M("0"), M("-12203.4")}},
        {"a return by a customer owing nothing, refunded", "SellBack", owed, 119, 0,
         Fields{{"RecieveType", Value("退款")}, {"IBankMoney", Value(19.0)}, {"cBankName", Value("工商银行")}},
         {M("0"), M("119"), M("19"), M("100")}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const bool sale = std::string(s.bill) == "Sell";
        const int64_t id = Bill(s.bill, admin_, s.customer, s.money, {{"IYF", Value(s.freight)}});
        if (s.receipt) {
            Fields receipt = *s.receipt;
            receipt[sale ? "SID" : "SBID"] = Value(id);
            Saved(PostReceipt(admin_, receipt));
        }
        Audit(s.bill, id, admin_);
        const Account stored = Stored(sale ? "sell" : "sellback", id);
        EXPECT_EQ(stored, s.account);
        const double end = stored.end.ToDouble();
        EXPECT_EQ(EndMoney(s.customer), end) << "the sale window's balance";
        EXPECT_EQ(Closing(s.customer), -end) << "the receivables summary";
        EXPECT_EQ(StatementEnd(s.customer), -end) << "the customer statement";
    }
    // What the refund window offers: nothing to a customer who still owes, the rest to one who is owed.
    EXPECT_EQ(bills::RefundDue(false, M("119"), M("-12203.4")), M("0"));
    EXPECT_EQ(bills::RefundDue(false, M("119"), M("119")), M("119"));
}

// Amounts of x.x1 and x.x3, as a shop's are, in their hundreds: every sum of them the service makes comes back
// as the exact decimal, worked out here in whole fen, on either storage. A sum of doubles comes to
// 2039.6900000000003 where 2039.69 is meant, and a balance of nothing to 1.46e-11.
TEST_P(Balances, MoneySumsComeBackExactOnEveryEngine) {
    const char* const sold[] = {"0.01", "0.03", "10.11", "3.33", "0.1", "0.2", "1234.53"};
    const char* const paid[] = {"0.03", "0.01", "7.13", "0.2", "0.1"};
    const auto fen = [](const char* amount) { return std::llround(std::stod(amount) * 100); };
    const auto exact = [](int64_t fen) { return Currency::FromUnits(fen * 100).ToDouble(); };
    const int64_t customer = Customer("客户5");
    const int64_t vendor = c_->Insert("insert into vendor (cVenCode, cVenName, cVenShortName) values ('V1', 'v', 'v')", {},
                                      "VendorID");
    const TDateTime first = Today() - 60, begin = Today() - 30;
    struct Totals {
        int64_t all = 0, before = 0;
        void Add(int64_t v, TDateTime day, TDateTime begin) {
            all += v;
            if (day < begin) before += v;
        }
    } sales, receipts, purchases, payments, income, expense;
    const int n = 350;
    for (int i = 0; i < n; ++i) {
        const TDateTime day = first + i * 60 / n;
        const char* s = sold[i % std::size(sold)];
        const char* r = paid[i % std::size(paid)];
        const Value d = Value::FromDateTime(day), sv = Value(std::stod(s)), rv = Value(std::stod(r));
        const int64_t sale = c_->Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, "
                                        "ITotalDiscount, iFlag, iNum) values (@c, @d, @s, @cu, 1, @m, 1, 0, 1)",
                                        {{"c", "XS" + std::to_string(i)}, {"d", d}, {"s", store_}, {"cu", customer}, {"m", sv}},
                                        "SellId");
        c_->Execute("insert into selld (SellId, itemno, cInvCode, ColorID, iNum, iPrice, iMoney, iBMoney) values "
                    "(@s, 1, 'G1', 7, 1, @m, @m, @m)",
                    {{"s", sale}, {"m", sv}});
        c_->Execute("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IMoney, IAuditing, iFlag) "
                    "values ('收款', @c, @d, @cu, @m, @m, 1, 0)",
                    {{"c", "SK" + std::to_string(i)}, {"d", d}, {"cu", customer}, {"m", rv}});
        c_->Execute("insert into purchase (cCode, dDate, StoreID, VendorID, iAuditing, iPay, iMoney, iFlag, iNum) values "
                    "(@c, @d, @s, @v, 1, 1, @m, 0, 1)",
                    {{"c", "CR" + std::to_string(i)}, {"d", d}, {"s", store_}, {"v", vendor}, {"m", sv}});
        c_->Execute("insert into pay (cCode, dDate, VendorID, iMoney, cBankName, iFlag) values (@c, @d, @v, @m, '现金', 0)",
                    {{"c", "FK" + std::to_string(i)}, {"d", d}, {"v", vendor}, {"m", rv}});
        c_->Execute("insert into Cash (cCode, dDate, cSummary, cOpType, iMoney, cBankName) values (@c, @d, 's', @t, @m, '现金')",
                    {{"c", "XJ" + std::to_string(i)}, {"d", d}, {"t", i % 2 ? "支出" : "收入"}, {"m", i % 2 ? rv : sv}});
        sales.Add(fen(s), day, begin);
        receipts.Add(fen(r), day, begin);
        purchases.Add(fen(s), day, begin);
        payments.Add(fen(r), day, begin);
        (i % 2 ? expense : income).Add(fen(i % 2 ? r : s), day, begin);
    }
    const auto day = [](TDateTime d) { return FormatDateTime("yyyy-MM-dd", d); };
    const std::string from = day(begin), to = day(Today());
    TDataSet summary, statement, payables, cash, byStore, takings;
    Report({{"cmdname", "usp_Recieve_ReportSummary;1"}, {"@Begin", from}, {"@End", to}, {"@IsOnlyActive", "False"}}, summary);
    ASSERT_TRUE(summary.Locate("CustomerID", Value(customer)));
    Report({{"cmdname", "usp_Recieve_ReportList;1"}, {"@Begin", from}, {"@End", to}, {"@CustomerID", std::to_string(customer)},
            {"@IncludePay0", "True"}},
           statement);
    Report({{"cmdname", "usp_Pay_ReportList;1"}, {"@Begin", from}, {"@End", to}, {"@VendorID", std::to_string(vendor)},
            {"@IncludePay0", "True"}},
           payables);
    Report({{"cmdname", "usp_Cash_ReportList;1"}, {"@Begin", from}, {"@End", to}, {"@Summary", ""}}, cash);
    Report({{"cmdname", "usp_Sell_Store"}, {"@BeginDate", day(first)}, {"@EndDate", to}, {"@BrandId", "0"},
            {"@Season", ""}, {"@CInvCCode", ""}},
           byStore);
    Report({{"cmdname", "recieve-get-report-store"}, {"@begin", day(first)}, {"@end", to}, {"@StoreId", "0"},
            {"@SumType", "2"}},
           takings);
    const auto first_ = [](TDataSet& ds, const char* field) {
        ds.First();
        return ds.FieldByName(field).AsFloat();
    };
    const auto last = [](TDataSet& ds, const char* field) {
        ds.Last();
        return ds.FieldByName(field).AsFloat();
    };
    const int64_t owedBefore = sales.before - receipts.before, owed = sales.all - receipts.all;
    const struct {
        const char* what;
        double got;
        int64_t fen;
    } sums[] = {
        {"receivables: opening balance", summary.FieldByName("IBMoney").AsFloat(), owedBefore},
        {"receivables: the period's sales", summary.FieldByName("ISellMoney").AsFloat(), sales.all - sales.before},
        {"receivables: the period's receipts", summary.FieldByName("IMoney").AsFloat(), receipts.all - receipts.before},
        {"receivables: closing balance", summary.FieldByName("IEMoney").AsFloat(), owed},
        {"statement: opening balance", first_(statement, "IEMoney"), owedBefore},
        {"statement: closing balance", last(statement, "IEMoney"), owed},
        {"the sale window's balance, below nothing while the customer owes", EndMoney(customer), -owed},
        {"payables: opening balance", first_(payables, "JC"), purchases.before - payments.before},
        {"payables: closing balance", last(payables, "JC"), purchases.all - payments.all},
        {"cash book: closing balance", last(cash, "JC"), income.all - expense.all},
        {"sales by store", first_(byStore, "imoney"), sales.all},
        {"takings by store", first_(takings, "ISellMoney"), receipts.all},
    };
    for (const auto& k : sums) EXPECT_EQ(k.got, exact(k.fen)) << k.what;

    // A bill's amount is the sum of its lines, as the service stores it.
    std::vector<testkit::BillLine> lines;
    int64_t billFen = 0;
    for (int i = 0; i < 60; ++i) {
        lines.push_back({"G1", 7, 1, std::stod(sold[i % std::size(sold)])});
        billFen += fen(sold[i % std::size(sold)]);
    }
    const HttpReply empty = server_->Post("DALURL_Purchase_GetById", {{"id", "-1"}}, admin_);
    const int64_t bill = Saved(server_->Post(
        "DALURL_Purchase_InsertOrUpdate", {}, admin_,
        testkit::NewBillPackets({empty.Packet("ds0"), empty.Packet("ds1"), empty.Packet("ds2")}, "CR-L", store_, lines)));
    EXPECT_EQ(c_->Query("select iMoney from purchase where PurchaseID = @p", {{"p", bill}}).rows.at(0).at(0).AsFloat(),
              exact(billFen));
}

// A customers' account period closes through its end date, the whole of that day: a sale at 15:00 of the day
// is in the period's figure, so every balance counts on from the midnight after it, never counting that sale
// twice; a receipt dated at any time of that day is locked; and a day still going on cannot be closed, since
// its later bills would be inside a figure already taken.
TEST_P(Balances, AClosedPeriodHoldsTheWholeOfItsLastDay) {
    const int64_t customer = Customer("客户6");
    const TDateTime day = Today() - 5;
    const auto sale = [&](TDateTime at, double money) {
        c_->Execute("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, ITotalDiscount, iFlag, iNum) "
                    "values (@c, @d, @s, @cu, 1, @m, 1, 0, 1)",
                    {{"c", "XS-" + std::to_string(++bills_)}, {"d", Value::FromDateTime(at)}, {"s", store_},
                     {"cu", customer}, {"m", Value(money)}});
    };
    sale(day, 100);
    sale(day + 15.0 / 24, 300);   // the afternoon of the closing day: in the period
    sale(day + 1, 50);            // the next midnight: after it
    sale(day + 2 + 10.0 / 24, 7);
    const auto period = [&](TDateTime end) {
        return server_->Post(
            "DALURL_CusAccount_InsertOrUpdate", {}, admin_,
            {{"ds0", testkit::TypedRows({{{"cusaccountid", Value(0)}, {"EndDate", Value::FromDateTime(end)}, {"cmemo", Value("")}}})},
             {"ds1", testkit::TypedRows({{{"CustomerId", Value(customer)}, {"IEMoney", Value(400.0)}}})}});
    };
    Saved(period(day));

    const auto report = [&](const char* proc, TDateTime begin, TDataSet& ds) {
        std::vector<testkit::Row> rows = {{"cmdname", proc}, {"@Begin", FormatDateTime("yyyy-MM-dd", begin)},
                                          {"@End", FormatDateTime("yyyy-MM-dd", Today())}};
        if (std::string(proc).find("List") != std::string::npos)
            rows.insert(rows.end(), {{"@CustomerID", std::to_string(customer)}, {"@IncludePay0", "True"}});
        else
            rows.push_back({"@IsOnlyActive", "False"});
        Report(rows, ds);
    };
    TDataSet fromYear, fromNextDay, statement;
    report("usp_Recieve_ReportSummary;1", IncMonth(Today(), -12), fromYear);
    report("usp_Recieve_ReportSummary;1", day + 1, fromNextDay);
    report("usp_Recieve_ReportList;1", day + 1, statement);
    ASSERT_TRUE(fromYear.Locate("CustomerID", Value(customer)));
    ASSERT_TRUE(fromNextDay.Locate("CustomerID", Value(customer)));
    statement.First();
    const double opening = statement.FieldByName("IEMoney").AsFloat();
    statement.Last();
    const struct {
        const char* what;
        double got, owed;
    } balances[] = {
        {"the sale window's balance, below nothing while the customer owes", -EndMoney(customer), 457},
        {"the receivables' closing balance", fromYear.FieldByName("IEMoney").AsFloat(), 457},
        {"the receivables' opening balance on the next day", fromNextDay.FieldByName("IBMoney").AsFloat(), 400},
        {"the receivables' closing balance from the next day", fromNextDay.FieldByName("IEMoney").AsFloat(), 457},
        {"the statement's opening balance on the next day", opening, 400},
        {"the statement's closing balance", statement.FieldByName("IEMoney").AsFloat(), 457},
    };
    for (const auto& b : balances) EXPECT_EQ(b.got, b.owed) << b.what;

    // A receipt of the afternoon of the closing day is inside the period; one of the next midnight is not.
    const auto receipt = [&](TDateTime at) {
        return PostReceipt(admin_, {{"CustomerID", Value(customer)}, {"ICashMoney", Value(10.0)}, {"dDate", Value::FromDateTime(at)},
                                    {"cCode", Value("SK-" + std::to_string(++bills_))}});
    };
    for (const TDateTime at : {day + 15.0 / 24, day + 1439.0 / 1440}) {
        const HttpReply r = receipt(at);
        EXPECT_EQ(r.status, 422) << FormatDateTime("yyyy-MM-dd hh:nn:ss", at) << ": " << r.body;
        EXPECT_NE(r.body.find("客户往来已结账"), std::string::npos) << r.body;
    }
    EXPECT_EQ(c_->Query("select count(*) from recieve").rows.at(0).at(0).AsInteger(), 0);
    Saved(receipt(day + 1));
    EXPECT_EQ(EndMoney(customer), -447);

    const HttpReply today = period(Today());
    EXPECT_EQ(today.status, 422) << today.body;
    EXPECT_NE(today.body.find("还没有过完"), std::string::npos) << today.body;
    EXPECT_EQ(c_->Query("select count(*) from CusAccount").rows.at(0).at(0).AsInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Balances, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
