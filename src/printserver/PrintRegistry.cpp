/*
 * Reads and writes an INI-style text file of class entries, each a bracketed class id followed by
 * key=value lines. Every change reads the whole file, edits the map and rewrites all of it, so
 * nothing is kept between calls except the file name.
 */
#include "printserver/PrintRegistry.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "core/TextUtil.h"

std::map<std::string, TPrintClassEntry> TPrintRegistry::Read() const {
    std::map<std::string, TPrintClassEntry> entries;
    std::ifstream in(fileName_);
    std::string line;
    TPrintClassEntry* current = nullptr;
    // Blank lines and lines starting with ';' are skipped. Key lines before the first section,
    // lines without '=' and unknown keys are ignored.
    while (std::getline(in, line)) {
        const std::string_view l = TrimBlanks(line);
        if (l.empty() || l.front() == ';') continue;
        if (l.front() == '[' && l.back() == ']') {
            // A repeated section name reopens the same entry, so its later keys override earlier
            // ones; the map key keeps the id's exact spelling.
            current = &entries[std::string(l.substr(1, l.size() - 2))];
            continue;
        }
        const size_t eq = l.find('=');
        if (!current || eq == std::string_view::npos) continue;
        const std::string key(TrimBlanks(l.substr(0, eq)));
        const std::string value(TrimBlanks(l.substr(eq + 1)));
        // Keys match without regard to case, so "path=" sets Path too.
        if (EqualsNoCase(key, "Path")) current->Path = value;
        else if (EqualsNoCase(key, "ProgID")) current->ProgID = value;
        else if (EqualsNoCase(key, "ThreadingModel")) current->ThreadingModel = value;
        else if (EqualsNoCase(key, "Description")) current->Description = value;
    }
    return entries;
}

// Matches the id without regard to case and skips entries whose Path is empty, so a section
// without a library path counts as absent.
bool TPrintRegistry::Find(const std::string& classId, TPrintClassEntry& entry) const {
    const auto entries = Read();
    for (const auto& [id, e] : entries)
        if (EqualsNoCase(id, classId) && !e.Path.empty()) {
            entry = e;
            return true;
        }
    return false;
}

void TPrintRegistry::Write(const std::map<std::string, TPrintClassEntry>& entries) const {
    std::ostringstream text;
    // Sections are written in map order, sorted by id, and every field is written even when it is
    // empty.
    for (const auto& [id, e] : entries) {
        text << '[' << id << "]\n"
             << "Path=" << e.Path << '\n'
             << "ProgID=" << e.ProgID << '\n'
             << "ThreadingModel=" << e.ThreadingModel << '\n'
             << "Description=" << e.Description << "\n\n";
    }
    const std::string tmp = fileName_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) throw EDumoError("无法写入注册文件 " + tmp);
    }
    // When the rename fails, the temporary file is removed and the old file stays as it was.
    if (std::rename(tmp.c_str(), fileName_.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw EDumoError("无法写入注册文件 " + fileName_);
    }
}

void TPrintRegistry::Register(const std::string& classId, const TPrintClassEntry& entry) const {
    auto entries = Read();
    entries[classId] = entry;
    Write(entries);
}

void TPrintRegistry::Unregister(const std::string& classId) const {
    auto entries = Read();
    // Writes only when an entry was removed, so an unknown id leaves the file, or its absence,
    // untouched.
    if (entries.erase(classId)) Write(entries);
}
