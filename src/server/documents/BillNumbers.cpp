#include "server/documents/BillNumbers.h"

namespace documents {

int64_t BillNumbers::Next(db::Connection& c, const std::string& prefix, const std::string& datePart) {
    // One statement: two callers can never read the same counter between a read and a write.
    const db::ResultSet rs = c.Query(
        "INSERT INTO NextKey (profix, month, inknextkey) VALUES (@p, @m, 1) ON CONFLICT (profix, month) "
        "DO UPDATE SET inknextkey = NextKey.inknextkey + 1 RETURNING inknextkey",
        {{"p", prefix}, {"m", datePart}});
    return rs.rows.at(0).at(0).AsInteger();
}

}  // namespace documents
