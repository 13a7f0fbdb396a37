/*
 * Builds the stock reports' head rows and per-cell sums from their size rows. GoodsBook loads
 * names and prices keyed by the ASCII-upper-cased goods code, either by reading the whole
 * inventory or through IN-lists of codes. SumCells groups rows into code/colour/size cells, in
 * PostgreSQL or in memory through CellSums; ForEachRun and HeadsPacket then walk runs of equal
 * leading keys. SummaryPackets is fed ordered size rows and keeps one run with a piece total per
 * head. Its ToReply, called after the last row, looks up the goods once and writes "ds0" and
 * "ds1".
 */
#include "server/procs/StockHeads.h"

#include <algorithm>
#include <strings.h>

#include "server/db/RowStream.h"
#include "server/wire/PacketWriter.h"

namespace procs::stock {
namespace {

// Only ASCII a–z are upper-cased; every other byte, including those of multibyte characters, is
// kept, so "ab1é" becomes "AB1é".
void Fold(std::string& s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
}

const Value kNull;

// Any non-null price becomes a float, so integer and decimal price columns read alike; null stays
// null.
Value Price(const Value& v) { return v.IsNull() ? Value() : Value(v.AsFloat()); }

// Nulls equal only nulls. Two strings are equal when their byte lengths match and they agree
// without regard to letter case. Two ints compare by value. Any other pair compares by text, so
// Int 5 equals String "5".
bool SameKey(const Value& a, const Value& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
    if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) {
        const std::string &x = a.AsBytes(), &y = b.AsBytes();
        return x.size() == y.size() && strncasecmp(x.data(), y.data(), x.size()) == 0;
    }
    if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int) return a.AsInteger() == b.AsInteger();
    return a.AsString() == b.AsString();
}

}  // namespace

// Strings are taken as their raw bytes and other kinds by their text. Folding then gives the key
// shared by GoodsBook lookups and CellSums cells.
static void FoldInto(const Value& code, std::string& key) {
    key = code.kind() == Value::Kind::String ? code.AsBytes() : code.AsString();
    Fold(key);
}

GoodsBook::GoodsBook(db::Connection& c, const std::vector<Value>& codes) {
    constexpr const char* kGoodsSql = "SELECT cInvCode, cInvName, iInvCPrice, iInvOPrice, DefaultDiscount FROM inventory";
    const auto keep = [&](db::ResultSet& goods) {
        for (auto& g : goods.rows) {
            // A goods row with a null code is skipped; Find returns null for a null code anyway,
            // so it could never match.
            if (g[0].IsNull()) continue;
            std::string code = g[0].AsString();
            Fold(code);
            // For each folded code the first row wins; a later row whose code differs only in case
            // is dropped.
            byCode_.try_emplace(std::move(code), Goods{std::move(g[1]), Price(g[2]), Price(g[3]), Price(g[4])});
        }
    };
    std::vector<std::string> wanted;
    wanted.reserve(codes.size());
    // Null codes are skipped. Folding, sorting and removing duplicates means "ab" and "AB" are
    // looked up once.
    for (const Value& code : codes)
        if (!code.IsNull()) FoldInto(code, wanted.emplace_back());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // A report over most of the goods reads them all at once; a few thousand codes are looked up by the
    // goods' key, a few hundred at a time (reading 50,000 goods for the heads of 5,000 cost more than the
    // report's own statement). The storage compares the codes without regard to case, as the lookup does.
    constexpr size_t kReadAllFrom = 20000, kPerStatement = 500;
    // At 20,000 or more distinct codes, the whole inventory is read with no filter.
    if (wanted.size() >= kReadAllFrom) {
        db::ResultSet goods = c.Query(kGoodsSql);
        byCode_.reserve(goods.rows.size());
        keep(goods);
        return;
    }
    byCode_.reserve(wanted.size());
    // For example, 1,234 codes give statements of 500, 500 and 234 codes; each statement names its
    // parameters @g0 upward afresh.
    for (size_t from = 0; from < wanted.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, wanted.size() - from);
        std::string sql = std::string(kGoodsSql) + " WHERE cInvCode IN (";
        db::Params params;
        params.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            std::string name = "g";
            name += std::to_string(i);
            sql += i ? ", @" : "@";
            sql += name;
            params.emplace_back(std::move(name), Value(wanted[from + i]));
        }
        sql += ")";
        db::ResultSet goods = c.Query(sql, params);
        keep(goods);
    }
}

const GoodsBook::Goods* GoodsBook::Find(const Value& code) const {
    // Find writes the folded code into key_, so calls on one book share that buffer; a null code
    // returns before touching it.
    if (code.IsNull()) return nullptr;
    FoldInto(code, key_);
    const auto it = byCode_.find(key_);
    return it == byCode_.end() ? nullptr : &it->second;
}

namespace {

// CellSums stores colour and size as 0 when they are null, so a null and a 0 land in the same
// cell.
struct CellKey {
    std::string code;   // folded
    int64_t color = 0, size = 0;
    bool operator==(const CellKey& o) const { return color == o.color && size == o.size && code == o.code; }
};

struct CellKeyHash {
    // The string hash is XORed with colour and size, each multiplied by its own constant, so that
    // swapping colour and size usually changes the hash.
    size_t operator()(const CellKey& k) const {
        return std::hash<std::string>()(k.code) ^ (static_cast<size_t>(k.color) * 0x9e3779b97f4a7c15ULL) ^
               (static_cast<size_t>(k.size) * 0xc2b2ae3d27d4eb4fULL);
    }
};

class CellSums : public db::RowStream {
public:
    explicit CellSums(size_t values) : values_(values) {}
    void Begin(const std::vector<db::Column>&) override {}
    void End(const std::vector<db::Column>&) override {}
    // Expects the code, colour and size columns, then values_ value columns; rows with a null code
    // are dropped. key_ is reused for each row and is copied into index_ only when a new cell
    // starts. The cell keeps a pointer to the map's key and the code as first spelt.
    void Row(std::vector<Value>& row) override {
        if (row[0].IsNull()) return;
        FoldInto(row[0], key_.code);
        key_.color = row[1].IsNull() ? 0 : row[1].AsInteger();
        key_.size = row[2].IsNull() ? 0 : row[2].AsInteger();
        auto it = index_.find(key_);
        if (it == index_.end()) {
            it = index_.emplace(key_, cells_.size()).first;
            cells_.push_back({&it->first, std::move(row[0]), std::vector<double>(values_, 0.0)});
        }
        std::vector<double>& sums = cells_[it->second].sums;
        for (size_t k = 0; k < values_; ++k)
            if (!row[3 + k].IsNull()) sums[k] += row[3 + k].AsFloat();
    }

    // A cell whose sums all cancel, such as +3 and -3, is left out. The rest are sorted by folded
    // code, colour and size, and each row shows the code as first met.
    db::ResultSet Finish(std::vector<db::Column> columns) {
        std::vector<const Cell*> order;
        order.reserve(cells_.size());
        for (const Cell& cell : cells_)
            for (double v : cell.sums)
                if (v != 0) {
                    order.push_back(&cell);
                    break;
                }
        std::sort(order.begin(), order.end(), [](const Cell* a, const Cell* b) {
            if (a->key->code != b->key->code) return a->key->code < b->key->code;
            if (a->key->color != b->key->color) return a->key->color < b->key->color;
            return a->key->size < b->key->size;
        });
        db::ResultSet out;
        out.columns = std::move(columns);
        out.rows.reserve(order.size());
        for (const Cell* cell : order) {
            std::vector<Value> row{cell->code, Value(cell->key->color), Value(cell->key->size)};
            for (double v : cell->sums) row.emplace_back(v);
            out.rows.push_back(std::move(row));
        }
        return out;
    }

private:
    struct Cell {
        const CellKey* key;   // in index_, whose nodes stay put
        Value code;           // as first met
        std::vector<double> sums;
    };
    size_t values_;
    CellKey key_;
    std::unordered_map<CellKey, size_t, CellKeyHash> index_;
    std::vector<Cell> cells_;
};

}  // namespace

db::ResultSet SumCells(db::Connection& c, const std::string& sql, const db::Params& params,
                       std::vector<db::Column> columns) {
    // The first three columns are the keys, so 5 columns give two values, v0 and v1.
    const size_t values = columns.size() - 3;
    // With two values, for example, the statement keeps a group when COALESCE(SUM(x.v0), 0) <> 0
    // OR COALESCE(SUM(x.v1), 0) <> 0. Ordering by upper() under the "C" collation matches the
    // ASCII folding that CellSums sorts by.
    if (c.backend() == db::Backend::PostgreSQL) {
        // PostgreSQL hands rows over one by one slowly but sums them quickly: it sums them, by a code that
        // compares without regard to case, and puts the cells in order (ASCII letters upper-cased, as the
        // service orders them) itself.
        std::string grouped = "SELECT x.c, COALESCE(x.k, 0) AS k, COALESCE(x.z, 0) AS z", nonzero;
        for (size_t v = 0; v < values; ++v) {
            const std::string sum = "COALESCE(SUM(x.v" + std::to_string(v) + "), 0)";
            grouped += ", " + sum;
            nonzero += (v ? " OR " : "") + sum + " <> 0";
        }
        grouped += " FROM (" + sql + ") x WHERE x.c IS NOT NULL GROUP BY x.c, COALESCE(x.k, 0), COALESCE(x.z, 0) "
                   "HAVING " + nonzero + " ORDER BY upper(x.c::text COLLATE \"C\"), 2, 3";
        db::ResultSet rs = c.Query(grouped, params);
        // The sums become floats, so both paths hand back the same value kinds.
        for (auto& row : rs.rows)   // the sums as the service's own sums give them
            for (size_t v = 3; v < row.size(); ++v) row[v] = Value(row[v].AsFloat());
        rs.columns = std::move(columns);
        return rs;
    }
    // On any other backend the rows are streamed through CellSums, which sums them as they come.
    CellSums sums(values);
    db::QueryRows(c, sql, params, sums);
    return sums.Finish(std::move(columns));
}

void ForEachRun(const db::ResultSet& cells, size_t keys, const std::function<void(size_t, size_t)>& head) {
    // A run grows while each of the first `keys` columns is SameKey with the run's first row. With
    // codes a, A, b and keys 1, head gets (0,2) and then (2,3); with no rows it is never called.
    for (size_t first = 0; first < cells.rows.size();) {
        size_t end = first + 1;
        for (; end < cells.rows.size(); ++end) {
            bool same = true;
            for (size_t k = 0; k < keys && same; ++k) same = SameKey(cells.rows[end][k], cells.rows[first][k]);
            if (!same) break;
        }
        head(first, end);
        first = end;
    }
}

double SumOf(const db::ResultSet& cells, size_t first, size_t end, size_t column) {
    double sum = 0;
    for (size_t r = first; r < end; ++r)
        if (!cells.rows[r][column].IsNull()) sum += cells.rows[r][column].AsFloat();
    return sum;
}

std::string HeadsPacket(std::vector<db::Column> columns, const db::ResultSet& cells, size_t keys,
                        const std::function<void(size_t first, size_t end, std::vector<Value>& row)>& fill) {
    wire::PacketRows packet(columns);
    packet.Reserve(cells.rows.size() / 2 + 1);
    // The same row is reused for every head. Any column that `fill` does not set keeps the value
    // from the previous run.
    std::vector<Value> row(columns.size());
    ForEachRun(cells, keys, [&](size_t first, size_t end) {
        fill(first, end, row);
        packet.Add(row);
    });
    return packet.Finish();
}

// Gives 9 columns, or 10 with StoreId after colorid; this matches the head vector sized in
// ToReply.
static std::vector<db::Column> HeadColumns(bool perStore) {
    std::vector<db::Column> columns = {{"cinvcode", FieldType::String, 50}, {"CInvName", FieldType::String, 100},
                                       {"colorid", FieldType::Integer, 0}};
    if (perStore) columns.push_back({"StoreId", FieldType::Integer, 0});
    for (const char* name : {"iNum", "icprice", "icmoney", "iPrice", "DefaultDiscount", "DefaultPrice"})
        columns.push_back({name, FieldType::Float, 0});
    return columns;
}

// num_ is the pieces column: code, colour, size, pieces puts it at 3, and the store column before
// size moves it to 4.
SummaryPackets::SummaryPackets(std::vector<db::Column> sizeColumns, bool perStore, bool discountOne)
    : perStore_(perStore), discountOne_(discountOne), num_(perStore ? 4 : 3),
      sizes_(std::move(sizeColumns)) {
    // The length of the list is not known ahead: kept in blocks rather than grown by doubling.
    sizes_.KeepInBlocks();
}

void SummaryPackets::Row(std::vector<Value>& row) {
    // Every size row goes into the "ds1" packet before the run check.
    sizes_.Add(row);
    // A new head starts when the code (without regard to case), the colour or, per store, the
    // store differs from the last run. Rows that are not ordered by these keys split one key into
    // several heads.
    bool same = !runs_.empty() && SameKey(row[0], runs_.back().code) && SameKey(row[1], runs_.back().color) &&
                (!perStore_ || SameKey(row[2], runs_.back().store));
    if (!same) runs_.push_back({row[0], row[1], perStore_ ? row[2] : Value(), 0});
    if (!row[num_].IsNull()) runs_.back().total += row[num_].AsFloat();
}

void SummaryPackets::End(const std::vector<db::Column>&) {}

void SummaryPackets::ToReply(db::Connection& c, svc::Reply& reply) {
    std::vector<Value> codes;
    codes.reserve(runs_.size());
    for (const Run& run : runs_)
        if (codes.empty() || !SameKey(codes.back(), run.code)) codes.push_back(run.code);
    const GoodsBook goods(c, codes);
    auto heads = std::make_shared<wire::PacketRows>(HeadColumns(perStore_));
    heads->Reserve(runs_.size());
    std::vector<Value> head(perStore_ ? 10 : 9);
    for (const Run& run : runs_) {
        const GoodsBook::Goods* g = goods.Find(run.code);
        const Value& cost = g ? g->cost : kNull;
        const Value& tag = g ? g->tag : kNull;
        // The discount is the goods' own; if it has none, 1.0 when discountOne_ is set, else null.
        const Value discount = g && !g->discount.IsNull() ? g->discount : discountOne_ ? Value(1.0) : Value();
        size_t k = 0;
        head[k++] = run.code;
        head[k++] = g ? g->name : Value();
        head[k++] = run.color;
        if (perStore_) head[k++] = run.store;
        head[k++] = Value(run.total);
        head[k++] = cost;
        // The amount is the pieces times the cost, for example 12 × 35.5 = 426; it is null when
        // the cost is unknown.
        head[k++] = cost.IsNull() ? Value() : Value(run.total * cost.AsFloat());
        head[k++] = tag;
        head[k++] = discount;
        // The price after discount is the tag times the discount, for example 200 × 0.8 = 160, or
        // the tag alone when there is no discount.
        head[k++] = tag.IsNull() ? Value() : Value(tag.AsFloat() * (discount.IsNull() ? 1.0 : discount.AsFloat()));
        heads->Add(head);
    }
    // runs_ is emptied and sizes_ is moved into "ds1", so ToReply runs once, after the last row.
    runs_.clear();
    reply.WrittenTable("ds0", wire::PacketRows::Writer(std::move(heads)));
    reply.WrittenTable("ds1", wire::PacketRows::Writer(std::make_shared<const wire::PacketRows>(std::move(sizes_))));
}

}  // namespace procs::stock
