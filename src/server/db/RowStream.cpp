#include "server/db/RowStream.h"

#include "server/db/PostgresConnection.h"
#include "server/db/SqliteConnection.h"

namespace db {

void QueryRows(Connection& c, const std::string& sql, const Params& params, RowStream& rows) {
    if (auto* sqlite = dynamic_cast<SqliteConnection*>(&c)) return sqlite->QueryRows(sql, params, rows);
    if (auto* pg = dynamic_cast<PostgresConnection*>(&c)) return pg->QueryRows(sql, params, rows);
    ResultSet rs = c.Query(sql, params);
    rows.Begin(rs.columns);
    for (auto& row : rs.rows) rows.Row(row);
    rows.End(rs.columns);
}

void ResultRows::End(const std::vector<Column>& columns) {
    for (size_t i = 0; i < columns.size() && i < rs.columns.size(); ++i) {
        // Numbers mixed into an expression column that also holds text travel as text.
        if (rs.columns[i].type != FieldType::Unknown || columns[i].type != FieldType::String) continue;
        for (auto& r : rs.rows)
            if (!r[i].IsNull() && r[i].kind() != Value::Kind::String) r[i] = Value(r[i].AsString());
    }
    rs.columns = columns;
}

}  // namespace db
