// Master data answered from what the service holds, over real HTTP on every backend: the answer is the one the
// database gives, byte for byte, and a write by any road, on this service or on another one sharing the
// PostgreSQL database, is seen by the very next read on every service.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/db/BulkInsert.h"
#include "server/entities/EntityDef.h"
#include "server/entities/MasterReads.h"
#include "server/http/RouteList.h"
#include "server/schema/Migrations.h"
#include "server/wire/AsciiCase.h"

namespace {

using testkit::HttpReply;
using testkit::TestServer;

constexpr const char* kExecSql = "DALURL_ServerScript_ExecuteSql";

class MasterReads : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
    }

    HttpReply Read(const std::string& route, const std::vector<testkit::Row>& rows = {}, int port = 0) {
        return server_->PostPath(svc::RoutePath(route), testkit::EncodeBody(rows), admin_, port);
    }
    // A column of the rows a read on that port answers, in their order.
    std::vector<std::string> Column(const std::string& route, const std::vector<testkit::Row>& rows,
                                    const std::string& field, int port = 0) {
        const HttpReply r = Read(route, rows, port);
        EXPECT_EQ(r.status, 200) << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        std::vector<std::string> values;
        for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(field).AsString());
        return values;
    }
    // The names of the colours a read on that port answers, in their order.
    std::vector<std::string> Colours(int port = 0) { return Column("DALURL_Color_GetAll", {}, "Name", port); }
    int64_t Count(const std::string& sql) { return server_->db().Connect()->Query(sql).rows.at(0).at(0).AsInteger(); }

    std::unique_ptr<TestServer> server_;
    std::string admin_;
};

// A colour is added or renamed by each road that writes master data (client SQL writes nothing), each write followed at once by a read on
// every service; each read answers the colours as the database holds them.
TEST_P(MasterReads, AWriteByAnyRoadIsSeenByTheNextReadOnEveryService) {
    // PostgreSQL: a second service on the same database, as behind a load balancer.
    std::unique_ptr<testkit::SecondService> other;
    std::vector<int> ports = {server_->port()};
    if (GetParam() == testkit::TestDb::Kind::PostgreSQL) {
        other = std::make_unique<testkit::SecondService>(server_->db().url());
        ports.push_back(other->port());
    }
    server_->db().Connect()->Execute("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (1, 'c0', '', 0)");
    const auto rename = [&](const std::string& name) {
        return "UPDATE color SET Name = '" + name + "' WHERE ColorId = 1";
    };
    TDataSet structure;
    structure.SetData(Read("DALURL_Color_GetById", {{"id", "-1"}}).Packet("ds0"));
    struct Road {
        const char* what;
        std::function<void(const std::string& name)> write;
    };
    const Road roads[] = {
        {"the colour window", [&](const std::string& name) {
             const TDataPacket row = testkit::RowsPacket(structure, {{{"ColorId", Value(int64_t{1})}, {"Name", Value(name)}}});
             const HttpReply r = server_->Post("DALURL_Color_InsertOrUpdate", {}, admin_, {{"ds0", row}});
             EXPECT_EQ(r.status, 200) << r.body;
         }},
        {"a bulk copy, as imports write", [&](const std::string& name) {
             auto c = server_->db().Connect();
             db::Transaction tx(*c);
             c->Execute("DELETE FROM color WHERE ColorId = 1");
             db::InsertRows(*c, "color", {"ColorId", "Name", "BarCode", "IsClosed"}, {{int64_t{1}, name, "", 0}});
             tx.Commit();
         }},
        {"a server script", [&](const std::string& name) {
             server_->db().Connect()->Execute("DELETE FROM color WHERE ColorId = 1");
             const HttpReply r = server_->Post(kExecSql, {{"cmdname", "color-insert"}, {"@colorid", "1"}, {"@name", name}}, admin_);
             EXPECT_EQ(r.status, 200) << r.body;
         }},
        {"another program on the database", [&](const std::string& name) { server_->db().Connect()->Execute(rename(name)); }},
        {"a transaction of several statements", [&](const std::string& name) {
             auto c = server_->db().Connect();
             db::Transaction tx(*c);
             c->Execute(rename(name + "-first"));
             c->Execute(rename(name));
             tx.Commit();
         }},
    };
    int n = 0;
    for (const Road& road : roads) {
        for (int port : ports) Colours(port);   // each service holds the answer now
        const std::string name = "c" + std::to_string(++n);
        road.write(name);
        for (int port : ports)
            EXPECT_EQ(Colours(port), std::vector<std::string>{name}) << road.what << ", read on port " << port;
    }
}

// An answer given from what the service holds is the database's own, byte for byte: that of a read the service
// must make afresh (a request row it does not know gives another key), for a short list, a filtered one and a
// long list sent in pieces.
TEST_P(MasterReads, AKeptAnswerIsTheOneTheDatabaseGives) {
    auto c = server_->db().Connect();
    {
        db::Transaction tx(*c);
        for (int i = 1; i <= 3000; ++i)
            c->Execute("INSERT INTO IBarcode (CBarcode, CInvCode, ColorId, SizeId) VALUES (@b, @g, 1, 1)",
                       {{"b", "B" + std::to_string(100000 + i)}, {"g", "G" + std::to_string(i % 40)}});
        for (int i = 1; i <= 5; ++i)
            c->Execute("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (@i, @n, '', 0)",
                       {{"i", i}, {"n", "色" + std::to_string(i)}});
        tx.Commit();
    }
    struct Case {
        const char* route;
        std::vector<testkit::Row> rows;
        size_t rowsAnswered;
    };
    const Case cases[] = {
        {"DALURL_Color_GetAll", {}, 5},
        {"DALURL_Color_GetById", {{"id", "3"}}, 1},
        {"DALURL_IBarcode_GetAll", {{"cinvcode", "G7"}}, 75},
        {"DALURL_IBarcode_GetAll", {}, 3000},
    };
    for (const Case& k : cases) {
        const HttpReply first = Read(k.route, k.rows), kept = Read(k.route, k.rows);
        std::vector<testkit::Row> unknown = k.rows;
        unknown.emplace_back("NotAColumn", "1");
        const HttpReply fresh = Read(k.route, unknown);
        ASSERT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(kept.body, first.body) << k.route;
        EXPECT_EQ(fresh.body, first.body) << k.route;
        TDataSet ds;
        ds.SetData(kept.Packet("ds0"));
        EXPECT_EQ(static_cast<size_t>(ds.RecordCount()), k.rowsAnswered) << k.route;
    }
}

// The customers of an area are those of the area and of its sub-types, found by the areas' codes: an area moved
// under another in the area window (its code changed) brings its customers into the other's list at the next
// read, although no customer row changed.
TEST_P(MasterReads, AListThatLooksIntoAnotherTableFollowsItsWrites) {
    auto c = server_->db().Connect();
    c->Execute("INSERT INTO Area (AreaId, cArCode, CArName) VALUES (1, '01', '华东'), (2, '02', '华南'), (3, '0201', '广东')");
    c->Execute("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, AreaID, IsClosed) VALUES "
               "(1, 'C1', '上海店', 1, 0), (2, 'C2', '南宁店', 2, 0), (3, 'C3', '广州店', 3, 0)");
    const auto customers = [&](const std::string& area) {
        return Column("DALURL_Customer_GetAll", {{"areaid", area}}, "cCusCode");
    };
    TDataSet structure;
    structure.SetData(Read("DALURL_Area_GetAll").Packet("ds0"));
    const auto moveArea = [&](int64_t id, const std::string& code) {
        const TDataPacket row = testkit::RowsPacket(structure, {{{"AreaId", Value(id)}, {"cArCode", Value(code)}}});
        const HttpReply r = server_->Post("DALURL_Area_InsertOrUpdate", {}, admin_, {{"ds0", row}});
        EXPECT_EQ(r.status, 200) << r.body;
    };
    using Codes = std::vector<std::string>;
    ASSERT_EQ(customers("1"), Codes{"C1"});
    ASSERT_EQ(customers("2"), (Codes{"C2", "C3"}));
    moveArea(2, "0102");   // 华南 becomes a sub-type of 华东; 广东 stays where it was
    EXPECT_EQ(customers("1"), (Codes{"C1", "C2"}));
    EXPECT_EQ(customers("2"), Codes{"C2"});
    moveArea(3, "010201");   // 广东 follows under 华南
    EXPECT_EQ(customers("1"), (Codes{"C1", "C2", "C3"}));
    EXPECT_EQ(customers("2"), (Codes{"C2", "C3"}));
}

// Every table an entity's reads answer is master data whose every write moves its version (a trigger of the
// service's own, for every kind of row change), and a migration moves them all.
TEST_P(MasterReads, EveryMasterTableHasAVersionThatItsWritesMove) {
    const auto& tables = schema::MasterDataTables();
    const auto isMaster = [&](const std::string& table) {
        for (const std::string& t : tables)
            if (wire::EqualsNoCase(t, table)) return true;
        return false;
    };
    for (const entities::EntityDef& e : entities::Definitions())
        if (e.ops & (entities::GetAll | entities::GetById)) {
            EXPECT_TRUE(isMaster(e.table)) << e.table;
        }
    const bool pg = GetParam() == testkit::TestDb::Kind::PostgreSQL;
    for (const std::string& t : tables) {
        const std::string name = wire::ToLowerAscii(t);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_master_version WHERE name = '" + name + "'"), 1) << t;
        EXPECT_EQ(Count(pg ? "SELECT COUNT(*) FROM pg_trigger WHERE tgname = '" + name + "_master_changed'"
                           : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '" + name +
                                 "_master_changed_%'"),
                  pg ? 1 : 3)
            << t;
    }
    const auto versions = [&] { return Count("SELECT SUM(v) FROM dumo_master_version"); };
    const int64_t before = versions();
    server_->db().Connect()->Execute("DELETE FROM dumo_migrations WHERE version = 64");
    schema::Migrate(*server_->db().Connect());
    EXPECT_EQ(versions(), before + static_cast<int64_t>(tables.size()));
}

// The kept answers stay within their room however the reads' keys and answers are shaped: a key is as long as
// the request's values (a client may send any it likes), so many reads of long keys and short answers must
// fill the room as surely as long answers do, the oldest leaving first.
TEST(MasterReadsRoom, ManyDistinctReadsLeaveTheKeptAnswersWithinTheRoom) {
    constexpr size_t kRoom = 256 << 10;
    struct Case {
        const char* what;
        size_t keyPadding, answerBytes;
    };
    for (const Case& c : {Case{"long keys, short answers", 4096, 16}, Case{"short keys, long answers", 0, 4096},
                          Case{"short keys, short answers", 0, 16}}) {
        SCOPED_TRACE(c.what);
        entities::MasterReads reads(std::chrono::milliseconds(0), kRoom, kRoom);
        const auto key = [&](int i) {
            return "DALURL_Color_GetById\nid=" + std::to_string(i) + "\nnote=" + std::string(c.keyPadding, 'x');
        };
        constexpr int kReads = 4000;
        for (int i = 0; i < kReads; ++i)
            reads.Keep(key(i), 1, std::make_shared<const std::string>(c.answerBytes, 'A'));
        EXPECT_LE(reads.HeldBytes(), kRoom);
        // each entry costs at least its key and answer: the room holds fewer than it has seen, the latest kept
        EXPECT_EQ(reads.Find(key(0), 1), nullptr);
        EXPECT_NE(reads.Find(key(kReads - 1), 1), nullptr);
    }
    // a key longer than the whole room is not kept at all
    entities::MasterReads reads(std::chrono::milliseconds(0), kRoom, kRoom);
    const std::string huge = "DALURL_Color_GetById\nnote=" + std::string(kRoom, 'x');
    reads.Keep(huge, 1, std::make_shared<const std::string>("A"));
    EXPECT_EQ(reads.Find(huge, 1), nullptr);
    EXPECT_EQ(reads.HeldBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, MasterReads, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
