#pragma once
// What a store's price list fixes for a goods code (the retail sale takes discount, price and remark from it),
// and the titles of the price lists for the store boxes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/DataPacket.h"

struct TPriceLookup {
    std::optional<double> Discount;   // element 0
    std::optional<double> Price;      // element 1
    std::optional<std::string> Content;   // element 2, trimmed
    int Found = 0;                    // element 3: 1 when the list holds the code
};

// The first row of a reply of (idiscount, iprice, content); none gives Found 0 and nothing else.
TPriceLookup PriceFromReply(const TDataPacket& reply);
// The line of the list for the code as given (the service compares it; the client neither trims nor folds).
TPriceLookup LookupPrice(int listId, const std::string& code);
// (id as text, title) of every price list, ordered by title, then by id descending.
std::vector<std::pair<std::string, std::string>> GetPriceLists();
