#pragma once
// A new bill as the bill windows post it to DALURL_<bill>_InsertOrUpdate: header, lines and size rows,
// built on the empty structures the service answers for GetById -1. Used by the load and crash runs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/DataPacket.h"
#include "server/db/Database.h"

namespace testkit {

struct BillTemplate {
    TDataPacket header, lines, sizes;   // "ds0", "ds1", "ds2" of GetById -1
};

// One line of one piece in one size.
struct BillLine {
    std::string goods;
    int64_t color = 0, size = 0;
    double money = 0;
};

// The store "A" and the goods the one-line bills of the money tests name: "G1" in colour 7 and size 1. The
// store's id.
int64_t AddStoreWithGoods(db::Connection& c);

// Packets "ds0" (header with cCode, StoreID, today's dDate), "ds1" (lines numbered 1..n), "ds2" (size rows).
std::vector<std::pair<std::string, TDataPacket>> NewBillPackets(const BillTemplate& empty, const std::string& code,
                                                                int64_t storeId, const std::vector<BillLine>& lines);

}  // namespace testkit
