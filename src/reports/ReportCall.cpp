/*
 * Sends one report tab's request to the server, and counts unaudited sales bills for the status
 * line. CallReport turns the rows from RequestRows into a parameter packet: every row except the
 * last becomes a typed input parameter, and the last (cmdname) is appended on its own.
 * CountUnauditedSales runs one count query per bill table with shared date and store parameters.
 * AuditedSalesNote turns the two counts into text.
 */
#include "reports/ReportCall.h"

#include "gateway/ParamDataSet.h"
#include "gateway/Params.h"
#include "gateway/WebHelper.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "dal/DalWeb.h"

std::vector<TDataPacket> CallReport(const TReportDef& reportDef, const TReportTab& tab, const TCriteriaValues& values)
{
    // RequestRows always ends with the cmdname row, so the list is never empty and its last
    // element is the command name.
    const std::vector<TRequestRow> rows = RequestRows(reportDef, tab, values);
    TParams params;
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        params.Add(rows[i].Name, rows[i].Type, TParamType::Input, Value(rows[i].Value), rows[i].Size);
    TParamDataSet table;
    table.SetData(ParamsToPacket(params));
    AppendParamRow(table, rows.back().Name, "", "", 0, rows.back().Value, std::nullopt);
    // The SQL route is chosen when either the report or the tab sets ScriptCall. A tab can switch
    // to a script while the rest of its report uses procedures.
    return TWebHelper::SelectDataArray(reportDef.ScriptCall || tab.ScriptCall ? "DALURL_ServerScript_SelectFromSql"
                                                       : "DALURL_ServerScript_SelectFromSP",
                                       &table);
}

TUnauditedSales CountUnauditedSales(TDateTime begin, TDateTime end, int storeId)
{
    // Same whole-day widening as the report queries. Store 0 leaves out both the store condition
    // and "@p3".
    TNameValues params = {{"@p1", FormatDateTime("yyyy-mm-dd 00:00:00", begin)},
                          {"@p2", FormatDateTime("yyyy-mm-dd 23:59:59", end)}};
    std::string store;
    if (storeId != 0) {
        store = " and StoreID = @p3";
        params.emplace_back("@p3", std::to_string(storeId));
    }
    // Both tables are counted with the same parameters and store text. An inactive or empty result
    // counts as 0. Only bills whose iAuditing is 0 or null are counted.
    auto count = [&](const char* table) {
        TDataSet rows;
        rows.SetData(DalSelectSql(std::string("select count(*) from ") + table +
                                      " where isnull(iAuditing, 0) = 0 and dDate >= @p1 and dDate <= @p2" + store,
                                  params));
        return rows.Active() && !rows.IsEmpty() ? static_cast<int>(rows.Fields(0).AsInteger()) : 0;
    };
    return {count("sell"), count("sellback")};
}

std::string AuditedSalesNote(const TUnauditedSales& u)
{
    std::string note = "只统计已审核的单据";
    // With 2 sales and 0 returns, only the sales count is printed and the 、 is left out; when both
    // counts are non-zero they are joined by it.
    if (u.Sales == 0 && u.Returns == 0) return note + "，本期的销售单和退货单都已审核";
    note += "，本期还有 ";
    if (u.Sales) note += std::to_string(u.Sales) + " 张销售单";
    if (u.Sales && u.Returns) note += "、";
    if (u.Returns) note += std::to_string(u.Returns) + " 张退货单";
    return note + "未审核";
}
