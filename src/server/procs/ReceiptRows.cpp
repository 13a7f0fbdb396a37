#include "server/procs/ReceiptRows.h"

#include <cmath>
#include <cstdio>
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

Value PostedReceipt::Get(const char* name) const {
    for (const auto& [n, v] : values)
        if (strcasecmp(n.c_str(), name) == 0) return v;
    return {};
}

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
            r.id = v.IsNull() || v.AsString().empty() ? 0 : v.AsInteger();
            if (r.id < 0) r.id = 0;
            continue;
        }
        if (col->kind == schema::Kind::Bit && !v.IsNull()) v = Value(v.AsBoolean());
        r.values.emplace_back(col->name, std::move(v));
    }
    return r;
}

namespace {

constexpr const char* kTenders[] = {"ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney"};

std::string TrimmedText(const Value& v) { return v.IsNull() ? std::string() : std::string(TrimBlanks(v.AsString())); }

}  // namespace

Currency CentsHalfUp(const Value& v) {
    const int64_t units = Currency::FromDouble(v.AsFloat()).Units();
    const int64_t below = units % 100;   // the sign of units
    const int64_t cents = units - below + (below >= 50 ? 100 : below <= -50 ? -100 : 0);
    return Currency::FromUnits(cents);
}

void RoundTendersToCents(PostedReceipt& r) {
    for (const char* column : {"ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IRealMoney"})
        if (const Value v = r.Get(column); !v.IsNull() && !TrimmedText(v).empty()) r.Set(column, Value(CentsHalfUp(v)));
}

Currency TenderTotal(const PostedReceipt& r) {
    Currency total;
    for (const char* tender : kTenders) {
        const Value v = r.Get(tender);
        if (!v.IsNull() && !TrimmedText(v).empty()) total += Currency::FromDouble(v.AsFloat());
    }
    return total;
}

void CheckBankTender(db::Connection& c, PostedReceipt& r) {
    if (std::fabs(r.Num("IBankMoney")) < 0.005) return;
    const std::string bank = TrimmedText(r.Get("cBankName"));
    if (bills::BankTenderWithoutBank(r.Num("IBankMoney"), bank)) throw Refusal(bills::kBankTenderNeedsBank);
    if (c.Query("SELECT 1 FROM bank WHERE cBankName = @b", {{"b", bank}}).rows.empty())
        throw Refusal("收款银行“" + bank + "”不存在！请先在“开户银行资料”中添加。");
    r.Set("cBankName", Value(bank));
}

void CheckClosedPeriod(db::Connection& c, const Value& date) {
    if (date.IsNull()) return;
    const db::ResultSet closed = c.Query("SELECT MAX(EndDate) FROM CusAccount WHERE isclosed = 1");
    // closed through the whole of its last day: a receipt at 15:00 of that day is inside
    if (!closed.rows.empty() && !closed.rows[0][0].IsNull() &&
        date.AsDateTime() < DateOf(closed.rows[0][0].AsDateTime()) + 1)
        throw Refusal("客户往来已结账，不能修改结账日期以前的收款单！");
}

int64_t StoreReceipt(db::Connection& c, PostedReceipt& r) {
    db::Params params;
    if (!r.Get("cCode").IsNull()) r.Set("cCode", documents::BillNumbers::Trimmed(r.Get("cCode")));
    documents::BillNumbers::RefuseStored(c, "recieve", r.Get("cCode"), r.id);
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

std::optional<Holder> HolderOf(db::Connection& c, const std::string& card) {
    if (card.empty()) return std::nullopt;
    const db::ResultSet rs = c.Query("SELECT vipid, vipcardid FROM vip WHERE vipcardid = @c", {{"c", card}});
    if (rs.rows.empty()) return std::nullopt;
    return Holder{rs.rows[0][0].AsInteger(), rs.rows[0][1].AsString()};
}

}  // namespace

double LedgerBalance(db::Connection& c, const char* table, const char* column, int64_t vipId) {
    const db::ResultSet rs = c.Query("SELECT " + db::MoneySum(column) + " FROM " + table + " WHERE vipmainid = @v",
                                     {{"v", vipId}});
    return rs.rows.empty() ? 0 : Num(rs.rows[0][0]);
}

namespace {

struct Balances {
    double money = 0, points = 0;
};

Balances BalancesOf(db::Connection& c, int64_t vipId) {
    return {LedgerBalance(c, "vipmoney", "imoney", vipId), LedgerBalance(c, "vippile", "pile", vipId)};
}

// Refuses a booking that took away from the member a credit already spent: its balance went below nothing, and
// lower than before.
void CheckCreditNotSpent(db::Connection& c, int64_t vipId, const Balances& before) {
    const Balances now = BalancesOf(c, vipId);
    const bool money = now.money < -0.005 && now.money < before.money - 0.005;
    const bool points = now.points < -0.0001 && now.points < before.points - 0.0001;
    if (!money && !points) return;
    const db::ResultSet card = c.Query("SELECT vipcardid FROM vip WHERE vipid = @v", {{"v", vipId}});
    const std::string cardId = card.rows.empty() ? std::string() : TrimmedText(card.rows[0][0]);
    char text[256];
    if (money)
        std::snprintf(text, sizeof text, "该收款单退给会员卡 %s 的储值已被消费 %.2f 元，不能弃审或删除！", cardId.c_str(),
                      std::min(-now.money, before.money - now.money));
    else
        std::snprintf(text, sizeof text, "该收款单退给会员卡 %s 的积分已被使用 %g 分，不能弃审或删除！", cardId.c_str(),
                      std::min(-now.points, before.points - now.points));
    throw svc::Refusal(text);
}

}  // namespace

void BookReceiptSpending(db::Connection& c, int64_t id, const std::string& opName, bool keep) {
    const db::Params source{{"src", kReceiptSource}, {"id", id}};
    const db::ResultSet rs = c.Query("SELECT IAuditing, RecieveType, CardId, ICardMoney, VipCardId, IPile, IPileMoney "
                                     "FROM recieve WHERE RecieveID = @id", {{"id", id}});
    const bool book = keep && !rs.rows.empty() && !rs.rows[0][0].IsNull() && rs.rows[0][0].AsInteger() == 1;
    const auto& row = book ? rs.rows[0] : std::vector<Value>();
    const double cardMoney = book ? Num(row[3]) : 0, pile = book ? Num(row[5]) : 0, pileMoney = book ? Num(row[6]) : 0;
    const bool spends = !book || TrimmedText(row[1]) != "退款";
    std::optional<Holder> cardHolder, pileHolder;
    if (std::fabs(cardMoney) > 0.0001) {
        cardHolder = HolderOf(c, TrimmedText(row[2]));
        if (!cardHolder) throw svc::Refusal(TrimmedText(row[2]).empty() ? "储值支付需要输入储值卡号！" : "会员卡号无效,请检查是否输入错误!");
    }
    if (std::fabs(pile) > 0.0001 || std::fabs(pileMoney) > 0.0001) {
        pileHolder = HolderOf(c, TrimmedText(row[4]));
        if (!pileHolder) throw svc::Refusal("会员卡号错误！");
    }

    // Every member whose balance changes, locked in one order before a balance is read, so that receipts on
    // one card are booked one after the other and none spends what another already spent.
    std::set<int64_t> members;
    for (const char* table : {"vipmoney", "vippile"})
        for (const auto& r : c.Query(std::string("SELECT vipmainid FROM ") + table +
                                     " WHERE sourcetype = @src AND sourceid = @id", source).rows)
            if (!r[0].IsNull()) members.insert(r[0].AsInteger());
    if (cardHolder) members.insert(cardHolder->id);
    if (pileHolder) members.insert(pileHolder->id);
    if (c.backend() == db::Backend::PostgreSQL)
        for (int64_t m : members) c.Query("SELECT vipid FROM vip WHERE vipid = @v FOR UPDATE", {{"v", m}});
    std::map<int64_t, Balances> before;
    for (int64_t m : members) before[m] = BalancesOf(c, m);
    c.Execute("DELETE FROM vipmoney WHERE sourcetype = @src AND sourceid = @id", source);
    c.Execute("DELETE FROM vippile WHERE sourcetype = @src AND sourceid = @id", source);

    const TDateTime now = Now();
    const double sign = spends ? -1 : 1;
    if (cardHolder) {
        if (spends && cardMoney - LedgerBalance(c, "vipmoney", "imoney", cardHolder->id) > 0.0001)
            throw svc::Refusal("储值卡余额不足！请检查输入是否有误！");
        c.Execute("INSERT INTO vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid, opname, optime) "
                  "VALUES (@v, @c, @m, @src, @id, @op, @t)",
                  {{"v", cardHolder->id}, {"c", cardHolder->card}, {"m", Value(sign * cardMoney)}, {"src", kReceiptSource},
                   {"id", id}, {"op", opName}, {"t", Value::FromDateTime(now)}});
    }
    if (pileHolder) {
        const double points = LedgerBalance(c, "vippile", "pile", pileHolder->id);
        if (spends && pile > points + 0.0001) {
            char text[256];
            std::snprintf(text, sizeof text, "积分不足！会员 %s 的积分是：%d", pileHolder->card.c_str(), static_cast<int>(points));
            throw svc::Refusal(text);
        }
        c.Execute("INSERT INTO vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary, opdate, optime, "
                  "opname) VALUES (@v, @c, @src, @id, @m, @p, @s, @d, @t, @op)",
                  {{"v", pileHolder->id}, {"c", pileHolder->card}, {"src", kReceiptSource}, {"id", id},
                   {"m", Value(sign * pileMoney)}, {"p", Value(sign * pile)}, {"s", spends ? "积分折现" : "退款退回积分"},
                   {"d", Value::FromDateTime(DateOf(now))}, {"t", Value::FromDateTime(now)}, {"op", opName}});
    }
    for (int64_t m : members) {
        CheckCreditNotSpent(c, m, before[m]);
        RefreshStoredValueCopy(c, m);
    }
}

// Summed exactly: SQLite sums its amounts as floating point (0.1 + 0.2 came to 0.30000000000000004).
void RefreshStoredValueCopy(db::Connection& c, int64_t vipId) {
    c.Execute("UPDATE vip SET imoney = (SELECT " + db::MoneySum("imoney") + " FROM vipmoney WHERE vipmainid = @v) WHERE "
              "vipid = @v",
              {{"v", vipId}});
}

}  // namespace procs
