#include "procs/stock.h"

#include <strings.h>

#include "documents/BillKind.h"
#include "documents/GoodsFilter.h"
#include "documents/OptionRoutes.h"
#include "DateTime.h"
#include "documents/StockPosting.h"
#include "documents/RouteHelpers.h"
#include "wire/PacketWriter.h"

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
TDateTime Day(const Value& v, const char* name) {
    if (v.IsNull()) throw svc::Refusal(std::string("缺少参数 ") + name, 400);
    return DateOf(v.AsDateTime());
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

GoodsFilter PssFilter(const std::vector<Value>& a) {
    GoodsFilter f = MakeFilter(a[2], a[3], a[5], a[7], a[6], a[8]);
    f.color = Int(a[9]);
    return f;
}

std::string Period(TDateTime begin, TDateTime end) {
    return FormatDateTime(kDotDateFormat, begin) + "-" + FormatDateTime(kDotDateFormat, end);
}

// Closing stock per goods, colour (0 when summed without colour) and size at the start of `before`. The
// colour-less key stays an expression: a bare 0 in GROUP BY would name a column.
std::string SizeStock(db::Connection& c, TDateTime before, const GoodsFilter& f, bool noColor, db::Params& p) {
    const std::string color = noColor ? "m.ColorId * 0" : "m.ColorId";
    return "SELECT m.CInvCode AS CInvCode, " + color + " AS ColorId, m.SizeId AS SizeId, SUM(m.INum) AS Inum FROM (" +
           documents::StockPosting::StockBefore(c, before, p) + ") m LEFT JOIN inventory i ON i.cInvCode = m.CInvCode" +
           f.Where(p) + " GROUP BY m.CInvCode, " + color + ", m.SizeId HAVING SUM(m.INum) <> 0";
}

// The stock ledger rows of one posting kind: one row per audited line, signed as it moves the stock.
std::string LedgerPart(const documents::BillKind& k, const std::string& store, const char* sign, const char* type,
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
    using documents::FindBillKind;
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

}  // namespace

void RegisterStockProcs(svc::ProcRegistry& procs) {
    documents::RegisterDocumentProcs(procs);
    // After every audit and un-audit the client asks for its bill's stock again; the audit has posted it
    // already, so this recomputes the same figures.
    procs.Add({"usp_Stock_CalcBill", {{"@id", FieldType::Integer}, {"@btype", FieldType::Integer}}, false, {},
               [](Context& ctx, const std::vector<Value>& a) {
                   const int64_t id = a[0].IsNull() ? 0 : a[0].AsInteger();
                   const int64_t type = a[1].IsNull() ? 0 : a[1].AsInteger();
                   if (type == 7) {
                       for (const auto& k : documents::BillKinds())
                           if (k.stockCode != 0) documents::StockPosting::RecalcBill(*ctx.conn, k, id);
                   } else if (const documents::BillKind* k = documents::BillKindByStockCode(static_cast<int>(type))) {
                       documents::StockPosting::RecalcBill(*ctx.conn, *k, id);
                   } else {
                       throw svc::Refusal("单据类型不正确：" + std::to_string(type), 400);
                   }
                   return Reply();
               }});

    // Cost after a purchase is deleted. The moving-average cost is computed from the audited purchases whenever
    // it is asked for (usp_core_GetCPrice), so a deleted bill has nothing stored left to correct; the call is
    // checked and answered so that the delete it belongs to goes on.
    procs.Add({"ad", {{"@id", FieldType::Integer}, {"@type", FieldType::Integer}}, false, {},
               [](Context&, const std::vector<Value>& a) {
                   const int64_t type = Int(a[1]);
                   if (type < 1 || type > 7) throw svc::Refusal("单据类型不正确：" + std::to_string(type), 400);
                   return Reply();
               }});

    // "@StockType" 1 rebuilds current stock from every audited bill (right 8, the recalculation command);
    // otherwise the stock at the end of "@EndDate": "ds0" per goods and colour with prices, "ds1" per size.
    svc::ProcDef endDate{"usp_Stock_EndDate",
               {{"@EndDate", FieldType::DateTime}, {"@BeginDate", FieldType::DateTime}, {"@StoreID", FieldType::Integer},
                {"@BrandID", FieldType::Integer}, {"@InvCode", FieldType::String}, {"@InvCCode", FieldType::String},
                {"@InvName", FieldType::String}, {"@SeasonName", FieldType::String}, {"@StockType", FieldType::Integer}},
               false, {},
               [](Context& ctx, const std::vector<Value>& a) {
                   if (Int(a[8]) == 1) {
                       documents::Require(ctx, 8);
                       documents::StockPosting::RebuildAll(*ctx.conn);
                       return Reply();
                   }
                   const GoodsFilter f = MakeFilter(a[2], a[3], a[4], a[5], a[6], a[7]);
                   db::Params p;
                   const std::string sizes = SizeStock(*ctx.conn, Day(a[0], "@EndDate") + 1, f, false, p);
                   Reply r;
                   r.Table("ds0", Packet(ctx.conn->Query(
                                      "SELECT x.CInvCode AS cinvcode, MAX(i.cInvName) AS CInvName, x.ColorId AS colorid, "
                                      "SUM(x.Inum) AS iNum, MAX(i.iInvCPrice) AS icprice, SUM(x.Inum) * MAX(i.iInvCPrice) "
                                      "AS icmoney, MAX(i.iInvOPrice) AS iPrice, MAX(i.iInvCPrice) AS iCPrice, "
                                      "MAX(i.DefaultDiscount) AS DefaultDiscount, MAX(i.iInvOPrice) * "
                                      "COALESCE(MAX(i.DefaultDiscount), 1) AS DefaultPrice FROM (" + sizes +
                                          ") x LEFT JOIN inventory i ON i.cInvCode = x.CInvCode GROUP BY x.CInvCode, "
                                          "x.ColorId ORDER BY 1, 3",
                                      p)));
                   r.Table("ds1", Packet(ctx.conn->Query(sizes + " ORDER BY 1, 2, 3", p)));
                   return r;
               }};
    // The query reads only, so the select route may run it; the rebuild writes.
    endDate.writes = [](const std::vector<Value>& a) { return Int(a[8]) == 1; };
    procs.Add(std::move(endDate));

    // The stock ledger of one goods code up to the end of a day.
    procs.Add({"usp_Stock_Detail",
               {{"@EndDate", FieldType::DateTime}, {"@cInvCode", FieldType::String}, {"@StoreId", FieldType::Integer},
                {"@ColorId", FieldType::Integer}},
               true, {},
               [](Context& ctx, const std::vector<Value>& a) {
                   const db::Params p{{"next", Value::FromDateTime(Day(a[0], "@EndDate") + 1)}, {"code", Text(a[1])},
                                      {"store", Int(a[2])}, {"color", Int(a[3])}};
                   return Reply().Table("ds0", Packet(ctx.conn->Query(LedgerSql(), p)));
               }});

    // Purchase-sell-stock, tab 1: closing stock of the period per goods and colour, and per size.
    procs.Add({"usp_Stock_Pss", PssParams(), true, {}, [](Context& ctx, const std::vector<Value>& a) {
                   const TDateTime begin = Day(a[0], "@BeginDate"), end = Day(a[1], "@EndDate");
                   const GoodsFilter f = PssFilter(a);
                   db::Params p{{"ssrq", Period(begin, end)}};
                   const std::string sizes = SizeStock(*ctx.conn, end + 1, f, Flag(a[4]), p);
                   Reply r;
                   r.Table("ds0", Packet(ctx.conn->Query(
                                      "SELECT CAST(@ssrq AS varchar(30)) AS Ssrq, x.CInvCode AS CInvcode, MAX(i.cInvName) "
                                      "AS CInvname, x.ColorId AS ColorID, SUM(x.Inum) AS iNum FROM (" + sizes +
                                          ") x LEFT JOIN inventory i ON i.cInvCode = x.CInvCode GROUP BY x.CInvCode, "
                                          "x.ColorId ORDER BY 2, 4",
                                      p)));
                   r.Table("ds1", Packet(ctx.conn->Query(sizes + " ORDER BY 1, 2, 3", p)));
                   return r;
               }});

    // Purchase-sell-stock, tab 2: opening stock, received, issued and closing stock of the period.
    procs.Add({"report-stock-pss2", PssParams(), true, {}, [](Context& ctx, const std::vector<Value>& a) {
                   const TDateTime begin = Day(a[0], "@BeginDate"), end = Day(a[1], "@EndDate");
                   const GoodsFilter f = PssFilter(a);
                   const std::string color = Flag(a[4]) ? "m.ColorId * 0" : "m.ColorId";
                   db::Params p{{"ssrq", Period(begin, end)}, {"p_begin", Value::FromDateTime(begin)},
                                {"p_next", Value::FromDateTime(end + 1)}};
                   const std::string opening = documents::StockPosting::StockBefore(*ctx.conn, begin, p);
                   const std::string moves =
                       documents::StockPosting::AuditedMovements("h.dDate >= @p_begin AND h.dDate < @p_next");
                   const std::string sizes =
                       "SELECT m.CInvCode AS cinvcode, " + color + " AS colorid, m.SizeId AS sizeid, SUM(m.o) AS Qckc, "
                       "SUM(m.r) AS Bqrk, SUM(m.x) AS Bqck, SUM(m.o) + SUM(m.r) - SUM(m.x) AS Qmkc FROM (SELECT StoreId, "
                       "CInvCode, ColorId, SizeId, INum AS o, 0 AS r, 0 AS x FROM (" + opening + ") q UNION ALL SELECT "
                       "StoreId, CInvCode, ColorId, SizeId, 0, CASE WHEN INum > 0 THEN INum ELSE 0 END, CASE WHEN INum < 0 "
                       "THEN -INum ELSE 0 END FROM (" + moves + ") v) m LEFT JOIN inventory i ON i.cInvCode = m.CInvCode" +
                       f.Where(p) + " GROUP BY m.CInvCode, " + color + ", m.SizeId HAVING SUM(m.o) <> 0 OR SUM(m.r) <> 0 "
                       "OR SUM(m.x) <> 0";
                   Reply r;
                   r.Table("ds0", Packet(ctx.conn->Query(
                                      "SELECT CAST(@ssrq AS varchar(30)) AS Ssrq, x.cinvcode AS CInvcode, MAX(i.cInvName) "
                                      "AS CInvname, x.colorid AS ColorID, SUM(x.Qckc) AS Qckc, SUM(x.Bqrk) AS Bqrk, "
                                      "SUM(x.Bqck) AS Bqck, SUM(x.Qmkc) AS Qmkc FROM (" + sizes +
                                          ") x LEFT JOIN inventory i ON i.cInvCode = x.cinvcode GROUP BY x.cinvcode, "
                                          "x.colorid ORDER BY 2, 4",
                                      p)));
                   r.Table("ds1", Packet(ctx.conn->Query(sizes + " ORDER BY 1, 2, 3", p)));
                   return r;
               }});
}

void RegisterStockRoutes(svc::Registry& routes) {
    auto add = [&routes](const std::string& name, svc::Handler h) { routes.Add(name, std::move(h)); };

    add("DALURL_OnHand_GetStock", [](Context& ctx) {
        const Where w(ctx, {{"colorid", "ColorId"}, {"sizeid", "SizeId"}, {"storeid", "StoreId"}});
        return ReadOnly(ctx, [&](db::Connection& c) {
            return Reply().Table("ds0", Packet(c.Query("SELECT COALESCE(SUM(INum), 0) AS inum FROM OnHand" + w.sql, w.params)));
        });
    });

    add("DALURL_OnHand_GetSumLineStock", [](Context& ctx) {
        const Where w(ctx, {{"colorid", "ColorId"}, {"storeid", "StoreId"}});
        return ReadOnly(ctx, [&](db::Connection& c) {
            Reply r;
            r.Table("ds0", Packet(c.Query("SELECT SizeId AS sizeid, SUM(INum) AS inum FROM OnHand" + w.sql +
                                              " GROUP BY SizeId ORDER BY SizeId",
                                          w.params)));
            r.Table("ds1", Packet(c.Query("SELECT COALESCE(SUM(INum), 0) AS total FROM OnHand" + w.sql, w.params)));
            return r;
        });
    });

    add("DALURL_OnHand_GetMainGroupByStore", [](Context& ctx) {
        Where w(ctx, {{"colorid", "ColorId"}});
        return ReadOnly(ctx, [&](db::Connection& c) {
            return Reply().Table(
                "ds0", Packet(c.Query("SELECT s.StoreId, s.cStoName AS CStoName, SUM(o.INum) AS INum FROM OnHand o "
                                      "JOIN store s ON s.StoreId = o.StoreId" + w.sql +
                                          " GROUP BY s.StoreId, s.cStoName HAVING SUM(o.INum) <> 0 ORDER BY s.StoreId",
                                      w.params)));
        });
    });

    add("DALURL_OnHand_GetSizeGroupByStore", [](Context& ctx) {
        const Where w(ctx, {{"colorid", "ColorId"}});
        return ReadOnly(ctx, [&](db::Connection& c) {
            return Reply().Table("ds0", Packet(c.Query("SELECT StoreId, SizeId AS sizeid, SUM(INum) AS INum FROM OnHand" +
                                                           w.sql + " GROUP BY StoreId, SizeId ORDER BY StoreId, SizeId",
                                                       w.params)));
        });
    });
}

}  // namespace procs
