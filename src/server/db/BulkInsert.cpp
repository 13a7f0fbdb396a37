#include "server/db/BulkInsert.h"

#include <algorithm>

namespace db {

int64_t InsertRows(Connection& c, const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<std::vector<Value>>& rows, const std::string& tail, const std::string& keyColumn) {
    if (rows.empty() || columns.empty()) return 0;
    int64_t last = 0;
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
        if (keyColumn.empty()) c.Execute(sql, params);
        else last = c.Insert(sql, params, keyColumn);
    }
    return last;
}

}  // namespace db
