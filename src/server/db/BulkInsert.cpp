#include "server/db/BulkInsert.h"

#include <algorithm>

namespace db {

void InsertRows(Connection& c, const std::string& table, const std::vector<std::string>& columns,
                const std::vector<std::vector<Value>>& rows, const std::string& tail) {
    if (rows.empty() || columns.empty()) return;
    // well under either engine's limit of bound values per statement
    const size_t perStatement = std::max<size_t>(1, std::min<size_t>(400, 20000 / columns.size()));
    std::string head = "INSERT INTO " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) head += (i ? ", " : "") + columns[i];
    head += ") VALUES ";
    for (size_t begin = 0; begin < rows.size(); begin += perStatement) {
        const size_t end = std::min(rows.size(), begin + perStatement);
        std::string sql = head;
        Params params;
        params.reserve((end - begin) * columns.size());
        for (size_t r = begin; r < end; ++r) {
            sql += r == begin ? "(" : ", (";
            for (size_t col = 0; col < columns.size(); ++col) {
                std::string name(1, 'v');
                name += std::to_string((r - begin) * columns.size() + col);
                sql += (col ? ", @" : "@") + name;
                params.emplace_back(std::move(name), rows[r][col]);
            }
            sql += ")";
        }
        if (!tail.empty()) sql += " " + tail;
        c.Execute(sql, params);
    }
}

}  // namespace db
