#include "server/procs/salesdocs.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "bills/Receipts.h"
#include "bills/SaleBalances.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "server/http/HttpService.h"
#include "core/Currency.h"
#include "server/procs/ReceiptRows.h"
#include "server/procs/customers.h"
#include "server/procs/memberwrites.h"
#include "server/procs/sales.h"
#include "server/procs/till.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }

// ---- stored-value top-up

// The money received and the bonus, to the fen (halves away from zero) as the receipt's tenders are.
struct PostedTopUp {
    int64_t id = 0;
    std::string card, memo;
    Currency real, rebate;
};

PostedTopUp ReadTopUp(const TDataPacket& packet) {
    if (packet.IsNull()) throw Refusal("充值数据为空，不能保存！", 400);
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active() || ds.IsEmpty()) throw Refusal("充值数据为空，不能保存！", 400);
    ds.First();
    PostedTopUp t;
    const auto value = [&](const char* name) { const TField* f = ds.FindField(name); return f ? f->AsValue() : Value(); };
    try {
        const Value id = value("vipimprestid");
        t.id = id.IsNull() || id.AsString().empty() ? 0 : id.AsInteger();
        t.real = CentsHalfUp(value("realmoney"));
        t.rebate = CentsHalfUp(value("rebatemoney"));
    } catch (const std::exception&) {
        throw Refusal("充值金额不正确！", 400);
    }
    const Value card = value("cardid"), memo = value("memotext");
    t.card = card.IsNull() ? std::string() : std::string(TrimBlanks(card.AsString()));
    t.memo = memo.IsNull() ? std::string() : memo.AsString();
    return t;
}

// A top-up and its receipt in one transaction: the member is the card's, the credited amount is the money
// received plus the bonus, the receipt is linked to the new top-up (a receipt left with ireferid 0 would be
// found by every later top-up) and the card is credited in the stored-value ledger. A negative top-up takes
// money off the card, never below nothing.
static_assert(kReceiptSource == bills::kTillPaymentSource, "the records window names the till's card payments by it");

Reply SaveTopUp(Context& ctx) {
    svc::RequireAnyRight(ctx, {rights::MemberCard});
    const PostedTopUp t = ReadTopUp(ctx.request.packet("ds0", "vipimprest"));
    if (t.id > 0) throw Refusal("充值记录不能修改！", 422);
    PostedReceipt r = ReadReceipt(ctx.request.packet("ds1", "recieve"));
    if (r.id > 0) throw Refusal("储值充值的收款单不能在这里修改！", 422);
    const Currency credited = t.real + t.rebate;
    if (t.real == Currency()) throw Refusal("实收金额必需输入!");
    if (credited == Currency()) throw Refusal("充值金额不能为0!");
    // The bonus goes with the money received: given with a top-up, taken back with money paid back, never given
    // with money paid out (the member would take the cash and keep more on the card).
    if (t.rebate != Currency() && (t.rebate < Currency()) != (t.real < Currency()))
        throw Refusal(t.real < Currency() ? "退回储值时赠送金额不能为正数！" : "赠送金额不能为负数！");
    // The receipt takes exactly the money received, in cash and by bank, each on the side of the top-up: the card
    // is never credited with more than the drawer and the bank took.
    bills::TReceiptDocument received;
    received.Due = t.real;
    Settle(r, bills::SettleReceipt(bills::TReceiptKind::TopUp, AmountsOf(r), received));

    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet member =
        c.Query("SELECT vipid, vipcardid, StoreId FROM vip WHERE vipcardid = @c" + lock, {{"c", t.card}});
    if (t.card.empty() || member.rows.empty()) throw Refusal("会员不存在！卡号：" + t.card);
    if (ctx.op) CheckMemberStore(c, *ctx.op, member.rows[0][2].IsNull() ? 0 : member.rows[0][2].AsInteger());
    const int64_t vipId = member.rows[0][0].AsInteger();
    const std::string card = member.rows[0][1].AsString();
    if (credited < Currency() && LedgerBalance(c, "vipmoney", "imoney", vipId) + credited.ToDouble() < -0.005)
        throw Refusal("储值卡余额不足！请检查输入是否有误！");
    CheckClosedPeriod(c, r.Get("dDate"));

    const TDateTime now = Now();
    const std::string opName = ctx.op->name;
    const int64_t id = c.Insert(
        "INSERT INTO vipimprest (vipmainid, cardid, realmoney, rebatemoney, imoney, memotext, opdate, opname, storeid) "
        "VALUES (@v, @c, @r, @b, @m, @memo, @d, @op, @s)",
        {{"v", vipId}, {"c", card}, {"r", Value(t.real)}, {"b", Value(t.rebate)}, {"m", Value(credited)},
         {"memo", t.memo}, {"d", Value::FromDateTime(DateOf(now))}, {"op", opName}, {"s", int64_t{ctx.op->storeId}}},
        "vipimprestid");

    // The receipt: cash and bank as settled, its kind the service's.
    for (const char* column : {"SID", "SBID", "CustomerID", "CardId", "ICardMoney", "ITicketMoney", "IPile",
                               "IPileMoney", "VipCardId"})
        r.Set(column, Value());
    r.Set("RecieveType", Value(bills::RulesOf(bills::TReceiptKind::TopUp).Type));
    r.Set("CSummary", Value("储值收款"));
    CheckBankOfShop(c, r);
    r.Set("paytypeid", Value(int64_t{3}));
    r.Set("ireferid", Value(id));
    r.Set("vipmainid", Value(vipId));
    r.Set("IAuditing", Value(int64_t{1}));
    r.Set("iFlag", Value(int64_t{0}));
    r.Set("cUserName", Value(opName));
    if (r.Get("dDate").IsNull()) r.Set("dDate", Value::FromDateTime(DateOf(now)));
    StoreReceipt(c, r);

    c.Execute("INSERT INTO vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid, opname, optime) "
              "VALUES (@v, @c, @m, @src, @id, @op, @t)",
              {{"v", vipId}, {"c", card}, {"m", Value(credited)}, {"src", kTopUpSource}, {"id", id}, {"op", opName},
               {"t", Value::FromDateTime(now)}});
    RefreshStoredValueCopy(c, vipId);
    tx.Commit();
    return Reply().Value("id", std::to_string(id));
}

// ---- the return window's queries

db::ResultSet Columns(std::initializer_list<db::Column> cols) {
    db::ResultSet rs;
    rs.columns.assign(cols.begin(), cols.end());
    return rs;
}

// Whether the customer was supplied the goods and colour between the dates: its audited sales of them. No goods
// code answers every goods code and colour supplied, once each, so that a return asks once per bill.
Reply Replenished(Context& ctx, const svc::ProcArgs& a) {
    const db::Params period{{"c", a.Int("@CustomerId")}, {"b", Value::FromDateTime(a.Date("@Begin"))},
                            {"e", Value::FromDateTime(a.Date("@End"))}};
    if (a.Text("@CInvCode").empty())
        return Reply().Table("ds0", TDataPacket(wire::WritePacket(ctx.conn->Query(
                                        "select distinct d.cInvCode, d.ColorID from sell h join selld d on d.SellId = h.SellId "
                                        "where h.iAuditing = 1 and h.CustomerID = @c and h.dDate >= @b and h.dDate <= @e",
                                        period))));
    const db::ResultSet rs = ctx.conn->Query(
        "select h.SellId, h.cCode, h.dDate, d.iNum from sell h join selld d on d.SellId = h.SellId "
        "where h.iAuditing = 1 and h.CustomerID = @c and d.cInvCode = @code and d.ColorID = @color "
        "and h.dDate >= @b and h.dDate <= @e order by h.dDate, h.cCode",
        {{"c", a.Int("@CustomerId")}, {"code", a.Text("@CInvCode")}, {"color", a.Int("@ColorId")},
         {"b", Value::FromDateTime(a.Date("@Begin"))}, {"e", Value::FromDateTime(a.Date("@End"))}});
    return Reply().Table("ds0", TDataPacket(wire::WritePacket(rs)));
}

// The print data of a return by its number: ds0 the member card of its lines and that member's points, ds1 one
// line per size with its share of the line's amount.
Reply ReturnPrintData(Context& ctx, const svc::ProcArgs& a) {
    db::Connection& c = *ctx.conn;
    const db::ResultSet bill = c.Query("SELECT SellBackID FROM sellback WHERE cCode = @code", {{"code", a.Text("@ccode")}});
    const int64_t id = bill.rows.empty() ? 0 : bill.rows[0][0].AsInteger();
    db::ResultSet member = Columns({{"VipCardId", FieldType::String, 50}, {"VipPile", FieldType::Integer, 0}});
    const db::ResultSet card = c.Query(
        "SELECT d.VipCardId FROM sellbackd d WHERE d.SellBackID = @id AND d.VipCardId IS NOT NULL AND d.VipCardId <> '' "
        "ORDER BY d.itemno LIMIT 1", {{"id", id}});
    if (!card.rows.empty()) {
        const std::string vip = card.rows[0][0].AsString();
        const db::ResultSet pile = c.Query("SELECT SUM(p.pile) FROM vippile p JOIN vip v ON v.vipid = p.vipmainid "
                                           "WHERE v.vipcardid = @card", {{"card", vip}});
        member.rows.push_back({Value(vip), Value(static_cast<int64_t>(pile.rows.empty() ? 0 : Num(pile.rows[0][0])))});
    }
    db::ResultSet lines = Columns({{"cinvcode", FieldType::String, 50}, {"sizename", FieldType::String, 50},
                                   {"colorname", FieldType::String, 50}, {"inum", FieldType::Float, 0},
                                   {"iprice", FieldType::Float, 0}, {"idiscount", FieldType::Float, 0},
                                   {"imoney", FieldType::Float, 0}});
    for (const auto& r : c.Query("SELECT a.cInvCode, z.Name, k.Name, b.inum, a.iPrice, a.iDiscount, a.iMoney, a.iNum "
                                 "FROM sellbackd a JOIN sellbackds b ON b.SellBackID = a.SellBackID AND b.itemno = a.itemno "
                                 "JOIN SizeTable z ON z.SizeId = b.sizeid JOIN color k ON k.ColorId = a.ColorID "
                                 "WHERE a.SellBackID = @id ORDER BY a.itemno, b.sizeid",
                                 {{"id", id}}).rows) {
        std::string size = r[1].IsNull() ? std::string() : r[1].AsString();
        std::replace(size.begin(), size.end(), '|', '/');
        const double lineNum = std::fabs(Num(r[7])), money = Num(r[6]);
        const double share = lineNum <= 1 ? money : RoundToCents(money / lineNum * std::fabs(Num(r[3])));
        lines.rows.push_back({r[0], Value(size), r[2], r[3], r[4], r[5], Value(share)});
    }
    return Reply().Table("ds0", TDataPacket(wire::WritePacket(member))).Table("ds1", TDataPacket(wire::WritePacket(lines)));
}

}  // namespace

SaleAccountBefore ReadSaleAccount(db::Connection& c, const std::string& header, int64_t id) {
    SaleAccountBefore b;
    const bool sale = header == "sell";
    if (id <= 0 || (!sale && header != "sellback")) return b;
    const db::ResultSet rs = c.Query(sale ? "SELECT CustomerID, SellSeasonId, iQK, 0 FROM sell WHERE SellId = @id"
                                          : "SELECT CustomerID, SellSeasonId, iQK, IBeginCanBack FROM sellback WHERE "
                                            "SellBackID = @id",
                                     {{"id", id}});
    if (rs.rows.empty()) return b;
    const auto& r = rs.rows[0];
    b.stored = true;
    b.customer = r[0].IsNull() ? 0 : r[0].AsInteger();
    b.season = r[1].IsNull() ? 0 : r[1].AsInteger();
    b.openingBalance = r[2].AsCurrency();
    b.allowance = r[3].AsCurrency();
    return b;
}

// The bill's opening balance is the customer's by the receivables' one reckoning, in which a receipt counts
// with its audited bill (a paid sale waiting for its audit leaves no balance); its total and closing balance
// follow from it by the rules the bill windows use, with what its audited receipts received or refunded.
void WorkOutSaleAccount(db::Connection& c, const std::string& header, int64_t id, const SaleAccountBefore& before) {
    const bool sale = header == "sell";
    if (!sale && header != "sellback") return;
    const std::string key = sale ? "SellId" : "SellBackID";
    const db::ResultSet head = c.Query("SELECT CustomerID, SellSeasonId, iMoney, IYF" + std::string(sale ? ", ITotalDiscount" : "") +
                                           " FROM " + header + " WHERE " + key + " = @id",
                                       {{"id", id}});
    if (head.rows.empty()) return;
    const auto& h = head.rows[0];
    const int64_t customer = h[0].IsNull() ? 0 : h[0].AsInteger();
    const int64_t season = h[1].IsNull() ? 0 : h[1].AsInteger();
    const Currency money = h[2].AsCurrency();   // the sum of the stored lines, worked out by the save just before
    const Currency freight = h[3].AsCurrency();
    const bool customerChanged = !before.stored || before.customer != customer;
    const Currency opening = customerChanged ? CustomerBalance(c, customer) : before.openingBalance;
    const Currency received = BillMovement(c, sale, id).received;
    if (sale) {
        const std::optional<double> discount = h[4].IsNull() ? std::nullopt : std::optional<double>(h[4].AsFloat());
        const Currency total = bills::SaleTotalMoney(opening, money, discount, freight);
        c.Execute("UPDATE sell SET iQK = @q, ITotalMoney = @t, IRecieveMoney = @r, IEndMoney = @e WHERE SellId = @id",
                  {{"id", id}, {"q", opening}, {"t", total}, {"r", received}, {"e", bills::SaleEndMoney(total, received)}});
        return;
    }
    const Currency allowance = customerChanged || before.season != season
                                   ? ReturnAllowance(c, customer, season).value_or(Currency())
                                   : before.allowance;
    const Currency total = bills::ReturnTotalMoney(opening, money, freight);
    c.Execute("UPDATE sellback SET iQK = @q, ITotalMoney = @t, IRecieveMoney = @r, "
              "IEndMoney = @e, IBeginCanBack = @b, IEndCanBack = @be WHERE SellBackID = @id",
              {{"id", id}, {"q", opening}, {"t", total}, {"r", received}, {"e", bills::ReturnEndMoney(total, received)},
               {"b", allowance}, {"be", allowance - money}});
}

void RefreshSaleAccount(db::Connection& c, const std::string& header, int64_t id) {
    WorkOutSaleAccount(c, header, id, ReadSaleAccount(c, header, id));
}

std::optional<std::string> PaidContent(db::Connection& c, const std::string& header, int64_t id) {
    const bool sale = header == "sell";
    if (id <= 0 || (!sale && header != "sellback")) return std::nullopt;
    const std::string key = sale ? "SellId" : "SellBackID";
    if (c.Query(std::string("SELECT 1 FROM recieve WHERE ") + (sale ? "SID" : "SBID") + " = @id", {{"id", id}}).rows.empty())
        return std::nullopt;
    std::string content;
    const auto add = [&](const std::string& sql) {
        for (const auto& row : c.Query(sql, {{"id", id}}).rows) {
            for (const Value& v : row) content += (v.IsNull() ? std::string("-") : v.AsString()) + "|";
            content += "\n";
        }
    };
    add("SELECT CustomerID, StoreID, dDate, cCode, iNum, iMoney, IYF" +
        std::string(sale ? ", ITotalDiscount, vipcardid" : "") + " FROM " + header + " WHERE " + key + " = @id");
    add("SELECT itemno, cInvCode, ColorID, iNum, iPrice, iDiscount, iMoney, VipCardId FROM " + header + "d WHERE " +
        key + " = @id ORDER BY itemno");
    add("SELECT itemno, sizeid, inum FROM " + header + "ds WHERE " + key + " = @id ORDER BY itemno, sizeid");
    return content;
}

std::string PaidRefusal(const std::string& header) { return bills::PaidBillRefusal(header == "sell"); }

double RefundDue(db::Connection& c, int64_t saleReturnId) {
    const db::ResultSet rs =
        c.Query("SELECT iMoney, ITotalMoney FROM sellback WHERE SellBackID = @id", {{"id", saleReturnId}});
    if (rs.rows.empty()) return 0;
    return bills::RefundLimit(rs.rows[0][0].AsCurrency(), rs.rows[0][1].AsCurrency()).ToDouble();
}

double SaleReceiptDue(db::Connection& c, int64_t saleId) {
    const db::ResultSet rs = c.Query("SELECT iMoney, iAuditing, CustomerID FROM sell WHERE SellId = @id", {{"id", saleId}});
    if (rs.rows.empty()) return 0;
    const auto& s = rs.rows[0];
    const Currency money = s[0].IsNull() ? Currency() : s[0].AsCurrency();
    Currency owes = s[2].IsNull() ? Currency() : CustomerOwes(c, s[2].AsInteger());
    // an audited sale is among the customer's debts already
    if (s[1].IsNull() || s[1].AsInteger() != 1) owes += BillMovement(c, true, saleId).goods;
    return std::max(money, owes).ToDouble();
}

void RegisterSalesDocs(svc::HttpService& service) {
    service.routes().Add("DALURL_VipImprest_InsertOrUpdate", SaveTopUp);
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_SellBack_Buhuo",
               {{"@CustomerId", FieldType::Integer}, {"@Begin", FieldType::DateTime}, {"@End", FieldType::DateTime},
                {"@CInvCode", FieldType::String}, {"@ColorId", FieldType::Integer}},
               true, {}, Replenished});
    procs.Add({"sellback-get-print-data-sbn", {{"@ccode", FieldType::String}}, true, {}, ReturnPrintData});
}

}  // namespace procs
