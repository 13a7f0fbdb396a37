#include "server/procs/orders.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/AllotText.h"
#include "core/TextUtil.h"
#include "bills/BillKind.h"
#include "server/db/MoneySum.h"
#include "server/db/PostgresConnection.h"
#include "server/db/SqliteConnection.h"
#include "server/documents/BillNumbers.h"
#include "server/documents/BillRules.h"
#include "server/documents/RouteHelpers.h"
#include "server/http/HttpService.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

using documents::BillRules;
using svc::Context;
using svc::Refusal;
using svc::Reply;

constexpr int kPurchaseOrderKind = 1;   // the only kind of allocated document
const char* const kImported = "(导入)";
const char* const kImportedMemo = "由订单导入";

int64_t IntValue(const Context& ctx, const char* name) {
    const std::string text = ctx.request.value(name);
    try {
        size_t used = 0;
        const int64_t v = std::stoll(text, &used);
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    throw Refusal(std::string("参数不正确：") + name, 400);
}

const bills::BillKind& PurOrderKind() {
    static const bills::BillKind* k = bills::FindBillKind("PurOrder");
    return *k;
}

constexpr int kExportedFlag = 3;

// The order, locked for the rest of the transaction, in a state that may still be allocated: not audited and not
// exported. Option 11 lets the order itself be edited after the export, but its allocation is what the receipt and
// transfers were made from: changed or exported again, it would no longer match them, or the goods would be
// received twice. The order's month may be closed: an order posts nothing, so a month closes with orders in it,
// and goods ordered in it are often received after; the receipt and transfers are dated today, in an open month.
void CheckOrder(db::Connection& c, int64_t orderId) {
    const auto state = BillRules::Load(c, PurOrderKind(), orderId);
    if (!state) throw Refusal("采购订单不存在，可能已被删除！");
    if (state->Auditing != 0) throw Refusal("单据已审核，不能修改！");
    if (state->Flag == kExportedFlag) throw Refusal("该采购订单已导出，分配不能再修改或导出！");
}

void CheckBillType(const Context& ctx) {
    if (IntValue(ctx, "billtype") != kPurchaseOrderKind) throw Refusal("只能分配采购订单！", 400);
}

TDataPacket Packet(const db::ResultSet& rs) { return TDataPacket(wire::WritePacket(rs)); }

// ---- one order line's allocation

// SQLite's key finds a goods code in any spelling of its ASCII letters; PostgreSQL's only as spelt. There, the
// spellings the order's allocation holds, by the code in lower case, find the cells of a line stored under
// another spelling (saved before the codes took the order's): one look along the key per code, not a read of
// every cell. Empty on SQLite.
std::map<std::string, std::vector<std::string>> StoredSpellings(db::Connection& c, int64_t orderId) {
    std::map<std::string, std::vector<std::string>> spellings;
    if (c.backend() != db::Backend::PostgreSQL) return spellings;
    for (const auto& row : c.Query("WITH RECURSIVE s (code) AS (SELECT MIN(cinvcode) FROM allotd WHERE billtype = @t AND "
                                   "billid = @b UNION ALL SELECT (SELECT MIN(a.cinvcode) FROM allotd a WHERE a.billtype = "
                                   "@t AND a.billid = @b AND a.cinvcode > s.code) FROM s WHERE s.code IS NOT NULL) "
                                   "SELECT code FROM s WHERE code IS NOT NULL",
                                   {{"t", kPurchaseOrderKind}, {"b", orderId}})
                              .rows)
        spellings[LowerAscii(row[0].AsString())].push_back(row[0].AsString());
    return spellings;
}

// The spellings under which a line's cells are stored: the line's own on SQLite.
std::vector<std::string> SpellingsOf(const std::map<std::string, std::vector<std::string>>& spellings, const std::string& code) {
    const auto found = spellings.find(LowerAscii(code));
    return found == spellings.end() ? std::vector<std::string>{code} : found->second;
}

Reply LoadAllotment(Context& ctx) {
    documents::Require(ctx, rights::PurchaseOrderAllot);
    CheckBillType(ctx);
    db::Connection& c = *ctx.conn;
    const int64_t orderId = IntValue(ctx, "billid");
    db::Transaction tx(c, db::Access::ReadOnly);
    db::Params p{{"t", kPurchaseOrderKind}, {"b", orderId}, {"k", IntValue(ctx, "colorid")}};
    std::string codes;
    for (const std::string& code : SpellingsOf(StoredSpellings(c, orderId), ctx.request.value("cinvcode"))) {
        const std::string n = "c" + std::to_string(p.size());
        codes += (codes.empty() ? "@" : ", @") + n;
        p.emplace_back(n, code);
    }
    const db::ResultSet rs = c.Query(
        "SELECT a.storeid, a.sizeid, a.inum FROM allotd a LEFT JOIN store s ON s.StoreId = a.storeid WHERE "
        "a.billtype = @t AND a.billid = @b AND a.cinvcode IN (" + codes + ") AND a.colorid = @k ORDER BY s.cStoName, "
        "a.storeid, a.sizeid", p);
    tx.Commit();
    return Reply().Table("ds0", Packet(rs));
}

// The allocation of one order line (goods code and colour) that replaces what is stored for it.
struct LineCells {
    std::string code;
    int64_t color = 0;
    std::vector<TAllotCell> cells;
};

std::string LineKey(const std::string& code, int64_t color) { return LowerAscii(code) + '\n' + std::to_string(color); }

// One row per line replaced: cinvcode, colorid and its cells as text (empty: the line keeps nothing).
std::vector<LineCells> ReadLines(const TDataPacket& packet) {
    std::vector<LineCells> lines;
    std::set<std::string> keys;
    static const schema::ColumnDef& quantity = schema::ColumnOf("allotd", "inum");
    svc::ForEachRow(packet, [&](TDataSet& ds) {
        TField* code = ds.FindField("cinvcode");
        TField* color = ds.FindField("colorid");
        TField* text = ds.FindField("cells");
        if (!code || !color || !text) throw Refusal("分配数据缺少 cinvcode、colorid 或 cells！", 400);
        if (code->IsNull() || color->IsNull()) throw Refusal("分配数据不完整！", 400);
        if (!keys.insert(LineKey(code->AsString(), color->AsInteger())).second)
            throw Refusal("分配数据重复：同一款号和颜色出现两次！", 400);
        LineCells line{code->AsString(), color->AsInteger(), {}};
        try {
            line.cells = ReadAllotText(text->IsNull() ? std::string() : text->AsString());
        } catch (const std::invalid_argument&) {
            throw Refusal("分配数据不正确：" + line.code, 400);
        }
        // In the allocation's key order (store, then size), so that each row lands next to the one before it
        // and a cell given twice sits beside its twin; the window sends them in that order already.
        const auto before = [](const TAllotCell& a, const TAllotCell& b) {
            return std::tie(a.StoreId, a.SizeId) < std::tie(b.StoreId, b.SizeId);
        };
        if (!std::is_sorted(line.cells.begin(), line.cells.end(), before))
            std::sort(line.cells.begin(), line.cells.end(), before);
        const auto twin = std::adjacent_find(line.cells.begin(), line.cells.end(), [](const TAllotCell& a, const TAllotCell& b) {
            return a.StoreId == b.StoreId && a.SizeId == b.SizeId;
        });
        if (twin != line.cells.end()) throw Refusal("分配数据重复：同一仓库的同一尺码出现两次！", 400);
        for (const TAllotCell& cell : line.cells) schema::CheckPostedValue(quantity, Value(cell.Num));
        lines.push_back(std::move(line));
    });
    return lines;
}

// Open stores and sizes, each read in one statement: a check per store would cost an allocation of 200 stores
// 200 round trips on every line saved.
std::set<int64_t> Ids(db::Connection& c, const char* sql) {
    std::set<int64_t> ids;
    for (const auto& row : c.Query(sql).rows) ids.insert(row[0].AsInteger());
    return ids;
}

std::set<int64_t> OpenStores(db::Connection& c) {
    return Ids(c, "SELECT StoreId FROM store WHERE COALESCE(IsClosed, 0) = 0");
}

// Refuses a store, size or line the allocation names that the order or the shop does not have. Each line's code
// is then spelt as on the order, so that the allocation's rows match the order's lines exactly.
void CheckCellReferences(db::Connection& c, int64_t orderId, std::vector<LineCells>& lines) {
    std::map<std::string, std::string> ordered;
    for (const auto& row : c.Query("SELECT DISTINCT cInvCode, ColorID FROM purorderd WHERE PurOrderID = @o",
                                   {{"o", orderId}})
                               .rows)
        ordered.emplace(LineKey(row[0].AsString(), row[1].AsInteger()), row[0].AsString());
    const std::set<int64_t> stores = OpenStores(c), sizes = Ids(c, "SELECT SizeId FROM SizeTable");
    for (LineCells& line : lines) {
        const auto found = ordered.find(LineKey(line.code, line.color));
        if (found == ordered.end()) throw Refusal("该款号和颜色不在采购订单中：" + line.code);
        line.code = found->second;
        for (const TAllotCell& cell : line.cells) {
            if (!stores.count(cell.StoreId)) throw Refusal("仓库不存在或已停用：" + std::to_string(cell.StoreId));
            if (!sizes.count(cell.SizeId)) throw Refusal("尺码不存在：" + std::to_string(cell.SizeId));
        }
    }
}

// PostgreSQL takes the cells in one COPY: no statement text or parameter per row, nothing for the server to
// parse but the rows themselves, which it stores as they are made.
void CopyCells(db::Connection& c, int64_t orderId, const std::vector<LineCells>& lines) {
    size_t cells = 0;
    for (const LineCells& line : lines) cells += line.cells.size();
    if (cells == 0) return;
    const std::string head = std::to_string(kPurchaseOrderKind) + '\t' + std::to_string(orderId) + '\t';
    char number[32];
    static_cast<db::PostgresConnection&>(c).CopyIn(
        "COPY allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) FROM STDIN", [&](db::CopySink& sink) {
            std::string& rows = sink.Rows();
            for (const LineCells& line : lines) {
                std::string key = head;
                db::AppendCopyText(key, line.code);
                key += '\t' + std::to_string(line.color) + '\t';
                for (const TAllotCell& cell : line.cells) {
                    rows += key;
                    rows += std::to_string(cell.StoreId);
                    rows += '\t';
                    rows += std::to_string(cell.SizeId);
                    std::snprintf(number, sizeof number, "\t%.17g\n", cell.Num);
                    rows += number;
                    sink.RowsMade();
                }
            }
        });
}

// A value bound on a SQLite statement by place; a failure is the statement's, not the data's.
void Bound(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error("SQLite bind failed: " + std::string(sqlite3_errstr(rc)));
}
void BindQuantity(sqlite3_stmt* s, int at, bool given, double quantity) {
    Bound(given ? sqlite3_bind_double(s, at, quantity) : sqlite3_bind_null(s, at));
}

// A multi-row INSERT on SQLite whose values are bound straight on its statements by place, no Value made per
// value. Rows go many to a statement, the rest ten and then one at a time: three prepared statements whatever the
// count, each run again and again. INSERT OR FAIL: a refused row ends the statement without undoing the rows it
// wrote before, which the transaction's rollback undoes anyway; a statement that may be undone on its own has
// SQLite copy each page it changes aside first, and with thousands of statements in one transaction the pages of
// an index written out of its order (a transfer line's goods code) were copied again by every statement, most of
// the time the lines took.
class BoundInsert {
public:
    // Into `table` (with its columns: "t (a, b)"), each row's text `row(first)` for its own values from place
    // `first` on, `width` places apart, after `shared` places that every row may use.
    BoundInsert(const std::string& table, int shared, int width, const std::function<std::string(int)>& row,
                size_t perStatement)
        : shared_(shared), width_(width) {
        size_t i = 0;
        for (const size_t count : {perStatement, size_t(10), size_t(1)}) {
            std::string& sql = statements_[i].second = "INSERT OR FAIL INTO " + table + " VALUES ";
            for (size_t r = 0; r < count; ++r) sql += (r ? ", " : "") + row(Own(r));
            statements_[i++].first = count;
        }
    }

    // `rows` rows: `share(stmt)` binds the shared places of a statement, `bind(stmt, first)` the next row's own.
    template <class Share, class Bind>
    void Write(db::SqliteConnection& c, size_t rows, Share&& share, Bind&& bind) const {
        for (const auto& statement : statements_) {
            const size_t count = statement.first;   // named, not bound: clang 14 cannot capture a structured binding
            if (rows < count) continue;
            bool shared = false;
            c.BindRows(statement.second, [&](sqlite3_stmt* s) {
                if (rows < count) return false;
                if (!shared) share(s), shared = true;
                for (size_t r = 0; r < count; ++r) bind(s, Own(r));
                rows -= count;
                return true;
            });
        }
    }

private:
    int Own(size_t row) const { return shared_ + 1 + static_cast<int>(row) * width_; }

    int shared_, width_;
    std::array<std::pair<size_t, std::string>, 3> statements_;   // rows in each statement, its text
};

// A row of values: "(?first, ?first+1, ...", `width` places, then `more` and ")".
std::string Places(int first, int width, const std::string& more) {
    std::string text = "(";
    for (int i = 0; i < width; ++i) text += (i ? ", ?" : "?") + std::to_string(first + i);
    return text + more + ")";
}

// SQLite takes the cells in the key's order, many to a statement, a line's goods code and colour bound once for
// each of its statements.
void InsertCells(db::Connection& c, int64_t orderId, const std::vector<LineCells>& lines) {
    auto& sqlite = static_cast<db::SqliteConnection&>(c);
    const BoundInsert cells("allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum)", 4, 3,
                            [](int f) { return "(?1, ?2, ?3, ?4, ?" + std::to_string(f) + ", ?" + std::to_string(f + 1) +
                                                   ", ?" + std::to_string(f + 2) + ")"; }, 200);
    for (const LineCells& line : lines) {
        size_t next = 0;
        cells.Write(
            sqlite, line.cells.size(),
            [&](sqlite3_stmt* s) {
                Bound(sqlite3_bind_int64(s, 1, kPurchaseOrderKind));
                Bound(sqlite3_bind_int64(s, 2, orderId));
                Bound(sqlite3_bind_text(s, 3, line.code.data(), static_cast<int>(line.code.size()), SQLITE_STATIC));
                Bound(sqlite3_bind_int64(s, 4, line.color));
            },
            [&](sqlite3_stmt* s, int f) {
                const TAllotCell& cell = line.cells[next++];
                Bound(sqlite3_bind_int64(s, f, cell.StoreId));
                Bound(sqlite3_bind_int64(s, f + 1, cell.SizeId));
                Bound(sqlite3_bind_double(s, f + 2, cell.Num));
            });
    }
}

// The allocation of every line the window changed, replaced in one transaction: what the user saves together is
// kept together, and one commit costs one disk sync however many lines it holds.
Reply SaveAllotment(Context& ctx) {
    documents::Require(ctx, rights::PurchaseOrderAllot);
    CheckBillType(ctx);
    const int64_t orderId = IntValue(ctx, "billid");
    std::vector<LineCells> lines = ReadLines(ctx.request.packet("ds0", "allotd"));
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    CheckOrder(c, orderId);
    CheckCellReferences(c, orderId, lines);
    // Lines in the allocation's key order too; their cells are in it already.
    std::sort(lines.begin(), lines.end(), [](const LineCells& a, const LineCells& b) {
        return std::tie(a.code, a.color) < std::tie(b.code, b.color);
    });
    // An order allocated for the first time has nothing to replace: one look instead of a delete per line.
    const bool stored = !c.Query("SELECT 1 FROM allotd WHERE billtype = @t AND billid = @b LIMIT 1",
                                 {{"t", kPurchaseOrderKind}, {"b", orderId}})
                             .rows.empty();
    if (stored) {
        const auto spellings = StoredSpellings(c, orderId);
        for (const LineCells& line : lines)
            for (const std::string& code : SpellingsOf(spellings, line.code))
                c.Execute("DELETE FROM allotd WHERE billtype = @t AND billid = @b AND cinvcode = @c AND colorid = @k",
                          {{"t", kPurchaseOrderKind}, {"b", orderId}, {"c", code}, {"k", line.color}});
    }
    if (c.backend() == db::Backend::PostgreSQL)
        CopyCells(c, orderId, lines);
    else
        InsertCells(c, orderId, lines);
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- export

// Numbers of the kind's counter marked imported, one for each of `count` new bills; never one that a stored bill
// of the table has.
std::vector<std::string> ImportedCodes(db::Connection& c, const char* table, const char* prefix,
                                       const std::string& datePart, size_t count) {
    std::vector<std::string> codes;
    while (codes.size() < count) {
        std::vector<std::string> offered;
        for (int64_t n : documents::BillNumbers::NextMany(c, prefix, datePart, count - codes.size()))
            offered.push_back(documents::BillNumbers::Format(prefix, datePart, n) + kImported);
        const std::set<std::string> stored = documents::BillNumbers::StoredAmong(c, table, offered);
        for (std::string& code : offered)
            if (!stored.count(LowerAscii(code))) codes.push_back(std::move(code));
    }
    return codes;
}

// The fields of one COPY text row (without its end of line), split at tabs.
template <size_t N>
std::array<std::string_view, N> CopyFields(std::string_view row) {
    std::array<std::string_view, N> fields;
    size_t begin = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        const size_t tab = row.find('\t', begin);
        if (tab == std::string_view::npos) throw std::runtime_error("COPY row with too few fields");
        fields[i] = row.substr(begin, tab - begin);
        begin = tab + 1;
    }
    fields[N - 1] = row.substr(begin);
    return fields;
}

int64_t CopyNumber(std::string_view text) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) throw std::runtime_error("COPY field not a number");
    return n;
}

// A field of COPY's text form as the value it stands for: the escapes COPY writes taken back.
std::string CopyValue(std::string_view field) {
    std::string value;
    value.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            value += field[i];
            continue;
        }
        switch (const char ch = field[++i]) {
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'v': value += '\v'; break;
        default: value += ch;
        }
    }
    return value;
}

// The allocation an export hands out (every store's but the receiving one's), read once as it lies: its rows
// summed into the transfers' lines and numbered in the service, where the engine grouped, numbered and sorted a
// million rows to make a hundred thousand lines and then read them again to place the size rows. On PostgreSQL
// it is read by COPY, the codes kept as COPY spells them (SQLite's reading is further on). A cell is kept in 16
// bytes: a million of them are held at once.
struct ExportCell {
    int32_t size;
    bool given;   // has a quantity (not null)
    double quantity;
};
struct ExportLine {
    int64_t store = 0;
    std::string_view code;
    int64_t color = 0;
    double quantity = 0;
    bool given = false;      // a cell of the line has a quantity
    int64_t number = 0;      // within its store's transfer, from 1
    size_t rank = 0;         // of its goods code in the lines' order
    std::span<const ExportCell> cells;   // by size
};
struct ExportAllocation {
    std::unordered_set<std::string> codes;   // each goods code once, as COPY spells it
    std::vector<ExportLine> lines;   // in the transfers' order: store, then goods code and colour
    std::vector<ExportCell> cells;   // as read; the lines' cells where they lie together in size order
    std::vector<ExportCell> moved;   // the cells of the other lines, gathered by line
    std::vector<int64_t> stores;     // given goods, ascending
};

// Each goods code's place in the order of the lines (its ASCII letters upper-cased, then as spelt, byte by byte);
// `escaped`: the codes as COPY spells them.
std::unordered_map<std::string_view, size_t> CodeRanks(const std::vector<std::string_view>& codes, bool escaped) {
    std::vector<std::pair<std::string, std::string_view>> spelt;   // the code, and as the lines hold it
    for (const std::string_view code : codes) spelt.emplace_back(escaped ? CopyValue(code) : std::string(code), code);
    const auto upper = [](const std::string& code) {
        std::string up = code;
        for (char& ch : up)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        return up;
    };
    std::sort(spelt.begin(), spelt.end(), [&](const auto& x, const auto& y) {
        const std::string ux = upper(x.first), uy = upper(y.first);
        return ux != uy ? ux < uy : x.first < y.first;
    });
    std::unordered_map<std::string_view, size_t> ranks;
    for (size_t i = 0; i < spelt.size(); ++i) ranks.emplace(spelt[i].second, i);
    return ranks;
}

// The allocation's rows, as they come, gathered into lines by store, goods code (byte for byte as stored) and
// colour; then the lines put in the transfers' order and numbered, each with its cells in size order. A line's
// cells come one after another (they are saved together and read in the key's order or as they lie), so they
// are left where they were read and only the rest are gathered again.
class ExportGathering {
public:
    explicit ExportGathering(ExportAllocation& a) : a_(a) {}

    // `code` stays where it is until Finish.
    void Add(int64_t store, std::string_view code, int64_t color, int64_t size, std::optional<double> quantity) {
        if (a_.lines.empty() || store != a_.lines[last_].store || color != a_.lines[last_].color ||
            code != a_.lines[last_].code) {
            const auto [at, added] = lineOf_.emplace(Key{store, code, color}, a_.lines.size());
            if (added) {
                ExportLine& line = a_.lines.emplace_back();
                line.store = store;
                line.code = code;
                line.color = color;
            }
            last_ = at->second;
            runs_.push_back({last_, a_.cells.size(), a_.cells.size()});
        }
        ExportLine& line = a_.lines[last_];
        if (quantity) {
            line.quantity += *quantity;
            line.given = true;
        }
        if (size != static_cast<int32_t>(size)) throw std::runtime_error("allocated size id out of range");
        a_.cells.push_back({static_cast<int32_t>(size), quantity.has_value(), quantity.value_or(0)});
        ++runs_.back().end;
    }

    // The codes are as COPY spells them.
    void Finish() {
        lineOf_ = {};
        std::vector<std::string_view> codes;
        {
            std::set<std::string_view> distinct;
            for (const ExportLine& line : a_.lines) distinct.insert(line.code);
            codes.assign(distinct.begin(), distinct.end());
        }
        const std::unordered_map<std::string_view, size_t> ranks = CodeRanks(codes, true);
        for (ExportLine& line : a_.lines) line.rank = ranks.at(line.code);
        // Each line's cells: its one run of cells where they are in size order, else gathered and sorted.
        std::vector<size_t> runsOf(a_.lines.size(), 0);
        for (const Run& run : runs_) ++runsOf[run.line];
        const auto bySize = [](const ExportCell& x, const ExportCell& y) { return x.size < y.size; };
        std::vector<size_t> movedAt(a_.lines.size(), SIZE_MAX);
        size_t moved = 0;
        for (const Run& run : runs_) {
            const auto begin = a_.cells.begin() + static_cast<ptrdiff_t>(run.begin);
            const auto end = a_.cells.begin() + static_cast<ptrdiff_t>(run.end);
            if (runsOf[run.line] == 1 && std::is_sorted(begin, end, bySize))
                a_.lines[run.line].cells = {&*begin, run.end - run.begin};
            else if (movedAt[run.line] == SIZE_MAX)
                movedAt[run.line] = moved, moved += 1;   // placed below
        }
        if (moved) {
            std::vector<std::vector<ExportCell>> gathered(moved);
            for (const Run& run : runs_)
                if (movedAt[run.line] != SIZE_MAX)
                    gathered[movedAt[run.line]].insert(gathered[movedAt[run.line]].end(),
                                                       a_.cells.begin() + static_cast<ptrdiff_t>(run.begin),
                                                       a_.cells.begin() + static_cast<ptrdiff_t>(run.end));
            size_t total = 0;
            for (auto& cells : gathered) {
                std::stable_sort(cells.begin(), cells.end(), bySize);
                total += cells.size();
            }
            a_.moved.reserve(total);
            for (size_t line = 0; line < a_.lines.size(); ++line)
                if (movedAt[line] != SIZE_MAX) {
                    const std::vector<ExportCell>& cells = gathered[movedAt[line]];
                    a_.lines[line].cells = {a_.moved.data() + a_.moved.size(), cells.size()};
                    a_.moved.insert(a_.moved.end(), cells.begin(), cells.end());
                }
        }
        runs_ = {};
        // The lines in the transfers' order, each numbered within its store.
        std::sort(a_.lines.begin(), a_.lines.end(), [](const ExportLine& l, const ExportLine& r) {
            return std::tie(l.store, l.rank, l.color) < std::tie(r.store, r.rank, r.color);
        });
        for (size_t i = 0; i < a_.lines.size(); ++i) {
            const bool first = i == 0 || a_.lines[i - 1].store != a_.lines[i].store;
            a_.lines[i].number = first ? 1 : a_.lines[i - 1].number + 1;
            if (first) a_.stores.push_back(a_.lines[i].store);
        }
    }

private:
    struct Key {
        int64_t store;
        std::string_view code;
        int64_t color;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::string_view>()(k.code) ^ (static_cast<size_t>(k.store) * 0x9E3779B97F4A7C15ull) ^
                   (static_cast<size_t>(k.color) << 20);
        }
    };
    struct Run {
        size_t line, begin, end;   // cells [begin, end) of the line, one after another
    };
    ExportAllocation& a_;
    std::unordered_map<Key, size_t, KeyHash> lineOf_;
    std::vector<Run> runs_;
    size_t last_ = 0;
};

std::string AllocationHandedOut(int64_t orderId, int64_t receiving) {
    return "SELECT storeid, cinvcode, colorid, sizeid, inum FROM allotd WHERE billtype = " +
           std::to_string(kPurchaseOrderKind) + " AND billid = " + std::to_string(orderId) + " AND storeid <> " +
           std::to_string(receiving);
}

// Gathered as the rows arrive, each goods code kept once as COPY spells it, the lines pointing into the set.
void ReadExportAllocation(db::PostgresConnection& c, int64_t orderId, int64_t receiving, ExportAllocation& a) {
    ExportGathering gathering(a);
    const std::string* code = nullptr;
    c.CopyOut("COPY (" + AllocationHandedOut(orderId, receiving) + ") TO STDOUT", [&](std::string_view row) {
        const auto f = CopyFields<5>(row);
        std::optional<double> quantity;
        if (f[4] != "\\N") {
            double n = 0;
            const auto [end, ec] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), n);
            if (ec != std::errc() || end != f[4].data() + f[4].size()) throw std::runtime_error("COPY field not a number");
            quantity = n;
        }
        if (!code || f[1] != *code) code = &*a.codes.emplace(f[1]).first;
        gathering.Add(CopyNumber(f[0]), *code, CopyNumber(f[2]), CopyNumber(f[3]), quantity);
    });
    gathering.Finish();
}

// ---- the export on SQLite

// The allocation an export hands out as SQLite reads it, in its key's order: goods code (compared as the key
// compares codes, the case of ASCII letters aside), colour, store, size. A line's cells come one after another in
// size order, save where two spellings of one code were given to one store in one colour: their cells lie among
// each other in that store's rows, and are gathered there by spelling. The lines are then put in the transfers'
// order and numbered.
struct LiteLine {
    int64_t store = 0, color = 0;
    uint32_t code = 0;    // its spelling, among LiteAllocation::codes
    uint32_t count = 0;   // its cells, from `first` on
    size_t first = 0;
    double quantity = 0;
    bool given = false;   // a cell of the line has a quantity
    int64_t number = 0;   // within its store's transfer, from 1
};
struct LiteAllocation {
    std::vector<std::string> codes;   // each goods code once, spelt as stored
    std::vector<LiteLine> lines;      // in the transfers' order: store, then goods code and colour
    std::vector<ExportCell> cells;    // each line's together, in size order
    std::vector<int64_t> stores;      // given goods, ascending
};

void ReadLiteAllocation(db::SqliteConnection& c, int64_t orderId, int64_t receiving, LiteAllocation& a) {
    std::unordered_map<std::string, uint32_t> codeOf;
    uint32_t code = 0;
    // The rows of one code (as the key compares it), colour and store: the first of its lines and of its cells,
    // and once it holds two spellings, the line of each of its cells.
    size_t line = SIZE_MAX, blockLine = 0, blockCell = 0;
    std::vector<uint32_t> owner;
    const auto closeBlock = [&] {
        if (owner.empty()) return;
        std::vector<size_t> at(a.lines.size() - blockLine);
        for (size_t l = blockLine, next = blockCell; l < a.lines.size(); next += a.lines[l++].count)
            at[l - blockLine] = a.lines[l].first = next;
        const std::vector<ExportCell> block(a.cells.begin() + static_cast<ptrdiff_t>(blockCell), a.cells.end());
        for (size_t i = 0; i < block.size(); ++i) a.cells[at[owner[i] - blockLine]++] = block[i];
        owner.clear();
    };
    const std::string sql = AllocationHandedOut(orderId, receiving) + " ORDER BY cinvcode, colorid, storeid, sizeid";
    c.StepRows(sql, {}, [&](sqlite3_stmt* row) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        const std::string_view spelt(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(row, 1)));
        if (a.codes.empty() || spelt != a.codes[code]) {
            const auto [at, added] = codeOf.try_emplace(std::string(spelt), static_cast<uint32_t>(a.codes.size()));
            if (added) a.codes.emplace_back(spelt);
            code = at->second;
        }
        const int64_t store = sqlite3_column_int64(row, 0), color = sqlite3_column_int64(row, 2);
        if (line == SIZE_MAX || store != a.lines[line].store || color != a.lines[line].color || code != a.lines[line].code) {
            const bool block = line != SIZE_MAX && store == a.lines[line].store && color == a.lines[line].color &&
                               EqualsNoCase(a.codes[code], a.codes[a.lines[line].code]);
            if (!block) {
                closeBlock();
                blockLine = a.lines.size();
                blockCell = a.cells.size();
                line = SIZE_MAX;
            } else {
                if (owner.empty()) owner.assign(a.cells.size() - blockCell, static_cast<uint32_t>(blockLine));
                line = blockLine;
                while (line < a.lines.size() && a.lines[line].code != code) ++line;
                if (line == a.lines.size()) line = SIZE_MAX;
            }
            if (line == SIZE_MAX) {
                line = a.lines.size();
                a.lines.push_back({store, color, code, 0, a.cells.size()});
            }
        }
        LiteLine& l = a.lines[line];
        const int64_t size = sqlite3_column_int64(row, 3);
        if (size != static_cast<int32_t>(size)) throw std::runtime_error("allocated size id out of range");
        const bool given = sqlite3_column_type(row, 4) != SQLITE_NULL;
        const double quantity = given ? sqlite3_column_double(row, 4) : 0;
        a.cells.push_back({static_cast<int32_t>(size), given, quantity});
        ++l.count;
        if (given) {
            l.quantity += quantity;
            l.given = true;
        }
        if (!owner.empty()) owner.push_back(static_cast<uint32_t>(line));
    });
    closeBlock();
    // The lines in the transfers' order, each numbered within its store.
    std::vector<size_t> rank(a.codes.size());
    {
        const std::vector<std::string_view> codes(a.codes.begin(), a.codes.end());
        const std::unordered_map<std::string_view, size_t> ranks = CodeRanks(codes, false);
        for (size_t i = 0; i < codes.size(); ++i) rank[i] = ranks.at(codes[i]);
    }
    std::sort(a.lines.begin(), a.lines.end(), [&](const LiteLine& l, const LiteLine& r) {
        return std::tie(l.store, rank[l.code], l.color) < std::tie(r.store, rank[r.code], r.color);
    });
    for (size_t i = 0; i < a.lines.size(); ++i) {
        const bool first = i == 0 || a.lines[i - 1].store != a.lines[i].store;
        a.lines[i].number = first ? 1 : a.lines[i - 1].number + 1;
        if (first) a.stores.push_back(a.lines[i].store);
    }
}

// A value as stored, bound again as it is: what a transfer line copies from its goods and colour.
class StoredValue {
public:
    StoredValue() = default;
    explicit StoredValue(sqlite3_value* v) : value_(v ? sqlite3_value_dup(v) : nullptr, sqlite3_value_free) {
        if (v && !value_) throw std::bad_alloc();
    }
    void Bind(sqlite3_stmt* s, int at) const {
        sqlite3_value* v = value_.get();
        switch (v ? sqlite3_value_type(v) : SQLITE_NULL) {
        case SQLITE_NULL: return Bound(sqlite3_bind_null(s, at));
        case SQLITE_INTEGER: return Bound(sqlite3_bind_int64(s, at, sqlite3_value_int64(v)));
        case SQLITE_FLOAT: return Bound(sqlite3_bind_double(s, at, sqlite3_value_double(v)));
        case SQLITE_TEXT:   // the copy's own text, kept as long as the copy
            return Bound(sqlite3_bind_text(s, at, reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                           sqlite3_value_bytes(v), SQLITE_STATIC));
        default: return Bound(sqlite3_bind_value(s, at, v));
        }
    }

private:
    std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)> value_{nullptr, sqlite3_value_free};
};

// Each goods code's name and tag price (0 without one), read once: the first code without goods, in byte order,
// is refused.
std::vector<std::array<StoredValue, 2>> LiteGoods(db::SqliteConnection& c, const LiteAllocation& a) {
    std::vector<size_t> order(a.codes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return a.codes[x] < a.codes[y]; });
    std::vector<std::array<StoredValue, 2>> goods(a.codes.size());
    for (const size_t i : order) {
        bool found = false;
        c.StepRows("SELECT cInvName, COALESCE(iInvOPrice, 0) FROM inventory WHERE cInvCode = @c", {{"c", a.codes[i]}},
                   [&](sqlite3_stmt* row) {
                       goods[i] = {StoredValue(sqlite3_column_value(row, 0)), StoredValue(sqlite3_column_value(row, 1))};
                       found = true;
                   });
        if (!found) throw Refusal("分配的款号不存在：" + a.codes[i]);
    }
    return goods;
}

// The transfers' lines and size rows, straight from what was read, each table in its key's order: the transfers
// by number, each transfer's lines by number, each line's size rows by size. A line carries its goods' name and
// tag price and its colour's name.
void WriteLiteTransfers(db::SqliteConnection& c, const LiteAllocation& a, const std::vector<std::array<StoredValue, 2>>& goods) {
    std::unordered_map<int64_t, StoredValue> colors;
    for (const LiteLine& l : a.lines)
        if (colors.try_emplace(l.color).second)
            c.StepRows("SELECT Name FROM color WHERE ColorId = @k", {{"k", l.color}},
                       [&](sqlite3_stmt* row) { colors[l.color] = StoredValue(sqlite3_column_value(row, 0)); });
    std::unordered_map<int64_t, int64_t> transferOf;
    c.StepRows("SELECT storeid, adjustid FROM allot_transfers", {},
               [&](sqlite3_stmt* row) { transferOf.emplace(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)); });
    // The lines by transfer: each store's lines lie together in their numbers' order.
    std::vector<std::pair<int64_t, const LiteLine*>> lines;   // transfer, line
    lines.reserve(a.lines.size());
    for (const LiteLine& l : a.lines)
        lines.emplace_back(lines.empty() || l.store != lines.back().second->store ? transferOf.at(l.store) : lines.back().first, &l);
    const auto byTransfer = [](const auto& x, const auto& y) { return x.first < y.first; };
    if (!std::is_sorted(lines.begin(), lines.end(), byTransfer)) std::stable_sort(lines.begin(), lines.end(), byTransfer);

    size_t next = 0;
    const BoundInsert transferLines(
        "adjustd (AdjustId, itemno, cInvCode, cInvName, ColorID, ColorName, iPrice, iNum, iMoney)", 0, 8,
        [](int f) { return Places(f, 8, ", ?" + std::to_string(f + 7) + " * ?" + std::to_string(f + 6)); }, 100);
    transferLines.Write(c, lines.size(), [](sqlite3_stmt*) {}, [&](sqlite3_stmt* s, int f) {
        const auto& [transfer, l] = lines[next++];
        const std::string& code = a.codes[l->code];
        Bound(sqlite3_bind_int64(s, f, transfer));
        Bound(sqlite3_bind_int64(s, f + 1, l->number));
        Bound(sqlite3_bind_text(s, f + 2, code.data(), static_cast<int>(code.size()), SQLITE_STATIC));
        goods[l->code][0].Bind(s, f + 3);
        Bound(sqlite3_bind_int64(s, f + 4, l->color));
        colors.at(l->color).Bind(s, f + 5);
        goods[l->code][1].Bind(s, f + 6);
        BindQuantity(s, f + 7, l->given, l->quantity);
    });
    size_t cells = 0;
    for (const LiteLine& l : a.lines) cells += l.count;
    next = 0;
    size_t cell = 0, end = 0;
    const BoundInsert sizeRows("adjustds (AdjustId, itemno, sizeid, inum)", 0, 4, [](int f) { return Places(f, 4, ""); }, 250);
    sizeRows.Write(c, cells, [](sqlite3_stmt*) {}, [&](sqlite3_stmt* s, int f) {
        while (cell == end) {
            cell = lines[next++].second->first;
            end = cell + lines[next - 1].second->count;
        }
        const auto& [transfer, l] = lines[next - 1];
        const ExportCell& z = a.cells[cell++];
        Bound(sqlite3_bind_int64(s, f, transfer));
        Bound(sqlite3_bind_int64(s, f + 1, l->number));
        Bound(sqlite3_bind_int64(s, f + 2, z.size));
        BindQuantity(s, f + 3, z.given, z.quantity);
    });
}

// The export's lines into its working table, by COPY.
void WriteExportLines(db::Connection& c, const ExportAllocation& a) {
    char number[32];
    static_cast<db::PostgresConnection&>(c).CopyIn(
        "COPY allot_export (storeid, cinvcode, colorid, inum, itemno) FROM STDIN", [&](db::CopySink& sink) {
            std::string& text = sink.Rows();
            for (const ExportLine& line : a.lines) {
                text += std::to_string(line.store);
                text += '\t';
                text += line.code;
                text += '\t';
                text += std::to_string(line.color);
                text += '\t';
                if (line.given)
                    text.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, line.quantity).ptr - number));
                else
                    text += "\\N";
                text += '\t';
                text += std::to_string(line.number);
                text += '\n';
                sink.RowsMade();
            }
        });
}

// The transfers' size rows in their key's order, each transfer's rows together at the end of the key, by COPY:
// it writes a million rows in a fraction of the time INSERT ... SELECT takes.
void WriteSizeRows(db::Connection& c, const ExportAllocation& a) {
    std::unordered_map<int64_t, int64_t> transferOf;
    for (const auto& row : c.Query("SELECT storeid, adjustid FROM allot_transfers").rows)
        transferOf.emplace(row[0].AsInteger(), row[1].AsInteger());
    // Stores by their transfers' numbers; the lines of each store lie together, in their numbers' order.
    std::vector<std::pair<int64_t, size_t>> runs;   // transfer, first line
    for (size_t i = 0; i < a.lines.size(); ++i)
        if (i == 0 || a.lines[i].store != a.lines[i - 1].store) runs.emplace_back(transferOf.at(a.lines[i].store), i);
    std::vector<size_t> ends(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) ends[r] = r + 1 < runs.size() ? runs[r + 1].second : a.lines.size();
    std::vector<size_t> byTransfer(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) byTransfer[r] = r;
    std::sort(byTransfer.begin(), byTransfer.end(), [&](size_t x, size_t y) { return runs[x].first < runs[y].first; });
    char number[96];
    static_cast<db::PostgresConnection&>(c).CopyIn("COPY adjustds (AdjustId, itemno, sizeid, inum) FROM STDIN", [&](db::CopySink& sink) {
        std::string& text = sink.Rows();
        for (const size_t r : byTransfer)
            for (size_t line = runs[r].second; line < ends[r]; ++line) {
                for (const ExportCell& cell : a.lines[line].cells) {
                    char* at = number;
                    for (const int64_t n : {runs[r].first, a.lines[line].number, static_cast<int64_t>(cell.size)}) {
                        at = std::to_chars(at, number + sizeof number, n).ptr;
                        *at++ = '\t';
                    }
                    // The shortest text that reads back as the same number.
                    if (cell.given)
                        at = std::to_chars(at, number + sizeof number, cell.quantity).ptr;
                    else
                        *at++ = '\\', *at++ = 'N';
                    *at++ = '\n';
                    text.append(number, static_cast<size_t>(at - number));
                }
                sink.RowsMade();
            }
    });
}

// The whole order becomes one unaudited purchase receipt into the receiving store, carrying the order's
// number; each store given goods gets one unaudited transfer from the receiving store, one line per goods code
// and colour priced at the goods' tag price; the order is then flagged exported. One transaction: a failure
// anywhere leaves no document and the order as it was.
Reply ExportToPurchase(Context& ctx) {
    const svc::Operator& op = documents::Caller(ctx);
    documents::Require(ctx, rights::PurchaseOrderAllot);
    const int64_t orderId = IntValue(ctx, "billid"), receiving = IntValue(ctx, "storeid");
    if (receiving <= 0) throw Refusal("请选择收货仓！");
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    CheckOrder(c, orderId);
    if (c.Query("SELECT 1 FROM store WHERE StoreId = @s AND IsClosed = 0", {{"s", receiving}})
            .rows.empty())
        throw Refusal("收货仓不存在或已停用！");
    const TDateTime today = Today();
    BillRules::CheckDate(c, today);
    const std::string datePart = FormatDateTime("yymmdd-", today);
    const db::ResultSet order = c.Query(
        "SELECT cCode, BillTypeId, VendorID FROM purorder WHERE PurOrderID = @o", {{"o", orderId}});
    const auto& o = order.rows.at(0);

    // The receipt's totals are worked out from the order's lines and sizes it takes, not from the header's copy.
    const int64_t purchaseId = c.Insert(
        "INSERT INTO purchase (cCode, dDate, cUserName, BillTypeId, VendorID, iNum, iMoney, StoreID, iFlag, iPay, "
        "iAuditing, CMemo, OrderCCode) VALUES (@code, @d, @u, @bt, @v, (SELECT COALESCE(SUM(inum), 0) FROM purorderds "
        "WHERE PurOrderID = @o), (SELECT COALESCE(" + db::MoneySum("iMoney") + ", 0) FROM purorderd WHERE PurOrderID = "
        "@o), @s, 0, 1, 0, @memo, @order)",
        {{"code", ImportedCodes(c, "purchase", "CR", datePart, 1).at(0)}, {"d", Value::FromDateTime(today)}, {"u", op.name}, {"bt", o[1]}, {"v", o[2]},
         {"o", orderId}, {"s", receiving}, {"memo", kImportedMemo}, {"order", o[0]}},
        "PurchaseID");
    const db::Params ids{{"p", purchaseId}, {"o", orderId}};
    c.Execute("INSERT INTO purchased (PurchaseID, itemno, cInvCode, cInvName, ColorID, ColorName, iNum, iPrice, "
              "iMoney) SELECT @p, itemno, cInvCode, cInvName, ColorID, ColorName, iNum, iPrice, iMoney FROM purorderd "
              "WHERE PurOrderID = @o",
              ids);
    c.Execute("INSERT INTO purchaseds (PurchaseID, itemno, sizeid, inum) SELECT @p, itemno, sizeid, inum FROM "
              "purorderds WHERE PurOrderID = @o",
              ids);

    // Goods kept in the receiving store need no transfer. The allocation is read once and summed in the service
    // into the transfers' lines, numbered in the transfers' order (store, then goods code and colour); a temporary
    // table gives each store its new transfer. The same read gives the size rows. On PostgreSQL the lines go into a
    // second temporary table that the checks and the transfer lines read; SQLite writes the transfers' lines and
    // size rows straight from the service, the goods' names and prices read once per code.
    const bool pg = c.backend() == db::Backend::PostgreSQL;
    const std::string temp = pg ? " ON COMMIT DROP" : "";
    if (!pg) c.Execute("DROP TABLE IF EXISTS temp.allot_transfers");
    // The transfers' lines are joined to the goods in memory: with the engine's default working memory a shop's
    // goods would be hashed in batches on disk.
    if (pg) c.Execute("SET LOCAL work_mem = '128MB'");
    if (pg)
        c.Execute("CREATE TEMP TABLE allot_export (storeid integer, cinvcode varchar(50), colorid integer, inum double "
                  "precision, itemno integer)" + temp);
    c.Execute("CREATE TEMP TABLE allot_transfers (storeid integer PRIMARY KEY, adjustid integer)" + temp);
    // The lines go by goods code as the service orders codes everywhere, byte by byte with the ASCII letters
    // upper-cased (then as spelt), on either engine: neither the database's collation nor a column's case-folding
    // decides it.
    ExportAllocation allocation;   // PostgreSQL's
    LiteAllocation lite;           // SQLite's
    if (pg) {
        ReadExportAllocation(static_cast<db::PostgresConnection&>(c), orderId, receiving, allocation);
        WriteExportLines(c, allocation);
    } else {
        ReadLiteAllocation(static_cast<db::SqliteConnection&>(c), orderId, receiving, lite);
    }
    const std::vector<int64_t>& stores = pg ? allocation.stores : lite.stores;
    const std::set<int64_t> open = OpenStores(c);
    for (const int64_t store : stores)
        if (!open.count(store)) throw Refusal("分配的仓库不存在或已停用：" + std::to_string(store));
    std::vector<std::array<StoredValue, 2>> goods;   // SQLite: each code's name and price
    if (pg) {
        const db::ResultSet unknown = c.Query(
            "SELECT g.cinvcode FROM (SELECT DISTINCT cinvcode FROM allot_export) g WHERE NOT EXISTS (SELECT 1 FROM "
            "inventory i WHERE i.cInvCode = CAST(g.cinvcode AS citext)) ORDER BY g.cinvcode");
        if (!unknown.rows.empty()) throw Refusal("分配的款号不存在：" + unknown.rows[0][0].AsString());
    } else {
        goods = LiteGoods(static_cast<db::SqliteConnection&>(c), lite);
    }

    if (!stores.empty()) {
        // The transfers made together: their headers in one statement (for up to 500 stores), and which store each
        // one serves in another.
        const std::vector<std::string> codes = ImportedCodes(c, "adjust", "DB", datePart, stores.size());
        constexpr size_t kPerStatement = 500;
        for (size_t begin = 0; begin < codes.size(); begin += kPerStatement) {
            std::string headers = "INSERT INTO adjust (cCode, dDate, cUserName, StoreIDout, StoreIDin, iFlag, "
                                  "iAuditing, CMemo, iNum, iMoney) VALUES ";
            db::Params p{{"d", Value::FromDateTime(today)}, {"u", op.name}, {"out", receiving}, {"memo", kImportedMemo}};
            for (size_t i = begin; i < std::min(codes.size(), begin + kPerStatement); ++i) {
                const std::string n = std::to_string(i - begin);
                headers += (i > begin ? ", (@code" : "(@code") + n + ", @d, @u, @out, @in" + n + ", 0, 0, @memo, 0, 0)";
                p.emplace_back("code" + n, codes[i]);
                p.emplace_back("in" + n, stores[i]);
            }
            std::string transfers = "INSERT INTO allot_transfers (storeid, adjustid) VALUES ";
            db::Params made;
            for (const auto& row : c.Query(headers + " RETURNING StoreIDin, AdjustId", p).rows) {
                const std::string n = std::to_string(made.size() / 2);
                transfers += (made.empty() ? "(@s" : ", (@s") + n + ", @a" + n + ")";
                made.emplace_back("s" + n, row[0]);
                made.emplace_back("a" + n, row[1]);
            }
            c.Execute(transfers, made);
        }
        if (pg) {
            // The allocation just written has no statistics yet: planned as a few rows, each of its million rows
            // would look up its transfer (and each line its goods) through an index. Hashed, they are read once.
            c.Execute("SET LOCAL enable_nestloop = off");
            // One line per goods code, colour and store, priced at the goods' tag price. The joins are written in
            // the order they are to run: along the temporary table, seeking the rest.
            c.Execute("INSERT INTO adjustd (AdjustId, itemno, cInvCode, cInvName, ColorID, ColorName, iPrice, iNum, "
                      "iMoney) SELECT m.adjustid, g.itemno, g.cinvcode, i.cInvName, g.colorid, k.Name, "
                      "COALESCE(i.iInvOPrice, 0), g.inum, g.inum * COALESCE(i.iInvOPrice, 0) FROM allot_export g CROSS "
                      "JOIN allot_transfers m CROSS JOIN inventory i LEFT JOIN color k ON k.ColorId = g.colorid WHERE "
                      "m.storeid = g.storeid AND i.cInvCode = CAST(g.cinvcode AS citext)");
            WriteSizeRows(c, allocation);
            c.Execute("SET LOCAL enable_nestloop = on");
        } else {
            WriteLiteTransfers(static_cast<db::SqliteConnection&>(c), lite, goods);
        }
        c.Execute("UPDATE adjust SET iNum = (SELECT COALESCE(SUM(d.iNum), 0) FROM adjustd d WHERE d.AdjustId = "
                  "adjust.AdjustId), iMoney = (SELECT COALESCE(" + db::MoneySum("d.iMoney") + ", 0) FROM adjustd d "
                  "WHERE d.AdjustId = adjust.AdjustId) WHERE AdjustId IN (SELECT adjustid FROM allot_transfers)");
    }
    if (!pg) c.Execute("DROP TABLE temp.allot_transfers");
    c.Execute("UPDATE purorder SET iFlag = @f WHERE PurOrderID = @o", {{"f", kExportedFlag}, {"o", orderId}});
    tx.Commit();
    return Reply()
        .Value("PurchaseID", std::to_string(purchaseId))
        .Value("Transfers", std::to_string(stores.size()));
}

}  // namespace

void RegisterOrders(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    r.Add("DALURL_Allot_Load", LoadAllotment);
    r.Add("DALURL_Allot_Save", SaveAllotment);
    r.Add("DALURL_Allot_Export", ExportToPurchase);
}

}  // namespace procs
