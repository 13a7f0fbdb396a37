/*
 * Turns data-access calls into gateway requests. Some calls build a TNetRequest, add the rows as
 * parameters and read back a packet or a value. Others hand the route unchanged to TWebHelper.
 * DalSelectSql and DalSelectScript go to the same SelectFromSql route and differ only in the name
 * of their first row, "cmdtext" or "cmdname", which comes before the caller's parameters. No state
 * is kept between calls, and each call makes its own request.
 */
#include "dal/DalWeb.h"

#include "core/DataSet.h"
#include "gateway/NetRequest.h"
#include "gateway/WebHelper.h"

namespace {
// One request with the rows as (name, value); a TNetRequest rather than a name/value table, whose values are
// limited to 250 characters, because SQL texts are longer.
void Send(TNetRequest& request, const std::string& route, const TNameValues& rows) {
    // Every row is added before Execute, so the server receives all of them in the caller's order
    // together with the single request.
    for (const auto& [name, value] : rows) request.AddParam(name, value);
    request.Execute(route);
}

const char* const kSelectFromSql = "DALURL_ServerScript_SelectFromSql";
}  // namespace

std::string DalRoute(const std::string& kind, const std::string& operation) {
    return "DALURL_" + kind + "_" + operation;
}

TNameValues DalFilterRows(TDataSet* filter) {
    TNameValues rows;
    // The two fields are looked up once and read again on each row. The walk leaves the filter's
    // cursor at its end.
    if (!filter) return rows;
    TField& name = filter->FieldByName("name");
    TField& value = filter->FieldByName("value");
    filter->First();
    while (!filter->Eof()) {
        rows.emplace_back(name.AsString(), value.AsString());
        filter->Next();
    }
    return rows;
}

TDataPacket DalSelectData(const std::string& route, const TNameValues& rows) {
    TNetRequest request;
    Send(request, route, rows);
    // The packet is read from the same request object that Send has just executed.
    return request.GetPacket();
}

TDataPacket DalSelectDataByPairs(const std::string& route, const std::string& pairs) {
    return TWebHelper::SelectDataByPairs(route, pairs);
}

std::string DalExecute(const std::string& route, const TNameValues& rows) {
    TNetRequest request;
    Send(request, route, rows);
    return request.GetValue();
}

std::string DalExecuteByPairs(const std::string& route, const std::string& pairs) {
    return TWebHelper::ExecuteByPairs(route, pairs);
}

int DalPostData(const std::string& route, const TDataPacket& packet) { return TWebHelper::PostData(route, packet); }

void DalPostPacket(const std::string& route, const TDataPacket& packet) {
    TNetRequest request;
    request.AddPacketParam("ds0", packet);
    request.Execute(route);
}

TDataPacket DalGetTableStruct(const std::string& tableName) { return GetTableStruct(tableName); }

TDataPacket DalGetById(const std::string& route, int id) { return TWebHelper::GetById(route, id); }

bool DalDeleteById(const std::string& route, int id) { return TWebHelper::DeleteById(route, id); }

TDataPacket DalSelectSql(const std::string& sql, const TNameValues& params) {
    // DalSelectSql("select ... where id=@p1", {{"@p1", "5"}}) sends the row cmdtext followed by
    // the row @p1, in that order.
    TNameValues rows{{"cmdtext", sql}};
    rows.insert(rows.end(), params.begin(), params.end());
    return DalSelectData(kSelectFromSql, rows);
}

TDataPacket DalSelectScript(const std::string& script, const TNameValues& params) {
    TNameValues rows{{"cmdname", script}};
    rows.insert(rows.end(), params.begin(), params.end());
    return DalSelectData(kSelectFromSql, rows);
}
