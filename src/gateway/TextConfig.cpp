#include "gateway/TextConfig.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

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

ConfigLines Load()
{
    ConfigLines c;
    const std::string path = TTextConfig::FileName();
    if (!FileExists(path)) return c;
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

void Save(const ConfigLines& c)
{
    std::string text;
    for (const std::string& line : c.lines) {
        text += line;
        text += "\r\n";
    }
    WriteFileAtomic(TTextConfig::FileName(), Utf8ToGbk(text));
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
