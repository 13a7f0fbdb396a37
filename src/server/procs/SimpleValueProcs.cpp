#include "procs/SimpleValueProcs.h"

#include "wire/PacketWriter.h"

namespace procs {
namespace {

// Both writes set the key whether or not it exists: two tills that both found the key missing must not
// make the second one fail.
svc::Reply Put(svc::Context& ctx, const std::vector<Value>& args) {
    if (args[0].IsNull() || args[0].AsString().empty()) throw svc::Refusal("缺少参数 @keyname", 400);
    const db::Params p = {{"@k", args[0]}, {"@v", args[1]}};
    if (ctx.conn->Execute("update SimpleValue set KeyValue = @v where KeyName = @k", p) == 0)
        ctx.conn->Execute("insert into SimpleValue (KeyName, KeyValue) values (@k, @v)", p);
    svc::Reply r;
    r.Value("ReturnValue", "0");
    return r;
}

}  // namespace

void RegisterSimpleValueProcs(svc::ProcRegistry& procs) {
    const std::vector<svc::ProcParam> keyOnly = {{"@keyname", FieldType::String, false}};
    const std::vector<svc::ProcParam> keyValue = {{"@keyname", FieldType::String, false},
                                                  {"@keyvalue", FieldType::String, false}};
    procs.Add({"simplevalue-get", keyOnly, true, {}, [](svc::Context& ctx, const std::vector<Value>& args) {
                   const db::ResultSet rs = ctx.conn->Query(
                       "select KeyName, KeyValue from SimpleValue where KeyName = @k", {{"@k", args[0]}});
                   svc::Reply r;
                   r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
                   return r;
               }});
    procs.Add({"simplevalue-insert", keyValue, false, {}, Put});
    procs.Add({"simplevalue-update", keyValue, false, {}, Put});
}

}  // namespace procs
