#include "server/auth/LoginThrottle.h"

#include <algorithm>
#include <vector>

namespace auth {
namespace {

long SecondsLeft(std::chrono::steady_clock::duration d) {
    return std::max<long>(1, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(d).count()));
}

std::string PairKey(const std::string& name, const std::string& address) { return name + '\n' + address; }

constexpr size_t kMostEntries = 100000;
constexpr size_t kMostKnownAddresses = 256;

}  // namespace

std::string LoginThrottle::Check(Entry& e, int freeFailures, Clock::time_point now) const {
    if (e.failures > 0 && now - e.last > rules_.forgetAfter && now >= e.lockedUntil) e = Entry{};
    if (now < e.lockedUntil)
        return "登录失败次数过多，已暂时锁定，请 " + std::to_string((SecondsLeft(e.lockedUntil - now) + 59) / 60) +
               " 分钟后再试！";
    if (e.failures < freeFailures) return {};
    const int doublings = std::min(e.failures - freeFailures, 16);
    const auto delay = std::min<std::chrono::milliseconds>(rules_.firstDelay * (1 << doublings), rules_.maxDelay);
    if (now < e.last + delay)
        return "登录失败次数过多，请 " + std::to_string(SecondsLeft(e.last + delay - now)) + " 秒后再试！";
    return {};
}

// lockFailures 0: the entry is never locked, its delay only grows.
void LoginThrottle::Count(Entry& e, int lockFailures, Clock::time_point now) const {
    ++e.failures;
    e.last = now;
    if (lockFailures > 0 && e.failures >= lockFailures) {
        e.lockedUntil = now + rules_.lockTime;
        e.failures = 0;
    }
}

bool LoginThrottle::Recent(const std::map<std::string, Entry>& entries, const std::string& key, Clock::time_point now) const {
    const auto it = entries.find(key);
    return it != entries.end() &&
           (now < it->second.lockedUntil || (it->second.failures > 0 && now - it->second.last <= rules_.forgetAfter));
}

bool LoginThrottle::Known(const std::string& name, const std::string& address, Clock::time_point now) const {
    if (address.empty()) return false;   // a call from inside cannot show where it comes from
    const auto byName = known_.find(name);
    if (byName == known_.end()) return false;
    const auto it = byName->second.find(address);
    return it != byName->second.end() && now - it->second <= rules_.knownFor;
}

std::string LoginThrottle::Admit(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    struct Held {
        Entry* entry;
        int freeFailures;
    };
    std::vector<Held> holding;
    if (auto it = pairs_.find(PairKey(name, address)); it != pairs_.end()) holding.push_back({&it->second, rules_.freeFailures});
    if (auto it = addresses_.find(address); !address.empty() && it != addresses_.end())
        holding.push_back({&it->second, rules_.addressFreeFailures});
    if (auto it = names_.find(name); it != names_.end() && (rules_.nameHoldsEveryAddress || !Known(name, address, now)))
        holding.push_back({&it->second, rules_.freeFailures});
    for (const Held& h : holding)
        if (std::string refusal = Check(*h.entry, h.freeFailures, now); !refusal.empty()) return refusal;
    // Admitted: where a delay runs, this attempt is its turn, and the next one waits the delay again.
    for (const Held& h : holding)
        if (h.entry->failures >= h.freeFailures) h.entry->last = now;
    return {};
}

void LoginThrottle::Failed(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    // Bounded, whatever names and addresses the clients make up: the oldest knowledge goes first.
    for (auto* entries : {&pairs_, &addresses_, &names_})
        if (entries->size() > kMostEntries) entries->clear();
    Count(pairs_[PairKey(name, address)], rules_.lockFailures, now);
    if (!address.empty()) Count(addresses_[address], 0, now);
    // A name's failures from everywhere only pace the addresses it is not known at; they lock nothing, or a
    // stranger could lock out its user. A short secret's lock holds everywhere.
    Count(names_[name], rules_.nameHoldsEveryAddress ? rules_.lockFailures : 0, now);
}

bool LoginThrottle::IsSuspect(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    if (Recent(pairs_, PairKey(name, address), now)) return true;
    const auto it = addresses_.find(address);
    return !address.empty() && it != addresses_.end() && Recent(addresses_, address, now) &&
           it->second.failures >= rules_.addressFreeFailures;
}

// The failures the user made at this address are forgiven; those of strangers elsewhere still pace the name.
void LoginThrottle::Succeeded(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    int own = 0;
    if (auto it = pairs_.find(PairKey(name, address)); it != pairs_.end()) {
        own = it->second.failures;
        pairs_.erase(it);
    }
    if (auto it = names_.find(name); it != names_.end()) {
        it->second.failures = std::max(0, it->second.failures - own);
        if (it->second.failures == 0 && now >= it->second.lockedUntil) names_.erase(it);
    }
    if (address.empty()) return;
    if (known_.size() > kMostEntries) known_.clear();
    auto& addresses = known_[name];
    addresses[address] = now;
    if (addresses.size() > kMostKnownAddresses)
        addresses.erase(std::min_element(addresses.begin(), addresses.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; }));
}

}  // namespace auth
