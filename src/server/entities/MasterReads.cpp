/*
 * Holds master-data answers with the table version they were read at. Version gives the sum of the
 * asked tables' versions: on SQLite it asks on every call, elsewhere it uses a snapshot of all
 * versions that one reader refreshes and every caller shares until its lease ends. Find and Keep
 * use that number and a separate mutex: Find returns an answer only for the exact version, and
 * Keep stores answers in a least-recently-used list limited by counted bytes.
 */
#include "server/entities/MasterReads.h"

namespace entities {

MasterReads::MasterReads(std::chrono::milliseconds lease, size_t maxBytes, size_t maxEntryBytes)
    : lease_(lease), maxBytes_(maxBytes), maxEntryBytes_(maxEntryBytes) {}

uint64_t MasterReads::Version(db::Backend backend, const std::function<db::Connection&()>& connect,
                              const std::vector<std::string>& tables) {
    // Placeholders are n0, n1, and so on: one table gives "name = @n0", three give "name IN (@n0,
    // @n1, @n2)". SUM over no matching rows is null, which is answered as 0.
    if (backend == db::Backend::SQLite) {
        // one statement, so that the versions of several tables are those of one moment
        std::string sql = "SELECT SUM(v) FROM dumo_master_version WHERE name ";
        db::Params params;
        for (size_t i = 0; i < tables.size(); ++i) {
            std::string name(1, 'n');
            name += std::to_string(i);
            sql += tables.size() == 1 ? "= @" : i == 0 ? "IN (@" : ", @";
            sql += name;
            params.emplace_back(std::move(name), tables[i]);
        }
        if (tables.size() > 1) sql += ")";
        const db::ResultSet rs = connect().Query(sql, params);
        return rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : static_cast<uint64_t>(rs.rows[0][0].AsInteger());
    }
    const auto asked = Clock::now();
    std::unique_lock lock(versionMutex_);
    const auto of = [&] {
        uint64_t sum = 0;
        for (const std::string& table : tables)
            if (const auto it = versions_.find(table); it != versions_.end()) sum += it->second;
        return sum;
    };
    // The snapshot is reused only if one exists and this call began before its lease ran out.
    if (finished_ > 0 && asked < validUntil_) return of();
    // A version read begun before this read was asked for may miss a write committed just before it: the one
    // wanted begins after.
    const uint64_t wanted = started_ + 1;
    while (finished_ < wanted) {
        // Only one thread reads at a time; the others wait, then loop to see whether the read that
        // just finished was late enough.
        if (reading_) {
            versionRead_.wait(lock);
            continue;
        }
        reading_ = true;
        const uint64_t mine = ++started_;
        const auto sent = Clock::now();
        // The lock is dropped for the query so that other callers can wait on the condition
        // meanwhile.
        lock.unlock();
        std::map<std::string, uint64_t> read;
        try {
            for (const auto& row : connect().Query("SELECT name, v FROM dumo_master_version").rows)
                read[row[0].AsString()] = static_cast<uint64_t>(row[1].AsInteger());
        } catch (...) {
            // On failure the snapshot and finished_ stay as they were; waiters are woken so one of
            // them starts a read of its own.
            lock.lock();
            reading_ = false;
            versionRead_.notify_all();
            throw;
        }
        lock.lock();
        reading_ = false;
        finished_ = mine;
        versions_ = std::move(read);
        // The lease runs from when the query was sent, not from its answer, so a snapshot is never
        // used past lease_ after its read began.
        validUntil_ = sent + lease_;
        versionRead_.notify_all();
    }
    return of();
}

std::shared_ptr<const std::string> MasterReads::Find(const std::string& key, uint64_t version) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.version != version) return nullptr;
    // Splicing moves the entry's list node to the front without copying the key; the back is what
    // Keep evicts first.
    byUse_.splice(byUse_.begin(), byUse_, it->second.used);
    return it->second.answer;
}

// What an entry holds: its answer, and its key twice (the map's and the list's), which is as long as the
// request's values, whatever the read answers.
size_t MasterReads::Footprint(const std::string& key, const std::string& answer) {
    // The key is counted twice because both the map and the list hold a copy of it.
    return answer.size() + 2 * key.size() + kEntryOverhead;
}

void MasterReads::Keep(const std::string& key, uint64_t version, std::shared_ptr<const std::string> answer) {
    if (!answer) return;
    const size_t size = Footprint(key, *answer);
    // An answer too big to keep is dropped without evicting anything.
    if (size > maxEntryBytes_ || size > maxBytes_) return;
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) {
        // An answer of a newer version stays.
        if (it->second.version > version) return;
        // The replaced entry's bytes are released before room is made for the new one.
        bytes_ -= Footprint(key, *it->second.answer);
        byUse_.erase(it->second.used);
        entries_.erase(it);
    }
    // Evicts from the back until the new entry fits. For example, with maxBytes 1000, 900 held and
    // a 300-byte entry, entries go until at most 700 remain.
    while (!byUse_.empty() && bytes_ + size > maxBytes_) {
        const auto oldest = entries_.find(byUse_.back());
        bytes_ -= Footprint(oldest->first, *oldest->second.answer);
        entries_.erase(oldest);
        byUse_.pop_back();
    }
    byUse_.push_front(key);
    entries_.emplace(key, Entry{version, std::move(answer), byUse_.begin()});
    bytes_ += size;
}

size_t MasterReads::HeldBytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace entities
