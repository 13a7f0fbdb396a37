#include "server/db/PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>
#include <strings.h>

#include "server/db/RowStream.h"
#include "server/db/StorageTypes.h"
#include "server/schema/Migrations.h"

namespace db {

namespace {
constexpr size_t kCacheLimit = 256;
constexpr unsigned kByteaOid = 17;

struct ResultGuard {
    PGresult* r;
    ~ResultGuard() { PQclear(r); }
};

DbError::Kind KindOfState(const char* state) {
    if (!state) return DbError::Kind::Connection;
    if (std::strncmp(state, "23", 2) == 0) return DbError::Kind::Constraint;
    if (std::strcmp(state, "42501") == 0 || std::strcmp(state, "25006") == 0) return DbError::Kind::Denied;
    if (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0 || std::strcmp(state, "55P03") == 0)
        return DbError::Kind::Busy;
    // 08: the connection failed; 57P: the server ended the session (shut down, restarted, terminated it).
    if (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0) return DbError::Kind::Connection;
    if (std::strcmp(state, "53100") == 0) return DbError::Kind::DiskFull;
    // syntax or access rule, data, feature not supported, cardinality
    for (const char* c : {"42", "22", "0A", "21"})
        if (std::strncmp(state, c, 2) == 0) return DbError::Kind::Statement;
    return DbError::Kind::Other;
}

FieldType NativeType(unsigned oid) {
    switch (oid) {
    case 16: return FieldType::Boolean;
    case 20: return FieldType::LargeInt;
    case 21: return FieldType::SmallInt;
    case 23:
    case 26: return FieldType::Integer;
    case 700:
    case 701:
    case 1700: return FieldType::Float;
    case 1082:
    case 1114:
    case 1184: return FieldType::DateTime;
    case 1083: return FieldType::Time;
    case 17: return FieldType::Blob;
    default: return FieldType::String;   // text, varchar, citext and the rest
    }
}
}  // namespace

namespace {
// A query or a write, which EXPLAIN plans without running; not a cursor, a lock or the schema's own statements.
bool Plannable(const std::string& text) {
    const size_t at = text.find_first_not_of(" \t\r\n(");
    if (at == std::string::npos) return false;
    for (const char* word : {"select", "with", "insert", "update", "delete"})
        if (strncasecmp(text.c_str() + at, word, std::strlen(word)) == 0) return true;
    return false;
}
}  // namespace

void RecentStatements::Remember(const std::string& key, const ParamSql& ps, const std::vector<unsigned>& types) {
    if (!Plannable(ps.text)) return;
    std::lock_guard lock(mutex_);
    for (auto it = list_.begin(); it != list_.end(); ++it)
        if (it->key == key) {
            list_.erase(it);
            break;
        }
    list_.push_front({key, ps, types});
    if (list_.size() > capacity_) list_.pop_back();
}

std::vector<RecentStatements::Statement> RecentStatements::Latest() const {
    std::lock_guard lock(mutex_);
    return {list_.begin(), list_.end()};
}

void LiveConnections::Add(PostgresConnection* c) {
    std::lock_guard lock(mutex_);
    list_.push_back(c);
}

void LiveConnections::Remove(PostgresConnection* c) {
    std::lock_guard lock(mutex_);
    list_.erase(std::remove(list_.begin(), list_.end(), c), list_.end());
}

void LiveConnections::CancelAll() {
    std::lock_guard lock(mutex_);
    for (PostgresConnection* c : list_) c->Cancel();
}

PostgresConnection::PostgresConnection(const std::string& url, PgCatalog& catalog, Options options)
    : url_(url), options_(std::move(options)), catalog_(catalog) {
    Connect();
    KeepCancelKey();
    if (options_.live) options_.live->Add(this);
}

void PostgresConnection::KeepCancelKey() {
    std::lock_guard lock(cancelMutex_);
    if (cancel_) PQfreeCancel(cancel_);
    cancel_ = conn_ ? PQgetCancel(conn_) : nullptr;
}

void PostgresConnection::Cancel() {
    std::lock_guard lock(cancelMutex_);
    char error[256];
    if (cancel_) PQcancel(cancel_, error, sizeof error);
}

void PostgresConnection::RefuseWhenStopping() const {
    if (options_.live && options_.live->stopping()) throw DbError(DbError::Kind::Stopped, "服务正在停止");
}

void PostgresConnection::Connect() {
    // Encoding and date style travel in the start-up packet: they are the connection's own settings, the
    // ones RESET ALL returns to. So does JIT compilation, off: the service's statements run for milliseconds
    // to seconds, and compiling the expressions of a report's union of movements took a quarter of its time
    // (0.3-0.9 s of 1.2-3.4 s) without winning it back.
    std::vector<const char*> keys = {"dbname", "client_encoding", "options"};
    std::vector<const char*> values = {url_.c_str(), "UTF8", "-c datestyle=ISO,YMD -c jit=off"};
    if (!options_.user.empty()) {
        keys.push_back("user");
        values.push_back(options_.user.c_str());
        if (!options_.password.empty()) {
            keys.push_back("password");
            values.push_back(options_.password.c_str());
        }
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError(DbError::Kind::Connection, "无法连接数据库: " + msg);
    }
    // A trigger says so when a statement changed an operator or ended a token; a session the server ends while
    // it waits for the client says so before its socket closes.
    PQsetNoticeReceiver(conn_, [](void* self, const PGresult* notice) {
        auto& c = *static_cast<PostgresConnection*>(self);
        const char* text = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
        if (text && std::strstr(text, "dumo_tokens_changed")) c.tokenChange_ = true;
        if (text && std::strcmp(text, schema::kMasterChangedNotice) == 0) c.masterChange_ = true;
        const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0)) c.endedByServer_ = true;
    }, this);
}

// After the database restarted, a pooled connection is dead: outside a transaction nothing is lost by
// connecting again and repeating the statement, so the caller never sees it.
bool PostgresConnection::Reconnected(const PGresult* failed) {
    const char* state = failed ? PQresultErrorField(failed, PG_DIAG_SQLSTATE) : nullptr;
    // The server ending the session (shutdown, restart, terminated) is seen as an error before the socket closes.
    const bool ended = endedByServer_ || (state && (std::strncmp(state, "57P", 3) == 0 || std::strncmp(state, "08", 2) == 0));
    if (inTx_ || !conn_ || (PQstatus(conn_) == CONNECTION_OK && !ended)) return false;
    return Reopen();
}

bool PostgresConnection::Reopen() {
    PQreset(conn_);
    KeepCancelKey();
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    ClearCache();
    resetPending_ = false;
    endedByServer_ = false;
    return true;
}

bool PostgresConnection::EndedWhileIdle() {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || endedByServer_) return true;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // What came is read and parsed: an error the server sends a waiting session goes to the notice receiver.
    if (!PQconsumeInput(conn_)) return true;
    PQisBusy(conn_);
    return endedByServer_ || PQstatus(conn_) != CONNECTION_OK;
}

bool PostgresConnection::ReadyForUse() {
    if (inTx_ || !EndedWhileIdle()) return true;
    return conn_ && Reopen();
}

void PostgresConnection::ResetSettings() {
    if (resetPending_ || !conn_) return;
    // RESET ALL leaves the role and the session user alone: those are reset by their own commands.
    ++sent_;
    resetPending_ = PQsendQuery(conn_, "SET SESSION AUTHORIZATION DEFAULT; RESET ROLE; RESET ALL") == 1;
}

void PostgresConnection::FinishReset() {
    if (!resetPending_) return;
    resetPending_ = false;
    PGresult* failure = nullptr;
    while (PGresult* r = PQgetResult(conn_)) {
        if (!failure && PQresultStatus(r) != PGRES_COMMAND_OK) failure = r;
        else PQclear(r);
    }
    if (!failure) return;
    const bool again = Reconnected(failure);
    PQclear(failure);
    if (!again) throw DbError(DbError::Kind::Connection, "无法连接数据库: " + std::string(PQerrorMessage(conn_)));
}

void PostgresConnection::AfterStatement() {
    // Services that read master data from what they hold ask the database again within their lease: a write
    // answered only after it has run out is seen by every read that follows it.
    if (masterChange_ && !inTx_) {
        masterChange_ = false;
        std::this_thread::sleep_for(kMasterDataLease + std::chrono::milliseconds(5));
    }
    if (tokenChange_ && !inTx_ && options_.tokenGeneration) {
        tokenChange_ = false;
        options_.tokenGeneration->fetch_add(1, std::memory_order_acq_rel);
    }
}

PostgresConnection::~PostgresConnection() {
    if (options_.live) options_.live->Remove(this);
    if (cancel_) PQfreeCancel(cancel_);
    if (conn_) PQfinish(conn_);
}

bool PostgresConnection::Healthy() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK &&
           (PQtransactionStatus(conn_) == PQTRANS_IDLE || (resetPending_ && PQtransactionStatus(conn_) == PQTRANS_ACTIVE));
}

void PostgresConnection::Fail(PGresult* res) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (options_.live && options_.live->stopping() && (!state || std::strcmp(state, "57014") == 0)) {
        if (res) PQclear(res);
        throw DbError(DbError::Kind::Stopped, "服务正在停止");
    }
    // Client SQL cut short by its time-out, at whatever step: also while it was being prepared, which waits for the
    // tables it reads when another holds one of them locked.
    if (options_.client && state && std::strcmp(state, "57014") == 0) {
        PQclear(res);
        throw DbError(DbError::Kind::Limit, TimedOutText(*options_.client));
    }
    std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    DbError::Kind kind = KindOfState(state);
    if (res) PQclear(res);
    throw DbError(kind, msg);
}

void PostgresConnection::Simple(const char* sql) {
    FinishReset();
    ++sent_;
    PGresult* r = PQexec(conn_, sql);
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        if (Reconnected(r)) {
            PQclear(r);
            return Simple(sql);
        }
        Fail(r);
    }
    PQclear(r);
}

void PostgresConnection::ExecScript(const std::string& sql) {
    NoteSent(sql);
    Simple(sql.c_str());
}

void AppendCopyText(std::string& out, std::string_view text) {
    for (const char ch : text) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(ch);
        }
    }
}

void PostgresConnection::StartCopy(const std::string& copySql, int direction) {
    RefuseWhenStopping();
    FinishReset();
    NoteSent(copySql);
    ++sent_;
    PGresult* r = PQexec(conn_, copySql.c_str());
    if (PQresultStatus(r) != direction) Fail(r);
    PQclear(r);
}

// The copy's closing answer, read whole; a failure among it is raised, or the writer's or reader's own failure
// when there was one.
void PostgresConnection::EndCopy(const std::exception_ptr& failed) {
    PGresult* bad = nullptr;
    while (PGresult* done = PQgetResult(conn_)) {
        if (!bad && PQresultStatus(done) != PGRES_COMMAND_OK) bad = done;
        else PQclear(done);
    }
    if (failed) {
        if (bad) PQclear(bad);
        std::rethrow_exception(failed);
    }
    if (bad) Fail(bad);
}

void CopySink::Send() {
    for (size_t at = 0; at < rows_.size(); at += kPiece)
        if (PQputCopyData(conn_, rows_.data() + at, static_cast<int>(std::min(kPiece, rows_.size() - at))) != 1)
            throw NotSent{};
    rows_.clear();
}

void PostgresConnection::CopyIn(const std::string& copySql, const std::function<void(CopySink&)>& write) {
    StartCopy(copySql, PGRES_COPY_IN);
    CopySink sink(conn_);
    std::exception_ptr failed;   // the writer's own failure
    bool sent = true;
    try {
        write(sink);
        sink.Send();
    } catch (const CopySink::NotSent&) {
        sent = false;
    } catch (...) {
        failed = std::current_exception();
    }
    // Ended with a failure, the server throws away what it took and answers with an error, which is read here
    // so that the connection leaves the copy.
    const bool ended = PQputCopyEnd(conn_, failed || !sent ? "copy abandoned" : nullptr) == 1;
    EndCopy(failed);
    if (!sent || !ended) throw DbError(DbError::Kind::Connection, PQerrorMessage(conn_));
    AfterStatement();
}

void PostgresConnection::CopyIn(const std::string& copySql, std::string_view rows) {
    CopyIn(copySql, [&](CopySink& sink) {
        for (size_t at = 0; at < rows.size(); at += CopySink::kPiece) {
            sink.Rows().append(rows.substr(at, CopySink::kPiece));
            sink.RowsMade();
        }
    });
}

void PostgresConnection::CopyOut(const std::string& copySql, const std::function<void(std::string_view row)>& row) {
    StartCopy(copySql, PGRES_COPY_OUT);
    std::exception_ptr failed;
    char* data = nullptr;
    int got = 0;
    while ((got = PQgetCopyData(conn_, &data, 0)) > 0) {
        // A stopping service takes no more rows: the server may have sent them all before its cancel came, and
        // what is already on the way is read off unseen, so the connection is out of its copy.
        if (!failed && options_.live && options_.live->stopping())
            failed = std::make_exception_ptr(DbError(DbError::Kind::Stopped, "服务正在停止"));
        if (!failed) {
            try {
                std::string_view text(data, static_cast<size_t>(got));
                if (text.empty() || text.back() != '\n') throw std::runtime_error("COPY row without its end");
                text.remove_suffix(1);
                row(text);
            } catch (...) {
                failed = std::current_exception();
            }
        }
        PQfreemem(data);
    }
    EndCopy(failed);
    // A stream broken off without the server's answer saying why.
    if (got == -2) throw DbError(DbError::Kind::Connection, PQerrorMessage(conn_));
    AfterStatement();
}

// What a prepared statement holds on this side: its text twice (the cache's key and the rewritten one), its
// parameters' names and its name. The server's plan of it grows with the same values.
size_t PostgresConnection::Footprint(const std::string& key, const ParamSql& ps, size_t nameSize) {
    size_t bytes = key.size() + ps.text.size() + nameSize + kStatementOverhead;
    for (const std::string& name : ps.names) bytes += sizeof(std::string) + name.size();
    return bytes;
}

void PostgresConnection::Forget(const std::string& name) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->second.name == name) {
            cacheBytes_ -= it->second.bytes;
            cache_.erase(it);
            return;
        }
}

void PostgresConnection::ClearCache() {
    cache_.clear();
    cacheBytes_ = 0;
}

PostgresConnection::Bound PostgresConnection::BindPrepared(const std::string& sql, const Params& params) {
    RefuseWhenStopping();
    FinishReset();
    // Blobs travel in binary; everything else as text of unknown type, so the server infers the type
    // from the column it meets.
    std::string sig;
    ParamSql probe;
    const ParamSql* ps = nullptr;
    auto it = cache_.end();
    {
        // The bytea positions are part of the prepared statement; find them from the values first.
        auto found = cache_.find(sql);
        if (found != cache_.end()) ps = &found->second.ps;
        else { probe = RewriteParams(sql, PlaceholderStyle::Dollar); ps = &probe; }
    }
    auto values = MatchParams(*ps, params);
    sig.reserve(values.size());
    for (const Value* v : values) sig += v->kind() == Value::Kind::Bytes ? 'b' : 't';
    const std::string key = sig.find('b') == std::string::npos ? sql : sql + '\x1f' + sig;
    it = cache_.find(key);
    if (it == cache_.end()) {
        Prepared p;
        p.ps = ps == &probe ? std::move(probe) : *ps;
        p.name = "s" + std::to_string(++nextName_);
        p.bytes = Footprint(key, p.ps, p.name.size());
        // the session's statements go all at once when the room is full, in the one round trip it costs
        if (cache_.size() >= kCacheLimit || cacheBytes_ + p.bytes > kStatementRoom) {
            Simple("DEALLOCATE ALL");
            ClearCache();
        }
        std::vector<unsigned> types(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i)
            if (sig[i] == 'b') types[i] = kByteaOid;
        ++sent_;
        PGresult* r = PQprepare(conn_, p.name.c_str(), p.ps.text.c_str(), static_cast<int>(types.size()),
                                types.empty() ? nullptr : types.data());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            if (Reconnected(r)) {
                PQclear(r);
                return BindPrepared(sql, params);
            }
            Fail(r);
        }
        PQclear(r);
        if (options_.recent) options_.recent->Remember(key, p.ps, types);
        cacheBytes_ += p.bytes;
        it = cache_.emplace(key, std::move(p)).first;
        values = MatchParams(it->second.ps, params);
    }
    const size_t n = values.size();
    Bound b;
    b.name = it->second.name;
    b.texts.resize(n);
    b.ptrs.assign(n, nullptr);
    b.lengths.assign(n, 0);
    b.formats.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Value& v = *values[i];
        switch (v.kind()) {
        case Value::Kind::Null: continue;
        case Value::Kind::Bool: b.texts[i].assign(1, v.AsBoolean() ? '1' : '0'); break;
        case Value::Kind::DateTime: b.texts[i] = StorageDateTime(v.AsDateTime()); break;
        case Value::Kind::Bytes: b.texts[i] = v.AsBytes(); b.formats[i] = 1; break;
        default: b.texts[i] = v.AsString(); break;
        }
        b.ptrs[i] = b.texts[i].data();
        b.lengths[i] = static_cast<int>(b.texts[i].size());
    }
    return b;
}

void PostgresConnection::Warm() {
    if (!options_.recent || !conn_ || inTx_) return;
    FinishReset();
    // Planned as a generic plan (the parameters' values unknown), which reads every index and statistic the
    // statement could use; EXPLAIN runs nothing, so writes are planned as safely as reads. Warming is worth no
    // wait: a statement whose table another session holds (a migration, a schema change) fails at once and is
    // skipped. Each statement is prepared and planned in a savepoint rolled back to at once, which lets go the
    // locks it took, so that this session never holds one table while it asks for the next (a migration taking
    // them in the other order would wait on it, or end as a deadlock). The settings end with the transaction.
    std::vector<RecentStatements::Statement> todo;
    size_t room = cacheBytes_;
    const size_t nameSize = ("s" + std::to_string(nextName_ + 1)).size();
    for (RecentStatements::Statement& st : options_.recent->Latest()) {
        const size_t bytes = Footprint(st.key, st.ps, nameSize);
        if (cache_.count(st.key) || cache_.size() + todo.size() >= kCacheLimit || room + bytes > kStatementRoom) continue;
        room += bytes;
        todo.push_back(std::move(st));
    }
    if (todo.empty()) return;
    ++sent_;
    PGresult* begun = PQexec(conn_,
                             "BEGIN; SET LOCAL lock_timeout = '10ms'; SET LOCAL plan_cache_mode = force_generic_plan; "
                             "SAVEPOINT warm");
    const bool open = PQresultStatus(begun) == PGRES_COMMAND_OK;
    PQclear(begun);
    for (const RecentStatements::Statement& st : todo) {
        if (!open) break;
        Prepared p{"s" + std::to_string(++nextName_), st.ps};
        p.bytes = Footprint(st.key, p.ps, p.name.size());
        ++sent_;
        PGresult* r = PQprepare(conn_, p.name.c_str(), p.ps.text.c_str(), static_cast<int>(st.types.size()),
                                st.types.empty() ? nullptr : st.types.data());
        const bool prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        // A statement that failed (its table held, or dropped since: its caller will be told) is only undone.
        std::string plan;
        if (prepared) {
            plan = "EXPLAIN EXECUTE " + p.name;
            for (size_t i = 0; i < st.types.size(); ++i) plan += i ? ", NULL" : "(NULL";
            plan += st.types.empty() ? "; " : "); ";
            // A statement prepared stays prepared when its savepoint is rolled back to.
            cacheBytes_ += p.bytes;
            cache_.emplace(st.key, std::move(p));
        }
        plan += "ROLLBACK TO SAVEPOINT warm";
        ++sent_;
        PQclear(PQexec(conn_, plan.c_str()));
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR) {   // the plan failed, the rest of the text was skipped
            ++sent_;
            PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT warm"));
        }
        if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) break;   // the session is gone
    }
    // Nothing was written: the transaction is rolled back whole.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) Simple("ROLLBACK");
}

// A statement outside a transaction, other than a read, may have written the moment it left.
void PostgresConnection::NoteSent(std::string_view sql) {
    if (inTx_) return;
    const size_t at = sql.find_first_not_of(" \t\r\n(");
    if (at != std::string_view::npos && sql.size() - at >= 6 && strncasecmp(sql.data() + at, "select", 6) == 0) return;
    ++mayHaveWritten_;
}

PGresult* PostgresConnection::Run(const std::string& sql, const Params& params) {
    const Bound b = BindPrepared(sql, params);
    NoteSent(sql);
    ++sent_;
    PGresult* r = PQexecPrepared(conn_, b.name.c_str(), static_cast<int>(b.ptrs.size()), b.ptrs.data(),
                                 b.lengths.data(), b.formats.data(), 0);
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        // A statement prepared before a schema change may have to be prepared again.
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (state && std::strcmp(state, "0A000") == 0 && !inTx_) {
            PQclear(r);
            Simple(("DEALLOCATE " + b.name).c_str());
            Forget(b.name);
            return Run(sql, params);
        }
        if (Reconnected(r)) {
            PQclear(r);
            return Run(sql, params);
        }
        Fail(r);
    }
    AfterStatement();
    return r;
}

void PostgresConnection::Describe(PGresult* r, ResultSet& rs) {
    const int nf = PQnfields(r);
    auto snap = catalog_.Get();
    bool reloaded = false;
    rs.columns.resize(nf);
    for (int i = 0; i < nf; ++i) {
        Column& c = rs.columns[i];
        c.name = PQfname(r, i);
        c.type = NativeType(PQftype(r, i));
        const unsigned table = PQftable(r, i);
        if (table == InvalidOid) continue;
        uint64_t key = (static_cast<uint64_t>(table) << 16) | static_cast<uint64_t>(PQftablecol(r, i));
        auto e = snap->columns.find(key);
        if (e == snap->columns.end() && !reloaded && catalog_.NeedsReload(table)) {
            // The client role may not read the catalogue: it is read on a connection of the service.
            if (options_.reloadCatalog) options_.reloadCatalog();
            else catalog_.Load(conn_);
            snap = catalog_.Get();
            reloaded = true;
            e = snap->columns.find(key);
        }
        if (e == snap->columns.end()) continue;
        c.type = e->second.type;
        c.size = e->second.size;
        if (strcasecmp(e->second.name.c_str(), c.name.c_str()) == 0) c.name = e->second.name;
    }
}

void PostgresConnection::AppendRow(PGresult* r, int row, ResultSet& rs) {
    std::vector<Value> vals(rs.columns.size());
    ReadRow(r, row, rs.columns, vals);
    rs.rows.push_back(std::move(vals));
}

void PostgresConnection::ReadRow(PGresult* r, int row, const std::vector<Column>& columns, std::vector<Value>& vals) {
    const int nf = static_cast<int>(columns.size());
    for (int i = 0; i < nf; ++i) {
        if (PQgetisnull(r, row, i)) {
            vals[i] = Value();
            continue;
        }
        const char* text = PQgetvalue(r, row, i);
        const int len = PQgetlength(r, row, i);
        if (PQftype(r, i) == kByteaOid) {
            size_t out = 0;
            unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &out);
            vals[i] = Value(Bytes{std::string(reinterpret_cast<char*>(b), out)});
            PQfreemem(b);
            if (columns[i].type == FieldType::Memo) vals[i] = Value(vals[i].AsBytes());
            continue;
        }
        vals[i] = ValueFromText(columns[i].type, std::string_view(text, len));
    }
}

// A service statement's rows are read through a cursor a page at a time, the next page asked for before this
// one is handed over: the database makes it while these rows are written out, and the rows are never all held
// at once. A client statement's rows come one at a time (StreamRows), refused past the reply limit.
void PostgresConnection::QueryRows(const std::string& sql, const Params& params, RowStream& out) {
    if (options_.client) return StreamRows(sql, params, out);
    constexpr int kPage = 5000;
    const bool own = !inTx_;
    if (own) Begin(Access::ReadOnly);
    const std::string cursor = "dumo_rows" + std::to_string(++cursors_);
    const std::string fetch = "FETCH " + std::to_string(kPage) + " FROM " + cursor;
    const auto ask = [&] {
        ++sent_;
        if (PQsendQuery(conn_, fetch.c_str()) != 1) Fail(nullptr);
    };
    try {
        // Planned for reading every row, as a plain statement is.
        Simple("SET LOCAL cursor_tuple_fraction = 1");
        Execute("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + sql, params);
        ask();
        ResultGuard page{TakeAnswer()};
        ResultSet head;
        Describe(page.r, head);
        out.Begin(head.columns);
        std::vector<Value> row;
        for (;;) {
            const int rows = PQntuples(page.r);
            if (rows == kPage) ask();
            for (int i = 0; i < rows; ++i) {
                if (row.size() != head.columns.size()) row.assign(head.columns.size(), Value());
                ReadRow(page.r, i, head.columns, row);
                out.Row(row);
            }
            if (rows < kPage) break;
            ResultGuard next{TakeAnswer()};
            std::swap(page.r, next.r);
        }
        out.End(head.columns);
        Simple(("CLOSE " + cursor).c_str());
        if (own) Commit();
    } catch (...) {
        --cursors_;
        // A page still on its way is discarded by the next statement sent.
        try {
            if (own) Rollback();
            else Simple(("CLOSE " + cursor).c_str());   // fails harmlessly when the statement ended the transaction
        } catch (const DbError&) {
        }
        throw;
    }
    --cursors_;
}

// The answer to the statement sent last: its rows, or its failure raised once the whole answer is read.
PGresult* PostgresConnection::TakeAnswer() {
    PGresult* rows = nullptr;
    PGresult* failure = nullptr;
    while (PGresult* r = PQgetResult(conn_)) {
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok && !rows) rows = r;
        else if (!ok && !failure) failure = r;
        else PQclear(r);
    }
    if (failure) {
        PQclear(rows);
        Fail(failure);
    }
    if (!rows) Fail(nullptr);
    return rows;
}

ResultSet PostgresConnection::Query(const std::string& sql, const Params& params) {
    if (options_.client) {
        ResultRows rows;
        StreamRows(sql, params, rows);
        return std::move(rows.rs);
    }
    ResultGuard g{Run(sql, params)};
    ResultSet rs;
    Describe(g.r, rs);
    const int nr = PQntuples(g.r);
    rs.rows.reserve(nr);
    for (int row = 0; row < nr; ++row) AppendRow(g.r, row, rs);
    return rs;
}

// The rows handed over one at a time as the server sends them: the server goes on with the next rows while
// these are written out, and no result of every row is held at once. A client's reply past its limit is
// refused before it fills the memory.
void PostgresConnection::StreamRows(const std::string& sql, const Params& params, RowStream& out) {
    const Bound b = BindPrepared(sql, params);
    ++sent_;
    if (!PQsendQueryPrepared(conn_, b.name.c_str(), static_cast<int>(b.ptrs.size()), b.ptrs.data(), b.lengths.data(),
                             b.formats.data(), 0)) {
        if (Reconnected()) return StreamRows(sql, params, out);
        Fail(nullptr);
    }
    PQsetSingleRowMode(conn_);
    const size_t limit = options_.client ? options_.client->maxReplyBytes : 0;
    ResultSet head;
    bool described = false, stopped = false;
    size_t bytes = 0;
    std::vector<Value> row;
    PGresult* failure = nullptr;
    std::exception_ptr receiverFailed;
    const auto stop = [&] {
        stopped = true;
        if (PGcancel* cancel = PQgetCancel(conn_)) {
            char err[256];
            PQcancel(cancel, err, sizeof err);
            PQfreeCancel(cancel);
        }
    };
    while (PGresult* r = PQgetResult(conn_)) {
        ResultGuard g{r};
        const auto st = PQresultStatus(r);
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
            if (!failure && !stopped) {
                failure = r;
                g.r = nullptr;
            }
            continue;
        }
        if (stopped) continue;   // the rest of the statement's answer, read so that the connection stays usable
        try {
            if (!described) {
                Describe(r, head);
                out.Begin(head.columns);
                described = true;
            }
            for (int i = 0; i < PQntuples(r); ++i) {
                if (limit) {
                    for (int c = 0; c < PQnfields(r); ++c) bytes += 8 + static_cast<size_t>(PQgetlength(r, i, c));
                    if (bytes > limit) {
                        stop();
                        break;
                    }
                }
                if (row.size() != head.columns.size()) row.assign(head.columns.size(), Value());
                ReadRow(r, i, head.columns, row);
                out.Row(row);
            }
        } catch (...) {
            receiverFailed = std::current_exception();
            stop();
        }
    }
    if (stopped) {
        if (failure) PQclear(failure);
        if (receiverFailed) std::rethrow_exception(receiverFailed);
        throw DbError(DbError::Kind::Limit, TooLargeText(*options_.client));
    }
    if (failure) {
        const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
        // Nothing handed over yet: a statement prepared before a schema change is prepared again, and a
        // connection the database dropped is made again.
        if (!described && state && std::strcmp(state, "0A000") == 0 && !inTx_) {
            PQclear(failure);
            Simple(("DEALLOCATE " + b.name).c_str());
            Forget(b.name);
            return StreamRows(sql, params, out);
        }
        if (!described && Reconnected(failure)) {
            PQclear(failure);
            return StreamRows(sql, params, out);
        }
        Fail(failure);
    }
    if (!described) out.Begin(head.columns);
    out.End(head.columns);
    AfterStatement();
}

int64_t PostgresConnection::Execute(const std::string& sql, const Params& params) {
    ResultGuard g{Run(sql, params)};
    const char* n = PQcmdTuples(g.r);
    return (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
}

int64_t PostgresConnection::Insert(const std::string& sql, const Params& params, const std::string& keyColumn) {
    if (keyColumn.empty()) {
        Execute(sql, params);
        return 0;
    }
    const ResultSet rs = Query(sql + " RETURNING " + keyColumn, params);
    int64_t last = 0;
    for (const auto& row : rs.rows)
        if (!row.empty() && !row[0].IsNull()) last = std::max(last, row[0].AsInteger());
    return last;
}

void PostgresConnection::Begin(Access access) {
    if (inTx_) throw DbError(DbError::Kind::Other, "transaction already open");
    RefuseWhenStopping();
    Simple(access == Access::ReadOnly ? "BEGIN READ ONLY" : "BEGIN READ WRITE");
    inTx_ = true;
}

void PostgresConnection::Commit() {
    if (!inTx_) throw DbError(DbError::Kind::Other, "no transaction");
    // A session the server ended while its transaction waited for this commit (terminated, a restart) has said
    // so on its socket: the commit is never sent, nothing of the transaction was kept, and the caller may run it
    // again on another session.
    if (EndedWhileIdle()) {
        inTx_ = false;
        throw DbError(DbError::Kind::Connection, "无法连接数据库: 会话在提交之前已被数据库服务器结束");
    }
    ++sent_;
    ++mayHaveWritten_;   // whether a commit cut off on its way took effect cannot be known
    PGresult* r = PQexec(conn_, "COMMIT");
    inTx_ = false;
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r);
    // COMMIT of a transaction that already failed answers ROLLBACK: nothing was saved.
    const bool rolledBack = std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    PQclear(r);
    if (rolledBack) {
        tokenChange_ = false;
        masterChange_ = false;
        throw DbError(DbError::Kind::Other, "事务已回滚");
    }
    AfterStatement();
}

void PostgresConnection::Rollback() {
    tokenChange_ = false;
    masterChange_ = false;
    if (!inTx_ && (resetPending_ || PQtransactionStatus(conn_) == PQTRANS_IDLE)) return;
    inTx_ = false;
    Simple("ROLLBACK");
}

void PostgresConnection::SetGuarded(bool on) {
    if (on == guarded_ || options_.client) return;
    if (on) Simple("SET ROLE dumo_client");
    else ResetSettings();   // the role and whatever the guarded statement set
    guarded_ = on;
}

}  // namespace db
