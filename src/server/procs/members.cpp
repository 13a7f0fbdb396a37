#include "server/procs/members.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "server/auth/LoginThrottle.h"
#include "bills/BillKind.h"
#include "server/documents/BillPoints.h"
#include "server/entities/SecretColumns.h"
#include "server/db/MoneySum.h"
#include "server/db/RowStream.h"
#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"
#include "core/TextUtil.h"

namespace procs {
namespace {

using svc::Context;
using svc::Reply;

Reply Table(const db::ResultSet& rs) {
    Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

std::string OperatorName(const Context& ctx) { return ctx.op ? ctx.op->name : std::string(); }

const bills::BillKind& SaleKind(bool sale) {
    const bills::BillKind* k = bills::FindBillKind(sale ? "sell" : "sellback");
    if (!k) throw svc::Refusal("服务器没有销售单据的定义", 500);
    return *k;
}

// Every sale and return whose lines carry the card: their points again.
void RecalcBillsOf(Context& ctx, const std::string& card) {
    for (bool sale : {true, false}) {
        const bills::BillKind& kind = SaleKind(sale);
        const db::ResultSet bills = ctx.conn->Query(
            "select distinct " + kind.key + " from " + kind.lines() + " where VipCardId = @card", {{"@card", card}});
        for (const auto& row : bills.rows)
            documents::BillPoints::Recalc(*ctx.conn, kind, row[0].AsInteger(), OperatorName(ctx));
    }
}

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }

db::ResultSet Distinct(Context& ctx, const char* column) {
    return ctx.conn->Query(std::string("select distinct ") + column + " from vip where " + column +
                           " is not null and " + column + " <> '' order by 1");
}

// Member spending: one row per member passing the filters, sums of the period's audited sales and returns.
Reply Expend(Context& ctx, const svc::ProcArgs& a) {
    const TDateTime begin = a.IsNull("@BeginDate") ? 0 : a.Date("@BeginDate");
    const TDateTime end = a.IsNull("@EndDate") ? Now() : a.Date("@EndDate");
    std::string where = " where 1 = 1";
    db::Params p;
    const auto text = [&](const Value& v, const char* cond, const char* name) {
        if (!v.IsNull() && !v.AsString().empty()) {
            where += cond;
            p.emplace_back(name, v.AsString());
        }
    };
    const auto id = [&](const Value& v, const char* cond, const char* name) {
        if (!v.IsNull() && v.AsInteger() != 0) {
            where += cond;
            p.emplace_back(name, v.AsInteger());
        }
    };
    text(a.Get("@VipCardId"), " and v.vipcardid = @card", "@card");
    id(a.Get("@CustomerId"), " and v.CustomerId = @cus", "@cus");
    id(a.Get("@StoreId"), " and v.StoreId = @store", "@store");
    text(a.Get("@GroupType"), " and v.GroupType = @grp", "@grp");
    text(a.Get("@CardType"), " and v.cCardType = @ctype", "@ctype");
    const db::ResultSet members = ctx.conn->Query(
        "select v.vipid, v.vipcardid, v.vipname, v.NickName, v.Mobile, v.dBeginDate, v.cCardType, v.iDiscount, "
        "v.IBPile from vip v" + where + " order by v.vipcardid", p);

    struct Sums { Currency money; double num = 0; TDateTime last = 0; };
    std::map<std::string, Sums> sales;
    for (bool sale : {true, false}) {
        const bills::BillKind& k = SaleKind(sale);
        const db::ResultSet rs = ctx.conn->Query(
            "select d.VipCardId, h.dDate, d.iMoney, d.iNum from " + k.header + " h join " + k.lines() + " d on d." +
            k.key + " = h." + k.key + " where h.iAuditing = 1 and d.VipCardId is not null and d.VipCardId <> ''");
        for (const auto& r : rs.rows) {
            Sums& s = sales[r[0].AsString()];
            const TDateTime day = r[1].IsNull() ? 0 : r[1].AsDateTime();
            if (sale && day > s.last) s.last = day;
            if (day < begin || day > end) continue;
            s.money += sale ? r[2].AsCurrency() : -r[2].AsCurrency();
            s.num += (sale ? 1 : -1) * Num(r[3]);
        }
    }
    struct Piles { double all = 0, spent = 0, balance = 0; };
    std::map<int64_t, Piles> piles;
    for (const auto& r : ctx.conn->Query("select vipmainid, pile from vippile").rows) {
        Piles& pl = piles[r[0].IsNull() ? 0 : r[0].AsInteger()];
        const double pile = Num(r[1]);
        (pile >= 0 ? pl.all : pl.spent) += pile;
        pl.balance += pile;
    }
    std::map<int64_t, double> cards;
    for (const auto& r : ctx.conn->Query("select vipmainid, " + db::MoneySum("imoney") + " from vipmoney group by vipmainid").rows)
        cards[r[0].IsNull() ? 0 : r[0].AsInteger()] = Num(r[1]);
    std::map<std::string, double> pileMoney;
    for (const auto& r : ctx.conn->Query(
             "select VipCardId, " + db::MoneySum("IPileMoney") + " from recieve where VipCardId is not null group by VipCardId").rows)
        pileMoney[r[0].AsString()] = Num(r[1]);

    db::ResultSet out;
    const auto col = [&](const char* name, FieldType t, int size = 0) { out.columns.push_back({name, t, size}); };
    col("vipcardid", FieldType::String, 50);
    col("vipname", FieldType::String, 50);
    col("nickname", FieldType::String, 50);
    col("ActiveDate", FieldType::Integer);
    col("vipphone", FieldType::String, 30);
    col("dBeginDate", FieldType::DateTime);
    col("ccardtype", FieldType::String, 20);
    col("icardmoney", FieldType::Float);
    col("TotalMoney", FieldType::Float);
    col("TotalNum", FieldType::Float);
    col("vippile", FieldType::Integer);
    col("ipilemoney", FieldType::Float);
    col("ioverplusmoney", FieldType::Float);
    col("idiscount", FieldType::Float);
    col("AllPile", FieldType::Float);
    col("ibpile", FieldType::Integer);
    col("XPile", FieldType::Float);
    col("Pile", FieldType::Integer);
    col("VipCardId", FieldType::String, 50);
    const TDateTime today = DateOf(Now());
    for (const auto& m : members.rows) {
        const int64_t vipId = m[0].AsInteger();
        const std::string card = m[1].AsString();
        const Sums s = sales.count(card) ? sales[card] : Sums{};
        const Piles pl = piles.count(vipId) ? piles[vipId] : Piles{};
        const double cardMoney = cards.count(vipId) ? cards[vipId] : 0;
        // Days asleep: since the last purchase; a member who never bought counts none.
        const Value asleep = s.last > 0 ? Value(static_cast<int64_t>(today - DateOf(s.last))) : Value();
        const int64_t balance = static_cast<int64_t>(std::trunc(pl.balance));
        out.rows.push_back({Value(card), m[2], m[3], asleep, m[4], m[5], m[6], Value(cardMoney), Value(s.money),
                            Value(s.num), Value(balance), Value(pileMoney.count(card) ? pileMoney[card] : 0.0),
                            Value(cardMoney), m[7], Value(pl.all), m[8], Value(pl.spent), Value(balance), Value(card)});
    }
    return Table(out);
}

// Members with the filters the member windows send; the consumption password never leaves. The points balance
// is not part of the member row (the editor asks for it per member): summing the ledger for 100,000 members
// would slow every list load for a column no list shows.
Reply MemberList(Context& ctx) {
    const svc::Request& rq = ctx.request;
    std::string where = " where 1 = 1";
    db::Params p;
    // A filter sent twice holds twice: a clerk's own store beside another store chosen in the list gives no
    // members, not the chosen store's.
    int filterNo = 0;
    const auto exact = [&](const char* param, const char* column) {
        for (const std::string& v : rq.values(param)) {
            const std::string name = "@f" + std::to_string(++filterNo);
            where += std::string(" and v.") + column + " = " + name;
            p.emplace_back(name, v);
        }
    };
    const auto id = [&](const char* param, const char* column) {
        for (const std::string& v : rq.values(param)) {
            if (v.empty()) continue;
            const std::string name = "@f" + std::to_string(++filterNo);
            try {
                p.emplace_back(name, static_cast<int64_t>(std::stoll(v)));
            } catch (...) {
                throw svc::Refusal(std::string("参数值不正确：") + param, 400);
            }
            where += std::string(" and v.") + column + " = " + name;
        }
    };
    exact("vipcardid", "vipcardid");
    exact("grouptype", "GroupType");
    exact("ccardtype", "cCardType");
    id("viptypeid", "viptypeid");
    id("storeid", "StoreId");
    id("customerid", "CustomerId");
    if (rq.has("searchtext") && !rq.value("searchtext").empty()) {
        // On PostgreSQL in the form its trigram index of these columns serves.
        where += ctx.conn->backend() == db::Backend::PostgreSQL
                     ? " and (lower(v.vipcardid::text) like lower(@st) or lower(v.vipname::text) like lower(@st) or "
                       "lower(v.Mobile::text) like lower(@st) or lower(v.py::text) like lower(@st))"
                     : " and (v.vipcardid like @st or v.vipname like @st or v.Mobile like @st or v.py like @st)";
        const std::string text = rq.value("searchtext");
        // On SQLite a text of three characters or more narrows the members through their trigram index first
        // (it folds more letters than LIKE: the LIKE above still decides); a shorter text, or one LIKE reads as
        // a pattern, is looked for in every member.
        if (ctx.conn->backend() == db::Backend::SQLite && Utf8CharCount(text) >= 3 &&
            text.find_first_of("%_") == std::string::npos) {
            std::string phrase(1, '"');
            for (const char ch : text) phrase.append(ch == '"' ? 2 : 1, ch);
            phrase += '"';
            where += " and v.vipid in (select rowid from vip_search where vip_search match @sq)";
            p.emplace_back("@sq", std::move(phrase));
        }
        std::string pattern(1, '%');   // appended, not concatenated: GCC 12 warns wrongly on "%" + text
        pattern += text;
        pattern += '%';
        p.emplace_back("@st", std::move(pattern));
    }
    if (rq.has("isdeleted") && rq.value("isall") != "1")
        where += rq.value("isdeleted") == "1" ? " and v.IsClose = 1" : " and coalesce(v.IsClose, 0) = 0";
    // Written into the packet row by row as the storage gives them: 100,000 members held as values at once
    // would take several times the packet's memory. A long list leaves as base64 written as it goes, sized once
    // from the count.
    constexpr int64_t kLongList = 5000;
    const int64_t count = ctx.conn->Query("select count(*) from vip v" + where, p).rows[0][0].AsInteger();
    wire::PacketStream packet(static_cast<size_t>(count), count >= kLongList);
    db::QueryRows(*ctx.conn,
                  "select v.vipid, v.vipcardid, v.vipname, v.py, v.NickName, v.Mobile, v.VipTelphone, v.VIPAdress, v.Sex, "
                  "v.dBirthDay, v.dBeginDate, v.iDiscount, v.IsClose, v.viptypeid, v.cCardType, v.GroupType, v.StoreId, "
                  "v.CustomerId, v.cardno, v.imoney, v.IBPile, v.QQ, v.opname, v.opdate from vip v" + where +
                      " order by v.vipid",
                  p, packet);
    Reply r;
    if (count >= kLongList) r.EncodedTable("ds0", packet.FinishEncoded());
    else r.Table("ds0", TDataPacket(packet.Finish()));
    return r;
}

// The consumption password asked at the till: "0" when it matches the member's, "1" when not. The stored form
// is an argon2id digest in the credential table; a member without a password is matched by an empty one.
Reply ValidateMemberPassword(Context& ctx, auth::LoginThrottle& throttle) {
    const std::string card = ctx.request.value("vipcardid");
    const db::ResultSet vip = ctx.conn->Query("select vipid from vip where vipcardid = @c", {{"@c", card}});
    if (card.empty() || vip.rows.empty()) throw svc::Refusal("会员卡号不存在：" + card, 422);
    // A short consumption password falls to guessing unless guesses are held back like logins: one budget per
    // member, whichever spelling of the card or route the guesses take.
    const int64_t id = vip.rows[0][0].AsInteger();
    const std::string member = std::to_string(id);
    if (const std::string wait = throttle.Admit(member, ctx.request.peer); !wait.empty()) throw svc::Refusal(wait, 429);
    const bool ok = entities::SecretMatchesOrIsUnset(*ctx.conn, entities::kMemberTable, id, entities::kMemberPassword,
                                                     ctx.request.value("vippwd"));
    if (ok) throttle.Succeeded(member, ctx.request.peer);
    else throttle.Failed(member, ctx.request.peer);
    return Reply().Value("ReturnValue", ok ? "0" : "1");
}

Reply CardTypes(Context& ctx, const svc::ProcArgs&) { return Table(Distinct(ctx, "cCardType")); }

Reply GroupTypes(Context& ctx, const svc::ProcArgs&) { return Table(Distinct(ctx, "GroupType")); }

// After an audit or un-audit: the bill's points booked or removed (the audit has done so already).
Reply UpdateBillPoints(Context& ctx, const svc::ProcArgs& a) {
    const std::string type = a.Text("@BillType");
    if (type != "S" && type != "SB") throw svc::Refusal("单据类型不正确：" + type, 400);
    if (a.IsNull("@Id")) throw svc::Refusal("缺少参数 @Id", 400);
    documents::BillPoints::Recalc(*ctx.conn, SaleKind(type == "S"), a.Int("@Id"), OperatorName(ctx));
    return Reply{};
}

constexpr const char* kMemberIdSql = "select vipid from vip where vipcardid = @c";
// Rows of bills that no longer carry the card go too.
constexpr const char* kDropBillPointsSql = "delete from vippile where vipmainid = @v and sourcetype in (1, 2)";

Reply UpdateMemberPoints(Context& ctx, const svc::ProcArgs& a) {
    const std::string card = a.Text("@VipCardId");
    const db::ResultSet vip = ctx.conn->Query(kMemberIdSql, {{"@c", card}});
    if (card.empty() || vip.rows.empty()) return Reply{};
    ctx.conn->Execute(kDropBillPointsSql, {{"@v", vip.rows[0][0]}});
    RecalcBillsOf(ctx, card);
    return Reply{};
}

// Run in transactions of its own, a range of bills each: the write lock is let go between them, so logins and
// tills are served during a recompute of every member's points. On SQLite, whose waiting writers look for the
// lock again only every few milliseconds, the recompute leaves them a moment between two ranges.
Reply UpdateAllPoints(Context& ctx, const svc::ProcArgs&) {
    documents::BillPoints::AllOptions o;
    if (ctx.conn->backend() == db::Backend::SQLite) o.pause = std::chrono::milliseconds(20);
    documents::BillPoints::RecalcAll(*ctx.conn, OperatorName(ctx), o);
    return Reply{};
}

constexpr const char* kBalancesSql =
    "select v.vipid, v.vipcardid, sum(p.pile) from vip v join vippile p on p.vipmainid = v.vipid "
    "group by v.vipid, v.vipcardid";
constexpr const char* kClearPointsSql =
    "insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary, opdate, optime, opname) "
    "values (@v, @c, 5, 0, 0, @p, @s, @d, @t, @o)";

// Zeroing is booked as offsetting rows, so the ledger keeps what was there.
Reply ClearAllPoints(Context& ctx, const svc::ProcArgs&) {
    const db::ResultSet rs = ctx.conn->Query(kBalancesSql);
    const TDateTime now = Now();
    for (const auto& r : rs.rows) {
        const double balance = Num(r[2]);
        if (balance == 0) continue;
        ctx.conn->Execute(kClearPointsSql, {{"@v", r[0]}, {"@c", r[1]}, {"@p", Value(-balance)}, {"@s", Value("积分清零")},
                                            {"@d", Value::FromDateTime(DateOf(now))}, {"@t", Value::FromDateTime(now)},
                                            {"@o", Value(OperatorName(ctx))}});
    }
    return Reply{};
}

}  // namespace

void RegisterMembers(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    auth::LoginThrottle& throttle = service.memberPasswordThrottle();
    routes.Add("DALURL_Vip_ValidatePwd", [&throttle](Context& ctx) { return ValidateMemberPassword(ctx, throttle); });
    routes.Add("DALURL_Vip_GetAll", MemberList);

    svc::ProcRegistry& procs = service.procs();
    procs.Add({"vip-get-cardtype-type", {}, true, {}, CardTypes});
    procs.Add({"vip-get-group-type", {}, true, {}, GroupTypes});
    procs.Add({"usp_Vip_UpdatePileBill", {{"@Id", FieldType::Integer}, {"@BillType", FieldType::String}}, false, {},
               UpdateBillPoints});
    procs.Add({"usp_Vip_UpdatePile", {{"@VipCardId", FieldType::String}}, false, {}, UpdateMemberPoints});
    svc::ProcDef all{"usp_Vip_UpdatePileAll", {}, false, {}, UpdateAllPoints};
    all.ownTransactions = true;
    procs.Add(std::move(all));
    procs.Add({"usp_vip_pile_clearall", {{"@opname", FieldType::String}}, false, {rights::ClearAllPoints}, ClearAllPoints});
    procs.Add({"usp_Vip_Expend2",
               {{"@BeginDate", FieldType::DateTime}, {"@EndDate", FieldType::DateTime}, {"@VipCardId", FieldType::String},
                {"@CustomerId", FieldType::Integer}, {"@StoreId", FieldType::Integer}, {"@GroupType", FieldType::String},
                {"@CardType", FieldType::String}},
               true, {}, Expend});
}

}  // namespace procs
