#include "server/procs/stock.h"

#include <strings.h>

#include "bills/BillKind.h"
#include "server/documents/GoodsFilter.h"
#include "core/DateTime.h"
#include "server/documents/StockPosting.h"
#include "server/procs/ReportCriteria.h"
#include "server/procs/StockHeads.h"
#include "server/documents/RouteHelpers.h"
#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::Reply;

TDataPacket Packet(const db::ResultSet& rs) { return TDataPacket(wire::WritePacket(rs)); }

int64_t IntParam(const Context& ctx, const char* name) {
    const std::string v = ctx.request.value(name);
    if (v.empty()) return 0;
    try {
        size_t used = 0;
        const int64_t n = std::stoll(v, &used);
        if (used == v.size()) return n;
    } catch (...) {
    }
    throw svc::Refusal(std::string("参数值不正确：") + name, 400);
}

// Conditions on OnHand columns for the posted filters; 0 (or missing) ids mean all.
struct Where {
    std::string sql = " WHERE CInvCode = @code";
    db::Params params;
    Where(const Context& ctx, std::initializer_list<std::pair<const char*, const char*>> ids) {
        params.emplace_back("code", ctx.request.value("cinvcode"));
        for (const auto& [param, column] : ids)
            if (const int64_t v = IntParam(ctx, param); v != 0) {
                sql += std::string(" AND ") + column + " = @" + param;
                params.emplace_back(param, v);
            }
    }
};

template <class F>
Reply ReadOnly(Context& ctx, F&& f) {
    db::Transaction tx(*ctx.conn, db::Access::ReadOnly);
    Reply r = f(*ctx.conn);
    tx.Commit();
    return r;
}

using documents::GoodsFilter;

std::string Text(const Value& v) {
    std::string s = v.IsNull() ? std::string() : v.AsString();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}
int64_t Int(const Value& v) { return v.IsNull() ? 0 : v.AsInteger(); }
bool Flag(const Value& v) {
    const std::string s = Text(v);
    return s == "1" || strcasecmp(s.c_str(), "true") == 0;
}
// Parameters shared by the purchase-sell-stock queries, in this order.
std::vector<svc::ProcParam> PssParams() {
    return {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@StoreId", FieldType::Integer},
            {"@BrandId", FieldType::Integer},    {"@NoColor", FieldType::String},   {"@CInvcode", FieldType::String},
            {"@CInvname", FieldType::String},    {"@CInvCCode", FieldType::String}, {"@CSeason", FieldType::String},
            {"@ColorId", FieldType::Integer}};
}

GoodsFilter MakeFilter(const Value& store, const Value& brand, const Value& code, const Value& category,
                       const Value& name, const Value& season) {
    GoodsFilter f;
    f.store = Int(store);
    f.brand = Int(brand);
    f.SetCode(Text(code));
    f.category = Text(category);
    f.name = Text(name);
    f.season = Text(season);
    return f;
}

GoodsFilter PssFilter(const svc::ProcArgs& a) {
    GoodsFilter f = MakeFilter(a.Get("@StoreId"), a.Get("@BrandId"), a.Get("@CInvcode"), a.Get("@CInvCCode"),
                               a.Get("@CInvname"), a.Get("@CSeason"));
    f.color = a.Int("@ColorId");
    return f;
}

std::string Period(TDateTime begin, TDateTime end) {
    return FormatDateTime(kDotDateFormat, begin) + "-" + FormatDateTime(kDotDateFormat, end);
}

// Closing stock per goods, colour (0 when summed without colour) and size at the start of `before`, summed in
// the service (stock::SumCells) from the storage's rows.
db::ResultSet SizeStock(db::Connection& c, TDateTime before, const GoodsFilter& f, bool noColor) {
    db::Params p;
    const std::string sql = "SELECT m.CInvCode AS c, " + std::string(noColor ? "0" : "m.ColorId") +
                            " AS k, m.SizeId AS z, m.INum AS v0 FROM (" +
                            documents::StockPosting::StockBefore(c, before, p) + ") m" + f.JoinGoods() + f.Where(p);
    return stock::SumCells(c, sql, p,
                           {{"CInvCode", FieldType::String, 50}, {"ColorId", FieldType::Integer, 0},
                            {"SizeId", FieldType::Integer, 0}, {"Inum", FieldType::Float, 0}});
}

// The stock ledger rows of one posting kind: one row per audited line, signed as it moves the stock.
std::string LedgerPart(const bills::BillKind& k, const std::string& store, const char* sign, const char* type,
                       const std::string& counterpart) {
    return "SELECT h." + k.key + " AS id, CAST('" + type + "' AS varchar(20)) AS BType, h.dDate AS ddate, h.cCode AS "
           "ccode, st.cStoName AS cStoName, " + counterpart + " AS VCS, c.Name AS ColorName, " + sign +
           "(SELECT SUM(s.inum) FROM " + k.sizes() + " s WHERE s." + k.key + " = d." + k.key +
           " AND s.itemno = d.itemno) AS iNum FROM " + k.header + " h JOIN " + k.lines() + " d ON d." + k.key +
           " = h." + k.key + " LEFT JOIN store st ON st.StoreId = h." + store +
           " LEFT JOIN color c ON c.ColorId = d.ColorID WHERE h.iAuditing = 1 AND h.dDate < @next AND d.cInvCode = "
           "@code AND (@store = 0 OR h." + store + " = @store) AND (@color = 0 OR d.ColorID = @color)";
}

std::string LedgerSql() {
    using bills::FindBillKind;
    const std::string vendor = "(SELECT v.cVenName FROM vendor v WHERE v.VendorID = h.VendorID)";
    const std::string customer = "(SELECT u.cCusName FROM customer u WHERE u.CustomerId = h.CustomerID)";
    auto store = [](const char* col) { return std::string("(SELECT o.cStoName FROM store o WHERE o.StoreId = h.") + col + ")"; };
    return LedgerPart(*FindBillKind("Sell"), "StoreID", "-", "销售单", customer) + " UNION ALL " +
           LedgerPart(*FindBillKind("SellBack"), "StoreID", "", "销售退货", customer) + " UNION ALL " +
           LedgerPart(*FindBillKind("Purchase"), "StoreID", "", "采购入库", vendor) + " UNION ALL " +
           LedgerPart(*FindBillKind("PurBack"), "StoreID", "-", "采购退货", vendor) + " UNION ALL " +
           LedgerPart(*FindBillKind("Adjust"), "StoreIDout", "-", "调拨单", store("StoreIDin")) + " UNION ALL " +
           LedgerPart(*FindBillKind("Adjust"), "StoreIDin", "", "调拨单", store("StoreIDout")) + " UNION ALL " +
           LedgerPart(*FindBillKind("CheckInv"), "StoreID", "", "损溢单", "CAST('' AS varchar(20))") +
           " ORDER BY 3, 4";
}

// After every audit and un-audit the client asks for its bill's stock again; the audit has posted it
// already, so this recomputes the same figures.
Reply CalcBill(Context& ctx, const svc::ProcArgs& a) {
    const int64_t id = a.Int("@id");
    const int64_t type = a.Int("@btype");
    if (type == 7) {
        for (const auto& k : bills::BillKinds())
            if (k.stockCode != 0) documents::StockPosting::RecalcBill(*ctx.conn, k, id);
    } else if (const bills::BillKind* k = bills::BillKindByStockCode(static_cast<int>(type))) {
        documents::StockPosting::RecalcBill(*ctx.conn, *k, id);
    } else {
        throw svc::Refusal("单据类型不正确：" + std::to_string(type), 400);
    }
    return Reply();
}

// Cost after a purchase is deleted. The moving-average cost is computed from the audited purchases whenever
// it is asked for (usp_core_GetCPrice), so a deleted bill has nothing stored left to correct; the call is
// checked and answered so that the delete it belongs to goes on.
Reply CostAfterDelete(Context&, const svc::ProcArgs& a) {
    const int64_t type = a.Int("@type");
    if (type < 1 || type > 7) throw svc::Refusal("单据类型不正确：" + std::to_string(type), 400);
    return Reply();
}

bool RebuildsStock(const svc::ProcArgs& a) { return a.Int("@StockType") == 1; }

// "@StockType" 1 rebuilds current stock from every audited bill (right 8, the recalculation command);
// otherwise the stock at the end of "@EndDate": "ds0" per goods and colour with prices, "ds1" per size.
Reply StockEndDate(Context& ctx, const svc::ProcArgs& a) {
    if (RebuildsStock(a)) {
        documents::Require(ctx, rights::RecalcStock);
        documents::StockPosting::RebuildAll(*ctx.conn);
        return Reply();
    }
    documents::Require(ctx, rights::StockSummary);
    const GoodsFilter f = MakeFilter(a.Get("@StoreID"), a.Get("@BrandID"), a.Get("@InvCode"), a.Get("@InvCCode"),
                                     a.Get("@InvName"), a.Get("@SeasonName"));
    // On PostgreSQL, workers started for the snapshot and the movements of a few weeks cost more than they
    // save (a year's movements for purchase-sell-stock are another matter).
    if (ctx.conn->backend() == db::Backend::PostgreSQL) ctx.conn->Execute("SET LOCAL max_parallel_workers_per_gather = 0");
    db::ResultSet cells = SizeStock(*ctx.conn, DateOf(a.Date("@EndDate")) + 1, f, false);
    stock::SummaryPackets packets(cells.columns, false, false);
    db::HandRows(cells, packets);
    Reply r;
    packets.ToReply(*ctx.conn, r);
    return r;
}

// The stock ledger of one goods code up to the end of a day.
Reply StockDetail(Context& ctx, const svc::ProcArgs& a) {
    const db::Params p{{"next", Value::FromDateTime(DateOf(a.Date("@EndDate")) + 1)}, {"code", Text(a.Get("@cInvCode"))},
                       {"store", a.Int("@StoreId")}, {"color", a.Int("@ColorId")}};
    return Reply().Table("ds0", Packet(ctx.conn->Query(LedgerSql(), p)));
}

// The heads of purchase-sell-stock: the period, goods code and name, colour, and the sums of the size rows'
// columns from `from` on, under the names given.
TDataPacket PssHeads(db::Connection& c, const db::ResultSet& cells, const std::string& period, size_t from,
                     const std::vector<const char*>& sums) {
    std::vector<Value> codes;
    stock::ForEachRun(cells, 1, [&](size_t first, size_t) { codes.push_back(cells.rows[first][0]); });
    const stock::GoodsBook goods(c, codes);
    std::vector<db::Column> columns = {{"Ssrq", FieldType::String, 30}, {"CInvcode", FieldType::String, 50},
                                       {"CInvname", FieldType::String, 100}, {"ColorID", FieldType::Integer, 0}};
    for (const char* name : sums) columns.push_back({name, FieldType::Float, 0});
    const Value periodText(period);
    return TDataPacket(stock::HeadsPacket(std::move(columns), cells, 2, [&](size_t first, size_t end, std::vector<Value>& out) {
        const std::vector<Value>& row = cells.rows[first];
        const stock::GoodsBook::Goods* g = goods.Find(row[0]);
        out[0] = periodText;
        out[1] = row[0];
        out[2] = g ? g->name : Value();
        out[3] = row[1];
        for (size_t k = 0; k < sums.size(); ++k) out[4 + k] = Value(stock::SumOf(cells, first, end, from + k));
    }));
}

// Purchase-sell-stock, tab 1: closing stock of the period per goods and colour, and per size.
Reply StockPss(Context& ctx, const svc::ProcArgs& a) {
    const TDateTime begin = DateOf(a.Date("@BeginDate")), end = DateOf(a.Date("@EndDate"));
    const db::ResultSet cells = SizeStock(*ctx.conn, end + 1, PssFilter(a), Flag(a.Get("@NoColor")));
    Reply r;
    r.Table("ds0", PssHeads(*ctx.conn, cells, Period(begin, end), 3, {"iNum"}));
    r.Table("ds1", Packet(cells));
    return r;
}

// Opening stock, received and issued pieces per stock row "m" of the period. The zeros have the type of the
// pieces: with columns of one type in all its parts, PostgreSQL reads the union's parts side by side with
// parallel workers (an integer zero beside the pieces made it read them one after another).
constexpr const char* kPss2RowsSql =
    "SELECT m.CInvCode AS c, %COLOR% AS k, m.SizeId AS z, m.o AS v0, m.r AS v1, m.x AS v2 FROM (SELECT StoreId, "
    "CInvCode, ColorId, SizeId, INum AS o, CAST(0 AS FLOAT) AS r, CAST(0 AS FLOAT) AS x FROM (%OPENING%) q UNION ALL "
    "SELECT StoreId, CInvCode, ColorId, SizeId, CAST(0 AS FLOAT), CASE WHEN INum > 0 THEN INum ELSE 0 END, CASE WHEN "
    "INum < 0 THEN -INum ELSE 0 END FROM (%MOVES%) v) m%JOIN%%WHERE%";

// Purchase-sell-stock, tab 2: opening stock, received, issued and closing stock of the period.
Reply StockPss2(Context& ctx, const svc::ProcArgs& a) {
    const TDateTime begin = DateOf(a.Date("@BeginDate")), end = DateOf(a.Date("@EndDate"));
    db::Params p{{"p_begin", Value::FromDateTime(begin)}, {"p_next", Value::FromDateTime(end + 1)}};
    const std::string opening = documents::StockPosting::StockBefore(*ctx.conn, begin, p);
    const std::string moves = documents::StockPosting::AuditedMovements("h.dDate >= @p_begin AND h.dDate < @p_next");
    const GoodsFilter filter = PssFilter(a);
    const std::string where = filter.Where(p);
    const std::string rows = report::Filled(kPss2RowsSql, {{"%COLOR%", Flag(a.Get("@NoColor")) ? "0" : "m.ColorId"},
                                                           {"%OPENING%", opening},
                                                           {"%MOVES%", moves},
                                                           {"%JOIN%", filter.JoinGoods()},
                                                           {"%WHERE%", where}});
    db::ResultSet cells = stock::SumCells(*ctx.conn, rows, p,
                                          {{"cinvcode", FieldType::String, 50}, {"colorid", FieldType::Integer, 0},
                                           {"sizeid", FieldType::Integer, 0}, {"Qckc", FieldType::Float, 0},
                                           {"Bqrk", FieldType::Float, 0}, {"Bqck", FieldType::Float, 0}});
    // closing stock: opening plus received less issued
    cells.columns.push_back({"Qmkc", FieldType::Float, 0});
    for (auto& row : cells.rows) row.emplace_back(row[3].AsFloat() + row[4].AsFloat() - row[5].AsFloat());
    Reply r;
    r.Table("ds0", PssHeads(*ctx.conn, cells, Period(begin, end), 3, {"Qckc", "Bqrk", "Bqck", "Qmkc"}));
    r.Table("ds1", Packet(cells));
    return r;
}

constexpr const char* kGoodsStockSql = "SELECT COALESCE(SUM(INum), 0) AS inum FROM OnHand%WHERE%";

Reply GoodsStock(Context& ctx) {
    const Where w(ctx, {{"colorid", "ColorId"}, {"sizeid", "SizeId"}, {"storeid", "StoreId"}});
    return ReadOnly(ctx, [&](db::Connection& c) {
        return Reply().Table("ds0", Packet(c.Query(report::Filled(kGoodsStockSql, {{"%WHERE%", w.sql}}), w.params)));
    });
}

constexpr const char* kLineStockSizesSql =
    "SELECT SizeId AS sizeid, SUM(INum) AS inum FROM OnHand%WHERE% GROUP BY SizeId ORDER BY SizeId";
constexpr const char* kLineStockTotalSql = "SELECT COALESCE(SUM(INum), 0) AS total FROM OnHand%WHERE%";

Reply LineStock(Context& ctx) {
    const Where w(ctx, {{"colorid", "ColorId"}, {"storeid", "StoreId"}});
    return ReadOnly(ctx, [&](db::Connection& c) {
        Reply r;
        r.Table("ds0", Packet(c.Query(report::Filled(kLineStockSizesSql, {{"%WHERE%", w.sql}}), w.params)));
        r.Table("ds1", Packet(c.Query(report::Filled(kLineStockTotalSql, {{"%WHERE%", w.sql}}), w.params)));
        return r;
    });
}

constexpr const char* kStockByStoreSql =
    "SELECT s.StoreId, s.cStoName AS CStoName, SUM(o.INum) AS INum FROM OnHand o JOIN store s ON s.StoreId = "
    "o.StoreId%WHERE% GROUP BY s.StoreId, s.cStoName HAVING SUM(o.INum) <> 0 ORDER BY s.StoreId";

Reply StockByStore(Context& ctx) {
    const Where w(ctx, {{"colorid", "ColorId"}});
    return ReadOnly(ctx, [&](db::Connection& c) {
        return Reply().Table("ds0", Packet(c.Query(report::Filled(kStockByStoreSql, {{"%WHERE%", w.sql}}), w.params)));
    });
}

constexpr const char* kSizeStockByStoreSql =
    "SELECT StoreId, SizeId AS sizeid, SUM(INum) AS INum FROM OnHand%WHERE% GROUP BY StoreId, SizeId ORDER BY "
    "StoreId, SizeId";

Reply SizeStockByStore(Context& ctx) {
    const Where w(ctx, {{"colorid", "ColorId"}});
    return ReadOnly(ctx, [&](db::Connection& c) {
        return Reply().Table("ds0", Packet(c.Query(report::Filled(kSizeStockByStoreSql, {{"%WHERE%", w.sql}}), w.params)));
    });
}

}  // namespace

void RegisterStock(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_Stock_CalcBill", {{"@id", FieldType::Integer}, {"@btype", FieldType::Integer}}, false, {}, CalcBill});
    procs.Add({"ad", {{"@id", FieldType::Integer}, {"@type", FieldType::Integer}}, false, {}, CostAfterDelete});
    svc::ProcDef endDate{"usp_Stock_EndDate",
                         {{"@EndDate", FieldType::DateTime}, {"@BeginDate", FieldType::DateTime},
                          {"@StoreID", FieldType::Integer}, {"@BrandID", FieldType::Integer},
                          {"@InvCode", FieldType::String}, {"@InvCCode", FieldType::String},
                          {"@InvName", FieldType::String}, {"@SeasonName", FieldType::String},
                          {"@StockType", FieldType::Integer}},
                         false, {}, StockEndDate};
    // The query reads only, so the select route may run it; the rebuild writes.
    endDate.writes = RebuildsStock;
    procs.Add(std::move(endDate));
    procs.Add({"usp_Stock_Detail",
               {{"@EndDate", FieldType::DateTime}, {"@cInvCode", FieldType::String}, {"@StoreId", FieldType::Integer},
                {"@ColorId", FieldType::Integer}},
               true, {rights::StockDetail}, StockDetail});
    procs.Add({"usp_Stock_Pss", PssParams(), true, {rights::PurchaseSellStock}, StockPss});
    procs.Add({"report-stock-pss2", PssParams(), true, {rights::PurchaseSellStock}, StockPss2});

    svc::Registry& routes = service.routes();
    routes.Add("DALURL_OnHand_GetStock", GoodsStock);
    routes.Add("DALURL_OnHand_GetSumLineStock", LineStock);
    routes.Add("DALURL_OnHand_GetMainGroupByStore", StockByStore);
    routes.Add("DALURL_OnHand_GetSizeGroupByStore", SizeStockByStore);
}

}  // namespace procs
