#pragma once
// The demo account "测试账号": users, stores, parties, goods with colours, sizes and barcodes, members.
#include <functional>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace demo {

// scale "small" (tests: well under a second) or "large" (50,000 goods, 300,000 barcodes, for benchmarks).
// The back-office user "管理员" and the clerk "店员" get the given password. Does nothing, and says so
// (false), when the account already has its users. `starting` is called once the demo is found missing, before
// its first write.
bool Seed(db::Database& database, const std::string& scale, const std::string& password,
          const std::function<void()>& starting = {});

// How to log in, for the program's start-up message.
std::string LoginHint();

using Row = std::vector<Value>;

inline constexpr const char* kAccount = "测试账号";
inline constexpr const char* kClerk = "店员";

}  // namespace demo
