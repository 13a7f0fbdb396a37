/*
 * Serves the payments to suppliers and the cash-book entries, plus six list and report procedures.
 * One Voucher record per table drives the shared read, save and delete routes. A save runs all
 * posted rows in one transaction: it checks the required fields, the supplier (payments) or the
 * cash direction (cash entries), and refuses a negative amount before it inserts a new row or
 * updates an unflagged one. The supplier statement and the cash report put an opening-balance row
 * (ord 0) before the period's rows and compute the balance after each row as a running sum in the
 * output order. The takings reports sign refunds below zero and take each receipt's store from the
 * sale or return it settles.
 */
#include "server/procs/finance.h"

#include <algorithm>
#include <string_view>

#include "core/DataSet.h"
#include "core/Rights.h"
#include "server/db/MoneySum.h"
#include "server/documents/BillNumbers.h"
#include "server/http/HttpService.h"
#include "server/procs/ReportCriteria.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/ValueText.h"

namespace procs {
namespace {

using report::Args;
using report::As;
using report::Filter;
using svc::Context;
using svc::Refusal;
using svc::Reply;

// ---- vouchers: a payment to a supplier (right 59) and a cash-book entry (right 61)

struct Required { const char* field; const char* message; };

// Everything the shared get, save and delete routes need about one voucher table; the two
// instances below differ in their columns, their required fields and whether they carry iFlag.
struct Voucher {
    const char* table;
    const char* key;
    // The one right that each of the voucher's three routes demands in RegisterFinance.
    int right;
    std::vector<const char*> columns;   // what a posted voucher may set; the operator comes from the token
    std::vector<Required> required;     // in the order the window tests them
    bool flagged;                       // iFlag other than 0: neither edited nor deleted
    const char* negativeText;           // the amount is money of the voucher's own kind: never below zero
};

// Flagged, so inserts write iFlag 0 and StoredFlag reads the stored iFlag; VendorID is also
// checked against the vendor table on every save.
const Voucher kPay{"pay", "PayID", rights::Payment,
                   {"dDate", "cCode", "VendorID", "iMoney", "cBankName", "CheckNo", "CMemo"},
                   {{"VendorID", "供应商不能为空！"}, {"dDate", "日期不能为空！"}, {"cCode", "单据编号不能为空！"},
                    {"cBankName", "付款帐号不能为空！"}},
                   true,
                   "付款金额不能为负数！供应商退回的货款随采购退货单的退款记入。"};
// Not flagged, so StoredFlag reports 0 for any stored cash entry, and every stored entry may be
// edited or deleted; cOpType is limited to the two directions in SaveVoucher.
const Voucher kCash{"Cash", "CashID", rights::CashBook,
                    {"dDate", "cCode", "cSummary", "cOpType", "iMoney", "cBankName", "CheckNo", "CMemo"},
                    {{"cSummary", "摘要说明不能为空！"}, {"dDate", "日期不能为空！"}, {"cCode", "单据编号不能为空！"},
                     {"cBankName", "帐号不能为空！"}, {"cOpType", "现金流向不能为空！"}},
                    false,
                    "金额不能为负数！收入与支出由现金流向区分，请选择现金流向后输入金额。"};

const char* const kNoVoucherText = "单据不存在，可能已被删除！";
const char* const kFlaggedText = "该单据已被处理，不能修改或删除！";

// A missing "id" parameter or a null value reads as 0.
int64_t IdParam(const Context& ctx) {
    const svc::RequestParam* p = ctx.request.find("id");
    const Value v = p ? wire::ParamValue(FieldType::Integer, p->value) : Value();
    return v.IsNull() ? 0 : v.AsInteger();
}

// The stored row's flag, or nothing when there is no such row.
std::optional<int64_t> StoredFlag(Context& ctx, const Voucher& v, int64_t id) {
    // For an unflagged table the query only proves that the row exists, reporting flag 0.
    const std::string flag = v.flagged ? "coalesce(iFlag, 0)" : "0";
    const db::ResultSet rs = ctx.conn->Query("select " + flag + " from " + std::string(v.table) + " where " + v.key +
                                             " = @id", {{"id", id}});
    // No such row: SaveVoucher refuses the edit with kNoVoucherText, while DeleteVoucher goes on
    // and deletes nothing.
    if (rs.rows.empty()) return std::nullopt;
    return rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsInteger();
}

// Returns every column of the row as one table; an id that matches nothing yields an empty table
// rather than a refusal.
Reply GetVoucher(Context& ctx, const Voucher& v) {
    return report::OneTable(ctx.conn->Query("select * from " + std::string(v.table) + " where " + v.key + " = @id",
                                            {{"id", IdParam(ctx)}}));
}

// Empty means missing, null, a zero integer (so VendorID 0 is "no supplier") or text of spaces
// only; any other type, such as a float amount, is empty only when null, so an amount of 0 passes.
bool Blank(TField* f) {
    if (!f || f->IsNull()) return true;
    if (f->DataType() == FieldType::Integer || f->DataType() == FieldType::LargeInt) return f->AsInteger() == 0;
    return f->AsString().find_first_not_of(' ') == std::string::npos;
}

// last is the key of the most recently saved row; when the packet holds several rows, only the
// last key goes back as "id".
Reply SaveVoucher(Context& ctx, const Voucher& v) {
    int64_t last = 0;
    // Commit is reached only after every row has passed, so a refusal thrown for any row skips the
    // commit of the whole packet.
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", v.table), [&](TDataSet& ds) {
        // Tested in the listed order, so only the first empty field is reported; for example, a
        // payment with neither a supplier nor a date names the supplier.
        for (const Required& r : v.required)
            if (Blank(ds.FindField(r.field))) throw Refusal(r.message);
        // VendorID is required for pay, and Blank has already refused a missing field or 0, so
        // FindField is not null here.
        if (std::string(v.table) == "pay" &&
            ctx.conn->Query("select 1 from vendor where VendorID = @v", {{"v", ds.FindField("VendorID")->AsInteger()}})
                .rows.empty())
            throw Refusal("供应商不存在！");
        if (std::string(v.table) == "Cash") {
            // cOpType is required for Cash, so the field exists; any text other than the two
            // directions is refused, and that keeps CashReport's income and expense columns
            // complete.
            const std::string dir = ds.FindField("cOpType")->AsString();
            if (dir != "收入" && dir != "支出") throw Refusal("现金流向只能是“收入”或“支出”！");
        }
        // An income below zero would take money out of the book under the name of income (and a payment below
        // zero would raise what is owed to the supplier): the direction says which way the money went.
        if (TField* amount = ds.FindField("iMoney"); !Blank(amount) && amount->AsFloat() < 0)
            throw Refusal(v.negativeText);
        // A missing or null key, or a value of 0 or less, makes the row a new voucher.
        TField* key = ds.FindField(v.key);
        const int64_t id = key && !key->IsNull() ? key->AsInteger() : 0;
        db::Params params;
        std::string cols, vals, set;
        for (const char* column : v.columns) {
            TField* f = ds.FindField(column);
            Value value = f ? f->AsValue() : Value();
            // The bill code is stored as BillNumbers::Trimmed returns it.
            if (std::string_view(column) == "cCode") value = documents::BillNumbers::Trimmed(value);
            params.emplace_back(column, value);
            cols += std::string(cols.empty() ? "" : ", ") + column;
            vals += std::string(vals.empty() ? "@" : ", @") + column;
            set += std::string(set.empty() ? "" : ", ") + column + " = @" + column;
        }
        // The operator's name comes from the session (empty when there is none); cUserName is not
        // among the columns, so a posted value is ignored.
        params.emplace_back("cUserName", Value(ctx.op ? ctx.op->name : std::string()));
        // A negative id is clamped to 0, the same value a new row passes, along with the posted
        // code.
        documents::BillNumbers::RefuseStored(*ctx.conn, v.table, ds.FindField("cCode")->AsValue(), std::max<int64_t>(id, 0));
        // A new row takes the generated key as last; return ends only this row's callback, and the
        // loop goes on with the next row.
        if (id <= 0) {
            last = ctx.conn->Insert("insert into " + std::string(v.table) + " (" + cols + ", cUserName" +
                                        (v.flagged ? ", iFlag" : "") + ") values (" + vals + ", @cUserName" +
                                        (v.flagged ? ", 0" : "") + ")",
                                    params, v.key);
            return;
        }
        // An edit needs the row still stored and unflagged; for example, a payment whose iFlag is
        // 1 is refused with kFlaggedText.
        const std::optional<int64_t> flag = StoredFlag(ctx, v, id);
        if (!flag) throw Refusal(kNoVoucherText);
        if (*flag != 0) throw Refusal(kFlaggedText);
        params.emplace_back("id", id);
        // Every voucher column is set, so a column absent from the posted packet becomes null.
        ctx.conn->Execute("update " + std::string(v.table) + " set " + set + ", cUserName = @cUserName where " + v.key +
                              " = @id", params);
        last = id;
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// Only a flagged row is refused: a missing row still gets "ok", because the delete then simply
// removes nothing.
Reply DeleteVoucher(Context& ctx, const Voucher& v) {
    const int64_t id = IdParam(ctx);
    db::Transaction tx(*ctx.conn);
    const std::optional<int64_t> flag = StoredFlag(ctx, v, id);
    if (flag && *flag != 0) throw Refusal(kFlaggedText);
    ctx.conn->Execute("delete from " + std::string(v.table) + " where " + v.key + " = @id", {{"id", id}});
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- lists and reports

using svc::ProcParam;
// Short names for the parameter types in the procedure table below.
const FieldType kDate = FieldType::DateTime, kInt = FieldType::Integer, kText = FieldType::String,
                kFlag = FieldType::Boolean;

// The payments in the period, optionally of one supplier, ordered by date and then code.
Reply PayList(Context& ctx, const Args& a) {
    Filter w;
    w.Dates("dDate", report::ReadPeriod(a.Get("@Begin"), a.Get("@End")));
    w.Id("VendorID", "vendor", a.Int("@VendorId"));
    return report::OneTable(ctx.conn->Query(
        "select cCode" + As("ccode") + ", dDate" + As("ddate") + ", VendorID" + As("vendorid") + ", iMoney" +
            As("imoney") + ", cBankName" + As("cbankname") + ", CheckNo" + As("checkno") + ", cUserName" +
            As("cUserName") + ", CMemo" + As("cmemo") + ", iFlag" + As("iFlag") + ", PayID" + As("PayID") + " from pay" +
            w.where + " order by dDate, cCode",
        w.params));
}

// The summary text is a bound contains match, so a typed quote or wildcard is only text.
void SummaryContains(Filter& w, const std::string& text) {
    // An empty text adds no condition, so every entry is listed.
    if (text.empty()) return;
    std::string escaped;
    for (char ch : text) {
        // For example, "50%" becomes "50\%" and is bound as "%50\%%", so only a literal percent
        // sign matches.
        if (ch == '%' || ch == '_' || ch == '\\') escaped += '\\';
        escaped += ch;
    }
    w.Bind("cSummary like @summary escape '\\'", "summary", Value("%" + escaped + "%"));
}

// The cash entries in the period whose summary contains the typed text, ordered by date and then
// code.
Reply CashList(Context& ctx, const Args& a) {
    Filter w;
    w.Dates("dDate", report::ReadPeriod(a.Get("@Begin"), a.Get("@End")));
    SummaryContains(w, a.Text("@Summary"));
    return report::OneTable(ctx.conn->Query(
        "select cCode" + As("ccode") + ", dDate" + As("ddate") + ", cSummary" + As("cSummary") + ", iMoney" +
            As("imoney") + ", cBankName" + As("cbankname") + ", CheckNo" + As("checkno") + ", cOpType" +
            As("cOpType") + ", cUserName" + As("cUserName") + ", CMemo" + As("cmemo") + ", CashID" + As("CashID") +
            " from Cash" + w.where + " order by dDate, cCode",
        w.params));
}

// Running balance over the rows in their order: the opening row first, then the movements; summed exactly.
std::string Running(const std::string& delta) {
    // The window order is the outer query's order, so the opening row (ord 0) is summed first and
    // a day's rows follow by code and key.
    return db::MoneySumOver(delta, "order by x.\"ord\", x.\"ddate\", x.\"ccode\", x.\"BillId\" rows between "
                                   "unbounded preceding and current row");
}

// The supplier statement: receipts and returns on account, cash-settled ones when asked (paid at once, so
// they leave the balance alone), and payments; JC is what is owed after each row. The opening balance stands in
// the balance column only: the footer adds up the purchases column, which holds the period's purchases.
Reply PayReport(Context& ctx, const Args& a) {
    const int64_t vendor = a.Int("@VendorID");
    // A supplier is required; 0 means none was chosen.
    if (vendor == 0) throw Refusal("请选择供应商!");
    const report::Period p = report::ReadPeriod(a.Get("@Begin"), a.Get("@End"));
    const bool cash = a.Flag("@IncludePay0");
    db::Params params{{"v", vendor}, {"b", p.begin}, {"e", p.end}};
    const std::string doc = " h.iAuditing = 1 and h.VendorID = @v";
    // Without the flag, documents with iPay 0 (settled at once) are left out; a null iPay counts
    // as on account.
    const std::string settled = cash ? "" : " and coalesce(h.iPay, 1) <> 0";
    // Sums only the on-account money of a document table, so documents settled at once never reach
    // the opening balance.
    const std::string before =
        "select coalesce(" + db::MoneySum("case when coalesce(h.iPay, 1) <> 0 then h.iMoney else 0 end") + ", 0) from ";
    // Owed before the period is purchases on account minus returns on account minus payments, all
    // dated before @b; for example, 1000 - 200 - 500 = 300.
    const std::string opening =
        "(" + before + "purchase h where" + doc + " and h.dDate < @b) - (" + before + "purback h where" + doc +
        " and h.dDate < @b) - (select coalesce(" + db::MoneySum("iMoney") + ", 0) from pay where VendorID = @v and dDate < @b)";
    const auto rows = [&](const char* table, const char* key, const char* type, bool ret) {
        // Money settled at once goes into FK as well, so it cancels its own row. A purchase with
        // iPay 0 of 100 has YF 100 and FK 100 (net 0). A return has YT 100 and FK -100 (0 - 100 +
        // 100 = 0).
        const std::string money = "h.iMoney", paid = "case when coalesce(h.iPay, 1) = 0 then h.iMoney else 0 end";
        return std::string("select h.") + key + As("BillId") + ", 1" + As("ord") + ", '" + type + "'" + As("bt") +
               ", h.dDate" + As("ddate") + ", h.cCode" + As("ccode") + ", " + (ret ? "-1 * (" + paid + ")" : paid) +
               As("FK") + ", " + (ret ? "0" : money) + As("YF") + ", " + (ret ? money : "0") + As("YT") + ", 0" +
               As("OB") + ", h.iPay" + As("iPay") + ", h.cUserName" + As("cUserName") + ", " +
               (ret ? "-1 * h.iNum" : "h.iNum") + As("iNum") +
               " from " + table + " h where" + doc + " and h.dDate >= @b and h.dDate < @e" + settled;
    };
    // Only the opening row carries OB, and all other rows carry 0, so the running sum adds the
    // opening balance exactly once; a payment row puts its amount in FK.
    const std::string inner =
        "select 0" + As("BillId") + ", 0" + As("ord") + ", '期初余额'" + As("bt") + ", null" + As("ddate") + ", ''" +
        As("ccode") + ", 0" + As("FK") + ", 0" + As("YF") + ", 0" + As("YT") + ", " + db::MoneyRounded(opening) +
        As("OB") + ", null" + As("iPay") + ", null" + As("cUserName") + ", 0" + As("iNum") + " union all " +
        rows("purchase", "PurchaseID", "采购入库", false) + " union all " + rows("purback", "PurBackID", "采购退货", true) +
        " union all select PayID, 1, '付款单', dDate, cCode, iMoney, 0, 0, 0, null, cUserName, 0 from pay where VendorID "
        "= @v and dDate >= @b and dDate < @e";
    // JC after a row is the running sum of OB + YF - YT - FK; for example, opening 300, then a
    // purchase on account of 100 gives 400, then a payment of 150 gives 250.
    return report::OneTable(ctx.conn->Query(
        "select x.\"BillId\", x.\"bt\", x.\"ddate\", x.\"ccode\", x.\"FK\", x.\"YF\", x.\"YT\", " +
            Running("x.\"OB\" + x.\"YF\" - x.\"YT\" - x.\"FK\"") + As("JC") +
            ", x.\"iPay\", x.\"cUserName\", x.\"iNum\" from (" +
            inner + ") x order by x.\"ord\", x.\"ddate\", x.\"ccode\", x.\"BillId\"",
        params));
}

// The cash report: income, expense and the balance after each entry, from an opening row. The opening
// balance stands in the balance column only: the footer adds up the income column.
Reply CashReport(Context& ctx, const Args& a) {
    // Both bounds are always bound, so the rows are the entries from @b up to @e.
    const report::Period p = report::ReadPeriod(a.Get("@Begin"), a.Get("@End"));
    Filter w;
    w.Bind("dDate >= @b", "b", p.begin);
    w.Bind("dDate < @e", "e", p.end);
    SummaryContains(w, a.Text("@Summary"));
    // Each entry is either income or expense by its cOpType; any other value would count neither
    // way.
    const std::string in = "case when cOpType = '收入' then iMoney else 0 end",
                      out = "case when cOpType = '支出' then iMoney else 0 end";
    // The opening balance is income minus expense before @b over all entries, not only those
    // matching the summary filter, while the listed rows are only the matching ones.
    const std::string inner =
        "select 0" + As("BillId") + ", 0" + As("ord") + ", null" + As("ddate") + ", ''" + As("ccode") + ", 0" +
        As("SR") + ", 0" + As("ZC") + ", (select coalesce(" + db::MoneySum(in + " - " + out) + ", 0) from Cash where dDate < @b)" +
        As("OB") + ", '期初余额'" + As("cSummary") + ", null" + As("cUserName") + ", null" + As("cBankname") + ", null" +
        As("CheckNo") + ", null" + As("cMemo") + " union all select CashID, 1, dDate, cCode, " + in + ", " + out +
        ", 0, cSummary, cUserName, cBankName, CheckNo, CMemo from Cash" + w.where;
    return report::OneTable(ctx.conn->Query(
        "select x.\"BillId\", x.\"ddate\", x.\"ccode\", x.\"SR\", x.\"ZC\", " +
            Running("x.\"OB\" + x.\"SR\" - x.\"ZC\"") + As("JC") +
            ", x.\"cSummary\", x.\"cUserName\", x.\"cBankname\", x.\"CheckNo\", x.\"cMemo\" from (" + inner +
            ") x order by x.\"ord\", x.\"ddate\", x.\"ccode\", x.\"BillId\"",
        w.params));
}

// Receipts of the stores by tender: the store is the one of the sale or return the receipt settles.
std::string Takings(const Filter& w) {
    // A refund ('退款') counts negative in every tender column.
    const std::string sign = "(case when r.RecieveType = '退款' then -1 else 1 end)";
    const auto t = [&](const char* column) { return sign + " * coalesce(r." + column + ", 0)"; };
    // The code shown is the first non-null of the sale's code, the return's code, the VIP card,
    // the card and the receipt's own code; the pieces are the sale's pieces, the return's pieces
    // negated, or 0. Day is the first ten characters of the date's text.
    return "select coalesce(st.cStoName, '')" + As("CStoName") + ", r.dDate" + As("DDate") +
           ", substr(cast(r.dDate as varchar(30)), 1, 10)" + As("Day") + ", r.RecieveType" + As("BT") +
           ", coalesce(s.cCode, sb.cCode, r.VipCardId, r.CardId, r.cCode)" + As("CCode") + ", r.cUserName" +
           As("CUserName") + ", " + t("IMoney") + As("ISellMoney") + ", " + t("ICashMoney") + As("ICashMoney") + ", " +
           t("IBankMoney") + As("IBankMoney") + ", r.cBankName" + As("CBankName") + ", " + t("ITicketMoney") +
           As("ITicketMoney") + ", " + t("ICardMoney") + As("ICardMoney") + ", " + t("IPileMoney") + As("IPileMoney") +
           ", coalesce(s.iNum, -1 * sb.iNum, 0)" + As("iNum") +
           " from recieve r left join sell s on s.SellId = r.SID left join sellback sb on sb.SellBackID = r.SBID "
           "left join store st on st.StoreId = coalesce(s.StoreID, sb.StoreID)" + w.where;
}

// @SumType 1 groups by day, 2 by store, 3 by day and store; any other value lists the single
// receipts.
Reply StoreTakings(Context& ctx, const Args& a) {
    Filter w;
    w.Dates("r.dDate", report::ReadPeriod(a.Get("@begin"), a.Get("@end")));
    w.Id("coalesce(s.StoreID, sb.StoreID)", "store", a.Int("@StoreId"));
    const int64_t type = a.Int("@SumType");
    const auto sum = [](const char* column) { return db::MoneySum(std::string("x.\"") + column + "\"") + As(column); };
    // Each group shows one bank name only, the greatest.
    const std::string money = sum("ISellMoney") + ", " + sum("ICashMoney") + ", " + sum("IBankMoney") +
                              ", max(x.\"CBankName\")" + As("CBankName") + ", " + sum("ITicketMoney") + ", " +
                              sum("ICardMoney") + ", " + sum("IPileMoney") + ", sum(x.\"iNum\")" + As("iNum");
    std::string sql;
    switch (type) {
    case 1:
        sql = "select '' " + As("CStoName") + ", x.\"Day\"" + As("DDate") + ", '按日汇总'" + As("BT") + ", ''" +
              As("CCode") + ", ''" + As("CUserName") + ", " + money + " from (" + Takings(w) +
              ") x group by x.\"Day\" order by x.\"Day\"";
        break;
    case 2:
        sql = "select x.\"CStoName\", ''" + As("DDate") + ", '按商场汇总'" + As("BT") + ", ''" + As("CCode") + ", ''" +
              As("CUserName") + ", " + money + " from (" + Takings(w) +
              ") x group by x.\"CStoName\" order by x.\"CStoName\"";
        break;
    case 3:
        sql = "select x.\"CStoName\", x.\"Day\"" + As("DDate") + ", '按日分商场汇总'" + As("BT") + ", ''" + As("CCode") +
              ", ''" + As("CUserName") + ", " + money + " from (" + Takings(w) +
              ") x group by x.\"Day\", x.\"CStoName\" order by x.\"Day\", x.\"CStoName\"";
        break;
    default:
        sql = "select x.\"CStoName\", x.\"DDate\", x.\"BT\", x.\"CCode\", x.\"CUserName\", x.\"ISellMoney\", "
              "x.\"ICashMoney\", x.\"IBankMoney\", x.\"CBankName\", x.\"ITicketMoney\", x.\"ICardMoney\", "
              "x.\"IPileMoney\", x.\"iNum\" from (" + Takings(w) + ") x order by x.\"DDate\", x.\"CCode\"";
        // Every receipt of the period: a year is a hundred thousand rows and more.
        return report::StreamedTable(*ctx.conn, sql, w.params);
    }
    return report::OneTable(ctx.conn->Query(sql, w.params));
}

// The non-cash tenders of the period, always four sets (empty ones too).
Reply CardDetail(Context& ctx, const Args& a) {
    // The four sets are cards, tickets, VIP cards and banks, returned as ds0 to ds3 in that order.
    Filter w;
    w.Dates("r.dDate", report::ReadPeriod(a.Get("@begin"), a.Get("@end")));
    const int64_t store = a.Int("@StoreId");
    w.Id("coalesce(s.StoreID, sb.StoreID)", "store", store);
    // The sale or return a receipt settles is read only for its store: each of the four sets scans the period.
    const std::string from = std::string(" from recieve r") +
                             (store != 0 ? " left join sell s on s.SellId = r.SID left join sellback sb on "
                                           "sb.SellBackID = r.SBID"
                                         : "") +
                             w.where + (w.where.empty() ? " where " : " and ");
    const std::string sign = "(case when r.RecieveType = '退款' then -1 else 1 end)";
    // One row per key with the signed sum of its tender; receipts whose tender is zero or null are
    // skipped.
    const auto set = [&](const char* key, const char* keyAs, const char* money, const std::string& extra) {
        return ctx.conn->Query("select r." + std::string(key) + As(keyAs) + ", " + db::MoneySum(sign + " * r." + money) +
                                   As("IMoney") + extra + from + "coalesce(r." + money + ", 0) <> 0 group by r." +
                                   key + " order by r." + key,
                               w.params);
    };
    svc::Reply r;
    const db::ResultSet sets[] = {set("CardId", "CardId", "ICardMoney", ""),
                                  set("TicketNum", "TicketNum", "ITicketMoney", ""),
                                  set("VipCardId", "VipCardId", "IPileMoney", ", sum(" + sign + " * r.IPile)" + As("IPile")),
                                  set("cBankName", "CBankName", "IBankMoney", "")};
    for (int i = 0; i < 4; ++i) r.Table("ds" + std::to_string(i), TDataPacket(wire::WritePacket(sets[i])));
    return r;
}

// One report procedure: its name, its parameters, the right it demands and its handler.
struct MoneyProc {
    const char* name;
    std::vector<ProcParam> params;
    int right;
    Reply (*run)(Context&, const Args&);
};

// Each list and report asks for its own window's right.
const std::vector<MoneyProc>& MoneyProcs() {
    // Built once and never changed afterwards, so the pointers RegisterFinance keeps into it stay
    // valid.
    static const std::vector<MoneyProc> procs = {
        {"usp_Pay_List", {{"@Begin", kDate}, {"@End", kDate}, {"@VendorId", kInt}}, rights::Payment, PayList},
        {"usp_Cash_List", {{"@Begin", kDate}, {"@End", kDate}, {"@Summary", kText}}, rights::CashBook, CashList},
        {"usp_Pay_ReportList", {{"@Begin", kDate}, {"@End", kDate}, {"@VendorID", kInt}, {"@IncludePay0", kFlag}},
         rights::PayablesReport, PayReport},
        {"usp_Cash_ReportList", {{"@Begin", kDate}, {"@End", kDate}, {"@Summary", kText}}, rights::CashBookSummary, CashReport},
        {"recieve-get-report-store",
         {{"@begin", kDate}, {"@end", kDate}, {"@StoreId", kInt}, {"@SumType", kInt}}, rights::StoreTakings, StoreTakings},
        {"recieve-get-card-detail", {{"@begin", kDate}, {"@end", kDate}, {"@StoreId", kInt}}, rights::StoreTakings, CardDetail},
    };
    return procs;
}

}  // namespace

void RegisterFinance(svc::HttpService& service) {
    // Each voucher gets three routes, named DALURL_Pay_… or DALURL_Cash_…, all demanding that
    // voucher's right.
    for (const Voucher* v : {&kPay, &kCash}) {
        const std::string name = std::string("DALURL_") + (v == &kPay ? "Pay" : "Cash");
        service.routes().Add(name + "_GetById", [v](Context& ctx) { return GetVoucher(ctx, *v); }, {v->right});
        service.routes().Add(name + "_InsertOrUpdate", [v](Context& ctx) { return SaveVoucher(ctx, *v); }, {v->right});
        service.routes().Add(name + "_DeleteById", [v](Context& ctx) { return DeleteVoucher(ctx, *v); }, {v->right});
    }
    for (const MoneyProc& m : MoneyProcs()) {
        // The handler captures a pointer into the static table rather than copying the entry.
        const MoneyProc* def = &m;
        service.procs().Add({m.name, m.params, true, {m.right},
                             [def](Context& ctx, const svc::ProcArgs& args) { return def->run(ctx, Args(args)); }});
    }
}

}  // namespace procs
