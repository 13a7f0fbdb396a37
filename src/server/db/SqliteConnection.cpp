#include "server/db/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>
#include <thread>
#include <strings.h>

#include "server/db/RowStream.h"
#include "server/db/StorageTypes.h"

namespace db {

namespace {
constexpr size_t kCacheLimit = 256;

DbError::Kind KindOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: return DbError::Kind::Constraint;
    case SQLITE_AUTH:
    case SQLITE_READONLY: return DbError::Kind::Denied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbError::Kind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB: return DbError::Kind::Connection;
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG: return DbError::Kind::Statement;
    case SQLITE_FULL: return DbError::Kind::DiskFull;
    default: return DbError::Kind::Other;
    }
}
}  // namespace

SqliteConnection::Statement::~Statement() {
    if (stmt) sqlite3_finalize(stmt);
}

// Owns a prepared statement for one run: a cached one is reset afterwards, an uncached one finalized.
class SqliteConnection::Use {
public:
    // Without params the caller binds the values itself.
    Use(SqliteConnection& c, const std::string& sql, const Params* params) {
        if (!c.guarded_ || c.options_.client) {
            st_ = c.Cached(sql);
            if (!st_) st_ = c.Keep(sql, c.Prepare(sql));
        } else {
            owned_ = c.Prepare(sql);
            st_ = owned_.get();
        }
        // A read-only transaction refuses a statement that would write. Asked of the statement: switching
        // PRAGMA query_only on and off around the transaction would expire every cached statement, and each
        // report's statements would be compiled again on every call.
        if (c.readOnly_ && !sqlite3_stmt_readonly(st_->stmt))
            throw DbError(DbError::Kind::Denied, "只读事务不能写入");
        if (params) c.Bind(*st_, *params);
        ++st_->users;   // last: a throw above leaves the statement free to go
    }
    ~Use() {
        --st_->users;
        if (!owned_) {
            sqlite3_reset(st_->stmt);
            sqlite3_clear_bindings(st_->stmt);
        }
    }
    sqlite3_stmt* stmt() const { return st_->stmt; }

private:
    std::unique_ptr<Statement> owned_;
    Statement* st_ = nullptr;
};

SqliteConnection::SqliteConnection(const std::string& path, Options options) : options_(options) {
    // SQLite's memory statistics take one process-wide mutex on every allocation; the request threads
    // would queue on it. Only possible before the library initializes, i.e. before the first open.
    static std::once_flag noMemStats;
    std::call_once(noMemStats, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    const int mode = options_.client ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db_, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DbError(DbError::Kind::Connection, "无法打开数据库 " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A writer waits up to 5 s for the write lock, looking for it every few milliseconds (a long writer lets
    // it go between its batches for a moment only), and not at all once the service is stopping.
    sqlite3_busy_handler(db_, &SqliteConnection::OnBusy, this);
    sqlite3_progress_handler(db_, 1000, &SqliteConnection::OnProgress, this);
    if (!options_.client) {
        Internal("PRAGMA journal_mode=WAL");
        // An acknowledged save must survive a crash of the process and of the machine.
        Internal("PRAGMA synchronous=FULL");
        Internal("PRAGMA foreign_keys=ON");
        // Reads of large tables (an order's allocation, a year of bills) map the file instead of copying it
        // page by page through a small page cache per connection.
        Internal("PRAGMA mmap_size=1073741824");
    } else {
        // Read-only for good: no flag switched per statement, which would expire every cached statement.
        Internal("PRAGMA query_only=1");
        // A value larger than a whole reply may hold is never answered; without this cap a few nested replaces
        // in a one-line statement build a gigabyte inside the service before the reply limit can see it.
        const size_t cap = std::min<size_t>(options_.client->maxReplyBytes, INT_MAX);
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(cap));
    }
    if (options_.tokenGeneration) sqlite3_update_hook(db_, &SqliteConnection::OnUpdate, this);
    // Installed once and switched through guard_.active: (re)installing it expires every cached statement.
    guard_.active = false;
    sqlite3_set_authorizer(db_, sqlguard::SqliteAuthorizer, &guard_);
    if (options_.client) {
        guarded_ = true;
        guard_.active = true;
        guard_.allowWrites = false;
    }
}

int SqliteConnection::OnProgress(void* self) {
    auto* c = static_cast<SqliteConnection*>(self);
    if (c->Stopping() && !c->internal_) return 1;
    return c->options_.client && std::chrono::steady_clock::now() > c->deadline_ ? 1 : 0;
}

int SqliteConnection::OnBusy(void* self, int tries) {
    auto* c = static_cast<SqliteConnection*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) c->busySince_ = now;
    const bool patient = c->options_.patient && c->options_.patient->load(std::memory_order_acquire);
    if (c->Stopping() || (!patient && now - c->busySince_ >= std::chrono::seconds(5))) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(tries < 8 ? 1 : 4));
    return 1;
}

void SqliteConnection::OnUpdate(void* self, int op, const char*, const char* table, long long) {
    // A changed operator (rights, password, store) or a changed or deleted token: cached tokens must be
    // read again (an expiry slid forward by a call counts too; that happens once in minutes per token).
    if (op != SQLITE_INSERT && (strcasecmp(table, "operator") == 0 || strcasecmp(table, "apitoken") == 0))
        static_cast<SqliteConnection*>(self)->tokenChange_ = true;
}

void SqliteConnection::StartStatement() {
    if (Stopping()) throw DbError(DbError::Kind::Stopped, "服务正在停止");
    if (options_.client)
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.client->statementMs);
}

// Told only once the change is committed, so no one reads the old rows again after being told.
void SqliteConnection::AfterStatement() {
    if (tokenChange_ && !inTx_ && options_.tokenGeneration) {
        tokenChange_ = false;
        options_.tokenGeneration->fetch_add(1, std::memory_order_acq_rel);
    }
}

SqliteConnection::~SqliteConnection() {
    byUse_.clear();
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

void SqliteConnection::Fail(int rc, const std::string& what) {
    const int primary = rc & 0xff;
    if ((primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY) && Stopping())
        throw DbError(DbError::Kind::Stopped, "服务正在停止");
    if ((rc & 0xff) == SQLITE_INTERRUPT && options_.client) throw DbError(DbError::Kind::Limit, TimedOutText(*options_.client));
    if ((rc & 0xff) == SQLITE_TOOBIG && options_.client) throw DbError(DbError::Kind::Limit, TooLargeText(*options_.client));
    std::string msg = sqlite3_errmsg(db_);
    throw DbError(KindOf(rc), msg.empty() ? what : msg);
}

void SqliteConnection::Internal(const char* sql) {
    // Engine statements of our own run outside the guard.
    guard_.active = false;
    char* err = nullptr;
    internal_ = true;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    internal_ = false;
    guard_.active = guarded_;
    if (rc != SQLITE_OK) {
        if (((rc & 0xff) == SQLITE_BUSY) && Stopping()) {
            sqlite3_free(err);
            throw DbError(DbError::Kind::Stopped, "服务正在停止");
        }
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DbError(KindOf(rc), msg);
    }
}

SqliteConnection::Statement* SqliteConnection::Cached(const std::string& sql) {
    const auto it = cache_.find(sql);
    if (it == cache_.end()) return nullptr;
    byUse_.splice(byUse_.begin(), byUse_, it->second->used);
    return it->second.get();
}

// What a statement holds: SQLite's own memory for it (its program grows with its values: a save's lines of 400
// rows is a program of several hundred KB), its text twice (the cache's key and the rewritten one) and its
// parameters' names.
size_t SqliteConnection::Footprint(const std::string& sql, const Statement& st) {
    size_t bytes = static_cast<size_t>(sqlite3_stmt_status(st.stmt, SQLITE_STMTSTATUS_MEMUSED, 0));
    bytes += sql.size() + st.ps.text.size() + kStatementOverhead;
    for (const std::string& name : st.ps.names) bytes += sizeof(std::string) + name.size();
    return bytes;
}

SqliteConnection::Statement* SqliteConnection::Keep(const std::string& sql, std::unique_ptr<Statement> fresh) {
    const size_t bytes = Footprint(sql, *fresh);
    // The statements used longest ago make room, but not one that a caller still steps through. One larger than
    // the room is kept alone: a bulk insert runs the same statement of hundreds of rows chunk after chunk.
    for (auto it = byUse_.end(); it != byUse_.begin() && (cacheBytes_ + bytes > kStatementRoom || cache_.size() >= kCacheLimit);) {
        --it;
        const auto found = cache_.find(**it);
        if (found->second->users > 0) continue;
        cacheBytes_ -= found->second->bytes;
        it = byUse_.erase(it);
        cache_.erase(found);
    }
    fresh->bytes = bytes;
    Statement* kept = fresh.get();
    const auto placed = cache_.emplace(sql, std::move(fresh)).first;
    byUse_.push_front(&placed->first);
    kept->used = byUse_.begin();
    cacheBytes_ += bytes;
    return kept;
}

std::unique_ptr<SqliteConnection::Statement> SqliteConnection::Prepare(const std::string& sql) {
    auto st = std::make_unique<Statement>();
    st->ps = RewriteParams(sql, PlaceholderStyle::Question);
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, st->ps.text.c_str(), static_cast<int>(st->ps.text.size()),
                                guarded_ ? 0 : SQLITE_PREPARE_PERSISTENT, &st->stmt, &tail);
    if (rc != SQLITE_OK) Fail(rc, "prepare");
    if (!st->stmt) throw DbError(DbError::Kind::Other, "空的查询语句");
    while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
    if (tail && *tail && *tail != ';') throw DbError(DbError::Kind::Denied, "只允许一条语句");
    return st;
}

void SqliteConnection::BindValue(sqlite3_stmt* stmt, int idx, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::Null: rc = sqlite3_bind_null(stmt, idx); break;
    case Value::Kind::Bool: rc = sqlite3_bind_int(stmt, idx, v.AsBoolean() ? 1 : 0); break;
    case Value::Kind::Int: rc = sqlite3_bind_int64(stmt, idx, v.AsInteger()); break;
    case Value::Kind::Float: rc = sqlite3_bind_double(stmt, idx, v.AsFloat()); break;
    case Value::Kind::Currency: rc = sqlite3_bind_double(stmt, idx, v.AsCurrency().ToDouble()); break;
    case Value::Kind::DateTime: {
        std::string s = StorageDateTime(v.AsDateTime());
        rc = sqlite3_bind_text(stmt, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Bytes: {
        const std::string& b = v.AsBytes();
        rc = sqlite3_bind_blob(stmt, idx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::String: {
        const std::string& s = v.AsBytes();
        rc = sqlite3_bind_text(stmt, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK) Fail(rc, "bind");
}

void SqliteConnection::Bind(Statement& st, const Params& params) {
    auto values = MatchParams(st.ps, params);
    for (size_t i = 0; i < values.size(); ++i) BindValue(st.stmt, static_cast<int>(i + 1), *values[i]);
}

int64_t SqliteConnection::BindRows(const std::string& sql, const std::function<bool(sqlite3_stmt*)>& bind) {
    StartStatement();
    Use use(*this, sql, nullptr);
    sqlite3_stmt* s = use.stmt();
    int64_t changed = 0;
    while (bind(s)) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(rc, "step");
        sqlite3_reset(s);
        changed += sqlite3_changes(db_);
    }
    return changed;
}

void SqliteConnection::StepRows(const std::string& sql, const Params& params,
                                const std::function<void(sqlite3_stmt*)>& row) {
    StartStatement();
    Use use(*this, sql, &params);
    for (;;) {
        const int rc = sqlite3_step(use.stmt());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail(rc, "step");
        row(use.stmt());
    }
    AfterStatement();
}

ResultSet SqliteConnection::Query(const std::string& sql, const Params& params) {
    ResultRows rows;
    QueryRows(sql, params, rows);
    return std::move(rows.rs);
}

void SqliteConnection::QueryRows(const std::string& sql, const Params& params, RowStream& out) {
    StartStatement();
    Use use(*this, sql, &params);
    const size_t replyLimit = options_.client ? options_.client->maxReplyBytes : 0;
    size_t replyBytes = 0;
    sqlite3_stmt* s = use.stmt();
    const int n = sqlite3_column_count(s);
    std::vector<Column> columns(n);
    std::vector<bool> declared(n);
    for (int i = 0; i < n; ++i) {
        columns[i].name = sqlite3_column_name(s, i);
        const char* decl = sqlite3_column_decltype(s, i);
        int size = 0;
        FieldType t = decl ? FieldTypeFromDecl(decl, size) : FieldType::Unknown;
        declared[i] = t != FieldType::Unknown;
        columns[i].type = t;
        columns[i].size = size;
    }
    out.Begin(columns);
    // Expression columns have no declared type: it follows from what they hold.
    std::vector<int> seen(n, 0);   // bit 1 integer, 2 real, 4 text, 8 blob, 16 beyond 32 bits
    std::vector<Value> row;
    for (;;) {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail(rc, "step");
        if (row.size() != static_cast<size_t>(n)) row.assign(static_cast<size_t>(n), Value());
        for (int i = 0; i < n; ++i) {
            int ct = sqlite3_column_type(s, i);
            if (replyLimit) {
                replyBytes += 8 + ((ct == SQLITE_TEXT || ct == SQLITE_BLOB) ? static_cast<size_t>(sqlite3_column_bytes(s, i)) : 0);
                if (replyBytes > replyLimit) throw DbError(DbError::Kind::Limit, TooLargeText(*options_.client));
            }
            if (ct == SQLITE_NULL) {
                row[i] = Value();
                continue;
            }
            if (!declared[i]) {
                switch (ct) {
                case SQLITE_INTEGER: {
                    int64_t v = sqlite3_column_int64(s, i);
                    seen[i] |= 1 | ((v > INT_MAX || v < INT_MIN) ? 16 : 0);
                    row[i] = Value(v);
                    break;
                }
                case SQLITE_FLOAT: seen[i] |= 2; row[i] = Value(sqlite3_column_double(s, i)); break;
                case SQLITE_BLOB:
                    seen[i] |= 8;
                    row[i] = Value(Bytes{std::string(static_cast<const char*>(sqlite3_column_blob(s, i)),
                                                     sqlite3_column_bytes(s, i))});
                    break;
                default:
                    seen[i] |= 4;
                    row[i] = Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                               sqlite3_column_bytes(s, i)));
                }
                continue;
            }
            const FieldType t = columns[i].type;
            if (IsIntegerType(t) && ct != SQLITE_TEXT) {
                row[i] = Value(static_cast<int64_t>(sqlite3_column_int64(s, i)));
            } else if (t == FieldType::Boolean && ct != SQLITE_TEXT) {
                row[i] = Value(sqlite3_column_int64(s, i) != 0);
            } else if (t == FieldType::Float && ct != SQLITE_TEXT) {
                row[i] = Value(sqlite3_column_double(s, i));
            } else if (t == FieldType::Currency && ct != SQLITE_TEXT) {
                row[i] = Value(Currency::FromDouble(sqlite3_column_double(s, i)));
            } else if (IsBlobType(t) && t != FieldType::Memo && t != FieldType::WideMemo) {
                const void* p = sqlite3_column_blob(s, i);
                row[i] = Value(Bytes{std::string(static_cast<const char*>(p), sqlite3_column_bytes(s, i))});
            } else {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                std::string_view text(p, sqlite3_column_bytes(s, i));
                row[i] = ValueFromText(t, text);
            }
        }
        out.Row(row);
    }
    for (int i = 0; i < n; ++i) {
        if (declared[i]) continue;
        const int k = seen[i];
        FieldType t = FieldType::String;
        if (k & 8) t = FieldType::Blob;
        else if (k & 4) t = FieldType::String;
        else if (k & 2) t = FieldType::Float;
        else if (k & 1) t = (k & 16) ? FieldType::LargeInt : FieldType::Integer;
        columns[i].type = t;
    }
    AfterStatement();
    out.End(columns);
}

int64_t SqliteConnection::Execute(const std::string& sql, const Params& params) {
    StartStatement();
    int64_t changed = 0;
    {
        Use use(*this, sql, &params);
        int rc;
        while ((rc = sqlite3_step(use.stmt())) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) Fail(rc, "step");
        changed = sqlite3_changes64(db_);
    }
    AfterStatement();
    return changed;
}

int64_t SqliteConnection::Insert(const std::string& sql, const Params& params, const std::string&) {
    Execute(sql, params);
    return sqlite3_last_insert_rowid(db_);
}

void SqliteConnection::Begin(Access access) {
    if (inTx_) throw DbError(DbError::Kind::Other, "transaction already open");
    if (Stopping()) throw DbError(DbError::Kind::Stopped, "服务正在停止");
    readOnly_ = access == Access::ReadOnly;
    // A writer takes the write lock at once: a deferred upgrade could fail without waiting.
    Internal(readOnly_ ? "BEGIN" : "BEGIN IMMEDIATE");
    inTx_ = true;
    guard_.allowWrites = !readOnly_;
}

void SqliteConnection::Commit() {
    if (!inTx_) throw DbError(DbError::Kind::Other, "no transaction");
    Internal("COMMIT");
    inTx_ = false;
    readOnly_ = false;
    guard_.allowWrites = false;
    AfterStatement();
}

void SqliteConnection::Rollback() {
    if (!inTx_) return;
    inTx_ = false;
    guard_.allowWrites = false;
    if (sqlite3_get_autocommit(db_) == 0) Internal("ROLLBACK");
    readOnly_ = false;
    tokenChange_ = false;
}

void SqliteConnection::SetGuarded(bool on) {
    if (on == guarded_ || options_.client) return;
    guarded_ = on;
    guard_.allowWrites = inTx_ && !readOnly_;
    guard_.active = on;
}

}  // namespace db
