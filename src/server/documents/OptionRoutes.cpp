#include "server/documents/OptionRoutes.h"

#include <cctype>

#include "core/DataSet.h"
#include "server/documents/RouteHelpers.h"
#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"
#include "core/Rights.h"

namespace documents {

namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

// Options and settings are written under right 11.

Value FieldValue(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(name);
    return f ? f->AsValue() : Value();
}

Reply OptionInsertOrUpdate(Context& ctx) {
    Require(ctx, rights::SystemOptions);
    int64_t last = 0;
    db::Transaction tx(*ctx.conn);
    ForEachRow(ctx.request.packet("ds0", "toption"), [&](TDataSet& ds) {
        const Value id = FieldValue(ds, "OptionID");
        if (id.IsNull()) throw Refusal("选项编号不能为空！", 400);
        const Value on(FieldValue(ds, "bValue").AsBoolean());
        if (ctx.conn->Execute("UPDATE toption SET bValue = @v WHERE OptionID = @id", {{"v", on}, {"id", id}}) == 0)
            ctx.conn->Execute("INSERT INTO toption (OptionID, cName, bValue, IsClosed) VALUES (@id, @n, @v, 0)",
                              {{"id", id}, {"n", FieldValue(ds, "cName")}, {"v", on}});
        last = id.AsInteger();
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// The whole settings table comes back: each row replaces the stored row of its (gpcode, itemcode).
Reply MySetInsertOrUpdate(Context& ctx) {
    Require(ctx, rights::SystemOptions);
    int saved = 0;
    db::Transaction tx(*ctx.conn);
    ForEachRow(ctx.request.packet("ds0", "myset"), [&](TDataSet& ds) {
        const Value group = FieldValue(ds, "gpcode"), item = FieldValue(ds, "itemcode");
        if (group.IsNull() || item.IsNull()) return;
        const db::Params p{{"g", group},
                           {"i", item},
                           {"v", FieldValue(ds, "itemvalue")},
                           {"u", Value(FieldValue(ds, "userid").AsInteger())},
                           {"m", FieldValue(ds, "cmemo")},
                           {"op", ctx.op->name},
                           {"t", Value::FromDateTime(Now())}};
        if (ctx.conn->Execute("UPDATE myset SET itemvalue = @v, cmemo = @m, opname = @op, optime = @t WHERE gpcode = @g "
                              "AND itemcode = @i",
                              p) == 0)
            ctx.conn->Execute("INSERT INTO myset (userid, gpcode, itemcode, itemvalue, optime, opname, cmemo) VALUES "
                              "(@u, @g, @i, @v, @t, @op, @m)",
                              p);
        ++saved;
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(saved));
}

// The one statement the bill windows send for a goods code's colours, with the code bound as @p1.
constexpr const char* kColorGroupSql =
    "select t1.colorid,t2.name from (colorgroup t1 inner join color t2 on t1.colorid=t2.colorid) inner join "
    "inventory t3 on t1.inventoryid=t3.inventoryid where t3.cinvcode=@p1";

std::string Normalized(const std::string& sql) {
    std::string out;
    for (char ch : sql) {
        if (std::isspace(static_cast<unsigned char>(ch))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    return out;
}

constexpr const char* kOptionsSql = "SELECT OptionID, cName, bValue, IsClosed FROM toption ORDER BY OptionID";

Reply OptionGetAll(Context& ctx) {
    db::Transaction tx(*ctx.conn, db::Access::ReadOnly);
    const db::ResultSet rs = ctx.conn->Query(kOptionsSql);
    tx.Commit();
    return Reply().Table("ds0", TDataPacket(wire::WritePacket(rs)));
}

constexpr const char* kColorGroupRunSql =
    "SELECT t1.colorid AS colorid, t2.Name AS name FROM colorgroup t1 JOIN color t2 ON t1.colorid = t2.ColorId "
    "JOIN inventory t3 ON t1.inventoryid = t3.InventoryID WHERE t3.cInvCode = @p1 ORDER BY t1.colorid";

// Any other text is refused: client SQL reaches the service only in this fixed shape, its value bound.
Reply CoreSqlExec(Context& ctx, const svc::ProcArgs& a) {
    if (a.IsNull("@strsql") || Normalized(a.Text("@strsql")) != Normalized(kColorGroupSql))
        throw Refusal("拒绝执行：不支持的查询语句", 422);
    const db::ResultSet rs = ctx.conn->Query(kColorGroupRunSql, {{"p1", a.IsNull("@p1") ? Value("") : a.Get("@p1")}});
    Reply r;
    // No colour group: no data set at all, which the windows answer with their own message.
    if (!rs.rows.empty()) r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

// The option rows are seeded with the account and only their values change, so there is nothing to refresh.
Reply OptionUpdate(Context&, const svc::ProcArgs&) { return Reply(); }

}  // namespace

void RegisterOptions(svc::HttpService& service) {
    svc::Registry& r = service.routes();
    r.Add("DALURL_TOption_GetAll", OptionGetAll);
    r.Add("DALURL_TOption_InsertOrUpdate", OptionInsertOrUpdate);
    r.Add("DALURL_MySet_InsertOrUpdate", MySetInsertOrUpdate);
    svc::ProcRegistry& procs = service.procs();
    procs.Add({"usp_Core_SqlExec", {{"@strsql", FieldType::String}, {"@p1", FieldType::String}}, true, {}, CoreSqlExec});
    procs.Add({"usp_Option_Update", {}, false, {rights::SystemOptions}, OptionUpdate});
}

}  // namespace documents
