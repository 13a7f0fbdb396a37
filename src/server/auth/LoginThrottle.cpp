#include "server/auth/LoginThrottle.h"

#include <algorithm>

namespace auth {
namespace {

long SecondsLeft(std::chrono::steady_clock::duration d) {
    return std::max<long>(1, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(d).count()));
}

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

std::string LoginThrottle::Admit(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (auto it = pairs_.find(name + '\n' + address); it != pairs_.end())
        if (std::string refusal = Check(it->second, rules_.freeFailures, now); !refusal.empty()) return refusal;
    if (auto it = addresses_.find(address); !address.empty() && it != addresses_.end())
        if (std::string refusal = Check(it->second, rules_.addressFreeFailures, now); !refusal.empty()) return refusal;
    // An address that is not known (a call from inside) cannot show that it has not failed.
    const bool suspect = address.empty() || Recent(addresses_, address, now);
    if (auto it = names_.find(name); it != names_.end() && (suspect || rules_.nameHoldsEveryAddress))
        return Check(it->second, rules_.freeFailures, now);
    return {};
}

void LoginThrottle::Failed(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Bounded, whatever names and addresses the clients make up: the oldest knowledge goes first.
    for (auto* entries : {&pairs_, &addresses_, &names_})
        if (entries->size() > 100000) entries->clear();
    Count(pairs_[name + '\n' + address], rules_.lockFailures, now);
    if (!address.empty()) Count(addresses_[address], 0, now);
    Count(names_[name], rules_.lockFailures, now);
}

bool LoginThrottle::HasRecentFailures(const std::string& address) {
    std::lock_guard lock(mutex_);
    return !address.empty() && Recent(addresses_, address, Clock::now());
}

// The name's failures from elsewhere go too: the right password was given.
void LoginThrottle::Succeeded(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    pairs_.erase(name + '\n' + address);
    names_.erase(name);
}

}  // namespace auth
