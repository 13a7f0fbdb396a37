#include "dal/DalDataTrasfer.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "dal/StringList.h"

void TDalDataTrasfer::GetLastClosedMonth(std::string& month)
{
    TDataSet ds;
    ds.SetData(DalSelectSql("select max(cMonth) as c from Stock"));
    month.clear();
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
