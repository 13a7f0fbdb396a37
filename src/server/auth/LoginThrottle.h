#pragma once
// Password guessing held back, per name and per client address: the first few failures cost nothing more,
// then every further attempt must wait a delay that doubles with each failure, and after many failures the
// name (or address) is locked for a while. An attempt that must wait is refused at once, before any
// password is checked, so guessing clients neither learn anything nor occupy the service.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace auth {

struct ThrottleRules {
    int freeFailures = 3;          // failures of a name before the delay starts
    int lockFailures = 10;         // failures of a name that lock it
    // One client address, over every name it tries: no delay (the tills of a shop may share an address), a
    // lock after many failures.
    int addressFreeFailures = 50;
    int addressLockFailures = 50;
    std::chrono::milliseconds firstDelay{1000};
    std::chrono::milliseconds maxDelay{30000};
    std::chrono::minutes lockTime{15};
    std::chrono::minutes forgetAfter{15};   // failures older than this no longer count
};

class LoginThrottle {
public:
    explicit LoginThrottle(ThrottleRules rules = {}) : rules_(rules) {}
    // Empty when the attempt may check its password; otherwise the text to refuse it with.
    std::string Admit(const std::string& name, const std::string& address);
    void Failed(const std::string& name, const std::string& address);
    // Whether the name or the address failed lately (their password checks wait in the suspects' queue).
    bool HasRecentFailures(const std::string& name, const std::string& address);
    void Succeeded(const std::string& name);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int failures = 0;
        Clock::time_point last{}, lockedUntil{};
    };
    std::string Check(Entry& e, int freeFailures, Clock::time_point now) const;
    void Count(Entry& e, int freeFailures, int lockFailures, Clock::time_point now) const;

    ThrottleRules rules_;
    std::mutex mutex_;
    std::map<std::string, Entry> names_, addresses_;
};

}  // namespace auth
