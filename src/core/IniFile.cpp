/*
 * Keeps an ini file as a list of its lines, each marked as a section header, an entry or another
 * line, with the section it falls under and its raw text. Writing back therefore reproduces
 * comments, blank lines and order as they were. Load fills the list once, at construction. Reads
 * scan the list for the first matching entry. Writes change an entry's raw text in place or insert
 * new lines, and set dirty_. UpdateFile, called directly or from the destructor, joins the raw
 * lines with the file's own line ending and hands them to WriteFileAtomic, which replaces the file
 * through a temporary file beside it.
 */
#include "core/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

std::string Trim(const std::string& s)
{
    return std::string(TrimBlanks(s));
}

[[noreturn]] void FileError(const std::string& what, const std::string& path, int err)
{
    throw EDumoError(what + " \"" + path + "\": " + std::strerror(err));
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path))
{
    Load();
}

TIniFile::~TIniFile()
{
    try {
        UpdateFile();
    } catch (...) {
        // A destructor cannot report; callers that must know call UpdateFile themselves.
    }
}

void TIniFile::Load()
{
    lines_.clear();
    // A missing file reads as empty, and the first UpdateFile after a write creates it.
    if (!FileExists(path_)) return;
    std::string bytes = ReadFileBytes(path_);
    // A UTF-8 byte-order mark is dropped here and is not written back.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    size_t firstNl = bytes.find('\n');
    // The file's line ending is taken from its first line: "\r\n" when that line ends so, else
    // "\n", which is also kept for a file with no newline at all.
    eol_ = firstNl != std::string::npos && firstNl > 0 && bytes[firstNl - 1] == '\r' ? "\r\n" : "\n";
    std::string section;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        std::string raw = bytes.substr(pos, end - pos);
        // A trailing '\r' is taken off every line, so raw never holds one; UpdateFile adds eol_
        // after each line.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        pos = nl == std::string::npos ? bytes.size() : nl + 1;

        std::string t = Trim(raw);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            // "[ Main ]" names the section "Main"; the header's raw text is kept as it was.
            section = Trim(t.substr(1, t.size() - 2));
            lines_.push_back({Kind::Section, section, {}, {}, raw});
            continue;
        }
        size_t eq = raw.find('=');
        // An entry needs a non-blank name before its first '='. Lines beginning with ';' or '#'
        // are comments. "a = b=c" gives name "a" and value "b=c".
        if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos && !Trim(raw.substr(0, eq)).empty()) {
            lines_.push_back({Kind::Entry, section, Trim(raw.substr(0, eq)), Trim(raw.substr(eq + 1)), raw});
            continue;
        }
        // Other lines still carry the current section, so EraseSection removes the comments and
        // blanks under it too.
        lines_.push_back({Kind::Other, section, {}, {}, raw});
    }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) const
{
    for (const Line& l : lines_)
        if (l.kind == Kind::Entry && EqualsNoCase(l.section, section) && EqualsNoCase(l.name, name)) return l.value;
    return def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& name, int def) const
{
    std::string v = Trim(ReadString(section, name));
    if (v.empty()) return def;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // A value such as "12abc", or one beyond the int range, gives def.
    if (*end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return def;
    return static_cast<int>(n);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& name, bool def) const
{
    // Any nonzero integer reads as true; a text such as "true" is not a number and gives def.
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value)
{
    dirty_ = true;
    int lastOfSection = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        // Comments and blank lines are passed over, so a new entry goes right after the section's
        // last header or entry, ahead of any comments or blanks that follow it.
        if (!EqualsNoCase(l.section, section) || l.kind == Kind::Other) continue;
        if (l.kind == Kind::Entry && EqualsNoCase(l.name, name)) {
            l.value = value;
            // The rewritten line loses the original spacing; the name keeps the spelling found in
            // the file.
            l.raw = l.name + "=" + value;
            return;
        }
        lastOfSection = static_cast<int>(i);
    }
    Line entry{Kind::Entry, section, name, value, name + "=" + value};
    if (lastOfSection >= 0) {
        lines_.insert(lines_.begin() + lastOfSection + 1, entry);
        return;
    }
    // A new section is set apart by a blank line unless the file already ends with one.
    if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back({Kind::Other, lines_.back().section, {}, {}, ""});
    lines_.push_back({Kind::Section, section, {}, {}, "[" + section + "]"});
    lines_.push_back(entry);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& name, int value)
{
    WriteString(section, name, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& name, bool value)
{
    WriteString(section, name, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const
{
    for (const Line& l : lines_)
        if (l.kind == Kind::Section && EqualsNoCase(l.section, section)) return true;
    return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& name) const
{
    for (const Line& l : lines_)
        if (l.kind == Kind::Entry && EqualsNoCase(l.section, section) && EqualsNoCase(l.name, name)) return true;
    return false;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> names;
    for (const Line& l : lines_)
        if (l.kind == Kind::Entry && EqualsNoCase(l.section, section)) names.push_back(l.name);
    return names;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> sections;
    for (const Line& l : lines_) {
        if (l.kind != Kind::Section) continue;
        bool seen = false;
        // A header repeated in another case is listed once, in its first spelling.
        for (const std::string& s : sections) seen = seen || EqualsNoCase(s, l.section);
        if (!seen) sections.push_back(l.section);
    }
    return sections;
}

void TIniFile::EraseSection(const std::string& section)
{
    size_t before = lines_.size();
    // Removes the headers, entries, comments and blanks of the section, including those under a
    // header with the same name in another case.
    std::erase_if(lines_, [&](const Line& l) { return EqualsNoCase(l.section, section); });
    dirty_ = dirty_ || lines_.size() != before;
}

void TIniFile::DeleteKey(const std::string& section, const std::string& name)
{
    size_t before = lines_.size();
    std::erase_if(lines_, [&](const Line& l) {
        return l.kind == Kind::Entry && EqualsNoCase(l.section, section) && EqualsNoCase(l.name, name);
    });
    dirty_ = dirty_ || lines_.size() != before;
}

void TIniFile::UpdateFile()
{
    // When nothing has changed, the file is left untouched.
    if (!dirty_) return;
    std::string out;
    for (const Line& l : lines_) {
        out += l.raw;
        out += eol_;
    }
    WriteFileAtomic(path_, out);
    dirty_ = false;
}

void WriteFileAtomic(const std::string& path, const std::string& bytes)
{
    // mkstemp fills in the X's to make a unique name in the same folder, so the rename stays on
    // one file system and swaps in the whole file at once.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) FileError("cannot create the file", path, errno);
    mode_t mode = 0644;
    struct stat st{};
    // The new file takes the old file's permission bits, or 0644 when there is no old file.
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    fchmod(fd, mode);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        // A write cut short by a signal is retried; a partial write continues from the first byte
        // not yet written.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            close(fd);
            unlink(tmp.c_str());
            FileError("cannot write the file", path, err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, so the name never points at a file whose
    // contents are still unwritten.
    if (fsync(fd) != 0 || close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        FileError("cannot write the file", path, err);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        FileError("cannot replace the file", path, err);
    }
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) FileError("cannot read the file", path, errno);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) FileError("cannot read the file", path, errno);
    return ss.str();
}

bool FileExists(const std::string& path)
{
    struct stat st{};
    // Only a regular file counts, so a folder of that name reads as absent.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
