#include "server/procs/memberwrites.h"

#include <cmath>
#include <optional>
#include <strings.h>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "server/auth/LoginThrottle.h"
#include "server/auth/Operators.h"
#include "server/entities/SecretColumns.h"
#include "server/http/HttpService.h"
#include "server/procs/ReceiptRows.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

// Rights of the member windows: the list (106), adding, editing and deleting members (107), card change,
// top-up and passwords (108), the member import (104) and the points import (103).
constexpr int kMemberList = 106, kMemberEdit = 107, kMemberCard = 108, kMemberImport = 104, kPointsImport = 103;

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
std::string Text(const Value& v) { return v.IsNull() ? std::string() : v.AsString(); }

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

const svc::Operator& Caller(const Context& ctx) {
    if (!ctx.op) throw Refusal(svc::kTokenExpiredText, 401);
    return *ctx.op;
}

// One posted row: the table's columns it carries (the key apart), checked against the column definitions.
struct PostedRow {
    int64_t key = 0;
    std::vector<std::pair<std::string, Value>> values;
    Value Get(const char* name) const {
        for (const auto& [n, v] : values)
            if (Same(n, name)) return v;
        return {};
    }
    bool Has(const char* name) const {
        for (const auto& [n, v] : values)
            if (Same(n, name)) return true;
        return false;
    }
    void Set(const char* name, Value v) {
        for (auto& [n, old] : values)
            if (Same(n, name)) {
                old = std::move(v);
                return;
            }
        values.emplace_back(name, std::move(v));
    }
    void Drop(const char* name) {
        std::erase_if(values, [&](const auto& nv) { return Same(nv.first, name); });
    }
};

const schema::TableDef& Table(const char* name) {
    const schema::TableDef* t = schema::FindTable(name);
    if (!t) throw Refusal(std::string("服务器没有表的定义：") + name, 500);
    return *t;
}

int64_t ParseKey(const Value& v) {
    const std::string s = Trim(Text(v));
    if (s.empty()) return 0;
    try {
        size_t used = 0;
        const long long id = std::stoll(s, &used);
        if (used != s.size()) throw std::invalid_argument(s);
        return id < 0 ? 0 : id;
    } catch (const std::exception&) {
        throw Refusal("无效的编号：" + s, 400);
    }
}

PostedRow ReadRow(const schema::TableDef& t, TDataSet& ds) {
    PostedRow row;
    const schema::ColumnDef* key = t.IdColumn();
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField& f = ds.Fields(i);
        const schema::ColumnDef* col = t.Find(f.FieldName());
        if (!col || row.Has(col->name.c_str())) continue;
        Value v = f.AsValue();
        if (key && col == key) {
            row.key = ParseKey(v);
            continue;
        }
        if (col->kind == schema::Kind::Bit && !v.IsNull()) v = Value(v.AsBoolean());
        row.values.emplace_back(col->name, std::move(v));
    }
    return row;
}

std::vector<PostedRow> ReadRows(const Context& ctx, const char* packet, const schema::TableDef& t) {
    std::vector<PostedRow> rows;
    svc::ForEachRow(ctx.request.packet(packet, t.name), [&](TDataSet& ds) { rows.push_back(ReadRow(t, ds)); });
    if (rows.empty()) throw Refusal("没有要保存的数据！", 400);
    return rows;
}

// An amount the client sends: finite, 0 when empty.
double Amount(const PostedRow& r, const char* column) {
    const Value v = r.Get(column);
    if (v.IsNull() || Text(v).empty()) return 0;
    double n = 0;
    try {
        n = v.AsFloat();
    } catch (const std::exception&) {
        throw Refusal(std::string("金额不正确：") + column, 400);
    }
    if (!std::isfinite(n)) throw Refusal(std::string("金额不正确：") + column, 400);
    return n;
}

std::string ParamName(int n) {
    std::string name(1, 'v');   // appended, not concatenated: GCC 12 warns wrongly on "v" + text
    name += std::to_string(n);
    return name;
}

int64_t Insert(db::Connection& c, const schema::TableDef& t, const PostedRow& r) {
    std::string cols, vals;
    db::Params params;
    int n = 0;
    for (const auto& [name, v] : r.values) {
        if (v.IsNull()) continue;
        const std::string pn = ParamName(++n);
        cols += (cols.empty() ? "" : ", ") + name;
        vals += (vals.empty() ? "@" : ", @") + pn;
        params.emplace_back(pn, v);
    }
    return c.Insert("INSERT INTO " + t.name + " (" + cols + ") VALUES (" + vals + ")", params, t.IdColumn()->name);
}

void Update(db::Connection& c, const schema::TableDef& t, const PostedRow& r, const char* missing) {
    std::string set;
    db::Params params;
    int n = 0;
    for (const auto& [name, v] : r.values) {
        const std::string pn = ParamName(++n);
        set += (set.empty() ? "" : ", ") + name + " = @" + pn;
        params.emplace_back(pn, v);
    }
    params.emplace_back("key", r.key);
    const std::string key = t.IdColumn()->name;
    const bool found = set.empty()
        ? !c.Query("SELECT 1 FROM " + t.name + " WHERE " + key + " = @key", params).rows.empty()
        : c.Execute("UPDATE " + t.name + " SET " + set + " WHERE " + key + " = @key", params) > 0;
    if (!found) throw Refusal(missing);
}

constexpr const char* kMissingMember = "会员不存在，可能已被删除！";

struct Member {
    int64_t id = 0;
    std::string card;
    int64_t store = 0;
};

// The member locked for the rest of the transaction, so that the movements of one card are booked one after
// the other (SQLite writes one transaction at a time anyway). A clerk held to the own store gets only its
// members.
Member LockMember(db::Connection& c, int64_t vipId, const svc::Operator& op) {
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet rs = c.Query("SELECT vipid, vipcardid, StoreId FROM vip WHERE vipid = @v" + lock, {{"v", vipId}});
    if (vipId == 0 || rs.rows.empty()) throw Refusal(kMissingMember);
    const Member m{rs.rows[0][0].AsInteger(), Text(rs.rows[0][1]), rs.rows[0][2].IsNull() ? 0 : rs.rows[0][2].AsInteger()};
    CheckMemberStore(c, op, m.store);
    return m;
}

// Card numbers are unique without regard to case; new cards and edited ones alike (the row itself apart).
void CheckCardFree(db::Connection& c, const std::string& card, int64_t self) {
    const db::ResultSet rs = c.Query(
        "SELECT v.vipcardid, v.vipname, s.cStoName FROM vip v LEFT JOIN store s ON s.StoreId = v.StoreId "
        "WHERE v.vipcardid = @c AND v.vipid <> @id",
        {{"c", card}, {"id", self}});
    if (rs.rows.empty()) return;
    const auto& r = rs.rows[0];
    throw Refusal("该会员已存在！会员编号：" + Text(r[0]) + "，姓名：" + Text(r[1]) + "，所属商场【" + Text(r[2]) + "】");
}

std::string Setting(db::Connection& c, const char* group, const char* item) {
    const db::ResultSet rs = c.Query("SELECT itemvalue FROM myset WHERE gpcode = @g AND itemcode = @i",
                                     {{"g", group}, {"i", item}});
    return rs.rows.empty() ? std::string() : Text(rs.rows[0][0]);
}

std::string NowText() { return FormatDateTime("yyyy-MM-dd hh:nn:ss", Now()); }

Value PostedStore(const PostedRow& r) {
    const Value v = r.Get("StoreId");
    return v.IsNull() || Trim(Text(v)).empty() ? Value() : Value(ParseKey(v));
}

// ---- members

// Rows of the member editor (one) or of the member import (many). The card is checked as the editor does and
// kept unique; the password and the stored-value balance are never taken from the packet; a new member gets
// the shop's default card password, as a digest.
Reply SaveMembers(Context& ctx) {
    const svc::Operator& op = Caller(ctx);
    const schema::TableDef& t = Table("vip");
    std::vector<PostedRow> rows = ReadRows(ctx, "ds0", t);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const std::string defaultPassword = Setting(c, "101", "vip_default_pwd");
    const bool ownStore = HeldToOwnStore(c, op);
    int64_t last = 0;
    for (PostedRow& r : rows) {
        r.Drop("vippwd");
        r.Drop("imoney");
        if (ownStore) {
            // Neither a member of another store nor one moved to another store; a new one is the clerk's.
            if (r.key != 0) LockMember(c, r.key, op);
            const Value store = PostedStore(r);
            if (!store.IsNull()) CheckMemberStore(c, op, store.AsInteger());
            else if (r.key == 0) r.Set("StoreId", Value(int64_t{op.storeId}));
        }
        if (r.key == 0 || r.Has("vipcardid")) {
            const std::string card = Text(r.Get("vipcardid"));
            if (Trim(card).empty()) throw Refusal("会员卡号不能为空！");
            if (Trim(card) != card) throw Refusal("会员卡号不能有空格！");
            CheckCardFree(c, card, r.key);
        }
        if (r.Has("iDiscount") || r.key == 0) {
            const Value v = r.Get("iDiscount");
            double d = v.IsNull() ? 1 : Amount(r, "iDiscount");
            if (d > 1 || d < 0.01) d = 1;
            r.Set("iDiscount", Value(d));
        }
        if (r.key == 0) {
            r.Set("opname", Value(op.name));
            r.Set("opdate", Value(NowText()));
            if (r.Get("IsClose").IsNull()) r.Set("IsClose", Value(false));
            last = Insert(c, t, r);
            if (!defaultPassword.empty())
                entities::StoreSecret(c, entities::kMemberTable, last, entities::kMemberPassword, defaultPassword);
        } else {
            // Who entered the member, and when, stays as it was stored.
            r.Drop("opname");
            r.Drop("opdate");
            Update(c, t, r, kMissingMember);
            last = r.key;
        }
    }
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// A member who still has stored value keeps it: the money would be lost with the member.
Reply DeleteMember(Context& ctx) {
    const int64_t id = ParseKey(Value(ctx.request.value("id")));
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const Member m = LockMember(c, id, Caller(ctx));
    if (std::fabs(LedgerBalance(c, "vipmoney", "imoney", m.id)) > 0.0001)
        throw Refusal("会员卡上还有储值余额，不能删除！会员编号：" + m.card);
    c.Execute("DELETE FROM vip WHERE vipid = @v", {{"v", m.id}});
    entities::DropSecrets(c, entities::kMemberTable, m.id);
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- member types

Reply SaveTypes(Context& ctx) {
    const schema::TableDef& t = Table("viptype");
    std::vector<PostedRow> rows = ReadRows(ctx, "ds0", t);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    int64_t last = 0;
    for (PostedRow& r : rows) {
        if (Trim(Text(r.Get("typename"))).empty()) throw Refusal("类型名称不能为空！");
        if (Amount(r, "pile") >= Amount(r, "pile2")) throw Refusal("积分区间设置不正确！");
        const double d = Amount(r, "idiscount");
        if (d <= 0 || d > 1) throw Refusal("消费折扣设置不正确，只能在 0-1 之间！");
        const db::ResultSet same = c.Query("SELECT 1 FROM viptype WHERE typename = @n AND viptypeid <> @id",
                                           {{"n", Trim(Text(r.Get("typename")))}, {"id", r.key}});
        if (!same.rows.empty()) throw Refusal("会员类型已存在：" + Trim(Text(r.Get("typename"))));
        if (r.key == 0) last = Insert(c, t, r);
        else Update(c, t, r, "会员类型不存在，可能已被删除！"), last = r.key;
    }
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

Reply DeleteType(Context& ctx) {
    const int64_t id = ParseKey(Value(ctx.request.value("id")));
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    if (!c.Query("SELECT 1 FROM vip WHERE viptypeid = @id LIMIT 1", {{"id", id}}).rows.empty())
        throw Refusal("该会员类型已有会员使用，不能删除！");
    c.Execute("DELETE FROM viptype WHERE viptypeid = @id", {{"id", id}});
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

// ---- points ledger

// Adjustments (also the points import) and redemptions: new rows only, of these two kinds only, each with its
// reason. A redemption only takes points away; neither takes away more than the member has.
Reply SavePoints(Context& ctx) {
    const svc::Operator& op = Caller(ctx);
    const schema::TableDef& t = Table("vippile");
    std::vector<PostedRow> rows = ReadRows(ctx, "ds0", t);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const TDateTime now = Now();
    int64_t last = 0;
    for (PostedRow& r : rows) {
        if (r.key != 0) throw Refusal("积分记录不能修改！", 403);
        const int64_t kind = ParseKey(r.Get("sourcetype"));
        if (kind != kAdjustPointsSource && kind != kRedeemPointsSource) throw Refusal("积分记录的类型不正确！", 400);
        const Member m = LockMember(c, ParseKey(r.Get("vipmainid")), op);
        const double pile = Amount(r, "pile");
        if (Trim(Text(r.Get("summary"))).empty())
            throw Refusal(kind == kRedeemPointsSource ? "必需输入兑换说明!" : "必需输入调整说明!");
        // a row of no points changes no balance: it is a mistake, not a record
        if (pile == 0) throw Refusal(kind == kRedeemPointsSource ? "必需输入使用积分!" : "必需输入增/减分数!");
        if (kind == kRedeemPointsSource && pile > 0) throw Refusal("积分兑换只能输入负数!");
        // Neither a redemption nor an adjustment takes a member below nothing, as paying with points does not.
        if (pile < 0) {
            const double balance = LedgerBalance(c, "vippile", "pile", m.id);
            if (-pile > balance + 0.0001)
                throw Refusal("积分不足！会员 " + m.card + " 的积分是：" + std::to_string(static_cast<int64_t>(balance)));
        }
        r.Set("vipmainid", Value(m.id));
        r.Set("cardid", Value(m.card));
        r.Set("sourceid", Value(int64_t{0}));
        r.Set("imoney", Value(0.0));
        r.Set("pile", Value(pile));
        r.Set("opname", Value(op.name));
        r.Set("opdate", Value::FromDateTime(DateOf(now)));
        r.Set("optime", Value::FromDateTime(now));
        last = Insert(c, t, r);
    }
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// ---- card change

// The change row and the member's new card in one step; the new card is stored trimmed and answered, so the
// change record and the member row always agree.
Reply SaveCardChange(Context& ctx) {
    const svc::Operator& op = Caller(ctx);
    const schema::TableDef& t = Table("viprenewal");
    PostedRow r = ReadRows(ctx, "ds0", t).front();
    if (r.key != 0) throw Refusal("换卡记录不能修改！", 403);
    const std::string card = Trim(Text(r.Get("newcardid")));
    if (card.empty()) throw Refusal("新卡号不能为空!");
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    const Member m = LockMember(c, ParseKey(r.Get("VipMainId")), op);
    if (!c.Query("SELECT 1 FROM vip WHERE vipcardid = @c", {{"c", card}}).rows.empty())
        throw Refusal("新会员卡号已存在，会员卡号不能重复！");
    const double deposit = Amount(r, "imoney");
    r.Set("VipMainId", Value(m.id));
    r.Set("oldcardid", Value(m.card));
    r.Set("newcardid", Value(card));
    r.Set("imoney", Value(deposit));
    r.Set("opdate", Value::FromDateTime(DateOf(Now())));
    r.Set("opname", Value(op.name));
    const int64_t id = Insert(c, t, r);
    c.Execute("UPDATE vip SET vipcardid = @c WHERE vipid = @v", {{"c", card}, {"v", m.id}});
    tx.Commit();
    return Reply().Value("id", std::to_string(id)).Value("newcardid", card);
}

// ---- consumption passwords

// "0" when the old password was right and the new one is stored (as a digest; empty means none), "1" when the
// old one was wrong. Guesses are held back as at the till.
Reply ChangePassword(Context& ctx, auth::LoginThrottle& throttle) {
    const int64_t id = ParseKey(Value(ctx.request.value("vipid")));
    const std::string name = "vip#" + std::to_string(id);
    if (const std::string wait = throttle.Admit(name, ctx.request.peer); !wait.empty()) throw Refusal(wait, 429);
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    LockMember(c, id, Caller(ctx));
    if (!entities::SecretMatchesOrIsUnset(c, entities::kMemberTable, id, entities::kMemberPassword,
                                          ctx.request.value("oldpwd"))) {
        throttle.Failed(name, ctx.request.peer);
        return Reply().Value("ReturnValue", "1");
    }
    throttle.Succeeded(name, ctx.request.peer);
    const std::string fresh = ctx.request.value("newpwd");
    if (fresh.empty()) entities::DropSecrets(c, entities::kMemberTable, id);
    else entities::StoreSecret(c, entities::kMemberTable, id, entities::kMemberPassword, fresh);
    tx.Commit();
    return Reply().Value("ReturnValue", "0");
}

// Only "管理员" empties a member's password.
Reply ResetPassword(Context& ctx) {
    if (Caller(ctx).name != auth::kAdminName)
        throw Refusal("只有管理员才能重置会员密码，请使用“管理员”用户登录！", 403);
    const int64_t id = ParseKey(Value(ctx.request.value("vipid")));
    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    LockMember(c, id, Caller(ctx));
    entities::DropSecrets(c, entities::kMemberTable, id);
    tx.Commit();
    return Reply().Value("ReturnValue", "0");
}

// ---- the member's purchases

// Every goods cell one member bought on audited sales (returns negative), newest first.
Reply Purchases(Context& ctx, const svc::ProcArgs& a) {
    const int64_t vipId = a.IsNull("@VipId") ? 0 : a.Int("@VipId");
    db::Connection& c = *ctx.conn;
    const db::ResultSet card = c.Query("SELECT vipcardid FROM vip WHERE vipid = @v", {{"v", vipId}});
    db::ResultSet out;
    const auto col = [&](const char* name, FieldType ft, int size = 0) { out.columns.push_back({name, ft, size}); };
    col("ddate", FieldType::DateTime);
    col("cstoname", FieldType::String, 50);
    col("cinvcode", FieldType::String, 50);
    col("cinvname", FieldType::String, 100);
    col("name", FieldType::String, 50);
    col("sizename", FieldType::String, 50);
    col("inum", FieldType::Float);
    col("iprice", FieldType::Float);
    col("ibmoney", FieldType::Float);
    col("idiscount", FieldType::Float);
    col("imoney", FieldType::Float);
    if (!card.rows.empty()) {
        for (const bool sale : {true, false}) {
            const std::string h = sale ? "sell" : "sellback", k = sale ? "SellId" : "SellBackID";
            const db::ResultSet rs = c.Query(
                "SELECT h.dDate, st.cStoName, d.cInvCode, d.cInvName, co.Name, sz.Name, s.inum, d.iPrice, d.iBMoney, "
                "d.iDiscount, d.iMoney, d.iNum FROM " + h + " h JOIN " + h + "d d ON d." + k + " = h." + k +
                " JOIN " + h + "ds s ON s." + k + " = d." + k + " AND s.itemno = d.itemno "
                "LEFT JOIN store st ON st.StoreId = h.StoreID LEFT JOIN color co ON co.ColorId = d.ColorID "
                "LEFT JOIN SizeTable sz ON sz.SizeId = s.sizeid "
                "WHERE h.iAuditing = 1 AND d.VipCardId = @c ORDER BY h.dDate DESC, h." + k + ", d.itemno, sz.ItemNo",
                {{"c", card.rows[0][0]}});
            for (const auto& r : rs.rows) {
                // A line's money is shared over its sizes by quantity.
                const double lineNum = Num(r[11]), num = Num(r[6]);
                const double share = lineNum != 0 ? num / lineNum : 0;
                const double sign = sale ? 1 : -1;
                std::string size = Text(r[5]);
                size = size.substr(0, size.find('|'));
                out.rows.push_back({r[0], r[1], r[2], r[3], r[4], Value(size), Value(sign * num), r[7],
                                    Value(sign * Num(r[8]) * share), r[9], Value(sign * Num(r[10]) * share)});
            }
        }
    }
    Reply reply;
    reply.Table("ds0", TDataPacket(wire::WritePacket(out)));
    return reply;
}

}  // namespace

bool HeldToOwnStore(db::Connection& c, const svc::Operator& op) {
    return op.userType == "营业员" && Setting(c, "101", "allow_edit_all") != "1";
}

void CheckMemberStore(db::Connection& c, const svc::Operator& op, int64_t memberStore) {
    if (memberStore != op.storeId && HeldToOwnStore(c, op))
        throw Refusal("系统设定营业员只能修改本店的会员！", 403);
}

void RegisterMemberWrites(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    routes.Add("DALURL_Vip_InsertOrUpdate", SaveMembers, {kMemberEdit, kMemberImport});
    routes.Add("DALURL_Vip_DeleteById", DeleteMember, {kMemberEdit});
    routes.Add("DALURL_VipType_InsertOrUpdate", SaveTypes, {kMemberList});
    routes.Add("DALURL_VipType_DeleteById", DeleteType, {kMemberList});
    routes.Add("DALURL_VipPile_InsertOrUpdate", SavePoints, {kMemberEdit, kPointsImport});
    routes.Add("DALURL_VipRenewal_InsertOrUpdate", SaveCardChange, {kMemberCard});
    auto throttle = std::make_shared<auth::LoginThrottle>(auth::ShortSecretRules());
    routes.Add("DALURL_Vip_ChangePwd", [throttle](Context& ctx) { return ChangePassword(ctx, *throttle); },
               {kMemberCard});
    routes.Add("DALURL_Vip_ResetPwd", ResetPassword, {kMemberCard});
    service.procs().Add({"usp_Vip_Expend", {{"@VipId", FieldType::Integer}, {"@UserCode", FieldType::String}}, true, {},
                         Purchases});
}

}  // namespace procs
