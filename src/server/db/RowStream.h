#pragma once
// The rows of a query handed over one at a time as the storage gives them, instead of held all at once: a
// report of half a million rows made into values first costs more than the statement itself.
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace db {

// The receiver runs no statement on the connection while the rows come (on PostgreSQL the next page of rows is
// then on its way).
class RowStream {
public:
    virtual ~RowStream() = default;
    // Before the first row. A column whose type only its rows tell (an expression on SQLite) is Unknown.
    virtual void Begin(const std::vector<Column>& columns) = 0;
    // The row's values; the receiver may take them, the vector is filled again for the next row.
    virtual void Row(std::vector<Value>& row) = 0;
    // After the last row: the columns with every type known, as Query would give them.
    virtual void End(const std::vector<Column>& columns) = 0;
};

void QueryRows(Connection& c, const std::string& sql, const Params& params, RowStream& rows);

// A whole answer read already, handed to the receiver as a statement's rows are (Begin, every row, End).
void HandRows(ResultSet& rs, RowStream& rows);

// The rows kept, as Query gives them.
class ResultRows : public RowStream {
public:
    ResultSet rs;
    void Begin(const std::vector<Column>& columns) override { rs.columns = columns; }
    void Row(std::vector<Value>& row) override { rs.rows.push_back(std::move(row)); }
    void End(const std::vector<Column>& columns) override;
};

// The statement run on a thread of its own, its rows handed to the receiver on the caller's thread a batch at
// a time: the receiver writes one batch while the storage reads the next (and the receiver's memory is that of
// the caller's thread, where a long reply's blocks are reused from one call to the next). On PostgreSQL the
// statement is run whole, not through a cursor (see PostgresConnection::StreamRows). The connection is the
// reader's until the call returns. A failure of either side stops both and is raised here.
void QueryRowsAhead(Connection& c, const std::string& sql, const Params& params, RowStream& rows,
                    size_t batchRows = 2048);

}  // namespace db
