#pragma once
// The calls the data-access classes make to the data web service, each one request through the gateway's call
// operations. Keeping them here gives every class the same conventions (route names, filter rows, "cmdtext").
#include <string>
#include <utility>
#include <vector>

#include "core/DataPacket.h"

class TDataSet;

// Request rows (name, value), sent in this order.
using TNameValues = std::vector<std::pair<std::string, std::string>>;

// "DALURL_" + kind + "_" + operation, e.g. DalRoute("Color", "GetAll") = "DALURL_Color_GetAll".
std::string DalRoute(const std::string& kind, const std::string& operation);

// The rows of a name/value table (fields "name" and "value"), walked from its first row; nullptr gives none.
TNameValues DalFilterRows(TDataSet* filter);

TDataPacket DalSelectData(const std::string& route, const TNameValues& rows = {});
TDataPacket DalSelectDataByPairs(const std::string& route, const std::string& pairs);
std::string DalExecute(const std::string& route, const TNameValues& rows = {});
std::string DalExecuteByPairs(const std::string& route, const std::string& pairs);
int DalPostData(const std::string& route, const TDataPacket& packet);
// The packet as "ds0" to the route; the reply is not read.
void DalPostPacket(const std::string& route, const TDataPacket& packet);
// The empty structure of a server table (DALURL_DBService_GetTableStruct).
TDataPacket DalGetTableStruct(const std::string& tableName);
TDataPacket DalGetById(const std::string& route, int id);
bool DalDeleteById(const std::string& route, int id);

// An SQL read through DALURL_ServerScript_SelectFromSql: "cmdtext" = sql, then the "@" parameter rows.
TDataPacket DalSelectSql(const std::string& sql, const TNameValues& params = {});
// A named server script through DALURL_ServerScript_SelectFromSql: "cmdname" = script, then its rows.
TDataPacket DalSelectScript(const std::string& script, const TNameValues& params = {});
