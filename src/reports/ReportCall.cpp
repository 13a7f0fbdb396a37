#include "reports/ReportCall.h"

#include "gateway/ParamDataSet.h"
#include "gateway/Params.h"
#include "gateway/WebHelper.h"

std::vector<TDataPacket> CallReport(const TReportDef& reportDef, const TReportTab& tab, const TCriteriaValues& values)
{
    const std::vector<TRequestRow> rows = RequestRows(reportDef, tab, values);
    TParams params;
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        params.Add(rows[i].Name, rows[i].Type, TParamType::Input, Value(rows[i].Value), rows[i].Size);
    TParamDataSet table;
    table.SetData(ParamsToPacket(params));
    AppendParamRow(table, rows.back().Name, "", "", 0, rows.back().Value, std::nullopt);
    return TWebHelper::SelectDataArray(reportDef.ScriptCall || tab.ScriptCall ? "DALURL_ServerScript_SelectFromSql"
                                                       : "DALURL_ServerScript_SelectFromSP",
                                       &table);
}
