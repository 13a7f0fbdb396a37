/*
 * Serves the key/value settings kept in the SimpleValue table. The read procedure returns the rows
 * whose KeyName matches as the packet table "ds0". Both write names run one shared upsert: it
 * tries an update first and inserts only when no row changed, then replies with ReturnValue 0.
 */
#include "server/procs/SimpleValueProcs.h"

#include "server/http/HttpService.h"
#include "server/wire/PacketWriter.h"

namespace procs {
namespace {

constexpr const char* kGetSql = "select KeyName, KeyValue from SimpleValue where KeyName = @k";

svc::Reply Get(svc::Context& ctx, const svc::ProcArgs& a) {
    // A missing key is not an error here: the reply's table simply has no rows.
    const db::ResultSet rs = ctx.conn->Query(kGetSql, {{"@k", a.Get("@keyname")}});
    svc::Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

constexpr const char* kUpdateSql = "update SimpleValue set KeyValue = @v where KeyName = @k";
constexpr const char* kInsertSql = "insert into SimpleValue (KeyName, KeyValue) values (@k, @v)";

// Both writes set the key whether or not it exists: two tills that both found the key missing must not
// make the second one fail.
svc::Reply Put(svc::Context& ctx, const svc::ProcArgs& a) {
    // An empty or absent key name is refused with status 400 before any statement runs.
    if (a.Text("@keyname").empty()) throw svc::Refusal("缺少参数 @keyname", 400);
    const db::Params p = {{"@k", a.Get("@keyname")}, {"@v", a.Get("@keyvalue")}};
    // Execute returns the count of rows it changed. Zero means no row held the key, so the insert
    // follows with the same parameters.
    if (ctx.conn->Execute(kUpdateSql, p) == 0) ctx.conn->Execute(kInsertSql, p);
    svc::Reply r;
    r.Value("ReturnValue", "0");
    return r;
}

}  // namespace

void RegisterSimpleValueProcs(svc::HttpService& service) {
    svc::ProcRegistry& procs = service.procs();
    const std::vector<svc::ProcParam> keyOnly = {{"@keyname", FieldType::String, false}};
    const std::vector<svc::ProcParam> keyValue = {{"@keyname", FieldType::String, false, "SimpleValue.KeyName"},
                                                  {"@keyvalue", FieldType::String, false, "SimpleValue.KeyValue"}};
    procs.Add({"simplevalue-get", keyOnly, true, {}, Get});
    // Insert and update share Put, so a client can call either name whether or not the key already
    // exists.
    procs.Add({"simplevalue-insert", keyValue, false, {}, Put});
    procs.Add({"simplevalue-update", keyValue, false, {}, Put});
}

}  // namespace procs
