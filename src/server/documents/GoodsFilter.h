#pragma once
// The goods criteria of the stock queries and reports, turned into bound conditions on stock rows "m"
// (StoreId, CInvCode, ColorId) joined with inventory "i". Ids 0 and empty texts mean all.
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace documents {

class GoodsFilter {
public:
    int64_t store = 0, color = 0, brand = 0;
    std::string category;   // InventoryC id as text; its sub-categories count too
    std::string name;       // part of the goods name
    std::string season;     // exact; "所有季节" = all

    // The goods-code criterion as the report windows send it: a code or its beginning, or the list
    // " t1.cinvcode='A' or t1.cinvcode='B'" (apostrophes inside a code doubled). The list is read against that
    // one shape and its codes bound; any other text holding an apostrophe or "=" is refused (svc::Refusal).
    void SetCode(const std::string& criterion);

    // " WHERE ..." with the parameters (named "f_...") added to p.
    std::string Where(db::Params& p) const;
    // The join of the goods that Where's conditions on "i" need after the stock rows `rows`; empty when
    // no criterion reads the goods, so that a report of all goods does not look each one up.
    std::string JoinGoods(const char* rows = "m") const;

    const std::string& codePrefix() const { return prefix_; }
    const std::vector<std::string>& codes() const { return codes_; }

private:
    std::string prefix_;
    std::vector<std::string> codes_;
};

}  // namespace documents
