#include "server/auth/LoginThrottle.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace auth {
namespace {

long SecondsLeft(std::chrono::steady_clock::duration d) {
    return std::max<long>(1, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(d).count()));
}

std::string WaitText(std::chrono::steady_clock::duration d) {
    return "登录失败次数过多，请 " + std::to_string(SecondsLeft(d)) + " 秒后再试！";
}

std::string PairKey(const std::string& name, const std::string& address) { return name + '\n' + address; }

constexpr size_t kMostEntries = 100000;
constexpr size_t kMostKnownAddresses = 256;

// Keeps a table within kMostEntries however many names and addresses clients make up: what is forgotten anyway
// goes first, then the entries that hold least back (a quarter of the table at once, so the sweep is seldom), so
// that a flood of new keys never takes the pace of a name under attack with it.
template <class Map, class Stale, class Rank>
void Bound(Map& entries, Stale stale, Rank rank) {
    if (entries.size() <= kMostEntries) return;
    std::erase_if(entries, [&](const auto& kv) { return stale(kv.second); });
    const size_t keep = kMostEntries - kMostEntries / 4;
    if (entries.size() <= keep) return;
    std::vector<typename Map::iterator> all;
    all.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) all.push_back(it);
    const auto cut = all.begin() + static_cast<std::ptrdiff_t>(all.size() - keep);
    std::nth_element(all.begin(), cut, all.end(), [&](const auto& a, const auto& b) { return rank(a->second) < rank(b->second); });
    for (auto it = all.begin(); it != cut; ++it) entries.erase(*it);
}

}  // namespace

std::chrono::milliseconds LoginThrottle::Delay(const Entry& e, int freeFailures) const {
    if (e.failures < freeFailures) return std::chrono::milliseconds{0};
    const int doublings = std::min(e.failures - freeFailures, 16);
    return std::min<std::chrono::milliseconds>(rules_.firstDelay * (1 << doublings), rules_.maxDelay);
}

std::string LoginThrottle::Check(Entry& e, int freeFailures, Clock::time_point now) const {
    if (Forgotten(e, now)) e = Entry{};
    if (now < e.lockedUntil)
        return "登录失败次数过多，已暂时锁定，请 " + std::to_string((SecondsLeft(e.lockedUntil - now) + 59) / 60) +
               " 分钟后再试！";
    if (const auto delay = Delay(e, freeFailures); now < e.last + delay) return WaitText(e.last + delay - now);
    return {};
}

bool LoginThrottle::Forgotten(const Entry& e, Clock::time_point now) const {
    return now >= e.lockedUntil && (e.failures == 0 || now - e.last > rules_.forgetAfter);
}

std::string LoginThrottle::CheckPaced(Entry& e, const std::string& pair, Clock::time_point now) {
    const std::string refusal = Check(e, rules_.freeFailures, now);
    if (now < e.lockedUntil || e.failures < rules_.freeFailures) return refusal;
    // An address asks again no sooner than it was told: asking for the first time, or again before the time it
    // was given, starts its own delay now, so that asking often earns no turn.
    const auto delay = Delay(e, rules_.freeFailures);
    const auto waited = waitedAt_.find(pair);
    if (waited == waitedAt_.end() || now < waited->second) {
        waitedAt_[pair] = now + delay;
        Bound(waitedAt_, [&](Clock::time_point due) { return now - due > rules_.forgetAfter; },
              [](Clock::time_point due) { return due; });
        return WaitText(delay);
    }
    // It has waited its own delay: it is told when the name's turn comes.
    if (!refusal.empty()) waited->second = e.last + delay;
    return refusal;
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
    const std::string pair = PairKey(name, address);
    if (auto it = pairs_.find(pair); it != pairs_.end()) holding.push_back({&it->second, rules_.freeFailures});
    if (auto it = addresses_.find(address); !address.empty() && it != addresses_.end())
        holding.push_back({&it->second, rules_.addressFreeFailures});
    for (const Held& h : holding)
        if (std::string refusal = Check(*h.entry, h.freeFailures, now); !refusal.empty()) return refusal;
    if (auto it = names_.find(name); it != names_.end() && (rules_.nameHoldsEveryAddress || !Known(name, address, now))) {
        if (std::string refusal = CheckPaced(it->second, pair, now); !refusal.empty()) return refusal;
        holding.push_back({&it->second, rules_.freeFailures});
    }
    // Admitted: where a delay runs, this attempt is its turn, and the next one waits the delay again.
    for (const Held& h : holding)
        if (h.entry->failures >= h.freeFailures) h.entry->last = now;
    waitedAt_.erase(pair);
    return {};
}

void LoginThrottle::Failed(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    for (auto* entries : {&pairs_, &addresses_, &names_})
        Bound(*entries, [&](const Entry& e) { return Forgotten(e, now); },
              [&](const Entry& e) { return std::tuple(now < e.lockedUntil, e.failures, e.last); });
    Count(pairs_[PairKey(name, address)], rules_.lockFailures, now);
    if (!address.empty()) Count(addresses_[address], 0, now);
    // A name's failures from everywhere only pace the addresses it is not known at; they lock nothing, or a
    // stranger could lock out its user. A short secret's lock holds everywhere.
    Count(names_[name], rules_.nameHoldsEveryAddress ? rules_.lockFailures : 0, now);
}

size_t LoginThrottle::Remembered() {
    std::lock_guard lock(mutex_);
    return pairs_.size() + addresses_.size() + names_.size() + known_.size() + waitedAt_.size();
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
    if (address.empty() || rules_.nameHoldsEveryAddress) return;   // nothing reads where a short secret is known
    auto& addresses = known_[name];
    addresses[address] = now;
    if (addresses.size() > kMostKnownAddresses)
        addresses.erase(std::min_element(addresses.begin(), addresses.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; }));
    const auto latest = [](const std::map<std::string, Clock::time_point>& byAddress) {
        Clock::time_point last{};
        for (const auto& kv : byAddress) last = std::max(last, kv.second);
        return last;
    };
    Bound(known_, [&](const auto& byAddress) { return now - latest(byAddress) > rules_.knownFor; }, latest);
}

}  // namespace auth
