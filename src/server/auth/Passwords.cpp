/*
 * Hashes and checks passwords with argon2id through libsodium, and makes bearer tokens and their
 * SHA-256 digests. Every hash and verify holds a Slot from the shared DigestSlots while it runs.
 * The Slot constructor reads two thread-local settings, set by the scoped SuspectAttempt and
 * UnlessAskerGone objects. They decide whether the check counts as suspect and whether it gives up
 * once its client leaves. The cost limits for new hashes are atomics, read once per hash.
 */
#include "server/auth/Passwords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sodium.h>
#include <stdexcept>
#include <thread>

namespace auth {
namespace {

void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        // If sodium_init fails, the exception leaves the once_flag unset, so the next call tries
        // again.
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    });
}

DigestSlots hashSlots;
thread_local bool suspectAttempt = false;
thread_local const std::function<bool()>* askerGone = nullptr;

struct Slot {
    Slot() {
        static const std::function<bool()> never;
        // An empty function stands for having no departure check, so a thread without
        // UnlessAskerGone simply waits.
        switch (hashSlots.Take(suspectAttempt, askerGone ? *askerGone : never)) {
            case DigestSlots::Taken::Yes: return;
            // Throwing from the constructor means the destructor never runs, so no slot is
            // released that was never taken.
            case DigestSlots::Taken::Refused: throw DigestBusy();
            case DigestSlots::Taken::Gone: throw AskerGone();
        }
    }
    ~Slot() { hashSlots.Release(); }
};

// How often a check waiting for its slot looks whether its client is still there.
constexpr auto kLookForAsker = std::chrono::milliseconds(100);

std::atomic<unsigned long long> opsLimit{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<size_t> memLimit{crypto_pwhash_MEMLIMIT_INTERACTIVE};

std::string Hex(const unsigned char* bytes, size_t n) {
    // sodium_bin2hex writes a terminating NUL, so the buffer needs one extra byte that pop_back
    // removes afterwards. For example, 32 bytes give 65 characters, leaving 64 hex digits.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

}  // namespace

// The old value is restored on destruction, so nested scopes unwind correctly.
SuspectAttempt::SuspectAttempt(bool suspect) : previous_(suspectAttempt) { suspectAttempt = suspect; }
SuspectAttempt::~SuspectAttempt() { suspectAttempt = previous_; }

UnlessAskerGone::UnlessAskerGone(std::function<bool()> gone) : gone_(std::move(gone)), previous_(askerGone) {
    // The thread-local points at this object's own member, which stays valid until the destructor
    // puts the old pointer back.
    askerGone = &gone_;
}
UnlessAskerGone::~UnlessAskerGone() { askerGone = previous_; }

int DigestSlots::Cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

DigestSlots::Taken DigestSlots::Take(bool suspect, const std::function<bool()>& gone) {
    std::unique_lock lock(mutex_);
    // A suspect that cannot run now is refused at once when its queue is already full. With the
    // default of 4, a fifth waiting suspect is turned away.
    if (suspect && !SuspectMayRun() && suspectsWaiting_ >= suspectsWaitingMax_) return Taken::Refused;
    int& waiting = suspect ? suspectsWaiting_ : cleanWaiting_;
    const auto mayRun = [this, suspect] { return suspect ? SuspectMayRun() : free_ > 0; };
    ++waiting;
    for (;;) {
        if (gone && gone()) {
            --waiting;
            // a slot this one was woken for goes to the next in line
            freed_.notify_all();
            return Taken::Gone;
        }
        // With a departure check, the wait wakes every 100 ms to poll it. Without one, it sleeps
        // until a slot is freed.
        if (!gone) freed_.wait(lock, mayRun);
        else freed_.wait_for(lock, kLookForAsker, mayRun);
        // After waking, the departure check runs again, so a client that left while waiting never
        // takes the slot.
        if (mayRun() && !(gone && gone())) break;
    }
    --waiting;
    --free_;
    return Taken::Yes;
}

void DigestSlots::Release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    // All waiters are woken because suspects and clean checks wait on the same variable under
    // different conditions.
    freed_.notify_all();
}

int DigestSlots::SuspectsWaiting() const {
    std::lock_guard lock(mutex_);
    return suspectsWaiting_;
}

int DigestSlots::CleanWaiting() const {
    std::lock_guard lock(mutex_);
    return cleanWaiting_;
}

DigestSlots& PasswordCheckSlots() { return hashSlots; }

void SetPasswordHashCost(unsigned long long ops, size_t mem) {
    opsLimit = ops;
    memLimit = mem;
}

void SetMinimalPasswordHashCost() { SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

std::string HashPassword(const std::string& clear) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    Slot slot;
    if (crypto_pwhash_str_alg(out, clear.data(), clear.size(), opsLimit.load(), memLimit.load(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool VerifyPassword(const std::string& hash, const std::string& clear) {
    InitSodium();
    // An empty string, or one too long to fit with its NUL, is rejected without taking a slot.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    Slot slot;
    return crypto_pwhash_str_verify(hash.c_str(), clear.data(), clear.size()) == 0;
}

std::string NewToken() {
    InitSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

std::string TokenDigest(const std::string& token) {
    InitSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return Hex(digest, sizeof digest);
}

}  // namespace auth
