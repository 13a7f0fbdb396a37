#pragma once
// Secrets of the service: operator passwords (argon2id) and bearer tokens (random, kept only as digests).
#include <string>

namespace auth {

// argon2id in libsodium's self-describing string form (salt and limits inside).
std::string HashPassword(const std::string& clear);
// False for a wrong password and for a stored value that is no argon2id string.
bool VerifyPassword(const std::string& hash, const std::string& clear);

std::string NewToken();                              // 32 random bytes, 64 lower-case hex characters
std::string TokenDigest(const std::string& token);   // SHA-256, 64 lower-case hex characters

}  // namespace auth
