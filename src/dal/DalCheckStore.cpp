/*
 * Runs the stock-difference procedure and lists count sheets between two dates, with both dates
 * bound as parameters.
 */
#include "dal/DalCheckStore.h"

#include "dal/DalWeb.h"
#include "dal/SpCall.h"

void TDalCheckStore::SelectDiffer(int storeId, int checkStoreId, TDateTime endDate, int brandId, int tag,
                                  const std::string& cInvCCode, TDataPacket& data) {
    // Parameters are bound by name, and the date is sent as text formatted with kDateFormat.
    data = TSpCall("usp_Stock_Differ;1")
               .Date("@EndDate", endDate, kDateFormat)
               .Int("@StoreId", storeId)
               .Int("@CheckStoreId", checkStoreId)
               .Str("@CInvCCode", cInvCCode)
               .Int("@BrandId", brandId)
               .Int("@Tag", tag)
               .Select();
}

void TDalCheckStore::SelectList(int storeId, const std::string& /*userStoreCode*/, TDateTime beginDate,
                                TDateTime endDate, TDataPacket& data) {
    // The dates travel as bound parameters; only the numeric store id is written into the text.
    std::string sql =
        "select a.*,b.CStoName  from CheckStore a  inner join Store b on a.StoreId=b.StoreId  where (DDate>=@Begin) "
        "and (DDate<=@End) ";
    // A storeId of 0 leaves the store filter out.
    if (storeId != 0) sql += " and a.StoreId=" + std::to_string(storeId) + " ";
    sql += " order by CheckStoreId desc ";
    data = DalSelectSql(sql, {{"@begin", FormatDateTime(kDateFormat, beginDate)},
                              {"@end", FormatDateTime(kDateFormat, endDate)}});
}
