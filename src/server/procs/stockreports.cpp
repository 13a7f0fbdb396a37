#include "server/procs/stockreports.h"

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Rights.h"
#include "server/documents/GoodsFilter.h"
#include "server/documents/StockPosting.h"
#include "server/http/HttpService.h"
#include "server/procs/ReportCriteria.h"
#include "server/procs/StockHeads.h"
#include "server/wire/PacketWriter.h"

namespace procs {
namespace {

using svc::Context;
using svc::ProcArgs;
using svc::Reply;
using documents::GoodsFilter;

// The goods criteria of a stock report; a clerk's reports keep to its own store whatever was asked.
GoodsFilter Goods(const Context& ctx, const ProcArgs& a, const char* store, const char* brand, const char* code,
                  const char* category, const char* name, const char* season) {
    GoodsFilter f;
    if (store) f.store = report::StoreFor(ctx, a.Int(store));
    f.brand = a.Int(brand);
    f.SetCode(a.Text(code));
    f.category = a.Text(category);
    f.name = a.Text(name);
    f.season = a.Text(season);
    return f;
}

// ---- the stock summary

// Current stock per goods and colour (and store), then per size. Rows "m" are OnHand cells. The storage sums
// them by the code as it compares codes (without regard to case) and hands them over in that order, reading
// the index on goods, colour and size in order rather than sorting or hashing the cells.
constexpr const char* kOnHandSizesSql =
    "SELECT m.CInvCode AS CInvCode, m.ColorId AS ColorId%STORE%, m.SizeId AS SizeId, SUM(m.INum) AS Inum FROM OnHand "
    "m%JOIN%%WHERE% GROUP BY m.CInvCode, m.ColorId%STORE_KEY%, m.SizeId HAVING SUM(m.INum) <> 0 ORDER BY m.CInvCode, "
    "m.ColorId%STORE_KEY%, m.SizeId";

// For the rest of the transaction, stock on hand is summed as the index on goods, colour and size reads it.
// PostgreSQL underestimates the number of cells and would rather hash them, comparing the codes without regard
// to case at every row and spilling to disk, then sort the sums: that costs about three times as much.
void SumCellsInIndexOrder(db::Connection& c) {
    if (c.backend() == db::Backend::PostgreSQL) c.Execute("SET LOCAL enable_hashagg = off");
}

// "@AStoreID" 0 all stores together, a store id that store, -100 one row per store.
Reply OnHandSummary(Context& ctx, const ProcArgs& a) {
    const bool perStore = a.Int("@AStoreID") == -100;
    GoodsFilter f = Goods(ctx, a, "@AStoreID", "@ABrandID", "@AcInvCode", "@AcInvCCode", "@AcInvName", "@AcSeason");
    if (perStore) f.store = report::StoreFor(ctx, 0);
    db::Params p;
    const std::string sizes = report::Filled(kOnHandSizesSql, {{"%STORE%", perStore ? ", m.StoreId AS StoreId" : ""},
                                                     {"%STORE_KEY%", perStore ? ", m.StoreId" : ""},
                                                     {"%JOIN%", f.JoinGoods()},
                                                     {"%WHERE%", f.Where(p)}});
    std::vector<db::Column> columns = {{"CInvCode", FieldType::String, 50}, {"ColorId", FieldType::Integer, 0}};
    if (perStore) columns.push_back({"StoreId", FieldType::Integer, 0});
    columns.push_back({"SizeId", FieldType::Integer, 0});
    columns.push_back({"Inum", FieldType::Float, 0});
    stock::SummaryPackets packets(std::move(columns), perStore, true);
    SumCellsInIndexOrder(*ctx.conn);
    // The storage reads the next rows while the packets are written.
    db::QueryRowsAhead(*ctx.conn, sizes, p, packets);
    svc::Reply r;
    packets.ToReply(*ctx.conn, r);
    return r;
}

// Pieces sold in the last days per goods and colour: the size rows of audited sales from that many days
// before today on (the quantities that moved the stock).
constexpr const char* kLastSoldSql =
    "SELECT m.CInvCode AS cinvcode, m.ColorId AS colorid, SUM(m.INum) AS inum FROM (SELECT h.StoreID AS StoreId, "
    "d.cInvCode AS CInvCode, COALESCE(d.ColorID, 0) AS ColorId, s.inum AS INum FROM sell h JOIN selld d ON d.SellId "
    "= h.SellId JOIN sellds s ON s.SellId = d.SellId AND s.itemno = d.itemno WHERE h.iAuditing = 1 AND h.dDate >= "
    "@since) m%JOIN%%WHERE% GROUP BY m.CInvCode, m.ColorId ORDER BY 1, 2";

Reply LastSold(Context& ctx, const ProcArgs& a) {
    const GoodsFilter f = Goods(ctx, a, "@AStoreID", "@ABrandID", "@AcInvCode", "@AInvCCode", "@AcInvName", "@AcSeason");
    db::Params p{{"since", Value::FromDateTime(DateOf(Now()) - static_cast<double>(a.Int("@ALastDays")))}};
    return report::OneTable(
        ctx.conn->Query(report::Filled(kLastSoldSql, {{"%JOIN%", f.JoinGoods()}, {"%WHERE%", f.Where(p)}}), p));
}

// ---- stock of every store side by side

constexpr const char* kSummaryStoreSizesSql =
    "SELECT m.CInvCode AS cinvcode, m.ColorId AS colorid, m.SizeId AS SizeID, m.StoreId AS storeid, SUM(m.INum) AS "
    "inum FROM OnHand m%JOIN%%WHERE% GROUP BY m.CInvCode, m.ColorId, m.SizeId, m.StoreId HAVING SUM(m.INum) <> 0";

constexpr const char* kSummaryStoreHeadSql =
    "SELECT x.cinvcode AS cInvCode, MAX(i.cInvName) AS cInvName, x.colorid AS ColorID, SUM(x.inum) AS iNum, "
    "MAX(i.iInvOPrice) AS iPrice, COALESCE(MAX(i.DefaultDiscount), 1) AS DefaultDiscount, MAX(i.iInvOPrice) * "
    "COALESCE(MAX(i.DefaultDiscount), 1) AS DefaultPrice FROM (%SIZES%) x LEFT JOIN inventory i ON i.cInvCode = "
    "x.cinvcode GROUP BY x.cinvcode, x.colorid ORDER BY 1, 3";

Reply SummaryStore(Context& ctx, const ProcArgs& a) {
    const GoodsFilter f = Goods(ctx, a, nullptr, "@BrandId", "@CInvCode", "@CInvCCode", "@CInvName", "@Season");
    db::Params p;
    const std::string sizes =
        report::Filled(kSummaryStoreSizesSql, {{"%JOIN%", f.JoinGoods()}, {"%WHERE%", f.Where(p)}});
    return report::TwoTables(ctx.conn->Query(report::Filled(kSummaryStoreHeadSql, {{"%SIZES%", sizes}}), p),
                             ctx.conn->Query(sizes + " ORDER BY 1, 2, 4, 3", p));
}

// ---- slow-moving goods

// The cells (goods, colour, size) with stock, in the store or in all, of the goods and colours whose stock
// there is more than nothing and that no audited sale (of that store) moved since the day @since, in the order
// of the goods, each with the goods' name and tag price. The stocked and the sold goods and colours are set
// against each other as two sets: looking the sales up per goods and colour read the sale lines of every goods
// in stock.
constexpr const char* kSlowCellsSql =
    "SELECT o.CInvCode AS CInvCode, o.ColorId AS ColorId, o.SizeId AS SizeId, SUM(o.INum) AS INum, MAX(i.cInvName) "
    "AS cInvName, MAX(i.iInvOPrice) AS iPrice FROM OnHand o JOIN (SELECT m.CInvCode AS CInvCode, m.ColorId AS "
    "ColorId FROM OnHand m%JOIN%%WHERE% GROUP BY m.CInvCode, m.ColorId HAVING SUM(m.INum) > 0 EXCEPT SELECT "
    "d.cInvCode, COALESCE(d.ColorID, 0) FROM sell h JOIN selld d ON d.SellId = h.SellId WHERE h.iAuditing = 1 AND "
    "h.dDate >= @since%SALE_STORE%) g ON o.CInvCode = g.CInvCode AND o.ColorId = g.ColorId LEFT JOIN inventory i ON "
    "i.cInvCode = o.CInvCode%STORE% GROUP BY o.CInvCode, o.ColorId, o.SizeId HAVING SUM(o.INum) <> 0 ORDER BY "
    "o.CInvCode, o.ColorId, o.SizeId";

// Goods and colours with stock (in the store, or in all) that no audited sale (of that store) moved since the
// day @since: one head per goods and colour, and its cells.
Reply OverStock(Context& ctx, const ProcArgs& a) {
    GoodsFilter f;
    f.store = report::StoreFor(ctx, a.Int("@StoreId"));
    f.brand = a.Int("@BrandId");
    const int64_t days = a.Int("@Days");
    if (days < 0) throw svc::Refusal("请输入“积压天数”！", 400);
    db::Params p{{"since", Value::FromDateTime(DateOf(Now()) - static_cast<double>(days))}};
    const std::string cells = report::Filled(kSlowCellsSql, {{"%JOIN%", f.JoinGoods()}, {"%WHERE%", f.Where(p)},
                                                             {"%SALE_STORE%", f.store != 0 ? " AND h.StoreID = @f_store" : ""},
                                                             {"%STORE%", f.store != 0 ? " WHERE o.StoreId = @f_store" : ""}});
    db::ResultSet slow = ctx.conn->Query(cells, p);
    std::vector<db::Column> headColumns = {{"cinvcode", FieldType::String, 50}, {"cinvname", FieldType::String, 100},
                                           {"ColorID", FieldType::Integer, 0},  {"iPrice", FieldType::Float, 0},
                                           {"iNum", FieldType::Float, 0},       {"iMoney", FieldType::Float, 0}};
    Reply r;
    r.Table("ds0", TDataPacket(stock::HeadsPacket(std::move(headColumns), slow, 2, [&](size_t first, size_t end,
                                                                                       std::vector<Value>& out) {
        const std::vector<Value>& row = slow.rows[first];
        const Value tag = row[5].IsNull() ? Value() : Value(row[5].AsFloat());
        const double total = stock::SumOf(slow, first, end, 3);
        out[0] = row[0];
        out[1] = row[4];
        out[2] = row[1];
        out[3] = tag;
        out[4] = Value(total);
        out[5] = tag.IsNull() ? Value() : Value(Currency::FromDouble(tag.AsFloat()).Times(total));
    })));
    // the size rows without the goods' columns
    slow.columns = {{"CInvCode", FieldType::String, 50}, {"ColorId", FieldType::Integer, 0},
                    {"SizeId", FieldType::Integer, 0}, {"INum", FieldType::Float, 0}};
    for (auto& row : slow.rows) row.resize(4);
    r.Table("ds1", TDataPacket(wire::WritePacket(slow)));
    return r;
}

// ---- dispatch by transfer

// Pieces of each goods code transferred into each store in the period ("sizeid" holds the store).
constexpr const char* kDispatchSizesSql =
    "SELECT m.CInvCode AS cinvcode, m.StoreId AS sizeid, SUM(m.INum) AS INum FROM (SELECT h.StoreIDin AS StoreId, "
    "d.cInvCode AS CInvCode, COALESCE(d.ColorID, 0) AS ColorId, s.inum AS INum FROM adjust h JOIN adjustd d ON "
    "d.AdjustId = h.AdjustId JOIN adjustds s ON s.AdjustId = d.AdjustId AND s.itemno = d.itemno WHERE h.iAuditing = 1 "
    "AND h.dDate >= @dbegin AND h.dDate < @dend) m LEFT JOIN inventory i ON i.cInvCode = m.CInvCode%WHERE% GROUP BY "
    "m.CInvCode, m.StoreId HAVING SUM(m.INum) <> 0";

constexpr const char* kDispatchHeadSql =
    "SELECT x.cinvcode AS cinvcode, MAX(i.cInvName) AS cinvname, SUM(x.INum) AS inum FROM (%SIZES%) x LEFT JOIN "
    "inventory i ON i.cInvCode = x.cinvcode GROUP BY x.cinvcode ORDER BY 1";

Reply TransferDispatch(Context& ctx, const ProcArgs& a) {
    const report::Period period = report::ReadPeriod(a.Get("@BeginDate"), a.Get("@EndDate"));
    if (period.begin.IsNull() || period.end.IsNull()) throw svc::Refusal("请输入起止日期！", 400);
    GoodsFilter f;
    f.brand = a.Int("@BrandId");
    f.SetCode(a.Text("@CInvCode"));
    f.season = a.Text("@Season");
    db::Params p{{"dbegin", period.begin}, {"dend", period.end}};
    const std::string sizes = report::Filled(kDispatchSizesSql, {{"%WHERE%", f.Where(p)}});
    return report::TwoTables(ctx.conn->Query(report::Filled(kDispatchHeadSql, {{"%SIZES%", sizes}}), p),
                             ctx.conn->Query(sizes + " ORDER BY 1, 2", p));
}

// ---- month-end closing

Reply CloseMonth(Context& ctx, const ProcArgs& a) {
    documents::StockPosting::CloseMonth(*ctx.conn, a.Date("@EndDate"));
    return Reply();
}

Reply UncloseMonth(Context& ctx, const ProcArgs&) {
    documents::StockPosting::UncloseLastMonth(*ctx.conn);
    return Reply();
}

Reply ClosedList(Context& ctx, const ProcArgs&) {
    return report::OneTable(documents::StockPosting::ClosedMonths(*ctx.conn));
}

// Deleting old bills and clearing all business data stay closed: the window that would call them keeps
// their controls hidden, and the service does not run them for any caller.
Reply ClearRefused(Context&, const ProcArgs&) { throw svc::Refusal("该功能未开放！", 403); }

}  // namespace

void RegisterStockReports(svc::HttpService& service) {
    using svc::ProcParam;
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_OnHand_SelectSummary",
               {{"@AStoreID", FieldType::Integer}, {"@ABrandID", FieldType::Integer}, {"@AcInvCode", FieldType::String},
                {"@AcInvCCode", FieldType::String}, {"@AcInvName", FieldType::String}, {"@AcSeason", FieldType::String}},
               true, {rights::StockSummary}, OnHandSummary});
    procs.Add({"usp_sell_SelectLastSell",
               {{"@ALastDays", FieldType::Integer}, {"@AStoreID", FieldType::Integer}, {"@ABrandID", FieldType::Integer},
                {"@AcInvCode", FieldType::String}, {"@AInvCCode", FieldType::String}, {"@AcInvName", FieldType::String},
                {"@AcSeason", FieldType::String}},
               true, {rights::StockSummary}, LastSold});
    procs.Add({"usp_OnHand_SummaryStore",
               {{"@BrandId", FieldType::Integer}, {"@CInvCode", FieldType::String}, {"@CInvCCode", FieldType::String},
                {"@CInvName", FieldType::String}, {"@Season", FieldType::String}},
               true, {rights::StoreStockSummary}, SummaryStore});
    procs.Add({"usp_OnHand_OverStock",
               {{"@StoreId", FieldType::Integer}, {"@BrandId", FieldType::Integer}, {"@Days", FieldType::Integer}},
               true, {rights::SlowSellers}, OverStock});
    procs.Add({"usp_Adjust_StoreDetail",
               {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@Season", FieldType::String},
                {"@BrandId", FieldType::Integer}, {"@CInvCode", FieldType::String}},
               true, {}, TransferDispatch});
    procs.Add({"usp_Stock2_List", {}, true, {}, ClosedList});
    procs.Add({"usp_Stock2_CloseAcc", {{"@EndDate", FieldType::DateTime}}, false, {rights::MonthEnd}, CloseMonth});
    procs.Add({"usp_Stock2_UnClose", {}, false, {rights::MonthEnd}, UncloseMonth});
    procs.Add({"usp_Stock2_ClearOld", {{"@EndDate", FieldType::DateTime}}, false, {rights::MonthEnd}, ClearRefused});
    procs.Add({"usp_Core_ClearALL", {}, false, {rights::MonthEnd}, ClearRefused});
}

}  // namespace procs
