#include "server/procs/till.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <strings.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/schema/Schema.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
std::string Text(const Value& v) { return v.IsNull() ? std::string() : v.AsString(); }

std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

struct Member {
    int64_t id = 0;
    std::string card;
};

std::optional<Member> FindMember(db::Connection& c, const std::string& card) {
    if (card.empty()) return std::nullopt;
    const db::ResultSet rs = c.Query("SELECT vipid, vipcardid FROM vip WHERE vipcardid = @c", {{"c", card}});
    if (rs.rows.empty()) return std::nullopt;
    return Member{rs.rows[0][0].AsInteger(), rs.rows[0][1].AsString()};
}

double Balance(db::Connection& c, const char* table, const char* column, int64_t vipId, int64_t exceptReceipt) {
    const db::ResultSet rs = c.Query(std::string("SELECT SUM(") + column + ") FROM " + table +
                                         " WHERE vipmainid = @v AND NOT (sourcetype = @src AND sourceid = @r)",
                                     {{"v", vipId}, {"src", kReceiptSource}, {"r", exceptReceipt}});
    return rs.rows.empty() ? 0 : Num(rs.rows[0][0]);
}

// The posted row as column -> value, only the columns of recieve; the key apart.
struct PostedReceipt {
    int64_t id = 0;
    std::vector<std::pair<std::string, Value>> values;
    Value Get(const char* name) const {
        for (const auto& [n, v] : values)
            if (strcasecmp(n.c_str(), name) == 0) return v;
        return {};
    }
    void Set(const char* name, Value v) {
        for (auto& [n, old] : values)
            if (strcasecmp(n.c_str(), name) == 0) { old = std::move(v); return; }
        values.emplace_back(name, std::move(v));
    }
};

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
            r.id = v.IsNull() || Text(v).empty() ? 0 : v.AsInteger();
            if (r.id < 0) r.id = 0;
            continue;
        }
        if (col->kind == schema::Kind::Bit && !v.IsNull()) v = Value(v.AsBoolean());
        r.values.emplace_back(col->name, std::move(v));
    }
    return r;
}

void CheckClosedPeriod(db::Connection& c, const Value& date) {
    if (date.IsNull()) return;
    const db::ResultSet closed = c.Query("SELECT MAX(EndDate) FROM CusAccount WHERE isclosed = 1");
    if (!closed.rows.empty() && !closed.rows[0][0].IsNull() && date.AsDateTime() <= closed.rows[0][0].AsDateTime())
        throw Refusal("客户往来已结账，不能修改结账日期以前的收款单！");
}

int64_t Store(db::Connection& c, const PostedReceipt& r) {
    db::Params params;
    if (r.id == 0) {
        std::string cols, vals;
        int n = 0;
        for (const auto& [name, v] : r.values) {
            if (v.IsNull()) continue;
            std::string pn = "v";
            pn += std::to_string(++n);
            if (!cols.empty()) {
                cols += ", ";
                vals += ", ";
            }
            cols += name;
            vals += "@";
            vals += pn;
            params.emplace_back(pn, v);
        }
        return c.Insert("INSERT INTO recieve (" + cols + ") VALUES (" + vals + ")", params, "RecieveID");
    }
    std::string set;
    int n = 0;
    for (const auto& [name, v] : r.values) {
        std::string pn = "v";
            pn += std::to_string(++n);
        if (!set.empty()) set += ", ";
        set += name;
        set += " = @";
        set += pn;
        params.emplace_back(pn, v);
    }
    params.emplace_back("id", r.id);
    if (!set.empty()) c.Execute("UPDATE recieve SET " + set + " WHERE RecieveID = @id", params);
    return r.id;
}

// A receipt of a sale, stored once per sale, with what it spends from the member's stored value and points.
Reply SaveReceipt(Context& ctx) {
    if (!ctx.op) throw Refusal(svc::kTokenExpiredText, 401);
    PostedReceipt r = ReadReceipt(ctx.request.packet("ds0"));
    for (const char* tender : {"ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney", "IPile"})
        if (Num(r.Get(tender)) < -0.0001) throw Refusal("金额不能为负数！请检查输入是否有误！");

    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    if (r.id != 0 && c.Query("SELECT 1 FROM recieve WHERE RecieveID = @id", {{"id", r.id}}).rows.empty())
        throw Refusal("收款单不存在，可能已被删除！");
    CheckClosedPeriod(c, r.Get("dDate"));

    const int64_t sale = r.Get("SID").IsNull() ? 0 : r.Get("SID").AsInteger();
    if (sale > 0) {
        const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
        const db::ResultSet sell = c.Query("SELECT ITotalMoney FROM sell WHERE sellid = @s" + lock, {{"s", sale}});
        if (sell.rows.empty()) throw Refusal("单据不存在，可能已被删除！");
        if (!c.Query("SELECT 1 FROM recieve WHERE SID = @s AND RecieveID <> @id", {{"s", sale}, {"id", r.id}}).rows.empty())
            throw Refusal("该销售单已经收款，不能重复收款！");
    }

    // The member comes from the card, never from the id the client sends.
    const double cardMoney = Num(r.Get("ICardMoney"));
    const double pile = Num(r.Get("IPile"));
    const std::string cardId = Trim(Text(r.Get("CardId")));
    const std::string vipCard = Trim(Text(r.Get("VipCardId")));
    const std::optional<Member> cardOwner = FindMember(c, cardId);
    const std::optional<Member> pileOwner = FindMember(c, vipCard);
    if (cardMoney > 0.0001) {
        if (!cardOwner) throw Refusal("储值支付需要输入储值卡号！");
        if (cardMoney - Balance(c, "vipmoney", "imoney", cardOwner->id, r.id) > 0.0001)
            throw Refusal("储值卡余额不足！请检查输入是否有误！");
    }
    if (pile > 0.0001 || Num(r.Get("IPileMoney")) > 0.0001) {
        if (!pileOwner) throw Refusal("会员卡号错误！");
        const double points = Balance(c, "vippile", "pile", pileOwner->id, r.id);
        if (pile > points + 0.0001) {
            char text[256];
            std::snprintf(text, sizeof text, "积分不足！会员 %s 的积分是：%d", vipCard.c_str(), static_cast<int>(points));
            throw Refusal(text);
        }
    }
    if (const auto& owner = pileOwner ? pileOwner : cardOwner) r.Set("vipmainid", Value(owner->id));
    else if (!vipCard.empty() || !cardId.empty()) throw Refusal("会员卡号无效,请检查是否输入错误!");

    const int64_t id = Store(c, r);
    const TDateTime now = Now();
    const std::string opName = ctx.op->name;
    c.Execute("DELETE FROM vipmoney WHERE sourcetype = @src AND sourceid = @id", {{"src", kReceiptSource}, {"id", id}});
    c.Execute("DELETE FROM vippile WHERE sourcetype = @src AND sourceid = @id", {{"src", kReceiptSource}, {"id", id}});
    if (cardMoney > 0.0001) {
        c.Execute("INSERT INTO vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid, opname, optime) "
                  "VALUES (@v, @c, @m, @src, @id, @op, @t)",
                  {{"v", cardOwner->id}, {"c", cardOwner->card}, {"m", Value(-cardMoney)}, {"src", kReceiptSource},
                   {"id", id}, {"op", opName}, {"t", Value::FromDateTime(now)}});
        c.Execute("UPDATE vip SET imoney = (SELECT SUM(imoney) FROM vipmoney WHERE vipmainid = @v) WHERE vipid = @v",
                  {{"v", cardOwner->id}});
    }
    if (pile > 0.0001) {
        c.Execute("INSERT INTO vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary, opdate, optime, "
                  "opname) VALUES (@v, @c, @src, @id, @m, @p, @s, @d, @t, @op)",
                  {{"v", pileOwner->id}, {"c", pileOwner->card}, {"src", kReceiptSource}, {"id", id},
                   {"m", Value(-Num(r.Get("IPileMoney")))}, {"p", Value(-pile)}, {"s", "积分折现"},
                   {"d", Value::FromDateTime(DateOf(now))}, {"t", Value::FromDateTime(now)}, {"op", opName}});
    }
    // The sale carries what it received, also when it is audited and its own save is closed to the till.
    if (sale > 0)
        c.Execute("UPDATE sell SET IRecieveMoney = @m, IEndMoney = COALESCE(ITotalMoney, 0) + @m WHERE sellid = @s",
                  {{"m", Value(Num(r.Get("IMoney")))}, {"s", sale}});
    tx.Commit();
    return Reply().Value("id", std::to_string(id));
}

}  // namespace

void RegisterTill(svc::HttpService& service) {
    service.routes().Add("DALURL_Recieve_InsertOrUpdate", SaveReceipt);
}

}  // namespace procs
