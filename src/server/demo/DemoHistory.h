#pragma once
// Business history for the demo account, so that the reports show something: audited purchases, returns,
// transfers, gains and losses, retail and wholesale sales with their receipts, sales returns, orders,
// supplier payments and cash-book entries, then the stock on hand rebuilt from those documents and every month
// that ended before last month closed.
#include <functional>
#include <string>

#include "server/db/Database.h"

namespace demo {

struct HistoryCounts {
    int64_t stores = 0, sales = 0, saleLines = 0, purchases = 0, documents = 0;
};

// "small": the current and the previous month in the three stores, a few documents of each kind.
// "large": 20 stores, two years, about 1,000,000 sale lines. Run after Seed; does nothing when the account
// has documents already. `starting` is called once the history is found missing, before its first write.
HistoryCounts SeedHistory(db::Database& database, const std::string& scale, const std::function<void()>& starting = {});

}  // namespace demo
