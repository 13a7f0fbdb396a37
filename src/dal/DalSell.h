#pragma once
// The sales queries that belong to no one window: analyses, the sale list, print data, the customer's
// balance and returnable money, quantities sold to a customer, and the moving-average cost price.
#include <string>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "core/DateTime.h"

// Quantity sold of one size, or the table of every size (SizeId, INum) when no size was asked.
struct TSellNum {
    int Num = 0;
    TDataPacket Data;
};

class TDalSell {
public:
    static void SelectByColor(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                              const std::string& season, const std::string& cInvCCode, TDataPacket& data);
    static void SelectByDay(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                            const std::string& season, const std::string& cInvCCode, TDataPacket& data);
    static void SelectByMonth(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                              const std::string& season, const std::string& cInvCCode, TDataPacket& data);
    static void SelectBySize(int storeId, int brandId, TDateTime beginDate, TDateTime endDate,
                             const std::string& season, const std::string& cInvCCode, TDataPacket& data);
    static void SelectByStore(int brandId, const std::string& season, TDateTime beginDate, TDateTime endDate,
                              const std::string& cInvCCode, TDataPacket& data);
    static void SelectCustomerDetail(TDataSet& detail, TDataSet& summary, TDateTime beginDate, TDateTime endDate,
                                     const std::string& season, int brandId, const std::string& cInvCode);
    // The call of the dispatch queries (to customers here, to stores by transfers): one procedure's two sets.
    static void SelectDispatch(const std::string& procName, TDataSet& detail, TDataSet& summary, TDateTime beginDate,
                               TDateTime endDate, const std::string& season, int brandId, const std::string& cInvCode);
    static void SelectList(int storeId, int customerId, TDateTime beginDate, TDateTime endDate,
                           const std::string& code, const std::string& userStoreCode, TDataPacket& data);
    static void SelectPrintHead(int sellId, int reserved, TDataPacket& data);
    static void SelectTicketLines(int sellId, TDataPacket& data);
    // [0] the sale's member card, [1] that member's points; both empty when the sale has none.
    static void GetTicketVipInfo(int sellId, std::string info[2]);
    static double GetEndMoney(int customerId);
    static double GetCanBackMoney(int customerId, int seasonId);
    static void SelectSellNum(int customerId, const std::string& cInvCode, int colorId, int sizeId, TSellNum& result);
    static double GetMovingCostPrice(const std::string& cInvCode);
};
