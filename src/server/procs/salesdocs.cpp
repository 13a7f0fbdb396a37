#include "server/procs/salesdocs.h"

#include <cmath>
#include <strings.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "server/http/HttpService.h"
#include "server/procs/ReceiptRows.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
double Cents(double v) { return std::round(v * 100) / 100; }

// ---- stored-value top-up

struct PostedTopUp {
    int64_t id = 0;
    std::string card, memo;
    double real = 0, rebate = 0;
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
        t.real = Num(value("realmoney"));
        t.rebate = Num(value("rebatemoney"));
    } catch (const std::exception&) {
        throw Refusal("充值金额不正确！", 400);
    }
    if (!std::isfinite(t.real) || !std::isfinite(t.rebate)) throw Refusal("充值金额不正确！", 400);
    const Value card = value("cardid"), memo = value("memotext");
    t.card = card.IsNull() ? std::string() : std::string(TrimBlanks(card.AsString()));
    t.memo = memo.IsNull() ? std::string() : memo.AsString();
    return t;
}

// A top-up and its receipt in one transaction: the member is the card's, the credited amount is the money
// received plus the bonus, the receipt is linked to the new top-up (a receipt left with ireferid 0 would be
// found by every later top-up) and the card is credited in the stored-value ledger. A negative top-up takes
// money off the card, never below nothing.
Reply SaveTopUp(Context& ctx) {
    svc::RequireAnyRight(ctx, {108});
    const PostedTopUp t = ReadTopUp(ctx.request.packet("ds0"));
    if (t.id > 0) throw Refusal("充值记录不能修改！", 422);
    PostedReceipt r = ReadReceipt(ctx.request.packet("ds1"));
    if (r.id > 0) throw Refusal("储值充值的收款单不能在这里修改！", 422);
    CheckFiniteAmounts(r);
    const double credited = Cents(t.real + t.rebate);
    if (std::fabs(t.real) < 0.005) throw Refusal("实收金额必需输入!");
    if (std::fabs(credited) < 0.005) throw Refusal("充值金额不能为0!");

    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet member = c.Query("SELECT vipid, vipcardid FROM vip WHERE vipcardid = @c" + lock, {{"c", t.card}});
    if (t.card.empty() || member.rows.empty()) throw Refusal("会员不存在！卡号：" + t.card);
    const int64_t vipId = member.rows[0][0].AsInteger();
    const std::string card = member.rows[0][1].AsString();
    if (credited < 0) {
        const db::ResultSet rs = c.Query("SELECT SUM(imoney) FROM vipmoney WHERE vipmainid = @v", {{"v", vipId}});
        const double balance = rs.rows.empty() ? 0 : Num(rs.rows[0][0]);
        if (balance + credited < -0.005) throw Refusal("储值卡余额不足！请检查输入是否有误！");
    }
    CheckClosedPeriod(c, r.Get("dDate"));

    const TDateTime now = Now();
    const std::string opName = ctx.op->name;
    const int64_t id = c.Insert(
        "INSERT INTO vipimprest (vipmainid, cardid, realmoney, rebatemoney, imoney, memotext, opdate, opname, storeid) "
        "VALUES (@v, @c, @r, @b, @m, @memo, @d, @op, @s)",
        {{"v", vipId}, {"c", card}, {"r", Value(t.real)}, {"b", Value(t.rebate)}, {"m", Value(credited)},
         {"memo", t.memo}, {"d", Value::FromDateTime(DateOf(now))}, {"op", opName}, {"s", int64_t{ctx.op->storeId}}},
        "vipimprestid");

    // The receipt: cash and bank as typed, its total and kind the service's.
    for (const char* column : {"SID", "SBID", "CustomerID", "CardId", "ICardMoney", "ITicketMoney", "IPile",
                               "IPileMoney", "VipCardId"})
        r.Set(column, Value());
    r.Set("RecieveType", Value("收款"));
    r.Set("CSummary", Value("储值收款"));
    r.Set("IMoney", Value(r.Num("ICashMoney") + r.Num("IBankMoney")));
    r.Set("IRealMoney", Value(r.Num("ICashMoney")));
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
    c.Execute("UPDATE vip SET imoney = (SELECT SUM(imoney) FROM vipmoney WHERE vipmainid = @v) WHERE vipid = @v",
              {{"v", vipId}});
    tx.Commit();
    return Reply().Value("id", std::to_string(id));
}

}  // namespace

double RefundDue(db::Connection& c, int64_t saleReturnId) {
    const db::ResultSet rs = c.Query("SELECT ITotalMoney FROM sellback WHERE SellBackID = @id", {{"id", saleReturnId}});
    if (rs.rows.empty()) return 0;
    return std::max(0.0, Num(rs.rows[0][0]));
}

void RegisterSalesDocs(svc::HttpService& service) {
    service.routes().Add("DALURL_VipImprest_InsertOrUpdate", SaveTopUp);
}

}  // namespace procs
