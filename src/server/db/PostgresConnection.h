#pragma once
// One libpq connection with a cache of named prepared statements.
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/db/Database.h"
#include "server/db/ParamSql.h"
#include "server/db/PgCatalog.h"

typedef struct pg_result PGresult;
typedef struct pg_cancel PGcancel;

namespace db {

class RowStream;

// A value as COPY's text form wants it: backslash, tab, newline and carriage return escaped.
void AppendCopyText(std::string& out, std::string_view text);

// The rows of a COPY ... FROM STDIN as they are made: the writer appends rows in COPY's text form to Rows() and
// calls RowsMade() now and then, which sends what is there once it is a piece's worth, so that the server parses
// and stores rows while the rest are being made.
class CopySink {
public:
    static constexpr size_t kPiece = 1u << 20;
    std::string& Rows() { return rows_; }
    void RowsMade() {
        if (rows_.size() >= kPiece) Send();
    }

private:
    friend class PostgresConnection;
    struct NotSent {};   // the connection took no more: the server's answer says why
    explicit CopySink(PGconn* conn) : conn_(conn) { rows_.reserve(kPiece + (kPiece >> 4)); }
    void Send();
    PGconn* conn_;
    std::string rows_;
};

// The statements a pool's connections prepared last, so that a new connection of the pool prepares and plans them
// before its first caller: a session's first statement on a table reads the table's columns, indexes and
// statistics into that session's caches, which costs tens of milliseconds on a busy server.
class RecentStatements {
public:
    struct Statement {
        std::string key;   // as the connections' caches know it
        ParamSql ps;
        std::vector<unsigned> types;
    };
    explicit RecentStatements(size_t capacity) : capacity_(capacity) {}
    void Remember(const std::string& key, const ParamSql& ps, const std::vector<unsigned>& types);
    std::vector<Statement> Latest() const;   // the latest first

private:
    mutable std::mutex mutex_;
    size_t capacity_;
    std::deque<Statement> list_;
};

class PostgresConnection;

// The connections of a database, so that a stopping service can cut short whatever statement each is running.
class LiveConnections {
public:
    explicit LiveConnections(const std::atomic<bool>& stopping) : stopping_(stopping) {}
    bool stopping() const { return stopping_.load(std::memory_order_acquire); }
    void Add(PostgresConnection* c);
    void Remove(PostgresConnection* c);
    void CancelAll();   // a connection running nothing ignores it

private:
    const std::atomic<bool>& stopping_;
    std::mutex mutex_;
    std::vector<PostgresConnection*> list_;
};

class PostgresConnection : public Connection {
public:
    struct Options {
        // Set: a connection for client reads, logged in as this role, each statement alone, its rows
        // streamed and refused past the reply limit.
        const ClientLimits* client = nullptr;
        std::string user, password;
        std::atomic<uint64_t>* tokenGeneration = nullptr;   // moved on after a committed operator/token change
        std::function<void()> reloadCatalog;                // how a client connection has the catalogue read
        std::shared_ptr<RecentStatements> recent;           // shared by the connections of one pool
        LiveConnections* live = nullptr;                    // told of the connection while it is open
    };
    // The room of the session's prepared statements, counted on this side (the server's plans grow with the same
    // values): when it is full they are all deallocated and prepared again as they are used.
    static constexpr size_t kStatementRoom = 1 << 20;
    PostgresConnection(const std::string& url, PgCatalog& catalog, Options options);
    ~PostgresConnection() override;

    Backend backend() const override { return Backend::PostgreSQL; }
    ResultSet Query(const std::string& sql, const Params& params = {}) override;
    void QueryRows(const std::string& sql, const Params& params, RowStream& rows);
    // The rows of one statement run whole, handed over one at a time as the server sends them (QueryRows reads a
    // service statement's through a cursor, a page at a time). Run whole, a statement may be given parallel
    // workers, which the server never gives a cursor; each row costs its own small result on the reading thread.
    void StreamRows(const std::string& sql, const Params& params, RowStream& rows);
    int64_t Execute(const std::string& sql, const Params& params = {}) override;
    int64_t Insert(const std::string& sql, const Params& params, const std::string& keyColumn) override;
    void Begin(Access access = Access::ReadWrite) override;
    void Commit() override;
    void Rollback() override;
    void SetGuarded(bool on) override;
    bool InTransaction() const override { return inTx_; }
    uint64_t MayHaveWritten() const override { return mayHaveWritten_; }

    bool Healthy() const;
    // Whether the server ended this session while it waited for the client (terminated, the server restarting):
    // it said so on the socket, read here without waiting and without a round trip.
    bool EndedWhileIdle();
    // A pooled connection about to be handed out: one whose session ended meanwhile connects again, so that its
    // user (the retry of a call broken by the same end, above all) starts on a session that answers. False when
    // it cannot.
    bool ReadyForUse();
    // Prepares the statements the pool's other connections prepared last and has the server plan each once
    // (without running it), so that the first callers do not pay for this session's empty caches.
    void Warm();
    // Statements sent to the server so far, each a round trip (a prepare, a statement, a settings reset).
    int64_t StatementsSent() const { return sent_; }
    // Every setting a statement could have changed (role, read-only default, time-out, search path ...)
    // back to the connection's own: sent now, its answer read before the next statement.
    void ResetSettings();
    PGconn* handle() const { return conn_; }
    void ExecScript(const std::string& sql);   // several statements without parameters (migrations)
    // "COPY table (columns) FROM STDIN" with the rows in COPY's text form (see AppendCopyText): one statement and
    // one stream however many rows, with no parameters to parse per row. `write` makes the rows into the sink as
    // the stream goes. Should it fail, or the server refuse a row, the copy is ended and its failure raised, the
    // transaction left to be rolled back and the connection ready for the next statement.
    void CopyIn(const std::string& copySql, const std::function<void(CopySink&)>& write);
    void CopyIn(const std::string& copySql, std::string_view rows);
    // "COPY (SELECT ...) TO STDOUT": the statement's rows in COPY's text form, as CopyIn takes them, handed to
    // `row` one at a time as the server sends them, each without its end of line (no parameters: COPY takes
    // none). Should `row` fail, the rest of the stream is read and dropped before its failure is raised.
    void CopyOut(const std::string& copySql, const std::function<void(std::string_view row)>& row);
    // Asks the server to cancel the statement this connection is running; from any thread.
    void Cancel();

private:
    struct Prepared {
        std::string name;
        ParamSql ps;
        size_t bytes = 0;   // counted against the room
    };
    static constexpr size_t kStatementOverhead = 256;   // the cache's node and the strings' own structs
    static size_t Footprint(const std::string& key, const ParamSql& ps, size_t nameSize);
    void Forget(const std::string& name);   // one statement deallocated on the server
    void ClearCache();                      // every statement deallocated on the server
    struct Bound {
        std::string name;
        std::vector<std::string> texts;
        std::vector<const char*> ptrs;
        std::vector<int> lengths, formats;
    };
    void Connect();
    // A COPY statement sent, its answer expected to open the copy in `direction` (PGRES_COPY_IN or _OUT).
    void StartCopy(const std::string& copySql, int direction);
    void EndCopy(const std::exception_ptr& failed = nullptr);
    void KeepCancelKey();
    void RefuseWhenStopping() const;
    Bound BindPrepared(const std::string& sql, const Params& params);
    PGresult* Run(const std::string& sql, const Params& params);
    PGresult* TakeAnswer();
    void Describe(PGresult* r, ResultSet& rs);
    void AppendRow(PGresult* r, int row, ResultSet& rs);
    void ReadRow(PGresult* r, int row, const std::vector<Column>& columns, std::vector<Value>& vals);
    void Simple(const char* sql);
    void FinishReset();
    bool Reconnected(const PGresult* failed = nullptr);
    bool Reopen();   // a new session on the same settings
    void AfterStatement();
    void NoteSent(std::string_view sql);
    [[noreturn]] void Fail(PGresult* res);

    std::string url_;
    Options options_;
    PGconn* conn_ = nullptr;
    PgCatalog& catalog_;
    bool resetPending_ = false;
    bool tokenChange_ = false;
    bool endedByServer_ = false;   // the server said the session ends (a FATAL error while idle)
    bool masterChange_ = false;    // a statement wrote master data (the notice of its trigger)
    std::unordered_map<std::string, Prepared> cache_;
    size_t cacheBytes_ = 0;
    int nextName_ = 0;
    bool inTx_ = false;
    bool guarded_ = false;
    int cursors_ = 0;   // open row cursors, one within another's receiver
    int64_t sent_ = 0;
    uint64_t mayHaveWritten_ = 0;
    std::mutex cancelMutex_;
    PGcancel* cancel_ = nullptr;   // the key of the session now open
};

}  // namespace db
