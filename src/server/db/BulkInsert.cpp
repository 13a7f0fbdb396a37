/*
 * Writes many rows as multi-row INSERT statements of one chunk each. The vector overload feeds its
 * rows through the callback overload, which builds each statement's text with numbered "@v"
 * parameters and runs it with Execute, or with Insert when a key column is given.
 */
#include "server/db/BulkInsert.h"

#include <algorithm>

namespace db {

int64_t InsertRows(Connection& c, const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<std::vector<Value>>& rows, const std::string& tail, const std::string& keyColumn) {
    size_t at = 0;
    return InsertRows(
        c, table, columns,
        [&](std::vector<Value>& row) {
            if (at == rows.size()) return false;
            row = rows[at++];
            return true;
        },
        tail, keyColumn);
}

int64_t InsertRows(Connection& c, const std::string& table, const std::vector<std::string>& columns,
                   const std::function<bool(std::vector<Value>& row)>& next, const std::string& tail,
                   const std::string& keyColumn) {
    if (columns.empty()) return 0;
    int64_t last = 0;
    // well under either engine's limit of bound values per statement
    const size_t perStatement = std::max<size_t>(1, std::min<size_t>(400, 20000 / columns.size()));
    std::string head = "INSERT INTO " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) head += (i ? ", " : "") + columns[i];
    head += ") VALUES ";
    std::vector<Value> row;
    bool more = next(row);
    while (more) {
        std::string sql = head;
        Params params;
        params.reserve(perStatement * columns.size());
        // The increment fetches the next row even after the chunk's last one, so that row waits in
        // `row` and opens the next statement.
        for (size_t r = 0; r < perStatement && more; ++r, more = next(row)) {
            sql += r == 0 ? "(" : ", (";
            for (size_t col = 0; col < columns.size(); ++col) {
                std::string name(1, 'v');
                // Names are numbered across the whole statement: with 3 columns, row 2's column 1
                // is v7.
                name += std::to_string(r * columns.size() + col);
                sql += (col ? ", @" : "@") + name;
                // A short row gets default values for its missing columns.
                params.emplace_back(std::move(name), col < row.size() ? std::move(row[col]) : Value());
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
