#pragma once
// The one narrow storage interface of the service, with a SQLite and a PostgreSQL implementation.
// SQL given here is already in the backend's dialect (the translator turns client T-SQL into it);
// parameters are bound by name (":name" in the text is NOT used: callers write "@name" and the backend
// rewrites it to its own placeholders), never spliced.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "core/Value.h"

namespace db {

enum class Backend { SQLite, PostgreSQL };

// A failure of the storage. The kind lets the service answer with the right refusal.
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Other,
        Constraint,   // unique key, not null, foreign key
        Denied,       // guard: authorizer / missing privilege / write in a read-only transaction
        Busy,         // lock time-out, serialization failure, deadlock
        BadParameter, // "@name" without a value
        Connection,   // cannot open or lost the connection
        Limit,        // client SQL ran over the statement time-out or the reply size limit
        Statement,    // the engine refused the statement itself: syntax, unknown name, type or value
        Stopped,      // the service is stopping: the statement was cut short or not started
        DiskFull,     // the storage has no room left for the change
    };
    DbError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
private:
    Kind kind_;
};

struct Column {
    std::string name;
    FieldType type = FieldType::String;   // declared type of the column (from the schema), for packets
    int size = 0;                         // characters of a string column; 0 when unknown
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    // Fills an open dataset with these columns and rows (field types from columns).
    void ToDataSet(TDataSet& ds) const;
    int ColumnIndex(const std::string& name) const;   // without regard to case; -1 when missing
};

// The names the columns travel under in a data packet: unique without regard to case, and XML names. An
// unnamed expression column ("count(*)") or one whose name XML cannot carry becomes "Column", repeats get "_n".
std::vector<std::string> PacketFieldNames(const std::vector<Column>& columns);

// Named parameters: "@name" in the SQL text, matched without regard to case.
using Params = std::vector<std::pair<std::string, Value>>;

enum class Access { ReadOnly, ReadWrite };

class Connection {
public:
    virtual ~Connection() = default;
    virtual Backend backend() const = 0;
    virtual ResultSet Query(const std::string& sql, const Params& params = {}) = 0;
    // Returns the number of rows changed.
    virtual int64_t Execute(const std::string& sql, const Params& params = {}) = 0;
    // Inserts and returns the new key, of the last row where the statement inserts several (SQLite:
    // last_insert_rowid; PostgreSQL: RETURNING keyColumn, the largest, as keys are numbered upwards).
    virtual int64_t Insert(const std::string& sql, const Params& params, const std::string& keyColumn) = 0;
    virtual void Begin(Access access = Access::ReadWrite) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Client SQL runs guarded: SQLite authorizer / restricted PostgreSQL role. Off by default.
    virtual void SetGuarded(bool on) = 0;
    virtual bool InTransaction() const = 0;
    // How often this connection sent what may have changed stored data (a commit, a writing statement outside
    // a transaction), counted when sent, whatever came of it. A call that failed on a broken connection without
    // sending any such thing changed nothing, and may be run again on another.
    virtual uint64_t MayHaveWritten() const { return 0; }
};

// RAII transaction: rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c, Access a = Access::ReadWrite) : c_(c) { c_.Begin(a); }
    ~Transaction() { if (!done_) { try { c_.Rollback(); } catch (...) {} } }
    void Commit() { c_.Commit(); done_ = true; }
private:
    Connection& c_;
    bool done_ = false;
};

// What one statement of client SQL may cost.
struct ClientLimits {
    int statementMs = 10000;
    size_t maxReplyBytes = 64u << 20;   // of row data
};
std::string TimedOutText(const ClientLimits& l);
std::string TooLargeText(const ClientLimits& l);

class Database {
public:
    virtual ~Database() = default;
    virtual Backend backend() const = 0;
    // A pooled connection; returned to the pool when the handle is destroyed.
    virtual std::shared_ptr<Connection> Acquire() = 0;
    // A pooled connection for reading client SQL: each statement runs alone (autocommit), read-only and
    // guarded from the start (SQLite: a read-only connection under the authorizer; PostgreSQL: logged in
    // as the client role, read-only by default), within the client limits.
    virtual std::shared_ptr<Connection> AcquireClient() = 0;
    // Applies the numbered migrations that are not applied yet, then the service's own storage setup.
    virtual void Migrate() = 0;
    // A pooled connection idle for `life` is closed while more than `floor` of its pool's are idle (and more than
    // the spare ones): a burst of calls opens as many as it needs, each holding its caches, and the service goes
    // back to a few once it has passed. From the start: kIdleConnectionLife, kIdleConnectionFloor.
    virtual void CloseIdleAfter(std::chrono::milliseconds life, int floor) = 0;
    // Set before the first AcquireClient.
    void SetClientLimits(ClientLimits l) { clientLimits_ = l; }
    const ClientLimits& clientLimits() const { return clientLimits_; }
    // Moves on after every committed change of who may call with which rights (operator rows changed,
    // tokens deleted), here or, on PostgreSQL, by another service on the same database: cached tokens of
    // an older generation are read again.
    uint64_t tokenGeneration() const { return tokenGeneration_.load(std::memory_order_acquire); }
    // The service is stopping: every statement running on a connection of this database is cut short and
    // every one about to start is refused (DbError::Kind::Stopped), so that the calls behind them end at once,
    // their transactions rolled back. A statement may start just as this is said: the stopping service says it
    // again until its calls have ended. Resume lets statements run again.
    virtual void Interrupt() { interrupted_.store(true, std::memory_order_release); }
    void Resume() { interrupted_.store(false, std::memory_order_release); }
    // While the service starts, its writes wait for those of another service starting on the same store as long
    // as they take (the large demo takes minutes); serving, SQLite gives a write a few seconds.
    void SetStarting(bool on) { starting_.store(on, std::memory_order_release); }

protected:
    ClientLimits clientLimits_;
    std::atomic<uint64_t> tokenGeneration_{0};
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> starting_{false};
};

// Writes that must see each other's rows take turns: inside a write transaction on PostgreSQL, where two
// transactions read at once, waits for and then holds to the transaction's end the lock that `space` and `key`
// name (the key without regard to case), so that whatever a statement after it reads includes the rows of the
// transaction that held the lock before. SQLite lets one writer in at a time already: nothing is done there.
// Spaces in use: 7736200 bill numbers, 7736201 unique master-data values, 7736202 the service's account.
// (Locks of one number: 7736000 migrations (schema::kMigrationLock), 7736001 the client role's login.)
void TakeTurn(Connection& c, int32_t space, const std::string& key);
// The turn of the saves of master data whose values are unique, keyed by their table.
inline constexpr int32_t kUniqueValuesTurn = 7736201;
// The turn of whatever makes an account (its name, its first users, the demo), keyed "account".
inline constexpr int32_t kAccountTurn = 7736202;

// How long a service may answer master data from what it holds without asking a PostgreSQL database again (several
// services may share it). A write to master data returns no sooner than this after its commit, so that a read
// that follows it, on any service, asks again.
constexpr std::chrono::milliseconds kMasterDataLease{20};

// Idle connections a PostgreSQL pool keeps open ahead of need, each of its two pools.
constexpr int kSpareConnections = 3;
// How long a pooled connection may stay idle before it is closed, and how many idle ones each pool keeps anyway.
constexpr std::chrono::milliseconds kIdleConnectionLife{5000};
constexpr int kIdleConnectionFloor = 2;

// "postgresql://..." opens PostgreSQL; otherwise dataDir holds the SQLite file "dumo.db".
// maxConnections bounds the pool (Acquire waits when all are in use).
std::unique_ptr<Database> OpenDatabase(const std::string& dataDir, const std::string& postgresUrl = {},
                                       int maxConnections = 64, int spareConnections = kSpareConnections);

}  // namespace db
