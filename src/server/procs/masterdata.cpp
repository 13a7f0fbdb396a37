#include "server/procs/masterdata.h"

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "server/db/Database.h"
#include "server/entities/EntityDef.h"
#include "server/http/HttpService.h"
#include "server/schema/Schema.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace procs {
namespace {

svc::Reply TableReply(const db::ResultSet& rs) {
    svc::Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

bool HasColumn(const schema::TableDef& t, const char* column) { return t.Find(column) != nullptr; }

// Where documents and stock keep a goods code or colour: every line table (they carry itemno), and the stock
// tables. The master tables themselves are left out.
std::vector<std::string> UsingTables(const char* column, const char* masterTable) {
    std::vector<std::string> out;
    for (const auto& t : schema::Tables()) {
        if (t.isProtected || !HasColumn(t, column)) continue;
        const bool lines = HasColumn(t, "itemno");
        const bool stock = t.name == "OnHand" || t.name == "Stock";
        if ((lines || stock) && t.name != masterTable) out.push_back(t.name);
    }
    return out;
}

// Values of column used in those tables that the master table has no row for.
std::string OrphanSql(const char* column, const char* masterTable, const char* masterColumn, const char* emptyTest) {
    std::string u;
    for (const auto& t : UsingTables(column, masterTable)) {
        if (!u.empty()) u += " union ";
        u += "select " + std::string(column) + " as v from " + t;
    }
    return "select distinct x.v as " + std::string(column) + " from (" + u + ") x where x.v is not null" + emptyTest +
           " and not exists (select 1 from " + masterTable + " m where m." + masterColumn + " = x.v) order by 1";
}

svc::Reply ServerDate(svc::Context&, const svc::ProcArgs&) {
    db::ResultSet rs;
    rs.columns.push_back({"serverdate", FieldType::DateTime, 0});
    rs.rows.push_back({Value::FromDateTime(Now())});
    return TableReply(rs);
}

constexpr const char* kDictSql = "select cName, cNameCh from dict order by cName";

svc::Reply DictGetAll(svc::Context& ctx, const svc::ProcArgs&) { return TableReply(ctx.conn->Query(kDictSql)); }

constexpr const char* kDictsSql = "select cName, cFieldName, cFieldNameCh, bVisable from dicts order by cName, cFieldName";

svc::Reply DictsGetAll(svc::Context& ctx, const svc::ProcArgs&) { return TableReply(ctx.conn->Query(kDictsSql)); }

constexpr const char* kDictsUpdateSql =
    "update dicts set bVisable = @bvisable where cName = @cname and cFieldName = @cfieldname";
constexpr const char* kDictsInsertSql =
    "insert into dicts (cName, cFieldName, bVisable) values (@cname, @cfieldname, @bvisable)";

svc::Reply DictsUpdate(svc::Context& ctx, const svc::ProcArgs& a) {
    const db::Params p{{"@cname", a.Get("@cname")},
                       {"@cfieldname", a.Get("@cfieldname")},
                       {"@bvisable", Value(a.Flag("@bvisable") ? 1 : 0)}};
    if (ctx.conn->Execute(kDictsUpdateSql, p) == 0) ctx.conn->Execute(kDictsInsertSql, p);
    return svc::Reply{};
}

constexpr const char* kColorInsertSql = "insert into color (ColorId, Name, BarCode, IsClosed) values (@id, @name, '', 0)";
constexpr const char* kColorNamedSql = "select 1 from color where LOWER(Name) = LOWER(@name) and ColorId <> @id";
constexpr const char* kColorHeldSql = "select 1 from color where ColorId = @id";

// A lost colour comes back under its id. One name names one colour, as the colour window's saves keep it: a name
// another colour holds is refused, and the check takes its turn with those saves, so that a save at the same
// moment does not find the name free too. A colour of the id is there already (a second click on a list read
// before the first was stored, two clerks at once): refused as such, nothing stored.
svc::Reply ColorInsert(svc::Context& ctx, const svc::ProcArgs& a) {
    if (a.IsNull("@colorid")) throw svc::Refusal("缺少参数 @colorid", 400);
    const std::string name = a.Text("@name");
    db::TakeTurn(*ctx.conn, db::kUniqueValuesTurn, "color");
    if (!ctx.conn->Query(kColorHeldSql, {{"@id", a.Get("@colorid")}}).rows.empty())
        throw svc::Refusal("颜色编号“" + a.Text("@colorid") + "”已存在！", 409);
    if (!name.empty() && !ctx.conn->Query(kColorNamedSql, {{"@name", name}, {"@id", a.Get("@colorid")}}).rows.empty()) {
        const entities::EntityDef* colours = entities::FindDefinition("Color");
        throw svc::Refusal(colours->uniqueColumns.at(0).second + "“" + name + "”已存在！");
    }
    ctx.conn->Execute(kColorInsertSql, {{"@id", a.Get("@colorid")}, {"@name", a.Get("@name")}});
    schema::SyncKeySequence(*ctx.conn, "color");
    return svc::Reply{};
}

svc::Reply DeletedGoodsCodes(svc::Context& ctx, const svc::ProcArgs&) {
    return TableReply(ctx.conn->Query(OrphanSql("cInvCode", "inventory", "cInvCode", " and x.v <> ''")));
}

svc::Reply DeletedColors(svc::Context& ctx, const svc::ProcArgs&) {
    return TableReply(ctx.conn->Query(OrphanSql("ColorId", "color", "ColorId", "")));
}

// The operator boxes of documents list the user names only; nothing else of the operator table leaves.
constexpr const char* kUserNamesSql = "select cUserName as CUserName from operator order by OperatorID";

svc::Reply OperatorUserNames(svc::Context& ctx) { return TableReply(ctx.conn->Query(kUserNamesSql)); }

}  // namespace

void RegisterMasterData(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"system-get-serverdate", {}, true, {}, ServerDate});
    procs.Add({"dict-getall", {}, true, {}, DictGetAll});
    procs.Add({"dicts-getall", {}, true, {}, DictsGetAll});
    // The field-permission window (right 10) and the repair of lost goods codes and colours (right 1).
    procs.Add({"dicts-update",
               {{"@cname", FieldType::String, false, "dicts.cName"},
                {"@cfieldname", FieldType::String, false, "dicts.cFieldName"},
                {"@bvisable", FieldType::Boolean}},
               false, {rights::FieldRightsAndDictionary}, DictsUpdate});
    procs.Add({"color-insert", {{"@colorid", FieldType::Integer}, {"@name", FieldType::String, false, "color.Name"}}, false,
               {rights::Users}, ColorInsert});
    procs.Add({"usp_sys_queryDeletedInvCode", {}, true, {}, DeletedGoodsCodes});
    procs.Add({"usp_Sys_QueryDeletedColor", {}, true, {}, DeletedColors});
    service.routes().Add("DALURL_Operator_GetUserNameList", OperatorUserNames);
}

}  // namespace procs
