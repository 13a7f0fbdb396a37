#include "server/procs/reports_docs.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/Rights.h"
#include "server/http/HttpService.h"
#include "server/db/RowStream.h"
#include "server/procs/ReportCriteria.h"
#include "server/procs/StockHeads.h"
#include "server/wire/PacketWriter.h"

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
    bool many = false;       // hundreds of thousands of lines a year (the sales)
};

const Family kPurchase{"purchase", "PurchaseID", "采购入库", 1, "StoreID", "VendorID", true, true, false};
const Family kPurBackNet{"purback", "PurBackID", "采购退货", -1, "StoreID", "VendorID", true, true, false};
const Family kPurBack{"purback", "PurBackID", "采购退货", 1, "StoreID", "VendorID", true, true, false};
const Family kSell{"sell", "SellId", "销售单", 1, "StoreID", "CustomerID", true, true, true, true};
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
    void Add(const std::string& select, const Family& f, const Criteria& c, bool withSizes,
             const std::string& groupBy = "") {
        const Filter w = Where(f, c);
        sql += (sql.empty() ? "" : " union all ") + select + From(f, withSizes) + w.where + groupBy;
        for (const auto& p : w.params) {
            bool seen = false;
            for (const auto& q : params) seen = seen || q.first == p.first;
            if (!seen) params.push_back(p);
        }
    }
};

// ---- summaries: the storage hands over the lines (and size cells) of the period as they are, and the service
// sums them by goods code (without regard to case, as the storage compares codes), colour and, where the
// report asks, price, in one hashed pass. Grouping them in SQL sorted half a million lines of a year first.

// A sale line's amount at its discount (折后金额): the tag price times the quantity and the discount, an empty
// discount counting 1. 售价 (iSPrice) is the price the store's price type gives the line, not the discounted one.
constexpr const char* kDiscountedAmount = "d.iPrice * d.iNum * coalesce(d.iDiscount, 1)";

std::string LineRow(const Family& f) {
    return "select d.cInvCode, d.ColorID, d.ColorName, d.iPrice, " + Signed(f, "d.iNum") + ", " +
           Signed(f, "d.iMoney") + ", " + (f.saleLines ? Signed(f, "d.iBMoney") : std::string("0")) + ", " +
           (f.saleLines ? Signed(f, kDiscountedAmount) : Signed(f, "d.iMoney"));
}

// A summary's size cells: one row per cell, or on PostgreSQL already summed per goods, colour (and price where
// the summary keeps prices apart) and size, codes grouped as the storage compares them (without regard to case).
// PostgreSQL hands over a year's few ten thousand sums faster than its hundreds of thousands of cells; SQLite
// sums them slower than the service does as they come.
std::string SizeRow(const Family& f, bool byPrice, bool grouped) {
    if (!grouped) return "select d.cInvCode, d.ColorID, d.iPrice, s.sizeid, " + Signed(f, "s.inum");
    return "select d.cInvCode, d.ColorID, " + std::string(byPrice ? "d.iPrice" : "null") + ", s.sizeid, sum(" +
           Signed(f, "s.inum") + ")";
}
std::string SizeGroups(bool byPrice) {
    return std::string(" group by d.cInvCode, d.ColorID, s.sizeid") + (byPrice ? ", d.iPrice" : "");
}

// The summary's line columns by the dictionary the window builds its matrix from.
enum class Shape { PurReport, PurReportByPrice, SellReport, CheckInv, OrderSummary };

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }

// A goods code, colour, price (when the summary keeps prices apart) and size (for size cells) as one key.
struct SumKey {
    std::string code;   // upper-cased
    int64_t color = 0;
    bool noColor = false;
    double price = 0;
    bool noPrice = false;
    int64_t size = 0;
    bool operator==(const SumKey& o) const {
        return color == o.color && noColor == o.noColor && price == o.price && noPrice == o.noPrice &&
               size == o.size && code == o.code;
    }
    bool operator<(const SumKey& o) const {
        if (code != o.code) return code < o.code;
        if (noColor != o.noColor) return noColor;   // no colour first
        if (color != o.color) return color < o.color;
        if (noPrice != o.noPrice) return noPrice;
        if (price != o.price) return price < o.price;
        return size < o.size;
    }
};
struct SumKeyHash {
    size_t operator()(const SumKey& k) const {
        size_t h = std::hash<std::string>()(k.code);
        h ^= std::hash<int64_t>()(k.color) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<double>()(k.price) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<int64_t>()(k.size) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

SumKey KeyOf(const std::vector<Value>& row, size_t priceColumn, bool byPrice) {
    SumKey k;
    if (!row[0].IsNull()) k.code = row[0].kind() == Value::Kind::String ? row[0].AsBytes() : row[0].AsString();
    for (char& ch : k.code)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    k.noColor = row[1].IsNull();
    if (!k.noColor) k.color = row[1].AsInteger();
    if (byPrice) {
        k.noPrice = row[priceColumn].IsNull();
        if (!k.noPrice) k.price = row[priceColumn].AsFloat();
    }
    return k;
}

// Summed rows in key order, each with the first spelling of its code met.
template <typename Sums>
std::vector<std::pair<const SumKey*, Sums*>> Ordered(std::unordered_map<SumKey, Sums, SumKeyHash>& sums) {
    std::vector<std::pair<const SumKey*, Sums*>> out;
    out.reserve(sums.size());
    for (auto& [k, v] : sums) out.emplace_back(&k, &v);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    return out;
}

// The quantity, and the amounts as exact money.
struct LineSums {
    Value code;
    std::string colorName;
    double n = 0;
    Currency m, bm, sm;
};

Value Ratio(double num, double den) { return den != 0 ? Value(num / den) : Value(); }
Value Ratio(Currency num, double den) { return Ratio(num.ToDouble(), den); }
Value Ratio(Currency num, Currency den) { return Ratio(num.ToDouble(), den.ToDouble()); }

// A summary's line rows (LineRow's columns) summed by key as the storage hands them over: a year's half a million
// lines are never held as rows.
class LineTotals : public db::RowStream {
public:
    explicit LineTotals(Shape shape) : byPrice_(shape == Shape::PurReportByPrice) {}
    void Begin(const std::vector<db::Column>&) override {}
    void Row(std::vector<Value>& row) override {
        LineSums& s = sums[KeyOf(row, 3, byPrice_)];
        if (s.code.IsNull()) s.code = std::move(row[0]);
        if (!row[2].IsNull()) {
            const std::string& name = row[2].kind() == Value::Kind::String ? row[2].AsBytes() : row[2].AsString();
            if (name > s.colorName) s.colorName = name;
        }
        s.n += Num(row[4]);
        s.m += row[5].AsCurrency();
        s.bm += row[6].AsCurrency();
        s.sm += row[7].AsCurrency();
    }
    void End(const std::vector<db::Column>&) override {}
    std::unordered_map<SumKey, LineSums, SumKeyHash> sums;

private:
    bool byPrice_;
};

db::ResultSet SumLines(db::Connection& conn, std::unordered_map<SumKey, LineSums, SumKeyHash>& sums, Shape shape) {
    std::unordered_map<int64_t, Value> colors;
    for (const auto& r : conn.Query("select ColorId, Name from color").rows)
        if (!r[0].IsNull() && !r[1].IsNull()) colors.emplace(r[0].AsInteger(), r[1]);
    const bool named = shape == Shape::CheckInv || shape == Shape::OrderSummary;
    // The names and prices of the goods summed, read for those codes only.
    std::optional<stock::GoodsBook> goods;
    if (named || shape == Shape::SellReport) {
        std::vector<Value> codes;
        codes.reserve(sums.size());
        for (const auto& [key, s] : sums) codes.push_back(s.code);
        goods.emplace(conn, codes);
    }

    db::ResultSet out;
    const FieldType kFloat = FieldType::Float;
    out.columns.push_back({"cinvcode", FieldType::String, 50});
    if (named) out.columns.push_back({"cinvname", FieldType::String, 100});
    out.columns.push_back({"ColorID", FieldType::Integer, 0});
    out.columns.push_back({"ColorName", FieldType::String, 50});
    switch (shape) {
    case Shape::PurReport: case Shape::PurReportByPrice: out.columns.push_back({"iPrice", kFloat, 0}); break;
    case Shape::OrderSummary: out.columns.push_back({"iprice", kFloat, 0}); break;
    case Shape::SellReport:
        for (const char* name : {"iPrice", "iAPrice", "ADiscount", "RealPrice", "DefaultDiscount", "DefaultPrice", "iBMoney"})
            out.columns.push_back({name, kFloat, 0});
        break;
    case Shape::CheckInv: break;
    }
    out.columns.push_back({"iNum", kFloat, 0});
    out.columns.push_back({"iMoney", kFloat, 0});
    out.rows.reserve(sums.size());
    for (const auto& [key, s] : Ordered(sums)) {
        std::vector<Value> row;
        row.reserve(out.columns.size());
        const stock::GoodsBook::Goods* g = goods ? goods->Find(s->code) : nullptr;
        row.push_back(s->code);
        if (named) row.push_back(g ? g->name : Value());
        row.push_back(key->noColor ? Value() : Value(key->color));
        const auto color = key->noColor ? colors.end() : colors.find(key->color);
        row.push_back(color != colors.end() ? color->second : s->colorName.empty() ? Value() : Value(s->colorName));
        switch (shape) {
        case Shape::PurReport: case Shape::OrderSummary: row.push_back(Ratio(s->m, s->n)); break;
        case Shape::PurReportByPrice: row.push_back(key->noPrice ? Value() : Value(key->price)); break;
        case Shape::SellReport:
            row.push_back(Ratio(s->bm, s->n));
            row.push_back(Ratio(s->m, s->n));
            row.push_back(Ratio(s->m, s->bm));
            row.push_back(Ratio(s->sm, s->n));
            row.push_back(g ? g->discount : Value());
            row.push_back(g ? g->tag : Value());
            row.push_back(Value(s->bm));
            break;
        case Shape::CheckInv: break;
        }
        row.push_back(Value(s->n));
        row.push_back(Value(s->m));
        out.rows.push_back(std::move(row));
    }
    return out;
}

struct SizeSums {
    Value code;
    double n = 0;
};

// The size cells (SizeRow's columns) summed by key and size as they come.
class SizeTotals : public db::RowStream {
public:
    explicit SizeTotals(Shape shape) : byPrice_(shape == Shape::PurReportByPrice) {}
    void Begin(const std::vector<db::Column>&) override {}
    void Row(std::vector<Value>& row) override {
        SumKey k = KeyOf(row, 2, byPrice_);
        k.size = row[3].IsNull() ? 0 : row[3].AsInteger();
        SizeSums& s = sums[std::move(k)];
        if (s.code.IsNull()) s.code = std::move(row[0]);
        s.n += Num(row[4]);
    }
    void End(const std::vector<db::Column>&) override {}
    std::unordered_map<SumKey, SizeSums, SumKeyHash> sums;

private:
    bool byPrice_;
};

db::ResultSet SumSizes(std::unordered_map<SumKey, SizeSums, SumKeyHash>& sums, Shape shape) {
    const bool byPrice = shape == Shape::PurReportByPrice;
    db::ResultSet out;
    out.columns = {{"CInvCode", FieldType::String, 50}, {"ColorId", FieldType::Integer, 0}};
    if (byPrice) out.columns.push_back({"IPrice", FieldType::Float, 0});
    out.columns.push_back({"sizeid", FieldType::Integer, 0});
    out.columns.push_back({"INum", FieldType::Float, 0});
    out.rows.reserve(sums.size());
    for (const auto& [key, s] : Ordered(sums)) {
        if (s->n == 0) continue;
        std::vector<Value> row{s->code, key->noColor ? Value() : Value(key->color)};
        if (byPrice) row.push_back(key->noPrice ? Value() : Value(key->price));
        row.push_back(Value(key->size));
        row.push_back(Value(s->n));
        out.rows.push_back(std::move(row));
    }
    return out;
}

Reply Summary(Context& ctx, const std::vector<Family>& families, const Criteria& c, Shape shape) {
    Union lines, sizes;
    const bool byPrice = shape == Shape::PurReportByPrice, grouped = ctx.conn->backend() == db::Backend::PostgreSQL;
    for (const Family& f : families) {
        lines.Add(LineRow(f), f, c, false);
        sizes.Add(SizeRow(f, byPrice, grouped), f, c, true, grouped ? SizeGroups(byPrice) : "");
    }
    // The sales' lines are summed as the storage reads them, on a thread of their own, and never held; the other
    // families' few thousand rows a year come in one answer (a cursor and a thread would cost a small report
    // more than they save).
    const bool many = std::any_of(families.begin(), families.end(), [](const Family& f) { return f.many; });
    const auto read = [&](const Union& u, db::RowStream& to) {
        if (many) return db::QueryRowsAhead(*ctx.conn, u.sql, u.params, to);
        db::ResultSet rs = ctx.conn->Query(u.sql, u.params);
        db::HandRows(rs, to);
    };
    LineTotals lineTotals(shape);
    read(lines, lineTotals);
    SizeTotals sizeTotals(shape);
    read(sizes, sizeTotals);
    return report::TwoTables(SumLines(*ctx.conn, lineTotals.sums, shape), SumSizes(sizeTotals.sums, shape));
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

// A ratio to four places, as prices and discounts are kept: the division's sixteen digits would only
// lengthen every row of a year's reply.
std::string Ratio4(const std::string& num, const std::string& den) {
    return "case when " + den + " <> 0 then cast(round(cast(" + num + " * 1.0 / " + den + " as numeric), 4) as float) end";
}

// The sales lines and returns the sales report's detail shows, and no more: a year is half a million rows.
// The store, customer, colour and goods names are put in by the service (SaleLineNames): joined in the
// statement, the goods alone cost it three times the time of reading the lines.
std::string SellDetail(const Family& f) {
    const bool memo = std::string(f.header) == "sell";
    return Common(f) + ", h.StoreID" + As("CStoName") + ", h.CustomerID" + As("cCusShortName") + ", d.cInvCode" +
           As("cinvcode") + ", " + Signed(f, "d.iNum") + As("iNum") + ", d.ColorID" + As("ColorName") +
           ", d.ColorName" + As("LineColorName") + ", d.iPrice" + As("iPrice") + ", " + Signed(f, "d.iBMoney") +
           As("iBMoney") + ", d.iDiscount" + As("iDiscount") + ", " + Ratio4("d.iMoney", "d.iNum") + As("RealPrice") +
           ", " + Signed(f, kDiscountedAmount) + As("iDisMoney") + ", " + Signed(f, "d.iMoney") + As("iMoney") +
           ", " + Ratio4("d.iMoney", "d.iBMoney") + As("RealDiscount") + ", d.VipCardId" + As("VipCardId") +
           ", h.CMemo" + As("MainMemo") + ", " + (memo ? "d.MemoText" : "h.CMemo") + As("MemoText") + ", h.DPrintTime" +
           As("DPrintTime");
}

// Names for the ids of the sale lines, each table read once and each name written from its one copy (not
// copied into half a million rows); goods by upper-cased code (codes compare without regard to case).
class SaleLineNames : public db::RowStream {
public:
    SaleLineNames(db::Connection& c, wire::PacketStream& out) : out_(out) {
        for (const auto& r : c.Query("select StoreId, cStoName from store").rows) Keep(stores_, r);
        for (const auto& r : c.Query("select CustomerId, cCusShortName from customer").rows) Keep(customers_, r);
        for (const auto& r : c.Query("select ColorId, Name from color").rows) Keep(colors_, r);
        const db::ResultSet goods = c.Query(
            "select i.cInvCode, b.CBraName, k.CInvCName, i.cSeason from inventory i left join brand b on b.BrandId = "
            "i.BrandId left join InventoryC k on k.InventoryCId = i.InventoryCId");
        goods_.reserve(goods.rows.size());
        for (const auto& r : goods.rows) {
            if (r[0].IsNull()) continue;
            std::string code = r[0].AsString();
            Fold(code);
            GoodsNames names;
            for (size_t g = 0; g < 3; ++g) names[g] = Text(r[g + 1]);
            goods_.try_emplace(std::move(code), std::move(names));
        }
    }

    void Begin(const std::vector<db::Column>& columns) override {
        // The line's own colour name stands in where the colour is not in the list; it does not travel.
        lineColor_ = Index(columns, "LineColorName");
        code_ = Index(columns, "cinvcode");
        store_ = Index(columns, "CStoName");
        customer_ = Index(columns, "cCusShortName");
        color_ = Index(columns, "ColorName");
        // The named columns keep their places once the line's colour name is taken out.
        if (lineColor_ < std::max({store_, customer_, color_, code_})) throw std::logic_error("sale line columns out of order");
        columns_.clear();
        for (size_t i = 0; i < columns.size(); ++i)
            if (i != lineColor_) columns_.push_back(columns[i]);
        for (size_t i : {store_, customer_, color_}) columns_[i] = {columns[i].name, FieldType::String, 50};
        for (const char* name : {"BrandName", "InvCName", "SeasonName"}) columns_.push_back({name, FieldType::String, 50});
        cells_.assign(columns_.size(), {});
        out_.Begin(columns_);
    }

    void Row(std::vector<Value>& in) override {
        size_t k = 0;
        for (size_t i = 0; i < in.size(); ++i)
            if (i != lineColor_) cells_[k++] = {&in[i], nullptr};
        cells_[store_] = {nullptr, Name(stores_, in[store_])};
        cells_[customer_] = {nullptr, Name(customers_, in[customer_])};
        if (const std::string* color = Name(colors_, in[color_])) cells_[color_] = {nullptr, color};
        else cells_[color_] = {&in[lineColor_], nullptr};
        const GoodsNames* goods = nullptr;
        if (const Value& code = in[code_]; !code.IsNull()) {
            key_ = code.kind() == Value::Kind::String ? code.AsBytes() : code.AsString();
            Fold(key_);
            const auto it = goods_.find(key_);
            if (it != goods_.end()) goods = &it->second;
        }
        for (size_t g = 0; g < 3; ++g) cells_[k + g] = {nullptr, goods && (*goods)[g] ? &*(*goods)[g] : nullptr};
        out_.Row(cells_);
    }

    void End(const std::vector<db::Column>& columns) override {
        std::vector<db::Column> done;
        for (size_t i = 0; i < columns.size(); ++i)
            if (i != lineColor_) done.push_back(columns[i]);
        for (size_t i : {store_, customer_, color_}) done[i] = columns_[i];
        done.insert(done.end(), columns_.end() - 3, columns_.end());
        out_.End(done);
    }

private:
    using GoodsNames = std::array<std::optional<std::string>, 3>;   // brand, category, season; null: none

    static void Fold(std::string& s) {
        for (char& ch : s)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    // A name as the packet writes a text value.
    static std::optional<std::string> Text(const Value& v) {
        if (v.IsNull()) return std::nullopt;
        return v.kind() == Value::Kind::String || v.kind() == Value::Kind::Bytes ? v.AsBytes() : v.AsString();
    }
    static void Keep(std::unordered_map<int64_t, std::string>& names, const std::vector<Value>& r) {
        if (!r[0].IsNull() && !r[1].IsNull()) names.emplace(r[0].AsInteger(), *Text(r[1]));
    }
    static const std::string* Name(const std::unordered_map<int64_t, std::string>& names, const Value& id) {
        if (id.IsNull()) return nullptr;
        const auto it = names.find(id.AsInteger());
        return it == names.end() ? nullptr : &it->second;
    }
    static size_t Index(const std::vector<db::Column>& columns, const char* name) {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == name) return i;
        throw std::logic_error(std::string("sale line column missing: ") + name);
    }

    wire::PacketStream& out_;
    std::unordered_map<int64_t, std::string> stores_, customers_, colors_;
    std::unordered_map<std::string, GoodsNames> goods_;
    std::vector<db::Column> columns_;
    std::vector<wire::Cell> cells_;
    std::string key_;
    size_t lineColor_ = 0, code_ = 0, store_ = 0, customer_ = 0, color_ = 0;
};

// The returns detail of the same report.
std::string SellBackDetail(const Family& f) {
    return Common(f) + ", cu.cCusName" + As("cCusName") + ", st.cStoName" + As("CStoName") + ", d.cInvCode" +
           As("cinvcode") + ", i.cInvName" + As("CInvName") + ", " + Signed(f, "d.iNum") + As("iNum") +
           ", coalesce(c.Name, d.ColorName)" + As("ColorName") + ", d.iPrice" + As("iPrice") + ", " +
           Signed(f, "d.iMoney") + As("iMoney") + ", h.CMemo" + As("MemoText") + ", h.DPrintTime" + As("DPrintTime");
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
             bool saleLineNames = false) {
    Union u;
    for (const Family& f : families) {
        const Filter w = Where(f, c);
        const std::string select = columns(f);
        u.sql += (u.sql.empty() ? "" : " union all ") + select + From(f, false) + w.where;
        for (const auto& p : w.params) {
            bool seen = false;
            for (const auto& q : u.params) seen = seen || q.first == p.first;
            if (!seen) u.params.push_back(p);
        }
    }
    wire::PacketStream packet;
    std::optional<SaleLineNames> named;
    if (saleLineNames) named.emplace(*ctx.conn, packet);
    db::RowStream& to = named ? static_cast<db::RowStream&>(*named) : packet;
    // Ordered by date and number (the third and fourth columns of every detail) on the compound itself: its
    // columns keep the declared types of the first family's. The rows go into the packet as the storage gives
    // them; a year of sale lines is half a million rows, each batch written while the storage reads the next
    // (the other details are a few thousand rows a year, not worth a thread of their own).
    const std::string sql = u.sql + " order by 3, 4";
    if (saleLineNames) db::QueryRowsAhead(*ctx.conn, sql, u.params, to);
    else db::QueryRows(*ctx.conn, sql, u.params, to);
    Reply r;
    packet.ToReply(r, "ds0");
    return r;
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
    return Detail(ctx, {kSell, kSellBackNet}, c, SellDetail, true);
}
Reply SellSummary(Context& ctx, const Args&, Criteria& c) {
    return Summary(ctx, {kSell, kSellBackNet}, c, Shape::SellReport);
}
Reply SellBackSummary(Context& ctx, const Args& a, Criteria& c) {
    if (a.Flag("@IsDetail")) return Detail(ctx, {kSellBack}, c, SellBackDetail);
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

// Each report asks for its own window's right.
const DocReport kReports[] = {
    {"usp_Purchase_Summary", &kPurchaseParams, rights::PurchaseReport, "@Begin", "@End", PurchaseSummary},
    {"usp_Purchase_Detail", &kPurchaseParams, rights::PurchaseReport, "@Begin", "@End", PurchaseDetailProc},
    {"usp_PurBack_Summary", &kPurBackParams, rights::PurchaseReturnReport, "@BeginDate", "@EndDate", PurBackSummary},
    {"usp_Sell_Detail", &kSellParams, rights::SalesReport, "@Begin", "@End", SellDetailProc},
    {"usp_Sell_Summary", &kSellParams, rights::SalesReport, "@Begin", "@End", SellSummary},
    {"usp_SellBack_Summary", &kSellParams, rights::SalesReport, "@Begin", "@End", SellBackSummary},
    {"usp_Adjust_Summary", &kAdjustParams, rights::TransferReport, "@Begin", "@End", AdjustSummary},
    {"usp_Adjust_Detail", &kAdjustParams, rights::TransferReport, "@Begin", "@End", AdjustDetailProc},
    {"usp_CheckInv_SelectSummary", &kCheckInvParams, rights::GainLossReport, "@Begin", "@End", CheckInvSummary},
    {"usp_CheckInv_SelectDetail", &kCheckInvParams, rights::GainLossReport, "@Begin", "@End", CheckInvDetailProc},
    {"usp_PurOrder_ReportSummary", &kPurOrderParams, rights::PurchaseOrderReport, "@Begin", "@End", PurOrderSummary},
    {"usp_PurOrder_ReportDetail", &kPurOrderParams, rights::PurchaseOrderReport, "@Begin", "@End", PurOrderDetailProc},
    {"usp_SellOrder_ReportSummary", &kSellOrderParams, rights::SalesOrderReport, "@Begin", "@End", SellOrderSummary},
    {"usp_SellOrder_ReportDetail", &kSellOrderParams, rights::SalesOrderReport, "@Begin", "@End", SellOrderDetailProc},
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
