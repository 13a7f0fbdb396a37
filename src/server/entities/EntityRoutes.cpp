#include "server/entities/EntityRoutes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <strings.h>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "server/db/BulkInsert.h"
#include "server/entities/ImportFormatRoutes.h"
#include "server/entities/MasterReads.h"
#include "server/entities/SecretColumns.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/schema/Migrations.h"
#include "server/schema/Schema.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/ValueText.h"
#include "core/Rights.h"

namespace entities {

namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

const char* const kDuplicateText = "保存失败：编码或名称与已有资料重复！";
const char* const kMissingText = "要修改的资料不存在，可能已被删除！";

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

const schema::TableDef& TableOf(const EntityDef& e) {
    const schema::TableDef* t = schema::FindTable(e.table);
    if (!t) throw std::logic_error("entity without table: " + e.name);
    return *t;
}

bool IsSecret(const EntityDef& e, const std::string& column) {
    for (const auto& s : e.secretColumns)
        if (Same(s, column)) return true;
    return false;
}

int64_t ParseId(const std::string& text) {
    try {
        size_t used = 0;
        int64_t v = std::stoll(text, &used);
        return used == text.size() ? v : -1;
    } catch (...) {
        return -1;
    }
}

// A LIKE pattern matching the text anywhere, its own wildcards taken literally.
std::string Contains(const std::string& s) {
    std::string out(1, '%');
    for (char ch : s) {
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    out += '%';
    return out;
}

std::string ParamName(char prefix, int n) {
    std::string s(1, prefix);
    s += std::to_string(n);
    return s;
}

}  // namespace

TDataPacket ToPacket(const db::ResultSet& rs) {
    // written straight from the rows: a dataset in between costs a fifth of a master-data read
    return TDataPacket(wire::WritePacket(rs));
}

namespace {

Reply TableReply(const EntityDef& e, db::ResultSet rs) {
    for (size_t i = 0; i < rs.columns.size(); ++i)
        if (IsSecret(e, rs.columns[i].name))
            for (auto& row : rs.rows) row[i] = Value();
    Reply r;
    r.Table("ds0", ToPacket(rs));
    return r;
}

// Saves a unique violation as the refusal the user reads.
template <class F>
auto Guarded(F&& f) {
    try {
        return f();
    } catch (const db::DbError& err) {
        if (err.kind() == db::DbError::Kind::Constraint) throw Refusal(kDuplicateText);
        throw;
    }
}

Reply DoGetAll(const EntityDef& e, Context& ctx) {
    const schema::TableDef& t = TableOf(e);
    std::vector<std::string> where;
    db::Params params;
    const bool deleted = ctx.request.value("IsDeleted") == "1";
    if (!e.closedColumn.empty())
        where.push_back("COALESCE(" + e.closedColumn + ", 0) " + (deleted ? "<> 0" : "= 0"));
    else if (deleted)
        where.push_back("1 = 0");
    // A filter value is bound with its column's type: "abc" for a number is the caller's mistake (400), not a
    // storage failure.
    const auto typed = [&](const std::string& column, const svc::RequestParam& p) {
        const schema::ColumnDef* col = t.Find(column);
        if (!col || col->kind == schema::Kind::Text || col->kind == schema::Kind::Memo) return Value(*p.value);
        try {
            return wire::ParamValue(schema::FieldTypeOf(*col), p.value);
        } catch (const std::exception&) {
            throw Refusal("参数值不正确：" + p.name, 400);
        }
    };
    int n = 0;
    for (const auto& p : ctx.request.params) {
        if (Same(p.name, "IsDeleted") || !p.value) continue;
        const std::string& v = *p.value;
        const std::string pn = ParamName('f', ++n);
        const Filter* f = nullptr;
        for (const auto& x : e.filters)
            if (Same(x.param, p.name)) f = &x;
        if (!f) {
            // A row named like a column filters by it; other rows are not this entity's and are ignored.
            const schema::ColumnDef* col = t.Find(p.name);
            if (!col || IsSecret(e, col->name)) continue;
            where.push_back(col->name + " = @" + pn);
            params.emplace_back(pn, typed(col->name, p));
            continue;
        }
        switch (f->match) {
        case Match::Exact:
            where.push_back(f->columns[0] + " = @" + pn);
            params.emplace_back(pn, typed(f->columns[0], p));
            break;
        case Match::IdOrAll:
            if (v.empty() || v == "0") continue;
            where.push_back(f->columns[0] + " = @" + pn);
            params.emplace_back(pn, typed(f->columns[0], p));
            break;
        case Match::TextOrAll:
            if (v.empty() || std::find(f->allWords.begin(), f->allWords.end(), v) != f->allWords.end()) continue;
            where.push_back(f->columns[0] + " = @" + pn);
            params.emplace_back(pn, v);
            break;
        case Match::Contains: {
            if (v.empty()) continue;
            std::string any;
            for (const auto& c : f->columns) any += (any.empty() ? "" : " OR ") + c + " LIKE @" + pn + " ESCAPE '\\'";
            where.push_back("(" + any + ")");
            params.emplace_back(pn, Contains(v));
            break;
        }
        case Match::AreaTree:
            if (v.empty() || v == "0") continue;
            where.push_back(f->columns[0] + " IN (SELECT a.AreaId FROM Area a, Area p WHERE p.AreaId = @" + pn +
                            " AND a.cArCode LIKE p.cArCode || '%')");
            params.emplace_back(pn, typed(f->columns[0], p));
            break;
        }
    }
    std::string sql = "SELECT * FROM " + t.name;
    for (size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
    sql += " ORDER BY " + (e.orderBy.empty() ? e.key : e.orderBy);
    return TableReply(e, ctx.conn->Query(sql, params));
}

Reply DoGetById(const EntityDef& e, Context& ctx) {
    const int64_t id = ParseId(ctx.request.value("id"));
    return TableReply(e, ctx.conn->Query("SELECT * FROM " + TableOf(e).name + " WHERE " + e.key + " = @id",
                                         {{"id", id}}));
}

// A long answer kept is sent in pieces of this size.
constexpr size_t kPiece = 256u << 10;

// The tables a list of the entity looks into, lower-case: its own first, then those its filters read (the area
// tree finds sub-types by the areas' codes).
std::vector<std::string> TablesRead(const EntityDef& e) {
    std::vector<std::string> tables = {wire::ToLowerAscii(TableOf(e).name)};
    const auto add = [&](const std::string& table) {
        const std::string name = wire::ToLowerAscii(table);
        if (std::find(tables.begin(), tables.end(), name) == tables.end()) tables.push_back(name);
    };
    for (const Filter& f : e.filters)
        if (f.match == Match::AreaTree) add("Area");
    return tables;
}

// A master-data read answered from what the service holds while none of the tables it reads has changed since.
Reply Remembered(MasterReads& reads, const std::vector<std::string>& tables, const EntityDef& e, Context& ctx,
                 Reply (*read)(const EntityDef&, Context&)) {
    // The call's connection is taken only when the versions are asked or the answer is read.
    const uint64_t version = reads.Version(ctx.database.backend(), [&ctx]() -> db::Connection& { return *ctx.conn; }, tables);
    std::string key = ctx.request.route;
    for (const auto& p : ctx.request.params) {
        key += '\n';
        key += wire::ToLowerAscii(p.name);
        key += p.value ? "=" + *p.value : std::string("\x01");
        if (p.textvalue) key += "\x02" + *p.textvalue;
    }
    std::shared_ptr<const std::string> answer = reads.Find(key, version);
    if (!answer) {
        Reply fresh = read(e, ctx);
        auto encoded = std::make_shared<std::string>();
        AppendUnbrokenBase64(*encoded, fresh.rows.at(0).table.Xml());
        reads.Keep(key, version, encoded);
        answer = std::move(encoded);
    }
    if (answer->size() < kPiece) return Reply().EncodedTable("ds0", *answer);
    // A long answer goes out piece by piece from the one kept, never copied whole.
    svc::TableWriter writer;
    writer.base64Size = answer->size();
    writer.next = [answer, at = size_t{0}](std::string& out) mutable {
        if (at >= answer->size()) return false;
        const size_t n = std::min(kPiece, answer->size() - at);
        out.append(*answer, at, n);
        at += n;
        return true;
    };
    return Reply().WrittenTable("ds0", std::move(writer));
}

bool IsMasterData(const EntityDef& e) {
    for (const std::string& t : schema::MasterDataTables())
        if (Same(t, e.table)) return true;
    return false;
}

// Whoever may write the entity at all: its editors and the windows that only add rows.
std::vector<int> EntryRights(const EntityDef& e) {
    std::vector<int> all = e.writeRights;
    if (all.empty()) return all;
    all.insert(all.end(), e.insertRights.begin(), e.insertRights.end());
    return all;
}

// One posted row: the columns of the table it carries, the key, and the secrets to keep aside.
struct PostedRow {
    int64_t key = 0;
    std::vector<std::pair<std::string, Value>> values;
    std::vector<std::pair<std::string, std::string>> secrets;
};

PostedRow ReadRow(const EntityDef& e, const schema::TableDef& t, TDataSet& ds) {
    PostedRow row;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField& f = ds.Fields(i);
        const schema::ColumnDef* col = t.Find(f.FieldName());
        if (!col) continue;
        Value v = f.AsValue();
        if (Same(col->name, e.key)) {
            const std::string s = v.IsNull() ? std::string() : v.AsString();
            row.key = s.empty() ? 0 : ParseId(s);
            if (row.key < 0 && s != "-1") throw Refusal("无效的编号：" + s);
            if (row.key < 0) row.key = 0;
            continue;
        }
        if (IsSecret(e, col->name)) {
            if (!v.IsNull() && !v.AsString().empty()) row.secrets.emplace_back(col->name, v.AsString());
            continue;
        }
        if (col->kind == schema::Kind::Bit) v = Value(v.IsNull() ? false : v.AsBoolean());
        row.values.emplace_back(col->name, std::move(v));
    }
    return row;
}

const Value* ValueIn(const PostedRow& row, const std::string& column) {
    for (const auto& [name, v] : row.values)
        if (Same(name, column)) return &v;
    return nullptr;
}

// Refuses a save that would keep a row the entity does not take, naming the row; a column a stored row is not
// posted with keeps its stored value, one a new row is not posted with its preset or null.
void CheckRows(const EntityDef& e, const schema::TableDef& t, db::Connection& c, const std::vector<PostedRow>& rows) {
    if (!e.rowRefusal) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        const PostedRow& row = rows[i];
        std::optional<db::ResultSet> stored;
        const auto value = [&](const std::string& column) -> Value {
            if (const Value* v = ValueIn(row, column)) return *v;
            if (row.key == 0) {
                for (const auto& [name, preset] : e.newRowDefaults)
                    if (Same(name, column)) return preset;
                return {};
            }
            if (!stored) stored = c.Query("SELECT * FROM " + t.name + " WHERE " + e.key + " = @key", {{"key", row.key}});
            if (stored->rows.empty()) return {};
            for (size_t n = 0; n < stored->columns.size(); ++n)
                if (Same(stored->columns[n].name, column)) return stored->rows[0][n];
            return {};
        };
        const std::string refusal = e.rowRefusal(static_cast<int>(i + 1), value);
        if (!refusal.empty()) throw Refusal(refusal);
    }
}

// Refuses a save after which two rows would hold the same value in a unique column (without regard to case),
// naming the value: two posted rows, or a posted row and a stored one that the save leaves holding it. The
// stored rows are looked up for the whole save in a few statements rather than one per row.
void CheckUnique(const EntityDef& e, const schema::TableDef& t, db::Connection& c, const std::vector<PostedRow>& rows) {
    constexpr size_t kPerStatement = 500;
    // Two saves at once (two tills, two services on one database) would each find a value free and both store
    // it: the saves of a kind with unique values take turns, and the second reads what the first stored.
    if (!e.uniqueColumns.empty()) db::TakeTurn(c, db::kUniqueValuesTurn, t.name);
    for (const auto& [column, caption] : e.uniqueColumns) {
        std::vector<size_t> posted;                      // rows that give the column a value
        std::map<std::string, size_t> byValue;           // lowered value -> posted row
        std::map<int64_t, std::string> storedRowsMoving;  // key of a posted stored row -> its new lowered value
        for (size_t i = 0; i < rows.size(); ++i) {
            const Value* v = ValueIn(rows[i], column);
            if (!v) continue;
            const std::string text = v->IsNull() ? std::string() : v->AsString();
            const std::string lowered = LowerAscii(text);
            if (rows[i].key != 0) storedRowsMoving[rows[i].key] = lowered;
            if (text.empty()) continue;
            if (!byValue.emplace(lowered, i).second) throw Refusal(caption + "“" + text + "”已存在！");
            posted.push_back(i);
        }
        for (size_t begin = 0; begin < posted.size(); begin += kPerStatement) {
            const size_t end = std::min(posted.size(), begin + kPerStatement);
            std::string wanted;
            db::Params params;
            for (size_t n = begin; n < end; ++n) {
                const std::string pn = ParamName('n', static_cast<int>(n - begin)),
                                  pv = ParamName('v', static_cast<int>(n - begin));
                wanted += (n == begin ? "SELECT @" : " UNION ALL SELECT @") + pn + " AS n, @" + pv + " AS v";
                params.emplace_back(pn, static_cast<int64_t>(posted[n]));
                params.emplace_back(pv, ValueIn(rows[posted[n]], column)->AsString());
            }
            const auto holders = c.Query("SELECT p.n, s." + e.key + " FROM " + t.name + " s JOIN (" + wanted +
                                             ") p ON LOWER(s." + column + ") = LOWER(p.v)",
                                         params);
            for (const auto& h : holders.rows) {
                const size_t i = static_cast<size_t>(std::stoll(h[0].AsString()));
                const int64_t holder = h[1].AsInteger();
                if (holder == rows[i].key) continue;
                const std::string text = ValueIn(rows[i], column)->AsString();
                auto moving = storedRowsMoving.find(holder);
                if (moving != storedRowsMoving.end() && moving->second != LowerAscii(text)) continue;
                throw Refusal(caption + "“" + text + "”已存在！");
            }
        }
    }
}

// What a new row stores: the posted values with the entity's presets for new rows; a null is left out, so that
// the column's default applies.
struct NewRow {
    std::vector<std::string> columns;
    std::vector<Value> values;
};

NewRow NewRowValues(const EntityDef& e, const PostedRow& row) {
    std::vector<std::pair<std::string, Value>> values = row.values;
    for (const auto& preset : e.newRowDefaults) {
        auto at = std::find_if(values.begin(), values.end(), [&](const auto& nv) { return Same(nv.first, preset.first); });
        if (at == values.end())
            values.push_back(preset);
        else if (at->second.IsNull())
            at->second = preset.second;
    }
    NewRow out;
    for (auto& [name, v] : values) {
        if (v.IsNull()) continue;
        out.columns.push_back(name);
        out.values.push_back(std::move(v));
    }
    return out;
}

// A stored row changed, or a new row that sets no column.
int64_t SaveRow(const EntityDef& e, const schema::TableDef& t, db::Connection& c, const PostedRow& row) {
    db::Params params;
    int64_t id = row.key;
    if (id == 0) {
        NewRow fresh = NewRowValues(e, row);
        if (!fresh.columns.empty())
            return db::InsertRows(c, t.name, fresh.columns, {std::move(fresh.values)}, {}, e.key);
        id = c.Insert("INSERT INTO " + t.name + " DEFAULT VALUES", params, e.key);
    } else if (!row.values.empty()) {
        // A goods code names its documents, stock, prices and barcodes: it never changes once stored.
        if (!e.codeFixedText.empty())
            for (const auto& [name, v] : row.values)
                if (Same(name, e.codeColumn)) {
                    auto stored = c.Query("SELECT " + e.codeColumn + " FROM " + t.name + " WHERE " + e.key + " = @key",
                                          {{"key", id}});
                    if (!stored.rows.empty() && !stored.rows[0][0].IsNull() &&
                        (v.IsNull() || stored.rows[0][0].AsString() != v.AsString()))
                        throw Refusal(e.codeFixedText);
                }
        std::string set;
        int n = 0;
        for (const auto& [name, v] : row.values) {
            const std::string pn = ParamName('v', ++n);
            set += (set.empty() ? "" : ", ") + name + " = @" + pn;
            params.emplace_back(pn, v);
        }
        params.emplace_back("key", id);
        if (c.Execute("UPDATE " + t.name + " SET " + set + " WHERE " + e.key + " = @key", params) == 0)
            throw Refusal(kMissingText);
    } else if (c.Query("SELECT 1 FROM " + t.name + " WHERE " + e.key + " = @key", {{"key", id}}).rows.empty()) {
        throw Refusal(kMissingText);
    }
    return id;
}

// Saves the rows of one call with their secrets; the id of the last.
int64_t SaveRows(const EntityDef& e, const schema::TableDef& t, db::Connection& c, const std::vector<PostedRow>& rows) {
    CheckRows(e, t, c, rows);
    CheckUnique(e, t, c, rows);
    int64_t last = 0;
    std::vector<SecretWrite> secrets;
    // New rows without secrets go into the table a run at a time (consecutive rows setting the same columns) in
    // multi-row statements, not a statement per row; the rest one by one. Either way in the posted order.
    NewRow run;
    std::vector<std::vector<Value>> runRows;
    const auto flush = [&] {
        if (runRows.empty()) return;
        last = db::InsertRows(c, t.name, run.columns, runRows, {}, e.key);
        runRows.clear();
    };
    for (const PostedRow& row : rows) {
        if (row.key == 0 && row.secrets.empty()) {
            NewRow fresh = NewRowValues(e, row);
            if (!fresh.columns.empty()) {
                if (fresh.columns != run.columns) {
                    flush();
                    run.columns = std::move(fresh.columns);
                }
                runRows.push_back(std::move(fresh.values));
                continue;
            }
        }
        flush();
        last = SaveRow(e, t, c, row);
        for (const auto& [column, clear] : row.secrets) secrets.push_back({last, column, clear});
    }
    flush();
    StoreSecrets(c, t.name, secrets);
    return last;
}

// Rows of a posted packet as edited; rows the client deleted are not in the view.
Reply DoInsertOrUpdate(const EntityDef& e, Context& ctx) {
    const schema::TableDef& t = TableOf(e);
    int64_t last = 0;
    Guarded([&] {
        std::vector<PostedRow> rows;
        svc::ForEachRow(ctx.request.packet("ds0", t.name), [&](TDataSet& ds) {
            rows.push_back(ReadRow(e, t, ds));
            // The windows that only add rows (insertRights) never change a stored one.
            if (rows.back().key != 0) svc::RequireAnyRight(ctx, e.writeRights);
        });
        db::Transaction tx(*ctx.conn);
        last = SaveRows(e, t, *ctx.conn, rows);
        tx.Commit();
        return 0;
    });
    return Reply().Value("id", std::to_string(last));
}

// What a table holds, as the refusal to delete a row it names says it.
std::string UseCaption(const std::string& table) {
    static const std::map<std::string, std::string> captions = {
        {"sell", "销售单"},           {"sellback", "销售退货单"},   {"purchase", "采购入库单"},
        {"purback", "采购退货单"},    {"adjust", "调拨单"},         {"checkinv", "损溢单"},
        {"checkstore", "盘点单"},     {"purorder", "采购订单"},     {"sellorder", "销售订单"},
        {"ckcinit", "客户期初库存"},  {"cussell", "客户销售单"},    {"cuspurback", "客户退货单"},
        {"cuspurorder", "客户订货单"}, {"onhand", "库存"},          {"stock", "月末库存"},
        {"ibarcode", "国际条码"},     {"colorgroup", "货品颜色"},   {"pricelistd", "价格清单"},
        {"store", "仓库资料"},        {"employ", "营业员资料"},     {"customer", "客户资料"},
        {"vendor", "供应商资料"},     {"vip", "VIP会员"},           {"recieve", "收款单"},
        {"pay", "付款单"},            {"cash", "现金帐"},           {"customerplan", "客户销售计划"},
        {"cusaccountd", "客户对帐单"}, {"allotd", "订单分配"},      {"inventory", "货品资料"},
    };
    std::string key;
    for (char ch : table) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // the lines and size lines of a bill are named by the bill
    for (const std::string& suffix : {std::string(), std::string("d"), std::string("ds")}) {
        if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        auto at = captions.find(key.substr(0, key.size() - suffix.size()));
        if (at != captions.end()) return at->second;
    }
    return table;
}

// Refuses to delete a row that other tables still name, saying which.
void CheckUnused(const EntityDef& e, db::Connection& c, int64_t id) {
    if (e.usedByColumns.empty()) return;
    Value ref = id;
    if (e.usedByCode) {
        auto rs = c.Query("SELECT " + e.codeColumn + " FROM " + TableOf(e).name + " WHERE " + e.key + " = @id",
                          {{"id", id}});
        if (rs.rows.empty() || rs.rows[0][0].IsNull()) return;
        ref = rs.rows[0][0];
    }
    for (const auto& t : schema::Tables()) {
        if (t.isProtected || Same(t.name, e.table)) continue;
        for (const auto& col : e.usedByColumns) {
            const schema::ColumnDef* cd = t.Find(col);
            if (!cd) continue;
            if (!c.Query("SELECT 1 FROM " + t.name + " WHERE " + cd->name + " = @r LIMIT 1", {{"r", ref}}).rows.empty())
                throw Refusal("该资料已被" + UseCaption(t.name) + "使用，不能删除！");
        }
    }
}

Reply DoDeleteById(const EntityDef& e, Context& ctx) {
    const int64_t id = ParseId(ctx.request.value("id"));
    const schema::TableDef& t = TableOf(e);
    db::Transaction tx(*ctx.conn);
    for (const auto& kept : e.keptColumns)
        if (!ctx.conn->Query("SELECT 1 FROM " + t.name + " WHERE " + e.key + " = @id AND LOWER(" + kept + ") = @v",
                             {{"id", id}, {"v", e.keptValue}}).rows.empty())
            throw Refusal(e.keptText);
    CheckUnused(e, *ctx.conn, id);
    if (Same(e.name, "Inventory"))   // a goods' colour group means nothing without the goods
        ctx.conn->Execute("DELETE FROM colorgroup WHERE inventoryid = @id", {{"id", id}});
    if (Same(e.name, "TblList")) ctx.conn->Execute("DELETE FROM tblfa WHERE tbllistid = @id", {{"id", id}});
    ctx.conn->Execute("DELETE FROM " + t.name + " WHERE " + e.key + " = @id", {{"id", id}});
    if (!e.secretColumns.empty()) DropSecrets(*ctx.conn, t.name, id);
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

Reply DoGetNewCode(const EntityDef& e, Context& ctx) {
    auto rs = ctx.conn->Query("SELECT " + e.codeColumn + " FROM " + TableOf(e).name);
    int64_t max = 0;
    size_t width = static_cast<size_t>(e.codeWidth);
    for (const auto& row : rs.rows) {
        if (row[0].IsNull()) continue;
        const std::string code = row[0].AsString();
        if (code.empty() || code.size() > 18 || !std::all_of(code.begin(), code.end(), ::isdigit)) continue;
        if (e.codeLevels && code.size() != static_cast<size_t>(e.codeWidth)) continue;   // a sub-level code
        max = std::max<int64_t>(max, std::stoll(code));
        width = std::max(width, code.size());
    }
    std::string next = std::to_string(max + 1);
    if (next.size() < width) next.insert(0, width - next.size(), '0');
    return Reply().Value("code", next);
}

// ---- routes whose shape is the entity's own

Reply ColorGroupGetAll(Context& ctx) {
    std::string sql = "SELECT i.cInvCode AS \"CInvcode\", g.colorid AS \"ColorId\", c.Name AS \"ColorName\", "
                      "g.inventoryid AS \"inventoryid\" FROM colorgroup g JOIN inventory i ON i.InventoryID = "
                      "g.inventoryid LEFT JOIN color c ON c.ColorId = g.colorid";
    db::Params p;
    if (ctx.request.has("cinvcode")) {
        sql += " WHERE i.cInvCode = @c";
        p.emplace_back("c", ctx.request.value("cinvcode"));
    } else if (ctx.request.has("inventoryid")) {
        sql += " WHERE g.inventoryid = @i";
        p.emplace_back("i", ParseId(ctx.request.value("inventoryid")));
    }
    sql += " ORDER BY i.cInvCode, g.colorid";
    return Reply().Table("ds0", ToPacket(ctx.conn->Query(sql, p)));
}

// The posted rows become the whole group of each goods they name; an empty packet changes nothing.
Reply ColorGroupInsertOrUpdate(Context& ctx) {
    svc::RequireAnyRight(ctx, EntryRights(*FindDefinition("Inventory")));
    std::map<int64_t, std::vector<int64_t>> groups;
    int64_t last = 0;
    svc::ForEachRow(ctx.request.packet("ds0", "colorgroup"), [&](TDataSet& ds) {
        TField* inv = ds.FindField("inventoryid");
        TField* col = ds.FindField("colorid");
        if (!inv || !col || inv->IsNull() || col->IsNull()) return;
        auto& g = groups[inv->AsInteger()];
        if (std::find(g.begin(), g.end(), col->AsInteger()) == g.end()) g.push_back(col->AsInteger());
        last = inv->AsInteger();
    });
    db::Transaction tx(*ctx.conn);
    for (const auto& [inv, colors] : groups) {
        ctx.conn->Execute("DELETE FROM colorgroup WHERE inventoryid = @i", {{"i", inv}});
        for (int64_t color : colors)
            ctx.conn->Execute("INSERT INTO colorgroup (inventoryid, colorid) VALUES (@i, @c)", {{"i", inv}, {"c", color}});
    }
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// A list and its field rows: a new list that arrives again without its id is found by its name.
Reply TblListInsertOrUpdate(Context& ctx) {
    const EntityDef& e = *FindDefinition("TblList");
    svc::RequireAnyRight(ctx, e.writeRights);
    const schema::TableDef& lists = TableOf(e);
    const schema::TableDef& fields = *schema::FindTable("tblfa");
    int64_t id = 0;
    return Guarded([&] {
        db::Transaction tx(*ctx.conn);
        svc::ForEachRow(ctx.request.packet("ds0", lists.name), [&](TDataSet& ds) {
            PostedRow row = ReadRow(e, lists, ds);
            if (row.key == 0)
                if (TField* name = ds.FindField("ListName"); name && !name->IsNull()) {
                    auto rs = ctx.conn->Query("SELECT tbllistid FROM tblList WHERE ListName = @n",
                                              {{"n", name->AsString()}});
                    if (!rs.rows.empty()) row.key = rs.rows[0][0].AsInteger();
                }
            id = SaveRows(e, lists, *ctx.conn, {row});
        });
        if (id != 0) {
            ctx.conn->Execute("DELETE FROM tblfa WHERE tbllistid = @id", {{"id", id}});
            int item = 0;
            svc::ForEachRow(ctx.request.packet("ds1", fields.name), [&](TDataSet& ds) {
                ++item;
                std::string cols = "tbllistid", vals = "@id";
                db::Params p{{"id", id}};
                bool hasItem = false;
                for (int i = 0; i < ds.FieldCount(); ++i) {
                    const schema::ColumnDef* col = fields.Find(ds.Fields(i).FieldName());
                    if (!col || Same(col->name, "tbllistid") || ds.Fields(i).IsNull()) continue;
                    hasItem = hasItem || Same(col->name, "itemno");
                    const std::string pn = ParamName('c', i);
                    cols += ", " + col->name;
                    vals += ", @" + pn;
                    p.emplace_back(pn, ds.Fields(i).AsValue());
                }
                if (!hasItem) {
                    cols += ", itemno";
                    vals += ", @item";
                    p.emplace_back("item", item);
                }
                ctx.conn->Execute("INSERT INTO tblfa (" + cols + ") VALUES (" + vals + ")", p);
            });
        }
        tx.Commit();
        return Reply().Value("id", std::to_string(id));
    });
}

Reply TblFaGetById(Context& ctx) {
    return Reply().Table("ds0", ToPacket(ctx.conn->Query("SELECT * FROM tblfa WHERE tbllistid = @id ORDER BY itemno",
                                                         {{"id", ParseId(ctx.request.value("id"))}})));
}

Reply IBarcodeDeleteById(Context& ctx) {
    svc::RequireAnyRight(ctx, FindDefinition("IBarcode")->writeRights);
    if (ctx.request.has("cinvcode"))
        ctx.conn->Execute("DELETE FROM IBarcode WHERE CInvCode = @c", {{"c", ctx.request.value("cinvcode")}});
    else
        ctx.conn->Execute("DELETE FROM IBarcode WHERE ibarcodeid = @id", {{"id", ParseId(ctx.request.value("id"))}});
    return Reply().Value("ReturnValue", "ok");
}

Reply IBarcodeDeleteAll(Context& ctx) {
    ctx.conn->Execute("DELETE FROM IBarcode");
    return Reply().Value("ReturnValue", "ok");
}

Reply InventoryExists(Context& ctx) {
    auto rs = ctx.conn->Query("SELECT 1 FROM inventory WHERE cInvCode = @c", {{"c", ctx.request.value("cinvcode")}});
    return Reply().Value("ReturnValue", rs.rows.empty() ? "false" : "true");
}

Reply InventoryGetByCInvCode(Context& ctx) {
    return Reply().Table("ds0", ToPacket(ctx.conn->Query("SELECT * FROM inventory WHERE cInvCode = @c",
                                                         {{"c", ctx.request.value("cinvcode")}})));
}

// Photos are kept from the goods list.
Reply WinbgInsert(Context& ctx) {
    svc::RequireAnyRight(ctx, FindDefinition("Inventory")->writeRights);
    int saved = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", "winbg"), [&](TDataSet& ds) {
        TField* name = ds.FindField("name");
        TField* image = ds.FindField("bmpimage");
        if (!name || name->IsNull() || name->AsString().empty()) throw Refusal("款号不能为空！");
        // the windows keep photos small: what the lists and bills load must stay quick
        if (image && !image->IsNull() && image->AsValue().AsBytes().size() > 30720)
            throw Refusal("图片尺寸太大，系统只允许添加30K以下的图片！");
        ctx.conn->Execute("DELETE FROM winbg WHERE name = @n", {{"n", name->AsString()}});
        ctx.conn->Execute("INSERT INTO winbg (name, bmpimage) VALUES (@n, @b)",
                          {{"n", name->AsString()}, {"b", image ? image->AsValue() : Value()}});
        ++saved;
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(saved));
}

Reply WinbgDelete(Context& ctx) {
    svc::RequireAnyRight(ctx, FindDefinition("Inventory")->writeRights);
    ctx.conn->Execute("DELETE FROM winbg WHERE name = @n", {{"n", ctx.request.value("cinvcode")}});
    return Reply().Value("ReturnValue", "ok");
}

}  // namespace

void Register(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    auto reads = std::make_shared<MasterReads>(db::kMasterDataLease, size_t{64} << 20, size_t{32} << 20);
    for (const EntityDef& e : Definitions()) {
        const std::string base = "DALURL_" + e.name + "_";
        const EntityDef* d = &e;
        const bool ownSave = e.name == "TblList";
        if (IsMasterData(e)) {
            // a read by the key reads the entity's own table alone
            const std::vector<std::string> listed = TablesRead(e), own = {listed.front()};
            if (e.ops & GetAll)
                r.Add(base + "GetAll", [d, reads, listed](Context& c) { return Remembered(*reads, listed, *d, c, DoGetAll); });
            if (e.ops & GetById)
                r.Add(base + "GetById", [d, reads, own](Context& c) { return Remembered(*reads, own, *d, c, DoGetById); });
        } else {
            if (e.ops & GetAll) r.Add(base + "GetAll", [d](Context& c) { return DoGetAll(*d, c); });
            if (e.ops & GetById) r.Add(base + "GetById", [d](Context& c) { return DoGetById(*d, c); });
        }
        if ((e.ops & InsertOrUpdate) && !ownSave)
            r.Add(base + "InsertOrUpdate", [d](Context& c) { return DoInsertOrUpdate(*d, c); }, EntryRights(e));
        if ((e.ops & DeleteById) && e.name != "IBarcode")
            r.Add(base + "DeleteById", [d](Context& c) { return DoDeleteById(*d, c); }, e.writeRights);
        if (e.ops & GetNewCode) r.Add(base + "GetNewCode", [d](Context& c) { return DoGetNewCode(*d, c); });
    }
    r.Add("DALURL_TblList_InsertOrUpdate", TblListInsertOrUpdate);
    r.Add("DALURL_TblFa_GetById", TblFaGetById);
    r.Add("DALURL_ColorGroup_GetAll", ColorGroupGetAll);
    r.Add("DALURL_ColorGroup_InsertOrUpdate", ColorGroupInsertOrUpdate);
    r.Add("DALURL_IBarcode_DeleteById", IBarcodeDeleteById);
    // clearing every goods barcode is right 94's
    r.Add("DALURL_IBarcode_DeleteAll", IBarcodeDeleteAll, {rights::Goods});
    r.Add("DALURL_Inventory_Exists", InventoryExists);
    r.Add("DALURL_Inventory_GetByCInvCode", InventoryGetByCInvCode);
    r.Add("DALURL_Winbg_Insert", WinbgInsert);
    r.Add("DALURL_Winbg_Delete", WinbgDelete);
}

std::string TableCaption(const std::string& table) { return UseCaption(table); }

}  // namespace entities
