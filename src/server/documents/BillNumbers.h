#pragma once
// Bill-number counters: one per prefix and date part ("XS", "240315-"), starting at 1; every call takes a
// number of its own, also when many tills ask at once.
#include <string>

#include "server/db/Database.h"

namespace documents {

class BillNumbers {
public:
    // Takes the next counter inside the caller's write transaction.
    static int64_t Next(db::Connection& c, const std::string& prefix, const std::string& datePart);
};

}  // namespace documents
