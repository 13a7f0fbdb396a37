#include "server/documents/BillPoints.h"

#include <algorithm>
#include <thread>

#include "core/DateTime.h"
#include "server/db/MoneySum.h"

namespace documents {

namespace {

bool IsSale(const bills::BillKind& kind) { return kind.pointsKind == "S"; }

// PostgreSQL types parameters in a select list as text; the columns want their own types.
std::string Typed(db::Connection& c, const char* param, const char* type) {
    return c.backend() == db::Backend::PostgreSQL ? std::string("CAST(") + param + " AS " + type + ")" : param;
}

// The points rows the bills that `which` picks (a condition on h.<key>) should have, one per bill and member
// card: member, card, bill, money, points, summary.
std::string WantedSql(db::Connection& c, const bills::BillKind& kind, const std::string& which) {
    const std::string money = db::MoneySum("d.iMoney");
    return "SELECT v.vipid AS m, v.vipcardid AS card, h." + kind.key + " AS bill, " + money + " AS money, " +
           (IsSale(kind) ? "" : "-") + money + " AS pile, " + Typed(c, "@summary", "text") + " AS summary FROM " + kind.header + " h JOIN " + kind.lines() +
           " d ON d." + kind.key + " = h." + kind.key + " JOIN vip v ON v.vipcardid = d.VipCardId WHERE " + which +
           " AND h.iAuditing = 1 AND COALESCE(d.IsNotPile, 0) = 0 AND d.iMoney IS NOT NULL "
           "GROUP BY v.vipid, v.vipcardid, h." + kind.key;
}

// The wanted rows of a statement, as w.
std::string AsWanted(const std::string& sql) { return std::string("(").append(sql).append(") w"); }

// The rows of `wanted` (the wanted rows as w) into the ledger.
std::string InsertSql(db::Connection& c, const std::string& wanted) {
    return "INSERT INTO vippile (vipmainid, cardid, sourceid, imoney, pile, summary, sourcetype, opdate, optime, "
           "opname) SELECT w.*, " + Typed(c, "@src", "integer") + ", " + Typed(c, "@day", "timestamp") + ", " +
           Typed(c, "@now", "timestamp") + ", " + Typed(c, "@op", "text") + " FROM " + wanted;
}

std::string BookSql(db::Connection& c, const bills::BillKind& kind, const std::string& which) {
    return InsertSql(c, AsWanted(WantedSql(c, kind, which)));
}

// How many of the ledger's `rows` differ from the wanted rows w (missing, changed, extra or twice there).
std::string DifferencesSql(const std::string& wanted, const std::string& rows) {
    return "SELECT COUNT(*) AS n FROM (SELECT 1 AS x FROM (SELECT w.*, 1 AS n FROM " + wanted +
           " UNION ALL SELECT vipmainid, cardid, sourceid, imoney, pile, summary, -1 FROM vippile WHERE " + rows +
           ") b GROUP BY m, card, bill, money, pile, summary HAVING SUM(n) <> 0) d";
}

// PostgreSQL: a range compared and, where it differs, booked again in one statement, its wanted rows worked out
// once (the joins of the lines to the members are most of a range's cost). Answers the number of differences.
std::string CompareAndBookSql(db::Connection& c, const bills::BillKind& kind, const std::string& which,
                              const std::string& rows) {
    return "WITH w AS MATERIALIZED (" + WantedSql(c, kind, which) + "), differing AS MATERIALIZED (" +
           DifferencesSql("w", rows) + "), gone AS (DELETE FROM vippile WHERE " + rows +
           " AND (SELECT n FROM differing) > 0), booked AS (" + InsertSql(c, "w WHERE (SELECT n FROM differing) > 0") +
           ") SELECT n FROM differing";
}

db::Params BookParams(const bills::BillKind& kind, const std::string& operatorName) {
    const TDateTime now = Now();
    const bool sale = IsSale(kind);
    return {{"src", sale ? BillPoints::kSaleSource : BillPoints::kReturnSource},
            {"summary", sale ? "销售积分" : "退货扣减积分"},
            {"day", Value::FromDateTime(DateOf(now))},
            {"now", Value::FromDateTime(now)},
            {"op", operatorName}};
}

// PostgreSQL: bookings of the same bills take turns. Two at once (an audit's and a recompute's) would each
// remove the rows the bill had before and add their own, unaware of the other's until it commits: the bill's points
// booked twice. Advisory locks held to the end of the transaction, one per block of bill keys taken in order, under
// a lock of the whole kind taken shared; a range over very many blocks (rows of long-gone bills far off) takes the
// whole kind alone. SQLite lets one writer in at a time already.
void TakeTurn(db::Connection& c, const Value& source, int64_t lo, int64_t hi) {
    if (c.backend() != db::Backend::PostgreSQL) return;
    constexpr int64_t kBlock = 1024, kMostBlocks = 64;
    const auto block = [](int64_t key) { return key >= 0 ? key / kBlock : -((-key + kBlock - 1) / kBlock); };
    const db::Params kind{{"space", Value(7736100 + source.AsInteger())}};
    if (block(hi) - block(lo) >= kMostBlocks) {
        c.Query("SELECT pg_advisory_xact_lock(CAST(@space AS integer), -2147483648)", kind);
        return;
    }
    c.Query("SELECT pg_advisory_xact_lock_shared(CAST(@space AS integer), -2147483648)", kind);
    c.Query("SELECT pg_advisory_xact_lock(CAST(@space AS integer), CAST(b AS integer)) "
            "FROM generate_series(CAST(@lo AS bigint), CAST(@hi AS bigint)) b",
            {kind[0], {"lo", block(lo)}, {"hi", block(hi)}});
}

const bills::BillKind& PointsKind(const char* header) {
    const bills::BillKind* k = bills::FindBillKind(header);
    if (!k) throw std::logic_error(std::string("no bill kind ") + header);
    return *k;
}

}  // namespace

void BillPoints::Recalc(db::Connection& c, const bills::BillKind& kind, int64_t id, const std::string& operatorName) {
    if (kind.pointsKind.empty()) return;
    db::Params p = BookParams(kind, operatorName);
    p.emplace_back("id", id);
    TakeTurn(c, p[0].second, id, id);
    c.Execute("DELETE FROM vippile WHERE sourcetype = @src AND sourceid = @id", {p[0], p.back()});
    c.Execute(BookSql(c, kind, "h." + kind.key + " = @id"), p);
}

void BillPoints::BookAll(db::Connection& c, const std::string& operatorName) {
    for (const char* header : {"sell", "sellback"}) {
        const bills::BillKind& kind = PointsKind(header);
        c.Execute(BookSql(c, kind, "1 = 1"), BookParams(kind, operatorName));
    }
}

int64_t BillPoints::RecalcAll(db::Connection& c, const std::string& operatorName, const AllOptions& o) {
    using Clock = std::chrono::steady_clock;
    int64_t done = 0;
    for (const char* header : {"sell", "sellback"}) {
        const bills::BillKind& kind = PointsKind(header);
        const db::Params book = BookParams(kind, operatorName);
        const Value source = book[0].second;
        std::vector<int64_t> keys;
        bool orphans = false;
        {
            db::Transaction tx(c, db::Access::ReadOnly);
            for (const auto& row : c.Query("SELECT " + kind.key + " FROM " + kind.header + " ORDER BY 1").rows)
                keys.push_back(row[0].AsInteger());
            done += static_cast<int64_t>(keys.size());
            const db::ResultSet ends = c.Query(
                "SELECT MIN(sourceid), MAX(sourceid), (SELECT COUNT(*) FROM vippile WHERE sourcetype = @src AND "
                "sourceid IS NULL) FROM vippile WHERE sourcetype = @src", {{"src", source}});
            tx.Commit();
            // The ranges reach over the ledger rows of bills that are gone, so that those rows go too.
            if (!ends.rows.empty() && !ends.rows[0][0].IsNull()) {
                const int64_t lowest = ends.rows[0][0].AsInteger(), highest = ends.rows[0][1].AsInteger();
                if (keys.empty() || lowest < keys.front()) keys.insert(keys.begin(), lowest);
                if (highest > keys.back()) keys.push_back(highest);
            }
            orphans = !ends.rows.empty() && ends.rows[0][2].AsInteger() > 0;
        }
        if (orphans) {   // rows of no bill at all
            db::Transaction tx(c);
            c.Execute("DELETE FROM vippile WHERE sourcetype = @src AND sourceid IS NULL", {{"src", source}});
            tx.Commit();
        }
        const std::string which = "h." + kind.key + " >= @lo AND h." + kind.key + " <= @hi";
        const std::string rows = "sourcetype = @src AND sourceid >= @lo AND sourceid <= @hi";
        const bool postgres = c.backend() == db::Backend::PostgreSQL;
        const std::string differences = DifferencesSql(AsWanted(WantedSql(c, kind, which)), rows);
        const std::string drop = "DELETE FROM vippile WHERE " + rows;
        const std::string insert = BookSql(c, kind, which);
        const std::string compareAndBook = postgres ? CompareAndBookSql(c, kind, which, rows) : std::string();
        const double fewest = std::max(1, std::min(o.minBatch, o.maxBatch)), most = std::max(1, o.maxBatch);
        size_t at = 0;
        double batch = std::clamp(static_cast<double>(o.firstBatch), fewest, most);
        while (at < keys.size()) {
            const size_t next = std::min(keys.size(), at + static_cast<size_t>(batch));
            const auto start = Clock::now();
            db::Params p = book;
            p.emplace_back("lo", keys[at]);
            p.emplace_back("hi", next < keys.size() ? keys[next] - 1 : keys.back());   // up to the next range
            // A range whose rows are as they should be is not written again (the recompute asked for at every
            // opening of the member window mostly finds nothing to change).
            bool differs = false;
            if (postgres) {
                // Compared and booked under the range's turn, which holds up only bookings of its own bills. A
                // worker process launched for a range's joins costs more than the range (a fifth of a second
                // where the range took fifty milliseconds on a busy machine).
                db::Transaction tx(c);
                c.Execute("SET LOCAL max_parallel_workers_per_gather = 0");
                TakeTurn(c, source, keys[at], p.back().second.AsInteger());
                differs = c.Query(compareAndBook, p).rows.at(0).at(0).AsInteger() > 0;
                tx.Commit();
            } else if ((differs = c.Query(differences, p).rows.at(0).at(0).AsInteger() > 0)) {
                // Compared first, outside the write lock, which SQLite takes for the whole database.
                db::Transaction tx(c);
                c.Execute(drop, p);
                c.Execute(insert, p);
                tx.Commit();
            }
            at = next;
            // The next range sized to take about the time wanted, changing by no more than a factor of four.
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            const double wanted = std::chrono::duration<double>(o.batchTime).count();
            const double factor = took > 0 ? std::clamp(wanted / took, 0.25, 4.0) : 4.0;
            batch = std::clamp(batch * factor, fewest, most);
            if (differs && at < keys.size() && o.pause.count() > 0) std::this_thread::sleep_for(o.pause);
        }
    }
    return done;
}

}  // namespace documents
