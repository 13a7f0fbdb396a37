/*
 * Turns a posted receipt packet into a column-to-value row, applies the receipt rules' verdict to
 * its amounts, checks its bank and closed period, and stores it in recieve. ReadReceipt builds the
 * PostedReceipt, AmountsOf feeds the rules, Settle writes their verdict back, and StoreReceipt
 * inserts or updates from that same row. BookReceiptSpending then rereads the stored receipt and
 * deletes its rows in vipmoney and vippile. When the receipt is audited and kept, it books them
 * again and refuses if any member lost credit already spent.
 */
#include "server/procs/ReceiptRows.h"

#include <cmath>
#include <optional>
#include <algorithm>
#include <map>
#include <set>
#include <strings.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "bills/Receipts.h"
#include "server/db/MoneySum.h"
#include "server/documents/BillNumbers.h"
#include "server/http/Service.h"
#include "server/procs/till.h"
#include "server/schema/Schema.h"

namespace procs {

using svc::Refusal;

// Names compare without case, so "icashmoney" finds "ICashMoney"; a missing column reads as a null
// Value.
Value PostedReceipt::Get(const char* name) const {
    for (const auto& [n, v] : values)
        if (strcasecmp(n.c_str(), name) == 0) return v;
    return {};
}

// An existing column keeps its place and takes the new value; an unknown one is appended, which is
// how Settle can add IMoney or cBankName to a row that did not post them.
void PostedReceipt::Set(const char* name, Value v) {
    for (auto& [n, old] : values)
        if (strcasecmp(n.c_str(), name) == 0) {
            old = std::move(v);
            return;
        }
    values.emplace_back(name, std::move(v));
}

double PostedReceipt::Num(const char* name) const {
    const Value v = Get(name);
    return v.IsNull() ? 0 : v.AsFloat();
}

// Only the packet's first row is read; fields recieve does not define are dropped, a column posted
// twice keeps its first value, and names are kept as the schema spells them.
PostedReceipt ReadReceipt(const TDataPacket& packet) {
    const schema::TableDef* table = schema::FindTable("recieve");
    if (!table) throw Refusal("服务器没有收款表的定义", 500);
    if (packet.IsNull()) throw Refusal("收款数据为空，不能保存！", 400);
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active() || ds.IsEmpty()) throw Refusal("收款数据为空，不能保存！", 400);
    ds.First();
    PostedReceipt r;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const schema::ColumnDef* col = table->Find(ds.Fields(i).FieldName());
        if (!col) continue;
        bool twice = false;
        for (const auto& [n, _] : r.values) twice = twice || strcasecmp(n.c_str(), col->name.c_str()) == 0;
        if (twice) continue;
        Value v = ds.Fields(i).AsValue();
        if (strcasecmp(col->name.c_str(), "RecieveID") == 0) {
            // The key goes to r.id, not into values: null, empty or negative all become 0, which
            // StoreReceipt takes as a new receipt.
            r.id = v.IsNull() || v.AsString().empty() ? 0 : v.AsInteger();
            if (r.id < 0) r.id = 0;
            continue;
        }
        // Bit columns are normalised to booleans, so the stored row carries true or false rather
        // than the posted text or number.
        if (col->kind == schema::Kind::Bit && !v.IsNull()) v = Value(v.AsBoolean());
        r.values.emplace_back(col->name, std::move(v));
    }
    return r;
}

namespace {

std::string TrimmedText(const Value& v) { return v.IsNull() ? std::string() : std::string(TrimBlanks(v.AsString())); }
// A value of only blanks counts as absent, so MoneyOf reads it as zero.
bool Blank(const Value& v) { return v.IsNull() || TrimmedText(v).empty(); }
Currency MoneyOf(const PostedReceipt& r, const char* column) {
    const Value v = r.Get(column);
    return Blank(v) ? Currency() : Currency::FromDouble(v.AsFloat());
}

}  // namespace

Currency CentsHalfUp(const Value& v) { return bills::ToFen(Currency::FromDouble(v.AsFloat())); }

bills::TReceiptAmounts AmountsOf(const PostedReceipt& r) {
    bills::TReceiptAmounts a;
    a.Cash = MoneyOf(r, "ICashMoney");
    a.Bank = MoneyOf(r, "IBankMoney");
    a.Card = MoneyOf(r, "ICardMoney");
    a.Ticket = MoneyOf(r, "ITicketMoney");
    a.PileMoney = MoneyOf(r, "IPileMoney");
    // Points are a plain number, not money, so no Currency conversion here.
    a.Pile = Blank(r.Get("IPile")) ? 0 : r.Get("IPile").AsFloat();
    // The cash handed over is left at the amounts' default unless posted, so the rules can tell an
    // absent value from zero.
    if (!Blank(r.Get("IRealMoney"))) a.Real = MoneyOf(r, "IRealMoney");
    a.Way = TrimmedText(r.Get("cBankName"));
    return a;
}

void Settle(PostedReceipt& r, const bills::TReceiptVerdict& verdict) {
    // A refusal throws before any column is touched, so a refused row stays as posted.
    Refuse(verdict.Refusal);
    const bills::TReceiptAmounts& a = verdict.Amounts;
    const std::pair<const char*, std::optional<Currency>> settled[] = {
        {"ICashMoney", a.Cash}, {"IBankMoney", a.Bank}, {"ICardMoney", a.Card}, {"ITicketMoney", a.Ticket},
        {"IRealMoney", a.Real}};
    for (const auto& [column, amount] : settled) {
        const Value posted = r.Get(column);
        // A tender neither posted nor settled to a non-zero amount is left as it is rather than
        // written as zero.
        if (Blank(posted) && (!amount || *amount == Currency())) continue;
        // Moved means settled to zero while the posted amount is non-zero to the fen: a posted
        // ICardMoney of 30 settled to 0 empties the column instead of storing 0.
        const bool moved = amount && *amount == Currency() && bills::ToFen(MoneyOf(r, column)) != Currency();
        // An absent settled amount also leaves the column null.
        r.Set(column, amount && !moved ? Value(*amount) : Value());
    }
    // IMoney is always rewritten as the settled total, whatever was posted.
    r.Set("IMoney", Value(a.Total()));
    // The way is written when a bank amount remains or the settled way differs from the trimmed
    // posted name.
    if (a.Bank != Currency() || a.Way != TrimmedText(r.Get("cBankName"))) r.Set("cBankName", Value(a.Way));
}

void Refuse(const bills::TReceiptRefusal& refusal) {
    switch (refusal.Why) {
    case bills::TReceiptRefusal::None: return;
    case bills::TReceiptRefusal::Refused: throw Refusal(refusal.Text);
    case bills::TReceiptRefusal::NeedsRight: throw Refusal(refusal.Text, 403);
    case bills::TReceiptRefusal::Malformed: throw Refusal(refusal.Text, 400);
    }
}

void CheckBankOfShop(db::Connection& c, const PostedReceipt& r) {
    // Only a row with a bank amount needs a bank; the trimmed name must match a bank row exactly.
    if (MoneyOf(r, "IBankMoney") == Currency()) return;
    const std::string bank = TrimmedText(r.Get("cBankName"));
    if (c.Query("SELECT 1 FROM bank WHERE cBankName = @b", {{"b", bank}}).rows.empty())
        throw Refusal("收款银行“" + bank + "”不存在！请先在“开户银行资料”中添加。");
}

// A null date is not checked, nor is anything when no period is closed (MAX gives null). With the
// last EndDate on day D at any hour, the bound is the midnight starting D+1.
void CheckClosedPeriod(db::Connection& c, const Value& date) {
    if (date.IsNull()) return;
    const db::ResultSet closed = c.Query("SELECT MAX(EndDate) FROM CusAccount WHERE isclosed = 1");
    // closed through the whole of its last day: a receipt at 15:00 of that day is inside
    if (!closed.rows.empty() && !closed.rows[0][0].IsNull() &&
        date.AsDateTime() < DateOf(closed.rows[0][0].AsDateTime()) + 1)
        throw Refusal("客户往来已结账，不能修改结账日期以前的收款单！");
}

// The number is trimmed and checked against other receipts (r.id excluded) before either statement
// runs.
int64_t StoreReceipt(db::Connection& c, PostedReceipt& r) {
    db::Params params;
    if (!r.Get("cCode").IsNull()) r.Set("cCode", documents::BillNumbers::Trimmed(r.Get("cCode")));
    documents::BillNumbers::RefuseStored(c, "recieve", r.Get("cCode"), r.id);
    // Insert: null values are left out so the table's defaults apply; parameters are named v1, v2
    // and so on in the order of the columns kept, and the new RecieveID is returned.
    if (r.id == 0) {
        std::string cols, vals;
        int n = 0;
        for (const auto& [name, v] : r.values) {
            if (v.IsNull()) continue;
            const std::string pn = std::string("v").append(std::to_string(++n));
            if (!cols.empty()) {
                cols += ", ";
                vals += ", ";
            }
            cols += name;
            vals += "@" + pn;
            params.emplace_back(pn, v);
        }
        return c.Insert("INSERT INTO recieve (" + cols + ") VALUES (" + vals + ")", params, "RecieveID");
    }
    // Update: every column of the row is written, nulls included, so a column posted empty is
    // cleared; a row with no columns runs no statement and still returns its id.
    std::string set;
    int n = 0;
    for (const auto& [name, v] : r.values) {
        const std::string pn = std::string("v").append(std::to_string(++n));
        if (!set.empty()) set += ", ";
        set += name + " = @" + pn;
        params.emplace_back(pn, v);
    }
    params.emplace_back("id", r.id);
    if (!set.empty()) c.Execute("UPDATE recieve SET " + set + " WHERE RecieveID = @id", params);
    return r.id;
}

namespace {

struct Holder {
    int64_t id = 0;
    std::string card;
};

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }

// An empty card number returns none without a query; otherwise the first vip row with exactly that
// card number.
std::optional<Holder> HolderOf(db::Connection& c, const std::string& card) {
    if (card.empty()) return std::nullopt;
    const db::ResultSet rs = c.Query("SELECT vipid, vipcardid FROM vip WHERE vipcardid = @c", {{"c", card}});
    if (rs.rows.empty()) return std::nullopt;
    return Holder{rs.rows[0][0].AsInteger(), rs.rows[0][1].AsString()};
}

}  // namespace

// The table and column are spliced into the statement, so callers pass fixed names; a null sum
// reads as 0.
double LedgerBalance(db::Connection& c, const char* table, const char* column, int64_t vipId) {
    const db::ResultSet rs = c.Query("SELECT " + db::MoneySum(column) + " FROM " + table + " WHERE vipmainid = @v",
                                     {{"v", vipId}});
    return rs.rows.empty() ? 0 : Num(rs.rows[0][0]);
}

namespace {

struct Balances {
    double money = 0, points = 0;
};

// Stored value comes from vipmoney.imoney and points from vippile.pile, each summed over the
// member's rows.
Balances BalancesOf(db::Connection& c, int64_t vipId) {
    return {LedgerBalance(c, "vipmoney", "imoney", vipId), LedgerBalance(c, "vippile", "pile", vipId)};
}

// Refuses a booking that took away from the member a credit already spent.
void CheckCreditNotSpent(db::Connection& c, int64_t vipId, const Balances& before) {
    // The rule is first asked with no card number just to learn whether it refuses; the card
    // number is read only for the refusal's message.
    const Balances now = BalancesOf(c, vipId);
    if (bills::SpentCreditRefusal("", before.money, now.money, before.points, now.points).empty()) return;
    const db::ResultSet card = c.Query("SELECT vipcardid FROM vip WHERE vipid = @v", {{"v", vipId}});
    throw svc::Refusal(bills::SpentCreditRefusal(card.rows.empty() ? std::string() : TrimmedText(card.rows[0][0]),
                                                 before.money, now.money, before.points, now.points));
}

}  // namespace

void BookReceiptSpending(db::Connection& c, int64_t id, const std::string& opName, bool keep) {
    const db::Params source{{"src", kReceiptSource}, {"id", id}};
    const db::ResultSet rs = c.Query("SELECT IAuditing, RecieveType, CardId, ICardMoney, VipCardId, IPile, IPileMoney, "
                                     "SID, SBID, paytypeid FROM recieve WHERE RecieveID = @id",
                                     {{"id", id}});
    // The receipt is booked again only when kept and the stored row is audited; a missing row, an
    // unaudited one or keep false gives sign 0.
    const bool audited = keep && !rs.rows.empty() && !rs.rows[0][0].IsNull() && rs.rows[0][0].AsInteger() == 1;
    // When not audited, row is empty, but nothing indexes it: sign 0 zeroes every amount, so the
    // card and points branches below are skipped.
    const auto& row = audited ? rs.rows[0] : std::vector<Value>();
    // The kind comes from the receipt type, whether SID and SBID are set, and whether paytypeid is
    // 3; BookingSign gives its direction, negative for spending.
    const int sign = audited ? bills::BookingSign(bills::StoredReceiptKind(TrimmedText(row[1]), Num(row[7]) > 0,
                                                                           Num(row[8]) > 0, Num(row[9]) == 3))
                             : 0;
    const double cardMoney = sign ? Num(row[3]) : 0, pile = sign ? Num(row[5]) : 0, pileMoney = sign ? Num(row[6]) : 0;
    std::optional<Holder> cardHolder, pileHolder;
    // Amounts within 0.0001 of zero count as none, so float noise books no ledger row.
    if (std::fabs(cardMoney) > 0.0001) {
        cardHolder = HolderOf(c, TrimmedText(row[2]));
        // An absent card number and an unknown one get different refusals.
        if (!cardHolder) throw svc::Refusal(TrimmedText(row[2]).empty() ? bills::kCardIdMissing : bills::kCardInvalid);
    }
    if (std::fabs(pile) > 0.0001 || std::fabs(pileMoney) > 0.0001) {
        pileHolder = HolderOf(c, TrimmedText(row[4]));
        if (!pileHolder) throw svc::Refusal(bills::kVipCardWrong);
    }

    // Every member whose balance changes, locked in one order before a balance is read, so that receipts on
    // one card are booked one after the other and none spends what another already spent.
    std::set<int64_t> members;
    // The members are those holding this receipt's current ledger rows, who may lose credit when
    // those rows go, plus the holders it books now.
    for (const char* table : {"vipmoney", "vippile"})
        for (const auto& r : c.Query(std::string("SELECT vipmainid FROM ") + table +
                                     " WHERE sourcetype = @src AND sourceid = @id", source).rows)
            if (!r[0].IsNull()) members.insert(r[0].AsInteger());
    if (cardHolder) members.insert(cardHolder->id);
    if (pileHolder) members.insert(pileHolder->id);
    // std::set iterates ids in ascending order, so every booking locks its members in the same
    // order; the row locks are taken on PostgreSQL only.
    if (c.backend() == db::Backend::PostgreSQL)
        for (int64_t m : members) c.Query("SELECT vipid FROM vip WHERE vipid = @v FOR UPDATE", {{"v", m}});
    std::map<int64_t, Balances> before;
    // Taken before the deletes, so each member's balance still includes this receipt's earlier
    // booking.
    for (int64_t m : members) before[m] = BalancesOf(c, m);
    // The old rows go before the shortage checks, so a spend is checked against the balance
    // without itself: a receipt that spent 30 and left 70 is checked against 100 when saved again.
    c.Execute("DELETE FROM vipmoney WHERE sourcetype = @src AND sourceid = @id", source);
    c.Execute("DELETE FROM vippile WHERE sourcetype = @src AND sourceid = @id", source);

    const TDateTime now = Now();
    // Only spending is checked for shortage; a give-back books without a check.
    const bool spends = sign < 0;
    if (cardHolder) {
        const double balance = LedgerBalance(c, "vipmoney", "imoney", cardHolder->id);
        if (const std::string shortOf = spends ? bills::StoredValueShortRefusal(cardMoney, balance) : std::string();
            !shortOf.empty())
            throw svc::Refusal(shortOf);
        // The signed amount is stored: sign -1 and 25 of stored value book -25.
        c.Execute("INSERT INTO vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid, opname, optime) "
                  "VALUES (@v, @c, @m, @src, @id, @op, @t)",
                  {{"v", cardHolder->id}, {"c", cardHolder->card}, {"m", Value(sign * cardMoney)}, {"src", kReceiptSource},
                   {"id", id}, {"op", opName}, {"t", Value::FromDateTime(now)}});
    }
    if (pileHolder) {
        const double held = LedgerBalance(c, "vippile", "pile", pileHolder->id);
        if (const std::string shortOf = spends ? bills::PointsShortRefusal(pile, held, pileHolder->card) : std::string();
            !shortOf.empty())
            throw svc::Refusal(shortOf);
        // Points rows carry both the points and their money value, signed alike, a summary chosen
        // by direction, the day alone in opdate and the full time in optime.
        c.Execute("INSERT INTO vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary, opdate, optime, "
                  "opname) VALUES (@v, @c, @src, @id, @m, @p, @s, @d, @t, @op)",
                  {{"v", pileHolder->id}, {"c", pileHolder->card}, {"src", kReceiptSource}, {"id", id},
                   {"m", Value(sign * pileMoney)}, {"p", Value(sign * pile)}, {"s", spends ? "积分折现" : "退款退回积分"},
                   {"d", Value::FromDateTime(DateOf(now))}, {"t", Value::FromDateTime(now)}, {"op", opName}});
    }
    // Each member is checked against its balance from before the deletes, and its vip.imoney copy
    // is refreshed only after that check passes.
    for (int64_t m : members) {
        CheckCreditNotSpent(c, m, before[m]);
        RefreshStoredValueCopy(c, m);
    }
}

// Summed exactly: SQLite sums its amounts as floating point (0.1 + 0.2 came to 0.30000000000000004).
void RefreshStoredValueCopy(db::Connection& c, int64_t vipId) {
    // The same @v binds the ledger subquery and the vip row, so the copy takes exactly that
    // member's ledger sum.
    c.Execute("UPDATE vip SET imoney = (SELECT " + db::MoneySum("imoney") + " FROM vipmoney WHERE vipmainid = @v) WHERE "
              "vipid = @v",
              {{"v", vipId}});
}

}  // namespace procs
