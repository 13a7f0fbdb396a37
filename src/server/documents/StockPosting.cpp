#include "server/documents/StockPosting.h"

#include "bills/BillKind.h"
#include "bills/BillStateRules.h"
#include "core/DateTime.h"
#include "server/documents/BillRules.h"
#include "server/entities/EntityRoutes.h"
#include "server/http/Service.h"

namespace documents {

namespace {

constexpr const char* kCell = "StoreId, CInvCode, ColorId, SizeId";

// Signed quantity rows of one kind's bills; where applies to header h and line d. For one bill the lines are
// walked first (SQLite keeps the written order of a CROSS JOIN), so each line's size rows are one range read.
std::string Movements(const bills::BillKind& k, const std::string& where, bool oneBill = false) {
    const std::string join = oneBill ? " CROSS JOIN " : ", ";
    auto part = [&](const std::string& store, const char* sign) {
        return "SELECT COALESCE(h." + store + ", 0) AS StoreId, d.cInvCode AS CInvCode, COALESCE(d.ColorID, 0) AS "
               "ColorId, s.sizeid AS SizeId, " + sign + "s.inum AS INum FROM " + k.header + " h" + join + k.lines() +
               " d" + join + k.sizes() + " s WHERE d." + k.key + " = h." + k.key + " AND s." + k.key + " = d." +
               k.key + " AND s.itemno = d.itemno AND d.cInvCode IS NOT NULL AND s.inum IS NOT NULL AND " + where;
    };
    switch (k.stockCode) {
    case 1: case 4: case 6: return part("StoreID", "");
    case 2: case 3: return part("StoreID", "-");
    case 5: return part("StoreIDout", "-") + " UNION ALL " + part("StoreIDin", "");
    }
    return {};
}

// The last month-end snapshot, and the first day after it (movements from then on count).
struct Snapshot {
    std::string month;
    TDateTime from = 0;
};

Snapshot LastSnapshot(db::Connection& c) {
    Snapshot s;
    s.month = StockPosting::LastClosedMonth(c);
    if (s.month.empty()) return s;
    TDateTime first;
    if (s.month.size() == 7 && TryParseDateTime(s.month + ".01", kDotDateFormat, first)) s.from = IncMonth(first, 1);
    else s.month.clear();
    return s;
}

// Rebuilds the OnHand cells selected by codeFilter ("" = all; otherwise a condition on a goods code column
// written "{col}") from the snapshot and the audited movements.
void Recompute(db::Connection& c, const std::string& codeFilter, const db::Params& filterParams) {
    auto filter = [&](const std::string& col) {
        std::string f = codeFilter;
        for (size_t p; (p = f.find("{col}")) != std::string::npos;) f.replace(p, 5, col);
        return f;
    };
    const Snapshot snap = LastSnapshot(c);
    db::Params params = filterParams;
    std::string sources;
    if (!snap.month.empty()) {
        sources = "SELECT StoreId, CInvCode, ColorId, SizeId, INum FROM Stock WHERE cMonth = @month";
        if (!codeFilter.empty()) sources += " AND " + filter("CInvCode");
        params.emplace_back("month", snap.month);
        params.emplace_back("from", Value::FromDateTime(snap.from));
    }
    std::string where = "h.iAuditing = 1";
    if (!snap.month.empty()) where += " AND (h.dDate IS NULL OR h.dDate >= @from)";
    if (!codeFilter.empty()) where += " AND " + filter("d.cInvCode");
    for (const auto& k : bills::BillKinds()) {
        if (k.stockCode == 0) continue;
        sources += (sources.empty() ? "" : " UNION ALL ") + Movements(k, where);
    }
    c.Execute(codeFilter.empty() ? "DELETE FROM OnHand" : "DELETE FROM OnHand WHERE " + filter("CInvCode"),
              filterParams);
    c.Execute(std::string("INSERT INTO OnHand (") + kCell + ", INum) SELECT " + kCell + ", SUM(INum) FROM (" +
                  sources + ") m WHERE 1 = 1 GROUP BY " + kCell + " HAVING SUM(INum) <> 0",
              params);
}

// Closing and un-closing take the stock books for themselves: on PostgreSQL the table lock waits for the
// bills being saved or audited (they read the closed month under a share lock, see BillRules) and holds
// off new ones until the closing is committed, so no audit slips in behind the month's snapshot.
void LockBooks(db::Connection& c) {
    if (c.backend() == db::Backend::PostgreSQL) c.Execute("LOCK TABLE Stock IN EXCLUSIVE MODE");
}

TDateTime FirstOfMonth(const std::string& month) {
    TDateTime d = 0;
    if (!TryParseDateTime(month + ".01", kDotDateFormat, d)) throw svc::Refusal("结账月份不正确：" + month, 500);
    return d;
}

// The snapshot of a closed month: every non-zero cell at its end, and one row with no goods that records the
// closing itself, so that a month closed with no stock at all still counts as closed. (Written in the key's
// order the cells go to the end of its index, but on PostgreSQL sorting half a million of them by a code
// compared without regard to case cost more than that saved.)
constexpr const char* kSnapshotSql =
    "INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) SELECT @month, m.StoreId, "
    "m.CInvCode, m.ColorId, m.SizeId, SUM(m.INum), @memo FROM (%STOCK%) m WHERE m.CInvCode <> '' GROUP BY m.StoreId, "
    "m.CInvCode, m.ColorId, m.SizeId HAVING SUM(m.INum) <> 0";
// The closing's own row, as the index of closings (ix_stock_closings) holds it.
constexpr const char* kClosingRow = "CInvCode = ''";
constexpr const char* kClosingMarkSql =
    "INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) VALUES (@month, 0, '', 0, 0, 0, "
    "@memo)";

}  // namespace

void StockPosting::PostBill(db::Connection& c, const bills::BillKind& kind, int64_t id, int direction) {
    if (kind.stockCode == 0) return;
    // PostgreSQL refuses to update a row twice in one upsert and lines may repeat a cell, so it gets one row
    // per cell, in key order so that two audits lock shared cells in the same order; SQLite writes one
    // transaction at a time, adds repeated cells row by row and is spared the sort.
    const bool pg = c.backend() == db::Backend::PostgreSQL;
    std::string sql = std::string("INSERT INTO OnHand (") + kCell + ", INum) SELECT " + kCell +
                      (pg ? ", SUM(INum)" : ", INum") + " * @dir FROM (" +
                      Movements(kind, "h." + kind.key + " = @id", true) + ") m WHERE 1 = 1";
    if (pg) {
        sql += " GROUP BY ";
        sql += kCell;
        sql += " ORDER BY ";
        sql += kCell;
    }
    sql += " ON CONFLICT (";
    sql += kCell;
    sql += ") DO UPDATE SET INum = OnHand.INum + excluded.INum";
    c.Execute(sql, {{"id", id}, {"dir", direction}});
}

void StockPosting::RecalcBill(db::Connection& c, const bills::BillKind& kind, int64_t id) {
    if (kind.stockCode == 0) return;
    Recompute(c, "{col} IN (SELECT cInvCode FROM " + kind.lines() + " WHERE " + kind.key + " = @id)", {{"id", id}});
}

void StockPosting::RebuildAll(db::Connection& c) { Recompute(c, "", {}); }

std::string StockPosting::AuditedMovements(const std::string& where) {
    std::string sql;
    for (const auto& k : bills::BillKinds())
        if (k.stockCode != 0) sql += (sql.empty() ? "" : " UNION ALL ") + Movements(k, "h.iAuditing = 1 AND " + where);
    return sql;
}

std::string StockPosting::StockBefore(db::Connection& c, TDateTime before, db::Params& params, bool fromOnHand) {
    before = DateOf(before);
    if (fromOnHand) {
        // Stock on hand is the last month-end snapshot plus every audited movement after it (before the first
        // closing: every movement), so the stock at the start of a day after the snapshot is also stock on hand
        // less the audited movements from the day on. The shorter way is taken: forward from the snapshot (or
        // from the first sale), or back from stock on hand. A day inside the closed months is always counted
        // forward from its own snapshot, which stands in for older bills that stock on hand may no longer
        // agree with.
        const Snapshot snap = LastSnapshot(c);
        TDateTime start = snap.from;
        if (snap.month.empty()) {
            const db::ResultSet first = c.Query("SELECT MIN(dDate) FROM sell");
            start = first.rows.empty() || first.rows[0][0].IsNull() ? before : DateOf(first.rows[0][0].AsDateTime());
        }
        const TDateTime tomorrow = DateOf(Now()) + 1;
        // Reading back costs more per movement (stock on hand joins the union), so it is taken only when
        // fewer than half as many days follow the day as precede it.
        if (before >= start && 2 * (tomorrow - before) < before - start) {
            params.emplace_back("snap_after", Value::FromDateTime(before));
            // Bills without a date count in stock on hand and at no day: taken out too. Two conditions rather
            // than one with OR, so that each can use the date index.
            return std::string("SELECT ") + kCell + ", INum FROM OnHand UNION ALL SELECT " + kCell +
                   ", -INum AS INum FROM (" + AuditedMovements("h.dDate >= @snap_after") + " UNION ALL " +
                   AuditedMovements("h.dDate IS NULL") + ") a";
        }
    }
    const std::string month = LastClosedMonth(c, FormatDateTime(kMonthFormat, before));
    std::string sql;
    std::string where = "h.dDate < @snap_before";
    params.emplace_back("snap_before", Value::FromDateTime(before));
    TDateTime first;
    if (!month.empty() && TryParseDateTime(month + ".01", kDotDateFormat, first)) {
        sql = "SELECT StoreId, CInvCode, ColorId, SizeId, INum FROM Stock WHERE cMonth = @snap_month UNION ALL ";
        params.emplace_back("snap_month", month);
        params.emplace_back("snap_from", Value::FromDateTime(IncMonth(first, 1)));
        where += " AND h.dDate >= @snap_from";
    }
    return sql + AuditedMovements(where);
}

namespace {

// A closed month takes no audit, un-audit, edit or delete: a bill of the months to close left unaudited would
// stay so for good and its stock never post. The closing is refused while there are such bills, naming how
// many of each kind. Only the bills whose audit posts stock count, as the snapshot is made of them: orders,
// count sheets and the customers' own documents post nothing, and orders are never audited in their windows.
void RefuseUnauditedBills(db::Connection& c, TDateTime begin, TDateTime next) {
    std::string found;
    int64_t total = 0;
    for (const bills::BillKind& k : bills::BillKinds()) {
        if (!k.auditable || k.stockCode == 0) continue;
        const int64_t n = c.Query("SELECT COUNT(*) FROM " + k.header + " WHERE dDate >= @b AND dDate < @n AND "
                                  "COALESCE(iAuditing, 0) = 0",
                                  {{"b", Value::FromDateTime(begin)}, {"n", Value::FromDateTime(next)}})
                              .rows.at(0).at(0).AsInteger();
        if (n == 0) continue;
        total += n;
        found += (found.empty() ? "" : "，") + entities::TableCaption(k.header) + " " + std::to_string(n) + " 张";
    }
    if (total > 0)
        throw svc::Refusal("结账期间内还有 " + std::to_string(total) + " 张单据未审核（" + found +
                           "），请先审核或删除这些单据再结账！");
}

}  // namespace

std::string StockPosting::CloseMonth(db::Connection& c, TDateTime endDate) {
    LockBooks(c);
    const TDateTime end = DateOf(endDate);
    const std::string month = FormatDateTime(kMonthFormat, end);
    const std::string last = BillRules::LastClosedMonth(c);
    if (month <= last) throw svc::Refusal("指定日期已结账，不能重复结账！");
    const TDateTime begin = IncMonth(FirstOfMonth(last), 1);
    const TDateTime next = IncMonth(FirstOfMonth(month), 1);
    // A month is closed through its last day: days still to come would take no bill once it is closed.
    if (std::string refusal = MonthNotEndedRefusal(next - 1, Today()); !refusal.empty()) throw svc::Refusal(refusal);
    RefuseUnauditedBills(c, begin, next);
    const bool first = c.Query("SELECT 1 FROM Stock WHERE cMonth = @m", {{"m", last}}).rows.empty();
    const std::string memo = (first ? std::string("初始建账日") : FormatDateTime(kDotDateFormat, begin)) + " - " +
                             FormatDateTime(kDotDateFormat, next - 1);
    db::Params p{{"month", month}, {"memo", memo}};
    std::string sql = kSnapshotSql;
    sql.replace(sql.find("%STOCK%"), 7, StockBefore(c, next, p, false));
    c.Execute(sql, p);
    c.Execute(kClosingMarkSql, {{"month", month}, {"memo", memo}});
    return month;
}

// Stock on hand is unchanged, since the snapshot only stood in for movements that are still there.
void StockPosting::UncloseLastMonth(db::Connection& c) {
    LockBooks(c);
    const std::string month = LastClosedMonth(c);
    if (month.empty()) throw svc::Refusal("还没有结账，不能反结账！");
    c.Execute("DELETE FROM Stock WHERE cMonth = @m", {{"m", month}});
}

std::string StockPosting::LastClosedMonth(db::Connection& c, const std::string& before) {
    const db::ResultSet rs =
        before.empty() ? c.Query(std::string("SELECT MAX(cMonth) FROM Stock WHERE ") + kClosingRow)
                       : c.Query(std::string("SELECT MAX(cMonth) FROM Stock WHERE ") + kClosingRow + " AND cMonth < @m",
                                 {{"m", before}});
    return rs.rows.empty() || rs.rows[0][0].IsNull() ? std::string() : rs.rows[0][0].AsString();
}

db::ResultSet StockPosting::ClosedMonths(db::Connection& c) {
    return c.Query(std::string("SELECT cMonth AS \"cMonth\", cMemo AS \"cMemo\" FROM Stock WHERE ") + kClosingRow + " ORDER BY cMonth");
}

}  // namespace documents
