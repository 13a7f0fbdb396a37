#include "server/procs/customers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <iterator>
#include <set>
#include <stdexcept>
#include <strings.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "server/db/MoneySum.h"
#include "server/http/HttpService.h"
#include "server/procs/ReceiptRows.h"
#include "server/procs/ReportCriteria.h"
#include "server/procs/salesdocs.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/ValueText.h"
#include "core/Rights.h"

namespace procs {

using report::As;
using svc::Context;
using svc::Refusal;
using svc::Reply;

namespace {

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
// A stored amount or a sum of them as exact money (null: nothing).
Currency Money(const Value& v) { return v.AsCurrency(); }

const char* const kOpeningSql =
    "select a.EndDate, d.IEMoney from CusAccount a join cusaccountd d on d.cusaccountid = a.cusaccountid "
    "where a.isclosed = 1 and d.CustomerId = @c%BEFORE% order by a.EndDate desc, a.cusaccountid desc";

std::string Quoted(const char* column) { return std::string("x.\"") + column + "\""; }

// An account period closes through its end date, the whole day: a bill at 15:00 of that day lies inside it.
// Moments are compared with the midnight after that day, written in SQL for a column or parameter holding the
// end date, or worked out here for a stored one.
std::string DayAfter(const db::Connection& c, const std::string& endDate) {
    return c.backend() == db::Backend::PostgreSQL ? "(date_trunc('day', " + endDate + ") + interval '1 day')"
                                                  : "datetime(date(" + endDate + "), '+1 day')";
}
Value DayAfter(const Value& endDate) { return Value::FromDateTime(DateOf(endDate.AsDateTime()) + 1); }
// A period closed through the day before this moment's own day ends at or before the moment.
Value DayOf(const Value& moment) { return Value::FromDateTime(DateOf(moment.AsDateTime())); }

const std::string kOwed = Quoted("ISellMoney") + " - " + Quoted("ISellBackMoney") + " - " + Quoted("IMoney");

}  // namespace

namespace {

// The columns of a movement after its customer and date, in the order CustomerMovements answers them.
const char* const kMoveColumns[] = {"BillId",     "ord",        "bt",           "ddate",      "ccode",  "CSummary",
                                    "ISellMoney", "ISellBackMoney", "IMoney",   "ICashMoney", "IBankMoney",
                                    "CBankName",  "ITicketMoney", "ICardMoney", "IPileMoney", "cUserName", "iNum"};
// The money among them, summed exactly (db::MoneySum).
bool IsMoneyColumn(const std::string& column) {
    for (const char* money : {"ISellMoney", "ISellBackMoney", "IMoney", "ICashMoney", "IBankMoney", "ITicketMoney",
                              "ICardMoney", "IPileMoney"})
        if (column == money) return true;
    return false;
}

// One kind of movement read from its own table: the table with its alias, the rows that count, and the
// expression of each column of kMoveColumns written on that alias. `counts` is what makes a stored row a
// movement; the amounts are the row's whatever its state, so that a bill's own figures come from them too.
struct MovePart {
    std::string alias, from, counts;
    std::vector<std::string> values;
    std::string Of(const char* column) const {
        for (size_t i = 0; i < std::size(kMoveColumns); ++i)
            if (std::string(kMoveColumns[i]) == column) return values[i];
        throw std::logic_error(std::string("no movement column ") + column);
    }
    // What the row adds to what the customer owes.
    std::string Owed() const {
        std::string owed = Of("ISellMoney");
        for (const char* less : {"ISellBackMoney", "IMoney"})
            if (const std::string v = Of(less); v != "0") owed = owed == "0" ? "-1 * (" + v + ")" : owed + " - (" + v + ")";
        return owed;
    }
};

enum MoveKind { kSaleMoves, kReturnMoves, kReceiptMoves };

// A sale owes its goods after the whole-bill discount, to the fen, and its freight; a return takes back its
// goods and freight. A receipt is counted with the document it was taken for: a sale's receipt and its goods
// move the account together, once the sale is audited, so that a paid sale waiting for its audit leaves the
// customer neither in debt nor in credit (a walk-in customer's unaudited takings are no one's credit).
std::vector<MovePart> MoveParts() {
    const std::string sale = "round(cast(h.iMoney * coalesce(h.ITotalDiscount, 1) as numeric), 2) + coalesce(h.IYF, 0)";
    const std::string back = "h.iMoney + coalesce(h.IYF, 0)";
    const std::string sign = "(case when r.RecieveType = '退款' then -1 else 1 end)";
    const auto tender = [&](const char* column) { return sign + " * coalesce(r." + column + ", 0)"; };
    return {
        {"h", "sell h", "h.iAuditing = 1 and h.CustomerID is not null",
         {"h.SellId", "1", "'销售单'", "h.dDate", "h.cCode", "h.CMemo", sale, "0", "0", "0", "0", "null", "0", "0", "0",
          "h.cUserName", "h.iNum"}},
        {"h", "sellback h", "h.iAuditing = 1 and h.CustomerID is not null",
         {"h.SellBackID", "1", "'销售退货'", "h.dDate", "h.cCode", "h.CMemo", "0", back, "0", "0", "0", "null", "0", "0", "0",
          "h.cUserName", "-1 * h.iNum"}},
        {"r", "recieve r left join sell rs on rs.SellId = r.SID left join sellback rb on rb.SellBackID = r.SBID",
         "r.IAuditing = 1 and r.CustomerID is not null and (coalesce(r.SID, 0) <= 0 or rs.iAuditing = 1) and "
         "(coalesce(r.SBID, 0) <= 0 or rb.iAuditing = 1)",
         {"r.RecieveID", "1", "case when r.RecieveType = '退款' then '退款' else '收款' end", "r.dDate", "r.cCode", "r.CSummary",
          "0", "0", tender("IMoney"), tender("ICashMoney"), tender("IBankMoney"), "r.cBankName",
          tender("ITicketMoney"), tender("ICardMoney"), tender("IPileMoney"), "r.cUserName", "0"}},
    };
}

// The condition written on "h." rewritten on the part's own alias.
std::string OnAlias(std::string condition, const std::string& alias) {
    if (alias != "h")
        for (size_t at; (at = condition.find("h.")) != std::string::npos;) condition.replace(at, 2, alias + ".");
    return condition;
}

}  // namespace

std::string CustomerMovements(const std::string& customerCondition) {
    std::string sql;
    for (const MovePart& part : MoveParts()) {
        sql += sql.empty() ? "select " : " union all select ";
        sql += part.alias + ".CustomerID" + As("cid");
        for (size_t i = 0; i < part.values.size(); ++i) sql += ", " + part.values[i] + As(kMoveColumns[i]);
        sql += " from " + part.from + " where " + part.counts + OnAlias(customerCondition, part.alias);
    }
    return sql;
}

Currency CustomerOwes(db::Connection& c, int64_t customerId, const Value& before) {
    db::Params p{{"c", customerId}};
    if (!before.IsNull()) {
        p.emplace_back("before", before);
        p.emplace_back("beforeday", DayOf(before));
    }
    std::string opening = kOpeningSql;
    opening.replace(opening.find("%BEFORE%"), 8, before.IsNull() ? "" : " and a.EndDate < @beforeday");
    const db::ResultSet period = c.Query(opening, p);
    Currency owes;
    std::string after;
    if (!period.rows.empty()) {
        owes = Money(period.rows[0][1]);
        after = " and x.\"ddate\" >= @since";
        p.emplace_back("since", DayAfter(period.rows[0][0]));
    }
    if (!before.IsNull()) after += " and x.\"ddate\" < @before";
    const db::ResultSet moves = c.Query("select " + db::MoneySum(kOwed) + " from (" +
                                            CustomerMovements(" and h.CustomerID = @c") + ") x where 1 = 1" + after,
                                        p);
    return owes + (moves.rows.empty() ? Currency() : Money(moves.rows[0][0]));
}

BillOnAccount BillMovement(db::Connection& c, bool sale, int64_t id) {
    const std::vector<MovePart> parts = MoveParts();
    const MovePart& bill = parts[sale ? kSaleMoves : kReturnMoves];
    const MovePart& receipts = parts[kReceiptMoves];
    BillOnAccount m;
    const db::ResultSet goods =
        c.Query("select " + bill.Owed() + " from " + bill.from + " where " + bill.Of("BillId") + " = @id", {{"id", id}});
    if (!goods.rows.empty()) m.goods = Money(goods.rows[0][0]);
    const db::ResultSet paid = c.Query("select " + db::MoneySum("r.IMoney") + " from " + receipts.from +
                                           " where r.IAuditing = 1 and r." + (sale ? "SID" : "SBID") + " = @id",
                                       {{"id", id}});
    if (!paid.rows.empty()) m.received = Money(paid.rows[0][0]);
    return m;
}

namespace {

using svc::ProcParam;
const FieldType kDate = FieldType::DateTime, kInt = FieldType::Integer, kFlag = FieldType::Boolean;

// ---- the receivables summary and the customer statement

// The figure each customer owed at the end of its last account period closed before the moment (null: the
// last of all), as CustomerOwes takes it: the latest end, and of two on one end the later period.
std::map<int64_t, Currency> ClosedOwing(db::Connection& c, const Value& before) {
    db::Params p;
    std::string sql = "select d.CustomerId, d.IEMoney from CusAccount a join cusaccountd d on d.cusaccountid = "
                      "a.cusaccountid where a.isclosed = 1";
    if (!before.IsNull()) {
        sql += " and a.EndDate < @before";
        p.emplace_back("before", DayOf(before));
    }
    std::map<int64_t, Currency> owing;
    for (const auto& r : c.Query(sql + " order by d.CustomerId, a.EndDate desc, a.cusaccountid desc", p).rows)
        if (!r[0].IsNull()) owing.try_emplace(r[0].AsInteger(), Money(r[1]));
    return owing;
}

// One customer per row: the balance at the start of the period and at its end (each the one reckoning above),
// and the period's sales, returns and receipts by tender. Each kind of movement is summed per customer in its
// own table, by three selects that each do only their own work: the period's figures from its rows; the sum
// owed by the rows before it; and, for a customer with a closed account period, the rows up to that period's
// end taken back out again (the balance counts on from the last closing). A movement before the period is
// thus read for one sum, not held against the period's dozen and the closings: two years of retail sales are
// a few hundred thousand rows. Money is summed exactly, and the balances are added up here as exact money.
Reply ReceivablesSummary(Context& ctx, const report::Args& a) {
    const report::Period p = report::ReadPeriod(a.Get("@Begin"), a.Get("@End"));
    db::Connection& c = *ctx.conn;
    db::Params params{{"b", p.begin.IsNull() ? Value::FromDateTime(0) : p.begin}};
    params.emplace_back("bd", DayOf(params[0].second));
    if (!p.end.IsNull()) params.emplace_back("e", p.end);
    static const char* const kSummed[] = {"ISellMoney", "ISellBackMoney", "IMoney",     "ICashMoney", "IBankMoney",
                                          "CBankName",  "ITicketMoney",   "ICardMoney", "IPileMoney", "iNum"};
    const auto isText = [](const char* column) { return std::string(column) == "CBankName"; };
    const auto sum = [](const std::string& column, const std::string& v) {
        return IsMoneyColumn(column) ? db::MoneySum(v) : "sum(" + v + ")";
    };
    // The period's columns left out of a select: nothing to sum there.
    std::string none;
    for (const char* column : kSummed) none += std::string(", ") + (isText(column) ? "null" : "0") + As(column);
    // Each customer's last closing before the period and before its end. Its movements are read from the few
    // closings on: a cross join keeps SQLite from reading every movement to look for a closing.
    const std::string closings =
        "(select d.CustomerId as cid, max(case when a.EndDate < @bd then a.EndDate end) as EndBefore, max(a.EndDate) "
        "as EndAtEnd from CusAccount a join cusaccountd d on d.cusaccountid = a.cusaccountid where a.isclosed = 1" +
        std::string(p.end.IsNull() ? "" : " and a.EndDate < @e") + " group by d.CustomerId) k";
    const std::string endBefore = DayAfter(c, "k.EndBefore");
    std::string sums;
    const auto add = [&](const std::string& select) { sums += (sums.empty() ? "" : " union all ") + select; };
    for (const MovePart& part : MoveParts()) {
        const std::string at = part.alias + ".dDate", customer = part.alias + ".CustomerID";
        const std::string owed = part.Owed();
        const std::string groupBy = " group by " + customer;
        std::string period = "select " + customer + As("cid");
        for (const char* column : kSummed) {
            const std::string v = part.Of(column);
            period += ", " + (v == "0" || v == "null" ? v : isText(column) ? "max(" + v + ")" : sum(column, v)) + As(column);
        }
        add(period + ", 0" + As("OwedBefore") + ", 0" + As("OwedAfter") + " from " + part.from + " where " + part.counts +
            " and " + at + " >= @b" + (p.end.IsNull() ? "" : " and " + at + " < @e") + groupBy);
        add("select " + customer + As("cid") + none + ", " + db::MoneySum(owed) + As("OwedBefore") + ", 0" +
            As("OwedAfter") + " from " + part.from + " where " + part.counts + " and " + at + " < @b" + groupBy);
        add("select " + customer + As("cid") + none + ", -1 * " +
            db::MoneySum("case when " + at + " < " + endBefore + " then " + owed + " else 0 end") + As("OwedBefore") +
            ", -1 * " + db::MoneySum("case when k.EndBefore is null or " + at + " >= " + endBefore + " then " + owed + " else 0 end") +
            As("OwedAfter") + " from " + closings + " cross join " + part.from + " where " + customer +
            " = k.cid and " + at + " < " + DayAfter(c, "k.EndAtEnd") + " and " + part.counts + groupBy);
    }
    const auto x = [&](const char* column) {
        return "coalesce(" + sum(column, std::string("x.\"") + column + "\"") + ", 0)";
    };
    std::string columns = "cu.CustomerId" + As("CustomerID") + ", cu.cCusShortName" + As("CCusShortName") + ", 0" +
                          As("IBMoney");
    for (const char* column : kSummed) {
        if (isText(column)) columns += ", max(x.\"CBankName\")" + As(column);
        else {
            if (std::string(column) == "iNum") columns += ", 0" + As("IEMoney");
            columns += ", " + x(column) + As(column);
        }
    }
    columns += ", " + x("OwedBefore") + As("OwedBefore") + ", " + x("OwedAfter") + As("OwedAfter");
    const std::string sql =
        "select " + columns + " from customer cu left join (" + sums + ") x on x.\"cid\" = cu.CustomerId" +
        " where x.\"cid\" is not null or exists (select 1 from cusaccountd d join CusAccount a on a.cusaccountid = "
        "d.cusaccountid where a.isclosed = 1 and d.CustomerId = cu.CustomerId" +
        (p.end.IsNull() ? std::string() : std::string(" and a.EndDate < @e")) +
        ") group by cu.CustomerId, cu.cCusShortName order by cu.cCusShortName, cu.CustomerId";
    db::ResultSet rs = c.Query(sql, params);
    const int opening = rs.ColumnIndex("IBMoney"), closing = rs.ColumnIndex("IEMoney");
    const int owedBefore = rs.ColumnIndex("OwedBefore"), owedAfter = rs.ColumnIndex("OwedAfter");
    const int sold = rs.ColumnIndex("ISellMoney"), back = rs.ColumnIndex("ISellBackMoney"), paid = rs.ColumnIndex("IMoney");
    rs.columns[opening].type = rs.columns[closing].type = FieldType::Float;
    const std::map<int64_t, Currency> closedBefore = p.begin.IsNull() ? std::map<int64_t, Currency>() : ClosedOwing(c, p.begin);
    const std::map<int64_t, Currency> closedAtEnd = ClosedOwing(c, p.end);
    const auto owing = [](const std::map<int64_t, Currency>& closed, int64_t customer) {
        const auto it = closed.find(customer);
        return it == closed.end() ? Currency() : it->second;
    };
    for (auto& row : rs.rows) {
        const int64_t customer = row[0].AsInteger();
        row[opening] = Value(p.begin.IsNull() ? Currency() : owing(closedBefore, customer) + Money(row[owedBefore]));
        row[closing] = Value(owing(closedAtEnd, customer) + Money(row[owedBefore]) + Money(row[owedAfter]) +
                             Money(row[sold]) - Money(row[back]) - Money(row[paid]));
        row.resize(static_cast<size_t>(owedBefore));
    }
    rs.columns.resize(static_cast<size_t>(owedBefore));
    return report::OneTable(rs);
}

// The customer's documents of the period in date order with the balance after each, from the balance at the
// period's start; an account period closed inside it sets the balance to the period's figure, as the
// reckoning does.
Reply ReceivablesStatement(Context& ctx, const report::Args& a) {
    const int64_t customer = a.Int("@CustomerID");
    if (customer == 0) throw Refusal("明细表必需要选择一个客户！");
    const report::Period p = report::ReadPeriod(a.Get("@Begin"), a.Get("@End"));
    db::Connection& c = *ctx.conn;
    db::Params params{{"c", customer}};
    std::string docsIn, periodsIn;
    if (!p.begin.IsNull()) {
        params.emplace_back("b", p.begin);
        params.emplace_back("bd", DayOf(p.begin));
        docsIn += " and x.\"ddate\" >= @b";
        periodsIn += " and a.EndDate >= @bd";
    }
    if (!p.end.IsNull()) {
        params.emplace_back("e", p.end);
        docsIn += " and x.\"ddate\" < @e";
        periodsIn += " and a.EndDate < @e";
    }
    static const char* const kColumns[] = {"BillId",     "ddate",        "bt",         "ccode",      "CSummary",
                                           "ISellMoney", "ISellBackMoney", "IMoney",   "ICashMoney", "IBankMoney",
                                           "CBankName",  "ITicketMoney", "ICardMoney", "IPileMoney", "cUserName",
                                           "iNum"};
    std::string select;
    for (const char* column : kColumns) select += (select.empty() ? "" : ", ") + Quoted(column);
    db::ResultSet docs = c.Query("select " + select + " from (" + CustomerMovements(" and h.CustomerID = @c") +
                                           ") x where 1 = 1" + docsIn,
                                       params);
    const db::ResultSet periods = c.Query(
        "select a.cusaccountid, a.EndDate, a.cmonth, a.cmemo, d.IEMoney from CusAccount a join cusaccountd d on "
        "d.cusaccountid = a.cusaccountid where a.isclosed = 1 and d.CustomerId = @c" + periodsIn,
        params);

    // Rows in date order; a period stands at the midnight after its end date, before the documents of that
    // moment. A receipt taken for a sale or a return stands right after that document: it is stored with its
    // day only, and by its time it would come before the sale it pays.
    struct Entry {
        TDateTime at;
        int ord;
        int after;   // 1: a receipt placed after the document it was taken for
        std::string code;
        int64_t id;
        std::vector<Value>* doc;
        size_t period;
    };
    std::map<std::pair<std::string, int64_t>, TDateTime> goodsDocAt;   // (kind, id) of sales and returns
    for (const auto& r : docs.rows)
        if (!r[0].IsNull() && !r[1].IsNull() && !r[2].IsNull()) goodsDocAt[{r[2].AsString(), r[0].AsInteger()}] = r[1].AsDateTime();
    std::map<int64_t, std::pair<std::string, int64_t>> paysFor;   // receipt id -> the document it was taken for
    for (const auto& r : c.Query("select RecieveID, SID, SBID from recieve where CustomerID = @c and (SID > 0 or SBID > 0)",
                                 {{"c", customer}}).rows) {
        if (!r[1].IsNull() && r[1].AsInteger() > 0) paysFor[r[0].AsInteger()] = {"销售单", r[1].AsInteger()};
        else paysFor[r[0].AsInteger()] = {"销售退货", r[2].AsInteger()};
    }
    std::vector<Entry> entries;
    entries.reserve(docs.rows.size() + periods.rows.size());
    for (auto& r : docs.rows) {
        Entry e{r[1].IsNull() ? 0 : r[1].AsDateTime(), 1, 0, r[3].IsNull() ? std::string() : r[3].AsString(),
                r[0].IsNull() ? 0 : r[0].AsInteger(), &r, 0};
        const std::string kind = r[2].IsNull() ? std::string() : r[2].AsString();
        if (kind == "收款" || kind == "退款")
            if (const auto paid = paysFor.find(e.id); paid != paysFor.end())
                if (const auto doc = goodsDocAt.find(paid->second); doc != goodsDocAt.end() && doc->second >= e.at) {
                    e.at = doc->second;
                    e.after = 1;
                }
        entries.push_back(std::move(e));
    }
    for (size_t i = 0; i < periods.rows.size(); ++i)
        entries.push_back({DateOf(periods.rows[i][1].AsDateTime()) + 1, 0, 0, std::string(), periods.rows[i][0].AsInteger(),
                           nullptr, i});
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.at != y.at) return x.at < y.at;
        if (x.ord != y.ord) return x.ord < y.ord;
        if (x.after != y.after) return x.after < y.after;
        if (x.code != y.code) return x.code < y.code;
        return x.id < y.id;
    });

    db::ResultSet out;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        out.columns.push_back({kColumns[i], docs.columns[i].type, docs.columns[i].size});
        if (i == 4) out.columns.push_back({"IEMoney", FieldType::Float, 0});
    }
    // Columns in reply order: BillId, ddate, bt, ccode, CSummary, IEMoney, then the amounts.
    out.rows.reserve(entries.size() + 1);
    // The amounts as exact money: a row's freight added to its goods is floating point on SQLite.
    const auto row = [&](Value id, Value date, Value type, Value code, Value summary, Currency balance,
                         std::vector<Value>* doc) {
        std::vector<Value> r;
        r.reserve(std::size(kColumns) + 1);
        r.push_back(std::move(id));
        r.push_back(std::move(date));
        r.push_back(std::move(type));
        r.push_back(std::move(code));
        r.push_back(std::move(summary));
        r.push_back(Value(balance));
        for (size_t i = 5; i < std::size(kColumns); ++i) {
            const bool text = i == 10 || i == 14;
            if (!doc) r.push_back(text ? Value() : Value(0.0));
            else if (IsMoneyColumn(kColumns[i]) && !(*doc)[i].IsNull()) r.push_back(Value(Money((*doc)[i])));
            else r.push_back(std::move((*doc)[i]));
        }
        out.rows.push_back(std::move(r));
    };
    Currency balance = p.begin.IsNull() ? Currency() : CustomerOwes(c, customer, p.begin);
    row(Value(int64_t{0}), Value(), Value("期初余额"), Value(""), Value(), balance, nullptr);
    for (const Entry& e : entries) {
        if (e.doc) {
            auto& d = *e.doc;
            balance += Money(d[5]) - Money(d[6]) - Money(d[7]);
            row(std::move(d[0]), std::move(d[1]), std::move(d[2]), std::move(d[3]), std::move(d[4]), balance, e.doc);
            continue;
        }
        const auto& pr = periods.rows[e.period];
        balance = Money(pr[4]);
        row(pr[0], pr[1], Value("期初余额"), pr[2], pr[3], balance, nullptr);
    }
    return report::OneTable(out);
}

// ---- receipts

int64_t IdParam(const Context& ctx, const char* name) {
    const svc::RequestParam* p = ctx.request.find(name);
    Value v;
    try {
        v = p ? wire::ParamValue(FieldType::Integer, p->value) : Value();
    } catch (const std::exception&) {
        throw Refusal("无效的单据编号", 400);
    }
    return v.IsNull() ? 0 : v.AsInteger();
}

Reply GetReceipt(Context& ctx) {
    const int64_t id = IdParam(ctx, "id");
    db::Transaction tx(*ctx.conn, db::Access::ReadOnly);
    Reply r = report::OneTable(ctx.conn->Query("select * from recieve where RecieveID = @id", {{"id", id}}));
    tx.Commit();
    return r;
}

struct StoredReceipt {
    Value date;
    int64_t sale = 0, saleReturn = 0;
    int64_t auditing = 0, flag = 0, payType = 0;
};

std::optional<StoredReceipt> LockReceipt(db::Connection& c, int64_t id) {
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " for update" : "";
    const db::ResultSet rs = c.Query("select dDate, SID, SBID, IAuditing, iFlag, paytypeid from recieve where "
                                     "RecieveID = @id" + lock, {{"id", id}});
    if (rs.rows.empty()) return std::nullopt;
    const auto& r = rs.rows[0];
    const auto n = [&](size_t i) { return r[i].IsNull() ? 0 : r[i].AsInteger(); };
    return StoredReceipt{r[0], n(1), n(2), n(3), n(4), n(5)};
}

// A top-up's receipt belongs to its top-up, and a receipt written by another part of the system (iFlag other
// than 0) is neither changed, audited nor deleted here.
void CheckOwnReceipt(const StoredReceipt& r) {
    if (r.payType == 3) throw Refusal("储值充值的收款单不能在这里修改！", 403);
    if (r.flag != 0) throw Refusal("收款单不能修改！", 422);
}

Reply DeleteReceipt(Context& ctx) {
    svc::RequireAnyRight(ctx, {rights::Receipt});
    const int64_t id = IdParam(ctx, ctx.request.has("recieveid") ? "recieveid" : "id");
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const std::optional<StoredReceipt> r = LockReceipt(c, id);
    if (!r) throw Refusal("收款单不存在，可能已被删除！");
    CheckOwnReceipt(*r);
    if (r->auditing != 0) throw Refusal("收款单已审核，不能删除！", 422);
    CheckClosedPeriod(c, r->date);
    BookReceiptSpending(c, id, ctx.op->name, false);
    c.Execute("delete from recieve where RecieveID = @id", {{"id", id}});
    // The sale or return it settled no longer carries the money.
    if (r->sale > 0) RefreshSaleAccount(c, "sell", r->sale);
    if (r->saleReturn > 0) RefreshSaleAccount(c, "sellback", r->saleReturn);
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// Receipts post no stock: the audit sets the flag, and what the receipt spends from a member's stored value and
// points is booked while it is audited (un-auditing gives it back). They are locked on or before the customers'
// closing date.
Reply AuditReceipt(Context& ctx, bool audit) {
    svc::RequireAnyRight(ctx, {rights::Receipt});
    const int64_t id = IdParam(ctx, "id");
    if (id <= 0) throw Refusal("无效的单据编号：" + ctx.request.value("id"), 400);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const std::optional<StoredReceipt> r = LockReceipt(c, id);
    if (!r) throw Refusal("单据不存在，可能已被删除！");
    CheckOwnReceipt(*r);
    CheckClosedPeriod(c, r->date);
    c.Execute("update recieve set IAuditing = @a where RecieveID = @id", {{"a", audit ? 1 : 0}, {"id", id}});
    BookReceiptSpending(c, id, ctx.op->name, true);
    if (r->sale > 0) RefreshSaleAccount(c, "sell", r->sale);
    if (r->saleReturn > 0) RefreshSaleAccount(c, "sellback", r->saleReturn);
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- the customers' account periods

Reply AllPeriods(Context& ctx) {
    return report::OneTable(ctx.conn->Query(
        "select cusaccountid, EndDate, begindate, cmonth, isclosed, cmemo from CusAccount order by EndDate desc, "
        "cusaccountid desc"));
}

// ds0 the period, ds1 its lines with the customers' current codes and names; -1 gives the empty structures.
Reply GetPeriod(Context& ctx) {
    const int64_t id = IdParam(ctx, "id");
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c, db::Access::ReadOnly);
    Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(c.Query("select * from CusAccount where cusaccountid = @id", {{"id", id}}))));
    r.Table("ds1", TDataPacket(wire::WritePacket(c.Query(
                       "select d.cusaccountid, d.itemno, d.CustomerId, coalesce(cu.cCusCode, d.CCusCode) as CCusCode, "
                       "coalesce(cu.cCusShortName, d.CCusName) as CCusName, d.IEMoney from cusaccountd d left join "
                       "customer cu on cu.CustomerId = d.CustomerId where d.cusaccountid = @id order by d.itemno",
                       {{"id", id}}))));
    tx.Commit();
    return r;
}

Value FieldValue(TDataSet& ds, const char* name) {
    const TField* f = ds.FindField(name);
    return f ? f->AsValue() : Value();
}

struct PostedLine {
    int64_t customer = 0;
    double money = 0;
};

// A period as posted: its end date and remark, and one line per customer. The begin date, month text and
// closed flag are the service's; lines are numbered 1 ... n in the order posted, so no two share a number.
Reply SavePeriod(Context& ctx) {
    db::Connection& c = *ctx.conn;
    int64_t id = 0;
    Value endDate, memo;
    bool header = false;
    svc::ForEachRow(ctx.request.packet("ds0", "CusAccount"), [&](TDataSet& ds) {
        if (header) return;
        header = true;
        const Value key = FieldValue(ds, "cusaccountid");
        try {
            id = key.IsNull() || key.AsString().empty() ? 0 : key.AsInteger();
        } catch (const std::exception&) {
            throw Refusal("无效的单据编号", 400);
        }
        endDate = FieldValue(ds, "EndDate");
        memo = FieldValue(ds, "cmemo");
    });
    if (!header) throw Refusal("单据表头为空，不能保存！", 400);
    if (endDate.IsNull()) throw Refusal("截止日期不能为空！");
    TDateTime end = 0;
    try {
        end = DateOf(endDate.AsDateTime());
    } catch (const std::exception&) {
        throw Refusal("截止日期不正确！", 400);
    }
    std::vector<PostedLine> lines;
    std::set<int64_t> seen;
    svc::ForEachRow(ctx.request.packet("ds1", "cusaccountd"), [&](TDataSet& ds) {
        PostedLine l;
        try {
            const Value customer = FieldValue(ds, "CustomerId");
            l.customer = customer.IsNull() || customer.AsString().empty() ? 0 : customer.AsInteger();
            l.money = Num(FieldValue(ds, "IEMoney"));
        } catch (const std::exception&) {
            throw Refusal("期初金额不正确！", 400);
        }
        if (l.customer == 0) throw Refusal("客户不能为空！");
        // One balance per customer and period: two would leave the customer's balance undecided.
        if (!seen.insert(l.customer).second) throw Refusal("客户重复：同一期间每个客户只能有一行！");
        lines.push_back(l);
    });

    // A period closes the whole of its end date: a day still going on would lock the receipts still to come that
    // day and take its later bills out of every balance.
    if (end >= Today())
        throw Refusal("截止日期 " + FormatDateTime("yyyy-MM-dd", end) + " 还没有过完，不能结账！请在这一天过完之后再结账。");
    db::Transaction tx(c);
    if (id > 0 && c.Query("select 1 from CusAccount where cusaccountid = @id", {{"id", id}}).rows.empty())
        throw Refusal("单据不存在，可能已被删除！");
    if (memo.IsNull()) memo = Value("");
    const std::string month = FormatDateTime("yyyy.MM", end);
    const db::Params head{{"e", Value::FromDateTime(end)}, {"b", Value::FromDateTime(IncMonth(end, -1))},
                          {"m", Value(month)}, {"memo", memo}, {"id", id}};
    if (id > 0)
        c.Execute("update CusAccount set EndDate = @e, begindate = @b, cmonth = @m, isclosed = 1, cmemo = @memo "
                  "where cusaccountid = @id", head);
    else
        id = c.Insert("insert into CusAccount (EndDate, begindate, cmonth, isclosed, cmemo) values (@e, @b, @m, 1, @memo)",
                      head, "cusaccountid");
    c.Execute("delete from cusaccountd where cusaccountid = @id", {{"id", id}});
    int64_t item = 0;
    for (const PostedLine& l : lines) {
        const db::ResultSet cu = c.Query("select cCusCode, cCusShortName from customer where CustomerId = @c",
                                         {{"c", l.customer}});
        if (cu.rows.empty()) throw Refusal("客户不存在：" + std::to_string(l.customer), 422);
        c.Execute("insert into cusaccountd (cusaccountid, itemno, CustomerId, CCusCode, CCusName, IEMoney) values "
                  "(@id, @n, @c, @code, @name, @m)",
                  {{"id", id}, {"n", ++item}, {"c", l.customer}, {"code", cu.rows[0][0]}, {"name", cu.rows[0][1]},
                   {"m", Value(std::round(l.money * 100) / 100)}});
    }
    tx.Commit();
    return Reply().Value("id", std::to_string(id));
}

Reply DeletePeriod(Context& ctx) {
    const int64_t id = IdParam(ctx, ctx.request.has("id") ? "id" : "cusaccountid");
    db::Transaction tx(*ctx.conn);
    ctx.conn->Execute("delete from cusaccountd where cusaccountid = @id", {{"id", id}});
    ctx.conn->Execute("delete from CusAccount where cusaccountid = @id", {{"id", id}});
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

}  // namespace

void RegisterCustomers(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    // Receipts: the customer receipts' right (their save is shared with the sale windows, in the till's module).
    r.Add("DALURL_Recieve_GetById", GetReceipt, {rights::Receipt});
    r.Add("DALURL_Recieve_DeleteById", DeleteReceipt, {rights::Receipt});
    r.Add("DALURL_recieve_Check", [](Context& c) { return AuditReceipt(c, true); }, {rights::Receipt});
    r.Add("DALURL_recieve_UnCheck", [](Context& c) { return AuditReceipt(c, false); }, {rights::Receipt});
    // The account periods: the opening balances' right.
    r.Add("DALURL_CusAccount_GetAll", AllPeriods, {rights::CustomerAccount});
    r.Add("DALURL_CusAccount_GetById", GetPeriod, {rights::CustomerAccount});
    r.Add("DALURL_CusAccount_InsertOrUpdate", SavePeriod, {rights::CustomerAccount});
    r.Add("DALURL_CusAccount_DeleteById", DeletePeriod, {rights::CustomerAccount});
    // The receivables report's two tabs (right 88).
    struct Proc {
        const char* name;
        std::vector<ProcParam> params;
        Reply (*run)(Context&, const report::Args&);
    };
    static const Proc kProcs[] = {
        {"usp_Recieve_ReportSummary", {{"@Begin", kDate}, {"@End", kDate}, {"@IsOnlyActive", kFlag}}, ReceivablesSummary},
        {"usp_Recieve_ReportList", {{"@Begin", kDate}, {"@End", kDate}, {"@CustomerID", kInt}, {"@IncludePay0", kFlag}},
         ReceivablesStatement},
    };
    for (const Proc& p : kProcs) {
        const Proc* def = &p;
        service.procs().Add({p.name, p.params, true, {rights::ReceivablesReport},
                             [def](Context& ctx, const svc::ProcArgs& args) { return def->run(ctx, report::Args(args)); }});
    }
}

}  // namespace procs
