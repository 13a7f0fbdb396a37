// The member search (the member window's search box) at 10,000, 100,000 and 1,000,000 members, through the
// service over HTTP, beside its floor: the service's own two statements (the count and the rows) run on a
// connection of the service's own with no call around them, and a bare search of one member by its card through
// the card's index. The target: under 20 ms at 100,000 members, and growing slower than the members.
// SQLite, and PostgreSQL when DUMO_TEST_PG names a server.
//   bench_member_search [--runs N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "TestServer.h"
#include "core/DataSet.h"
#include "server/auth/Operators.h"
#include "server/db/BulkInsert.h"

namespace {

struct Search {
    const char* what;
    std::string text;
};

// Members numbered from `from` up to `to`, each with a card, a name and a mobile number of its own.
void AddMembers(db::Connection& c, int from, int to) {
    constexpr int kBatch = 50000;
    for (int first = from; first <= to; first += kBatch) {
        std::vector<std::vector<Value>> rows;
        for (int i = first; i <= std::min(to, first + kBatch - 1); ++i) {
            char card[16], phone[16], name[32];
            std::snprintf(card, sizeof card, "V%07d", i);
            std::snprintf(phone, sizeof phone, "138%08d", i);
            std::snprintf(name, sizeof name, "会员%d", i);
            rows.push_back({Value(card), Value(name), Value(phone), Value(0.95), Value("积分卡")});
        }
        db::Transaction tx(c);
        db::InsertRows(c, "vip", {"vipcardid", "vipname", "Mobile", "iDiscount", "cCardType"}, rows);
        tx.Commit();
    }
    c.Execute(c.backend() == db::Backend::PostgreSQL ? "vacuum analyze vip" : "analyze");
}

void Run(testkit::TestDb::Kind kind, const char* engine, int runs) {
    testkit::TestServer server(kind);
    const std::string token = server.Login(auth::kAdminName, testkit::kAdminPassword);
    auto c = server.db().Connect();
    const auto count = [&](const std::string& sql) { return c->Query(sql).rows.at(0).at(0).AsInteger(); };
    const bool pg = kind == testkit::TestDb::Kind::PostgreSQL;
    std::printf("%s (load %s)\n", engine, LoadAverage().c_str());
    int have = 0;
    const std::vector<int> sizes = BenchSmallest() ? std::vector<int>{1000} : std::vector<int>{10000, 100000, 1000000};
    for (const int members : sizes) {
        AddMembers(*c, have + 1, members);
        have = members;
        const int probe = members / 2 + 321;   // a member in the middle
        char card[16], phone[16], name[32];
        std::snprintf(card, sizeof card, "V%07d", probe);
        std::snprintf(phone, sizeof phone, "138%08d", probe);
        std::snprintf(name, sizeof name, "会员%d", probe);
        std::printf("  %lld members (load %s)\n", static_cast<long long>(count("select count(*) from vip")),
                    LoadAverage().c_str());
        for (const Search& s : {Search{"card", card}, Search{"phone", phone}, Search{"name", name}}) {
            int found = 0;
            const double call = BestSeconds(runs, [&] {
                const testkit::HttpReply r = server.Post("DALURL_Vip_GetAll", {{"searchtext", s.text}}, token);
                TDataSet ds;
                ds.SetData(r.Packet("ds0"));
                found = ds.RecordCount();
            });
            // The statements the service runs for this search, on a connection of its own.
            const std::string pattern = "%" + s.text + "%";
            const std::string phrase = "\"" + s.text + "\"";
            std::string where = pg ? " where (lower(v.vipcardid::text) like lower(@st) or lower(v.vipname::text) like "
                                     "lower(@st) or lower(v.Mobile::text) like lower(@st) or lower(v.py::text) like lower(@st))"
                                   : " where (v.vipcardid like @st or v.vipname like @st or v.Mobile like @st or v.py "
                                     "like @st) and v.vipid in (select rowid from vip_search where vip_search match @sq)";
            db::Params params{{"st", Value(pattern)}};
            if (!pg) params.emplace_back("sq", Value(phrase));
            const double statements = BestSeconds(runs, [&] {
                c->Query("select count(*) from vip v" + where, params);
                c->Query("select v.vipid, v.vipcardid, v.vipname, v.py, v.NickName, v.Mobile, v.VipTelphone, v.VIPAdress, "
                         "v.Sex, v.dBirthDay, v.dBeginDate, v.iDiscount, v.IsClose, v.viptypeid, v.cCardType, v.GroupType, "
                         "v.StoreId, v.CustomerId, v.cardno, v.imoney, v.IBPile, v.QQ, v.opname, v.opdate from vip v" +
                             where + " order by v.vipid",
                         params);
            });
            const double byIndex = BestSeconds(runs, [&] {
                c->Query("select * from vip where vipcardid = @c", {{"c", Value(std::string(card))}});
            });
            std::printf("    search by %-5s (%d found): %7.2f ms; its statements alone %7.2f ms; one member by its card's "
                        "index %5.2f ms (target < 20 ms at 100,000)\n", s.what, found, call * 1000, statements * 1000,
                        byIndex * 1000);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    return RunOnBothBackends("bench_member_search", [runs](bool pg) {
        Run(pg ? testkit::TestDb::Kind::PostgreSQL : testkit::TestDb::Kind::SQLite, pg ? "PostgreSQL" : "SQLite", runs);
    });
}
