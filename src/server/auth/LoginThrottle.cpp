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

void LoginThrottle::Count(Entry& e, int, int lockFailures, Clock::time_point now) const {
    ++e.failures;
    e.last = now;
    if (e.failures >= lockFailures) {
        e.lockedUntil = now + rules_.lockTime;
        e.failures = 0;
    }
}

std::string LoginThrottle::Admit(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (auto it = names_.find(name); it != names_.end())
        if (std::string refusal = Check(it->second, rules_.freeFailures, now); !refusal.empty()) return refusal;
    if (auto it = addresses_.find(address); !address.empty() && it != addresses_.end())
        return Check(it->second, rules_.addressFreeFailures, now);
    return {};
}

void LoginThrottle::Failed(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Bounded, whatever names and addresses the clients make up: the oldest knowledge goes first.
    if (names_.size() > 100000) names_.clear();
    if (addresses_.size() > 100000) addresses_.clear();
    Count(names_[name], rules_.freeFailures, rules_.lockFailures, now);
    if (!address.empty()) Count(addresses_[address], rules_.addressFreeFailures, rules_.addressLockFailures, now);
}

bool LoginThrottle::HasRecentFailures(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const auto recent = [&](const std::map<std::string, Entry>& entries, const std::string& key) {
        const auto it = entries.find(key);
        return it != entries.end() && (now < it->second.lockedUntil ||
                                       (it->second.failures > 0 && now - it->second.last <= rules_.forgetAfter));
    };
    return recent(names_, name) || (!address.empty() && recent(addresses_, address));
}

void LoginThrottle::Succeeded(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.erase(name);
}

}  // namespace auth
