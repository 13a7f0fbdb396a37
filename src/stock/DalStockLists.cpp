/*
 * Runs the list queries of four open-document pickers and the transfer store-detail report. The
 * receipt and return lists share SupplierBills, which builds one statement against whichever table
 * it is given; the transfer and count lists build their own joins. Dates binds the date range and
 * IdFilter appends the optional numeric store or supplier filters. The statement and its
 * parameters then go to DalSelectSql.
 */
#include "stock/DalStockLists.h"

#include "dal/DalSell.h"
#include "dal/DalWeb.h"
#include "dal/SpCall.h"
#include "dal/StringList.h"

namespace {

// Only @p1 and @p2 are set here; callers append @p3 afterwards when they filter by bill number.
TNameValues Dates(TDateTime beginDate, TDateTime endDate)
{
    return {{"@p1", FirstDayText(beginDate)}, {"@p2", LastDayText(endDate)}};
}

// Zero means no filter. For example, column "a.storeidin" with id 7 appends " and
// (a.storeidin=7)".
void IdFilter(std::string& sql, const char* column, int id)
{
    if (id != 0) sql += std::string(" and (") + column + "=" + std::to_string(id) + ")";
}

// The receipts and the returns: the same list of another table.
void SupplierBills(const char* table, int storeId, int vendorId, TDateTime beginDate, TDateTime endDate,
                   const std::string& code, TDataPacket& data)
{
    // The table name is pasted into every column reference and join, so it must be a bare table
    // name such as "Purchase" or "PurBack".
    const std::string t = table;
    std::string sql = "select " + t + ".*,Vendor.CVenName,Store.CStoName from (" + t + " inner join Store on " + t +
                      ".StoreId=Store.StoreId) inner join  Vendor on " + t + ".VendorId=Vendor.VendorId where (" + t +
                      ".dDate>=@p1) and (" + t + ".dDate<=@p2) ";
    TNameValues params = Dates(beginDate, endDate);
    // The temporary string lives until the end of the full expression, which covers IdFilter's use
    // of its c_str pointer.
    IdFilter(sql, (t + ".StoreId").c_str(), storeId);
    IdFilter(sql, (t + ".VendorId").c_str(), vendorId);
    const std::string trimmed = TrimText(code);
    if (!trimmed.empty()) {
        sql += " and (" + t + ".CCode=@p3) ";
        params.emplace_back("@p3", trimmed);
    }
    data = DalSelectSql(sql + " order by dDate desc,cCode desc", params);
}

}  // namespace

void TDalPurchase::SelectList(int storeId, int vendorId, TDateTime beginDate, TDateTime endDate,
                              const std::string& code, const std::string& /*userStoreCode*/, TDataPacket& data)
{
    SupplierBills("Purchase", storeId, vendorId, beginDate, endDate, code, data);
}

void TDalPurBack::SelectList(int storeId, int vendorId, TDateTime beginDate, TDateTime endDate,
                             const std::string& code, const std::string& /*userStoreCode*/, TDataPacket& data)
{
    SupplierBills("PurBack", storeId, vendorId, beginDate, endDate, code, data);
}

void TDalAdjust::SelectList(int storeIdOut, int storeIdIn, TDateTime beginDate, TDateTime endDate,
                            const std::string& code, const std::string& /*userStoreCode*/, TDataPacket& data)
{
    std::string sql =
        "select a.*, t1.cstoname as cstonamein, t2.cstoname as cstonameout  from adjust a inner join store t1 on "
        "a.storeidin = t1.storeid  inner join store t2 on a.storeidout = t2.storeid  where a.ddate>=@p1 and "
        "a.ddate<=@p2 ";
    TNameValues params = Dates(beginDate, endDate);
    // storeIdIn filters the receiving store and storeIdOut the sending store, while the signature
    // lists the sending store first.
    IdFilter(sql, "a.storeidin", storeIdIn);
    IdFilter(sql, "a.storeidout", storeIdOut);
    // Here the code is used as typed, without trimming, so any non-empty text adds @p3.
    if (!code.empty()) {
        sql += " and (a.ccode=@p3) ";
        params.emplace_back("@p3", code);
    }
    data = DalSelectSql(sql + " order by ddate desc, ccode desc", params);
}

void TDalAdjust::SelectStoreDetail(TDataSet& detail, TDataSet& summary, TDateTime beginDate, TDateTime endDate,
                                   const std::string& season, int brandId, const std::string& cInvCode)
{
    // Passes the named stored procedure and every filter on unchanged; SelectDispatch fills both
    // data sets.
    TDalSell::SelectDispatch("usp_Adjust_StoreDetail;1", detail, summary, beginDate, endDate, season, brandId, cInvCode);
}

void TDalCheckInv::SelectList(int storeId, const std::string& /*userStoreCode*/, TDateTime beginDate,
                              TDateTime endDate, TDataPacket& data)
{
    std::string sql =
        "select CheckInv.*,Store.CStoName from (CheckInv inner join Store on CheckInv.StoreId=Store.StoreId)  where "
        "(CheckInv.dDate>=@p1) and (CheckInv.dDate<=@p2) ";
    IdFilter(sql, "CheckInv.StoreId", storeId);
    // There is no bill-number filter here, so the date parameters are built inline and nothing
    // follows them.
    data = DalSelectSql(sql + " order by dDate desc,cCode desc", Dates(beginDate, endDate));
}
