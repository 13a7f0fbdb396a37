// The storage layer on every backend: migrations, case rules, typed values, parameters, transactions,
// the guard and the pool.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "bills/BillKind.h"
#include "core/DateTime.h"
#include "core/HeapPolicy.h"
#include "core/TextUtil.h"
#include "Eventually.h"
#include "FreshDatabase.h"
#include "SanitizerHeap.h"
#include <libpq-fe.h>
#include <sqlite3.h>

#include "server/db/BulkInsert.h"
#include "server/db/ConnectionPool.h"
#include "server/db/ParamSql.h"
#include "server/db/PostgresConnection.h"
#include "server/db/RowStream.h"
#include "server/db/SqliteConnection.h"
#include "server/db/StorageTypes.h"
#include "server/documents/StockPosting.h"
#include "server/procs/reports.h"
#include "server/schema/Migrations.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"

using db::Access;
using db::DbError;

namespace {

class Storage : public ::testing::TestWithParam<std::string> {
protected:
    testdb::FreshDatabase fresh{GetParam(), true, db::kSpareConnections};   // the pools as the service keeps them
    std::shared_ptr<db::Connection> c = fresh.Connect();

    int64_t Count(const std::string& sql, const db::Params& p = {}) {
        return c->Query(sql, p).rows.at(0).at(0).AsInteger();
    }
    // A new PostgreSQL connection of a pool that has run these statements (each with its one parameter @k, the last
    // the latest), not yet readied.
    std::unique_ptr<db::PostgresConnection> ToReady(const std::vector<std::string>& ran) {
        db::PostgresConnection::Options options;
        options.recent = std::make_shared<db::RecentStatements>(8);
        {
            db::PostgresConnection used(fresh.url(), catalog_, options);
            catalog_.Load(used.handle());
            for (const std::string& sql : ran) used.Query(sql, {{"k", Value(0)}});
        }
        return std::make_unique<db::PostgresConnection>(fresh.url(), catalog_, options);
    }
    DbError::Kind ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const DbError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no DbError";
        return DbError::Kind::Other;
    }

private:
    db::PgCatalog catalog_;
};

TEST_P(Storage, MigrationsRunOnceAndAgainChangeNothing) {
    const int last = schema::AllMigrations().back().version;
    EXPECT_EQ(schema::AppliedVersion(*c), last);
    const int64_t options = Count("SELECT COUNT(*) FROM toption");
    const int64_t lists = Count("SELECT COUNT(*) FROM tblList");
    EXPECT_GT(options, 0);
    EXPECT_GT(lists, 0);
    c.reset();
    fresh.database().Migrate();
    fresh.Reopen();
    fresh.database().Migrate();
    c = fresh.Connect();
    EXPECT_EQ(schema::AppliedVersion(*c), last);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM toption"), options);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tblList"), lists);
    // One row per migration, each applied once (the numbers may leave gaps).
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_migrations"), static_cast<int64_t>(schema::AllMigrations().size()));
}

// A migration whose number is below one already applied (numbers are taken in parallel work) still runs.
TEST_P(Storage, AMigrationBelowTheHighestAppliedStillRuns) {
    c->Execute("UPDATE purview SET cPurviewName = 'x' WHERE PurviewID = 20");
    c->Execute("DELETE FROM dumo_migrations WHERE version = 20");
    c->Execute("INSERT INTO dumo_migrations (version, name) VALUES (999, 'from a newer build')");
    c.reset();
    fresh.database().Migrate();
    c = fresh.Connect();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_migrations WHERE version = 20"), 1);
    EXPECT_EQ(c->Query("SELECT cPurviewName FROM purview WHERE PurviewID = 20").rows.at(0).at(0).AsString(), "损溢单新增");
}

// A database made before the allocation's compact layout keeps its allocation rows through the rebuild, and the
// rebuilt key still refuses a second row for one store and size.
TEST_P(Storage, AllocationRowsKeptWhenTheirTableIsMadeCompact) {
    const bool pg = c->backend() == db::Backend::PostgreSQL;
    c->Execute("DROP TABLE allotd");
    for (const std::string& sql : schema::CreateTableSql(*schema::FindTable("allotd"), c->backend())) c->Execute(sql);
    const std::string row = "INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) VALUES ";
    c->Execute(row + "(1, 7, 'D000001', 2, 3, 4, 5), (1, 7, 'D000001', 2, 3, 5, 0), (1, 8, 'D000002', 2, 9, 4, 1.5)");
    c->Execute("DELETE FROM dumo_migrations WHERE version = 35");
    c.reset();
    fresh.database().Migrate();
    c = fresh.Connect();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM allotd"), 3);
    EXPECT_EQ(c->Query("SELECT SUM(inum) FROM allotd WHERE billid = 7 AND cinvcode = 'D000001'").rows.at(0).at(0).AsFloat(), 5);
    EXPECT_EQ(Count(pg ? "SELECT COUNT(*) FROM information_schema.columns WHERE table_name = 'allotd' AND column_name = "
                         "'cinvcode' AND data_type = 'character varying'"
                       : "SELECT COUNT(*) FROM sqlite_master WHERE name = 'allotd' AND sql LIKE '%WITHOUT ROWID%'"),
              1);
    EXPECT_EQ(ErrorOf([&] { c->Execute(row + "(1, 7, 'D000001', 2, 3, 4, 1)"); }), DbError::Kind::Constraint);
}

// A database made before the size rows moved into their key keeps every size row of every bill family through the
// move; the movements' own index is gone, the key still refuses a second row for one line and size, and a bill's
// size rows are still read through the key alone.
TEST_P(Storage, SizeRowsKeptWhenTheyMoveIntoTheirKey) {
    const bool pg = c->backend() == db::Backend::PostgreSQL;
    for (const bills::BillKind& k : bills::BillKinds()) {
        const std::string table = k.sizes();
        c->Execute("DROP TABLE " + table);
        for (const std::string& sql : schema::CreateTableSql(*schema::FindTable(table), c->backend())) c->Execute(sql);
        c->Execute("CREATE INDEX ix_" + table + "_moves ON " + table + " (" + k.key + ", itemno, sizeid, inum)");
        c->Execute("INSERT INTO " + table + " (" + k.key + ", itemno, sizeid, inum) VALUES (1, 1, 2, 3), (1, 1, 3, 0), "
                   "(2, 4, 2, 1.5)");
    }
    c->Execute("DELETE FROM dumo_migrations WHERE version = 91");
    c.reset();
    fresh.database().Migrate();
    c = fresh.Connect();
    for (const bills::BillKind& k : bills::BillKinds()) {
        const std::string table = k.sizes();
        SCOPED_TRACE(table);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM " + table), 3);
        EXPECT_EQ(c->Query("SELECT SUM(inum) FROM " + table + " WHERE " + k.key + " = 1").rows.at(0).at(0).AsFloat(), 3);
        EXPECT_EQ(Count(pg ? "SELECT COUNT(*) FROM pg_indexes WHERE tablename = '" + LowerAscii(table) + "'"
                           : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table + "'"),
                  pg ? 1 : 0);
        EXPECT_EQ(Count(pg ? "SELECT COUNT(*) FROM pg_indexes WHERE tablename = '" + LowerAscii(table) +
                                 "' AND indexdef LIKE '%INCLUDE (inum)%'"
                           : "SELECT COUNT(*) FROM sqlite_master WHERE name = '" + table + "' AND sql LIKE '%WITHOUT ROWID%'"),
                  1);
        EXPECT_EQ(ErrorOf([&] { c->Execute("INSERT INTO " + table + " (" + k.key + ", itemno, sizeid, inum) VALUES (1, 1, 2, 9)"); }),
                  DbError::Kind::Constraint);
    }
}

// A migration that meets another service's transaction taking the same tables in the other order (a save writing
// two kinds of size rows while the size rows move into their key) is ended by the server as a deadlock: it is run
// again once the other transaction is over, and lands whole.
TEST_P(Storage, AMigrationEndedAsADeadlockIsRunAgain) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "SQLite lets one writer in at a time";
    const std::string first = bills::BillKinds().front().sizes(), last = bills::BillKinds().back().sizes();
    c->Execute("DELETE FROM dumo_migrations WHERE version = 91");
    auto other = fresh.Connect();
    db::Transaction saving(*other);
    other->Execute("LOCK TABLE " + last + " IN ROW EXCLUSIVE MODE");
    std::string failed;
    std::thread migrating([&] {
        try {
            fresh.database().Migrate();
        } catch (const std::exception& e) {
            failed = e.what();
        }
    });
    // The migration has the first table and waits for the last: the save then asks for the first.
    const auto waiting = [&] {
        return Count("SELECT COUNT(*) FROM pg_locks WHERE relation = CAST(@t AS regclass) AND NOT granted",
                     {{"t", LowerAscii(last)}});
    };
    for (int i = 0; i < 3000 && waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(waiting(), 1);
    other->Execute("LOCK TABLE " + first + " IN ROW EXCLUSIVE MODE");
    saving.Commit();
    migrating.join();
    EXPECT_EQ(failed, "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_migrations WHERE version = 91"), 1);
}

// The sale windows' line price of the store's price type is captioned as the sale price, not as the discounted
// price it is not (the amount takes the discount, the price does not): a database seeded with the old caption is
// corrected, a caption the shop chose itself is kept.
TEST_P(Storage, TheLineSalePriceIsCaptionedAsTheSalePrice) {
    const auto caption = [&](const char* list) {
        return c->Query("SELECT faDispName FROM tblfa WHERE faListName = @l AND LOWER(faFieldName) = 'isprice'",
                        {{"l", list}}).rows.at(0).at(0).AsString();
    };
    EXPECT_EQ(caption("Core_Sell"), "售价");
    c->Execute("UPDATE tblfa SET faDispName = '折后价' WHERE faListName = 'Core_Sell' AND LOWER(faFieldName) = 'isprice'");
    c->Execute("UPDATE tblfa SET faDispName = '零售价' WHERE faListName = 'Core_SellBack' AND LOWER(faFieldName) = 'isprice'");
    c->Execute("DELETE FROM dumo_migrations WHERE version = 32");
    c.reset();
    fresh.database().Migrate();
    c = fresh.Connect();
    EXPECT_EQ(caption("Core_Sell"), "售价");
    EXPECT_EQ(caption("Core_SellBack"), "零售价");
}

// The receipt voucher as first shipped asked for the sale's received amount, which a receipt's data does not
// have, and could not be printed: a database holding that template gets the receipt's total in its place, a
// voucher the shop redesigned keeps its own fields.
TEST_P(Storage, TheShippedReceiptVoucherPrintsTheReceiptsTotal) {
    const std::string old = "<Text>收款金额：[M.收款金额]</Text>", own = "<Text>实收：[M.现金收款]</Text>";
    const auto add = [&](const std::string& name, const std::string& tpl) {
        c->Execute("INSERT INTO report (ReportCId, Name, ReportClass, template, IsTicket, IsDefaultTicket, IFlag) "
                   "VALUES (0, @n, @c, @t, 0, 0, 0)",
                   {{"n", name}, {"c", std::string("收款单")}, {"t", Value(Bytes{tpl})}});
    };
    add("旧收款单", old);
    add("自己的收款单", own);
    c->Execute("DELETE FROM dumo_migrations WHERE version = 64");
    c.reset();
    fresh.database().Migrate();
    c = fresh.Connect();
    const auto stored = [&](const char* name) {
        return c->Query("SELECT template FROM report WHERE Name = @n", {{"n", std::string(name)}}).rows.at(0).at(0).AsBytes();
    };
    EXPECT_EQ(stored("旧收款单"), "<Text>收款金额：[M.金额]</Text>");
    EXPECT_EQ(stored("自己的收款单"), own);
}

// The sale tickets as first shipped totalled their size rows, each share of a line rounded by itself, and could
// print a total fen away from the sale's amount: a database holding them gets the tickets as shipped now, whose
// total is the sale's amount. A sum over a group of rows, and a template of another class, keep their own.
TEST_P(Storage, StoredSaleTicketsTotalTheSaleAmount) {
    const std::string sum = "[SUM(M2.imoney)]", amount = "[M.金额]";
    const auto add = [&](const std::string& name, const std::string& reportClass, const std::string& tpl) {
        c->Execute("INSERT INTO report (ReportCId, Name, ReportClass, template, IsTicket, IsDefaultTicket, IFlag) "
                   "VALUES (0, @n, @c, @t, 1, 0, 0)",
                   {{"n", name}, {"c", reportClass}, {"t", Value(Bytes{tpl})}});
    };
    std::vector<std::pair<std::string, std::string>> tickets;   // the stored name and the ticket as shipped now
    for (const procs::StarterReport& r : procs::StarterReports()) {
        const std::string now(r.bytes);
        const size_t at = now.find(amount);
        if (r.reportClass != std::string("销售单报表") || !r.isTicket) continue;
        ASSERT_NE(at, std::string::npos) << r.file;
        std::string first = now;
        first.replace(at, amount.size(), sum);
        tickets.emplace_back(std::string("旧") + r.name, now);
        add(tickets.back().first, r.reportClass, first);
    }
    ASSERT_EQ(tickets.size(), 2u);
    const std::string grouped = "<Band type=\"GroupFooter\" height=\"5\" dataset=\"M2\"><Text>小计 " + sum + "</Text></Band>"
                                "<Band type=\"Footer\" height=\"5\" dataset=\"M2\"><Text>合计 " + sum + "</Text></Band>";
    const std::string returned = "<Band type=\"Footer\" height=\"5\" dataset=\"M2\"><Text>" + sum + "</Text></Band>";
    add("分组小票", "销售单报表", grouped);
    add("退货小票", "销售退货单报表", returned);
    c->Execute("DELETE FROM dumo_migrations WHERE version = 94");
    c.reset();
    fresh.database().Migrate();
    c = fresh.Connect();
    const auto stored = [&](const std::string& name) {
        return c->Query("SELECT template FROM report WHERE Name = @n", {{"n", name}}).rows.at(0).at(0).AsBytes();
    };
    for (const auto& [name, now] : tickets) EXPECT_EQ(stored(name), now) << name;
    EXPECT_EQ(stored("分组小票"), "<Band type=\"GroupFooter\" height=\"5\" dataset=\"M2\"><Text>小计 " + sum + "</Text></Band>"
                                  "<Band type=\"Footer\" height=\"5\" dataset=\"M2\"><Text>合计 " + amount + "</Text></Band>");
    EXPECT_EQ(stored("退货小票"), returned);
}

// Sales and returns keep their balances as the customer's account stands, negative when the customer owes. A
// database at a version from before they were ever turned keeps its rows as stored; one at a version after they
// were stored turned (what the customer owes) gets them back; a bill without balances keeps none, and migrating
// again turns nothing.
TEST_P(Storage, StoredBillBalancesStandAsTheCustomersAccount) {
    const auto version = [](const char* name) {
        for (const auto& m : schema::AllMigrations())
            if (m.name == name) return m.version;
        ADD_FAILURE() << "no migration " << name;
        return 0;
    };
    const int turned = version("customer balances on sales and returns signed as what the customer owes");
    const int turnedBack = version("customer balances on sales and returns negative when the customer owes");
    ASSERT_LT(turned, turnedBack);
    const struct {
        const char* what;
        std::vector<int> missing;       // the migrations the database has not had: it has had every other
        const char *sale, *saleReturn;  // stored iQK, ITotalMoney, IRecieveMoney, IEndMoney
    } cases[] = {
        {"never turned", {turned, turnedBack}, "-20, -150, 50, -100", "0, 40, 10, 30"},
        {"stored turned", {turnedBack}, "20, 150, 50, 100", "0, -40, 10, -30"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        testdb::FreshDatabase old{GetParam()};
        {
            auto oc = old.Connect();
            for (const int v : k.missing) oc->Execute("DELETE FROM dumo_migrations WHERE version = @v", {{"v", v}});
            ASSERT_EQ(oc->Query("SELECT COUNT(*) FROM dumo_migrations").rows.at(0).at(0).AsInteger(),
                      static_cast<int64_t>(schema::AllMigrations().size() - k.missing.size()));
            oc->Execute(std::string("INSERT INTO sell (cCode, iQK, ITotalMoney, IRecieveMoney, IEndMoney) VALUES ('XS-1', ") +
                        k.sale + ")");
            oc->Execute("INSERT INTO sell (cCode) VALUES ('XS-2')");
            oc->Execute(std::string("INSERT INTO sellback (cCode, iQK, ITotalMoney, IRecieveMoney, IEndMoney) VALUES "
                                    "('XT-1', ") + k.saleReturn + ")");
        }
        old.database().Migrate();
        old.database().Migrate();
        auto oc = old.Connect();
        EXPECT_EQ(oc->Query("SELECT COUNT(*) FROM dumo_migrations").rows.at(0).at(0).AsInteger(),
                  static_cast<int64_t>(schema::AllMigrations().size()));
        const auto stored = [&](const char* table, const char* code) {
            const db::ResultSet rs = oc->Query(std::string("SELECT iQK, ITotalMoney, IRecieveMoney, IEndMoney FROM ") +
                                                   table + " WHERE cCode = @c",
                                               {{"c", std::string(code)}});
            std::string text;
            for (const Value& v : rs.rows.at(0)) text += (v.IsNull() ? std::string("null") : v.AsCurrency().ToString()) + " ";
            return text;
        };
        EXPECT_EQ(stored("sell", "XS-1"), "-20 -150 50 -100 ") << "a sale that left the customer owing 100";
        EXPECT_EQ(stored("sell", "XS-2"), "null null null null ");
        EXPECT_EQ(stored("sellback", "XT-1"), "0 40 10 30 ") << "a return that left 30 owed to the customer";
    }
}

// The closed months are read from each closing's own row: a month closed before that row was written gets it
// from the migration (once, with the snapshot's memo), a month closed with it keeps its one; the last closed
// month, the one before a given month and the list then follow the closings, also after an un-closing.
TEST_P(Storage, ClosedMonthsAreReadFromTheClosingsOwnRows) {
    const std::string row = "INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) VALUES ";
    c->Execute(row + "('2025.11', 1, 'A1', 7, 1, 4, 'a'), ('2025.11', 0, '', 0, 0, 0, 'a'), "
                     "('2025.12', 1, 'A1', 7, 1, 5, 'b'), ('2025.12', 2, 'B2', 0, 1, 6, 'b')");
    // before the migration, the month without its row is not closed
    EXPECT_EQ(documents::StockPosting::LastClosedMonth(*c), "2025.11");
    // The migration alone, on this connection: the pool warms a spare connection meanwhile by planning the
    // latest statements (the inserts above among them) in one transaction, which the migrations' lock on their
    // own table would deadlock with.
    const auto& all = schema::AllMigrations();
    const auto closings = std::find_if(all.begin(), all.end(), [](const schema::Migration& m) { return m.version == 38; });
    ASSERT_NE(closings, all.end());
    closings->apply(*c);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Stock WHERE CInvCode = ''"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Stock WHERE CInvCode <> ''"), 3);
    auto months = [&] {
        std::vector<std::string> out;
        for (const auto& r : documents::StockPosting::ClosedMonths(*c).rows) out.push_back(r[0].AsString() + " " + r[1].AsString());
        return out;
    };
    EXPECT_EQ(months(), (std::vector<std::string>{"2025.11 a", "2025.12 b"}));
    struct Case {
        std::string before, last;
    };
    for (const Case& k : {Case{"", "2025.12"}, Case{"2026.01", "2025.12"}, Case{"2025.12", "2025.11"}, Case{"2025.11", ""}})
        EXPECT_EQ(documents::StockPosting::LastClosedMonth(*c, k.before), k.last) << "before [" << k.before << "]";

    auto unclose = [&] {
        db::Transaction tx(*c);
        documents::StockPosting::UncloseLastMonth(*c);
        tx.Commit();
    };
    unclose();
    EXPECT_EQ(documents::StockPosting::LastClosedMonth(*c), "2025.11");
    EXPECT_EQ(months(), (std::vector<std::string>{"2025.11 a"}));
    unclose();
    EXPECT_EQ(documents::StockPosting::LastClosedMonth(*c), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Stock"), 0);
}

// The rights window names each right of a bill family for what the windows and the service check it for.
TEST_P(Storage, BillFamilyRightsAreNamedForWhatTheyGovern) {
    auto name = [&](int id) {
        const auto rs = c->Query("SELECT cPurviewName FROM purview WHERE PurviewID = @id", {{"id", id}});
        return rs.rows.empty() ? std::string() : rs.rows[0][0].AsString();
    };
    for (const bills::BillKind& k : bills::BillKinds()) {
        if (k.addRight == k.editRight) continue;   // one right for every write
        SCOPED_TRACE(k.route);
        EXPECT_NE(name(k.addRight).find("新增"), std::string::npos) << name(k.addRight);
        EXPECT_NE(name(k.editRight).find("修改"), std::string::npos) << name(k.editRight);
        EXPECT_NE(name(k.deleteRight).find("删除"), std::string::npos) << name(k.deleteRight);
        if (k.auditRight != k.addRight && k.auditRight != k.openRight) {
            EXPECT_NE(name(k.auditRight).find("审核"), std::string::npos) << name(k.auditRight);
        }
    }
}

TEST_P(Storage, EveryTableOfTheSchemaExistsWithItsColumnsInOrder) {
    for (const auto& t : schema::Tables()) {
        auto rs = c->Query("SELECT * FROM " + t.name + " WHERE 1 = 0");
        ASSERT_EQ(rs.columns.size(), t.columns.size()) << t.name;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            EXPECT_EQ(rs.columns[i].name, t.columns[i].name) << t.name;
            EXPECT_EQ(rs.columns[i].type, schema::FieldTypeOf(t.columns[i])) << t.name << "." << t.columns[i].name;
        }
    }
    auto rs = c->Query("SELECT * FROM purchaseds WHERE 1 = 0");
    ASSERT_EQ(rs.columns.size(), 4u);
    EXPECT_EQ(rs.columns[0].name, "PurchaseID");
    EXPECT_EQ(rs.columns[2].name, "sizeid");
    EXPECT_EQ(rs.columns[3].type, FieldType::Float);
    EXPECT_EQ(c->Query("SELECT cInvCode FROM inventory WHERE 1 = 0").columns[0].size, 50);
}

TEST_P(Storage, TextComparesWithoutRegardToCase) {
    c->Execute("INSERT INTO refdict (ClassId, RefCode, RefCaption) VALUES ('TestBillType', '7', '测试')");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM refdict WHERE ClassId = 'testbilltype'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM refdict WHERE ClassId = @c", {{"c", "TESTBILLTYPE"}}), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM refdict WHERE ClassId LIKE 'testbill%'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM refdict WHERE RefCaption = '测试'"), 1);
    c->Execute("INSERT INTO inventory (cInvCode, cInvName) VALUES ('Ab-01', 'x')");
    EXPECT_EQ(ErrorOf([&] { c->Execute("INSERT INTO inventory (cInvCode, cInvName) VALUES ('AB-01', 'y')"); }),
              DbError::Kind::Constraint);
}

TEST_P(Storage, ValuesComeBackWithTheirDeclaredTypes) {
    const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 7);
    const std::string jpeg("\xff\xd8\x00\x01\x02'\"\\", 8);
    c->Execute("INSERT INTO inventory (cInvCode, cInvName, iInvOPrice, DefaultDiscount, bClosed, PubDate, "
               "InventoryCId) VALUES (@code, @name, @price, @disc, @closed, @pub, @cat)",
               {{"code", "T1"}, {"name", "羊毛衫 'x' \"y\""}, {"price", Currency::Parse("199.9901")},
                {"disc", 0.85}, {"closed", true}, {"pub", Value::FromDateTime(when)}, {"cat", int64_t{7}}});
    c->Execute("INSERT INTO winbg (name, bmpimage) VALUES ('T1', @b)", {{"b", Bytes{jpeg}}});

    auto rs = c->Query("SELECT cInvCode, cInvName, iInvOPrice, DefaultDiscount, bClosed, PubDate, InventoryCId, "
                       "iPrice1 FROM inventory WHERE cinvcode = 't1'");
    ASSERT_EQ(rs.rows.size(), 1u);
    const auto& r = rs.rows[0];
    const FieldType want[] = {FieldType::String, FieldType::String, FieldType::Currency, FieldType::Float,
                              FieldType::Boolean, FieldType::DateTime, FieldType::Integer, FieldType::Currency};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(rs.columns[i].type, want[i]) << rs.columns[i].name;
    EXPECT_EQ(r[1].AsString(), "羊毛衫 'x' \"y\"");
    EXPECT_EQ(r[2].AsCurrency(), Currency::Parse("199.9901"));
    EXPECT_DOUBLE_EQ(r[3].AsFloat(), 0.85);
    EXPECT_EQ(r[4].kind(), Value::Kind::Bool);
    EXPECT_TRUE(r[4].AsBoolean());
    EXPECT_NEAR(r[5].AsDateTime(), when, 1.0 / 86400 / 2);
    EXPECT_EQ(r[6].AsInteger(), 7);
    EXPECT_TRUE(r[7].IsNull());

    auto b = c->Query("SELECT bmpimage FROM winbg WHERE name = 'T1'");
    EXPECT_EQ(b.columns[0].type, FieldType::Blob);
    EXPECT_EQ(b.rows.at(0)[0].AsBytes(), jpeg);

    // expression columns take their type from what they hold
    auto e = c->Query("SELECT COUNT(*) AS n, SUM(DefaultDiscount) AS s, MAX(cInvCode) || '' AS m FROM inventory");
    EXPECT_TRUE(IsIntegerType(e.columns[0].type));
    EXPECT_EQ(e.columns[1].type, FieldType::Float);
    EXPECT_EQ(e.columns[2].type, FieldType::String);
}

// Rows handed over one at a time (a report's half a million lines) make the packet the whole result would:
// the same types, whether declared or told by the rows, and a null after a value in the same column stays null.
TEST_P(Storage, RowsStreamedIntoAPacketReadAsTheWholeResultDoes) {
    for (const char* code : {"P1", "P2", "P3"})
        c->Execute("INSERT INTO pay (cCode, dDate, VendorID, iMoney, cBankName) VALUES (@c, @d, 4, @m, @b)",
                   {{"c", code}, {"d", Value::FromDateTime(EncodeDate(2026, 11, 30) + EncodeTime(9, 5, 0))},
                    {"m", Currency::Parse(code[1] == '2' ? "12.5" : "1234.0001")},
                    {"b", code[1] == '1' ? Value("工行 \"&<\"") : Value()}});
    std::string sql =
        "SELECT p.cCode, p.dDate, p.iMoney, p.VendorID, p.cBankName, p.iMoney * 2 AS twice, p.VendorID + 1 AS next, "
        "CASE WHEN p.cCode = 'P1' THEN p.cCode END AS firstOnly, CASE WHEN p.cCode = 'P2' THEN 0.5 END AS half";
    // SQLite lets one expression hold text in one row and a number in the next.
    if (GetParam() == "sqlite") sql += ", CASE WHEN p.cCode = 'P1' THEN 'x' ELSE p.VendorID END AS mixed";
    sql += " FROM pay p ORDER BY p.cCode";

    wire::PacketStream streamed;
    db::QueryRows(*c, sql, {}, streamed);
    TDataSet got, want;
    got.SetData(TDataPacket(streamed.Finish()));
    want.SetData(TDataPacket(wire::WritePacket(c->Query(sql))));
    ASSERT_EQ(got.FieldCount(), want.FieldCount());
    ASSERT_EQ(got.RecordCount(), 3);
    ASSERT_EQ(want.RecordCount(), 3);
    for (int f = 0; f < want.FieldCount(); ++f) {
        EXPECT_EQ(got.Fields(f).FieldName(), want.Fields(f).FieldName());
        EXPECT_EQ(got.Fields(f).DataType(), want.Fields(f).DataType()) << want.Fields(f).FieldName();
        EXPECT_EQ(got.Fields(f).Size(), want.Fields(f).Size()) << want.Fields(f).FieldName();
    }
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < want.FieldCount(); ++f) {
            const Value a = got.CellAt(r, f), b = want.CellAt(r, f);
            EXPECT_EQ(a.IsNull(), b.IsNull()) << r << " " << want.Fields(f).FieldName();
            EXPECT_EQ(a.AsString(), b.AsString()) << r << " " << want.Fields(f).FieldName();
        }
    EXPECT_EQ(got.CellAt(0, 7).AsString(), "P1");
    EXPECT_TRUE(got.CellAt(1, 7).IsNull());
    EXPECT_TRUE(got.CellAt(2, 4).IsNull());
}

// A streamed statement stopped part way, by its receiver giving up or by the statement failing after some rows,
// raises that error, and the connection then answers the next statement with its own rows.
TEST_P(Storage, RowsStreamStoppedPartWayLeavesTheConnectionUsable) {
    struct Receiver : db::RowStream {
        int rows = 0, stopAt = 0;
        void Begin(const std::vector<db::Column>&) override {}
        void Row(std::vector<Value>&) override {
            if (++rows == stopAt) throw std::runtime_error("receiver full");
        }
        void End(const std::vector<db::Column>&) override {}
    };
    const std::string series = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) ";
    Receiver full;
    full.stopAt = 100;
    EXPECT_THROW(db::QueryRows(*c, series + "SELECT i FROM n", {}, full), std::runtime_error);
    EXPECT_EQ(full.rows, 100);
    EXPECT_EQ(Count(series + "SELECT COUNT(*) FROM n"), 5000);

    // Only PostgreSQL raises a division by zero (SQLite answers null): here at the 4,000th row.
    if (GetParam() != "sqlite") {
        Receiver all;
        EXPECT_EQ(ErrorOf([&] { db::QueryRows(*c, series + "SELECT 1 / (4000 - i) FROM n", {}, all); }),
                  DbError::Kind::Statement);
        EXPECT_LT(all.rows, 4000);
        EXPECT_EQ(Count(series + "SELECT COUNT(*) FROM n"), 5000);
    }
    Receiver all;
    db::QueryRows(*c, series + "SELECT i FROM n", {}, all);
    EXPECT_EQ(all.rows, 5000);
}

// A statement read on a thread of its own hands its rows to the receiver on the caller's thread, a batch at a
// time, whole and in order: lists shorter than a batch, of exactly one, just over one and of many (a text
// column changes on every row, so a row's strings reused from an earlier batch would show). The receiver's
// failure, and the statement's, are raised on the caller's thread, and the connection answers again after both.
TEST_P(Storage, RowsReadAheadArriveWholeAndInOrder) {
    struct Receiver : db::RowStream {
        std::vector<std::string> rows;
        std::set<std::thread::id> threads;
        size_t stopAt = 0;
        void Begin(const std::vector<db::Column>&) override {}
        void Row(std::vector<Value>& row) override {
            threads.insert(std::this_thread::get_id());
            rows.push_back(row.at(0).AsString() + "|" + row.at(1).AsString());
            if (rows.size() == stopAt) throw std::runtime_error("receiver full");
        }
        void End(const std::vector<db::Column>&) override {}
    };
    const auto series = [](int n) {
        return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
               ") SELECT i, 'row ' || i AS name FROM n WHERE i > 0";
    };
    constexpr size_t kBatch = 16;
    for (const int count : {0, 1, 15, 16, 17, 5000}) {
        SCOPED_TRACE(count);
        const std::string sql = series(count) + (count == 0 ? " AND i < 0" : "");
        Receiver direct, relayed;
        db::QueryRows(*c, sql, {}, direct);
        db::QueryRowsAhead(*c, sql, {}, relayed, kBatch);
        EXPECT_EQ(relayed.rows, direct.rows);
        ASSERT_EQ(direct.rows.size(), static_cast<size_t>(count));
        if (count > 0) {
            EXPECT_EQ(relayed.rows.back(), std::to_string(count) + "|row " + std::to_string(count));
            EXPECT_EQ(relayed.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }

    Receiver full;
    full.stopAt = 100;
    EXPECT_THROW(db::QueryRowsAhead(*c, series(5000), {}, full, kBatch), std::runtime_error);
    EXPECT_EQ(full.rows.size(), 100u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM (" + series(5000) + ") s"), 5000);

    // Only PostgreSQL raises a division by zero: here at the 4,000th row.
    if (GetParam() != "sqlite") {
        Receiver all;
        EXPECT_EQ(ErrorOf([&] {
                      db::QueryRowsAhead(*c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                         "SELECT i, 1 / (4000 - i) FROM n", {}, all, kBatch);
                  }),
                  DbError::Kind::Statement);
        EXPECT_LT(all.rows.size(), 4000u);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM (" + series(5000) + ") s"), 5000);
    }
}

TEST_P(Storage, ParametersAreBoundByNameWithoutRegardToCaseAndNeverSpliced) {
    const std::string evil = "x'); DELETE FROM color; --";
    c->Execute("INSERT INTO color (Name, BarCode) VALUES (@Name, @code)", {{"@name", evil}, {"CODE", "01"}});
    c->Execute("INSERT INTO color (Name, BarCode) VALUES ('@name', @code)", {{"code", "02"}});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM color"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM color WHERE Name = @n OR BarCode = @n", {{"N", evil}}), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM color WHERE Name = '@name'"), 1);
    EXPECT_EQ(ErrorOf([&] { c->Query("SELECT * FROM color WHERE ColorId = @missing"); }),
              DbError::Kind::BadParameter);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM color WHERE ColorId = @id", {{"id", "1"}}), 1);
}

// A connection's prepared statements stay within their room however many distinct ones it runs: the lines of a
// save of n rows are a statement of their own for every n, and a connection serves saves of every length in a day.
// Measured by the engine: SQLite's memory for the connection's statements, the texts of the statements the
// PostgreSQL session holds prepared.
TEST_P(Storage, ManyDistinctStatementsLeaveAConnectionsStatementsWithinTheirRoom) {
    const bool sqlite = GetParam() == "sqlite";
    const auto statementBytes = [&]() -> size_t {
        if (!sqlite) return static_cast<size_t>(Count("SELECT COALESCE(SUM(LENGTH(statement)), 0) FROM pg_prepared_statements"));
        int used = 0, highest = 0;
        sqlite3_db_status(static_cast<db::SqliteConnection&>(*c).handle(), SQLITE_DBSTATUS_STMT_USED, &used, &highest, 0);
        return static_cast<size_t>(used);
    };
    const size_t room = sqlite ? db::SqliteConnection::kStatementRoom : db::PostgresConnection::kStatementRoom;
    c->Execute("CREATE TEMP TABLE lines (a INTEGER, b TEXT, c INTEGER, d INTEGER, e REAL, f TEXT, g INTEGER, h TEXT)");
    const std::vector<Value> row = {Value(1), Value("G-1"), Value(2), Value(3), Value(59.5), Value("x"), Value(4), Value()};
    size_t most = 0;
    db::Transaction tx(*c);
    for (int n = 1; n <= 300; ++n) {
        db::InsertRows(*c, "lines", {"a", "b", "c", "d", "e", "f", "g", "h"}, std::vector<std::vector<Value>>(n, row));
        most = std::max(most, statementBytes());
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM lines"), 300 * 301 / 2);
    EXPECT_LE(most, room);
}

TEST_P(Storage, InsertAnswersTheNewKeyAndRollbackUndoesEverything) {
    const int64_t a = c->Insert("INSERT INTO brand (CBraName) VALUES ('A')", {}, "BrandId");
    const int64_t b = c->Insert("INSERT INTO brand (CBraName) VALUES ('B')", {}, "BrandId");
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    {
        db::Transaction tx(*c);
        c->Execute("DELETE FROM brand");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM brand"), 0);
    }
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM brand"), 2);
    // bit columns default to 0, so "IsClosed = 0" finds rows inserted without it
    EXPECT_EQ(Count("SELECT COUNT(*) FROM brand WHERE IsClosed = 0"), 2);
    // an id of a deleted row is not handed out again
    c->Execute("DELETE FROM brand WHERE BrandId = @b", {{"b", b}});
    EXPECT_GT(c->Insert("INSERT INTO brand (CBraName) VALUES ('C')", {}, "BrandId"), b);
}

TEST_P(Storage, ReadOnlyTransactionsRefuseWrites) {
    c->Begin(Access::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { c->Execute("INSERT INTO unit (cUnName) VALUES ('件')"); }), DbError::Kind::Denied);
    c->Rollback();
    c->Execute("INSERT INTO unit (cUnName) VALUES ('件')");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM unit"), 1);
}

TEST_P(Storage, GuardedConnectionsCannotReachCredentials) {
    c->Execute("INSERT INTO operator (cUserName, cPassword) VALUES ('u1', 'secret-hash')");
    c->SetGuarded(true);
    c->Begin(Access::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { c->Query("SELECT cPassword FROM operator"); }), DbError::Kind::Denied);
    c->Rollback();
    c->Begin(Access::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { c->Query("SELECT * FROM apitoken"); }), DbError::Kind::Denied);
    c->Rollback();
    c->Begin(Access::ReadOnly);
    EXPECT_EQ(c->Query("SELECT COUNT(*) FROM color").rows.size(), 1u);
    EXPECT_EQ(ErrorOf([&] { c->Execute("DELETE FROM color"); }), DbError::Kind::Denied);
    c->Rollback();
    c->SetGuarded(false);
    EXPECT_EQ(c->Query("SELECT cPassword FROM operator").rows.at(0)[0].AsString(), "secret-hash");
}

// A service that starts while another serves the same database waits on no table the other writes: a login or
// a token change in flight (here a transaction holding both tables' write locks) does not hold it up, and it
// cannot meet those writes in a deadlock. A trigger that went missing is put back at the next start.
TEST_P(Storage, AServiceStartingBesideAServingOneWaitsOnNoTableItWrites) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "PostgreSQL locks";
    auto watcher = fresh.Connect();
    const std::string triggers =
        "SELECT COUNT(*) FROM pg_trigger WHERE NOT tgisinternal AND tgrelid IN ('operator'::regclass, "
        "'apitoken'::regclass)";
    EXPECT_EQ(watcher->Query(triggers).rows.at(0).at(0).AsInteger(), 4);
    c->Begin();
    c->Execute("UPDATE operator SET cUserName = cUserName WHERE 1 = 0");
    c->Execute("UPDATE apitoken SET ExpiresAt = ExpiresAt WHERE 1 = 0");
    std::atomic<bool> done{false};
    std::exception_ptr failed;
    std::thread starting([&] {
        try {
            fresh.database().Migrate();
        } catch (...) {
            failed = std::current_exception();
        }
        done = true;
    });
    // The start either ends or is seen waiting for one of the two tables.
    int64_t waiting = 0;
    while (!done && waiting == 0) {
        // (every test database is a copy of one, so other tests' tables have these numbers too)
        waiting = watcher->Query("SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND relation IN "
                                 "('operator'::regclass, 'apitoken'::regclass) AND database = "
                                 "(SELECT oid FROM pg_database WHERE datname = current_database())")
                      .rows.at(0).at(0).AsInteger();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    c->Rollback();
    starting.join();
    EXPECT_EQ(waiting, 0) << "the start waited for the serving one's writes";
    EXPECT_FALSE(failed);
    EXPECT_EQ(watcher->Query(triggers).rows.at(0).at(0).AsInteger(), 4);

    watcher->Execute("DROP TRIGGER operator_ends_tokens ON operator");
    fresh.database().Migrate();
    EXPECT_EQ(watcher->Query(triggers).rows.at(0).at(0).AsInteger(), 4);
    // and it still does its work: a changed password ends the operator's tokens
    watcher->Execute("INSERT INTO operator (cUserName, cPassword) VALUES ('u1', 'old')");
    const int64_t id = watcher->Query("SELECT OperatorID FROM operator WHERE cUserName = 'u1'").rows.at(0).at(0).AsInteger();
    watcher->Execute("INSERT INTO apitoken (TokenHash, OperatorID, ExpiresAt) VALUES ('h', @id, 4102444800)", {{"id", id}});
    watcher->Execute("UPDATE operator SET cPassword = 'new' WHERE OperatorID = @id", {{"id", id}});
    EXPECT_EQ(watcher->Query("SELECT COUNT(*) FROM apitoken").rows.at(0).at(0).AsInteger(), 0);
}

TEST_P(Storage, ThePoolServesConcurrentWritersWithoutLosingARow) {
    c.reset();
    constexpr int kThreads = 8, kEach = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    auto conn = fresh.database().Acquire();
                    db::Transaction tx(*conn);
                    conn->Execute("INSERT INTO NextKey (profix, month, inknextkey) VALUES (@p, @m, @k)",
                                  {{"p", std::string(1, static_cast<char>('A' + t))}, {"m", std::to_string(i)}, {"k", i}});
                    tx.Commit();
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    c = fresh.Connect();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NextKey"), kThreads * kEach);
}

// PostgreSQL's bulk stream: text with tabs, newlines and backslashes arrives as it was; a stream that breaks a
// key fails as a whole inside its transaction, and the connection answers the next statement.
TEST_P(Storage, RowsCopiedInArriveWholeOrNotAtAll) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "a PostgreSQL stream";
    auto* stream = dynamic_cast<db::PostgresConnection*>(c.get());
    ASSERT_NE(stream, nullptr);
    auto& pg = *stream;
    c->Execute("CREATE TABLE copy_probe (k integer PRIMARY KEY, t text, n double precision)");
    const std::string text = "a\tb\nc\\d\re";
    std::string rows = "1\t";
    db::AppendCopyText(rows, text);
    rows += "\t0.1\n2\t\\N\t-3\n";
    {
        db::Transaction tx(*c);
        pg.CopyIn("COPY copy_probe (k, t, n) FROM STDIN", rows);
        tx.Commit();
    }
    const db::ResultSet rs = c->Query("SELECT t, n FROM copy_probe ORDER BY k");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(rs.rows[0][0].AsString(), text);
    EXPECT_EQ(rs.rows[0][1].AsFloat(), 0.1);
    EXPECT_TRUE(rs.rows[1][0].IsNull());

    {
        db::Transaction tx(*c);
        c->Execute("INSERT INTO copy_probe (k, t, n) VALUES (3, 'kept only if committed', 0)");
        EXPECT_EQ(ErrorOf([&] { pg.CopyIn("COPY copy_probe (k, t, n) FROM STDIN", "4\tx\t1\n1\ty\t2\n"); }),
                  DbError::Kind::Constraint);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM copy_probe"), 2);
}

// Rows made while they are sent: a row the server refuses early or late among several pieces, or the writer's own
// failure part way, ends the copy with none of its rows kept and raises the failure (the writer's as it was), and
// the connection answers its next statement; so does one whose reader of rows copied out fails part way. Each
// copy runs alone, so that no rollback after it is what brings its session out of the copy.
TEST_P(Storage, AStreamThatFailsPartWayIsEndedAndTheConnectionAnswersTheNext) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "a PostgreSQL stream";
    auto& pg = dynamic_cast<db::PostgresConnection&>(*c);
    c->Execute("CREATE TABLE copy_probe (k integer PRIMARY KEY, t text)");
    constexpr int kRows = 200000;   // about 5 MB of rows
    struct Case {
        const char* what;
        int doubled, failing;   // the row that repeats key 1, the one the writer fails at (0: none)
        int64_t kept;           // rows in the table after it
    };
    const Case cases[] = {{"refused early", 2, 0, 0},
                          {"refused late", kRows - 5, 0, 0},
                          {"writer fails", 0, kRows / 2, 0},
                          {"whole", 0, 0, kRows}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string failure;
        try {
            pg.CopyIn("COPY copy_probe (k, t) FROM STDIN", [&](db::CopySink& sink) {
                for (int row = 1; row <= kRows; ++row) {
                    if (row == k.failing) throw std::runtime_error("writer failed");
                    sink.Rows() += std::to_string(row == k.doubled ? 1 : row) + "\ta row's text of some length\n";
                    sink.RowsMade();
                }
            });
        } catch (const DbError& e) {
            failure = e.kind() == DbError::Kind::Constraint ? "refused" : e.what();
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, k.doubled ? "refused" : k.failing ? "writer failed" : "");
        EXPECT_TRUE(pg.Healthy());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM copy_probe WHERE k > @k", {{"k", 0}}), k.kept);
    }

    int64_t read = 0;
    std::string failure;
    try {
        pg.CopyOut("COPY (SELECT k, t FROM copy_probe ORDER BY k) TO STDOUT", [&](std::string_view row) {
            if (++read == kRows / 2) throw std::runtime_error("reader failed");
            EXPECT_EQ(row, std::to_string(read) + "\ta row's text of some length");
        });
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    EXPECT_EQ(failure, "reader failed");
    EXPECT_EQ(read, kRows / 2);
    EXPECT_TRUE(pg.Healthy());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM copy_probe WHERE k > @k", {{"k", 0}}), kRows);
}

// A stream whose session the server ends part way (terminated), or that the stopping service cuts short, returns
// at once in either direction with the failure that says so: the connection lost, or the service stopping. A
// stopped one is out of its copy and answers the next statement; an ended one is not taken for healthy.
TEST_P(Storage, AStreamEndedByTheServerOrTheStoppingServiceReturnsWithTheFailureThatSaysSo) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "a PostgreSQL stream";
    c->Execute("CREATE TABLE copy_probe (k integer PRIMARY KEY, t text)");
    // 46 MB read out: far more than the sockets between the two sides hold, so the server is still sending when its
    // session is ended.
    c->Execute("INSERT INTO copy_probe SELECT k, repeat('a row''s text of some length ', 8) FROM generate_series(1, 200000) k");
    constexpr int kRows = 200000, kEndAt = 50000;
    std::atomic<bool> stopping{false};
    db::LiveConnections live(stopping);
    db::PgCatalog catalog;
    struct Case {
        const char* what;
        bool in;        // COPY FROM STDIN, else TO STDOUT
        bool stop;      // the service stops, else the session is terminated
        DbError::Kind kind;
        int rows = kRows, endAt = kEndAt;   // rows streamed, and the one at which it is ended
    };
    // A thousand rows read out are all on their way, the server done with them, before the first is read: the
    // service stopping then takes no more of them all the same.
    const Case cases[] = {{"in, terminated", true, false, DbError::Kind::Connection},
                          {"out, terminated", false, false, DbError::Kind::Connection},
                          {"in, stopping", true, true, DbError::Kind::Stopped},
                          {"out, stopping", false, true, DbError::Kind::Stopped},
                          {"out of a few rows, all sent, stopping", false, true, DbError::Kind::Stopped, 1000, 10}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        stopping = false;
        db::PostgresConnection::Options options;
        options.live = &live;
        db::PostgresConnection s(fresh.url(), catalog, options);
        const int pid = PQbackendPID(s.handle());
        const auto end = [&] {
            if (k.stop) {
                stopping = true;
                live.CancelAll();
            } else {
                c->Query("SELECT pg_terminate_backend(@p, 5000)", {{"p", pid}});
            }
        };
        int made = 0;
        const DbError::Kind kind = ErrorOf([&] {
            if (!k.in) {
                s.CopyOut("COPY (SELECT k, t FROM copy_probe WHERE k <= " + std::to_string(k.rows) +
                              " ORDER BY k) TO STDOUT",
                          [&](std::string_view) {
                              if (++made == k.endAt) end();
                          });
                return;
            }
            s.CopyIn("COPY copy_probe (k, t) FROM STDIN", [&](db::CopySink& sink) {
                for (int row = 1; row <= k.rows; ++row, ++made) {
                    if (row == k.endAt) end();
                    sink.Rows() += std::to_string(kRows + row) + "\ta row's text of some length\n";
                    sink.RowsMade();
                }
            });
        });
        EXPECT_EQ(kind, k.kind);
        // A stream read out stops part way (a stopping service's at once); one written in is made to its end (the
        // server's failure is read when it ends), and returning at all is what shows it did not hang.
        if (!k.in) {
            EXPECT_LT(made, k.rows);
        }
        if (!k.in && k.stop) {
            EXPECT_EQ(made, k.endAt);
        }
        EXPECT_GE(made, k.endAt - 1);
        EXPECT_EQ(s.Healthy(), k.stop);
        stopping = false;
        if (k.stop) {
            EXPECT_EQ(s.Query("SELECT COUNT(*) FROM copy_probe").rows.at(0).at(0).AsInteger(), kRows);
        }
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM copy_probe"), kRows);
}

// What the store's connections hold now: PostgreSQL's sessions of this database, SQLite's the heap in use (each
// connection's schema, statements and pages; its descriptors outlive it while the file is locked by another).
double HeldByConnections(db::Connection& c) {
    if (c.backend() == db::Backend::PostgreSQL)
        return static_cast<double>(
            c.Query("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()").rows.at(0).at(0).AsInteger());
    return static_cast<double>(mallinfo2().uordblks);
}

// Connections opened by a burst of calls are closed once idle for their time, down to the few a pool keeps, and
// calls after that are served on connections opened afresh, in the service's pool and the client SQL's.
TEST_P(Storage, ConnectionsOfABurstAreClosedOnceIdleAndLaterCallsAreServed) {
    using namespace std::chrono_literals;
    fresh.database().CloseIdleAfter(300ms, 1);
    const int64_t colours = Count("SELECT COUNT(*) FROM color");
    const auto burst = [&] {
        std::vector<std::shared_ptr<db::Connection>> held;
        for (int i = 0; i < 8; ++i) {
            held.push_back(i % 2 ? fresh.database().Acquire() : fresh.database().AcquireClient());
            EXPECT_EQ(held.back()->Query("SELECT COUNT(*) FROM color").rows.at(0).at(0).AsInteger(), colours);
        }
    };
    std::this_thread::sleep_for(500ms);   // the spare ones opened
    if (c->backend() == db::Backend::SQLite && kHeapIsTheSanitizers) {
        // What SQLite's connections hold is read from the C library's heap, which the sanitizer replaces: only the
        // calls after the idle connections' time are checked.
        burst();
        std::this_thread::sleep_for(1s);
        burst();
        return;
    }
    const double before = HeldByConnections(*c);
    burst();
    const double afterBurst = HeldByConnections(*c);
    ASSERT_GT(afterBurst, before) << "the burst opened no connection";
    double now = afterBurst;
    for (int i = 0; i < 100 && now - before > (afterBurst - before) / 2; ++i) {
        std::this_thread::sleep_for(50ms);
        now = HeldByConnections(*c);
    }
    EXPECT_LE(now - before, (afterBurst - before) / 2)
        << "the burst's idle connections stay open: " << before << " before it, " << afterBurst << " after, " << now
        << " a while later";
    burst();
}

// A session's first statement on a table reads the table's catalogue into that session: a new connection of a
// PostgreSQL pool does it before it is handed out, for the statements the pool's connections prepared last. Its
// first caller then sends each of them as one statement, with no preparation, and planning a write ran nothing.
TEST_P(Storage, NewPooledConnectionsComeWithTheLatestStatementsReady) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "PostgreSQL sessions";
    c->Execute("CREATE TABLE warm_probe (k integer PRIMARY KEY, t text)");
    const std::string read = "SELECT t FROM warm_probe WHERE k = @k";
    const std::string write = "INSERT INTO warm_probe (k, t) VALUES (@k, @t)";
    c->Execute(write, {{"k", Value(1)}, {"t", Value("a")}});
    EXPECT_EQ(c->Query(read, {{"k", Value(1)}}).rows.size(), 1u);

    // Connections held one after another: the idle ones made before these statements prepare them when first
    // asked; the ones the pool readies meanwhile have them ready.
    std::vector<std::shared_ptr<db::Connection>> held;
    db::PostgresConnection* ready = nullptr;
    for (int i = 0; i < 12 && !ready; ++i) {
        held.push_back(fresh.database().Acquire());
        auto& pg = static_cast<db::PostgresConnection&>(*held.back());
        const int64_t before = pg.StatementsSent();
        EXPECT_EQ(pg.Query(read, {{"k", Value(1)}}).rows.at(0).at(0).AsString(), "a");
        if (pg.StatementsSent() - before == 1) ready = &pg;
        else std::this_thread::sleep_for(std::chrono::milliseconds(200 * (i + 1)));   // longer each time on a busy machine
    }
    ASSERT_NE(ready, nullptr) << "no connection came with the read ready";
    const int64_t before = ready->StatementsSent();
    ready->Execute(write, {{"k", Value(2)}, {"t", Value("b")}});
    EXPECT_EQ(ready->StatementsSent() - before, 1) << "the write was ready too";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM warm_probe"), 2) << "readying the write did not run it";
}

// Readying a new connection waits on no table: a statement whose table another session holds (a migration, a
// schema change) is skipped at once, the statements after it are still readied, and the connection then serves,
// with none of the readying's settings left behind.
TEST_P(Storage, ReadyingAConnectionWaitsOnNoTableAnotherSessionHolds) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "PostgreSQL sessions";
    c->Execute("CREATE TABLE warm_held (k integer PRIMARY KEY)");
    c->Execute("CREATE TABLE warm_free (k integer PRIMARY KEY)");
    c->Execute("INSERT INTO warm_held (k) VALUES (1), (2)");
    c->Execute("INSERT INTO warm_free (k) VALUES (1), (2), (3)");
    const std::string held = "SELECT COUNT(*) FROM warm_held WHERE k > @k";
    const std::string free = "SELECT COUNT(*) FROM warm_free WHERE k > @k";
    const std::unique_ptr<db::PostgresConnection> readied = ToReady({free, held});   // the latest readied first
    db::PostgresConnection& ready = *readied;
    const std::string lockTimeout = ready.Query("SHOW lock_timeout").rows.at(0).at(0).AsString();

    std::atomic<bool> done{false};
    std::thread readying;
    {
        db::Transaction changing(*c);
        c->Execute("LOCK TABLE warm_held IN ACCESS EXCLUSIVE MODE");
        readying = std::thread([&] {
            ready.Warm();
            done = true;
        });
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done) << "readying waited on the held table";
        changing.Commit();
    }
    readying.join();

    int64_t before = ready.StatementsSent();
    EXPECT_EQ(ready.Query(free, {{"k", Value(1)}}).rows.at(0).at(0).AsInteger(), 2);
    EXPECT_EQ(ready.StatementsSent() - before, 1) << "the statement after the skipped one was readied";
    EXPECT_EQ(ready.Query(held, {{"k", Value(1)}}).rows.at(0).at(0).AsInteger(), 1);
    EXPECT_FALSE(ready.InTransaction());
    EXPECT_EQ(ready.Query("SHOW lock_timeout").rows.at(0).at(0).AsString(), lockTimeout);
}

// Readying a new connection holds no table once its statement is readied: while it plans the next statement (held
// here in its planning by a function that waits for the test), the tables of the one before are free for a
// migration's exclusive lock, and once readied the session holds no lock at all.
TEST_P(Storage, ReadyingAConnectionLetsGoOfEachTableBeforeTheNext) {
    if (c->backend() != db::Backend::PostgreSQL) GTEST_SKIP() << "PostgreSQL sessions";
    c->Execute("CREATE TABLE warm_first (k integer PRIMARY KEY)");
    c->Execute("CREATE TABLE warm_next (k integer PRIMARY KEY)");
    // Evaluated as the statement is planned (immutable, without arguments); it waits, with no lock time-out, until
    // the test lets go of its advisory lock.
    c->Execute("CREATE FUNCTION warm_gate() RETURNS integer IMMUTABLE LANGUAGE plpgsql AS "
               "'BEGIN PERFORM set_config(''lock_timeout'', ''0'', true); PERFORM pg_advisory_xact_lock_shared(4242); "
               "RETURN 0; END'");
    const std::string first = "SELECT COUNT(*) FROM warm_first WHERE k > @k";
    const std::string next = "SELECT COUNT(*) FROM warm_next WHERE k > warm_gate() + @k";
    const std::unique_ptr<db::PostgresConnection> readied = ToReady({next, first});   // the latest readied first
    db::PostgresConnection& ready = *readied;
    const int64_t pid = ready.Query("SELECT pg_backend_pid()").rows.at(0).at(0).AsInteger();
    const auto locksOf = [&](const std::string& where) {
        return Count("SELECT COUNT(*) FROM pg_locks l LEFT JOIN pg_class r ON r.oid = l.relation WHERE l.pid = @p" + where,
                     {{"p", Value(pid)}});
    };

    c->Query("SELECT pg_advisory_lock(4242)");
    std::thread readying([&] { ready.Warm(); });
    bool planning = false;
    for (int i = 0; i < 1000 && !planning; ++i) {
        planning = locksOf(" AND l.locktype = 'advisory' AND NOT l.granted") == 1;
        if (!planning) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(planning) << "the second statement was never planned";
    EXPECT_EQ(locksOf(" AND r.relname LIKE 'warm_first%'"), 0) << "the first statement's table is still held";
    EXPECT_GT(locksOf(" AND r.relname = 'warm_next'"), 0) << "the statement being planned holds its table";
    bool migrated = false;
    try {
        db::Transaction migration(*c);
        c->Execute("LOCK TABLE warm_first IN ACCESS EXCLUSIVE MODE NOWAIT");
        migration.Commit();
        migrated = true;
    } catch (const DbError& e) {
        ADD_FAILURE() << "a migration could not take the readied table: " << e.what();
    }
    c->Query("SELECT pg_advisory_unlock(4242)");
    readying.join();
    EXPECT_TRUE(migrated);
    EXPECT_EQ(locksOf(""), 0) << "the readied connection still holds locks";
    EXPECT_FALSE(ready.InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Backends, Storage, ::testing::ValuesIn(testdb::Backends()),
                         [](const auto& info) { return info.param; });

// A connection of no store: the pool's own behaviour, told apart by the order they were made in.
class CountedConnection : public db::Connection {
public:
    explicit CountedConnection(int serial, std::atomic<int>* closed = nullptr) : serial(serial), closed_(closed) {}
    ~CountedConnection() override {
        if (closed_) ++*closed_;
    }
    db::Backend backend() const override { return db::Backend::SQLite; }
    db::ResultSet Query(const std::string&, const db::Params&) override { return {}; }
    int64_t Execute(const std::string&, const db::Params&) override { return 0; }
    int64_t Insert(const std::string&, const db::Params&, const std::string&) override { return 0; }
    void Begin(Access) override {}
    void Commit() override {}
    void Rollback() override {}
    void SetGuarded(bool) override {}
    bool InTransaction() const override { return false; }
    const int serial;

private:
    std::atomic<int>* closed_;
};

int SerialOf(const std::shared_ptr<db::Connection>& c) { return static_cast<CountedConnection&>(*c).serial; }

// Waits (a few seconds at most) for the pool's opener to reach the idle count.
bool IdleReaches(const db::ConnectionPool& pool, int idle) {
    return Eventually([&] { return pool.IdleCount() == idle; });
}

TEST(ConnectionPool, SpareConnectionsAreOpenedAheadWithinTheBoundAndTheWarmOnesServeFirst) {
    std::atomic<int> made{0};
    db::ConnectionPool pool([&made] { return std::make_unique<CountedConnection>(++made); },
                            [](db::Connection&) { return true; }, 4);
    EXPECT_EQ(pool.IdleCount(), 0) << "nothing is opened before it is asked for";
    const int first = SerialOf(pool.Acquire());   // made on demand, back idle
    EXPECT_EQ(first, 1);

    pool.KeepSpare(2);
    ASSERT_TRUE(IdleReaches(pool, 2));
    EXPECT_EQ(made.load(), 2);
    // the connection used last comes first, the spare one stays in reserve
    auto a = pool.Acquire();
    EXPECT_EQ(SerialOf(a), first);
    ASSERT_TRUE(IdleReaches(pool, 2)) << "a spare taken is replaced";
    EXPECT_EQ(made.load(), 3);

    // never more than the bound: four held, none idle, none made beyond them
    auto b = pool.Acquire(), c = pool.Acquire(), d = pool.Acquire();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(made.load(), 4);
    EXPECT_EQ(pool.IdleCount(), 0);
    const int freed = SerialOf(b);
    b.reset();
    EXPECT_EQ(SerialOf(pool.Acquire()), freed);
}

// A burst's connections are closed once idle for their time, the longest idle first, down to the floor; one given
// back and taken again now and then keeps its place; a call after the closing gets a fresh connection, and the
// process is asked to give back what the closed ones held.
TEST(ConnectionPool, ConnectionsIdleBeyondTheirTimeAreClosedDownToTheFloor) {
    using namespace std::chrono_literals;
    std::atomic<int> made{0}, closed{0};
    db::ConnectionPool pool([&] { return std::make_unique<CountedConnection>(++made, &closed); },
                            [](db::Connection&) { return true; }, 8);
    pool.CloseIdleAfter(400ms, 1);
    TakeHeapTrimRequest();
    {
        std::vector<std::shared_ptr<db::Connection>> burst;
        for (int i = 0; i < 5; ++i) burst.push_back(pool.Acquire());
        while (!burst.empty()) burst.pop_back();   // the first one made is given back last
    }
    EXPECT_EQ(pool.IdleCount(), 5) << "closed before their time";
    // The one given back last is used now and then, more often than its time: it stays open.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(SerialOf(pool.Acquire()), 1);
    }
    ASSERT_TRUE(IdleReaches(pool, 1)) << pool.IdleCount() << " idle, " << closed.load() << " closed";
    // The pool's thread closes them, and then asks for a trim, a moment after the idle list shows them gone.
    EXPECT_TRUE(Eventually([&] { return closed.load() == 4; })) << closed.load() << " closed";
    EXPECT_TRUE(Eventually(TakeHeapTrimRequest)) << "closing them did not ask for a trim";
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(pool.IdleCount(), 1) << "the floor was closed too";
    auto kept = pool.Acquire(), fresh = pool.Acquire();
    EXPECT_EQ(SerialOf(kept), 1);
    EXPECT_EQ(SerialOf(fresh), 6) << "a call after the closing gets a connection made for it";
}

// Of a burst's connections idle for their time, the ones opened last are closed and the ones opened before the
// burst stay, whichever was given back first: what a connection holds was taken amid the calls of the moment it
// was opened and used, and one opened amid a burst keeps the heap's pages it sits among held after the burst.
TEST(ConnectionPool, ConnectionsOpenedBeforeABurstAreTheOnesKept) {
    using namespace std::chrono_literals;
    std::atomic<int> made{0}, closed{0};
    db::ConnectionPool pool([&] { return std::make_unique<CountedConnection>(++made, &closed); },
                            [](db::Connection&) { return true; }, 8);
    pool.CloseIdleAfter(300ms, 2);
    {
        std::vector<std::shared_ptr<db::Connection>> burst;
        for (int i = 0; i < 6; ++i) burst.push_back(pool.Acquire());
        for (auto& c : burst) {   // the first ones made are given back first: they are idle the longest
            c.reset();
            std::this_thread::sleep_for(20ms);
        }
    }
    ASSERT_TRUE(IdleReaches(pool, 2)) << pool.IdleCount() << " idle, " << closed.load() << " closed";
    EXPECT_TRUE(Eventually([&] { return closed.load() == 4; })) << closed.load() << " closed";
    auto a = pool.Acquire(), b = pool.Acquire();
    EXPECT_EQ(std::min(SerialOf(a), SerialOf(b)), 1);
    EXPECT_EQ(std::max(SerialOf(a), SerialOf(b)), 2);
}

struct RewriteCase {
    const char* sql;
    db::PlaceholderStyle style;
    const char* text;
    std::vector<std::string> names;
};

TEST(ParamSql, PlaceholdersAreNumberedPerDistinctNameOutsideQuotesAndComments) {
    using S = db::PlaceholderStyle;
    const RewriteCase cases[] = {
        {"select * from t where a=@p1 and b=@P2 or c=@p1", S::Question, "select * from t where a=?1 and b=?2 or c=?1",
         {"p1", "p2"}},
        {"select '@x', \"@y\" from t where z=@z", S::Dollar, "select '@x', \"@y\" from t where z=$1", {"z"}},
        {"select 'it''s @a' -- @b\n, @c /* @d */", S::Dollar, "select 'it''s @a' -- @b\n, $1 /* @d */", {"c"}},
        {"select @@identity, @店铺", S::Question, "select @@identity, ?1", {"店铺"}},
        {"select a from t where b = @", S::Question, "select a from t where b = @", {}},
    };
    for (const auto& k : cases) {
        auto ps = db::RewriteParams(k.sql, k.style);
        EXPECT_EQ(ps.text, k.text) << k.sql;
        EXPECT_EQ(ps.names, k.names) << k.sql;
    }
}

// Numbers given as text (PostgreSQL's results, SQLite's text cells) are read to exactly the value the C library
// reads: the storage's own forms, values that need correct rounding, the ends of the range, and texts that only
// the C library takes in part (blanks, a sign, trailing text, a number out of range).
TEST(StorageText, NumbersAreReadAsTheCLibraryReadsThem) {
    const char* floats[] = {"0", "-0", "1.5", "123.4500", "-0.0001", "0.1", "0.30000000000000004",
                            "9007199254740993", "3.14159265358979323846264338327950288",
                            "2.2250738585072011e-308", "4.9406564584124654e-324", "1.7976931348623157e+308",
                            "1e309", "-1e-400", "1E+20", "NaN", "Infinity", "-Infinity", " 12.5", "+3", "12abc",
                            "", "."};
    for (const FieldType type : {FieldType::Float, FieldType::BCD, FieldType::FMTBcd})
        for (const char* text : floats) {
            const double want = std::strtod(text, nullptr);
            const double got = db::ValueFromText(type, text).AsFloat();
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << text;
            else EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " against " << want;
        }
    const char* integers[] = {"0", "-42", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
                              "-9223372036854775809", " 7", "+7", "12.9", "", "x"};
    for (const FieldType type : {FieldType::Integer, FieldType::LargeInt, FieldType::SmallInt})
        for (const char* text : integers)
            EXPECT_EQ(db::ValueFromText(type, text).AsInteger(), static_cast<int64_t>(std::strtoll(text, nullptr, 10)))
                << text;
}

}  // namespace
