#include "server/procs/admin.h"

#include <string>
#include <vector>

#include "core/DataSet.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/HttpService.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

constexpr int kUsersRight = 1;
constexpr size_t kRightCount = 180;

const char* const kAdminDeleteText = "不能删除内置“管理员”!";
const char* const kAdminRightsText = "不能修改系统内置“管理员”的权限！";
const char* const kAdminRenameText = "不能修改系统内置“管理员”的用户名！";
const char* const kClerkStoreText = "营业员必需指定所属仓库（商场）名称！";
const char* const kEmptyNameText = "用户名不能为空！请输入用户名！";
const char* const kNoUserText = "要修改的用户不存在，可能已被删除！";
const char* const kOldPasswordText = "旧密码输入不正确！";

std::string FieldText(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

// Only "1" grants; the string always holds every right.
std::string NormalRights(const std::string& posted) {
    std::string r(kRightCount, '0');
    for (size_t i = 0; i < kRightCount && i < posted.size(); ++i)
        if (posted[i] == '1') r[i] = '1';
    return r;
}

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

std::optional<StoredOperator> Stored(db::Connection& c, int64_t id) {
    const db::ResultSet rs = c.Query("select cUserName, bSuper from operator where OperatorID = @id", {{"@id", Value(id)}});
    if (rs.rows.empty()) return std::nullopt;
    return StoredOperator{rs.rows[0][0].AsString(), !rs.rows[0][1].IsNull() && rs.rows[0][1].AsBoolean()};
}

bool IsAdminName(const std::string& name) { return name == auth::kAdminName; }

// A clerk works in one store: the store must exist, and its name is the one the row shows.
std::string ClerkStoreName(db::Connection& c, const std::string& storeIdText) {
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
    if (type == kClerkType) storeName = ClerkStoreName(c, storeId);
    std::string rights = NormalRights(FieldText(ds, "cRight"));
    const std::string password = FieldText(ds, "cPassword");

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
    if (IsAdminName(old->name)) {
        if (name != old->name) throw Refusal(kAdminRenameText);
        if (rights != auth::AllRights()) throw Refusal(kAdminRightsText);
    } else if (IsAdminName(name)) {
        throw Refusal("用户名“" + name + "”已存在！");
    }
    db::Params p{{"@id", Value(id)},       {"@name", Value(name)},      {"@rights", Value(rights)},
                 {"@type", Value(type)},   {"@class", Value(storeName)}, {"@wh", Value(storeId)}};
    std::string set = "cUserName = @name, cRight = @rights, cType = @type, cClass = @class, cWhCode = @wh";
    if (!password.empty()) {
        set += ", cPassword = @pwd";
        p.emplace_back("@pwd", Value(auth::HashPassword(password)));
    }
    c.Execute("update operator set " + set + " where OperatorID = @id", p);
    return id;
}

Reply InsertOrUpdate(Context& ctx) {
    int64_t last = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0"), [&](TDataSet& ds) { last = SaveOperator(*ctx.conn, ds); });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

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

struct RightName {
    int id;
    const char* name;
    const char* group;
};

// The rights the windows test, by number, with the group the rights window filters on. A bill family's rights
// are named for what they govern in the shared table of families (bills/BillKind).
const RightName kRightNames[] = {
    {1, "用户管理", "系统管理"}, {4, "设置成本价计算方法", "系统管理"}, {5, "报表管理", "系统管理"},
    {8, "重算当前库存", "系统管理"}, {9, "月末结账", "系统管理"}, {10, "字段权限及字典数据编辑", "系统管理"},
    {11, "系统配置选项", "系统管理"}, {12, "服务器设置", "系统管理"},
    {16, "损溢单", "库存管理"}, {17, "损溢单修改", "库存管理"}, {18, "损溢单删除", "库存管理"},
    {19, "损溢单审核", "库存管理"}, {20, "损溢单新增", "库存管理"},
    {21, "采购入库单", "采购管理"}, {22, "采购入库单修改", "采购管理"}, {23, "采购入库单删除", "采购管理"},
    {24, "采购入库单审核", "采购管理"}, {25, "采购入库单新增", "采购管理"},
    {26, "采购退货单", "采购管理"}, {27, "采购退货单修改", "采购管理"}, {28, "采购退货单删除", "采购管理"},
    {29, "采购退货单审核", "采购管理"}, {30, "采购退货单新增", "采购管理"},
    {31, "盘点单", "库存管理"}, {32, "盘点单修改", "库存管理"}, {33, "盘点单删除", "库存管理"},
    {34, "盘点单退回及对比库存", "库存管理"}, {35, "盘点单新增及上报", "库存管理"},
    {41, "销售单", "销售管理"}, {42, "销售单修改", "销售管理"}, {43, "销售单删除", "销售管理"},
    {44, "销售单审核", "销售管理"}, {45, "销售单新增", "销售管理"},
    {46, "销售退货单", "销售管理"}, {47, "销售退货单修改", "销售管理"}, {48, "销售退货单删除", "销售管理"},
    {49, "销售退货单审核", "销售管理"}, {50, "销售退货单新增", "销售管理"},
    {51, "调拨单", "库存管理"}, {52, "调拨单修改", "库存管理"}, {53, "调拨单删除", "库存管理"},
    {54, "调拨单审核", "库存管理"}, {55, "调拨单新增", "库存管理"},
    {56, "采购订单", "订单管理"}, {57, "采购订单分配", "订单管理"}, {58, "销售订单", "订单管理"},
    {59, "付款单", "财务管理"}, {60, "收款单", "财务管理"}, {61, "现金流水帐", "财务管理"},
    {62, "客户往来帐", "财务管理"},
    {85, "应付款报表", "财务管理"}, {87, "现金流水帐汇总表", "财务管理"}, {88, "应收款报表", "财务管理"},
    {91, "供应商", "基础资料"}, {92, "客户", "基础资料"}, {93, "货品分类", "基础资料"}, {94, "货品资料", "基础资料"},
    {95, "仓库/商场", "基础资料"}, {96, "客户类型", "基础资料"}, {97, "品牌", "基础资料"}, {99, "颜色", "基础资料"},
    {100, "尺码", "基础资料"}, {101, "查看成本价", "基础资料"}, {102, "价格单", "基础资料"},
    {103, "营业员", "基础资料"}, {106, "会员管理", "会员管理"}, {107, "查看价格", "基础资料"},
    {112, "采购订单报表", "订单管理"}, {113, "销售订单报表", "订单管理"}, {114, "订单与入库对比", "订单管理"},
    {115, "订单与销售对比", "订单管理"},
    {120, "库存汇总表", "报表"}, {121, "库存明细表", "报表"}, {123, "进销存汇总表", "报表"},
    {124, "滞销品种分析", "报表"}, {125, "分仓库存明细", "报表"}, {126, "调拨单报表", "报表"},
    {128, "损溢单报表", "报表"}, {130, "销售报表", "报表"}, {132, "销售综合分析", "报表"},
    {133, "毛利", "报表"}, {135, "会员消费分析", "报表"}, {139, "销售图形分析", "报表"},
    {140, "采购入库报表", "报表"}, {142, "采购退货报表", "报表"}, {148, "分仓库存汇总表", "报表"},
    {149, "商场收款汇总表", "报表"},
    {179, "刷新缓存", "系统管理"},
};

// The own password: the old one is verified here, never by comparing digests elsewhere.
Reply ChangeOwnPassword(Context& ctx, const svc::ProcArgs& a) {
    if (!ctx.op) throw Refusal(svc::kTokenExpiredText, 401);
    const std::string oldPassword = a.Text("@oldpassword");
    const std::string newPassword = a.Text("@newpassword");
    const db::ResultSet rs =
        ctx.conn->Query("select cPassword from operator where OperatorID = @id", {{"@id", Value(ctx.op->id)}});
    if (rs.rows.empty() || !auth::VerifyPassword(rs.rows[0][0].AsString(), oldPassword)) throw Refusal(kOldPasswordText);
    ctx.conn->Execute("update operator set cPassword = @pwd where OperatorID = @id",
                      {{"@pwd", Value(auth::HashPassword(newPassword))}, {"@id", Value(ctx.op->id)}});
    return Reply().Value("ReturnValue", "ok");
}

// "清空密码": the user's password becomes empty.
Reply ResetPassword(Context& ctx, const svc::ProcArgs& a) {
    if (a.IsNull("@operatorid")) throw Refusal("缺少参数 @operatorid", 400);
    if (ctx.conn->Execute("update operator set cPassword = @pwd where OperatorID = @id",
                          {{"@pwd", Value(auth::HashPassword(""))}, {"@id", a.Get("@operatorid")}}) == 0)
        throw Refusal(kNoUserText);
    return Reply().Value("ReturnValue", "ok");
}

Reply RightsList(Context& ctx, const svc::ProcArgs&) {
    return TableReply(ctx.conn->Query("select PurviewID, cPurviewName, cGroupName from purview order by PurviewID"));
}

Reply RightGroups(Context& ctx, const svc::ProcArgs&) {
    return TableReply(
        ctx.conn->Query("select cGroupName as cgroupname from purview group by cGroupName order by min(PurviewID)"));
}

}  // namespace

void RegisterAdmin(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    routes.Add("DALURL_Operator_InsertOrUpdate", InsertOrUpdate, {kUsersRight});
    routes.Add("DALURL_Operator_DeleteById", DeleteById, {kUsersRight});
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"purview-get-list", {}, true, {}, RightsList});
    procs.Add({"purviewg-get-cgroupname", {}, true, {}, RightGroups});
    procs.Add({"operator-change-password",
               {{"@oldpassword", FieldType::String}, {"@newpassword", FieldType::String}},
               false,
               {},
               ChangeOwnPassword});
    procs.Add({"operator-reset-password", {{"@operatorid", FieldType::Integer}}, false, {kUsersRight}, ResetPassword});
}

void KeepOneDefaultTicket(db::Connection& c, int64_t reportId) {
    c.Execute("update report set IsDefaultTicket = 0 where ReportId <> @id and IsDefaultTicket <> 0 and ReportClass = "
              "(select r.ReportClass from report r where r.ReportId = @id and r.IsDefaultTicket <> 0)",
              {{"@id", Value(reportId)}});
}

void SeedRightNames(db::Connection& c) {
    for (const RightName& r : kRightNames)
        c.Execute("insert into purview (PurviewID, cPurviewName, cGroupName) values (@id, @name, @group)",
                  {{"@id", Value(r.id)}, {"@name", Value(r.name)}, {"@group", Value(r.group)}});
}

void SyncRightNames(db::Connection& c) {
    for (const RightName& r : kRightNames)
        c.Execute("update purview set cPurviewName = @name, cGroupName = @group where PurviewID = @id",
                  {{"@id", Value(r.id)}, {"@name", Value(r.name)}, {"@group", Value(r.group)}});
}

}  // namespace procs
