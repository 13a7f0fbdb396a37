#include "procs/masterdata.h"

#include <string>
#include <vector>

#include "DateTime.h"
#include "schema/Schema.h"
#include "wire/PacketWriter.h"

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

}  // namespace

void RegisterMasterDataProcs(svc::ProcRegistry& procs) {
    procs.Add({"system-get-serverdate", {}, true, {}, [](svc::Context&, const std::vector<Value>&) {
                   db::ResultSet rs;
                   rs.columns.push_back({"serverdate", FieldType::DateTime, 0});
                   rs.rows.push_back({Value::FromDateTime(Now())});
                   return TableReply(rs);
               }});

    procs.Add({"dict-getall", {}, true, {}, [](svc::Context& ctx, const std::vector<Value>&) {
                   return TableReply(ctx.conn->Query("select cName, cNameCh from dict order by cName"));
               }});

    procs.Add({"dicts-getall", {}, true, {}, [](svc::Context& ctx, const std::vector<Value>&) {
                   return TableReply(ctx.conn->Query(
                       "select cName, cFieldName, cFieldNameCh, bVisable from dicts order by cName, cFieldName"));
               }});

    procs.Add({"dicts-update",
               {{"@cname", FieldType::String}, {"@cfieldname", FieldType::String}, {"@bvisable", FieldType::Boolean}},
               false,
               {},
               [](svc::Context& ctx, const std::vector<Value>& a) {
                   const db::Params p{{"@cname", a[0]}, {"@cfieldname", a[1]}, {"@bvisable", Value(a[2].AsBoolean() ? 1 : 0)}};
                   if (ctx.conn->Execute("update dicts set bVisable = @bvisable where cName = @cname and cFieldName = @cfieldname", p) == 0)
                       ctx.conn->Execute("insert into dicts (cName, cFieldName, bVisable) values (@cname, @cfieldname, @bvisable)", p);
                   return svc::Reply{};
               }});

    procs.Add({"color-insert", {{"@colorid", FieldType::Integer}, {"@name", FieldType::String}}, false, {},
               [](svc::Context& ctx, const std::vector<Value>& a) {
                   if (a[0].IsNull()) throw svc::Refusal("缺少参数 @colorid", 400);
                   ctx.conn->Execute("insert into color (ColorId, Name, BarCode, IsClosed) values (@id, @name, '', 0)",
                                     {{"@id", a[0]}, {"@name", a[1]}});
                   schema::SyncKeySequence(*ctx.conn, "color");
                   return svc::Reply{};
               }});

    procs.Add({"usp_sys_queryDeletedInvCode", {}, true, {}, [](svc::Context& ctx, const std::vector<Value>&) {
                   return TableReply(ctx.conn->Query(OrphanSql("cInvCode", "inventory", "cInvCode", " and x.v <> ''")));
               }});

    procs.Add({"usp_Sys_QueryDeletedColor", {}, true, {}, [](svc::Context& ctx, const std::vector<Value>&) {
                   return TableReply(ctx.conn->Query(OrphanSql("ColorId", "color", "ColorId", "")));
               }});
}

void RegisterMasterDataRoutes(svc::Registry& routes) {
    // The operator boxes of documents list the user names only; nothing else of the operator table leaves.
    if (!routes.ByName("DALURL_Operator_GetUserNameList"))
        routes.Add({"DALURL_Operator_GetUserNameList", "", [](svc::Context& ctx) {
                        return TableReply(ctx.conn->Query("select cUserName as CUserName from operator order by OperatorID"));
                    },
                    true, {}});
}

}  // namespace procs
