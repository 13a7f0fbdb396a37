/*
 * Builds a map from each column of the current schema's tables, views and materialized views to
 * the field type, size and spelling declared in dumo_columns, plus the oid of citext when the
 * server has it. Load reads all three queries, builds a fresh snapshot and swaps it in under the
 * mutex. Get hands out the snapshot pointer, so a reader keeps a consistent snapshot even while a
 * reload replaces it.
 */
#include "server/db/PgCatalog.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <strings.h>

namespace db {

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Result {
    PGresult* r;
    ~Result() { PQclear(r); }
};
}  // namespace

// Compares without regard to case across the enum from Unknown to Graphic; a name matching none of
// them falls back to String.
FieldType FieldTypeFromName(const std::string& name) {
    for (int i = static_cast<int>(FieldType::Unknown); i <= static_cast<int>(FieldType::Graphic); ++i) {
        auto t = static_cast<FieldType>(i);
        if (strcasecmp(FieldTypeName(t), name.c_str()) == 0) return t;
    }
    return FieldType::String;
}

void PgCatalog::Load(PGconn* conn) {
    auto snap = std::make_shared<Snapshot>();
    {
        Result r{PQexec(conn, "select oid from pg_type where typname = 'citext'")};
        if (PQresultStatus(r.r) == PGRES_TUPLES_OK && PQntuples(r.r) > 0)
            snap->citextOid = static_cast<unsigned>(std::strtoul(PQgetvalue(r.r, 0, 0), nullptr, 10));
    }
    // Keyed by lower-cased "table.column", so names PostgreSQL folded to lower case still match;
    // emplace keeps the first row of duplicate keys.
    std::unordered_map<std::string, Entry> declared;
    {
        Result r{PQexec(conn, "select tablename, columnname, fieldtype, size from dumo_columns")};
        if (PQresultStatus(r.r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r.r); ++i) {
                Entry e{PQgetvalue(r.r, i, 1), FieldTypeFromName(PQgetvalue(r.r, i, 2)),
                        std::atoi(PQgetvalue(r.r, i, 3))};
                declared.emplace(Lower(PQgetvalue(r.r, i, 0)) + "." + Lower(e.name), std::move(e));
            }
        }
    }
    {
        Result r{PQexec(conn,
                        "select c.oid, a.attnum, c.relname, a.attname from pg_attribute a "
                        "join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace "
                        "where n.nspname = current_schema() and c.relkind in ('r', 'v', 'm') and a.attnum > 0 "
                        "and not a.attisdropped")};
        if (PQresultStatus(r.r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r.r); ++i) {
                auto it = declared.find(Lower(PQgetvalue(r.r, i, 2)) + "." + Lower(PQgetvalue(r.r, i, 3)));
                if (it == declared.end()) continue;
                // Packs the table oid above the column number: oid 16384, attnum 3 gives 16384 <<
                // 16 | 3 = 1073741827.
                uint64_t key = (std::strtoull(PQgetvalue(r.r, i, 0), nullptr, 10) << 16) |
                               static_cast<uint64_t>(std::atoi(PQgetvalue(r.r, i, 1)));
                snap->columns.emplace(key, it->second);
            }
        }
    }
    // The snapshot is built without the lock; only the pointer swap is guarded.
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snap);
}

std::shared_ptr<const PgCatalog::Snapshot> PgCatalog::Get() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

bool PgCatalog::NeedsReload(unsigned tableOid) {
    std::lock_guard lock(mutex_);
    // True only the first time an oid is seen, so each table asks for at most one reload.
    return misses_.emplace(tableOid, true).second;
}

}  // namespace db
