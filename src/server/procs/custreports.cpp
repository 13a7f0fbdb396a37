#include "server/procs/custreports.h"

#include "core/DateTime.h"
#include "server/db/MoneySum.h"
#include "server/documents/GoodsFilter.h"
#include "server/http/HttpService.h"
#include "server/procs/ReportCriteria.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::ProcArgs;
using svc::Reply;
using report::As;
using documents::GoodsFilter;

// ---- the customers' stock

// One row per size cell that moved a customer's stock before @dend: the stock adjustments of its shop, the
// goods we sold it (audited wholesale sales) less what it sent back (audited returns), less what its shop
// reports as sold. Rows "m" carry CustomerId, CInvCode, ColorId, SizeId and the signed INum.
constexpr const char* kCusMoveSql =
    "SELECT h.CustomerID AS CustomerId, d.cInvCode AS CInvCode, COALESCE(d.ColorID, 0) AS ColorId, s.sizeid AS "
    "SizeId, %SIGN%s.inum AS INum FROM %HEADER% h JOIN %HEADER%d d ON d.%KEY% = h.%KEY% JOIN %HEADER%ds s ON s.%KEY% = "
    "d.%KEY% AND s.itemno = d.itemno WHERE h.dDate < @dend AND h.CustomerID > 0%AUDITED%%CUSTOMER%";

std::string CustomerMoves(int64_t customer, db::Params& p) {
    std::string who;
    if (customer != 0) {
        who = " AND h.CustomerID = @cus";
        p.emplace_back("cus", customer);
    }
    const auto part = [&](const char* header, const char* key, bool in, bool audited) {
        return report::Filled(kCusMoveSql, {{"%HEADER%", header}, {"%KEY%", key}, {"%SIGN%", in ? "" : "-1 * "},
                                            {"%AUDITED%", audited ? " AND h.iAuditing = 1" : ""}, {"%CUSTOMER%", who}});
    };
    return part("ckcinit", "CKCInitId", true, false) + " UNION ALL " + part("sell", "SellId", true, true) +
           " UNION ALL " + part("sellback", "SellBackID", false, true) + " UNION ALL " +
           part("cussell", "CusSellid", false, false);
}

// What the three stock layouts group by, beyond the size.
enum class StockKind { GoodsColor, Goods, CustomerColor };

struct StockShape {
    const char* keys;      // of the size rows, from "m"
    const char* keyColumns;
    std::string head;      // the line row's columns, from the size rows "x" and the goods "i"
    const char* groupBy;   // of the line rows
};

StockShape ShapeOf(StockKind kind) {
    switch (kind) {
    case StockKind::GoodsColor:
        return {"m.CInvCode AS cinvcode, m.ColorId AS colorid", "m.CInvCode, m.ColorId",
                "x.cinvcode AS cinvcode, MAX(i.cInvName) AS cinvname, x.colorid AS colorid, SUM(x.INum) AS inum, "
                "MAX(i.iInvOPrice) AS iPrice, " + db::MoneyRounded("SUM(x.INum) * MAX(i.iInvOPrice)") + " AS iMoney",
                "x.cinvcode, x.colorid ORDER BY 1, 3"};
    case StockKind::Goods:
        return {"m.CInvCode AS cinvcode", "m.CInvCode",
                "x.cinvcode AS cinvcode, MAX(i.cInvName) AS cinvname, SUM(x.INum) AS inum, " +
                    db::MoneyRounded("SUM(x.INum) * MAX(i.iInvOPrice)") + " AS iMoney",
                "x.cinvcode ORDER BY 1"};
    case StockKind::CustomerColor:
        // One goods code when the criteria name one; the value sums each goods' own price.
        return {"m.CustomerId AS customerid, m.ColorId AS colorid", "m.CustomerId, m.ColorId",
                "x.customerid AS customerid, CASE WHEN MIN(x.cinvcode) = MAX(x.cinvcode) THEN MIN(x.cinvcode) END AS "
                "cinvcode, x.colorid AS colorid, SUM(x.INum) AS inum, " + db::MoneySum("x.INum * COALESCE(i.iInvOPrice, 0)") +
                    " AS iMoney",
                "x.customerid, x.colorid ORDER BY 1, 3"};
    }
    return {};
}

Reply CustomerStock(Context& ctx, const ProcArgs& args, StockKind kind) {
    const report::Args a(args);
    const Value end = a.Get("@AEndDate");
    if (end.IsNull()) throw svc::Refusal("请输入库存日期！", 400);
    // The stock at the end of that day.
    db::Params p{{"dend", Value::FromDateTime(DateOf(end.AsDateTime()) + 1)}};
    GoodsFilter f;
    f.brand = a.Int("@ABrandId");
    f.category = a.Text("@AInvC");
    f.season = a.Text("@ASeason");
    f.SetCode(a.Text("@AcInvCode"));
    if (kind == StockKind::CustomerColor) f.color = a.Int("@AColorId");
    const std::string moves = CustomerMoves(a.Int("@ACustomerId"), p);
    const StockShape shape = ShapeOf(kind);
    // The size cells keep the goods code so that the line rows can price them.
    const std::string cells = std::string("SELECT ") + shape.keys +
                              (kind == StockKind::CustomerColor ? ", m.CInvCode AS cinvcode" : "") +
                              ", m.SizeId AS sizeid, SUM(m.INum) AS INum FROM (" + moves +
                              ") m LEFT JOIN inventory i ON i.cInvCode = m.CInvCode" + f.Where(p) + " GROUP BY " +
                              shape.keyColumns + (kind == StockKind::CustomerColor ? ", m.CInvCode" : "") +
                              ", m.SizeId HAVING SUM(m.INum) <> 0";
    const std::string head = std::string("SELECT ") + shape.head + " FROM (" + cells +
                             ") x LEFT JOIN inventory i ON i.cInvCode = x.cinvcode GROUP BY " + shape.groupBy;
    std::string sizes;
    switch (kind) {
    case StockKind::GoodsColor: sizes = "SELECT cinvcode, colorid, sizeid, INum FROM (" + cells + ") y ORDER BY 1, 2, 3"; break;
    case StockKind::Goods: sizes = "SELECT cinvcode, sizeid, INum FROM (" + cells + ") y ORDER BY 1, 2"; break;
    case StockKind::CustomerColor:
        sizes = "SELECT customerid, colorid, sizeid, SUM(INum) AS INum FROM (" + cells +
                ") y GROUP BY customerid, colorid, sizeid ORDER BY 1, 2, 3";
        break;
    }
    return report::TwoTables(ctx.conn->Query(head, p), ctx.conn->Query(sizes, p));
}

// ---- the customers' gross profit

// The lines of the sales the customers' shops report, with their cost: the line's cost money, else its
// cost price times the pieces.
constexpr const char* kProfitLinesSql =
    "SELECT h.CustomerID AS customerid, d.cInvCode AS cinvcode, COALESCE(d.ColorID, 0) AS colorid, COALESCE(d.iNum, 0) "
    "AS n, COALESCE(d.iMoney, 0) AS m, COALESCE(d.iCMoney, COALESCE(d.iCPrice, 0) * COALESCE(d.iNum, 0)) AS cm FROM "
    "cussell h JOIN cusselld d ON d.CusSellid = h.CusSellid%WHERE%";

// Flag 1: one row per customer (the customer asked for is not used); 2: the goods and colours of one
// customer; 3: those of every customer together. The price is the money over the pieces, both unrounded.
Reply CustomerProfit(Context& ctx, const ProcArgs& args) {
    const report::Args a(args);
    const int64_t flag = a.Int("@Flag");
    if (flag < 1 || flag > 3) throw svc::Refusal("参数值不正确：@Flag", 400);
    report::Filter w;
    w.Add("h.CustomerID > 0");
    w.Dates("h.dDate", report::ReadPeriod(a.Get("@begindate"), a.Get("@enddate")));
    if (flag == 2) w.Id("h.CustomerID", "customer", a.Int("@customerid"));
    const std::string lines = report::Filled(kProfitLinesSql, {{"%WHERE%", w.where}});
    const std::string money = db::MoneySum("x.m");
    const std::string sums = "SUM(x.n)" + As("inum") + ", CASE WHEN SUM(x.n) <> 0 THEN " + money + " / SUM(x.n) END" +
                             As("iPrice") + ", " + money + As("imoney") + ", " + db::MoneySum("x.cm") + As("icmoney") + ", " +
                             db::MoneySum("x.m - x.cm") + As("iprofit");
    const std::string sql =
        flag == 1 ? "SELECT x.customerid" + As("customerid") + ", " + sums + " FROM (" + lines +
                        ") x GROUP BY x.customerid ORDER BY 1"
                  : "SELECT x.cinvcode" + As("cinvcode") + ", MAX(i.cInvName)" + As("cinvname") + ", x.colorid" +
                        As("Colorid") + ", " + sums + " FROM (" + lines +
                        ") x LEFT JOIN inventory i ON i.cInvCode = x.cinvcode GROUP BY x.cinvcode, x.colorid ORDER BY 1, 3";
    return report::OneTable(ctx.conn->Query(sql, w.params));
}

}  // namespace

void RegisterCustomerReports(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    const std::vector<svc::ProcParam> stockParams = {
        {"@ACustomerId", FieldType::Integer}, {"@ABrandId", FieldType::Integer}, {"@AEndDate", FieldType::DateTime},
        {"@AInvC", FieldType::String},        {"@ASeason", FieldType::String},   {"@AcInvCode", FieldType::String}};
    std::vector<svc::ProcParam> byCustomer = stockParams;
    byCustomer.push_back({"@AColorId", FieldType::Integer});
    // The stock reports' right covers the customers' stock; the gross profit asks for the profit right.
    procs.Add({"usp_cm_CusStock_Select", stockParams, true, {rights::StockSummary},
               [](Context& c, const ProcArgs& a) { return CustomerStock(c, a, StockKind::GoodsColor); }});
    procs.Add({"usp_cm_CusStock_Select2", stockParams, true, {rights::StockSummary},
               [](Context& c, const ProcArgs& a) { return CustomerStock(c, a, StockKind::Goods); }});
    procs.Add({"usp_cm_CusStock_Select3", byCustomer, true, {rights::StockSummary},
               [](Context& c, const ProcArgs& a) { return CustomerStock(c, a, StockKind::CustomerColor); }});
    procs.Add({"usp_cm_selectProfit",
               {{"@begindate", FieldType::DateTime}, {"@enddate", FieldType::DateTime},
                {"@customerid", FieldType::Integer}, {"@Flag", FieldType::Integer}},
               true, {rights::GrossProfit}, CustomerProfit});
}

}  // namespace procs
