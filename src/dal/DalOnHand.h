#pragma once
// Questions about current stock; the service computes every figure.
#include <map>
#include <string>
#include <utility>

#include "core/DataPacket.h"
#include "core/DataSet.h"

class TDalOnHand {
public:
    // Whether the store's stock of the cell covers qty (equality passes).
    static bool HasStock(const std::string& cInvCode, int colorId, int sizeId, int storeId, double qty);
    // The store's stock of every colour and size of one goods code, by (colour, size): what the cell checks of
    // a bill ask, in one call.
    using TCellStock = std::map<std::pair<int, int>, double>;
    static TCellStock GetGoodsStock(const std::string& cInvCode, int storeId);
    // Stock per size (rows sizeid, inum) of one goods and colour, and its total.
    static void GetLineStock(const std::string& cInvCode, int colorId, int storeId, double& total, TDataPacket& lines);
    static void SelectLastSell(TDataSet& data, int lastDays, int storeId, int brandId, const std::string& cInvCode,
                               const std::string& invCCode, const std::string& invName, const std::string& season);
    static void SelectSummary(TDataSet& detail, TDataSet& summary, int storeId, int brandId,
                              const std::string& cInvCode, const std::string& invCCode, const std::string& invName,
                              const std::string& season);
};
