#pragma once
// The service's log on top of the program log (LogFile.h): what a client sends never forges or floods it.
// Control characters are escaped, so a user name holding a newline cannot write a line of its own; the same
// refusal repeated by one client is written a few times a minute and then counted; today's file is capped and
// rotated, and old days are removed.
#include <cstddef>
#include <string>
#include <string_view>

namespace svc {

// One event. `kind` groups repetitions ("route|status|text"): after kBurst lines of one kind within a minute
// the rest of that minute is only counted, and the count is written with the next line of that kind.
void LogEvent(std::string_view text, std::string_view kind = {});

// The text with every control character (and DEL) written as \n, \r, \t or \xNN, and bytes that are not UTF-8
// as \xNN, cut at `limit` bytes.
std::string EscapeForLog(std::string_view text, size_t limit = 2000);

inline constexpr int kLogBurst = 5;
inline constexpr size_t kLogFileCap = size_t{32} << 20;   // bytes of today's file before it is rotated
inline constexpr int kLogKeepDays = 30;

}  // namespace svc
