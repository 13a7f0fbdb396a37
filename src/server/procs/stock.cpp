#include "procs/stock.h"

#include "documents/BillKind.h"
#include "documents/StockPosting.h"
#include "http/RouteList.h"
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

}  // namespace

void RegisterStockProcs(svc::ProcRegistry& procs) {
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

    // "@StockType" 1: rebuild current stock from every audited bill (right 8, the recalculation command).
    procs.Add({"usp_Stock_EndDate",
               {{"@EndDate", FieldType::DateTime}, {"@BeginDate", FieldType::DateTime}, {"@StoreID", FieldType::Integer},
                {"@BrandID", FieldType::Integer}, {"@InvCode", FieldType::String}, {"@InvCCode", FieldType::String},
                {"@InvName", FieldType::String}, {"@SeasonName", FieldType::String}, {"@StockType", FieldType::Integer}},
               false, {8},
               [](Context& ctx, const std::vector<Value>& a) {
                   if (a[8].IsNull() || a[8].AsInteger() != 1)
                       throw svc::Refusal("库存查询请使用查询功能", 400);
                   documents::StockPosting::RebuildAll(*ctx.conn);
                   return Reply();
               }});
}

void RegisterStockRoutes(svc::Registry& routes) {
    auto add = [&routes](const std::string& name, svc::Handler h) {
        svc::RouteDef def;
        def.name = name;
        def.path = svc::RoutePath(name);
        def.handler = std::move(h);
        routes.Add(std::move(def));
    };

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
