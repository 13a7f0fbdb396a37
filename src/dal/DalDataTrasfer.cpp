/*
 * Sends the month-end closing requests to the server's stored procedures and reads the last closed
 * month from the Stock table. Each call is a single request, and no state is kept between calls.
 */
#include "dal/DalDataTrasfer.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "dal/StringList.h"

void TDalDataTrasfer::GetLastClosedMonth(std::string& month)
{
    TDataSet ds;
    ds.SetData(DalSelectSql("select max(cMonth) as c from Stock"));
    month.clear();
    // Any null or blank result, including one from an empty Stock table, falls back to
    // kNoClosedMonth below.
    if (ds.Active() && ds.FieldCount() > 0 && !ds.IsEmpty()) {
        ds.First();
        month = ds.Fields(0).AsString();
    }
    if (TrimText(month).empty())
        month = kNoClosedMonth;
}

std::string TDalDataTrasfer::GetLastClosedMonth()
{
    std::string month;
    GetLastClosedMonth(month);
    return month;
}

void TDalDataTrasfer::CloseAccount(TDateTime endDate)
{
    // Sending the day's last second makes every bill dated on the end day fall inside the closing.
    DalExecute("DALURL_ServerScript_ExecuteSP",
               {{"cmdname", "usp_Stock2_CloseAcc;1"}, {"@EndDate", FormatDateTime("yyyy-mm-dd 23:59:59", endDate)}});
}

void TDalDataTrasfer::UnCloseAccount()
{
    DalExecute("DALURL_ServerScript_ExecuteSP", {{"cmdname", "usp_Stock2_UnClose;1"}});
}

void TDalDataTrasfer::SelectClosedList(TDataPacket& data)
{
    data = DalSelectData("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_Stock2_List;1"}});
}
