/*
 * LogEvent escapes the text with EscapeForLog, then under one mutex limits repetitions of a kind
 * through gBursts and calls Rotate, and only after the lock is released hands the line to
 * WriteLog. gDay remembers the file name LogFileName last gave, so the sweep of old files runs on
 * the first event and again each time that name changes, while the size check runs on every event
 * that is written. A suppressed event returns before Rotate and writes nothing.
 */
#include "server/log/ServiceLog.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/LogFile.h"

namespace svc {
namespace {

// One kind's current minute: when it began, how many lines of that kind were written in it, and
// how many were dropped.
struct Burst {
    std::chrono::steady_clock::time_point start;
    int written = 0;
    long suppressed = 0;
};

std::mutex gMutex;
std::map<std::string, Burst, std::less<>> gBursts;
std::string gDay;

// Returns the byte length of a UTF-8 sequence starting at i, or 0. Lead bytes F0–F4 give 4, E0–EF
// give 3 and C2–DF give 2; any other byte, a sequence cut off by the end of s, or a following byte
// outside 80–BF gives 0. For example, C3 A9 gives 2.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Today's file over the cap moves aside (one older copy kept); files of days long gone are removed.
void Rotate() {
    namespace fs = std::filesystem;
    const std::string path = LogFileName();
    std::error_code ec;
    const fs::path file(path);
    if (gDay != file.filename().string()) {
        gDay = file.filename().string();
        const auto now = fs::file_time_type::clock::now();
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find("-log.txt") == std::string::npos) continue;
            const auto age = now - entry.last_write_time(ec);
            if (!ec && age > std::chrono::hours(24 * kLogKeepDays)) fs::remove(entry.path(), ec);
        }
    }
    const auto size = fs::file_size(file, ec);
    if (!ec && size > kLogFileCap) fs::rename(file, path + ".1", ec);
}

}  // namespace

std::string EscapeForLog(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 8);
    // The limit is checked only before each step, so one escape or sequence can carry the output
    // up to 3 bytes past it, which the reserve of 8 extra bytes covers.
    for (size_t i = 0; i < text.size() && out.size() < limit;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const size_t n = Utf8Length(text, i)) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7F || c >= 0x80) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    // The ellipsis is added when the output reached the limit and the text was longer than the
    // limit.
    if (out.size() >= limit && text.size() > limit) out += "…";
    return out;
}

void LogEvent(std::string_view text, std::string_view kind) {
    std::string line = EscapeForLog(text);
    {
        std::lock_guard lock(gMutex);
        if (!kind.empty()) {
            const auto now = std::chrono::steady_clock::now();
            auto it = gBursts.find(kind);
            if (it == gBursts.end()) {
                if (gBursts.size() > 10000) gBursts.clear();   // bounded, whatever the clients send
                it = gBursts.emplace(std::string(kind), Burst{now, 0, 0}).first;
            }
            Burst& b = it->second;
            // Once a minute has passed, the count of dropped lines is attached to this line and
            // the window starts again. For example, 12 events of one kind in a minute write 5 and
            // count 7, and the 13th event, after the minute, carries "7 more times".
            if (now - b.start > std::chrono::minutes(1)) {
                if (b.suppressed > 0)
                    line += " (the same " + std::to_string(b.suppressed) + " more times in the minute before)";
                b = Burst{now, 0, 0};
            }
            if (++b.written > kLogBurst) {
                ++b.suppressed;
                return;
            }
        }
        // Any exception from Rotate is swallowed so that the event is still written.
        try {
            Rotate();
        } catch (...) {
        }
    }
    WriteLog(line);
}

}  // namespace svc
