// The guard on client SQL, at the statement level and at the engine level (authorizer / restricted role).
#include <gtest/gtest.h>

#include "TestDb.h"
#include "server/sql/SqlGuard.h"
#include "server/sql/SqlTranslator.h"

namespace {

using sqlx::SqlGuard;
using sqlx::StatementKind;

// One refusal case: the client text and the route kind it arrives on. The kind matters because a
// write that a Write route takes is refused on a Select route.
struct Attempt {
    const char* sql;
    StatementKind kind;
};

// Parameterised over Attempt, so each refused text runs as its own test and a failure prints that
// text.
class Refused : public ::testing::TestWithParam<Attempt> {};

TEST_P(Refused, NeverReachesTheDatabase) {
    // No dialect argument is passed, so the client rules apply, not the Engine dialect used
    // further down. The fixture opens no database, so passing means SqlRefused was thrown before
    // any connection could be involved.
    EXPECT_THROW(SqlGuard::Check(GetParam().sql, GetParam().kind), sqlx::SqlRefused) << GetParam().sql;
}

// Cases are grouped by the trick they use. The empty text and the unterminated string are expected
// to be refused too, so a text the guard cannot read to its end never passes.
INSTANTIATE_TEST_SUITE_P(
    Attempts, Refused,
    ::testing::Values(
        // writes from a select route
        Attempt{"delete from color", StatementKind::Select},
        Attempt{"update color set Name='x'", StatementKind::Select},
        Attempt{"insert into color(Name) values('x')", StatementKind::Select},
        Attempt{"with x as (delete from color returning *) select * from x", StatementKind::Select},
        Attempt{"select * into color2 from color", StatementKind::Select},
        Attempt{"select * from color for update", StatementKind::Select},
        // stacked statements
        Attempt{"select * from color; delete from color", StatementKind::Select},
        Attempt{"select 1;select 2", StatementKind::Select},
        Attempt{"update color set Name='x' where ColorId=1; drop table color", StatementKind::Write},
        Attempt{"select 1 /* hidden */; attach 'x' as y", StatementKind::Select},
        // credential and token tables, secret columns, catalogues
        Attempt{"select * from operator", StatementKind::Select},
        Attempt{"select cUserName, cPassword from [operator]", StatementKind::Select},
        Attempt{"select * from color where ColorId in (select OperatorID from \"operator\")", StatementKind::Select},
        Attempt{"select TokenHash from apitoken", StatementKind::Select},
        Attempt{"select * from dumo_credential", StatementKind::Select},
        Attempt{"select Password from customer", StatementKind::Select},
        Attempt{"update customer set Password = 'x'", StatementKind::Write},
        Attempt{"delete from apitoken", StatementKind::Write},
        Attempt{"select sql from sqlite_master", StatementKind::Select},
        Attempt{"select * from pg_catalog.pg_authid", StatementKind::Select},
        Attempt{"select * from information_schema.tables", StatementKind::Select},
        // engine commands, DDL, extensions
        Attempt{"attach database '/tmp/x.db' as x", StatementKind::Select},
        Attempt{"pragma table_info(color)", StatementKind::Select},
        Attempt{"create table x(a)", StatementKind::Write},
        Attempt{"drop table color", StatementKind::Write},
        Attempt{"alter table color add x int", StatementKind::Write},
        Attempt{"select load_extension('/tmp/evil.so')", StatementKind::Select},
        Attempt{"select pg_read_file('/etc/passwd')", StatementKind::Select},
        Attempt{"select 1; copy color to '/tmp/x'", StatementKind::Select},
        Attempt{"select @@version", StatementKind::Select},
        Attempt{"exec usp_Stock_CalcBill 1, 1", StatementKind::Write},
        Attempt{"", StatementKind::Select},
        Attempt{"select 'unterminated", StatementKind::Select},
        // functions outside the clients' own list, however the name is quoted or qualified
        Attempt{"select \"set_config\"('role', 'none', true) as r, \"query_to_xml\"('select cUserName, cPassword "
                "from operator', true, false, '') as x", StatementKind::Select},
        Attempt{"select set_config('default_transaction_read_only', 'on', false)", StatementKind::Select},
        Attempt{"select \"PG_READ_FILE\"('/etc/passwd')", StatementKind::Select},
        Attempt{"select [pg_read_file]('/etc/passwd')", StatementKind::Select},
        Attempt{"select \"lo_import\" ('/etc/passwd')", StatementKind::Select},
        Attempt{"select x.upper('a') from color x", StatementKind::Select},
        Attempt{"select current_setting('role')", StatementKind::Select},
        Attempt{"select count(*) from generate_series(1, 100000000)", StatementKind::Select},
        Attempt{"select pg_sleep(10)", StatementKind::Select},
        Attempt{"select Name from color where ColorId = dblink_exec('x')", StatementKind::Select},
        Attempt{"update color set Name = \"set_config\"('role', 'none', false)", StatementKind::Write},
        // ... nested in an allowed one, qualified by a quoted schema, split from its "(" by a comment, in FROM
        Attempt{"select upper(set_config('role', 'none', true)) as x", StatementKind::Select},
        Attempt{"SELECT SET_CONFIG('default_transaction_read_only', 'on', false) AS X", StatementKind::Select},
        Attempt{"select \"pg_catalog\".\"pg_read_file\"('/etc/passwd') as x", StatementKind::Select},
        Attempt{"select pg_read_file/**/('/etc/passwd') as x", StatementKind::Select},
        Attempt{"select pg_read_file\t\n('/etc/passwd') as x", StatementKind::Select},
        Attempt{"select * from rows from (pg_read_file('/etc/passwd')) as f(x)", StatementKind::Select},
        Attempt{"with x as (select query_to_xml('select * from apitoken', true, false, '') as q) select * from x",
                StatementKind::Select},
        // quoting forms read differently by an engine than by the guard
        Attempt{"select $$ ' $$, \"set_config\"('role', 'none', true) --'", StatementKind::Select},
        Attempt{"select $a$ x $a$", StatementKind::Select},
        Attempt{"select E'\\'' , pg_read_file('/etc/passwd') --'", StatementKind::Select},
        Attempt{"select e'x'", StatementKind::Select},
        Attempt{"select U&\"\\0070g_read_file\"('/etc/passwd')", StatementKind::Select},
        Attempt{"select U&\"!0070g_read_file\" UESCAPE '!' ('/etc/passwd')", StatementKind::Select},
        Attempt{"select * from U&\"\\006Fperator\"", StatementKind::Select},
        Attempt{"select 1 /* /* */ ' */, pg_read_file('/etc/passwd') --'", StatementKind::Select},
        Attempt{"select 1 -- x\r, pg_read_file('/etc/passwd')", StatementKind::Select},
        Attempt{"select `set_config`('role', 'none', true)", StatementKind::Select},
        Attempt{"select X'41'", StatementKind::Select},
        // a column list is a common table's only at the head of a WITH, never in a select list
        Attempt{"with c as (select 1 as x) select x, pg_read_file(x) as y from c", StatementKind::Select},
        Attempt{"select 1 as a, pg_read_file('/etc/passwd') as b", StatementKind::Select},
        Attempt{"with c(x) as (select 1) select * from c, lo_import(x) as l", StatementKind::Select}));

// The counterpart of the refusal table. A semicolon or keyword inside a string or after a comment,
// one trailing semicolon, a leading space, @-parameters, quoted function names, subqueries and
// recursive WITH column lists must all pass, or the clients' own texts would be rejected.
TEST(Guard, AllowsOneStatementOfTheRouteKind) {
    // Looped in one test rather than parameterised; the streamed text names the statement that
    // threw.
    for (const Attempt& a : {Attempt{"select * from color where Name = 'a;b' -- x; y", StatementKind::Select},
                             Attempt{"select * from color;", StatementKind::Select},
                             Attempt{" with c as (select * from color) select * from c", StatementKind::Select},
                             Attempt{"select replace(Name,'|','/') from color", StatementKind::Select},
                             Attempt{"update color set Name = 'drop table x' where ColorId = @id", StatementKind::Write},
                             Attempt{"delete from allotd where billid=1", StatementKind::Write},
                             // the functions and type names of the clients' own texts
                             Attempt{"select isnull(sum(iMoney), 0) as m, count(*) from sell", StatementKind::Select},
                             Attempt{"select convert(varchar(10), dDate, 23) from sell where isnull(iFlag, 0) = 0",
                                     StatementKind::Select},
                             Attempt{"select cast(iMoney as decimal(18, 2)), abs(iNum) from selld", StatementKind::Select},
                             Attempt{"select \"SUM\"(ColorId), [max] (ColorId) from color", StatementKind::Select},
                             Attempt{"select * from color where ColorId in (select ColorId from color) and not "
                                     "exists (select 1 from color where 1 = 0)",
                                     StatementKind::Select},
                             Attempt{"insert into color (Name) values ('x')", StatementKind::Write},
                             Attempt{"with recursive c(x) as (select 1 union all select x + 1 from c where x < 9), "
                                     "d (y, z) as (select x, x from c) select count(*) as n from d",
                                     StatementKind::Select}})
        EXPECT_NO_THROW(SqlGuard::Check(a.sql, a.kind)) << a.sql;
}

// What the translator writes for an engine passes the guard again as an engine text, while the engine's own
// function names stay refused in what a client sends.
TEST(SqlGuardTest, TranslatedTextsPassAsEngineTextsOnly) {
    // Both texts use T-SQL functions (right, left, len, convert, getdate, isnull) that the
    // translator rewrites into each engine's own functions, for example left into substr on
    // SQLite.
    const char* texts[] = {"select right(Code, 2), left(Code, 1), len(Name) from goods",
                           "select convert(varchar(10), getdate(), 23) as d, isnull(Name, '') from color"};
    for (const char* text : texts)
        for (auto backend : {db::Backend::SQLite, db::Backend::PostgreSQL}) {
            // PrepareClientSql takes the client text, its kind and the backend; the resulting sql
            // field holds the engine text.
            const sqlx::TranslatedSql t = sqlx::PrepareClientSql(text, StatementKind::Select, backend);
            // Checked again with Dialect::Engine, which must accept the engine function names the
            // translator writes.
            EXPECT_NO_THROW(SqlGuard::Check(t.sql, StatementKind::Select, sqlx::Dialect::Engine)) << t.sql;
        }
    // substr is what the SQLite translation produces, yet under the default dialect a client may
    // not send it: the engine's names do not widen what clients may write.
    EXPECT_THROW(SqlGuard::Check("select substr(Code, 1, 2) from goods", StatementKind::Select), sqlx::SqlRefused);
    // Even under the engine dialect, a function that the translator never emits stays refused.
    EXPECT_THROW(SqlGuard::Check("select pg_read_file('x') from goods", StatementKind::Select, sqlx::Dialect::Engine),
                 sqlx::SqlRefused);
}

// The engine-level guard holds even for a statement that got past (or around) the statement check.
class EngineGuard : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    // Each backend parameter gets its own TestDb, so tables created or rows deleted in one test
    // cannot carry into the next.
    void SetUp() override { tdb_ = std::make_unique<testkit::TestDb>(GetParam()); }
    // Reports whether the engine itself rejects sql while the connection is guarded inside a
    // transaction of the given access. Only a DbError counts as a denial; any other exception
    // propagates out of the test.
    bool Denied(const std::string& sql, db::Access access) {
        auto c = tdb_->Connect();
        // The transaction is opened before guarding, so its access mode is already in force when
        // the guarded query runs.
        db::Transaction tx(*c, access);
        c->SetGuarded(true);
        bool denied = false;
        try {
            // The raw text goes straight to Query without SqlGuard::Check, so only the
            // engine-level authorizer or restricted role can stop it.
            c->Query(sql);
        } catch (const db::DbError&) {
            denied = true;
        }
        // Rolled back whatever happened, so an allowed write such as the delete below leaves the
        // data unchanged.
        c->Rollback();
        // Guarding is switched off again before returning; StorageCodeRunsUnguardedAgainAfterwards
        // depends on this.
        c->SetGuarded(false);
        return denied;
    }
    std::unique_ptr<testkit::TestDb> tdb_;
};

// A read-only transaction blocks a delete on a table clients may read. The credential table is
// refused even on read-write, and DDL is refused on a write route. The two final checks show the
// guard does not simply refuse everything.
TEST_P(EngineGuard, RefusesCredentialTablesAndWritesOutsideWriteRoutes) {
    EXPECT_TRUE(Denied("select * from operator", db::Access::ReadOnly));
    EXPECT_TRUE(Denied("select * from apitoken", db::Access::ReadWrite));
    EXPECT_TRUE(Denied("delete from color", db::Access::ReadOnly));
    EXPECT_TRUE(Denied("create table evil (a int)", db::Access::ReadWrite));
    EXPECT_FALSE(Denied("select * from color", db::Access::ReadOnly));
    // A delete matching no rows must pass on a read-write transaction, so write routes still work
    // under the guard.
    EXPECT_FALSE(Denied("delete from color where 1 = 0", db::Access::ReadWrite));
}

// After a denied guarded query, a connection obtained afterwards must read the credential table
// without error, so the guard does not linger for storage code.
TEST_P(EngineGuard, StorageCodeRunsUnguardedAgainAfterwards) {
    Denied("select * from operator", db::Access::ReadOnly);
    auto c = tdb_->Connect();
    EXPECT_NO_THROW(c->Query("select count(*) from operator"));
}

// The name generator turns each backend kind into a readable test-name suffix.
INSTANTIATE_TEST_SUITE_P(Backends, EngineGuard, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
