#include "server/procs/StockHeads.h"

#include <strings.h>

#include "server/wire/PacketWriter.h"

namespace procs::stock {
namespace {

void Fold(std::string& s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
}

const Value kNull;

Value Price(const Value& v) { return v.IsNull() ? Value() : Value(v.AsFloat()); }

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

GoodsBook::GoodsBook(db::Connection& c) {
    const db::ResultSet goods = c.Query("SELECT cInvCode, cInvName, iInvCPrice, iInvOPrice, DefaultDiscount FROM inventory");
    byCode_.reserve(goods.rows.size());
    for (const auto& g : goods.rows) {
        if (g[0].IsNull()) continue;
        std::string code = g[0].AsString();
        Fold(code);
        byCode_.try_emplace(std::move(code), Goods{g[1], Price(g[2]), Price(g[3]), Price(g[4])});
    }
}

static void FoldInto(const Value& code, std::string& key) {
    key = code.kind() == Value::Kind::String ? code.AsBytes() : code.AsString();
    Fold(key);
}

std::string FoldedCode(const Value& code) {
    std::string key;
    if (!code.IsNull()) FoldInto(code, key);
    return key;
}

const GoodsBook::Goods* GoodsBook::Find(const Value& code) const {
    if (code.IsNull()) return nullptr;
    FoldInto(code, key_);
    const auto it = byCode_.find(key_);
    return it == byCode_.end() ? nullptr : &it->second;
}

void ForEachRun(const db::ResultSet& cells, size_t keys, const std::function<void(size_t, size_t)>& head) {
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
    std::vector<Value> row(columns.size());
    ForEachRun(cells, keys, [&](size_t first, size_t end) {
        fill(first, end, row);
        packet.Add(row);
    });
    return packet.Finish();
}

std::string PricedHeads(db::Connection& c, const db::ResultSet& cells, bool perStore, bool discountOne) {
    const GoodsBook goods(c);
    std::vector<db::Column> columns = {{"cinvcode", FieldType::String, 50}, {"CInvName", FieldType::String, 100},
                                       {"colorid", FieldType::Integer, 0}};
    if (perStore) columns.push_back({"StoreId", FieldType::Integer, 0});
    for (const char* name : {"iNum", "icprice", "icmoney", "iPrice", "DefaultDiscount", "DefaultPrice"})
        columns.push_back({name, FieldType::Float, 0});
    const size_t keys = perStore ? 3 : 2, num = perStore ? 4 : 3;
    return HeadsPacket(std::move(columns), cells, keys, [&](size_t first, size_t end, std::vector<Value>& out) {
        const std::vector<Value>& row = cells.rows[first];
        const double total = SumOf(cells, first, end, num);
        const GoodsBook::Goods* g = goods.Find(row[0]);
        const Value& cost = g ? g->cost : kNull;
        const Value& tag = g ? g->tag : kNull;
        const Value discount = g && !g->discount.IsNull() ? g->discount : discountOne ? Value(1.0) : Value();
        size_t k = 0;
        out[k++] = row[0];
        out[k++] = g ? g->name : Value();
        out[k++] = row[1];
        if (perStore) out[k++] = row[2];
        out[k++] = Value(total);
        out[k++] = cost;
        out[k++] = cost.IsNull() ? Value() : Value(total * cost.AsFloat());
        out[k++] = tag;
        out[k++] = discount;
        out[k++] = tag.IsNull() ? Value() : Value(tag.AsFloat() * (discount.IsNull() ? 1.0 : discount.AsFloat()));
    });
}

}  // namespace procs::stock
