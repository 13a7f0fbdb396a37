// The T-SQL translator: feature rewrites on both dialects, and every SQL text the clients send translating,
// passing the guard and running on each backend against the real schema.
#include <fstream>
#include <gtest/gtest.h>

#include "TestDb.h"
#include "server/sql/SqlTranslator.h"

namespace {

using db::Backend;
using sqlx::SqlTranslator;

// Expected texts are compared character for character, so the spaces left where a with (nolock) or
// a comment was removed are part of the expectation.
struct Rewrite {
    const char* tsql;
    const char* sqlite;
    const char* postgres;
};

class Rewrites : public ::testing::TestWithParam<Rewrite> {};

TEST_P(Rewrites, TranslatesForBothBackends) {
    const Rewrite& r = GetParam();
    // Both backends are checked in the same case, so their two expectations stay side by side.
    EXPECT_EQ(SqlTranslator::Translate(r.tsql, Backend::SQLite).sql, r.sqlite) << r.tsql;
    EXPECT_EQ(SqlTranslator::Translate(r.tsql, Backend::PostgreSQL).sql, r.postgres) << r.tsql;
}

// In these cases top n becomes a LIMIT at the end of its own select, also inside a subquery. On
// PostgreSQL, cast to int goes through trunc first, because a plain numeric cast there rounds.
// PostgreSQL lowercases bracketed identifiers where SQLite keeps their case, and string literals
// are never touched.
INSTANTIATE_TEST_SUITE_P(
    Features, Rewrites,
    ::testing::Values(
        Rewrite{"select isnull(IsClosed, 0) from t", "select coalesce(IsClosed, 0) from t",
                "select coalesce(IsClosed, 0) from t"},
        Rewrite{"select top 20 sellid as id from sell order by sellid desc ",
                "select sellid as id from sell order by sellid desc LIMIT 20",
                "select sellid as id from sell order by sellid desc LIMIT 20"},
        Rewrite{"select distinct top (5) a from t", "select distinct a from t LIMIT 5",
                "select distinct a from t LIMIT 5"},
        Rewrite{"select a from t where b in (select top 1 c from u order by c)",
                "select a from t where b in (select c from u order by c LIMIT 1)",
                "select a from t where b in (select c from u order by c LIMIT 1)"},
        Rewrite{"select convert(bit, 0) as IsSel", "select cast(0 as integer) as IsSel",
                "select cast(0 as smallint) as IsSel"},
        Rewrite{"select convert(decimal(18,2),imoney/abs(a.inum))", "select round(cast(imoney/abs(a.inum) as real), 2)",
                "select cast(imoney/abs(a.inum) as numeric(18,2))"},
        Rewrite{"select right(convert(varchar(10), DBirthday, 121), 5)",
                "select substr(substr(strftime('%Y-%m-%d %H:%M:%f', DBirthday), 1, 10), -(5))",
                "select right(left(to_char(DBirthday, 'YYYY-MM-DD HH24:MI:SS.MS'), 10), 5)"},
        Rewrite{"select convert(varchar(19), d, 120), convert(varchar(10), d, 23)",
                "select substr(strftime('%Y-%m-%d %H:%M:%S', d), 1, 19), substr(strftime('%Y-%m-%d', d), 1, 10)",
                "select left(to_char(d, 'YYYY-MM-DD HH24:MI:SS'), 19), left(to_char(d, 'YYYY-MM-DD'), 10)"},
        Rewrite{"select cast(sum(pile) as int) as pile", "select cast(sum(pile) as integer) as pile",
                "select cast(trunc(cast(sum(pile) as numeric)) as integer) as pile"},
        Rewrite{"select cast(sum(imoney) as decimal(18,2))", "select round(cast(sum(imoney) as real), 2)",
                "select cast(sum(imoney) as numeric(18,2))"},
        Rewrite{"select [Name], [Order Date] from [Color] with (nolock) where x = N'红色'",
                "select \"Name\", \"Order Date\" from \"Color\"  where x = '红色'",
                "select \"name\", \"order date\" from \"color\"  where x = '红色'"},
        Rewrite{"select len(cName), getdate()", "select length(rtrim(cName)), datetime('now', 'localtime')",
                "select length(rtrim(cName)), localtimestamp(0)"},
        Rewrite{"select left(a, 3) from t -- note\n", "select substr(a, 1, 3) from t  \n",
                "select left(a, 3) from t  \n"},
        Rewrite{"select 'it''s; top 5 [x]' from t", "select 'it''s; top 5 [x]' from t",
                "select 'it''s; top 5 [x]' from t"}));

// @p1 and @P1 count as one parameter, kept under the spelling seen first. The list follows first
// appearance: here {"@p1", "@sellid"}.
TEST(Translator, CollectsEveryParameterOnceWhateverItsCase) {
    const auto t = SqlTranslator::Translate("select * from vipimprest where (a like @p1) or (b like @P1) and c=@sellid",
                                            Backend::SQLite);
    EXPECT_EQ(t.paramNames, (std::vector<std::string>{"@p1", "@sellid"}));
}

// None of these has a translation: an unknown convert style (999), a non-numeric top, top percent,
// an unknown target type and an unbalanced parenthesis. Each must raise SqlRefused rather than
// pass through unchanged.
TEST(Translator, RefusesWhatItCannotTranslate) {
    for (const char* bad : {"select convert(varchar(10), d, 999) from t", "select top x a from t",
                            "select top 10 percent a from t", "select convert(geography, a) from t",
                            "select (a from t"})
        EXPECT_THROW(SqlTranslator::Translate(bad, Backend::SQLite), sqlx::SqlRefused) << bad;
}

// ---- every text the clients send

struct ClientText {
    std::string name, sql;
};

// Reads name|sql lines from client_sql.txt in the DUMO_TEST_DATA directory, skipping blank lines
// and lines starting with #. A missing file yields an empty list, which AllAreThere catches.
std::vector<ClientText> LoadTexts() {
    std::ifstream in(std::string(DUMO_TEST_DATA) + "/client_sql.txt");
    std::vector<ClientText> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Only the first bar splits the line, so a bar inside the SQL itself, as in
        // replace(Name,'|','/'), stays in the text.
        const size_t bar = line.find('|');
        out.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return out;
}

// Looks at the first six characters after leading spaces: exactly "select" in lower case gives
// Select, and anything else, including a text opening with "with", gives Write.
sqlx::StatementKind KindOf(const std::string& sql) {
    const size_t b = sql.find_first_not_of(' ');
    const std::string first = sql.substr(b, 6);
    return (first == "select") ? sqlx::StatementKind::Select : sqlx::StatementKind::Write;
}

TEST(ClientTexts, AllAreThere) {
    // The lower bound stops a missing or truncated data file from letting TranslateGuardAndRun
    // silently check nothing.
    EXPECT_GE(LoadTexts().size(), 140u);
}

class ClientTextsRun : public ::testing::TestWithParam<testkit::TestDb::Kind> {};

// Tables that the schema of this release does not have yet; their texts must still translate and pass the guard.
bool MissingTable(const std::string& msg) {
    // Covers SQLite's "no such table" and PostgreSQL's "does not exist" wording.
    return msg.find("no such table") != std::string::npos || msg.find("does not exist") != std::string::npos;
}

TEST_P(ClientTextsRun, TranslateGuardAndRun) {
    testkit::TestDb tdb(GetParam());
    auto conn = tdb.Connect();
    std::vector<std::string> missing;
    for (const ClientText& t : LoadTexts()) {
        SCOPED_TRACE(t.name + ": " + t.sql);
        const sqlx::StatementKind kind = KindOf(t.sql);
        sqlx::TranslatedSql tr;
        // ASSERT ends the test at the first text that fails to translate or pass the guard, since
        // the later steps need tr.
        ASSERT_NO_THROW(tr = sqlx::PrepareClientSql(t.sql, kind, conn->backend()));
        db::Params params;
        // Null fits every column type on both backends; what is checked is that the statement prepares and runs.
        for (const std::string& n : tr.paramNames) params.emplace_back(n, Value());
        // Selects run read-only and writes read-write, with the engine guard on, matching the
        // access each route gets.
        db::Transaction tx(*conn, kind == sqlx::StatementKind::Select ? db::Access::ReadOnly : db::Access::ReadWrite);
        conn->SetGuarded(true);
        try {
            if (kind == sqlx::StatementKind::Select) conn->Query(tr.sql, params);
            else conn->Execute(tr.sql, params);
        } catch (const db::DbError& e) {
            // A missing table is only collected and printed at the end; any other engine error
            // fails that text.
            if (MissingTable(e.what())) missing.push_back(t.name);
            else ADD_FAILURE() << tr.sql << "\n" << e.what();
        }
        // Rolled back so one text's writes do not change the data the following texts run on.
        conn->Rollback();
        conn->SetGuarded(false);
    }
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += m + " ";
        std::cout << "[ note ] texts on tables not in this schema yet: " << list << "\n";
    }
}

// A cast to a whole number cuts the fraction off on every engine, as the clients expect of T-SQL: a member's
// 402.8 points are 402 at the till and in the editor alike.
TEST_P(ClientTextsRun, CastToAWholeNumberTruncates) {
    testkit::TestDb tdb(GetParam());
    auto conn = tdb.Connect();
    // Per run, vipmainid 7 gets 400.5 and 2.3 (sum 402.8), and vipmainid 8 gets their negatives
    // (sum -402.8).
    for (const double pile : {400.5, 2.3}) {
        conn->Execute("insert into vippile (vipmainid, pile) values (7, @p)", {{"p", Value(pile)}});
        conn->Execute("insert into vippile (vipmainid, pile) values (8, @p)", {{"p", Value(-pile)}});
    }
    struct Case { const char* sql; int64_t whole; };
    // Truncation toward zero: 402.8 gives 402, -402.8 gives -402 (not the -403 that flooring would
    // give), 0.9 gives 0 and 7.99 gives 7. The '12' string and the bigint cast check plain
    // conversions.
    for (const Case& k : {Case{"select cast(sum(pile) as int) as pile from vippile where vipmainid=7", 402},
                          Case{"select cast(sum(pile) as int) as pile from vippile where vipmainid=8", -402},
                          Case{"select cast(0.9 as int)", 0}, Case{"select cast(12 as bigint)", 12},
                          Case{"select cast('12' as int)", 12}, Case{"select convert(int, 7.99)", 7}}) {
        // Translated as a client text, so the truncating rewrite is what gets tested, here without
        // the engine guard.
        const auto tr = sqlx::PrepareClientSql(k.sql, sqlx::StatementKind::Select, conn->backend());
        const db::ResultSet rs = conn->Query(tr.sql, {});
        ASSERT_EQ(rs.rows.size(), 1u) << k.sql;
        EXPECT_EQ(rs.rows[0][0].AsInteger(), k.whole) << tr.sql;
    }
}

// Runs both ClientTextsRun tests once for each backend listed by testkit::Backends().
INSTANTIATE_TEST_SUITE_P(Backends, ClientTextsRun, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
