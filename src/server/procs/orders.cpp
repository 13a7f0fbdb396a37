#include "server/procs/orders.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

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

Reply LoadAllotment(Context& ctx) {
    documents::Require(ctx, rights::PurchaseOrderAllot);
    CheckBillType(ctx);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c, db::Access::ReadOnly);
    const db::ResultSet rs = c.Query(
        "SELECT a.storeid, a.sizeid, a.inum FROM allotd a LEFT JOIN store s ON s.StoreId = a.storeid WHERE "
        "a.billtype = @t AND a.billid = @b AND a.cinvcode = @c AND a.colorid = @k ORDER BY s.cStoName, a.storeid, "
        "a.sizeid",
        {{"t", kPurchaseOrderKind}, {"b", IntValue(ctx, "billid")}, {"c", ctx.request.value("cinvcode")},
         {"k", IntValue(ctx, "colorid")}});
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
// parse but the rows themselves.
void CopyCells(db::Connection& c, int64_t orderId, const std::vector<LineCells>& lines) {
    size_t cells = 0;
    for (const LineCells& line : lines) cells += line.cells.size();
    if (cells == 0) return;
    std::string rows;
    rows.reserve(cells * 40);
    const std::string head = std::to_string(kPurchaseOrderKind) + '\t' + std::to_string(orderId) + '\t';
    char number[32];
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
        }
    }
    static_cast<db::PostgresConnection&>(c).CopyIn(
        "COPY allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) FROM STDIN", rows);
}

// SQLite takes a line's cells 200 to a statement, in the key's order, their values bound by place: the
// statement's cursor stays where the last row went, and no name is matched per value.
void InsertCells(db::Connection& c, int64_t orderId, const std::vector<LineCells>& lines) {
    constexpr size_t kPerStatement = 200;
    const auto sql = [](size_t cells) {
        std::string text = "INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) VALUES ";
        for (size_t i = 0; i < cells; ++i) {
            const std::string n = std::to_string(i);
            text += i ? ", (@t, @b, @c, @k, @s" : "(@t, @b, @c, @k, @s";
            text += n + ", @z" + n + ", @n" + n + ")";
        }
        return text;
    };
    const std::string full = sql(kPerStatement);
    auto& sqlite = static_cast<db::SqliteConnection&>(c);
    for (const LineCells& line : lines) {
        size_t begin = 0;
        // The line's cells from `begin` on, `count` of them, as one statement's values.
        const auto chunk = [&](size_t count, std::vector<Value>& row) {
            row = {Value(kPurchaseOrderKind), Value(orderId), Value(line.code), Value(line.color)};
            for (size_t i = begin; i < begin + count; ++i) {
                row.emplace_back(line.cells[i].StoreId);
                row.emplace_back(line.cells[i].SizeId);
                row.emplace_back(line.cells[i].Num);
            }
            begin += count;
        };
        sqlite.ExecuteRows(full, [&](std::vector<Value>& row) {
            if (line.cells.size() - begin < kPerStatement) return false;
            chunk(kPerStatement, row);
            return true;
        });
        if (begin == line.cells.size()) continue;
        const size_t rest = line.cells.size() - begin;
        bool done = false;
        sqlite.ExecuteRows(sql(rest), [&](std::vector<Value>& row) {
            if (done) return false;
            chunk(rest, row);
            return done = true;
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
    if (stored)
        for (const LineCells& line : lines)
            c.Execute("DELETE FROM allotd WHERE billtype = @t AND billid = @b AND cinvcode = @c AND colorid = @k",
                      {{"t", kPurchaseOrderKind}, {"b", orderId}, {"c", line.code}, {"k", line.color}});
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

// Calls `row` with each row of COPY text (its end of line left out).
template <class F>
void ForEachCopyRow(std::string_view rows, F&& row) {
    for (size_t begin = 0; begin < rows.size();) {
        const size_t end = rows.find('\n', begin);
        if (end == std::string_view::npos) throw std::runtime_error("COPY row without its end");
        row(rows.substr(begin, end - begin));
        begin = end + 1;
    }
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

// The allocation an export hands out on PostgreSQL (every store's but the receiving one's), read once as it lies
// by COPY: its rows summed into the transfers' lines and numbered in the service, where the engine grouped,
// numbered and sorted a million rows to make a hundred thousand lines and then read them again to place the size
// rows. Fields point into `text`.
struct ExportLine {
    int64_t store = 0;
    std::string_view code;   // as COPY spells it
    int64_t color = 0;
    double quantity = 0;
    int64_t number = 0;      // within its store's transfer, from 1
    size_t rank = 0;         // of its goods code in the lines' order
};
struct ExportCell {
    size_t line;
    int64_t size;
    std::string_view quantity;
};
struct ExportAllocation {
    std::string text;
    std::vector<ExportLine> lines;   // in the transfers' order: store, then goods code and colour
    std::vector<ExportCell> cells;   // in the size rows' order: line, then size
    std::vector<size_t> firstCell;   // of each line, and the end of the last
};

// Each goods code's place in the order of the lines (its ASCII letters upper-cased, then as spelt, byte by byte);
// `codes` as COPY spells them.
std::unordered_map<std::string_view, size_t> CodeRanks(const std::vector<std::string_view>& codes) {
    std::vector<std::pair<std::string, std::string_view>> spelt;   // the code, and as COPY spells it
    for (const std::string_view code : codes) spelt.emplace_back(CopyValue(code), code);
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

// Filled in place: its fields point into its text, which a move could leave behind.
void ReadExportAllocation(db::PostgresConnection& c, int64_t orderId, int64_t receiving, ExportAllocation& a) {
    a.text = c.CopyOut("COPY (SELECT storeid, cinvcode, colorid, sizeid, inum FROM allotd WHERE billtype = " +
                       std::to_string(kPurchaseOrderKind) + " AND billid = " + std::to_string(orderId) +
                       " AND storeid <> " + std::to_string(receiving) + ") TO STDOUT");
    // Lines found through their store, goods code and colour, compared as COPY spells them: the code is matched
    // byte for byte as the allocation stores it, as its GROUP BY did.
    std::unordered_map<std::string_view, size_t> lineOf;
    std::vector<ExportCell> cells;
    cells.reserve(static_cast<size_t>(std::count(a.text.begin(), a.text.end(), '\n')));
    // The rows lie as they were written, a line's cells one after another: the line before is tried first.
    std::string_view lastKey;
    size_t last = 0;
    ForEachCopyRow(a.text, [&](std::string_view row) {
        const auto f = CopyFields<5>(row);
        const std::string_view key = row.substr(0, static_cast<size_t>(f[2].data() + f[2].size() - row.data()));
        if (key != lastKey || a.lines.empty()) {
            const auto [at, added] = lineOf.emplace(key, a.lines.size());
            if (added) a.lines.push_back({CopyNumber(f[0]), f[1], CopyNumber(f[2]), 0, 0, 0});
            lastKey = key;
            last = at->second;
        }
        double quantity = 0;
        const auto [end, ec] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), quantity);
        if (ec != std::errc() || end != f[4].data() + f[4].size()) throw std::runtime_error("COPY field not a number");
        a.lines[last].quantity += quantity;
        cells.push_back({last, CopyNumber(f[3]), f[4]});
    });
    std::vector<std::string_view> codes;
    {
        std::set<std::string_view> distinct;
        for (const ExportLine& line : a.lines) distinct.insert(line.code);
        codes.assign(distinct.begin(), distinct.end());
    }
    const std::unordered_map<std::string_view, size_t> ranks = CodeRanks(codes);
    for (ExportLine& line : a.lines) line.rank = ranks.at(line.code);
    // The lines in the transfers' order, each numbered within its store.
    std::vector<size_t> order(a.lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const ExportLine &l = a.lines[x], &r = a.lines[y];
        return std::tie(l.store, l.rank, l.color) < std::tie(r.store, r.rank, r.color);
    });
    std::vector<size_t> placeOf(order.size());
    std::vector<ExportLine> lines;
    lines.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        lines.push_back(a.lines[order[i]]);
        lines.back().number = i > 0 && lines[i - 1].store == lines[i].store ? lines[i - 1].number + 1 : 1;
        placeOf[order[i]] = i;
    }
    a.lines = std::move(lines);
    // The cells gathered by line in that order (a pass to count, one to place), each line's by size.
    std::vector<size_t>& first = a.firstCell;
    first.assign(a.lines.size() + 1, 0);
    for (ExportCell& cell : cells) ++first[(cell.line = placeOf[cell.line]) + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    a.cells.resize(cells.size());
    {
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (const ExportCell& cell : cells) a.cells[next[cell.line]++] = cell;
    }
    const auto bySize = [](const ExportCell& x, const ExportCell& y) { return x.size < y.size; };
    for (size_t i = 0; i + 1 < first.size(); ++i) {
        const auto begin = a.cells.begin() + static_cast<ptrdiff_t>(first[i]), end = a.cells.begin() + static_cast<ptrdiff_t>(first[i + 1]);
        if (!std::is_sorted(begin, end, bySize)) std::sort(begin, end, bySize);
    }
}

// The export's lines into its working table, in one COPY.
void CopyExportLines(db::PostgresConnection& c, const ExportAllocation& a) {
    std::string text;
    text.reserve(a.lines.size() * 40);
    char number[32];
    for (const ExportLine& line : a.lines) {
        text += std::to_string(line.store);
        text += '\t';
        text += line.code;
        text += '\t';
        text += std::to_string(line.color);
        text += '\t';
        text.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, line.quantity).ptr - number));
        text += '\t';
        text += std::to_string(line.number);
        text += '\n';
    }
    c.CopyIn("COPY allot_export (storeid, cinvcode, colorid, inum, itemno) FROM STDIN", text);
}

// The transfers' size rows on PostgreSQL, where COPY writes a million rows in a fraction of the time INSERT ...
// SELECT takes (a page of rows at a time, not row by row): in their key's order, each transfer's rows together
// at the end of the key.
void CopySizeRows(db::PostgresConnection& c, const ExportAllocation& a) {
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
    std::string text;
    text.reserve(a.cells.size() * 24);
    char number[64];
    for (const size_t r : byTransfer)
        for (size_t cell = a.firstCell[runs[r].second]; cell < a.firstCell[ends[r]]; ++cell) {
            const ExportCell& z = a.cells[cell];
            char* at = number;
            for (const int64_t n : {runs[r].first, a.lines[z.line].number, z.size}) {
                at = std::to_chars(at, number + sizeof number, n).ptr;
                *at++ = '\t';
            }
            text.append(number, static_cast<size_t>(at - number));
            text += z.quantity;
            text += '\n';
        }
    c.CopyIn("COPY adjustds (AdjustId, itemno, sizeid, inum) FROM STDIN", text);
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

    // Goods kept in the receiving store need no transfer. The allocation is read once, summed per goods code,
    // colour and store into a temporary table that the checks and the transfer lines read; it is kept in the
    // transfers' order (store, then goods code and colour), each row numbered as its line will be. A second one
    // gives each store its new transfer. On PostgreSQL the service sums and numbers them from the one read of
    // the allocation that also gives the size rows.
    const bool pg = c.backend() == db::Backend::PostgreSQL;
    const std::string temp = pg ? " ON COMMIT DROP" : "";
    if (!pg)
        for (const char* table : {"temp.allot_export", "temp.allot_transfers"})
            c.Execute(std::string("DROP TABLE IF EXISTS ") + table);
    // The transfers' lines are joined to the goods in memory: with the engine's default working memory a shop's
    // goods would be hashed in batches on disk.
    if (pg) c.Execute("SET LOCAL work_mem = '128MB'");
    c.Execute("CREATE TEMP TABLE allot_export (storeid integer, cinvcode varchar(50), colorid integer, inum double "
              "precision, itemno integer)" + temp);
    c.Execute("CREATE TEMP TABLE allot_transfers (storeid integer PRIMARY KEY, adjustid integer)" + temp);
    // The lines go by goods code as the service orders codes everywhere, byte by byte with the ASCII letters
    // upper-cased (then as spelt), on either engine: neither the database's collation nor a column's case-folding
    // decides it.
    ExportAllocation allocation;
    if (pg) {
        ReadExportAllocation(static_cast<db::PostgresConnection&>(c), orderId, receiving, allocation);
        CopyExportLines(static_cast<db::PostgresConnection&>(c), allocation);
    } else {
        const std::string code = "g.cinvcode COLLATE BINARY";
        const std::string lineOrder = "upper(" + code + "), " + code + ", g.colorid";
        c.Execute("INSERT INTO allot_export (storeid, cinvcode, colorid, inum, itemno) SELECT g.storeid, g.cinvcode, "
                  "g.colorid, g.inum, ROW_NUMBER() OVER (PARTITION BY g.storeid ORDER BY " + lineOrder + ") FROM "
                  "(SELECT a.cinvcode, a.colorid, a.storeid, SUM(a.inum) AS inum FROM allotd a WHERE a.billtype = @t AND "
                  "a.billid = @o AND a.storeid <> @r GROUP BY a.cinvcode, a.colorid, a.storeid) g ORDER BY g.storeid, " +
                      lineOrder,
                  {{"o", orderId}, {"r", receiving}, {"t", kPurchaseOrderKind}});
    }
    // Planned on the table's real size, the joins below seek the allocation once per transfer line.
    if (pg) c.Execute("ANALYZE allot_export");
    const db::ResultSet stores = c.Query("SELECT DISTINCT storeid FROM allot_export ORDER BY storeid");
    const std::set<int64_t> open = OpenStores(c);
    for (const auto& row : stores.rows)
        if (!open.count(row[0].AsInteger())) throw Refusal("分配的仓库不存在或已停用：" + row[0].AsString());
    const db::ResultSet unknown = c.Query(
        "SELECT g.cinvcode FROM (SELECT DISTINCT cinvcode FROM allot_export) g WHERE NOT EXISTS (SELECT 1 FROM "
        "inventory i WHERE i.cInvCode = CAST(g.cinvcode AS citext)) ORDER BY g.cinvcode");
    if (!unknown.rows.empty()) throw Refusal("分配的款号不存在：" + unknown.rows[0][0].AsString());

    if (!stores.rows.empty()) {
        // The transfers made together: their headers in one statement (for up to 500 stores), and which store each
        // one serves in another.
        const std::vector<std::string> codes = ImportedCodes(c, "adjust", "DB", datePart, stores.rows.size());
        constexpr size_t kPerStatement = 500;
        for (size_t begin = 0; begin < codes.size(); begin += kPerStatement) {
            std::string headers = "INSERT INTO adjust (cCode, dDate, cUserName, StoreIDout, StoreIDin, iFlag, "
                                  "iAuditing, CMemo, iNum, iMoney) VALUES ";
            db::Params p{{"d", Value::FromDateTime(today)}, {"u", op.name}, {"out", receiving}, {"memo", kImportedMemo}};
            for (size_t i = begin; i < std::min(codes.size(), begin + kPerStatement); ++i) {
                const std::string n = std::to_string(i - begin);
                headers += (i > begin ? ", (@code" : "(@code") + n + ", @d, @u, @out, @in" + n + ", 0, 0, @memo, 0, 0)";
                p.emplace_back("code" + n, codes[i]);
                p.emplace_back("in" + n, stores.rows[i][0]);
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
        // The allocation just written has no statistics yet: planned as a few rows, each of its million rows
        // would look up its transfer (and each line its goods) through an index. Hashed, they are read once.
        if (pg) c.Execute("SET LOCAL enable_nestloop = off");
        // One line per goods code, colour and store, priced at the goods' tag price. The joins are written in
        // the order they are to run (CROSS JOIN keeps it on SQLite): along the temporary table, seeking the rest.
        c.Execute("INSERT INTO adjustd (AdjustId, itemno, cInvCode, cInvName, ColorID, ColorName, iPrice, iNum, iMoney) "
                  "SELECT m.adjustid, g.itemno, g.cinvcode, i.cInvName, g.colorid, k.Name, COALESCE(i.iInvOPrice, 0), "
                  "g.inum, g.inum * COALESCE(i.iInvOPrice, 0) FROM allot_export g CROSS JOIN allot_transfers m CROSS "
                  "JOIN inventory i LEFT JOIN color k ON k.ColorId = g.colorid WHERE m.storeid = g.storeid AND "
                  "i.cInvCode = CAST(g.cinvcode AS citext)");
        // The size rows: on SQLite each line's sizes found through its key in the allocation, a seek per line and
        // no sort, the rows arriving in the size rows' key order.
        if (pg)
            CopySizeRows(static_cast<db::PostgresConnection&>(c), allocation);
        else
            c.Execute("INSERT INTO adjustds (AdjustId, itemno, sizeid, inum) SELECT m.adjustid, g.itemno, a.sizeid, "
                      "a.inum FROM allot_export g CROSS JOIN allot_transfers m CROSS JOIN allotd a WHERE m.storeid = "
                      "g.storeid AND a.billtype = @t AND a.billid = @o AND a.cinvcode = g.cinvcode AND a.colorid = "
                      "g.colorid AND a.storeid = g.storeid",
                      {{"o", orderId}, {"t", kPurchaseOrderKind}});
        if (pg) c.Execute("SET LOCAL enable_nestloop = on");
        c.Execute("UPDATE adjust SET iNum = (SELECT COALESCE(SUM(d.iNum), 0) FROM adjustd d WHERE d.AdjustId = "
                  "adjust.AdjustId), iMoney = (SELECT COALESCE(" + db::MoneySum("d.iMoney") + ", 0) FROM adjustd d "
                  "WHERE d.AdjustId = adjust.AdjustId) WHERE AdjustId IN (SELECT adjustid FROM allot_transfers)");
    }
    if (!pg)
        for (const char* table : {"temp.allot_export", "temp.allot_transfers"}) c.Execute(std::string("DROP TABLE ") + table);
    c.Execute("UPDATE purorder SET iFlag = @f WHERE PurOrderID = @o", {{"f", kExportedFlag}, {"o", orderId}});
    tx.Commit();
    return Reply()
        .Value("PurchaseID", std::to_string(purchaseId))
        .Value("Transfers", std::to_string(stores.rows.size()));
}

}  // namespace

void RegisterOrders(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    r.Add("DALURL_Allot_Load", LoadAllotment);
    r.Add("DALURL_Allot_Save", SaveAllotment);
    r.Add("DALURL_Allot_Export", ExportToPurchase);
}

}  // namespace procs
