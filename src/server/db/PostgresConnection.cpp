#include "PostgresConnection.h"

#include <libpq-fe.h>

#include <cstring>
#include <strings.h>

#include "StorageTypes.h"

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
    if (std::strncmp(state, "08", 2) == 0) return DbError::Kind::Connection;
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

PostgresConnection::PostgresConnection(const std::string& url, PgCatalog& catalog) : catalog_(catalog) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError(DbError::Kind::Connection, "无法连接数据库: " + msg);
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    Simple("SET client_encoding = 'UTF8'");
    Simple("SET datestyle = 'ISO, YMD'");
}

PostgresConnection::~PostgresConnection() {
    if (conn_) PQfinish(conn_);
}

bool PostgresConnection::Healthy() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

void PostgresConnection::Fail(PGresult* res) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    DbError::Kind kind = KindOfState(state);
    if (res) PQclear(res);
    throw DbError(kind, msg);
}

void PostgresConnection::Simple(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r);
    PQclear(r);
}

void PostgresConnection::ExecScript(const std::string& sql) { Simple(sql.c_str()); }

PGresult* PostgresConnection::Run(const std::string& sql, const Params& params) {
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
        if (cache_.size() >= kCacheLimit) {
            Simple("DEALLOCATE ALL");
            cache_.clear();
        }
        Prepared p;
        p.ps = ps == &probe ? std::move(probe) : *ps;
        p.name = "s" + std::to_string(++nextName_);
        std::vector<unsigned> types(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i)
            if (sig[i] == 'b') types[i] = kByteaOid;
        PGresult* r = PQprepare(conn_, p.name.c_str(), p.ps.text.c_str(), static_cast<int>(types.size()),
                                types.empty() ? nullptr : types.data());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r);
        PQclear(r);
        it = cache_.emplace(key, std::move(p)).first;
        values = MatchParams(it->second.ps, params);
    }
    const size_t n = values.size();
    std::vector<std::string> texts(n);
    std::vector<const char*> ptrs(n, nullptr);
    std::vector<int> lengths(n, 0), formats(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Value& v = *values[i];
        switch (v.kind()) {
        case Value::Kind::Null: continue;
        case Value::Kind::Bool: texts[i] = v.AsBoolean() ? "1" : "0"; break;
        case Value::Kind::DateTime: texts[i] = StorageDateTime(v.AsDateTime()); break;
        case Value::Kind::Bytes: texts[i] = v.AsBytes(); formats[i] = 1; break;
        default: texts[i] = v.AsString(); break;
        }
        ptrs[i] = texts[i].data();
        lengths[i] = static_cast<int>(texts[i].size());
    }
    PGresult* r = PQexecPrepared(conn_, it->second.name.c_str(), static_cast<int>(n), ptrs.data(), lengths.data(),
                                 formats.data(), 0);
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        // A statement prepared before a schema change may have to be prepared again.
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (state && std::strcmp(state, "0A000") == 0 && !inTx_) {
            PQclear(r);
            Simple(("DEALLOCATE " + it->second.name).c_str());
            cache_.erase(it);
            return Run(sql, params);
        }
        Fail(r);
    }
    return r;
}

ResultSet PostgresConnection::Query(const std::string& sql, const Params& params) {
    ResultGuard g{Run(sql, params)};
    PGresult* r = g.r;
    ResultSet rs;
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
            catalog_.Load(conn_);
            snap = catalog_.Get();
            reloaded = true;
            e = snap->columns.find(key);
        }
        if (e == snap->columns.end()) continue;
        c.type = e->second.type;
        c.size = e->second.size;
        if (strcasecmp(e->second.name.c_str(), c.name.c_str()) == 0) c.name = e->second.name;
    }
    const int nr = PQntuples(r);
    rs.rows.reserve(nr);
    for (int row = 0; row < nr; ++row) {
        std::vector<Value> vals(nf);
        for (int i = 0; i < nf; ++i) {
            if (PQgetisnull(r, row, i)) continue;
            const char* text = PQgetvalue(r, row, i);
            const int len = PQgetlength(r, row, i);
            if (PQftype(r, i) == kByteaOid) {
                size_t out = 0;
                unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &out);
                vals[i] = Value(Bytes{std::string(reinterpret_cast<char*>(b), out)});
                PQfreemem(b);
                if (rs.columns[i].type == FieldType::Memo) vals[i] = Value(vals[i].AsBytes());
                continue;
            }
            vals[i] = ValueFromText(rs.columns[i].type, std::string_view(text, len));
        }
        rs.rows.push_back(std::move(vals));
    }
    return rs;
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
    ResultSet rs = Query(sql + " RETURNING " + keyColumn, params);
    if (rs.rows.empty() || rs.rows[0].empty() || rs.rows[0][0].IsNull()) return 0;
    return rs.rows[0][0].AsInteger();
}

void PostgresConnection::Begin(Access access) {
    if (inTx_) throw DbError(DbError::Kind::Other, "transaction already open");
    Simple(access == Access::ReadOnly ? "BEGIN READ ONLY" : "BEGIN");
    inTx_ = true;
}

void PostgresConnection::Commit() {
    if (!inTx_) throw DbError(DbError::Kind::Other, "no transaction");
    PGresult* r = PQexec(conn_, "COMMIT");
    inTx_ = false;
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r);
    // COMMIT of a transaction that already failed answers ROLLBACK: nothing was saved.
    const bool rolledBack = std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    PQclear(r);
    if (rolledBack) throw DbError(DbError::Kind::Other, "事务已回滚");
}

void PostgresConnection::Rollback() {
    if (!inTx_ && PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    inTx_ = false;
    Simple("ROLLBACK");
}

void PostgresConnection::SetGuarded(bool on) {
    if (on == guarded_) return;
    Simple(on ? "SET ROLE dumo_client" : "RESET ROLE");
    guarded_ = on;
}

}  // namespace db
