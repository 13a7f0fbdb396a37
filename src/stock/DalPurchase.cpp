/*
 * Builds the purchase receipts' list statement from a fixed join of Purchase, Store and Vendor,
 * runs it through DalSelectSql and leaves the result in the caller's packet. The two dates always
 * go in as bound parameters. Non-zero ids are pasted in as numbers. A bill number that is not
 * blank after trimming adds a third parameter.
 */
#include "stock/DalPurchase.h"

#include "dal/DalWeb.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"

void TDalPurchase::SelectList(int storeId, int vendorId, TDateTime beginDate, TDateTime endDate,
                              const std::string& code, const std::string& /*userStoreCode*/, TDataPacket& data)
{
    std::string sql =
        "select purchase.*,vendor.cvenname,store.cstoname from (purchase inner join store on "
        "purchase.storeid=store.storeid) inner join  vendor on purchase.vendorid=vendor.vendorid where "
        "(Purchase.dDate>=@p1) and (Purchase.dDate<=@p2) ";
    // FirstDayText and LastDayText widen the range to whole days, so a begin date equal to the end
    // date still lists that one day.
    TNameValues params{{"@p1", FirstDayText(beginDate)}, {"@p2", LastDayText(endDate)}};
    if (storeId != 0) sql += " and (Purchase.StoreId=" + std::to_string(storeId) + ")";
    if (vendorId != 0) sql += " and (Purchase.VendorId=" + std::to_string(vendorId) + ")";
    const std::string trimmed = TrimText(code);
    if (!trimmed.empty()) {
        sql += " and (Purchase.CCode=@p3) ";
        params.emplace_back("@p3", trimmed);
    }
    sql += " order by dDate desc,cCode desc";
    data = DalSelectSql(sql, params);
}
