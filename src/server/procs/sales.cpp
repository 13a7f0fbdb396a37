#include "procs/sales.h"

#include <map>
#include <tuple>

#include "DateTime.h"
#include "TextUtil.h"
#include "wire/PacketWriter.h"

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

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
int64_t Int(const Value& v) { return v.IsNull() ? 0 : v.AsInteger(); }
std::string Text(const Value& v) { return v.IsNull() ? std::string() : v.AsString(); }

Reply OutFloat(const char* name, double v) {
    Reply r;
    r.Value(name, FormatDouble(v));
    return r;
}

// Filters of the sales analyses on audited sale lines (h header, d lines, i goods).
struct SaleFilter {
    std::string where = " where h.iAuditing = 1";
    db::Params params;
    void Period(const Value& b, const Value& e) {
        if (!b.IsNull()) { where += " and h.dDate >= @b"; params.emplace_back("@b", Value::FromDateTime(b.AsDateTime())); }
        if (!e.IsNull()) { where += " and h.dDate <= @e"; params.emplace_back("@e", Value::FromDateTime(e.AsDateTime())); }
    }
    void Id(const Value& v, const char* column, const char* name) {
        if (Int(v) == 0) return;
        where += std::string(" and ") + column + " = " + name;
        params.emplace_back(name, Int(v));
    }
    // Season as a like pattern ("%" all); category as its id text ("", "0" all).
    void Season(const Value& v) {
        const std::string s = Text(v);
        if (s.empty() || s == "%") return;
        where += " and coalesce(i.cSeason, '') like @season";
        params.emplace_back("@season", s);
    }
    void Category(const Value& v) {
        const std::string c = Text(v);
        if (c.empty() || c == "0") return;
        where += " and i.InventoryCId = @cat";
        try {
            params.emplace_back("@cat", static_cast<int64_t>(std::stoll(c)));
        } catch (...) {
            throw svc::Refusal("参数值不正确：@CInvCCode", 400);
        }
    }
    void Code(const Value& v) {
        if (Text(v).empty()) return;
        where += " and d.cInvCode = @code";
        params.emplace_back("@code", Text(v));
    }
};

const char* const kSaleLines = " from sell h join selld d on d.SellId = h.SellId left join inventory i on i.cInvCode = d.cInvCode";

db::ResultSet Columns(std::initializer_list<db::Column> cols) {
    db::ResultSet rs;
    rs.columns = cols;
    return rs;
}

// One analysis row per label: tag amount, amount, quantity and average discount.
struct Totals { double bmoney = 0, money = 0, num = 0; };

Reply LabelReply(const std::map<std::string, Totals>& byLabel, const char* labelColumn, bool withMoney) {
    db::ResultSet rs = withMoney
        ? Columns({{labelColumn, FieldType::String, 50}, {"ibmoney", FieldType::Float, 0}, {"imoney", FieldType::Float, 0},
                   {"inum", FieldType::Float, 0}, {"idiscount", FieldType::Float, 0}})
        : Columns({{labelColumn, FieldType::String, 50}, {"inum", FieldType::Float, 0}});
    for (const auto& [label, t] : byLabel) {
        if (withMoney)
            rs.rows.push_back({Value(label), Value(t.bmoney), Value(t.money), Value(t.num),
                               Value(t.bmoney != 0 ? t.money / t.bmoney : 1.0)});
        else
            rs.rows.push_back({Value(label), Value(t.num)});
    }
    return Table(rs);
}

using ProcArgs = std::vector<Value>;

// @BeginDate, @EndDate, @StoreID, @BrandId, @Season, @CInvCCode (SelectByStore without the store).
SaleFilter AnalysisFilter(const ProcArgs& a, bool withStore) {
    SaleFilter f;
    f.Period(a[0], a[1]);
    size_t n = 2;
    if (withStore) f.Id(a[n++], "h.StoreID", "@store");
    f.Id(a[n++], "i.BrandId", "@brand");
    f.Season(a[n++]);
    f.Category(a[n]);
    return f;
}

const std::vector<svc::ProcParam> kAnalysisParams = {
    {"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@StoreID", FieldType::Integer},
    {"@BrandId", FieldType::Integer},    {"@Season", FieldType::String},    {"@CInvCCode", FieldType::String}};

Reply ByDate(Context& ctx, const ProcArgs& a, const char* pattern) {
    const SaleFilter f = AnalysisFilter(a, true);
    std::map<std::string, Totals> by;
    for (const auto& r : ctx.conn->Query("select h.dDate, d.iBMoney, d.iMoney, d.iNum" + std::string(kSaleLines) + f.where, f.params).rows) {
        Totals& t = by[FormatDateTime(pattern, r[0].AsDateTime())];
        t.bmoney += Num(r[1]);
        t.money += Num(r[2]);
        t.num += Num(r[3]);
    }
    return LabelReply(by, "sDate", true);
}

// Customer balance before a new bill: the latest closed period's closing balance, then receipts and
// refunds, sales and returns after it. Negative: the customer owes.
double EndMoney(Context& ctx, int64_t customerId) {
    double balance = 0;
    Value since;
    const db::ResultSet closed = ctx.conn->Query(
        "select a.EndDate, d.IEMoney from CusAccount a join cusaccountd d on d.cusaccountid = a.cusaccountid "
        "where a.isclosed = 1 and d.CustomerId = @c order by a.EndDate desc",
        {{"@c", customerId}});
    if (!closed.rows.empty()) {
        since = closed.rows[0][0];
        balance = Num(closed.rows[0][1]);
    }
    const std::string after = since.IsNull() ? std::string() : " and dDate > @since";
    db::Params p{{"@c", customerId}};
    if (!since.IsNull()) p.emplace_back("@since", since);
    for (const auto& r : ctx.conn->Query("select RecieveType, IMoney from recieve where CustomerID = @c" + after, p).rows)
        balance += (Text(r[0]) == "退款" ? -1 : 1) * Num(r[1]);
    for (const auto& r : ctx.conn->Query(
             "select iMoney, ITotalDiscount, IYF from sell where iAuditing = 1 and CustomerID = @c" + after, p).rows)
        balance -= Num(r[0]) * (r[1].IsNull() ? 1.0 : Num(r[1])) + Num(r[2]);
    for (const auto& r : ctx.conn->Query(
             "select iMoney, IYF from sellback where iAuditing = 1 and CustomerID = @c" + after, p).rows)
        balance += Num(r[0]) + Num(r[1]);
    return balance;
}

// Audited pieces sold to the customer less those returned, per size.
std::map<int64_t, double> SoldBySize(Context& ctx, const ProcArgs& a) {
    std::map<int64_t, double> bySize;
    const db::Params p{{"@c", Int(a[0])}, {"@code", Text(a[1])}, {"@color", Int(a[2])}};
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

// Current stock per goods and colour (and per size), with prices; store 0 all, -100 one row per store.
Reply OnHandSummary(Context& ctx, const ProcArgs& a) {
    const int64_t store = Int(a[0]);
    std::string where = " where 1 = 1";
    db::Params p;
    if (store > 0) { where += " and o.StoreId = @store"; p.emplace_back("@store", store); }
    if (Int(a[1]) != 0) { where += " and i.BrandId = @brand"; p.emplace_back("@brand", Int(a[1])); }
    if (!Text(a[2]).empty()) { where += " and o.CInvCode like @code"; p.emplace_back("@code", Text(a[2]) + "%"); }
    if (!Text(a[3]).empty() && Text(a[3]) != "0") {
        where += " and i.InventoryCId = @cat";
        p.emplace_back("@cat", static_cast<int64_t>(std::atoll(Text(a[3]).c_str())));
    }
    if (!Text(a[4]).empty()) { where += " and i.cInvName like @name"; p.emplace_back("@name", "%" + Text(a[4]) + "%"); }
    if (!Text(a[5]).empty()) { where += " and coalesce(i.cSeason, '') like @season"; p.emplace_back("@season", Text(a[5]) + "%"); }
    const bool perStore = store == -100;
    const db::ResultSet cells = ctx.conn->Query(
        "select o.StoreId, o.CInvCode, o.ColorId, o.SizeId, o.INum, i.cInvName, i.iInvCPrice, i.iInvOPrice, "
        "i.DefaultDiscount from OnHand o left join inventory i on i.cInvCode = o.CInvCode" + where +
            " and o.INum <> 0 order by o.CInvCode, o.ColorId, o.StoreId, o.SizeId", p);
    db::ResultSet head = Columns({{"cinvcode", FieldType::String, 50}, {"CInvName", FieldType::String, 100},
                                  {"colorid", FieldType::Integer, 0}, {"iNum", FieldType::Float, 0},
                                  {"icmoney", FieldType::Float, 0},
                                  {"iPrice", FieldType::Float, 0}, {"iCPrice", FieldType::Float, 0},
                                  {"DefaultDiscount", FieldType::Float, 0}, {"DefaultPrice", FieldType::Float, 0}});
    db::ResultSet sizes = Columns({{"CInvCode", FieldType::String, 50}, {"ColorId", FieldType::Integer, 0}});
    if (perStore) {
        head.columns.push_back({"StoreId", FieldType::Integer, 0});
        sizes.columns.push_back({"StoreId", FieldType::Integer, 0});
    }
    sizes.columns.push_back({"SizeId", FieldType::Integer, 0});
    sizes.columns.push_back({"Inum", FieldType::Float, 0});
    std::map<std::tuple<std::string, int64_t, int64_t>, size_t> rowOf;
    for (const auto& r : cells.rows) {
        const int64_t rowStore = perStore ? Int(r[0]) : 0;
        const auto key = std::make_tuple(Text(r[1]), Int(r[2]), rowStore);
        auto it = rowOf.find(key);
        if (it == rowOf.end()) {
            const double discount = r[8].IsNull() ? 1.0 : Num(r[8]);
            std::vector<Value> row{r[1], r[5], r[2], Value(0.0), Value(0.0), Value(Num(r[7])), Value(Num(r[6])),
                                   Value(discount), Value(Num(r[7]) * discount)};
            if (perStore) row.push_back(Value(rowStore));
            it = rowOf.emplace(key, head.rows.size()).first;
            head.rows.push_back(std::move(row));
        }
        auto& h = head.rows[it->second];
        h[3] = Value(Num(h[3]) + Num(r[4]));
        h[4] = Value(Num(h[3]) * Num(h[6]));
        std::vector<Value> size{r[1], r[2]};
        if (perStore) size.push_back(Value(rowStore));
        size.push_back(r[3]);
        size.push_back(r[4]);
        sizes.rows.push_back(std::move(size));
    }
    Reply reply;
    reply.Table("ds0", Packet(head));
    reply.Table("ds1", Packet(sizes));
    return reply;
}

}  // namespace

void RegisterSalesProcs(svc::ProcRegistry& procs) {
    procs.Add({"usp_Sell_Color", kAnalysisParams, true, {}, [](Context& ctx, const ProcArgs& a) {
                   const SaleFilter f = AnalysisFilter(a, true);
                   std::map<std::string, Totals> by;
                   for (const auto& r : ctx.conn->Query("select c.Name, d.iNum" + std::string(kSaleLines) +
                                                            " left join color c on c.ColorId = d.ColorID" + f.where,
                                                        f.params).rows)
                       by[Text(r[0])].num += Num(r[1]);
                   return LabelReply(by, "xlabel", false);
               }});
    procs.Add({"usp_Sell_Size", kAnalysisParams, true, {}, [](Context& ctx, const ProcArgs& a) {
                   const SaleFilter f = AnalysisFilter(a, true);
                   std::map<std::string, Totals> by;
                   for (const auto& r : ctx.conn->Query(
                            "select z.Name, s.inum" + std::string(kSaleLines) +
                                " join sellds s on s.SellId = d.SellId and s.itemno = d.itemno left join SizeTable z on "
                                "z.SizeId = s.sizeid" + f.where, f.params).rows)
                       by[Text(r[0])].num += Num(r[1]);
                   return LabelReply(by, "xlabel", false);
               }});
    procs.Add({"usp_Sell_Day", kAnalysisParams, true, {},
               [](Context& ctx, const ProcArgs& a) { return ByDate(ctx, a, "yyyy-MM-dd"); }});
    procs.Add({"usp_Sell_Month", kAnalysisParams, true, {},
               [](Context& ctx, const ProcArgs& a) { return ByDate(ctx, a, "yyyy-MM-01"); }});
    procs.Add({"usp_Sell_Store",
               {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@BrandId", FieldType::Integer},
                {"@Season", FieldType::String}, {"@CInvCCode", FieldType::String}},
               true, {}, [](Context& ctx, const ProcArgs& a) {
                   const SaleFilter f = AnalysisFilter(a, false);
                   std::map<std::string, Totals> by;
                   for (const auto& r : ctx.conn->Query("select st.cStoName, d.iBMoney, d.iMoney, d.iNum" +
                                                            std::string(kSaleLines) +
                                                            " left join store st on st.StoreId = h.StoreID" + f.where,
                                                        f.params).rows) {
                       Totals& t = by[Text(r[0])];
                       t.bmoney += Num(r[1]);
                       t.money += Num(r[2]);
                       t.num += Num(r[3]);
                   }
                   return LabelReply(by, "xlabel", true);
               }});

    // Pieces sold to each customer per goods code: ds0 the goods, ds1 (cinvcode, sizeid = customer, INum).
    procs.Add({"usp_sell_CustomerDetail",
               {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@Season", FieldType::String},
                {"@BrandId", FieldType::Integer}, {"@CInvCode", FieldType::String}},
               true, {}, [](Context& ctx, const ProcArgs& a) {
                   SaleFilter f;
                   f.Period(a[0], a[1]);
                   if (!Text(a[2]).empty()) {
                       f.where += " and coalesce(i.cSeason, '') = @season";
                       f.params.emplace_back("@season", Text(a[2]));
                   }
                   f.Id(a[3], "i.BrandId", "@brand");
                   f.Code(a[4]);
                   std::map<std::string, std::pair<std::string, Totals>> goods;
                   std::map<std::pair<std::string, int64_t>, double> byCustomer;
                   for (const auto& r : ctx.conn->Query("select d.cInvCode, i.cInvName, h.CustomerID, d.iNum, d.iMoney" +
                                                            std::string(kSaleLines) + f.where, f.params).rows) {
                       auto& g = goods[Text(r[0])];
                       g.first = Text(r[1]);
                       g.second.num += Num(r[3]);
                       g.second.money += Num(r[4]);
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
               }});

    procs.Add({"usp_Sell_Ticket", {{"@Id", FieldType::Integer}, {"@Flag", FieldType::Integer}}, true, {},
               [](Context& ctx, const ProcArgs& a) {
                   // The header's card, else the first line's.
                   return Table(ctx.conn->Query(
                       "select vipcardid from (select h.vipcardid, 0 as n from sell h where h.SellId = @id and "
                       "h.vipcardid is not null and h.vipcardid <> '' union all select d.VipCardId, d.itemno + 1 from "
                       "selld d where d.SellId = @id and d.VipCardId is not null and d.VipCardId <> '') x order by n",
                       {{"@id", Int(a[0])}}));
               }});

    procs.Add({"usp_Recieve_GetEndMoney", {{"@CustomerId", FieldType::Integer}, {"@EndMoney", FieldType::Float, true}},
               true, {}, [](Context& ctx, const ProcArgs& a) {
                   if (Int(a[0]) == 0) return Reply{};
                   if (ctx.conn->Query("select 1 from customer where CustomerId = @c", {{"@c", Int(a[0])}}).rows.empty())
                       return Reply{};
                   return OutFloat("@EndMoney", EndMoney(ctx, Int(a[0])));
               }});

    // Return allowance of a sales season: the season's audited sales times the customer's return rate, less
    // the season's audited returns.
    procs.Add({"usp_SellBack_GetCanBackMoney",
               {{"@CustomerId", FieldType::Integer}, {"@SeasonId", FieldType::Integer}, {"@EndMoney", FieldType::Float, true}},
               true, {}, [](Context& ctx, const ProcArgs& a) {
                   const db::Params p{{"@c", Int(a[0])}, {"@s", Int(a[1])}};
                   const db::ResultSet rate = ctx.conn->Query("select ICanBackRate from customer where CustomerId = @c", p);
                   if (rate.rows.empty()) return Reply{};
                   const auto sum = [&](const char* table) {
                       const db::ResultSet rs = ctx.conn->Query(std::string("select sum(iMoney) from ") + table +
                                                                    " where iAuditing = 1 and CustomerID = @c and SellSeasonId = @s", p);
                       return rs.rows.empty() ? 0.0 : Num(rs.rows[0][0]);
                   };
                   return OutFloat("@EndMoney", sum("sell") * Num(rate.rows[0][0]) - sum("sellback"));
               }});

    procs.Add({"sell-get-sellnum",
               {{"@CustomerId", FieldType::Integer}, {"@CInvCode", FieldType::String}, {"@ColorId", FieldType::Integer},
                {"@SizeId", FieldType::Integer}},
               true, {}, [](Context& ctx, const ProcArgs& a) {
                   const std::map<int64_t, double> bySize = SoldBySize(ctx, a);
                   db::ResultSet rs;
                   if (Int(a[3]) != 0) {
                       rs = Columns({{"INum", FieldType::Float, 0}});
                       const auto it = bySize.find(Int(a[3]));
                       rs.rows.push_back({Value(it == bySize.end() ? 0.0 : it->second)});
                   } else {
                       rs = Columns({{"SizeId", FieldType::Integer, 0}, {"INum", FieldType::Float, 0}});
                       for (const auto& [size, n] : bySize) rs.rows.push_back({Value(size), Value(n)});
                   }
                   return Table(rs);
               }});

    // Moving-average cost: received amount over received pieces of the audited purchases; the goods' own cost
    // price until anything was received.
    procs.Add({"usp_core_GetCPrice", {{"@cInvCode", FieldType::String}, {"@CPrice", FieldType::Float, true}}, true, {},
               [](Context& ctx, const ProcArgs& a) {
                   const db::Params p{{"@code", Text(a[0])}};
                   const db::ResultSet rs = ctx.conn->Query(
                       "select sum(d.iMoney), sum(d.iNum) from purchase h join purchased d on d.PurchaseID = h.PurchaseID "
                       "where h.iAuditing = 1 and d.cInvCode = @code", p);
                   if (!rs.rows.empty() && Num(rs.rows[0][1]) > 0)
                       return OutFloat("@CPrice", Num(rs.rows[0][0]) / Num(rs.rows[0][1]));
                   const db::ResultSet own = ctx.conn->Query("select iInvCPrice from inventory where cInvCode = @code", p);
                   if (own.rows.empty()) return Reply{};
                   return OutFloat("@CPrice", Num(own.rows[0][0]));
               }});

    procs.Add({"usp_sell_SelectLastSell",
               {{"@ALastDays", FieldType::Integer}, {"@AStoreID", FieldType::Integer}, {"@ABrandID", FieldType::Integer},
                {"@AcInvCode", FieldType::String}, {"@AInvCCode", FieldType::String}, {"@AcInvName", FieldType::String},
                {"@AcSeason", FieldType::String}},
               true, {}, [](Context& ctx, const ProcArgs& a) {
                   SaleFilter f;
                   f.Period(Value::FromDateTime(DateOf(Now()) - Int(a[0])), Value());
                   f.Id(a[1], "h.StoreID", "@store");
                   f.Id(a[2], "i.BrandId", "@brand");
                   if (!Text(a[3]).empty()) {
                       f.where += " and d.cInvCode like @code";
                       f.params.emplace_back("@code", Text(a[3]) + "%");
                   }
                   f.Category(a[4]);
                   if (!Text(a[5]).empty()) {
                       f.where += " and i.cInvName like @name";
                       f.params.emplace_back("@name", "%" + Text(a[5]) + "%");
                   }
                   if (!Text(a[6]).empty()) f.Season(Value(Text(a[6]) + "%"));
                   return Table(ctx.conn->Query("select d.cInvCode as cinvcode, d.ColorID as colorid, sum(d.iNum) as inum" +
                                                    std::string(kSaleLines) + f.where + " group by d.cInvCode, d.ColorID "
                                                    "order by d.cInvCode, d.ColorID", f.params));
               }});

    procs.Add({"usp_OnHand_SelectSummary",
               {{"@AStoreID", FieldType::Integer}, {"@ABrandID", FieldType::Integer}, {"@AcInvCode", FieldType::String},
                {"@AcInvCCode", FieldType::String}, {"@AcInvName", FieldType::String}, {"@AcSeason", FieldType::String}},
               true, {}, OnHandSummary});
}

}  // namespace procs
