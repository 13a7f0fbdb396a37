/*
 * Sets orders against their deliveries per goods, colour and size and answers two tables. Side
 * builds one SELECT over a header table, its detail table and its size-row table, putting each
 * size row's quantity in column o (ordered) or r (delivered, audited headers only). Compare joins
 * an ordered side with a delivered side, sums them per size, then sums those per goods and colour
 * with the goods' name. PurchaseCompare binds one purchase order code; SalesCompare binds two
 * comma lists of codes.
 */
#include "server/procs/ordercompare.h"

#include "server/http/HttpService.h"
#include "server/procs/ReportCriteria.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::ProcArgs;
using svc::Reply;
using report::As;

// The size rows of one side: "o" ordered, "r" delivered. %IN% is a list of bound numbers.
std::string Side(const char* header, const char* key, const char* codeColumn, bool delivered, const std::string& in) {
    // The three tables come from the header's name: "sell" gives sell, selld and sellds, joined on
    // the key and then on itemno.
    const std::string h = header, k = key;
    return "SELECT d.cInvCode AS cinvcode, COALESCE(d.ColorID, 0) AS colorid, s.sizeid AS sizeid, " +
           std::string(delivered ? "0 AS o, s.inum AS r" : "s.inum AS o, 0 AS r") + " FROM " + h + " h JOIN " + h +
           "d d ON d." + k + " = h." + k + " JOIN " + h + "ds s ON s." + k + " = d." + k +
           " AND s.itemno = d.itemno WHERE " + (delivered ? "h.iAuditing = 1 AND " : "") + "h." + codeColumn + " IN (" +
           in + ")";
}

// Each number of a comma list its own parameter; pieces as typed.
std::string Bound(const std::string& list, const std::string& prefix, db::Params& p) {
    std::string in;
    size_t at = 0, n = 0;
    for (;;) {
        // Empty pieces are kept and nothing is trimmed: "A,,B" binds @o1 = "A", @o2 = "" and @o3 =
        // "B".
        const size_t comma = list.find(',', at);
        const std::string piece = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // The limit is checked before the piece is bound, so a 501st code is refused even when it
        // is the last one.
        if (++n > 500) throw svc::Refusal("单号太多！", 400);
        const std::string name = prefix + std::to_string(n);
        in += (in.empty() ? "@" : ", @") + name;
        p.emplace_back(name, piece);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return in;
}

// ds0 one row per goods and colour with the three totals, ds1 per size: ordered (inum3), delivered (inum4)
// and the difference delivered less ordered (INum; negative: still to deliver).
Reply Compare(Context& ctx, const std::string& ordered, const std::string& delivered, const db::Params& p) {
    // UNION ALL keeps every row, and each side puts 0 in the other side's column. With 5 ordered
    // and 3 delivered, inum3 is 5, inum4 is 3 and INum is -2.
    const std::string sizes = "SELECT x.cinvcode" + As("cinvcode") + ", x.colorid" + As("colorid") + ", x.sizeid" +
                              As("sizeid") + ", SUM(x.o)" + As("inum3") + ", SUM(x.r)" + As("inum4") +
                              ", SUM(x.r) - SUM(x.o)" + As("INum") + " FROM (" + ordered + " UNION ALL " + delivered +
                              ") x GROUP BY x.cinvcode, x.colorid, x.sizeid";
    // The LEFT JOIN keeps goods that are missing from inventory, with a null name.
    const std::string head = "SELECT y.cinvcode" + As("cinvcode") + ", MAX(i.cInvName)" + As("CInvName") + ", y.colorid" +
                             As("colorid") + ", SUM(y.inum3)" + As("inum3") + ", SUM(y.inum4)" + As("inum4") +
                             ", SUM(y.\"INum\")" + As("inum5") + " FROM (" + sizes +
                             ") y LEFT JOIN inventory i ON i.cInvCode = y.cinvcode GROUP BY y.cinvcode, y.colorid ORDER BY 1, 3";
    // Both queries bind the same parameters because the head query wraps the sizes query.
    return report::TwoTables(ctx.conn->Query(head, p), ctx.conn->Query(sizes + " ORDER BY 1, 2, 3", p));
}

Reply PurchaseCompare(Context& ctx, const ProcArgs& a) {
    const std::string order = a.Text("@OrderCCode");
    if (order.empty()) throw svc::Refusal("请选择一个订单号！", 400);
    db::Params p{{"order", order}};
    return Compare(ctx, Side("purorder", "PurOrderID", "cCode", false, "@order"),
                   Side("purchase", "PurchaseID", "OrderCCode", true, "@order"), p);
}

Reply SalesCompare(Context& ctx, const ProcArgs& a) {
    const std::string orders = a.Text("@string"), sales = a.Text("@str2");
    if (orders.empty()) throw svc::Refusal("请输入销售订单号！没有销售订单号无法对比！", 400);
    if (sales.empty()) throw svc::Refusal("请输入销售单号！没有销售单号无法对比！", 400);
    db::Params p;
    // The prefixes keep the names of the two lists apart within one parameter set.
    const std::string orderIn = Bound(orders, "o", p), saleIn = Bound(sales, "s", p);
    return Compare(ctx, Side("sellorder", "SellOrderID", "cCode", false, orderIn),
                   Side("sell", "SellId", "cCode", true, saleIn), p);
}

}  // namespace

void RegisterOrderCompare(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"DDRKDB", {{"@OrderCCode", FieldType::String}}, true, {rights::OrderAgainstReceipts}, PurchaseCompare});
    procs.Add({"DDXSDB", {{"@string", FieldType::String}, {"@str2", FieldType::String}}, true, {rights::OrderAgainstSales}, SalesCompare});
}

}  // namespace procs
