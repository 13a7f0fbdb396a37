/*
 * Registers the master-data routes that touch more than one table: price lists, the customers'
 * yearly targets against their sales, and the refill of sale-line cost prices. A price list is
 * read as its header (ds0) and lines (ds1) and saved the same way: the header is inserted or
 * updated, then every stored line is deleted and the sent lines are inserted again, all in one
 * transaction. The target report runs its queries, then merges plan rows and summed sales in
 * memory under one key per customer and month before sorting by name. The small helpers below turn
 * a missing or null request value into 0, an empty string or a null value.
 */
#include "server/procs/masterlists.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Currency.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "server/db/BulkInsert.h"
#include "server/db/MoneySum.h"
#include "server/documents/BillNumbers.h"
#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/ValueText.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;


TDataPacket Packet(const db::ResultSet& rs) { return TDataPacket(wire::WritePacket(rs)); }

// A missing, null or unparsable-as-null id parameter gives 0.
int64_t IdParam(const Context& ctx) {
    const svc::RequestParam* p = ctx.request.find("id");
    const Value v = p ? wire::ParamValue(FieldType::Integer, p->value) : Value();
    return v.IsNull() ? 0 : v.AsInteger();
}

// Trims spaces only, not tabs; "  A1 " gives b = 2, e = 3 and so "A1", and a text of spaces alone
// gives "".
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string TextOf(TDataSet& ds, const char* field) {
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

Value ValueOf(TDataSet& ds, const char* field) {
    TField* f = ds.FindField(field);
    return f ? f->AsValue() : Value();
}

// ---- price lists: a header and its lines, always read and written together

Reply PriceListGetById(Context& ctx) {
    const int64_t id = IdParam(ctx);
    Reply r;
    r.Table("ds0", Packet(ctx.conn->Query("select * from pricelist where pricelistid = @id", {{"id", id}})));
    r.Table("ds1", Packet(ctx.conn->Query("select * from pricelistd where pricelistid = @id order by itemno",
                                          {{"id", id}})));
    return r;
}

// One incoming line: its goods code already trimmed, the other values kept as they came, nulls
// included.
struct PriceLine {
    std::string code;
    Value discount, price, content;
};

// The lines arrive whole and replace the stored ones; they are numbered 1 to n in the order they came, and the
// operator of a new list is the caller.
Reply PriceListInsertOrUpdate(Context& ctx) {
    bool haveHeader = false;
    int64_t id = 0;
    std::string title;
    Value code, date, memo;
    // Only the first header row counts; haveHeader makes the callback ignore any later rows.
    svc::ForEachRow(ctx.request.packet("ds0", "pricelist"), [&](TDataSet& ds) {
        if (haveHeader) return;
        haveHeader = true;
        const Value key = ValueOf(ds, "pricelistid");
        // A null or empty key means a new list, so its id stays 0.
        id = key.IsNull() || key.AsString().empty() ? 0 : key.AsInteger();
        title = TextOf(ds, "title");
        code = documents::BillNumbers::Trimmed(ValueOf(ds, "ccode"));
        date = ValueOf(ds, "ddate");
        memo = ValueOf(ds, "cmemo");
    });
    if (!haveHeader) throw Refusal("缺少价格清单的表头！", 400);
    if (Trimmed(title).empty()) throw Refusal("清单名称不能为空，请起一个有意义的名称，以便区分不同清单！");
    std::vector<PriceLine> lines;
    svc::ForEachRow(ctx.request.packet("ds1", "pricelistd"), [&](TDataSet& ds) {
        PriceLine line{Trimmed(TextOf(ds, "cinvcode")), ValueOf(ds, "idiscount"), ValueOf(ds, "iprice"),
                       ValueOf(ds, "content")};
        if (line.code.empty()) throw Refusal("款号不能为空！");
        // The discount is a fraction: 0.85 passes, 1.5 is refused, and a null discount is not
        // checked.
        if (!line.discount.IsNull() && line.discount.AsFloat() > 1) throw Refusal("折扣可能输入有误！");
        lines.push_back(std::move(line));
    });

    // The goods-code check, the header write and the line replacement all run inside this
    // transaction, which is committed only once the last line is inserted.
    db::Transaction tx(*ctx.conn);
    // every code must name goods: one read of the codes instead of a query per line
    if (!lines.empty()) {
        // Every goods code is read once into a map, and each trimmed line code must match a stored
        // code exactly.
        std::map<std::string, bool> known;
        for (const auto& row : ctx.conn->Query("select cInvCode from inventory").rows)
            if (!row[0].IsNull()) known[row[0].AsString()] = true;
        for (const auto& l : lines)
            if (!known.count(l.code)) throw Refusal("款号“" + l.code + "”不存在！");
    }
    const db::Params head{{"c", code}, {"t", title}, {"d", date}, {"m", memo}};
    documents::BillNumbers::RefuseStored(*ctx.conn, "pricelist", code, id);
    if (id == 0) {
        db::Params p = head;
        p.emplace_back("u", ctx.op ? Value(ctx.op->name) : Value());
        id = ctx.conn->Insert("insert into pricelist (ccode, title, ddate, cmemo, cusername) values (@c, @t, @d, @m, @u)",
                              p, "pricelistid");
    } else {
        db::Params p = head;
        p.emplace_back("id", id);
        // No updated row means the list was removed since the client read it.
        if (ctx.conn->Execute("update pricelist set ccode = @c, title = @t, ddate = @d, cmemo = @m where pricelistid = @id",
                              p) == 0)
            throw Refusal("价格清单不存在，可能已被删除！");
        // Old lines go so the sent lines replace them whole rather than merging with them.
        ctx.conn->Execute("delete from pricelistd where pricelistid = @id", {{"id", id}});
    }
    std::vector<std::vector<Value>> rows;
    rows.reserve(lines.size());
    // Numbering restarts on every save: three sent lines become items 1, 2 and 3, whatever numbers
    // they had before.
    int64_t item = 0;
    for (auto& l : lines)
        rows.push_back({Value(id), Value(++item), Value(std::move(l.code)), std::move(l.discount), std::move(l.price),
                        std::move(l.content)});
    db::InsertRows(*ctx.conn, "pricelistd", {"pricelistid", "itemno", "cinvcode", "idiscount", "iprice", "content"}, rows);
    tx.Commit();
    // The id is returned for new and updated lists alike, so the client learns the key of a list
    // it just created.
    return Reply().Value("id", std::to_string(id));
}

// A list that a store sells by stays.
Reply PriceListDeleteById(Context& ctx) {
    const int64_t id = IdParam(ctx);
    db::Transaction tx(*ctx.conn);
    // The refusal names the store with the lowest StoreId among those that use the list.
    auto stores = ctx.conn->Query("select cStoName from store where pricelistid = @id order by StoreId", {{"id", id}});
    if (!stores.rows.empty())
        throw Refusal("该价格清单已被仓库“" + stores.rows[0][0].AsString() + "”使用，不能删除！");
    // Lines are deleted before their header.
    ctx.conn->Execute("delete from pricelistd where pricelistid = @id", {{"id", id}});
    ctx.conn->Execute("delete from pricelist where pricelistid = @id", {{"id", id}});
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- the customers' monthly targets of a year against what was sold to them

Reply CustomerTask(Context& ctx, const svc::ProcArgs& a) {
    // A customer of 0 drops the customer filter, so the report covers every customer.
    const int64_t customer = a.Int("@CustomerId");
    const int64_t year = a.Int("@Year");
    if (year < 1900 || year > 9999) throw Refusal("年份不正确！", 400);
    const std::string only = customer ? " and x.CustomerId = @c" : "";
    db::Params p{{"y", year}};
    if (customer) p.emplace_back("c", customer);

    struct Figures {
        double planNum = 0, doneNum = 0;
        Currency planMoney, doneMoney;
    };
    // Plan rows and sales land in the same entry under (customer, month); a month with sales but
    // no plan still gets a row, with plan figures of 0.
    std::map<std::pair<int64_t, int>, Figures> months;
    for (const auto& row : ctx.conn->Query("select x.CustomerId, x.PlanMonth, x.PlanNum, x.PlanMoney from customerplan x "
                                           "where x.PlanYear = @y" + only, p).rows) {
        Figures& f = months[{row[0].AsInteger(), static_cast<int>(row[1].AsInteger())}];
        f.planNum += row[2].IsNull() ? 0 : row[2].AsFloat();
        f.planMoney += row[3].AsCurrency();
    }
    // the sales of the year, summed per customer and day; the month is taken here, alike on every backend
    db::Params sp{{"from", Value::FromDateTime(EncodeDate(static_cast<int>(year), 1, 1))},
                  {"to", Value::FromDateTime(EncodeDate(static_cast<int>(year) + 1, 1, 1))}};
    // The sales window runs from 1 January of the year up to, but not including, 1 January of the
    // next.
    if (customer) sp.emplace_back("c", customer);
    // quantities are kept per size, amounts per line
    const std::string from = " from sell h join customer x on x.CustomerId = h.CustomerID ";
    const std::string when = " where h.dDate >= @from and h.dDate < @to" + only + " group by x.CustomerId, h.dDate";
    const std::string quantities = "select x.CustomerId, h.dDate, sum(s.inum)" + from +
                                   "join sellds s on s.SellId = h.SellId" + when;
    const std::string amounts = "select x.CustomerId, h.dDate, " + db::MoneySum("d.iMoney") + from +
                                "join selld d on d.SellId = h.SellId" + when;
    // Two passes: quantities come from the size table and amounts from the line table, each summed
    // in its own query.
    for (const bool money : {false, true})
        for (const auto& row : ctx.conn->Query(money ? amounts : quantities, sp).rows) {
            // Days with no date or no sum add nothing.
            if (row[1].IsNull() || row[2].IsNull()) continue;
            Figures& f = months[{row[0].AsInteger(), DecodeDate(row[1].AsDateTime()).month}];
            if (money) f.doneMoney += row[2].AsCurrency();
            else f.doneNum += row[2].AsFloat();
        }
    // A customer whose short name is null gets "", and so does a key with no customer row, since
    // names[] inserts it.
    std::map<int64_t, std::string> names;
    for (const auto& row : ctx.conn->Query("select CustomerId, cCusShortName from customer").rows)
        names[row[0].AsInteger()] = row[1].IsNull() ? std::string() : row[1].AsString();

    db::ResultSet rs;
    rs.columns = {{"CCusShortName", FieldType::String, 50}, {"PlanMonth", FieldType::Integer, 0},
                  {"PlanNum", FieldType::Float, 0},         {"DoneNum", FieldType::Float, 0},
                  {"PlanMoney", FieldType::Float, 0},       {"DoneMoney", FieldType::Float, 0}};
    std::vector<std::pair<std::pair<std::string, int>, const Figures*>> order;
    for (const auto& [key, f] : months) order.push_back({{names[key.first], key.second}, &f});
    // Sorted by name, then month; the stable sort keeps customers that share a name in the id
    // order the map gave them.
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [key, f] : order)
        rs.rows.push_back({Value(key.first), Value(int64_t(key.second)), Value(f->planNum), Value(f->doneNum),
                           Value(f->planMoney), Value(f->doneMoney)});
    return Reply().Table("ds0", Packet(rs));
}

// ---- the sale lines' cost prices taken from the goods records: all of them (0), or only the missing ones (1)

Reply RefillCostPrices(Context& ctx, const svc::ProcArgs& a) {
    // Flag 1 refills only missing prices; any other value refills every line.
    const bool onlyMissing = a.Int("@Flag") == 1;
    const std::string cost = "(select g.iInvCPrice from inventory g where g.cInvCode = selld.cInvCode)";
    // Only lines whose goods exist and have a cost price change; the rest keep what they have.
    std::string sql = "update selld set iCPrice = " + cost + " where exists (select 1 from inventory g where g.cInvCode = selld.cInvCode and g.iInvCPrice is not null)";
    // Missing means null or 0.
    if (onlyMissing) sql += " and coalesce(iCPrice, 0) = 0";
    const int64_t changed = ctx.conn->Execute(sql);   // in the procedure's own transaction
    // The number of updated lines is returned as text.
    return Reply().Value("ReturnValue", std::to_string(changed));
}

}  // namespace

// Reading a price list needs no right; saving and deleting need the price-list right.
void RegisterMasterLists(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    r.Add("DALURL_PriceList_GetById", PriceListGetById);
    r.Add("DALURL_PriceList_InsertOrUpdate", PriceListInsertOrUpdate, {rights::PriceLists});
    r.Add("DALURL_PriceList_DeleteById", PriceListDeleteById, {rights::PriceLists});
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_CustomerTask", {{"@CustomerId", FieldType::Integer}, {"@Year", FieldType::Integer}}, true, {},
               CustomerTask});
    // the repair tool (right 1), also reached from the cost-method dialog (right 4)
    procs.Add({"usp_core_refillCPrice", {{"@Flag", FieldType::Integer}}, false, {rights::Users, rights::CostPriceMethod}, RefillCostPrices});
}

}  // namespace procs
