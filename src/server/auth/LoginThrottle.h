#pragma once
// Password guessing held back without locking anyone out. Failures are counted per (name, client address),
// per client address and per name. A pair's first few failures cost nothing more; then every further attempt
// of that pair must wait a delay that doubles with each failure, and after many failures the pair is locked for
// a while. An address that fails for many names waits the same way. The failures of a name from everywhere
// delay and lock that name only for addresses that failed lately themselves: a right password from an address
// without recent failures always gets its check, so a stranger who floods a name with wrong passwords locks out
// nobody but himself. An attempt that must wait is refused at once, before any password is checked, so guessing
// clients neither learn anything nor occupy the service.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace auth {

struct ThrottleRules {
    int freeFailures = 3;          // failures of a name (from one address, or from addresses that failed) before the delay
    int lockFailures = 10;         // failures that lock them
    // One client address, over every name it tries: the tills of a shop may share an address, so its delay
    // starts only after many failures.
    int addressFreeFailures = 50;
    std::chrono::milliseconds firstDelay{1000};
    std::chrono::milliseconds maxDelay{30000};
    std::chrono::minutes lockTime{15};
    std::chrono::minutes forgetAfter{15};   // failures older than this no longer count
    // A short secret (a member's 4-digit PIN) is guessed from many addresses in a few minutes: its name's
    // failures hold every address. A login's name holds only the addresses that failed lately.
    bool nameHoldsEveryAddress = false;
};

// The rules for a member's consumption password.
inline ThrottleRules ShortSecretRules() {
    ThrottleRules r;
    r.nameHoldsEveryAddress = true;
    return r;
}

class LoginThrottle {
public:
    explicit LoginThrottle(ThrottleRules rules = {}) : rules_(rules) {}
    // Empty when the attempt may check its password; otherwise the text to refuse it with.
    std::string Admit(const std::string& name, const std::string& address);
    void Failed(const std::string& name, const std::string& address);
    // Whether the address failed lately, for any name (its password checks wait in the suspects' queue).
    bool HasRecentFailures(const std::string& address);
    void Succeeded(const std::string& name, const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int failures = 0;
        Clock::time_point last{}, lockedUntil{};
    };
    std::string Check(Entry& e, int freeFailures, Clock::time_point now) const;
    void Count(Entry& e, int lockFailures, Clock::time_point now) const;
    bool Recent(const std::map<std::string, Entry>& entries, const std::string& key, Clock::time_point now) const;

    ThrottleRules rules_;
    std::mutex mutex_;
    std::map<std::string, Entry> pairs_, addresses_, names_;
};

}  // namespace auth
