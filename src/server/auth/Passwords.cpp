#include "server/auth/Passwords.h"

#include <atomic>
#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace auth {
namespace {

void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    });
}

DigestSlots hashSlots;
thread_local bool suspectAttempt = false;

struct Slot {
    Slot() {
        if (!hashSlots.Acquire(suspectAttempt)) throw DigestBusy();
    }
    ~Slot() { hashSlots.Release(); }
};

std::atomic<unsigned long long> opsLimit{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<size_t> memLimit{crypto_pwhash_MEMLIMIT_INTERACTIVE};

std::string Hex(const unsigned char* bytes, size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

}  // namespace

SuspectAttempt::SuspectAttempt(bool suspect) : previous_(suspectAttempt) { suspectAttempt = suspect; }
SuspectAttempt::~SuspectAttempt() { suspectAttempt = previous_; }

bool DigestSlots::Acquire(bool suspect) {
    std::unique_lock lock(mutex_);
    if (suspect) {
        if (!SuspectMayRun() && suspectsWaiting_ >= suspectsWaitingMax_) return false;
        ++suspectsWaiting_;
        freed_.wait(lock, [this] { return SuspectMayRun(); });
        --suspectsWaiting_;
    } else {
        ++cleanWaiting_;
        freed_.wait(lock, [this] { return free_ > 0; });
        --cleanWaiting_;
    }
    --free_;
    return true;
}

void DigestSlots::Release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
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
