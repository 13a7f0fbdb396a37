#include "server/demo/DemoHistory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "core/Currency.h"
#include "bills/Receipts.h"
#include "core/DateTime.h"
#include "server/db/BulkInsert.h"
#include "server/db/MoneySum.h"
#include "server/demo/Demo.h"
#include "server/documents/BillNumbers.h"
#include "server/documents/BillPoints.h"
#include "server/documents/StockPosting.h"
#include "server/procs/till.h"
#include "server/schema/Schema.h"

namespace demo {
namespace {

// Rows gathered per table and written in large multi-row statements.
class Buffers {
public:
    explicit Buffers(db::Connection& c) : c_(c) {}
    // Rows of one table with different columns (a retail sale names its salesperson, a wholesale one does
    // not) are kept apart, each batch with its own column list.
    void Add(const std::string& table, const std::vector<std::string>& cols, Row row) {
        std::string key = table;
        for (const std::string& c : cols) key += "|" + c;
        auto& t = tables_[key];
        if (t.cols.empty()) t.table = table, t.cols = cols;
        t.rows.push_back(std::move(row));
        if (t.rows.size() >= 20000) Flush(t);
    }
    void FlushAll() {
        for (auto& [key, t] : tables_) Flush(t);
    }
private:
    struct Table { std::string table; std::vector<std::string> cols; std::vector<Row> rows; };
    void Flush(Table& t) {
        if (t.rows.empty()) return;
        db::InsertRows(c_, t.table, t.cols, t.rows);
        t.rows.clear();
    }
    db::Connection& c_;
    std::map<std::string, Table> tables_;
};

// Repeatable pseudo-random numbers: the same demo every time.
struct Random {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

struct Goods {
    std::string code, name;
    double tag = 0, cost = 0, in = 0;
    double levels[4] = {0, 0, 0, 0};   // iPrice1 .. iPrice4
    std::vector<std::pair<int64_t, std::string>> colors;
    std::vector<int64_t> sizes;
};

struct Line {
    const Goods* goods;
    size_t color;
    std::vector<std::pair<int64_t, double>> cells;   // size, pieces
    double price;
    double Num() const {
        double n = 0;
        for (const auto& c : cells) n += c.second;
        return n;
    }
};

// A line's amount: a sale line's is its tag price at its discount, to the fen, as the till works it out; the
// other documents' is their price times the pieces.
Currency LineAmount(const Line& l, double discount, bool saleLines) {
    const Currency amount = Currency::FromDouble(l.price).Times(l.Num() * discount);
    return saleLines ? amount.RoundedToCents() : amount;
}

// What each store holds, cell by cell (goods, colour, size), as the documents written so far leave it. Shops
// sell, and the warehouse sends out and returns, only what they hold: no cell of the demo's books goes below
// nothing, as none of a real chain's does.
class Shelves {
public:
    explicit Shelves(const std::vector<Goods>& goods) : goods_(goods) {}

    double Held(int64_t store, const Goods& goods, size_t color, int64_t size) const {
        auto s = stores_.find(store);
        if (s == stores_.end()) return 0;
        auto it = s->second.held.find(Key(static_cast<size_t>(&goods - goods_.data()), color, size));
        return it == s->second.held.end() ? 0 : it->second.pieces;
    }
    // The lines' pieces come in (times > 0) or go out (times < 0).
    void Put(int64_t store, const std::vector<Line>& lines, double times = 1) {
        Store& s = stores_[store];
        for (const Line& l : lines)
            for (const auto& [size, pieces] : l.cells) Change(s, Key(Index(l), l.color, size), pieces * times);
    }
    // Up to `count` picks from what the store holds, each of minPieces..maxPieces (no more than the cell
    // holds), taken out of the store; picks of one goods and colour make one line.
    std::vector<Line> Take(int64_t store, int count, int minPieces, int maxPieces, double priceFactor, Random& rnd) {
        Store& s = stores_[store];
        std::vector<Line> lines;
        for (int i = 0; i < count && !s.stocked.empty(); ++i) {
            const uint64_t key = s.stocked[static_cast<size_t>(rnd.Below(static_cast<int>(s.stocked.size())))];
            const double pieces = std::min(s.held[key].pieces, static_cast<double>(minPieces + rnd.Below(maxPieces - minPieces + 1)));
            const Goods& g = goods_[key >> 32];
            const size_t color = (key >> 16) & 0xFFFF;
            const int64_t size = g.sizes[key & 0xFFFF];
            Change(s, key, -pieces);
            auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.goods == &g && l.color == color; });
            if (line == lines.end()) line = lines.insert(lines.end(), Line{&g, color, {}, g.tag * priceFactor});
            auto cell = std::find_if(line->cells.begin(), line->cells.end(), [&](const auto& c) { return c.first == size; });
            if (cell == line->cells.end()) line->cells.emplace_back(size, pieces);
            else cell->second += pieces;
        }
        return lines;
    }

private:
    struct Slot { double pieces = 0; size_t at = 0; };
    struct Store {
        std::unordered_map<uint64_t, Slot> held;
        std::vector<uint64_t> stocked;   // the cells holding more than nothing
    };
    size_t Index(const Line& l) const { return static_cast<size_t>(l.goods - goods_.data()); }
    uint64_t Key(size_t goods, size_t color, int64_t size) const {
        const auto& sizes = goods_[goods].sizes;
        const size_t at = static_cast<size_t>(std::find(sizes.begin(), sizes.end(), size) - sizes.begin());
        return (static_cast<uint64_t>(goods) << 32) | (static_cast<uint64_t>(color) << 16) | at;
    }
    static void Change(Store& s, uint64_t key, double by) {
        Slot& slot = s.held[key];
        const bool was = slot.pieces > 0;
        slot.pieces += by;
        const bool is = slot.pieces > 0;
        if (is && !was) {
            slot.at = s.stocked.size();
            s.stocked.push_back(key);
        } else if (was && !is) {
            s.held[s.stocked.back()].at = slot.at;
            s.stocked[slot.at] = s.stocked.back();
            s.stocked.pop_back();
        }
    }
    const std::vector<Goods>& goods_;
    std::map<int64_t, Store> stores_;
};

// The goods and colours a shop keeps, each with the pieces per size it is filled up to.
struct Assortment {
    const Goods* goods;
    size_t color;
    double perSize;
};

class History {
public:
    History(db::Connection& c, bool large) : c_(c), out_(c), large_(large) {}

    HistoryCounts Run();

private:
    void LoadBase();
    std::vector<Line> Lines(int count, int minPieces, int maxPieces, double priceFactor);
    const Goods& AnyGoods(int hot);
    // The lines that fill a shop's goods and colours that have sold down to below half of their level back up.
    std::vector<Line> Refill(int64_t shop, const std::vector<Assortment>& kept);
    std::string NextCode(const char* prefix, TDateTime day);
    void AdvanceCounters();
    int64_t Next(const std::string& table) { return ++ids_[table]; }
    // A stock document: header, lines and size lines; the header's totals are those of its lines.
    // A member of the account with what its ledgers hold as the history earns and pays from them.
    struct Member {
        int64_t id;
        std::string card;
        Currency money;
        double points;
    };
    // A sale's or return's lines carry the card of the member who bought (buyer), as the till writes them.
    int64_t Document(const std::string& table, const char* key, const char* prefix, TDateTime when,
                     std::vector<std::pair<std::string, Value>> header, const std::vector<Line>& lines,
                     bool audited, bool saleLines, double discount, int pricing = 1, const Member* buyer = nullptr);
    // The receipt of a sale or a return. A member's own sale may be paid from the member's stored value or
    // points; a sale to nobody in particular is paid in cash, by bank card or with a voucher.
    void Receipt(TDateTime when, int64_t customer, int64_t sale, int64_t saleBack, Currency money, bool refund,
                 Member* buyer = nullptr);

    db::Connection& c_;
    Buffers out_;
    bool large_;
    Random rnd_;
    std::vector<Goods> goods_;
    std::vector<int64_t> stores_, vendors_, customers_;
    std::map<int64_t, int> pricePolicies_;   // by customer
    int64_t warehouse_ = 0, retailCustomer_ = 0;
    std::map<std::string, int64_t> ids_;
    std::map<std::pair<std::string, std::string>, int64_t> counters_;   // (prefix, date part) -> last counter used
    std::map<int64_t, std::string> colorNames_;
    std::vector<Member> members_;
    double pointsPerYuan_ = bills::kPointsPerYuan;   // the shop's rate of points paid as money
    HistoryCounts counts_;
    Shelves shelves_{goods_};
};

void History::LoadBase() {
    for (const auto& r : c_.Query("select ColorId, Name from color").rows) colorNames_[r[0].AsInteger()] = r[1].AsString();
    std::map<std::string, size_t> byCode;
    for (const auto& r : c_.Query("select cInvCode, cInvName, iInvOPrice, iInvCPrice, iInvIPrice, iPrice1, iPrice2, "
                                  "iPrice3, iPrice4 from inventory order by InventoryID").rows) {
        byCode[r[0].AsString()] = goods_.size();
        Goods g{r[0].AsString(), r[1].AsString(), r[2].AsFloat(), r[3].AsFloat(), r[4].AsFloat(), {}, {}, {}};
        for (size_t i = 0; i < 4; ++i) g.levels[i] = r[5 + i].AsFloat();
        goods_.push_back(std::move(g));
    }
    for (const auto& r : c_.Query("select CInvCode, ColorId, SizeId from IBarcode order by CInvCode, ColorId, SizeId").rows) {
        auto it = byCode.find(r[0].AsString());
        if (it == byCode.end()) continue;
        Goods& g = goods_[it->second];
        const int64_t color = r[1].AsInteger(), size = r[2].AsInteger();
        bool haveColor = false, haveSize = false;
        for (const auto& c : g.colors) haveColor = haveColor || c.first == color;
        for (int64_t s : g.sizes) haveSize = haveSize || s == size;
        if (!haveColor) g.colors.emplace_back(color, colorNames_[color]);
        if (!haveSize) g.sizes.push_back(size);
    }
    std::erase_if(goods_, [](const Goods& g) { return g.colors.empty() || g.sizes.empty(); });
    if (goods_.empty()) throw std::runtime_error("demo history: the account has no goods");
    for (const auto& r : c_.Query("select StoreId from store order by StoreId").rows) stores_.push_back(r[0].AsInteger());
    for (const auto& r : c_.Query("select VendorID from vendor order by VendorID").rows) vendors_.push_back(r[0].AsInteger());
    for (const auto& r : c_.Query("select CustomerId, iPricePolicy from customer order by CustomerId").rows) {
        customers_.push_back(r[0].AsInteger());
        pricePolicies_[r[0].AsInteger()] = r[1].IsNull() ? 0 : static_cast<int>(r[1].AsInteger());
    }
    for (const auto& r : c_.Query("select v.vipid, v.vipcardid, (select coalesce(" + db::MoneySum("m.imoney") +
                                  ", 0) from vipmoney m where m.vipmainid = v.vipid), (select coalesce(sum(p.pile), 0) "
                                  "from vippile p where p.vipmainid = v.vipid) from vip v order by v.vipid").rows)
        members_.push_back({r[0].AsInteger(), r[1].AsString(), r[2].AsCurrency(), r[3].AsFloat()});
    const db::ResultSet rate = c_.Query("select itemvalue from myset where gpcode = '101' and itemcode = 'pile_money_rate'");
    pointsPerYuan_ = bills::PointsPerYuan(rate.rows.empty() || rate.rows[0][0].IsNull() ? std::string()
                                                                                       : rate.rows[0][0].AsString());
    for (const char* table : {"sell", "sellback", "purchase", "purback", "adjust", "checkinv", "purorder", "sellorder",
                              "recieve", "pay", "Cash"}) {
        const schema::TableDef* t = schema::FindTable(table);
        const db::ResultSet rs = c_.Query("select max(" + t->IdColumn()->name + ") from " + table);
        ids_[table] = rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsInteger();
    }
}

std::vector<Line> History::Lines(int count, int minPieces, int maxPieces, double priceFactor) {
    std::vector<Line> lines;
    // Sales favour a few hundred goods, as shops do; the rest sell now and then.
    const int hot = std::min<int>(static_cast<int>(goods_.size()), large_ ? 3000 : 20);
    for (int i = 0; i < count; ++i) {
        const Goods& g = AnyGoods(hot);
        Line l{&g, static_cast<size_t>(rnd_.Below(static_cast<int>(g.colors.size()))), {}, g.tag * priceFactor};
        const int cells = 1 + (rnd_.Below(5) == 0 ? 1 : 0);
        for (int k = 0; k < cells && k < static_cast<int>(g.sizes.size()); ++k)
            l.cells.emplace_back(g.sizes[(static_cast<size_t>(k) + l.color) % g.sizes.size()],
                                 minPieces + rnd_.Below(maxPieces - minPieces + 1));
        lines.push_back(std::move(l));
    }
    return lines;
}

// Three picks in four from the first `hot` goods.
const Goods& History::AnyGoods(int hot) {
    return goods_[static_cast<size_t>(rnd_.Below(4) ? rnd_.Below(hot) : rnd_.Below(static_cast<int>(goods_.size())))];
}

std::vector<Line> History::Refill(int64_t shop, const std::vector<Assortment>& kept) {
    std::vector<Line> lines;
    for (const Assortment& a : kept) {
        double held = 0;
        for (int64_t size : a.goods->sizes) held += std::max(0.0, shelves_.Held(shop, *a.goods, a.color, size));
        if (held * 2 >= a.perSize * static_cast<double>(a.goods->sizes.size())) continue;
        Line l{a.goods, a.color, {}, a.goods->tag * 0.45};
        for (int64_t size : a.goods->sizes) {
            const double missing = a.perSize - shelves_.Held(shop, *a.goods, a.color, size);
            if (missing > 0) l.cells.emplace_back(size, missing);
        }
        if (!l.cells.empty()) lines.push_back(std::move(l));
    }
    return lines;
}

// Numbers go on after those the account holds already (the receipts of the members' top-ups).
std::string History::NextCode(const char* prefix, TDateTime day) {
    const std::string datePart = FormatDateTime("yymmdd-", day);
    const auto [at, fresh] = counters_.try_emplace({prefix, datePart}, 0);
    if (fresh) at->second = documents::BillNumbers::Last(c_, prefix, datePart);
    return documents::BillNumbers::Format(prefix, datePart, ++at->second);
}

// The counters go on after the numbers the history used: the first bill of the day is not given one of them.
void History::AdvanceCounters() {
    for (const auto& [key, last] : counters_) documents::BillNumbers::Reserve(c_, key.first, key.second, last);
}

int64_t History::Document(const std::string& table, const char* key, const char* prefix, TDateTime when,
                          std::vector<std::pair<std::string, Value>> header, const std::vector<Line>& lines, bool audited,
                          bool saleLines, double discount, int pricing, const Member* buyer) {
    const int64_t id = Next(table);
    double num = 0;
    Currency money;
    int item = 0;
    for (const Line& l : lines) {
        ++item;
        const double n = l.Num();
        const Currency price = Currency::FromDouble(l.price), cost = Currency::FromDouble(l.goods->cost);
        // 售价 is the price the store's price type or the customer's price policy gives (the tag price for type and
        // policy 1).
        const Currency amount = LineAmount(l, discount, saleLines);
        const Currency salePrice = pricing >= 2 && pricing <= 5 ? Currency::FromDouble(l.goods->levels[pricing - 2]) : price;
        num += n;
        money += amount;
        std::vector<std::string> cols = {key, "itemno", "cInvCode", "cInvName", "ColorID", "ColorName", "iNum", "iPrice", "iMoney"};
        Row row = {id, item, l.goods->code, l.goods->name, l.goods->colors[l.color].first, l.goods->colors[l.color].second,
                   n, price, amount};
        if (saleLines) {
            for (const char* c : {"iDiscount", "iSPrice", "iCPrice", "iBMoney", "iCMoney"}) cols.push_back(c);
            for (const Value& v : {Value(discount), Value(salePrice), Value(cost), Value(price.Times(n)), Value(cost.Times(n))})
                row.push_back(v);
            if (buyer) {
                cols.push_back("VipCardId");
                row.push_back(buyer->card);
            }
        }
        out_.Add(table + "d", cols, std::move(row));
        for (const auto& [size, pieces] : l.cells)
            out_.Add(table + "ds", {key, "itemno", "sizeid", "inum"}, {id, item, size, pieces});
    }
    std::vector<std::string> cols = {key, "cCode", "dDate", "cUserName", "iFlag", "iAuditing", "iNum", "iMoney"};
    Row row = {id, NextCode(prefix, when), Value::FromDateTime(DateOf(when)), "管理员", 0, audited ? 1 : 0, num, money};
    if (buyer && table == "sell") header.emplace_back("vipcardid", buyer->card);
    for (auto& [name, value] : header) {
        cols.push_back(name);
        row.push_back(std::move(value));
    }
    out_.Add(table, cols, std::move(row));
    ++counts_.documents;
    return id;
}

void History::Receipt(TDateTime when, int64_t customer, int64_t sale, int64_t saleBack, Currency money, bool refund,
                      Member* buyer) {
    const int64_t id = Next("recieve");
    // Tenders in turn: cash, bank card, stored-value card, voucher, member points. The buyer's card pays for a sale
    // at the till what its stored value or points cover (half of the time when it holds stored value), cash the
    // rest, and the member's ledger books what was taken. Points are spent whole, leaving the fractions earned.
    const Currency yuan = Currency::FromUnits(Currency::Scale);
    int tender = rnd_.Below(10);
    if (buyer && buyer->money >= yuan && rnd_.Below(2)) tender = 8;
    Currency cash, bank, card, ticket, pile;
    Value bankName, cardId, ticketNum, vip, points, member;
    const Currency twenty = Currency::FromUnits(20 * Currency::Scale);
    const bool ticketed = tender == 9 && money > twenty && rnd_.Below(2);
    Member* payer = nullptr;
    if (sale != 0 && buyer && !ticketed &&
        ((tender == 8 && buyer->money >= yuan) || (tender == 9 && buyer->points >= pointsPerYuan_ + 1)))
        payer = buyer;
    if (tender < 5) cash = money;
    else if (tender < 8) bank = money, bankName = Value(tender == 5 ? "工商银行" : "农业银行");
    else if (tender == 8 && payer) {
        card = std::min(money, payer->money);
        cash = money - card;
        payer->money -= card;
        cardId = Value(payer->card);
        member = Value(payer->id);
        out_.Add("vipmoney", {"vipmainid", "cardid", "imoney", "sourcetype", "sourceid", "opname", "optime"},
                 {payer->id, payer->card, -card, procs::kReceiptSource, id, "管理员", Value::FromDateTime(when)});
    } else if (tender == 9 && payer) {
        pile = std::min(money.Truncated(), Currency::FromDouble(std::floor((payer->points - 1) / pointsPerYuan_)));
        cash = money - pile;
        payer->points -= pile.ToDouble() * pointsPerYuan_;
        vip = Value(payer->card);
        points = Value(pile.ToDouble() * pointsPerYuan_);
        member = Value(payer->id);
        out_.Add("vippile", {"vipmainid", "cardid", "sourcetype", "sourceid", "imoney", "pile", "summary", "opdate",
                             "optime", "opname"},
                 {payer->id, payer->card, procs::kReceiptSource, id, -pile, -pile.ToDouble() * pointsPerYuan_, "积分折现",
                  Value::FromDateTime(DateOf(when)), Value::FromDateTime(when), "管理员"});
    } else if (ticketed) {
        ticket = twenty, cash = money - twenty, ticketNum = Value("T" + std::to_string(5000 + rnd_.Below(500)));
    } else {
        cash = money;
    }
    out_.Add("recieve", {"RecieveID", "RecieveType", "cCode", "dDate", "cUserName", "CustomerID", "SID", "SBID",
                         "ICashMoney", "IBankMoney", "cBankName", "ICardMoney", "CardId", "ITicketMoney", "TicketNum",
                         "IPileMoney", "VipCardId", "IPile", "IMoney", "vipmainid", "iFlag", "IAuditing"},
             {id, refund ? "退款" : "收款", NextCode("SK", when), Value::FromDateTime(DateOf(when)), "管理员", customer,
              sale ? Value(sale) : Value(), saleBack ? Value(saleBack) : Value(), cash, bank, bankName, card, cardId,
              ticket, ticketNum, pile, vip, points, money, member, 0, 1});
}

HistoryCounts History::Run() {
    LoadBase();
    const TDateTime today = Today();
    const DateParts now = DecodeDate(today);
    // small: from the first day of the previous month; large: two years.
    const TDateTime first = large_ ? DateOf(IncMonth(today, -24)) + 1
                                   : EncodeDate(now.year - (now.month == 1 ? 1 : 0), now.month == 1 ? 12 : now.month - 1, 1);
    if (large_) {
        for (int i = static_cast<int>(stores_.size()) + 1; i <= 20; ++i) {
            std::string code = std::to_string(i);
            code.insert(0, 3 - code.size(), '0');
            stores_.push_back(c_.Insert("insert into store (StoreCode, cStoName, PriceType, pricelistid, cStoValueStyle) "
                                        "values (@c, @n, 1, 0, '移动加权平均')",
                                        {{"c", code}, {"n", "门店" + code}}, "StoreId"));
        }
    }
    retailCustomer_ = c_.Insert("insert into customer (cCusCode, cCusShortName, cCusName, iPricePolicy, iCusDiscount) "
                                "values ('000', '零售客户', '零售客户', 1, 1)", {}, "CustomerId");
    warehouse_ = stores_.front();
    const std::vector<int64_t> shops(stores_.begin() + 1, stores_.end());
    counts_.stores = static_cast<int64_t>(stores_.size());
    const int salesPerShopDay = large_ ? 23 : 2;
    const int docLines = large_ ? 20 : 4;
    // Each shop keeps a range of goods and colours, most of them among the goods that sell best, filled up to
    // several pieces per size (a few weeks of its sales); now and then a new one joins the range.
    const int hot = std::min<int>(static_cast<int>(goods_.size()), large_ ? 3000 : 20);
    std::map<int64_t, std::vector<Assortment>> kept;
    const auto widen = [&](int64_t shop) {
        const Goods& g = AnyGoods(hot);
        const size_t color = static_cast<size_t>(rnd_.Below(static_cast<int>(g.colors.size())));
        std::vector<Assortment>& range = kept[shop];
        if (std::none_of(range.begin(), range.end(), [&](const Assortment& a) { return a.goods == &g && a.color == color; }))
            range.push_back({&g, color, static_cast<double>(large_ ? 5 + rnd_.Below(6) : 2 + rnd_.Below(3))});
    };
    for (int64_t shop : shops)
        for (int i = 0; i < (large_ ? 150 : 12); ++i) widen(shop);
    // The months that end before last month are closed at the end. Orders stay unaudited in every month, as the
    // order windows leave them (none has an audit): an order posts nothing, so it holds no month's closing up, and
    // an order of a closed month can still be allocated and received.
    const TDateTime closedBefore = IncMonth(EncodeDate(now.year, now.month, 1), -1);
    // A document is dated with its day, as the windows date one, and numbered in the order of its hours; today's
    // print and ledger times fall between midnight and the moment the demo is made, so that what the shop enters
    // next comes after them.
    const TDateTime madeAt = Now();
    const auto soFar = [&](TDateTime when) { return when < today ? when : today + (when - today) * (madeAt - today); };
    int dayNo = 0;
    for (TDateTime day = first; day <= today; day += 1, ++dayNo) {
        const auto at = [&](int hour, int minute) { return soFar(day + EncodeTime(hour, minute, 0)); };
        // Every week the shops are filled up from the warehouse. The warehouse buys new goods from each vendor
        // and, with the same purchases, whatever it lacks for the week's transfers; one purchase in five is
        // paid in cash.
        if (dayNo % 7 == 0) {
            if (dayNo > 0 && (large_ || dayNo % 14 == 0))
                for (int64_t shop : shops) widen(shop);
            std::vector<std::pair<int64_t, std::vector<Line>>> sends;
            std::map<std::tuple<const Goods*, size_t, int64_t>, double> needed;
            for (int64_t shop : shops) {
                sends.emplace_back(shop, Refill(shop, kept[shop]));
                for (const Line& l : sends.back().second)
                    for (const auto& [size, pieces] : l.cells) needed[{l.goods, l.color, size}] += pieces;
            }
            std::vector<Line> lacking;
            for (const auto& [cell, pieces] : needed) {
                const auto& [g, color, size] = cell;
                const double missing = pieces - std::max(0.0, shelves_.Held(warehouse_, *g, color, size));
                if (missing <= 0) continue;
                if (lacking.empty() || lacking.back().goods != g || lacking.back().color != color)
                    lacking.push_back({g, color, {}, g->tag * 0.45});
                lacking.back().cells.emplace_back(size, missing);
            }
            for (size_t v = 0; v < vendors_.size(); ++v) {
                auto lines = Lines(docLines, 5, 15, 0.45);
                for (size_t k = v; k < lacking.size(); k += vendors_.size()) lines.push_back(lacking[k]);
                Document("purchase", "PurchaseID", "CR", at(9, static_cast<int>(v)),
                         {{"StoreID", warehouse_}, {"VendorID", vendors_[v]}, {"BillTypeId", 0},
                          {"iPay", (dayNo / 7 + static_cast<int>(v)) % 5 == 0 ? 0 : 1},
                          {"DPrintTime", Value::FromDateTime(at(9, static_cast<int>(v)))}},
                         lines, true, false, 1.0);
                shelves_.Put(warehouse_, lines);
                ++counts_.purchases;
            }
            for (const auto& [shop, lines] : sends) {
                if (lines.empty()) continue;
                Document("adjust", "AdjustId", "DB", at(10, 0),
                         {{"StoreIDout", warehouse_}, {"StoreIDin", shop}, {"DPrintTime", Value::FromDateTime(at(10, 0))}},
                         lines, true, false, 1.0);
                shelves_.Put(warehouse_, lines, -1);
                shelves_.Put(shop, lines);
            }
        }
        if (dayNo % 30 == 3) {
            for (size_t v = 0; v < vendors_.size(); ++v) {
                const auto back = shelves_.Take(warehouse_, 3, 1, 3, 0.45, rnd_);
                if (!back.empty())
                    Document("purback", "PurBackID", "CT", at(11, 0),
                             {{"StoreID", warehouse_}, {"VendorID", vendors_[v]}, {"BillTypeId", 0}, {"iPay", 1},
                              {"DPrintTime", Value::FromDateTime(at(11, 0))}},
                             back, true, false, 1.0);
                Document("purorder", "PurOrderID", "CD", at(11, 30), {{"VendorID", vendors_[v]}, {"BillTypeId", 0}},
                         Lines(5, 20, 40, 0.45), false, false, 1.0);
                out_.Add("pay", {"PayID", "cCode", "dDate", "VendorID", "iMoney", "cBankName", "cUserName", "iFlag"},
                         {Next("pay"), NextCode("FK", day), Value::FromDateTime(day), vendors_[v],
                          large_ ? 20000.0 : 2000.0, "工商银行", "管理员", 0});
            }
            // Each store's count finds a piece more or less than its books say, of goods it holds.
            for (int64_t store : stores_) {
                std::vector<Line> found = shelves_.Take(store, 2, 1, 1, 0.45, rnd_);
                if (rnd_.Below(2)) shelves_.Put(store, found, 2);
                else
                    for (Line& l : found)
                        for (auto& cell : l.cells) cell.second = -cell.second;
                if (!found.empty())
                    Document("checkinv", "CheckInvId", "SY", at(18, 0),
                             {{"StoreID", store}, {"DPrintTime", Value::FromDateTime(at(18, 0))}}, found, true, false, 1.0);
            }
        }
        // Wholesale: a customer each week buys from the warehouse at 60% and pays some of it a week later.
        if (dayNo % 7 == 2 && customers_.size() > 1) {
            for (size_t k = 0; k + 1 < customers_.size() && k < 5; ++k) {
                const int64_t customer = customers_[k];
                const auto lines = shelves_.Take(warehouse_, large_ ? 8 : 3, 3, 8, 1.0, rnd_);
                if (lines.empty()) continue;
                Document("sell", "SellId", "XS", at(14, static_cast<int>(k)),
                         {{"StoreID", warehouse_}, {"CustomerID", customer}, {"BillTypeId", 0}, {"iPay", 1},
                          {"DPrintTime", Value::FromDateTime(at(14, static_cast<int>(k)))}},
                         lines, true, true, 0.6, pricePolicies_[customer]);
                if (dayNo > 7)
                    Receipt(at(16, static_cast<int>(k)), customer, 0, 0,
                            Currency::FromUnits((large_ ? 3000 : 300) * Currency::Scale), false);
                if (dayNo % 28 == 2) {
                    // A piece of the delivery comes back.
                    std::vector<Line> back{lines.front()};
                    back.front().cells.resize(1);
                    back.front().cells.front().second = 1;
                    Document("sellback", "SellBackID", "XT", at(17, static_cast<int>(k)),
                             {{"StoreID", warehouse_}, {"CustomerID", customer}, {"BillTypeId", 0}, {"iPay", 1},
                              {"DPrintTime", Value::FromDateTime(at(17, static_cast<int>(k)))}},
                             back, true, true, 0.6, pricePolicies_[customer]);
                    shelves_.Put(warehouse_, back);
                }
            }
        }
        if (dayNo % 30 == 5)
            for (int64_t customer : customers_)
                if (customer != retailCustomer_)
                    Document("sellorder", "SellOrderID", "SD", at(12, 0),
                             {{"StoreID", warehouse_}, {"CustomerID", customer}}, Lines(4, 5, 10, 1.0),
                             false, false, 0.6);
        if (dayNo % 3 == 1)
            out_.Add("Cash", {"CashID", "cCode", "dDate", "cSummary", "cOpType", "iMoney", "cBankName", "cUserName"},
                     {Next("Cash"), NextCode("XJ", day), Value::FromDateTime(day),
                      dayNo % 2 ? "门店零用" : "营业款存入", dayNo % 2 ? "支出" : "收入", dayNo % 2 ? 150.0 : 2000.0, "现金",
                      "管理员"});
        // Retail: each shop's sales of the day, each paid at once; now and then a piece comes back next day.
        for (int64_t shop : shops) {
            const int sales = salesPerShopDay + rnd_.Below(salesPerShopDay / 2 + 1) - salesPerShopDay / 4;
            for (int n = 0; n < sales; ++n) {
                const int count = 1 + rnd_.Below(5) + (rnd_.Below(10) == 0 ? 1 : 0);
                const auto lines = shelves_.Take(shop, count, 1, 1, 1.0, rnd_);
                if (lines.empty()) continue;
                const double discount = rnd_.Below(3) ? 1.0 : 0.8;
                const TDateTime when = at(10 + n * 11 / std::max(1, sales), rnd_.Below(60));
                // Two sales in five are a member's, who shows the card and earns the sale's points.
                Member* buyer = rnd_.Below(5) < 2 && !members_.empty()
                                    ? &members_[static_cast<size_t>(rnd_.Below(static_cast<int>(members_.size())))]
                                    : nullptr;
                const int64_t sale = Document("sell", "SellId", "RS", when,
                                              {{"StoreID", shop}, {"CustomerID", retailCustomer_}, {"BillTypeId", 0},
                                               {"iPay", 1}, {"EmployName", "小王"}, {"DPrintTime", Value::FromDateTime(when)}},
                                              lines, true, true, discount, 1, buyer);
                Currency money;
                for (const Line& l : lines) money += LineAmount(l, discount, true);
                if (buyer) buyer->points += money.ToDouble();
                Receipt(when, retailCustomer_, sale, 0, money, false, buyer);
                ++counts_.sales;
                counts_.saleLines += static_cast<int64_t>(lines.size());
                // A member's return gives back the points the piece earned, when the member still holds them.
                const double backPoints = LineAmount(lines.front(), discount, true).ToDouble();
                if (rnd_.Below(50) == 0 && day + 1 <= today && (!buyer || buyer->points >= backPoints + 1)) {
                    std::vector<Line> back{lines.front()};
                    if (buyer) buyer->points -= backPoints;
                    const TDateTime backAt = soFar(when + 1);
                    const int64_t id = Document("sellback", "SellBackID", "RT", backAt,
                                                {{"StoreID", shop}, {"CustomerID", retailCustomer_}, {"BillTypeId", 0},
                                                 {"iPay", 1}, {"DPrintTime", Value::FromDateTime(backAt)}},
                                                back, true, true, discount, 1, buyer);
                    Receipt(backAt, retailCustomer_, 0, id, LineAmount(back.front(), discount, true), true);
                    shelves_.Put(shop, back);
                }
            }
        }
    }
    out_.FlushAll();
    AdvanceCounters();
    // The members' points of the audited sales and returns, as their audits book them.
    documents::BillPoints::BookAll(c_, "管理员");
    c_.Execute("update vip set imoney = (select coalesce(" + db::MoneySum("m.imoney") +
               ", 0) from vipmoney m where m.vipmainid = vip.vipid)");
    for (const char* table : {"sell", "sellback", "purchase", "purback", "adjust", "checkinv", "purorder", "sellorder",
                              "recieve", "pay", "Cash"})
        schema::SyncKeySequence(c_, table);
    // The stock on hand as the audited documents leave it, and the books closed as a chain closes them: every
    // month that ended before last month, one month after another (statistics first: the closings read
    // history written in this transaction).
    documents::StockPosting::RebuildAll(c_);
    c_.Execute("analyze");
    for (TDateTime end = IncMonth(EncodeDate(DecodeDate(first).year, DecodeDate(first).month, 1), 1) - 1;
         end < closedBefore; end = IncMonth(end + 1, 1) - 1)
        documents::StockPosting::CloseMonth(c_, end);
    return counts_;
}

}  // namespace

HistoryCounts SeedHistory(db::Database& database, const std::string& scale, const std::function<void()>& starting) {
    auto conn = database.Acquire();
    db::Connection& c = *conn;
    db::Transaction tx(c);
    db::TakeTurn(c, db::kAccountTurn, "account");   // a service starting beside this one would make it twice
    if (!c.Query("select 1 from sell").rows.empty() || !c.Query("select 1 from purchase").rows.empty()) return {};
    if (starting) starting();
    History h(c, scale == "large");
    const HistoryCounts counts = h.Run();
    tx.Commit();
    return counts;
}

}  // namespace demo
