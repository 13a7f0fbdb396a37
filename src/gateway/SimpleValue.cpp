/*
 * Reads and writes a server-kept value for a key through server scripts. Each call builds a
 * parameter set whose "cmdname" row names the script and whose "@keyname" row names the key. A
 * write first selects the key to choose between the update and insert scripts.
 */
#include "gateway/SimpleValue.h"

#include "core/DataSet.h"
#include "gateway/ParamDataSet.h"
#include "gateway/WebHelper.h"

namespace {

void AddScriptRows(TParamDataSet& params, const char* script, const std::string& key)
{
    AppendParamRow(params, "cmdname", "", "", 0, std::string(script), std::string());
    AppendParamRow(params, "@keyname", "", "", 0, key, std::string());
}

// The rows "simplevalue-get" returns for key, loaded into rows.
void SelectKey(const std::string& key, TDataSet& rows)
{
    TParamDataSet params;
    AddScriptRows(params, "simplevalue-get", key);
    rows.SetData(TWebHelper::SelectData("DALURL_ServerScript_SelectFromSql", &params));
}

}  // namespace

std::string GetSimpleValue(const std::string& key)
{
    TDataSet rows;
    SelectKey(key, rows);
    // No row at all gives an empty string, the same as a key stored with an empty value.
    if (!rows.Active() || rows.IsEmpty()) return {};
    rows.First();
    return rows.FieldByName("keyvalue").AsString();
}

void SetSimpleValue(const std::string& key, const std::string& value)
{
    TDataSet rows;
    SelectKey(key, rows);
    // The select decides the script, so a write takes two calls to the server.
    const bool exists = rows.Active() && !rows.IsEmpty();
    TParamDataSet params;
    AddScriptRows(params, exists ? "simplevalue-update" : "simplevalue-insert", key);
    AppendParamRow(params, "@keyvalue", "", "", 0, value, std::string());
    TWebHelper::Execute("DALURL_ServerScript_ExecuteSql", &params);
}
