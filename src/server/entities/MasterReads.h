#pragma once
// Master-data reads answered from what the service holds: the answer of a read (its route and request rows) is
// kept with the version its tables had when it was read, and given again while their version is the same. A
// read that looks into other tables besides its entity's own (customers of an area and of its sub-types, found
// by the areas' codes) depends on each of them.
// On SQLite the read asks its tables' version on its own connection, a statement that costs next to nothing there.
// On PostgreSQL, which several services may share, the versions are read by a statement that begins after the
// read asking for them (reads that ask at the same time share one round trip), and are good for a short lease: a
// write to master data answers only after the lease has run out (db::kMasterDataLease), so that no read that
// follows a write, on any service, is answered from before it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/db/Database.h"

namespace entities {

class MasterReads {
public:
    // lease: how long the versions read on a database server are good.
    MasterReads(std::chrono::milliseconds lease, size_t maxBytes, size_t maxEntryBytes);

    // The version of the tables a read beginning now answers from (lower-case names; 0 for a table without
    // one): the sum of their versions, read at one moment, which moves when any of them does.
    // connect: the connection to ask on, called only when the versions are asked (on PostgreSQL, not while the
    // versions read last are good, nor while another read asks them).
    uint64_t Version(db::Backend backend, const std::function<db::Connection&()>& connect,
                     const std::vector<std::string>& tables);
    // The answer kept under this key for this version; null when there is none.
    std::shared_ptr<const std::string> Find(const std::string& key, uint64_t version);
    // Keeps an answer read at this version (the oldest go first when the room is full). The room counts the keys
    // too: a key is as long as the request's values, and many long keys with short answers fill it as well.
    void Keep(const std::string& key, uint64_t version, std::shared_ptr<const std::string> answer);
    // The room the kept answers and their keys take, as counted against maxBytes.
    size_t HeldBytes();

private:
    using Clock = std::chrono::steady_clock;
    // An entry's map and list nodes and its answer's control block, beside the bytes of its key and answer.
    static constexpr size_t kEntryOverhead = 160;
    static size_t Footprint(const std::string& key, const std::string& answer);
    struct Entry {
        uint64_t version;
        std::shared_ptr<const std::string> answer;
        std::list<std::string>::iterator used;
    };

    const std::chrono::milliseconds lease_;
    const size_t maxBytes_, maxEntryBytes_;

    std::mutex versionMutex_;
    std::condition_variable versionRead_;
    bool reading_ = false;
    uint64_t started_ = 0, finished_ = 0;   // version reads begun and ended, counted
    Clock::time_point validUntil_{};
    std::map<std::string, uint64_t> versions_;

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> byUse_;   // most recently used first
    size_t bytes_ = 0;
};

}  // namespace entities
