#pragma once
// What the PostgreSQL store knows about its own columns: result columns that come straight from a table
// get the declared field type, size and spelling of the schema (PostgreSQL folds names to lower case and
// keeps booleans as smallint, so its own types are not enough).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/db/Database.h"

typedef struct pg_conn PGconn;

namespace db {

class PgCatalog {
public:
    struct Entry {
        std::string name;   // as spelled in the schema
        FieldType type = FieldType::String;
        int size = 0;
    };
    struct Snapshot {
        std::unordered_map<uint64_t, Entry> columns;   // (table oid << 16) | attnum
        unsigned citextOid = 0;
    };

    // Loaded again after migrations; a lookup of a table it does not know asks for one reload.
    void Load(PGconn* conn);
    std::shared_ptr<const Snapshot> Get() const;
    bool NeedsReload(unsigned tableOid);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Snapshot> snapshot_ = std::make_shared<Snapshot>();
    std::unordered_map<unsigned, bool> misses_;
};

FieldType FieldTypeFromName(const std::string& name);   // inverse of FieldTypeName

}  // namespace db
