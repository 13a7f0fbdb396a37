/*
 * Builds the route table behind RouteTable(): a TDataSet with name, value and textvalue columns,
 * seeded with built-in routes. Rows are only appended, by the constructor and by AddRoutes.
 * GetPath scans them in order, so the earliest row of a name answers.
 */
#include "gateway/RouteTable.h"

#include "core/TextUtil.h"

const char* const kRouteTableError = "路由表错误，请配置正确的路由！";


TRouteTable::TRouteTable()
{
    Routes.AddFieldDef("name", FieldType::String, 255);
    Routes.AddFieldDef("value", FieldType::String, 255);
    Routes.AddFieldDef("textvalue", FieldType::Memo);
    Routes.LogChanges = false;
    Routes.CreateDataSet();
    static const char* const builtIn[][2] = {
        {"DALURL_Login_GetWebHost", "/api/login/getwebhost"},
        {"DALURL_Login_BackEnd", "/api/login/backend"},
        {"DALURL_Login_GetRouteTable", "/api/login/getroutetable"},
        {"DALURL_RegAccount_Init", "/api/regaccount/init"},
        {"DALURL_RegAccount_GetSmsCode", "/api/regaccount/getsmscode"},
        {"DALURL_RegAccount_GetAccountId", "/api/regaccount/GetAccountId"},
        {"DALURL_RegAccount_InsertRegInfo", "/api/regaccount/insertreginfo"},
        {"DALURL_RegAccount_GetEmailCode", "/api/regaccount/getemailcode"},
    };
    // Each built-in row leaves textvalue empty.
    for (const auto& route : builtIn) Routes.AppendRecord({Value(route[0]), Value(route[1]), Value()});
}

std::string TRouteTable::GetPath(const std::string& routeName) const
{
    // A set that is not active answers every name with an empty path.
    if (!Routes.Active()) return {};
    const int rows = Routes.RecordCount();
    // Linear scan; the first case-insensitive match returns, so rows appended later under the same
    // name are never read.
    for (int row = 0; row < rows; ++row) {
        if (EqualsNoCase(Routes.CellAt(row, 0).AsString(), routeName))
            return std::string(TrimBlanks(Routes.CellAt(row, 1).AsString()));
    }
    return {};
}

void TRouteTable::AddRoutes(const TDataPacket& packet)
{
    TDataSet source;
    source.SetData(packet);
    // A packet that leaves the source inactive appends nothing.
    if (!source.Active()) return;
    TField& name = source.FieldByName("name");
    TField& value = source.FieldByName("value");
    // Each source row is appended in order, with textvalue empty, and duplicates are kept.
    for (source.First(); !source.Eof(); source.Next())
        Routes.AppendRecord({name.AsValue(), value.AsValue(), Value()});
}

TRouteTable& RouteTable()
{
    // Built once, on the first call.
    static TRouteTable table;
    return table;
}
