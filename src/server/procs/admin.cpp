/*
 * Handles operator accounts and right names: saving posted operator rows, deleting an operator,
 * changing one's own password under the login throttle, resetting a password, and listing rights.
 * The built-in administrator is protected. It cannot be deleted or renamed, its rights must stay
 * complete, and no other row may take its name. Passwords are stored only as digests from
 * auth::HashPassword. SeedRightNames and SyncRightNames write the built-in right names into the
 * purview table.
 */
#include "server/procs/admin.h"

#include <string>
#include <vector>

#include "core/DataSet.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/HttpService.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;


const char* const kAdminDeleteText = "不能删除内置“管理员”!";
const char* const kAdminRightsText = "不能修改系统内置“管理员”的权限！";
const char* const kAdminRenameText = "不能修改系统内置“管理员”的用户名！";
const char* const kClerkStoreText = "营业员必需指定所属仓库（商场）名称！";
const char* const kEmptyNameText = "用户名不能为空！请输入用户名！";
const char* const kNoUserText = "要修改的用户不存在，可能已被删除！";
const char* const kOldPasswordText = "旧密码输入不正确！";

// A missing field and a null field both read as an empty string.
std::string FieldText(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

// Only "1" grants; the string always holds every right.
std::string NormalRights(const std::string& posted) {
    std::string r(rights::kCount, '0');
    for (size_t i = 0; i < rights::kCount && i < posted.size(); ++i)
        if (posted[i] == '1') r[i] = '1';
    return r;
}

// Only spaces are stripped, from both ends; tabs and other blanks stay.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

struct StoredOperator {
    std::string name;
    bool super = false;
};

// Returns nullopt when no row has the id; a null bSuper reads as false.
std::optional<StoredOperator> Stored(db::Connection& c, int64_t id) {
    const db::ResultSet rs = c.Query("select cUserName, bSuper from operator where OperatorID = @id", {{"@id", Value(id)}});
    if (rs.rows.empty()) return std::nullopt;
    return StoredOperator{rs.rows[0][0].AsString(), !rs.rows[0][1].IsNull() && rs.rows[0][1].AsBoolean()};
}

// The comparison is exact and case-sensitive.
bool IsAdminName(const std::string& name) { return name == auth::kAdminName; }

// A clerk works in one store: the store must exist, and its name is the one the row shows.
std::string ClerkStoreName(db::Connection& c, const std::string& storeIdText) {
    // A store id that cannot be parsed and an id with no store both get the same refusal.
    int64_t id = 0;
    try {
        id = Value(Trimmed(storeIdText)).AsInteger();
    } catch (const std::exception&) {
        throw Refusal(kClerkStoreText);
    }
    const db::ResultSet rs = c.Query("select cStoName from store where StoreId = @id", {{"@id", Value(id)}});
    if (rs.rows.empty()) throw Refusal(kClerkStoreText);
    return rs.rows[0][0].AsString();
}

// One posted operator row. The password column carries the password as typed for a new row and for a
// changed one; empty on an existing row keeps the stored one. Digests are made and kept only here.
int64_t SaveOperator(db::Connection& c, TDataSet& ds) {
    TField* key = ds.FindField("OperatorID");
    const int64_t id = key && !key->IsNull() ? key->AsValue().AsInteger() : 0;
    const std::string name = FieldText(ds, "cUserName");
    if (Trimmed(name).empty()) throw Refusal(kEmptyNameText);
    const std::string type = FieldText(ds, "cType");
    std::string storeName = FieldText(ds, "cClass");
    std::string storeId = FieldText(ds, "cWhCode");
    // For a clerk, the posted cClass is replaced by the name of the store given in cWhCode; other
    // types keep the posted cClass.
    if (type == kClerkType) storeName = ClerkStoreName(c, storeId);
    std::string rights = NormalRights(FieldText(ds, "cRight"));
    const std::string password = FieldText(ds, "cPassword");

    // A new operator always gets bSuper 0; an empty password is hashed like any other.
    if (id <= 0) {
        if (IsAdminName(name)) throw Refusal("用户名“" + name + "”已存在！");
        return c.Insert("insert into operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
                        "values (@name, @pwd, 0, @rights, @type, @class, @wh)",
                        {{"@name", Value(name)}, {"@pwd", Value(auth::HashPassword(password))}, {"@rights", Value(rights)},
                         {"@type", Value(type)}, {"@class", Value(storeName)}, {"@wh", Value(storeId)}},
                        "OperatorID");
    }
    const std::optional<StoredOperator> old = Stored(c, id);
    if (!old) throw Refusal(kNoUserText);
    // The rights have already been normalised, so the administrator must post every right as "1".
    if (IsAdminName(old->name)) {
        if (name != old->name) throw Refusal(kAdminRenameText);
        if (rights != auth::AllRights()) throw Refusal(kAdminRightsText);
    } else if (IsAdminName(name)) {
        throw Refusal("用户名“" + name + "”已存在！");
    }
    db::Params p{{"@id", Value(id)},       {"@name", Value(name)},      {"@rights", Value(rights)},
                 {"@type", Value(type)},   {"@class", Value(storeName)}, {"@wh", Value(storeId)}};
    std::string set = "cUserName = @name, cRight = @rights, cType = @type, cClass = @class, cWhCode = @wh";
    // An empty password leaves the stored digest unchanged.
    if (!password.empty()) {
        set += ", cPassword = @pwd";
        p.emplace_back("@pwd", Value(auth::HashPassword(password)));
    }
    c.Execute("update operator set " + set + " where OperatorID = @id", p);
    return id;
}

// All posted rows are saved in one transaction, and a refusal on any row throws before Commit is
// reached. The reply carries the id of the last row saved, or 0 when none was posted.
Reply InsertOrUpdate(Context& ctx) {
    int64_t last = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", "operator"), [&](TDataSet& ds) { last = SaveOperator(*ctx.conn, ds); });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// A missing id reads as 0. An id with no row deletes nothing and still replies ok. The operator's
// tokens are deleted before the operator row.
Reply DeleteById(Context& ctx) {
    const svc::RequestParam* p = ctx.request.find("id");
    const int64_t id = p && p->value ? Value(*p->value).AsInteger() : 0;
    db::Transaction tx(*ctx.conn);
    const std::optional<StoredOperator> old = Stored(*ctx.conn, id);
    if (old && IsAdminName(old->name)) throw Refusal(kAdminDeleteText);
    ctx.conn->Execute("delete from apitoken where OperatorID = @id", {{"@id", Value(id)}});
    ctx.conn->Execute("delete from operator where OperatorID = @id", {{"@id", Value(id)}});
    tx.Commit();
    return Reply().Value("ReturnValue", "ok");
}

Reply TableReply(const db::ResultSet& rs) {
    Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

// The own password: the old one is verified here, never by comparing digests elsewhere. It is the password the
// login asks for, so guesses of it are held back by the login's throttle, under the same name.
Reply ChangeOwnPassword(Context& ctx, const svc::ProcArgs& a, auth::LoginThrottle& throttle) {
    // A request with no logged-in operator gets 401. Throttling uses the lower-cased name together
    // with the peer, and a non-empty wait is refused with 429.
    if (!ctx.op) throw Refusal(svc::kTokenExpiredText, 401);
    const std::string key = wire::ToLowerAscii(ctx.op->name), &peer = ctx.request.peer;
    if (const std::string wait = throttle.Admit(key, peer); !wait.empty()) throw Refusal(wait, 429);
    const std::string oldPassword = a.Text("@oldpassword");
    const std::string newPassword = a.Text("@newpassword");
    const db::ResultSet rs =
        ctx.conn->Query("select cPassword from operator where OperatorID = @id", {{"@id", Value(ctx.op->id)}});
    bool right = false;
    try {
        const auth::SuspectAttempt suspect(throttle.IsSuspect(key, peer));
        right = !rs.rows.empty() && auth::VerifyPassword(rs.rows[0][0].AsString(), oldPassword);
    } catch (const auth::DigestBusy&) {
        throw svc::BusyRefusal("服务器忙，请稍后重试！");
    }
    if (!right) {
        throttle.Failed(key, peer);
        throw Refusal(kOldPasswordText);
    }
    throttle.Succeeded(key, peer);
    ctx.conn->Execute("update operator set cPassword = @pwd where OperatorID = @id",
                      {{"@pwd", Value(auth::HashPassword(newPassword))}, {"@id", Value(ctx.op->id)}});
    return Reply().Value("ReturnValue", "ok");
}

// "清空密码": the user's password becomes empty.
Reply ResetPassword(Context& ctx, const svc::ProcArgs& a) {
    // The stored password becomes the digest of the empty string. If no row changed, the operator
    // does not exist and the request is refused.
    if (a.IsNull("@operatorid")) throw Refusal("缺少参数 @operatorid", 400);
    if (ctx.conn->Execute("update operator set cPassword = @pwd where OperatorID = @id",
                          {{"@pwd", Value(auth::HashPassword(""))}, {"@id", a.Get("@operatorid")}}) == 0)
        throw Refusal(kNoUserText);
    return Reply().Value("ReturnValue", "ok");
}

Reply RightsList(Context& ctx, const svc::ProcArgs&) {
    return TableReply(ctx.conn->Query("select PurviewID, cPurviewName, cGroupName from purview order by PurviewID"));
}

// Each group is listed once, ordered by its lowest PurviewID.
Reply RightGroups(Context& ctx, const svc::ProcArgs&) {
    return TableReply(
        ctx.conn->Query("select cGroupName as cgroupname from purview group by cGroupName order by min(PurviewID)"));
}

}  // namespace

// Saving, deleting and resetting need rights::Users. Changing one's own password lists no right
// and instead checks for a logged-in operator. The throttle is captured by reference from the
// service.
void RegisterAdmin(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    routes.Add("DALURL_Operator_InsertOrUpdate", InsertOrUpdate, {rights::Users});
    routes.Add("DALURL_Operator_DeleteById", DeleteById, {rights::Users});
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"purview-get-list", {}, true, {}, RightsList});
    procs.Add({"purviewg-get-cgroupname", {}, true, {}, RightGroups});
    auth::LoginThrottle& throttle = service.loginThrottle();
    procs.Add({"operator-change-password",
               {{"@oldpassword", FieldType::String}, {"@newpassword", FieldType::String}},
               false,
               {},
               [&throttle](Context& ctx, const svc::ProcArgs& a) { return ChangeOwnPassword(ctx, a, throttle); }});
    procs.Add({"operator-reset-password", {{"@operatorid", FieldType::Integer}}, false, {rights::Users}, ResetPassword});
}

// Inserts one purview row per built-in right.
void SeedRightNames(db::Connection& c) {
    for (const rights::TRightName& r : rights::RightNames())
        c.Execute("insert into purview (PurviewID, cPurviewName, cGroupName) values (@id, @name, @group)",
                  {{"@id", Value(static_cast<int64_t>(r.right))}, {"@name", Value(r.caption)}, {"@group", Value(r.group)}});
}

// Only updates the captions and groups of existing rows; a right with no row is not created.
void SyncRightNames(db::Connection& c) {
    for (const rights::TRightName& r : rights::RightNames())
        c.Execute("update purview set cPurviewName = @name, cGroupName = @group where PurviewID = @id",
                  {{"@id", Value(static_cast<int64_t>(r.right))}, {"@name", Value(r.caption)}, {"@group", Value(r.group)}});
}

}  // namespace procs
