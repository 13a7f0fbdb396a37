#include "gateway/TextConfig.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <mutex>

#include <sys/stat.h>

#include "core/AppPaths.h"
#include "core/Codec.h"
#include "core/DelimitedText.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/TextUtil.h"

namespace {

// The file as lines; exists is false when there is no file.
struct ConfigLines {
    bool exists = false;
    std::vector<std::string> lines;

    // Index of the first Name=Value line of name, -1 when none.
    int Find(const std::string& name) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            size_t eq = lines[i].find('=');
            if (eq != std::string::npos && EqualsNoCase(std::string_view(lines[i]).substr(0, eq), name))
                return static_cast<int>(i);
        }
        return -1;
    }
    std::string Get(const std::string& name) const
    {
        int i = Find(name);
        return i < 0 ? std::string() : lines[static_cast<size_t>(i)].substr(lines[static_cast<size_t>(i)].find('=') + 1);
    }
    void Set(const std::string& name, const std::string& value)
    {
        int i = Find(name);
        if (value.empty()) {
            if (i >= 0) lines.erase(lines.begin() + i);
        } else if (i >= 0) {
            lines[static_cast<size_t>(i)] = name + "=" + value;
        } else {
            lines.push_back(name + "=" + value);
        }
    }
};

// The file as last read, with what identified that version of it: the settings are read at every scanned
// line and web call, so the file is read again only when it has changed. A version written shortly before
// it was read is not kept: a second write within the file system's time step could leave the same size and
// time (a step of a clock tick, or of a second where times carry no nanoseconds).
struct ReadCache {
    std::mutex lock;
    std::string path;
    struct stat seen {};
    bool valid = false;
    ConfigLines lines;
};

ReadCache& Cache()
{
    static ReadCache cache;
    return cache;
}

bool SameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SettledBefore(const struct stat& st, const timespec& readAt)
{
    const int64_t stepNs = st.st_mtim.tv_nsec == 0 ? 2'000'000'000 : 50'000'000;
    const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    const int64_t read = int64_t(readAt.tv_sec) * 1'000'000'000 + readAt.tv_nsec;
    return modified + stepNs < read;
}

ConfigLines Read(const std::string& path)
{
    ConfigLines c;
    c.exists = true;
    std::string bytes = ReadFileBytes(path);
    std::string text;
    try {
        text = GbkToUtf8(bytes);
    } catch (const EConvertError&) {
        if (!IsValidUtf8(bytes)) throw;
        text = bytes;   // edited by hand in a UTF-8 editor
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        c.lines.push_back(std::move(line));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return c;
}

ConfigLines Load()
{
    const std::string path = TTextConfig::FileName();
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return ConfigLines();
    ReadCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    if (cache.valid && cache.path == path && SameVersion(cache.seen, now)) return cache.lines;
    timespec readAt {};
    clock_gettime(CLOCK_REALTIME, &readAt);
    ConfigLines lines = Read(path);
    cache.valid = SettledBefore(now, readAt);
    if (cache.valid) {
        cache.path = path;
        cache.seen = now;
        cache.lines = lines;
    }
    return lines;
}

void Save(const ConfigLines& c)
{
    std::string text;
    for (const std::string& line : c.lines) {
        text += line;
        text += "\r\n";
    }
    WriteFileAtomic(TTextConfig::FileName(), Utf8ToGbk(text));
    std::lock_guard guard(Cache().lock);
    Cache().valid = false;
}

}  // namespace

std::string TTextConfig::FileName()
{
    return ProgramFolder() + "dumoconfig.txt";
}

std::string TTextConfig::GetStr(const std::string& name)
{
    return Load().Get(name);
}

int TTextConfig::GetInt(const std::string& name)
{
    std::string v = GetStr(name);
    if (v.empty()) return 0;
    const char* start = v.c_str();
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(start, &end, 10);
    if (end == start || *end != '\0' || *start == ' ' || errno != 0 || n < INT_MIN || n > INT_MAX)
        throw EConvertError("'" + v + "' is not a valid integer value");
    return static_cast<int>(n);
}

void TTextConfig::GetList(const std::string& name, std::vector<std::string>& items)
{
    ConfigLines c = Load();
    if (!c.exists) return;
    items = SplitDelimitedText(c.Get(name), ',');
}

void TTextConfig::SetStr(const std::string& name, const std::string& value)
{
    ConfigLines c = Load();
    // A write is a synced file replaced on disk, about a millisecond: the windows store their defaults at every
    // save and line, mostly unchanged.
    if (c.exists && (value.empty() ? c.Find(name) < 0 : c.Get(name) == value)) return;
    c.Set(name, value);
    Save(c);
}

void TTextConfig::AddToList(const std::string& name, const std::string& item)
{
    ConfigLines c = Load();
    std::vector<std::string> items = SplitDelimitedText(c.Get(name), ',');
    bool present = false;
    for (const std::string& s : items) present = present || EqualsNoCase(s, item);
    if (!present) items.push_back(item);
    c.Set(name, items.empty() ? std::string() : JoinDelimitedText(items, ','));
    Save(c);
}
