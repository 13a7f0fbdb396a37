#pragma once
// Secrets of the service: operator passwords (argon2id) and bearer tokens (random, kept only as digests).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace auth {

// argon2id in libsodium's self-describing string form (salt and limits inside).
std::string HashPassword(const std::string& clear);
// The argon2id cost of new hashes (default: libsodium's interactive limits). Stored hashes carry their own
// cost, so changing it never invalidates them; test runs lower it to the minimum.
void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit);
void SetMinimalPasswordHashCost();
// False for a wrong password and for a stored value that is no argon2id string.
bool VerifyPassword(const std::string& hash, const std::string& clear);

// Password checks made on this thread while it lives come from a name or address with recent failures.
// Such checks never take the last free digest slot and are refused (DigestBusy) rather than queued when
// several already wait: a crowd of guessing clients queues behind itself, not in front of a clerk's login.
class SuspectAttempt {
public:
    explicit SuspectAttempt(bool suspect);
    ~SuspectAttempt();
    SuspectAttempt(const SuspectAttempt&) = delete;
    SuspectAttempt& operator=(const SuspectAttempt&) = delete;

private:
    bool previous_;
};

struct DigestBusy : std::runtime_error {
    DigestBusy() : std::runtime_error("too many password checks are waiting") {}
};

// While it lives, a password check on this thread gives up (AskerGone) instead of taking a slot once `gone`
// answers true: the client that asked for it has left, and a crowd of logins whose tills gave up must not hold
// the ones still waiting.
class UnlessAskerGone {
public:
    explicit UnlessAskerGone(std::function<bool()> gone);
    ~UnlessAskerGone();
    UnlessAskerGone(const UnlessAskerGone&) = delete;
    UnlessAskerGone& operator=(const UnlessAskerGone&) = delete;

private:
    std::function<bool()> gone_;
    const std::function<bool()>* previous_;
};

struct AskerGone : std::runtime_error {
    AskerGone() : std::runtime_error("the client of a password check has left") {}
};

// The slots argon2id runs in, one per core (each run takes 64 MB: a burst of logins must not take more of the
// machine than its cores can work on at once).
class DigestSlots {
public:
    explicit DigestSlots(int slots = Cores(), int suspectsWaiting = 4) : free_(slots), suspectsWaitingMax_(suspectsWaiting) {}
    enum class Taken { Yes, Refused, Gone };
    // Blocks until a slot is free: Refused when a suspect would have to wait behind too many others, Gone (no
    // slot taken) as soon as `gone` answers true while it waits.
    Taken Take(bool suspect, const std::function<bool()>& gone);
    bool Acquire(bool suspect) { return Take(suspect, {}) == Taken::Yes; }
    void Release();
    int SuspectsWaiting() const;
    int CleanWaiting() const;

private:
    static int Cores();
    bool SuspectMayRun() const { return free_ > 1 && cleanWaiting_ == 0; }
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int free_, suspectsWaitingMax_, suspectsWaiting_ = 0, cleanWaiting_ = 0;
};

// The slots the service's password checks take their turns in.
DigestSlots& PasswordCheckSlots();

std::string NewToken();                              // 32 random bytes, 64 lower-case hex characters
std::string TokenDigest(const std::string& token);   // SHA-256, 64 lower-case hex characters

}  // namespace auth
