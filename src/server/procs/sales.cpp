/*
 * Serves the sales procedures that RegisterSales adds. Each handler reads its ProcArgs and builds
 * SQL over the audited sell and sellback tables. It replies with a ds0 table (plus ds1 for the
 * per-customer view) or with one output value. The chart analyses share SaleFilter, which collects
 * a where clause together with its parameters in one object; the goods table is joined when a
 * filter reads it or when the statement needs its columns. Totals are gathered into ordered maps
 * keyed by label and turned into rows by LabelReply. ReturnAllowance and MovingCostPrice are
 * exported so other code can reuse the same arithmetic.
 */
#include "server/procs/sales.h"

#include <map>
#include <tuple>

#include "core/DateTime.h"
#include "core/Rights.h"
#include "core/TextUtil.h"
#include "server/db/MoneySum.h"
#include "server/http/HttpService.h"
#include "server/procs/customers.h"
#include "server/wire/PacketWriter.h"

namespace procs {
namespace {

using svc::Context;
using svc::Reply;

TDataPacket Packet(const db::ResultSet& rs) { return TDataPacket(wire::WritePacket(rs)); }

Reply Table(const db::ResultSet& rs) {
    Reply r;
    r.Table("ds0", Packet(rs));
    return r;
}

// Num, Int and Text turn a null into 0 or the empty string, so a missing aggregate or an unmatched
// left join adds nothing to a sum; Money passes the value to AsCurrency as it stands.
double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
Currency Money(const Value& v) { return v.AsCurrency(); }
int64_t Int(const Value& v) { return v.IsNull() ? 0 : v.AsInteger(); }
std::string Text(const Value& v) { return v.IsNull() ? std::string() : v.AsString(); }

// Replies with one named output value formatted by FormatDouble; the procedures declaring
// @EndMoney or @CPrice answer through this.
Reply OutFloat(const char* name, double v) {
    Reply r;
    r.Value(name, FormatDouble(v));
    return r;
}

// Filters of the sales analyses on audited sale lines (h header, d lines, i goods).
struct SaleFilter {
    // Starts with the audited-only condition so that every later clause can be appended as " and
    // ..."; the statement it is appended to must define the aliases h and d, and i whenever
    // readsGoods is set.
    std::string where = " where h.iAuditing = 1";
    db::Params params;
    bool readsGoods = false;   // a condition on the goods i
    // Each bound is optional and inclusive; a null leaves that side of the period open.
    void Period(const Value& b, const Value& e) {
        if (!b.IsNull()) { where += " and h.dDate >= @b"; params.emplace_back("@b", Value::FromDateTime(b.AsDateTime())); }
        if (!e.IsNull()) { where += " and h.dDate <= @e"; params.emplace_back("@e", Value::FromDateTime(e.AsDateTime())); }
    }
    // A zero or null id adds no restriction. The column and parameter names are spliced into the
    // SQL text, and every caller shown passes literals.
    void Id(const Value& v, const char* column, const char* name) {
        if (Int(v) == 0) return;
        where += std::string(" and ") + column + " = " + name;
        params.emplace_back(name, Int(v));
    }
    // Sets readsGoods so that ByDate joins inventory for the i.BrandId condition.
    void Brand(const Value& v) {
        if (Int(v) == 0) return;
        readsGoods = true;
        Id(v, "i.BrandId", "@brand");
    }
    // Season as a like pattern ("%" all); category as its id text ("", "0" all).
    void Season(const Value& v) {
        const std::string s = Text(v);
        // An empty season or "%" adds no clause. Otherwise coalesce makes goods with a null season
        // match only patterns that match the empty string.
        if (s.empty() || s == "%") return;
        readsGoods = true;
        where += " and coalesce(i.cSeason, '') like @season";
        params.emplace_back("@season", s);
    }
    void Category(const Value& v) {
        const std::string c = Text(v);
        // std::stoll reads a leading number, so "12x" becomes 12; text with no leading digits, or
        // a number beyond int64, refuses the request with status 400.
        if (c.empty() || c == "0") return;
        readsGoods = true;
        where += " and i.InventoryCId = @cat";
        try {
            params.emplace_back("@cat", static_cast<int64_t>(std::stoll(c)));
        } catch (...) {
            throw svc::Refusal("参数值不正确：@CInvCCode", 400);
        }
    }
    // An exact match on the line's own code, so it needs no goods join and leaves readsGoods
    // unset.
    void Code(const Value& v) {
        if (Text(v).empty()) return;
        where += " and d.cInvCode = @code";
        params.emplace_back("@code", Text(v));
    }
};

// kSaleLinesOnly is for statements that read only the header and the lines. kSaleLines left-joins
// the goods, so lines whose code has no inventory row still count, with i columns null.
const char* const kSaleLinesOnly = " from sell h join selld d on d.SellId = h.SellId";
const char* const kSaleLines = " from sell h join selld d on d.SellId = h.SellId left join inventory i on i.cInvCode = d.cInvCode";

// Builds an empty result set that has only the given column schema; callers then push rows in that
// column order.
db::ResultSet Columns(std::initializer_list<db::Column> cols) {
    db::ResultSet rs;
    rs.columns = cols;
    return rs;
}

// One analysis row per label: tag amount, amount (exact money), quantity and average discount.
struct Totals {
    Currency bmoney, money;
    double num = 0;
};

// Rows come out in the map's key order, so date labels sort ascending as text. The discount is
// money over tag amount, or 1.0 when the tag amount is zero; for example, a tag amount of 200 sold
// for 150 gives 0.75.
Reply LabelReply(const std::map<std::string, Totals>& byLabel, const char* labelColumn, bool withMoney) {
    db::ResultSet rs = withMoney
        ? Columns({{labelColumn, FieldType::String, 50}, {"ibmoney", FieldType::Float, 0}, {"imoney", FieldType::Float, 0},
                   {"inum", FieldType::Float, 0}, {"idiscount", FieldType::Float, 0}})
        : Columns({{labelColumn, FieldType::String, 50}, {"inum", FieldType::Float, 0}});
    for (const auto& [label, t] : byLabel) {
        if (withMoney)
            rs.rows.push_back({Value(label), Value(t.bmoney), Value(t.money), Value(t.num),
                               Value(t.bmoney != Currency() ? t.money.ToDouble() / t.bmoney.ToDouble() : 1.0)});
        else
            rs.rows.push_back({Value(label), Value(t.num)});
    }
    return Table(rs);
}

using svc::ProcArgs;

// @BeginDate, @EndDate, @StoreID, @BrandId, @Season, @CInvCCode (SelectByStore without the store).
SaleFilter AnalysisFilter(const ProcArgs& a, bool withStore) {
    SaleFilter f;
    f.Period(a.Get("@BeginDate"), a.Get("@EndDate"));
    if (withStore) f.Id(a.Get("@StoreID"), "h.StoreID", "@store");
    f.Brand(a.Get("@BrandId"));
    f.Season(a.Get("@Season"));
    f.Category(a.Get("@CInvCCode"));
    return f;
}

const std::vector<svc::ProcParam> kAnalysisParams = {
    {"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@StoreID", FieldType::Integer},
    {"@BrandId", FieldType::Integer},    {"@Season", FieldType::String},    {"@CInvCCode", FieldType::String}};

// The sale's day ("yyyy-MM-dd") or month ("yyyy-MM"): the leading part of the date's text, which both storages
// write the same way. SQLite keeps the date as that text and takes its part as it stands (casting every date
// of a year's sale lines first cost a third of the statement).
std::string SaleDate(const db::Connection& c, bool month) {
    // Seven characters keep "yyyy-MM" and ten keep "yyyy-MM-dd". The other backend casts the date
    // to varchar(30) first and takes the same prefix.
    const std::string length = month ? "7" : "10";
    return c.backend() == db::Backend::SQLite ? "substr(h.dDate, 1, " + length + ")"
                                              : "substr(cast(h.dDate as varchar(30)), 1, " + length + ")";
}

// The sums per day or month are made by the storage: a year of sale lines read one by one into the service
// cost several times the reading itself. The goods are joined only for a criterion on them.
Reply ByDate(Context& ctx, const ProcArgs& a, bool month) {
    const SaleFilter f = AnalysisFilter(a, true);
    const std::string label = SaleDate(*ctx.conn, month);
    // The date expression is both selected and grouped by, so each result row is one day or one
    // month; inventory is joined only when a brand, season or category clause reads it.
    const std::string sql = "select " + label + ", " + db::MoneySum("d.iBMoney") + ", " + db::MoneySum("d.iMoney") +
                            ", sum(d.iNum)" +
                            (f.readsGoods ? kSaleLines : kSaleLinesOnly) + f.where + " group by " + label;
    std::map<std::string, Totals> by;
    for (const auto& r : ctx.conn->Query(sql, f.params).rows) {
        // Months come back as "yyyy-MM" and become "yyyy-MM-01", so day and month labels have the
        // same shape; += merges any rows that land on the same key.
        Totals& t = by[month ? Text(r[0]) + "-01" : Text(r[0])];
        t.bmoney += Money(r[1]);
        t.money += Money(r[2]);
        t.num += Num(r[3]);
    }
    return LabelReply(by, "sDate", true);
}

constexpr const char* kReturnRateSql = "select ICanBackRate from customer where CustomerId = @c";

}  // namespace

// Returns nullopt when the customer row is absent. A null rate reads as 0, so the allowance is
// then minus the returns. For example, sales of 1000 at rate 0.3 less returns of 100 gives 200.
std::optional<Currency> ReturnAllowance(db::Connection& c, int64_t customerId, int64_t seasonId) {
    const db::Params p{{"@c", customerId}, {"@s", seasonId}};
    const db::ResultSet rate = c.Query(kReturnRateSql, p);
    if (rate.rows.empty()) return std::nullopt;
    // The table name is spliced into the SQL, and only "sell" and "sellback" are passed; both sums
    // share the @c and @s parameters, and a result with no row counts as zero.
    const auto sum = [&](const char* table) {
        const db::ResultSet rs = c.Query("select " + db::MoneySum("iMoney") + " from " + table +
                                             " where iAuditing = 1 and CustomerID = @c and SellSeasonId = @s",
                                         p);
        return rs.rows.empty() ? Currency() : rs.rows[0][0].AsCurrency();
    };
    return sum("sell").Times(Num(rate.rows[0][0])) - sum("sellback");
}

namespace {

// Audited pieces sold to the customer less those returned, per size.
std::map<int64_t, double> SoldBySize(Context& ctx, const ProcArgs& a) {
    std::map<int64_t, double> bySize;
    // The parameters are read once and bound to both passes of the loop.
    const db::Params p{{"@c", a.Int("@CustomerId")}, {"@code", a.Text("@CInvCode")}, {"@color", a.Int("@ColorId")}};
    // Runs the same header, line and size-row join over sell/selld/sellds and over
    // sellback/sellbackd/sellbackds. It adds sales and subtracts returns, so a size with only
    // returns comes out negative.
    for (const auto& [header, key, sign] :
         {std::tuple{"sell", "SellId", 1.0}, std::tuple{"sellback", "SellBackID", -1.0}}) {
        const std::string h(header), k(key);
        for (const auto& r : ctx.conn->Query(
                 "select s.sizeid, s.inum from " + h + " h join " + h + "d d on d." + k + " = h." + k + " join " + h +
                     "ds s on s." + k + " = d." + k + " and s.itemno = d.itemno where h.iAuditing = 1 and "
                     "h.CustomerID = @c and d.cInvCode = @code and d.ColorID = @color", p).rows)
            bySize[Int(r[0])] += sign * Num(r[1]);
    }
    return bySize;
}

// %LINES% becomes kSaleLines, so the goods join is always present; lines without a colour row
// group under an empty name, because Text maps null to "".
constexpr const char* kByColorSql = "select c.Name, d.iNum%LINES% left join color c on c.ColorId = d.ColorID";

std::string WithLines(const char* sql) {
    std::string out(sql);
    // Replaces the seven-character placeholder at its first occurrence only.
    return out.replace(out.find("%LINES%"), 7, kSaleLines);
}

Reply SellByColor(Context& ctx, const ProcArgs& a) {
    const SaleFilter f = AnalysisFilter(a, true);
    std::map<std::string, Totals> by;
    // The lines are read one by one and summed in the service; only the quantity is reported, so
    // LabelReply is called without money columns.
    for (const auto& r : ctx.conn->Query(WithLines(kByColorSql) + f.where, f.params).rows) by[Text(r[0])].num += Num(r[1]);
    return LabelReply(by, "xlabel", false);
}

// Each line expands into its size rows, so the quantity summed is the size row's inum rather than
// the line's iNum.
constexpr const char* kBySizeSql =
    "select z.Name, s.inum%LINES% join sellds s on s.SellId = d.SellId and s.itemno = d.itemno left join SizeTable z "
    "on z.SizeId = s.sizeid";

Reply SellBySize(Context& ctx, const ProcArgs& a) {
    const SaleFilter f = AnalysisFilter(a, true);
    std::map<std::string, Totals> by;
    for (const auto& r : ctx.conn->Query(WithLines(kBySizeSql) + f.where, f.params).rows) by[Text(r[0])].num += Num(r[1]);
    return LabelReply(by, "xlabel", false);
}

Reply SellByDay(Context& ctx, const ProcArgs& a) { return ByDate(ctx, a, false); }

Reply SellByMonth(Context& ctx, const ProcArgs& a) { return ByDate(ctx, a, true); }

constexpr const char* kByStoreSql =
    "select st.cStoName, d.iBMoney, d.iMoney, d.iNum%LINES% left join store st on st.StoreId = h.StoreID";

// The store name is the key, so stores sharing a name merge into one row, and stores without a
// name group under "".
Reply SellByStore(Context& ctx, const ProcArgs& a) {
    const SaleFilter f = AnalysisFilter(a, false);
    std::map<std::string, Totals> by;
    for (const auto& r : ctx.conn->Query(WithLines(kByStoreSql) + f.where, f.params).rows) {
        Totals& t = by[Text(r[0])];
        t.bmoney += Money(r[1]);
        t.money += Money(r[2]);
        t.num += Num(r[3]);
    }
    return LabelReply(by, "xlabel", true);
}

constexpr const char* kByCustomerSql = "select d.cInvCode, i.cInvName, h.CustomerID, d.iNum, d.iMoney%LINES%";

// Pieces sold to each customer per goods code: ds0 the goods, ds1 (cinvcode, sizeid = customer, INum).
Reply SellByCustomer(Context& ctx, const ProcArgs& a) {
    // Builds its own filter: the season here is an exact match on coalesce(cSeason, '') rather
    // than a like pattern, and there is no store or category condition.
    SaleFilter f;
    f.Period(a.Get("@BeginDate"), a.Get("@EndDate"));
    if (!a.Text("@Season").empty()) {
        f.where += " and coalesce(i.cSeason, '') = @season";
        f.params.emplace_back("@season", a.Text("@Season"));
    }
    f.Brand(a.Get("@BrandId"));
    f.Code(a.Get("@CInvCode"));
    // Maps each goods code to its name and totals; the name is overwritten on every row of that
    // code.
    std::map<std::string, std::pair<std::string, Totals>> goods;
    std::map<std::pair<std::string, int64_t>, double> byCustomer;
    for (const auto& r : ctx.conn->Query(WithLines(kByCustomerSql) + f.where, f.params).rows) {
        auto& g = goods[Text(r[0])];
        g.first = Text(r[1]);
        g.second.num += Num(r[3]);
        g.second.money += Money(r[4]);
        // Keyed by (code, customer), so in ds1 the column named sizeid carries the customer id for
        // each goods code.
        byCustomer[{Text(r[0]), Int(r[2])}] += Num(r[3]);
    }
    db::ResultSet head = Columns({{"cinvcode", FieldType::String, 50}, {"cinvname", FieldType::String, 100},
                                  {"inum", FieldType::Float, 0}, {"imoney", FieldType::Float, 0}});
    for (const auto& [code, g] : goods)
        head.rows.push_back({Value(code), Value(g.first), Value(g.second.num), Value(g.second.money)});
    db::ResultSet cells = Columns({{"cinvcode", FieldType::String, 50}, {"sizeid", FieldType::Integer, 0},
                                   {"INum", FieldType::Float, 0}});
    for (const auto& [k, n] : byCustomer) cells.rows.push_back({Value(k.first), Value(k.second), Value(n)});
    Reply r;
    r.Table("ds0", Packet(head));
    r.Table("ds1", Packet(cells));
    return r;
}

// The header's card, else the first line's.
constexpr const char* kTicketCardSql =
    "select vipcardid from (select h.vipcardid, 0 as n from sell h where h.SellId = @id and h.vipcardid is not null "
    "and h.vipcardid <> '' union all select d.VipCardId, d.itemno + 1 from selld d where d.SellId = @id and "
    "d.VipCardId is not null and d.VipCardId <> '') x order by n";

// The header's card sorts first with n = 0, and line cards follow in line order through itemno +
// 1, so the first row is the card to use; a sale without any card returns no rows.
Reply TicketCard(Context& ctx, const ProcArgs& a) { return Table(ctx.conn->Query(kTicketCardSql, {{"@id", a.Int("@Id")}})); }

constexpr const char* kCustomerExistsSql = "select 1 from customer where CustomerId = @c";

Reply CustomerEndMoney(Context& ctx, const ProcArgs& a) {
    const int64_t customer = a.Int("@CustomerId");
    // A zero id or an unknown customer replies with no value at all, rather than a zero balance.
    if (customer == 0) return Reply{};
    if (ctx.conn->Query(kCustomerExistsSql, {{"@c", customer}}).rows.empty()) return Reply{};
    return OutFloat("@EndMoney", CustomerBalance(*ctx.conn, customer).ToDouble());
}


// Return allowance of a sales season: the season's audited sales times the customer's return rate, less
// the season's audited returns.
Reply SeasonAllowance(Context& ctx, const ProcArgs& a) {
    const std::optional<Currency> allowance = procs::ReturnAllowance(*ctx.conn, a.Int("@CustomerId"), a.Int("@SeasonId"));
    // An unknown customer yields no @EndMoney, which callers can tell apart from an allowance of
    // zero.
    if (!allowance) return Reply{};
    return OutFloat("@EndMoney", allowance->ToDouble());
}

Reply SoldToCustomer(Context& ctx, const ProcArgs& a) {
    const std::map<int64_t, double> bySize = SoldBySize(ctx, a);
    db::ResultSet rs;
    // A nonzero @SizeId returns a single INum row, 0 when that size was never sold or returned.
    // Zero lists every size with its net quantity in size-id order.
    if (const int64_t size = a.Int("@SizeId"); size != 0) {
        rs = Columns({{"INum", FieldType::Float, 0}});
        const auto it = bySize.find(size);
        rs.rows.push_back({Value(it == bySize.end() ? 0.0 : it->second)});
    } else {
        rs = Columns({{"SizeId", FieldType::Integer, 0}, {"INum", FieldType::Float, 0}});
        for (const auto& [sz, n] : bySize) rs.rows.push_back({Value(sz), Value(n)});
    }
    return Table(rs);
}

// A std::string rather than constexpr, because db::MoneySum builds the sum expression at run time.
const std::string kReceivedCostSql =
    "select " + db::MoneySum("d.iMoney") + ", sum(d.iNum) from purchase h join purchased d on d.PurchaseID = h.PurchaseID "
    "where h.iAuditing = 1 and d.cInvCode = @code";
constexpr const char* kOwnCostSql = "select iInvCPrice from inventory where cInvCode = @code";

// Moving-average cost: received amount over received pieces of the audited purchases; the goods' own cost
// price until anything was received.
Reply MovingCost(Context& ctx, const ProcArgs& a) {
    const std::optional<double> cost = MovingCostPrice(*ctx.conn, a.Text("@cInvCode"));
    return cost ? OutFloat("@CPrice", *cost) : Reply{};
}

}  // namespace

std::optional<double> MovingCostPrice(db::Connection& c, const std::string& code) {
    const db::Params p{{"@code", code}};
    const db::ResultSet rs = c.Query(kReceivedCostSql, p);
    // Falls back to the own cost price whenever the received pieces do not sum above zero, which
    // covers a null sum. For example, 10 pieces received for 500 gives 50.
    if (!rs.rows.empty() && Num(rs.rows[0][1]) > 0) return Num(rs.rows[0][0]) / Num(rs.rows[0][1]);
    const db::ResultSet own = c.Query(kOwnCostSql, p);
    // An unknown code with nothing received returns nullopt; a known code with a null cost price
    // reads as 0.
    if (own.rows.empty()) return std::nullopt;
    return Num(own.rows[0][0]);
}

// Each entry names the procedure, its parameters, a flag, the rights it requires (empty for none)
// and the handler; the parameters marked true are the ones the handlers answer through OutFloat.
void RegisterSales(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_Sell_Color", kAnalysisParams, true, {rights::SalesChart}, SellByColor});
    procs.Add({"usp_Sell_Size", kAnalysisParams, true, {rights::SalesChart}, SellBySize});
    procs.Add({"usp_Sell_Day", kAnalysisParams, true, {rights::SalesChart}, SellByDay});
    procs.Add({"usp_Sell_Month", kAnalysisParams, true, {rights::SalesChart}, SellByMonth});
    // Declared without @StoreID, because this analysis groups by store.
    procs.Add({"usp_Sell_Store",
               {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@BrandId", FieldType::Integer},
                {"@Season", FieldType::String}, {"@CInvCCode", FieldType::String}},
               true, {rights::SalesChart}, SellByStore});
    procs.Add({"usp_sell_CustomerDetail",
               {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@Season", FieldType::String},
                {"@BrandId", FieldType::Integer}, {"@CInvCode", FieldType::String}},
               true, {}, SellByCustomer});
    procs.Add({"usp_Sell_Ticket", {{"@Id", FieldType::Integer}, {"@Flag", FieldType::Integer}}, true, {}, TicketCard});
    procs.Add({"usp_Recieve_GetEndMoney", {{"@CustomerId", FieldType::Integer}, {"@EndMoney", FieldType::Float, true}},
               true, {}, CustomerEndMoney});
    procs.Add({"usp_SellBack_GetCanBackMoney",
               {{"@CustomerId", FieldType::Integer}, {"@SeasonId", FieldType::Integer}, {"@EndMoney", FieldType::Float, true}},
               true, {}, SeasonAllowance});
    procs.Add({"sell-get-sellnum",
               {{"@CustomerId", FieldType::Integer}, {"@CInvCode", FieldType::String}, {"@ColorId", FieldType::Integer},
                {"@SizeId", FieldType::Integer}},
               true, {}, SoldToCustomer});
    procs.Add({"usp_core_GetCPrice", {{"@cInvCode", FieldType::String}, {"@CPrice", FieldType::Float, true}}, true, {},
               MovingCost});
}

}  // namespace procs
