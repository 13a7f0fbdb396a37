/*
 * Serves three sales analyses over one derived table of signed sale lines. SaleLines builds it
 * from audited sales and, by default, audited returns with their figures negated. Query wraps that
 * SQL as subquery x and adds the grouping each procedure needs. report::Filter supplies the
 * criteria, and its where text and parameters serve both halves of the union. SellTop ranks goods,
 * SellAnalyze groups by store, customer, salesperson or member as @Tag chooses, and SellBuhuo
 * counts bills per goods from sales only.
 */
#include "server/procs/salesanalysis.h"

#include "server/db/MoneySum.h"
#include "server/http/HttpService.h"
#include "server/procs/ReportCriteria.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::ProcArgs;
using svc::Reply;
using report::As;

// One row per audited sale line (returns negative) with what the analyses group by; "%WHERE%" takes the
// criteria on header h, line d, goods i and customer cu.
constexpr const char* kSaleLineSql =
    "SELECT h.StoreID AS StoreId, h.CustomerID AS CustomerId, h.EmployName AS EmployName, %VIP% AS VipCardId, "
    "d.cInvCode AS CInvCode, %SIGN%COALESCE(d.iNum, 0) AS n, %SIGN%COALESCE(d.iMoney, 0) AS m, "
    "%SIGN%COALESCE(d.iBMoney, 0) AS bm, %SIGN%COALESCE(d.iCMoney, COALESCE(d.iCPrice, 0) * COALESCE(d.iNum, 0)) AS "
    "cm, h.%KEY% AS billId, '%HEADER%' AS billKind FROM %HEADER% h JOIN %HEADER%d d ON d.%KEY% = h.%KEY% LEFT JOIN "
    "inventory i ON i.cInvCode = d.cInvCode LEFT JOIN customer cu ON cu.CustomerId = h.CustomerID%WHERE%";

struct Lines {
    std::string sql;
    db::Params params;
};

// The signed sale lines of the criteria; @Tag, @CArCode and the others a procedure does not take read as all.
Lines SaleLines(const ProcArgs& args, bool returns = true) {
    const report::Args a(args);
    report::Filter w;
    w.Add("h.iAuditing = 1");
    w.Dates("h.dDate", report::ReadPeriod(a.Get("@Begin"), a.Get("@End")));
    w.Id("h.StoreID", "store", a.Int("@StoreId"));
    w.Id("h.CustomerID", "customer", a.Int("@CustomerId"));
    w.Id("i.BrandId", "brand", a.Int("@BrandId"));
    w.CategoryId("i.InventoryCId", a.Text("@CInvCCode"));
    w.Text("i.cSeason", "season", a.Text("@Season"));
    w.AreaId("cu.AreaID", a.Text("@CArCode"));
    Lines l;
    // Both halves embed the same w.where, so one set of named parameters binds both sides of the
    // union.
    l.params = w.params;
    // A till sale names its member on the bill; a line may name its own.
    l.sql = report::Filled(kSaleLineSql, {{"%SIGN%", ""}, {"%KEY%", "SellId"}, {"%HEADER%", "sell"},
                                {"%VIP%", "COALESCE(NULLIF(d.VipCardId, ''), h.vipcardid)"}, {"%WHERE%", w.where}});
    // Returns negate n, m, bm and cm through "-1 * ", so a grouped SUM nets sales against returns:
    // 5 sold and 2 returned gives 3.
    if (returns)
        l.sql += " UNION ALL " + report::Filled(kSaleLineSql, {{"%SIGN%", "-1 * "}, {"%KEY%", "SellBackID"}, {"%HEADER%", "sellback"},
                                                     {"%VIP%", "d.VipCardId"}, {"%WHERE%", w.where}});
    return l;
}

// select and rest surround the union as x; rest carries the extra joins, the grouping and the
// order.
Reply Query(Context& ctx, const Lines& l, const std::string& select, const std::string& rest) {
    return report::OneTable(ctx.conn->Query(select + " FROM (" + l.sql + ") x" + rest, l.params));
}

// Tag 0: best sellers by quantity; tag 4: gross profit per goods code (right 133).
Reply SellTop(Context& ctx, const ProcArgs& a) {
    const Lines l = SaleLines(a);
    // Orders by net quantity descending, with ties broken by the code in column 1.
    const std::string goods = " LEFT JOIN inventory g ON g.cInvCode = x.CInvCode GROUP BY x.CInvCode ORDER BY SUM(x.n) DESC, 1";
    if (a.Int("@Tag") == 4) {
        // Gross profit requires an operator who holds the GrossProfit right; a request without an
        // operator or without the right is refused with 403 before any query runs.
        if (!ctx.op || !ctx.op->HasRight(rights::GrossProfit)) throw svc::Refusal(svc::kNoRightText, 403);
        // IPMoney is net amount less net cost per goods code, with both already signed by
        // SaleLines.
        return Query(ctx, l,
                     "SELECT x.CInvCode" + As("CInvCode") + ", MAX(g.cInvName)" + As("CInvName") + ", SUM(x.n)" + As("INum") +
                         ", " + db::MoneySum("x.m") + As("IMoney") + ", " + db::MoneySum("x.cm") + As("ICMoney") + ", " +
                         db::MoneySum("x.m - x.cm") + As("IPMoney"),
                     goods);
    }
    return Query(ctx, l,
                 "SELECT x.CInvCode" + As("CInvCode") + ", MAX(g.cInvName)" + As("CInvName") + ", SUM(x.n)" + As("INum") +
                     ", " + db::MoneySum("x.m") + As("IMoney") + ", " + db::MoneySum("x.bm") + As("IBMoney"),
                 goods);
}

// Tag 1 per store, 2 per customer, 3 per salesperson, 5 per member.
Reply SellAnalyze(Context& ctx, const ProcArgs& a) {
    const Lines l = SaleLines(a);
    const std::string sums = ", SUM(x.n)" + As("INum") + ", " + db::MoneySum("x.m") + As("IMoney");
    const std::string tagMoney = ", " + db::MoneySum("x.bm") + As("IBMoney");
    // For tags 1 to 3, ORDER BY 2 is INum, the first summed column. Tag 5 orders by column 5,
    // which is also INum, after the four member columns.
    switch (a.Int("@Tag")) {
    case 1:
        return Query(ctx, l, "SELECT MAX(st.cStoName)" + As("CStoName") + sums + tagMoney,
                     " LEFT JOIN store st ON st.StoreId = x.StoreId GROUP BY x.StoreId ORDER BY 2 DESC");
    case 2:
        return Query(ctx, l, "SELECT MAX(c.cCusName)" + As("CCusName") + sums + tagMoney,
                     " LEFT JOIN customer c ON c.CustomerId = x.CustomerId GROUP BY x.CustomerId ORDER BY 2 DESC");
    case 3:
        return Query(ctx, l, "SELECT x.EmployName" + As("EmployName") + sums,
                     " GROUP BY x.EmployName ORDER BY 2 DESC");
    case 5:
        // Lines with no card or an empty card are excluded, so anonymous sales do not form a
        // member row.
        return Query(ctx, l,
                     "SELECT x.VipCardId" + As("VipCardId") + ", MAX(v.vipname)" + As("VipName") + ", MAX(v.VipTelphone)" +
                         As("VipTelphone") + ", MAX(v.Mobile)" + As("Mobile") + sums,
                     " LEFT JOIN vip v ON v.vipcardid = x.VipCardId WHERE x.VipCardId IS NOT NULL AND x.VipCardId <> '' "
                     "GROUP BY x.VipCardId ORDER BY 5 DESC");
    }
    // Any other tag, including a missing one read as 0, is refused with 400.
    throw svc::Refusal("参数值不正确：@Tag", 400);
}

// Restocking: per goods code what the customer was sold and on how many sales bills.
Reply SellBuhuo(Context& ctx, const ProcArgs& a) {
    // Sales only, so returns neither lower the quantity nor add bills. CS counts distinct sale
    // ids, and the order is CS descending, then code.
    const Lines l = SaleLines(a, false);
    return Query(ctx, l,
                 "SELECT x.CInvCode" + As("CInvCode") + ", MAX(g.cInvName)" + As("CInvName") + ", SUM(x.n)" + As("INum") +
                     ", " + db::MoneySum("x.m") + As("IMoney") + ", COUNT(DISTINCT x.billId)" + As("CS"),
                 " LEFT JOIN inventory g ON g.cInvCode = x.CInvCode GROUP BY x.CInvCode ORDER BY 5 DESC, 1");
}

const std::vector<svc::ProcParam> kParams = {
    {"@Begin", FieldType::DateTime},   {"@End", FieldType::DateTime},     {"@StoreId", FieldType::Integer},
    {"@CustomerId", FieldType::Integer}, {"@BrandId", FieldType::Integer}, {"@CInvCCode", FieldType::String},
    {"@Season", FieldType::String},    {"@CArCode", FieldType::String},   {"@Tag", FieldType::Integer}};

}  // namespace

// usp_Sell_Buhuo declares only the customer and the period, so SaleLines reads every other
// criterion as all.
void RegisterSalesAnalysis(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_Sell_Top", kParams, true, {rights::SalesAnalysis}, SellTop});
    procs.Add({"usp_Sell_Analyze", kParams, true, {rights::SalesAnalysis}, SellAnalyze});
    procs.Add({"usp_Sell_Buhuo",
               {{"@CustomerId", FieldType::Integer}, {"@Begin", FieldType::DateTime}, {"@End", FieldType::DateTime}},
               true, {rights::SalesAnalysis}, SellBuhuo});
}

}  // namespace procs
