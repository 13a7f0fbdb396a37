#pragma once
// Secrets of the service: operator passwords (argon2id) and bearer tokens (random, kept only as digests).
#include <cstddef>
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

std::string NewToken();                              // 32 random bytes, 64 lower-case hex characters
std::string TokenDigest(const std::string& token);   // SHA-256, 64 lower-case hex characters

}  // namespace auth
