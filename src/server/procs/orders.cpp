#include "server/procs/orders.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "bills/BillKind.h"
#include "server/documents/BillNumbers.h"
#include "server/documents/BillRules.h"
#include "server/documents/RouteHelpers.h"
#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

using documents::BillAction;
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

// The order, locked for the rest of the transaction, in a state that may still be allocated: not exported
// (unless option 11 is on), not audited, its month open.
void CheckOrder(db::Connection& c, int64_t orderId) {
    const auto state = BillRules::Load(c, PurOrderKind(), orderId);
    if (!state) throw Refusal("采购订单不存在，可能已被删除！");
    BillRules::Check(c, *state, BillAction::Save);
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

struct Cell {
    int64_t store = 0, size = 0;
    double num = 0;
};

std::vector<Cell> ReadCells(const TDataPacket& packet) {
    std::vector<Cell> cells;
    std::set<std::pair<int64_t, int64_t>> seen;
    svc::ForEachRow(packet, [&](TDataSet& ds) {
        TField* store = ds.FindField("storeid");
        TField* size = ds.FindField("sizeid");
        TField* num = ds.FindField("inum");
        if (!store || !size || !num) throw Refusal("分配数据缺少 storeid、sizeid 或 inum！", 400);
        if (store->IsNull() || size->IsNull() || num->IsNull()) throw Refusal("分配数据不完整！", 400);
        Cell cell{store->AsInteger(), size->AsInteger(), num->AsFloat()};
        if (!std::isfinite(cell.num)) throw Refusal("分配数量不正确！", 400);
        if (!seen.emplace(cell.store, cell.size).second) throw Refusal("分配数据重复：同一仓库的同一尺码出现两次！", 400);
        cells.push_back(cell);
    });
    return cells;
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

// Refuses a store, size or order line the allocation names that does not exist.
void CheckCellReferences(db::Connection& c, int64_t orderId, const std::string& code, int64_t color,
                         const std::vector<Cell>& cells) {
    if (c.Query("SELECT 1 FROM purorderd WHERE PurOrderID = @o AND cInvCode = @c AND ColorID = @k LIMIT 1",
                {{"o", orderId}, {"c", code}, {"k", color}})
            .rows.empty())
        throw Refusal("该款号和颜色不在采购订单中：" + code);
    const std::set<int64_t> stores = OpenStores(c), sizes = Ids(c, "SELECT SizeId FROM SizeTable");
    for (const Cell& cell : cells) {
        if (!stores.count(cell.store)) throw Refusal("仓库不存在或已停用：" + std::to_string(cell.store));
        if (!sizes.count(cell.size)) throw Refusal("尺码不存在：" + std::to_string(cell.size));
    }
}

// PostgreSQL takes a line's cells as three arrays in one statement: a line of 200 stores x 10 sizes is then
// one short statement to parse and plan instead of ten with 600 parameters each.
void InsertCellsAsArrays(db::Connection& c, const db::Params& key, const std::vector<Cell>& cells) {
    if (cells.empty()) return;
    std::string stores = "{", sizes = "{", nums = "{";
    char number[32];
    for (const Cell& cell : cells) {
        stores.append(std::to_string(cell.store)).push_back(',');
        sizes.append(std::to_string(cell.size)).push_back(',');
        std::snprintf(number, sizeof number, "%.17g,", cell.num);
        nums.append(number);
    }
    for (std::string* list : {&stores, &sizes, &nums}) list->back() = '}';   // in place of the last comma
    db::Params p = key;
    p.emplace_back("s", stores);
    p.emplace_back("z", sizes);
    p.emplace_back("n", nums);
    c.Execute("INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) SELECT @t, @b, @c, "
              "@k, u.s, u.z, u.n FROM unnest(CAST(@s AS integer[]), CAST(@z AS integer[]), CAST(@n AS double "
              "precision[])) AS u(s, z, n)",
              p);
}

Reply SaveAllotment(Context& ctx) {
    documents::Require(ctx, rights::PurchaseOrderAllot);
    CheckBillType(ctx);
    const int64_t orderId = IntValue(ctx, "billid"), color = IntValue(ctx, "colorid");
    const std::string code = ctx.request.value("cinvcode");
    const std::vector<Cell> cells = ReadCells(ctx.request.packet("ds0"));
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    CheckOrder(c, orderId);
    CheckCellReferences(c, orderId, code, color, cells);
    const db::Params key{{"t", kPurchaseOrderKind}, {"b", orderId}, {"c", code}, {"k", color}};
    c.Execute("DELETE FROM allotd WHERE billtype = @t AND billid = @b AND cinvcode = @c AND colorid = @k", key);
    if (c.backend() == db::Backend::PostgreSQL) {
        InsertCellsAsArrays(c, key, cells);
        tx.Commit();
        return Reply().Value("ReturnValue", "ok");
    }
    constexpr size_t kPerStatement = 200;
    for (size_t begin = 0; begin < cells.size(); begin += kPerStatement) {
        std::string sql = "INSERT INTO allotd (billtype, billid, cinvcode, colorid, storeid, sizeid, inum) VALUES ";
        db::Params p = key;
        for (size_t i = begin; i < std::min(cells.size(), begin + kPerStatement); ++i) {
            const std::string n = std::to_string(i - begin);
            sql += std::string(i == begin ? "" : ", ") + "(@t, @b, @c, @k, @s" + n + ", @z" + n + ", @n" + n + ")";
            p.emplace_back("s" + n, cells[i].store);
            p.emplace_back("z" + n, cells[i].size);
            p.emplace_back("n" + n, cells[i].num);
        }
        c.Execute(sql, p);
    }
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- export

std::string ImportedCode(db::Connection& c, const char* prefix, const std::string& datePart) {
    std::string n = std::to_string(documents::BillNumbers::Next(c, prefix, datePart));
    if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
    return prefix + datePart + n + kImported;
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
        "SELECT cCode, BillTypeId, VendorID, iNum, iMoney FROM purorder WHERE PurOrderID = @o", {{"o", orderId}});
    const auto& o = order.rows.at(0);

    const int64_t purchaseId = c.Insert(
        "INSERT INTO purchase (cCode, dDate, cUserName, BillTypeId, VendorID, iNum, iMoney, StoreID, iFlag, iPay, "
        "iAuditing, CMemo, OrderCCode) VALUES (@code, @d, @u, @bt, @v, @n, @m, @s, 0, 1, 0, @memo, @order)",
        {{"code", ImportedCode(c, "CR", datePart)}, {"d", Value::FromDateTime(today)}, {"u", op.name}, {"bt", o[1]}, {"v", o[2]},
         {"n", o[3]}, {"m", o[4]}, {"s", receiving}, {"memo", kImportedMemo}, {"order", o[0]}},
        "PurchaseID");
    const db::Params ids{{"p", purchaseId}, {"o", orderId}};
    c.Execute("INSERT INTO purchased (PurchaseID, itemno, cInvCode, cInvName, ColorID, ColorName, iNum, iPrice, "
              "iMoney) SELECT @p, itemno, cInvCode, cInvName, ColorID, ColorName, iNum, iPrice, iMoney FROM purorderd "
              "WHERE PurOrderID = @o",
              ids);
    c.Execute("INSERT INTO purchaseds (PurchaseID, itemno, sizeid, inum) SELECT @p, itemno, sizeid, inum FROM "
              "purorderds WHERE PurOrderID = @o",
              ids);

    // Goods kept in the receiving store need no transfer. The allocation's stores and goods are read as
    // distinct values (its key leads with the goods, so those come in key order) and checked once each.
    const db::Params allot{{"o", orderId}, {"r", receiving}, {"t", kPurchaseOrderKind}};
    const std::string allotWhere = " WHERE a.billtype = @t AND a.billid = @o AND a.storeid <> @r";
    // An allocation is written line by line, often faster than the engine refreshes its row counts; planned
    // on stale counts of a few rows, the joins below would scan the allocation once per transfer line.
    if (c.backend() == db::Backend::PostgreSQL) c.Execute("ANALYZE allotd");
    const db::ResultSet stores =
        c.Query("SELECT DISTINCT a.storeid FROM allotd a" + allotWhere + " ORDER BY a.storeid", allot);
    const std::set<int64_t> open = OpenStores(c);
    for (const auto& row : stores.rows)
        if (!open.count(row[0].AsInteger())) throw Refusal("分配的仓库不存在或已停用：" + row[0].AsString());
    const db::ResultSet unknown = c.Query(
        "SELECT g.cinvcode FROM (SELECT DISTINCT a.cinvcode FROM allotd a" + allotWhere +
            ") g WHERE NOT EXISTS (SELECT 1 FROM inventory i WHERE i.cInvCode = g.cinvcode)",
        allot);
    if (!unknown.rows.empty()) throw Refusal("分配的款号不存在：" + unknown.rows[0][0].AsString());

    if (!stores.rows.empty()) {
        // Store -> its new transfer, as a table the set-wise inserts below join; ids rise with the stores.
        std::string map;
        db::Params mapParams = allot;
        int n = 0;
        for (const auto& row : stores.rows) {
            const int64_t store = row[0].AsInteger();
            const int64_t adjustId = c.Insert(
                "INSERT INTO adjust (cCode, dDate, cUserName, StoreIDout, StoreIDin, iFlag, iAuditing, CMemo, iNum, "
                "iMoney) VALUES (@code, @d, @u, @out, @in, 0, 0, @memo, 0, 0)",
                {{"code", ImportedCode(c, "DB", datePart)}, {"d", Value::FromDateTime(today)}, {"u", op.name}, {"out", receiving},
                 {"in", store}, {"memo", kImportedMemo}},
                "AdjustId");
            const std::string k = std::to_string(n++);
            map += (map.empty() ? "SELECT CAST(@ms" : " UNION ALL SELECT CAST(@ms") + k + " AS INTEGER) AS storeid, CAST(@ma" + k +
                   " AS INTEGER) AS adjustid";
            mapParams.emplace_back("ms" + k, store);
            mapParams.emplace_back("ma" + k, adjustId);
        }
        const std::string withMap = "WITH m AS (" + map + ") ";
        // One line per goods code, colour and store, summed in the key's order; lines numbered from 1 per
        // transfer in goods code and colour order.
        c.Execute(withMap +
                      "INSERT INTO adjustd (AdjustId, itemno, cInvCode, cInvName, ColorID, ColorName, iPrice, iNum, "
                      "iMoney) SELECT m.adjustid, ROW_NUMBER() OVER (PARTITION BY m.adjustid ORDER BY g.cinvcode, "
                      "g.colorid), g.cinvcode, i.cInvName, g.colorid, k.Name, COALESCE(i.iInvOPrice, 0), g.inum, "
                      "g.inum * COALESCE(i.iInvOPrice, 0) FROM (SELECT a.cinvcode, a.colorid, a.storeid, SUM(a.inum) "
                      "AS inum FROM allotd a" +
                      allotWhere +
                      " GROUP BY a.cinvcode, a.colorid, a.storeid) g JOIN m ON m.storeid = g.storeid JOIN inventory "
                      "i ON i.cInvCode = g.cinvcode LEFT JOIN color k ON k.ColorId = g.colorid",
                  mapParams);
        // The new lines' counts as well, or the join below is planned for a handful of lines.
        if (c.backend() == db::Backend::PostgreSQL) c.Execute("ANALYZE adjustd");
        // Size rows found through each new line's key in the allocation: a seek per line and no sort of the
        // allocation; transfers in rising ids, lines by their key, so rows arrive in the size rows' key order.
        c.Execute(withMap +
                      "INSERT INTO adjustds (AdjustId, itemno, sizeid, inum) SELECT d.AdjustId, d.itemno, a.sizeid, "
                      "a.inum FROM m JOIN adjustd d ON d.AdjustId = m.adjustid JOIN allotd a ON a.billtype = @t AND "
                      "a.billid = @o AND a.cinvcode = d.cInvCode AND a.colorid = d.ColorID AND a.storeid = m.storeid",
                  mapParams);
        c.Execute(withMap +
                      "UPDATE adjust SET iNum = (SELECT COALESCE(SUM(d.iNum), 0) FROM adjustd d WHERE d.AdjustId = "
                      "adjust.AdjustId), iMoney = (SELECT COALESCE(SUM(d.iMoney), 0) FROM adjustd d WHERE d.AdjustId = "
                      "adjust.AdjustId) WHERE AdjustId IN (SELECT adjustid FROM m)",
                  mapParams);
    }
    c.Execute("UPDATE purorder SET iFlag = 3 WHERE PurOrderID = @o", {{"o", orderId}});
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
