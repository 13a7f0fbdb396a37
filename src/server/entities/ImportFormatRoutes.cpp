/*
 * Validates and writes the rows of three import settings tables: the import formats, the code
 * dictionary and the size mapping. Each InsertOrUpdate route walks the posted rows of "ds0" inside
 * one transaction, and the transaction is committed only once every row has been stored, since any
 * refusal throws out of the loop first. Format rows are checked and typed column by column against
 * the table definition, then turned into parameterised SQL by WriteLists and inserted or updated
 * by SaveFormat. Dictionary and size-mapping rows go through SaveKeyed, which picks update,
 * refusal or insert from the posted key and the "Old" key the row may carry.
 */
#include "server/entities/ImportFormatRoutes.h"

#include <cmath>
#include <strings.h>

#include "core/DataSet.h"
#include "core/Rights.h"
#include "server/http/HttpService.h"
#include "core/TextUtil.h"
#include "server/schema/Schema.h"

namespace entities {

namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

const char* const kMissingText = "要修改的资料不存在，可能已被删除！";

// strcasecmp ignores ASCII case, so a posted "itemname" or "ID" matches the definition's
// "ItemName" or "Id".
bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A value of the posted row as text; null stays null.
std::optional<std::string> Text(TDataSet& ds, const char* field) {
    // A field the packet does not carry is handled like a null one.
    TField* f = ds.FindField(field);
    if (!f || f->IsNull()) return std::nullopt;
    return f->AsString();
}

// True for an absent field, a null one or text of blanks only; the required texts of the keyed
// rows are checked with it.
bool Blank(const std::optional<std::string>& s) { return !s || TrimBlanks(*s).empty(); }

// A whole number in the integer range; "3.0" as a float field writes it counts.
std::optional<int64_t> WholeNumber(const std::string& text) {
    // For example, "3.0" gives 3, while "3.5", "abc", "inf" and "2147483648" give nullopt; "-5"
    // passes here and is left to the callers' own range checks.
    double d = 0;
    if (!ParseDouble(text, d) || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

// Always throws, so each call site acts as a guard that never falls through.
void Refuse(const std::string& field, const std::string& text) {
    throw Refusal("导入格式数据不正确：" + field + " = " + text);
}

// ---- import formats

// The option codes a format may hold, and their ranges (the built-in formats' price kinds 6 and 7 are not
// stored).
struct OptionRange {
    const char* column;
    int last;
};
// Every format must hold each of these codes with a value from 1 to last; for example ColorType
// accepts 1 to 5 and refuses 0 or 6.
constexpr OptionRange kOptions[] = {{"InvcodeType", 2}, {"NameType", 3},     {"ColorType", 5},   {"SizeType", 4},
                                    {"PriceType", 5},   {"DiscountType", 3}, {"IBarcodeType", 2}};

// Looked up case-insensitively; nullptr marks an ordinary integer column.
const OptionRange* OptionOf(const std::string& column) {
    for (const auto& o : kOptions)
        if (Same(o.column, column)) return &o;
    return nullptr;
}

// The posted format checked and typed: every column of the table the row carries, the key apart.
struct FormatRow {
    int64_t id = 0;
    std::string name;
    std::vector<std::pair<std::string, Value>> values;
};

// Packet fields without a column in the definition are skipped. Id is read apart and never lands
// in values, so it is never written as a column.
FormatRow ReadFormat(const schema::TableDef& t, TDataSet& ds) {
    FormatRow row;
    // seen is indexed like kOptions and records which option codes got a valid value.
    std::vector<bool> seen(std::size(kOptions), false);
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField& f = ds.Fields(i);
        const schema::ColumnDef* col = t.Find(f.FieldName());
        if (!col) continue;
        // A null field is checked as empty text.
        const std::string text = f.IsNull() ? std::string() : f.AsString();
        const bool empty = TrimBlanks(text).empty();
        if (Same(col->name, "Id")) {
            // A blank Id means a new row, and a negative one is also set to 0 below, so SaveFormat
            // inserts it; "7.5" or "x" is refused.
            const auto id = empty ? std::optional<int64_t>(0) : WholeNumber(text);
            if (!id) Refuse(col->name, text);
            row.id = *id < 0 ? 0 : *id;
            continue;
        }
        Value v;
        switch (col->kind) {
        case schema::Kind::Int: {
            // An empty integer column leaves v as the default Value and is stored as null; for an
            // option column seen stays false, so the format is refused after the loop.
            if (empty) break;
            const auto n = WholeNumber(text);
            if (!n) Refuse(col->name, text);
            if (const OptionRange* o = OptionOf(col->name)) {
                if (*n < 1 || *n > o->last) Refuse(col->name, text);
                // The pointer difference is the option's index in kOptions.
                seen[o - kOptions] = true;
            } else if (*n < 1) {   // columns and characters are counted from 1; ColorValue/SizeValue are ids
                Refuse(col->name, text);
            }
            v = Value(*n);
            break;
        }
        case schema::Kind::Float: {
            if (empty) break;
            double d = 0;
            // Negative, non-numeric and non-finite values are refused; empty is stored as null.
            if (!ParseDouble(text, d) || !std::isfinite(d) || d < 0) Refuse(col->name, text);
            v = Value(d);
            break;
        }
        case schema::Kind::Bit:
            try {
                // A null bit is stored as false, not null; text AsBoolean cannot read is turned
                // into a format refusal.
                v = Value(f.IsNull() ? false : f.AsBoolean());
            } catch (...) {
                Refuse(col->name, text);
            }
            break;
        default:
            // The trimmed name is what the emptiness and uniqueness checks use.
            if (Same(col->name, "ItemName")) row.name = std::string(TrimBlanks(text));
            v = empty ? Value() : Value(text);
            break;
        }
        row.values.emplace_back(col->name, std::move(v));
    }
    // Checked after the loop, so a packet without an ItemName field is refused too.
    if (row.name.empty()) throw Refusal("格式名称不能为空！");
    // An option column that was absent, or posted empty, is refused with empty text.
    for (size_t i = 0; i < std::size(kOptions); ++i)
        if (!seen[i]) Refuse(kOptions[i].column, "");
    return row;
}

// The column lists of one insert or update ("a, b", "@p1, @p2", "a = @p1, b = @p2") and their parameters.
struct WriteLists {
    std::string cols, vals, set;
    db::Params params;
    // Parameters are numbered from 1 in the order added, and the three lists grow in step. Adding
    // a then b gives "a, b", "@p1, @p2" and "a = @p1, b = @p2", so one WriteLists serves either an
    // insert or an update.
    void Add(const std::string& column, Value v) {
        std::string pn = "p";
        pn += std::to_string(params.size() + 1);
        if (!cols.empty()) {
            cols += ", ";
            vals += ", ";
            set += ", ";
        }
        cols += column;
        vals += '@';
        vals += pn;
        set += column;
        set += " = @";
        set += pn;
        params.emplace_back(std::move(pn), std::move(v));
    }
};

int64_t SaveFormat(db::Connection& c, const schema::TableDef& t, const FormatRow& row) {
    // Id <> @id keeps a row from clashing with its own name; for a new row the id is 0.
    if (!c.Query("SELECT 1 FROM " + t.name + " WHERE ItemName = @n AND Id <> @id", {{"n", row.name}, {"id", row.id}})
             .rows.empty())
        throw Refusal("格式名称“" + row.name + "”已经存在，不能重复！");
    WriteLists w;
    for (const auto& [name, v] : row.values) w.Add(name, v);
    // Insert answers the value of the Id column the new row got.
    if (row.id == 0) return c.Insert("INSERT INTO " + t.name + " (" + w.cols + ") VALUES (" + w.vals + ")", w.params, "Id");
    // "key" cannot clash with the p1, p2 names Add gives.
    w.params.emplace_back("key", row.id);
    // No row changed means the posted id is not in the table, so the save is refused rather than
    // silently doing nothing.
    if (c.Execute("UPDATE " + t.name + " SET " + w.set + " WHERE Id = @key", w.params) == 0) throw Refusal(kMissingText);
    return row.id;
}

Reply ImportOptionInsertOrUpdate(Context& ctx) {
    const schema::TableDef& t = *schema::FindTable("ImportOption");
    int64_t last = 0;
    db::Transaction tx(*ctx.conn);
    // last ends as the id of the last row saved, and the reply carries only that id; it stays 0
    // when the packet holds no rows.
    svc::ForEachRow(ctx.request.packet("ds0", t.name), [&](TDataSet& ds) { last = SaveFormat(*ctx.conn, t, ReadFormat(t, ds)); });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

int64_t IdParam(const Context& ctx) {
    const auto id = WholeNumber(ctx.request.value("id"));
    // Absent or non-numeric ids are refused with status 400; "7.0" is taken as 7.
    if (!id) throw Refusal("缺少参数：id", 400);
    return *id;
}

Reply ImportOptionDeleteById(Context& ctx) {
    // The affected count is not checked, so deleting an id that is not there still answers ok.
    ctx.conn->Execute("DELETE FROM ImportOption WHERE Id = @id", {{"id", IdParam(ctx)}});
    return Reply().Value("ReturnValue", "ok");
}

// ---- keyed tables: the dictionary and the size mapping

// A row with a text key of one or two columns: what was posted, and the key it was loaded with.
struct KeyedRow {
    std::vector<std::string> key;
    std::optional<std::vector<std::string>> oldKey;   // nullopt: not said; empty texts: a new row
    // Only the first key column decides; an old key whose first text is blank marks a new row.
    bool isNew() const { return oldKey && TrimBlanks((*oldKey)[0]).empty(); }
};

// One present Old column makes the whole old key count as said; Old columns that are missing or
// null become empty texts.
std::optional<std::vector<std::string>> OldKey(TDataSet& ds, const std::vector<std::string>& columns) {
    std::vector<std::string> old;
    bool any = false;
    for (const auto& c : columns) {
        TField* f = ds.FindField("Old" + c);
        any = any || f;
        old.push_back(f && !f->IsNull() ? f->AsString() : std::string());
    }
    if (!any) return std::nullopt;
    return old;
}

// Parameter names are the prefix plus an index from 0. ClassId and RefCode with prefix "k" give
// "ClassId = @k0 AND RefCode = @k1". key must hold at least as many texts as columns.
std::string KeyWhere(const std::vector<std::string>& columns, const char* prefix, db::Params& params,
                     const std::vector<std::string>& key) {
    std::string where;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string pn = prefix;
        pn += std::to_string(i);
        if (!where.empty()) where += " AND ";
        where += columns[i];
        where += " = @";
        where += pn;
        params.emplace_back(std::move(pn), key[i]);
    }
    return where;
}

// Stores one keyed row: changes the row of its old key, refuses a key another row holds, inserts a new one.
void SaveKeyed(db::Connection& c, const std::string& table, const std::vector<std::string>& keyColumns,
               const KeyedRow& row, const std::vector<std::pair<std::string, Value>>& others,
               const std::string& duplicateText) {
    db::Params keyParams;
    // The prefixes k and q here, and p from WriteLists, keep the parameter lists free of name
    // clashes when they are joined.
    const std::string keyWhere = KeyWhere(keyColumns, "k", keyParams, row.key);
    const bool exists = !c.Query("SELECT 1 FROM " + table + " WHERE " + keyWhere, keyParams).rows.empty();
    WriteLists w;
    // The key columns are written too, so an update by the old key can move the row to a new key.
    for (size_t i = 0; i < keyColumns.size(); ++i) w.Add(keyColumns[i], Value(row.key[i]));
    for (const auto& [column, v] : others) w.Add(column, v);
    // An old key was said and is not blank: the row that old key names is the one changed.
    if (row.oldKey && !row.isNew()) {
        db::Params oldParams;
        const std::string oldWhere = KeyWhere(keyColumns, "q", oldParams, *row.oldKey);
        db::Params both = keyParams;
        both.insert(both.end(), oldParams.begin(), oldParams.end());
        // The key of another row is refused; the row's own key in another case is the same row.
        if (exists && c.Query("SELECT 1 FROM " + table + " WHERE " + keyWhere + " AND " + oldWhere, both).rows.empty())
            throw Refusal(duplicateText);
        // Only the old-key parameters join the p parameters, because the update's WHERE uses
        // oldWhere alone.
        w.params.insert(w.params.end(), oldParams.begin(), oldParams.end());
        if (c.Execute("UPDATE " + table + " SET " + w.set + " WHERE " + oldWhere, w.params) == 0)
            throw Refusal(kMissingText);
        return;
    }
    // Here the old key is blank (a new row) or was not said. A blank one refuses an existing key;
    // an unsaid one updates the row of the posted key.
    if (exists) {
        if (row.isNew()) throw Refusal(duplicateText);
        w.params.insert(w.params.end(), keyParams.begin(), keyParams.end());
        c.Execute("UPDATE " + table + " SET " + w.set + " WHERE " + keyWhere, w.params);
        return;
    }
    // No row holds the posted key, so it is inserted, whether or not the old key was said.
    c.Execute("INSERT INTO " + table + " (" + w.cols + ") VALUES (" + w.vals + ")", w.params);
}

Reply ImportDictInsertOrUpdate(Context& ctx) {
    const std::vector<std::string> keyColumns{"ClassId", "RefCode"};
    int saved = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", "importdict"), [&](TDataSet& ds) {
        // Each is nullopt when the field is absent or null.
        const auto classId = Text(ds, "ClassId"), code = Text(ds, "RefCode"), caption = Text(ds, "RefCaption");
        if (Blank(classId)) throw Refusal("类别不能为空！类别名称要与excel格式中设定的名称相同。");
        if (Blank(code)) throw Refusal("代码不能为空！");
        if (Blank(caption)) throw Refusal("汉字名称不能为空！");
        // The key texts are stored as posted; only the blank checks trim.
        KeyedRow row{{*classId, *code}, OldKey(ds, keyColumns)};
        SaveKeyed(*ctx.conn, "importdict", keyColumns, row, {{"RefCaption", Value(*caption)}},
                  "类别“" + *classId + "”中已有代码“" + *code + "”，不能重复！");
        ++saved;
    });
    tx.Commit();
    // The reply counts the rows saved rather than naming an id.
    return Reply().Value("id", std::to_string(saved));
}

std::string RequiredParam(const Context& ctx, const char* name) {
    // An absent parameter and an empty one are both refused with status 400.
    if (!ctx.request.has(name) || ctx.request.value(name).empty()) throw Refusal(std::string("缺少参数：") + name, 400);
    return ctx.request.value(name);
}

Reply ImportDictDeleteById(Context& ctx) {
    ctx.conn->Execute("DELETE FROM importdict WHERE ClassId = @c AND RefCode = @r",
                      {{"c", RequiredParam(ctx, "classid")}, {"r", RequiredParam(ctx, "refcode")}});
    return Reply().Value("ReturnValue", "ok");
}

Reply ImportSizeSetInsertOrUpdate(Context& ctx) {
    const std::vector<std::string> keyColumns{"SizeName"};
    int saved = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", "ImportSizeSet"), [&](TDataSet& ds) {
        const auto name = Text(ds, "SizeName"), sizeText = Text(ds, "SizeId");
        if (Blank(name)) throw Refusal("Excel列号或尺码名称不能为空！");
        if (Blank(sizeText)) throw Refusal("对应尺码不能为空！");
        // The size must be a whole number naming an existing SizeTable row; "abc" and unknown ids
        // get the same refusal.
        const auto sizeId = WholeNumber(*sizeText);
        if (!sizeId || ctx.conn->Query("SELECT 1 FROM SizeTable WHERE SizeId = @s", {{"s", *sizeId}}).rows.empty())
            throw Refusal("对应尺码不存在：" + *sizeText);
        KeyedRow row{{*name}, OldKey(ds, keyColumns)};
        SaveKeyed(*ctx.conn, "ImportSizeSet", keyColumns, row, {{"SizeId", Value(*sizeId)}},
                  "“" + *name + "”已经在尺码对照表中，不能重复！");
        ++saved;
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(saved));
}

// The key is the size name; the generic delete call's "id" row is taken as that name.
Reply ImportSizeSetDeleteById(Context& ctx) {
    // When "sizename" is present it is used even if empty, which is then refused without falling
    // back to "id".
    const std::string name = ctx.request.has("sizename") ? RequiredParam(ctx, "sizename") : RequiredParam(ctx, "id");
    ctx.conn->Execute("DELETE FROM ImportSizeSet WHERE SizeName = @n", {{"n", name}});
    return Reply().Value("ReturnValue", "ok");
}

}  // namespace

void RegisterImportFormatRoutes(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    r.Add("DALURL_ImportOption_InsertOrUpdate", ImportOptionInsertOrUpdate, {rights::SystemOptions});
    r.Add("DALURL_ImportOption_DeleteById", ImportOptionDeleteById, {rights::SystemOptions});
    r.Add("DALURL_ImportDict_InsertOrUpdate", ImportDictInsertOrUpdate, {rights::SystemOptions});
    r.Add("DALURL_ImportDict_DeleteById", ImportDictDeleteById, {rights::SystemOptions});
    r.Add("DALURL_ImportSizeSet_InsertOrUpdate", ImportSizeSetInsertOrUpdate, {rights::SystemOptions, rights::Sizes});
    r.Add("DALURL_ImportSizeSet_DeleteById", ImportSizeSetDeleteById, {rights::SystemOptions, rights::Sizes});
}

}  // namespace entities
