#include "server/procs/reports_docs.h"

#include <map>

#include "server/http/HttpService.h"
#include "server/procs/ReportCriteria.h"

namespace procs {
namespace {

using report::Args;
using report::As;
using report::Filter;
using svc::Context;
using svc::Reply;

// One document family as the reports read it. A report that nets two families (purchases less returns)
// counts the second with sign -1, in the detail as in the summary, so that the two agree.
struct Family {
    const char* header;      // "purchase": lines "purchased", sizes "purchaseds"
    const char* key;
    const char* typeText;    // the "单据类型" of its rows
    int sign;
    const char* store;       // the header's store column; nullptr: none (transfers have two)
    const char* party;       // "VendorID", "CustomerID" or nullptr
    bool audited;            // only audited documents count (stock documents); orders count once saved
    bool billType;           // the header has BillTypeId
    bool saleLines;          // lines with tag amounts, discounts, members
};

const Family kPurchase{"purchase", "PurchaseID", "采购入库", 1, "StoreID", "VendorID", true, true, false};
const Family kPurBackNet{"purback", "PurBackID", "采购退货", -1, "StoreID", "VendorID", true, true, false};
const Family kPurBack{"purback", "PurBackID", "采购退货", 1, "StoreID", "VendorID", true, true, false};
const Family kSell{"sell", "SellId", "销售单", 1, "StoreID", "CustomerID", true, true, true};
const Family kSellBackNet{"sellback", "SellBackID", "销售退货", -1, "StoreID", "CustomerID", true, true, true};
const Family kSellBack{"sellback", "SellBackID", "销售退货", 1, "StoreID", "CustomerID", true, true, true};
const Family kAdjust{"adjust", "AdjustId", "调拨单", 1, nullptr, nullptr, true, false, false};
const Family kCheckInv{"checkinv", "CheckInvId", "损溢单", 1, "StoreID", nullptr, true, false, false};
const Family kPurOrder{"purorder", "PurOrderID", "采购订单", 1, nullptr, "VendorID", false, true, false};
const Family kSellOrder{"sellorder", "SellOrderID", "销售订单", 1, "StoreID", "CustomerID", false, false, false};

// The criteria of every document report; a parameter a report does not have reads as "all".
struct Criteria {
    report::Period period;
    int64_t store = 0, storeOut = 0, storeIn = 0, vendor = 0, customer = 0, brand = 0, color = 0, billType = 0;
    std::string categoryId, categoryCode, code, season, area, employ, vip;
    bool codePrefix = false;       // a typed part of a code (the order summaries, the gain/loss report)
    int64_t clerkStore = 0;        // transfers: a clerk sees those out of or into its store
};

Criteria Read(const Context& ctx, const Args& a, const char* begin, const char* end) {
    Criteria c;
    c.period = report::ReadPeriod(a.Get(begin), a.Get(end));
    c.store = report::StoreFor(ctx, a.Int("@StoreId"));
    if (report::IsClerk(ctx)) c.clerkStore = report::StoreFor(ctx, 0);
    c.storeOut = a.Int("@StoreIdOut");
    c.storeIn = a.Int("@StoreIdIn");
    c.vendor = a.Int("@VendorId");
    c.customer = a.Int("@CustomerId");
    c.brand = a.Int("@BrandId");
    c.color = a.Int("@ColorId");
    c.billType = a.Int("@BillTypeId");
    c.categoryId = a.Text("@CInvCCode");
    c.code = a.Text("@CInvCode");
    c.season = a.Text("@Season");
    c.area = a.Text("@CArCode");
    c.employ = a.Text("@EmployName");
    c.vip = a.Text("@VipCardId");
    return c;
}

std::string From(const Family& f, bool withSizes) {
    const std::string h = f.header, k = f.key;
    std::string sql = " from " + h + " h join " + h + "d d on d." + k + " = h." + k;
    if (withSizes) sql += " join " + h + "ds s on s." + k + " = d." + k + " and s.itemno = d.itemno";
    sql += " left join inventory i on i.cInvCode = d.cInvCode left join color c on c.ColorId = d.ColorID";
    if (f.store) sql += std::string(" left join store st on st.StoreId = h.") + f.store;
    if (!f.store && std::string(f.header) == "adjust")
        sql += " left join store so on so.StoreId = h.StoreIDout left join store si on si.StoreId = h.StoreIDin";
    if (f.party && std::string(f.party) == "VendorID") sql += " left join vendor v on v.VendorID = h.VendorID";
    if (f.party && std::string(f.party) == "CustomerID") sql += " left join customer cu on cu.CustomerId = h.CustomerID";
    return sql;
}

Filter Where(const Family& f, const Criteria& c) {
    Filter w;
    if (f.audited) w.Add("h.iAuditing = 1");
    w.Dates("h.dDate", c.period);
    if (f.store) w.Id(std::string("h.") + f.store, "store", c.store);
    if (std::string(f.header) == "adjust") {
        w.Id("h.StoreIDout", "storeout", c.storeOut);
        w.Id("h.StoreIDin", "storein", c.storeIn);
        if (c.clerkStore != 0) w.Bind("(h.StoreIDout = @own or h.StoreIDin = @own)", "own", Value(c.clerkStore));
    }
    if (f.party && std::string(f.party) == "VendorID") w.Id("h.VendorID", "vendor", c.vendor);
    if (f.party && std::string(f.party) == "CustomerID") {
        w.Id("h.CustomerID", "customer", c.customer);
        w.AreaId("cu.AreaID", c.area);
    }
    if (f.billType) w.Id("h.BillTypeId", "billtype", c.billType);
    w.Id("i.BrandId", "brand", c.brand);
    w.Id("d.ColorID", "color", c.color);
    w.CategoryId("i.InventoryCId", c.categoryId);
    w.CategoryCode("i.InventoryCId", c.categoryCode);
    if (!c.code.empty()) {
        if (c.codePrefix) w.Bind("d.cInvCode like @code", "code", Value(c.code + "%"));
        else w.Bind("d.cInvCode = @code", "code", Value(c.code));
    }
    w.Text("i.cSeason", "season", c.season);
    if (std::string(f.header) == "sell" || std::string(f.header) == "sellback") w.Text("h.EmployName", "employ", c.employ);
    if (f.saleLines) w.Text("d.VipCardId", "vip", c.vip);
    return w;
}

std::string Signed(const Family& f, const std::string& expr) {
    return f.sign < 0 ? "(-1 * " + expr + ")" : expr;
}

// Several families in one statement; the same criteria bind the same names, so each name is bound once.
struct Union {
    std::string sql;
    db::Params params;
    void Add(const std::string& select, const Family& f, const Criteria& c, bool withSizes) {
        const Filter w = Where(f, c);
        sql += (sql.empty() ? "" : " union all ") + select + From(f, withSizes) + w.where;
        for (const auto& p : w.params) {
            bool seen = false;
            for (const auto& q : params) seen = seen || q.first == p.first;
            if (!seen) params.push_back(p);
        }
    }
};

// ---- summaries: one inner row per line (or size cell), summed outside

std::string LineRow(const Family& f) {
    return "select d.cInvCode" + As("cinvcode") + ", d.ColorID" + As("ColorID") + ", coalesce(c.Name, d.ColorName)" +
           As("ColorName") + ", i.cInvName" + As("cinvname") + ", d.iPrice" + As("p") + ", " + Signed(f, "d.iNum") +
           As("n") + ", " + Signed(f, "d.iMoney") + As("m") + ", " +
           (f.saleLines ? Signed(f, "d.iBMoney") : std::string("0")) + As("bm") + ", " +
           (f.saleLines ? Signed(f, "d.iSPrice * d.iNum") : Signed(f, "d.iMoney")) + As("sm") + ", i.DefaultDiscount" +
           As("dd") + ", i.iInvOPrice" + As("dp");
}

std::string SizeRow(const Family& f) {
    return "select d.cInvCode" + As("cinvcode") + ", d.ColorID" + As("ColorID") + ", d.iPrice" + As("p") +
           ", s.sizeid" + As("sizeid") + ", " + Signed(f, "s.inum") + As("n");
}

std::string Ratio(const std::string& num, const std::string& den) {
    return "case when sum(x.\"" + den + "\") <> 0 then sum(x.\"" + num + "\") / sum(x.\"" + den + "\") end";
}

// The summary's line columns by the dictionary the window builds its matrix from.
enum class Shape { PurReport, PurReportByPrice, SellReport, CheckInv, OrderSummary };

std::string Outer(Shape shape) {
    const std::string code = "x.\"cinvcode\"", color = "x.\"ColorID\"";
    std::string cols = code + As("cinvcode");
    if (shape == Shape::CheckInv || shape == Shape::OrderSummary) cols += ", max(x.\"cinvname\")" + As("cinvname");
    cols += ", " + color + As("ColorID") + ", max(x.\"ColorName\")" + As("ColorName");
    switch (shape) {
    case Shape::PurReport: cols += ", " + Ratio("m", "n") + As("iPrice"); break;
    case Shape::PurReportByPrice: cols += ", x.\"p\"" + As("iPrice"); break;
    case Shape::SellReport:
        cols += ", " + Ratio("bm", "n") + As("iPrice") + ", " + Ratio("m", "n") + As("iAPrice") + ", " + Ratio("m", "bm") +
                As("ADiscount") + ", " + Ratio("sm", "n") + As("RealPrice") + ", max(x.\"dd\")" + As("DefaultDiscount") +
                ", max(x.\"dp\")" + As("DefaultPrice") + ", sum(x.\"bm\")" + As("iBMoney");
        break;
    case Shape::OrderSummary: cols += ", " + Ratio("m", "n") + As("iprice"); break;
    case Shape::CheckInv: break;
    }
    cols += ", sum(x.\"n\")" + As("iNum") + ", sum(x.\"m\")" + As("iMoney");
    std::string group = code + ", " + color;
    if (shape == Shape::PurReportByPrice) group += ", x.\"p\"";
    return "select " + cols + " from (%s) x group by " + group + " order by " + group;
}

std::string OuterSizes(Shape shape) {
    std::string keys = "x.\"cinvcode\", x.\"ColorID\"";
    std::string cols = "x.\"cinvcode\"" + As("CInvCode") + ", x.\"ColorID\"" + As("ColorId");
    if (shape == Shape::PurReportByPrice) {
        keys += ", x.\"p\"";
        cols += ", x.\"p\"" + As("IPrice");
    }
    return "select " + cols + ", x.\"sizeid\"" + As("sizeid") + ", sum(x.\"n\")" + As("INum") + " from (%s) x group by " +
           keys + ", x.\"sizeid\" having sum(x.\"n\") <> 0 order by " + keys + ", x.\"sizeid\"";
}

std::string Fill(const std::string& pattern, const std::string& inner) {
    const size_t at = pattern.find("%s");
    return pattern.substr(0, at) + inner + pattern.substr(at + 2);
}

Reply Summary(Context& ctx, const std::vector<Family>& families, const Criteria& c, Shape shape) {
    Union lines, sizes;
    for (const Family& f : families) {
        lines.Add(LineRow(f), f, c, false);
        sizes.Add(SizeRow(f), f, c, true);
    }
    return report::TwoTables(ctx.conn->Query(Fill(Outer(shape), lines.sql), lines.params),
                             ctx.conn->Query(Fill(OuterSizes(shape), sizes.sql), sizes.params));
}

// ---- details: the document id first, then the columns the windows name

std::string Common(const Family& f) {
    return std::string("select h.") + f.key + As("BillId") + ", '" + f.typeText + "'" + As("单据类型") + ", h.dDate" +
           As("ddate") + ", h.cCode" + As("ccode");
}

std::string Goods(const Family& f) {
    return ", d.cInvCode" + As("cinvcode") + ", i.cInvName" + As("CInvName") + ", d.ColorID" + As("ColorID") +
           ", coalesce(c.Name, d.ColorName)" + As("ColorName") + ", " + Signed(f, "d.iNum") + As("iNum") + ", d.iPrice" +
           As("iPrice") + ", " + Signed(f, "d.iMoney") + As("iMoney");
}

std::string PurchaseDetail(const Family& f) {
    return Common(f) + ", v.cVenName" + As("cVenName") + ", st.cStoName" + As("cStoName") + Goods(f) + ", h.CMemo" +
           As("MemoText") + ", h.DPrintTime" + As("DPrintTime");
}

std::string SellDetail(const Family& f) {
    const bool memo = std::string(f.header) == "sell";
    return Common(f) + ", st.cStoName" + As("CStoName") + ", cu.cCusShortName" + As("cCusShortName") + ", cu.cCusName" +
           As("cCusName") + Goods(f) + ", " + Signed(f, "d.iBMoney") + As("iBMoney") + ", d.iDiscount" + As("iDiscount") +
           ", case when d.iNum <> 0 then d.iMoney / d.iNum end" + As("RealPrice") + ", " +
           Signed(f, "d.iSPrice * d.iNum") + As("iDisMoney") +
           ", case when d.iBMoney <> 0 then d.iMoney / d.iBMoney end" + As("RealDiscount") + ", d.VipCardId" +
           As("VipCardId") + ", h.CMemo" + As("MainMemo") + ", " + (memo ? "d.MemoText" : "h.CMemo") + As("MemoText") +
           ", h.DPrintTime" + As("DPrintTime") + ", b.CBraName" + As("BrandName") + ", k.CInvCName" + As("InvCName") +
           ", i.cSeason" + As("SeasonName");
}

std::string SellExtraJoins() {
    return " left join brand b on b.BrandId = i.BrandId left join InventoryC k on k.InventoryCId = i.InventoryCId";
}

std::string AdjustDetail(const Family& f) {
    return Common(f) + ", si.cStoName" + As("cStoNamein") + ", so.cStoName" + As("cStoNameOut") + Goods(f) +
           ", h.CMemo" + As("MemoText") + ", h.DPrintTime" + As("DPrintTime");
}

std::string CheckInvDetail(const Family& f) {
    return Common(f) + ", st.cStoName" + As("cStoName") + Goods(f) + ", h.CMemo" + As("MemoText") + ", h.DPrintTime" +
           As("DPrintTime");
}

std::string PurOrderDetail(const Family& f) {
    return Common(f) + ", v.cVenName" + As("cVenName") + Goods(f) + ", d.MemoText" + As("MemoText") + ", h.cUserName" +
           As("CUserName");
}

std::string SellOrderDetail(const Family& f) {
    return Common(f) + ", st.cStoName" + As("CStoName") + ", cu.cCusShortName" + As("cCusShortName") + Goods(f) +
           ", d.iBMoney" + As("iBMoney") + ", d.iDiscount" + As("iDiscount") +
           ", case when d.iNum <> 0 then d.iMoney / d.iNum end" + As("RealPrice") + ", d.iMoney" + As("iDisMoney") +
           ", case when d.iBMoney <> 0 then d.iMoney / d.iBMoney end" + As("RealDiscount") + ", d.VipCardId" +
           As("VipCardId") + ", d.MemoText" + As("MemoText");
}

using DetailColumns = std::string (*)(const Family&);

Reply Detail(Context& ctx, const std::vector<Family>& families, const Criteria& c, DetailColumns columns,
             const std::string& extraJoins = {}) {
    Union u;
    for (const Family& f : families) {
        const Filter w = Where(f, c);
        // The extra joins go between the family's joins and its conditions.
        const std::string select = columns(f);
        u.sql += (u.sql.empty() ? "" : " union all ") + select + From(f, false) + extraJoins + w.where;
        for (const auto& p : w.params) {
            bool seen = false;
            for (const auto& q : u.params) seen = seen || q.first == p.first;
            if (!seen) u.params.push_back(p);
        }
    }
    // Ordered by date and number (the third and fourth columns of every detail) on the compound itself: its
    // columns keep the declared types of the first family's.
    return report::OneTable(ctx.conn->Query(u.sql + " order by 3, 4", u.params));
}

// ---- parameter lists and procedures

using svc::ProcParam;
const FieldType kDate = FieldType::DateTime, kInt = FieldType::Integer, kText = FieldType::String,
                kFlag = FieldType::Boolean;

const std::vector<ProcParam> kPurchaseParams = {
    {"@Begin", kDate},     {"@End", kDate},        {"@VendorId", kInt}, {"@StoreId", kInt},  {"@BrandId", kInt},
    {"@ColorId", kInt},    {"@CInvCCode", kText},  {"@CInvCode", kText}, {"@Season", kText}, {"@BillTypeId", kInt}};
const std::vector<ProcParam> kPurBackParams = {
    {"@BeginDate", kDate}, {"@EndDate", kDate},    {"@VendorId", kInt},  {"@StoreId", kInt},  {"@BrandId", kInt},
    {"@CInvCode", kText},  {"@CInvCCode", kText},  {"@BillTypeId", kInt}, {"@ColorId", kInt}, {"@Season", kText},
    {"@IsDetail", kFlag}};
const std::vector<ProcParam> kSellParams = {
    {"@Begin", kDate},       {"@End", kDate},         {"@StoreId", kInt},    {"@CustomerId", kInt},
    {"@BrandId", kInt},      {"@ColorId", kInt},      {"@CInvCode", kText},  {"@VipCardId", kText},
    {"@EmployName", kText},  {"@CInvCCode", kText},   {"@CArCode", kText},   {"@Season", kText},
    {"@IsDetail", kFlag}};
const std::vector<ProcParam> kAdjustParams = {
    {"@Begin", kDate},    {"@End", kDate},       {"@StoreIdOut", kInt}, {"@StoreIdIn", kInt}, {"@BrandId", kInt},
    {"@ColorId", kInt},   {"@CInvCode", kText},  {"@CInvCCode", kText}, {"@Season", kText}};
const std::vector<ProcParam> kCheckInvParams = {
    {"@Begin", kDate},   {"@End", kDate},       {"@StoreId", kInt},   {"@BrandId", kInt}, {"@ColorId", kInt},
    {"@CInvCode", kText}, {"@CInvCCode", kText}, {"@Season", kText}};
// Orders: the category as its code, matched as a prefix of the goods' category codes.
const std::vector<ProcParam> kPurOrderParams = {
    {"@Begin", kDate},   {"@End", kDate},        {"@VendorId", kInt}, {"@BrandId", kInt},
    {"@ColorId", kInt},  {"@CInvCCode", kText},  {"@CInvCode", kText}};
const std::vector<ProcParam> kSellOrderParams = {
    {"@Begin", kDate},   {"@End", kDate},        {"@CustomerId", kInt}, {"@BrandId", kInt},
    {"@ColorId", kInt},  {"@CInvCCode", kText},  {"@CInvCode", kText}};

// A report procedure: its parameter list, the date parameters it reads and what it answers.
struct DocReport {
    const char* name;
    const std::vector<ProcParam>* params;
    int right;
    const char* begin;
    const char* end;
    Reply (*run)(Context&, const Args&, Criteria&);
};

Reply PurchaseSummary(Context& ctx, const Args&, Criteria& c) {
    return Summary(ctx, {kPurchase, kPurBackNet}, c, Shape::PurReport);
}
Reply PurchaseDetailProc(Context& ctx, const Args&, Criteria& c) {
    return Detail(ctx, {kPurchase, kPurBackNet}, c, PurchaseDetail);
}
Reply PurBackSummary(Context& ctx, const Args& a, Criteria& c) {
    if (a.Flag("@IsDetail")) return Detail(ctx, {kPurBack}, c, PurchaseDetail);
    return Summary(ctx, {kPurBack}, c, Shape::PurReportByPrice);
}
Reply SellDetailProc(Context& ctx, const Args&, Criteria& c) {
    return Detail(ctx, {kSell, kSellBackNet}, c, SellDetail, SellExtraJoins());
}
Reply SellSummary(Context& ctx, const Args&, Criteria& c) {
    return Summary(ctx, {kSell, kSellBackNet}, c, Shape::SellReport);
}
Reply SellBackSummary(Context& ctx, const Args& a, Criteria& c) {
    if (a.Flag("@IsDetail")) return Detail(ctx, {kSellBack}, c, SellDetail, SellExtraJoins());
    return Summary(ctx, {kSellBack}, c, Shape::SellReport);
}
Reply AdjustSummary(Context& ctx, const Args&, Criteria& c) { return Summary(ctx, {kAdjust}, c, Shape::PurReport); }
Reply AdjustDetailProc(Context& ctx, const Args&, Criteria& c) { return Detail(ctx, {kAdjust}, c, AdjustDetail); }
Reply CheckInvSummary(Context& ctx, const Args&, Criteria& c) {
    c.codePrefix = true;
    return Summary(ctx, {kCheckInv}, c, Shape::CheckInv);
}
Reply CheckInvDetailProc(Context& ctx, const Args&, Criteria& c) {
    c.codePrefix = true;
    return Detail(ctx, {kCheckInv}, c, CheckInvDetail);
}
// Orders: a typed code is a prefix in the summary and exact in the detail.
void OrderCategory(Criteria& c) {
    c.categoryCode = c.categoryId;
    c.categoryId.clear();
}
Reply PurOrderSummary(Context& ctx, const Args&, Criteria& c) {
    OrderCategory(c);
    c.codePrefix = true;
    return Summary(ctx, {kPurOrder}, c, Shape::OrderSummary);
}
Reply PurOrderDetailProc(Context& ctx, const Args&, Criteria& c) {
    OrderCategory(c);
    return Detail(ctx, {kPurOrder}, c, PurOrderDetail);
}
Reply SellOrderSummary(Context& ctx, const Args&, Criteria& c) {
    OrderCategory(c);
    c.codePrefix = true;
    return Summary(ctx, {kSellOrder}, c, Shape::OrderSummary);
}
Reply SellOrderDetailProc(Context& ctx, const Args&, Criteria& c) {
    OrderCategory(c);
    return Detail(ctx, {kSellOrder}, c, SellOrderDetail);
}

// Rights: the report windows' own (purchase 140, purchase returns 142, sales 130, transfers 126, gains and
// losses 128, purchase orders 112, sales orders 113).
const DocReport kReports[] = {
    {"usp_Purchase_Summary", &kPurchaseParams, 140, "@Begin", "@End", PurchaseSummary},
    {"usp_Purchase_Detail", &kPurchaseParams, 140, "@Begin", "@End", PurchaseDetailProc},
    {"usp_PurBack_Summary", &kPurBackParams, 142, "@BeginDate", "@EndDate", PurBackSummary},
    {"usp_Sell_Detail", &kSellParams, 130, "@Begin", "@End", SellDetailProc},
    {"usp_Sell_Summary", &kSellParams, 130, "@Begin", "@End", SellSummary},
    {"usp_SellBack_Summary", &kSellParams, 130, "@Begin", "@End", SellBackSummary},
    {"usp_Adjust_Summary", &kAdjustParams, 126, "@Begin", "@End", AdjustSummary},
    {"usp_Adjust_Detail", &kAdjustParams, 126, "@Begin", "@End", AdjustDetailProc},
    {"usp_CheckInv_SelectSummary", &kCheckInvParams, 128, "@Begin", "@End", CheckInvSummary},
    {"usp_CheckInv_SelectDetail", &kCheckInvParams, 128, "@Begin", "@End", CheckInvDetailProc},
    {"usp_PurOrder_ReportSummary", &kPurOrderParams, 112, "@Begin", "@End", PurOrderSummary},
    {"usp_PurOrder_ReportDetail", &kPurOrderParams, 112, "@Begin", "@End", PurOrderDetailProc},
    {"usp_SellOrder_ReportSummary", &kSellOrderParams, 113, "@Begin", "@End", SellOrderSummary},
    {"usp_SellOrder_ReportDetail", &kSellOrderParams, 113, "@Begin", "@End", SellOrderDetailProc},
};

}  // namespace

void RegisterDocReports(svc::HttpService& service) {
    for (const DocReport& r : kReports)
        service.procs().Add({r.name, *r.params, true, {r.right}, [r](Context& ctx, const svc::ProcArgs& args) {
                                 const Args a(args);
                                 Criteria c = Read(ctx, a, r.begin, r.end);
                                 return r.run(ctx, a, c);
                             }});
}

}  // namespace procs
