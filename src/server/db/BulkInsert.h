#pragma once
// Many rows written in multi-row statements: on PostgreSQL one round trip per chunk instead of one per row,
// and one prepared text per chunk size.
#include <functional>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace db {

// Inserts the rows (each with a value per column, in the columns' order). `tail` follows the VALUES list of
// every statement, e.g. an ON CONFLICT clause. With a key column (one the store numbers upwards), returns the
// key the last row was given; otherwise 0.
int64_t InsertRows(Connection& c, const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<std::vector<Value>>& rows, const std::string& tail = {},
                   const std::string& keyColumn = {});
// The same of rows made one at a time as they are written, so that many are never held at once: next fills its
// row (a value per column, in the columns' order) and answers true, or answers false once there are no more.
int64_t InsertRows(Connection& c, const std::string& table, const std::vector<std::string>& columns,
                   const std::function<bool(std::vector<Value>& row)>& next, const std::string& tail = {},
                   const std::string& keyColumn = {});

}  // namespace db
