#pragma once
// Password guessing held back without letting a stranger lock anyone out. Failures are counted per (name, client
// address), per client address and per name. A pair's first few failures cost nothing more; then every further
// attempt of that pair must wait a delay that doubles with each failure, and after many failures the pair is
// locked for a while: an address is held for a name only by that name's failures there. An address that fails
// for many names waits the same way (without a lock: the tills of a shop share it). The failures of a name from
// everywhere pace the tries for it from addresses it is not known at: one such try per delay, whatever the number
// of addresses, so guessing from ever new addresses stays as slow as from one, while an address where the name
// logged in lately (the shop's tills) is not held by strangers' failures at all. That one try goes only to an
// address that has waited the delay itself since it last asked: a stranger asking again and again, from however
// many addresses, cannot take it from a new till that asks, waits as it is told and asks again. An attempt that
// must wait is refused at once, before any password is checked, so guessing clients neither learn anything nor
// occupy the service.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace auth {

struct ThrottleRules {
    int freeFailures = 3;          // failures of a pair (or of a name, for the addresses it paces) before the delay
    int lockFailures = 10;         // failures of a pair that lock it
    // One client address, over every name it tries: the tills of a shop may share an address, so its delay
    // starts only after many failures.
    int addressFreeFailures = 50;
    std::chrono::milliseconds firstDelay{1000};
    std::chrono::milliseconds maxDelay{30000};
    std::chrono::minutes lockTime{15};
    std::chrono::minutes forgetAfter{15};   // failures older than this no longer count
    std::chrono::hours knownFor{24 * 30};   // how long a right password makes an address known for its name
    // A short secret (a member's 4-digit PIN) is guessed from many addresses in a few minutes: its name's
    // failures delay and lock every address, known or not.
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
    using Clock = std::chrono::steady_clock;
    explicit LoginThrottle(ThrottleRules rules = {}, std::function<Clock::time_point()> now = Clock::now)
        : rules_(rules), now_(std::move(now)) {}
    // Empty when the attempt may check its password; otherwise the text to refuse it with.
    std::string Admit(const std::string& name, const std::string& address);
    void Failed(const std::string& name, const std::string& address);
    // Whether the attempt comes from where it failed lately: the name's own failures at the address, or an
    // address failing for many names (its password checks wait in the suspects' queue).
    bool IsSuspect(const std::string& name, const std::string& address);
    void Succeeded(const std::string& name, const std::string& address);
    // How many names, addresses and pairs of them it remembers.
    size_t Remembered();
    // The clock the delays are reckoned by (a test holds it still, so that its calls' own pace counts for nothing).
    void SetClock(std::function<Clock::time_point()> now) {
        std::lock_guard lock(mutex_);
        now_ = std::move(now);
    }

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last{}, lockedUntil{};
    };
    // The refusal of an attempt the entry must hold, or empty. An admitted attempt past the free failures takes
    // the entry's turn, so attempts made at once get one check between them, not one each.
    std::string Check(Entry& e, int freeFailures, Clock::time_point now) const;
    std::chrono::milliseconds Delay(const Entry& e, int freeFailures) const;
    bool Forgotten(const Entry& e, Clock::time_point now) const;
    // The refusal of an attempt from an address the name's failures hold, or empty (the attempt takes the name's
    // turn).
    std::string CheckPaced(Entry& e, const std::string& pair, Clock::time_point now);
    void Count(Entry& e, int lockFailures, Clock::time_point now) const;
    bool Recent(const std::map<std::string, Entry>& entries, const std::string& key, Clock::time_point now) const;
    bool Known(const std::string& name, const std::string& address, Clock::time_point now) const;

    ThrottleRules rules_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<std::string, Entry> pairs_, addresses_, names_;
    std::map<std::string, std::map<std::string, Clock::time_point>> known_;   // name -> address -> last right password
    // name and address -> when the address, held by the name's failures, has waited its own delay
    std::map<std::string, Clock::time_point> waitedAt_;
};

}  // namespace auth
