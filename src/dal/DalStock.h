#pragma once
// The client's door to the server's stock machinery: which bills move stock, the recomputation of one bill's
// stock after an audit, the full rebuild of current stock, and the stock queries.
#include <string>

#include "core/DataPacket.h"
#include "core/DateTime.h"

class TDataSet;

class TDalStock {
public:
    TDalStock() = delete;

    // Code of a detail table (compared lower-cased): purchased 1, purbackd 2, selld 3, sellbackd 4,
    // adjustd 5, checkinvd 6, all 7; any other 0 (no stock posting).
    static int GetBillType(const std::string& detailTable);
    // usp_Stock_CalcBill for the bill when its detail table posts stock; nothing otherwise.
    static void CalcBill(const std::string& detailTable, int id);
    // The stock ledger of one goods code and colour in one store up to the date.
    static void SelectDetail(const std::string& cInvCode, int storeId, int colorId, TDateTime endDate,
                             TDataPacket& data);
    static void SelectAtDate(TDataSet& detail, TDataSet& summary, int storeId, int brandId,
                             const std::string& invCode, const std::string& invCCode, const std::string& invName,
                             const std::string& seasonName, TDateTime endDate);
    // Purchase-sell-stock: the colour (0 = all) and the summarise-without-colour choice reach the server.
    static void SelectPss(TDataSet& detail, TDataSet& summary, int storeId, int brandId, int colorId,
                          const std::string& cInvCCode, const std::string& season, const std::string& cInvCode,
                          const std::string& cInvName, TDateTime beginDate, TDateTime endDate, bool noColor);
    static void SelectPss2(int storeId, int brandId, int colorId, const std::string& cInvCCode,
                           const std::string& season, const std::string& cInvCode, const std::string& cInvName,
                           TDateTime beginDate, TDateTime endDate, bool noColor, TDataPacket& ds0,
                           TDataPacket& ds1);
    static void RecalcCurrentStock();
};

inline constexpr const char* kExecuteSPRoute = "DALURL_ServerScript_ExecuteSP";
inline constexpr const char* kSelectFromSPRoute = "DALURL_ServerScript_SelectFromSP";
inline constexpr const char* kSelectFromSqlRoute = "DALURL_ServerScript_SelectFromSql";
