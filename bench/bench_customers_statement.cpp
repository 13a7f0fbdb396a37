// A wholesale customer's statement over 10,000 documents of a year (audited sales, returns, receipts and
// refunds, after an opening balance), through the in-process service, with the balance the sale window asks
// for; 10,000 documents of other customers lie beside them. Target: the statement under 200 ms. SQLite, or
// PostgreSQL when DUMO_TEST_PG holds a server URL. Usage: bench_customers_statement [documents]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchTiming.h"
#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "LoopbackService.h"
#include "core/DataSet.h"
#include "dal/SpCall.h"
#include "gateway/UserInfo.h"
#include "server/demo/Demo.h"

namespace {

const char* const kPassword = "bench-customers-1";

// Returns the new row's CustomerId. The code is used for the code, short name and full name alike.
int64_t NewCustomer(db::Connection& c, const std::string& code) {
    return c.Insert("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values (@c, @c, @c, 0)",
                    {{"c", code}}, "CustomerId");
}

// n documents of the customer spread over the year before today: sales, returns, receipts and refunds.
void Documents(db::Connection& c, int64_t customer, int n) {
    // Dates are spread evenly from twelve months ago: document i falls i * 365 / n days after
    // `first`. For example, with n = 100, document 50 is at 182.5 days.
    const TDateTime first = IncMonth(Today(), -12);
    for (int i = 0; i < n; ++i) {
        const Value date = Value::FromDateTime(first + (i * 365.0) / n);
        // Prefixed with the customer's id, so the two customers' document codes never collide.
        const std::string code = std::to_string(customer) + "-" + std::to_string(i);
        const db::Params p{{"c", customer}, {"d", date}, {"code", code}, {"m", Value(100.0 + i % 50)}};
        // By i % 4, two of every four documents are sales, one is a return and one is a receipt or
        // refund. Amounts run from 100 to 149 by i % 50.
        switch (i % 4) {
        case 0:
        case 1:
            c.Execute("insert into sell (cCode, dDate, CustomerID, iAuditing, iNum, iMoney, cUserName) values "
                      "('XS' || @code, @d, @c, 1, 2, @m, 'bench')", p);
            break;
        case 2:
            c.Execute("insert into sellback (cCode, dDate, CustomerID, iAuditing, iNum, iMoney, cUserName) values "
                      "('XT' || @code, @d, @c, 1, 1, @m, 'bench')", p);
            break;
        default:
            // i % 4 == 3 means i % 8 is 3 or 7, so the two RecieveType values alternate: i = 3
            // takes the first, i = 7 the second.
            c.Execute("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IMoney, cBankName, "
                      "IAuditing, iFlag, cUserName) values (@t, 'SK' || @code, @d, @c, @m, @m, '现金', 1, 0, 'bench')",
                      {{"t", i % 8 == 3 ? "收款" : "退款"}, {"c", customer}, {"d", date}, {"code", code},
                       {"m", Value(100.0 + i % 50)}});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int documents = argc > 1 ? std::atoi(argv[1]) : BenchSize(10000, 100);
    const bool pg = std::getenv("DUMO_TEST_PG") != nullptr;
    testdb::FreshDatabase fresh(pg ? "postgresql" : "sqlite");
    demo::Seed(fresh.database(), "small", kPassword);
    auto conn = fresh.database().Acquire();
    int64_t customer = 0;
    // Used only to time the seeding once; all of it runs in one transaction, which is committed at
    // the end.
    const double made = BestSeconds(1, [&] {
        db::Transaction tx(*conn);
        customer = NewCustomer(*conn, "BENCH-C");
        Documents(*conn, customer, documents);
        // Another customer with as many documents, which the statement must leave out.
        Documents(*conn, NewCustomer(*conn, "BENCH-OTHER"), documents);
        // A closed account period ending thirteen months ago, before the statement's start, giving
        // the customer an opening amount of 1,000.
        const int64_t period = conn->Insert("insert into CusAccount (EndDate, begindate, cmonth, isclosed, cmemo) "
                                            "values (@e, @e, '', 1, '')",
                                            {{"e", Value::FromDateTime(IncMonth(Today(), -13))}}, "cusaccountid");
        conn->Execute("insert into cusaccountd (cusaccountid, itemno, CustomerId, IEMoney) values (@p, 1, @c, 1000)",
                      {{"p", period}, {"c", customer}});
        tx.Commit();
    });
    // Run after the bulk insert so the database has statistics for the queries timed below.
    conn->Execute("analyze");
    auto service = MakeLoopbackService(fresh.database(), 8);
    service->Start();
    GatewayLogin(service->port(), service->settings().account, "管理员", kPassword);
    CurrentUser.UserName = "管理员";

    size_t rows = 0;
    double last = 0;
    // The statement covers twelve months ago at 00:00:00 through today at 23:59:59. Its last row's
    // IEMoney is taken as the closing balance.
    const double statement = BestSeconds(5, [&] {
        TDataSet ds;
        ds.SetData(TSpCall("usp_Recieve_ReportList;1")
                       .Date("@Begin", IncMonth(Today(), -12), "yyyy-MM-dd 00:00:00")
                       .Date("@End", Today(), "yyyy-MM-dd 23:59:59")
                       .Int("@CustomerID", static_cast<int>(customer))
                       .Select());
        rows = static_cast<size_t>(ds.RecordCount());
        ds.Last();
        last = ds.FieldByName("IEMoney").AsFloat();
    });
    // The same call without reading the reply into a dataset: what the service and the wire take.
    const double served = BestSeconds(5, [&] {
        TSpCall("usp_Recieve_ReportList;1")
            .Date("@Begin", IncMonth(Today(), -12), "yyyy-MM-dd 00:00:00")
            .Date("@End", Today(), "yyyy-MM-dd 23:59:59")
            .Int("@CustomerID", static_cast<int>(customer))
            .Select();
    });
    double balance = 0;
    const double endMoney = BestSeconds(5, [&] {
        // The balance is returned through the @EndMoney output parameter.
        balance = TSpCall("usp_Recieve_GetEndMoney;1").Int("@CustomerId", static_cast<int>(customer))
                      .OutFloat("@EndMoney").CallOutFloat("@EndMoney");
    });
    std::printf("%s: %d documents of the customer and %d of another made in %.1f s\n", pg ? "PostgreSQL" : "SQLite",
                documents, documents, made);
    std::printf("statement of a year: %zu rows in %.1f ms (target < 200 ms), closing balance %.2f\n", rows,
                statement * 1000, last);
    std::printf("  of which served and carried: %.1f ms\n", served * 1000);
    std::printf("balance for a new sale: %.1f ms, %.2f (the statement's, below nothing while the customer owes)\n",
                endMoney * 1000, balance);
    service->Stop();
    // The run passes when the statement has one row per document plus one and the balance is the
    // statement's closing figure with the opposite sign, to within a cent. The 200 ms target is
    // printed, not checked.
    return rows == static_cast<size_t>(documents) + 1 && std::abs(last + balance) < 0.01 ? 0 : 1;
}
