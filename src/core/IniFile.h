#pragma once
// An ini file ("[Section]" and "Name=Value" lines), as the window-layout store and DumoSMS read them.
// Section and name compare without regard to case; the file is UTF-8; writes go to a new file that
// replaces the old one, so a crash never leaves half a file.
#include <map>
#include <string>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(std::string path);
    const std::string& FileName() const { return path_; }
    std::string ReadString(const std::string& section, const std::string& name, const std::string& def = {}) const;
    int ReadInteger(const std::string& section, const std::string& name, int def = 0) const;
    bool ReadBool(const std::string& section, const std::string& name, bool def = false) const;
    void WriteString(const std::string& section, const std::string& name, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& name, int value);
    void WriteBool(const std::string& section, const std::string& name, bool value);
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& name) const;
    std::vector<std::string> ReadSection(const std::string& section) const;   // the names
    std::vector<std::string> ReadSections() const;
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& name);
    void UpdateFile();          // writes now (writes are kept until then or until destruction)
    ~TIniFile();

private:
    void Load();
    std::string path_;
    enum class Kind { Other, Section, Entry };
    struct Line { Kind kind; std::string section, name, value, raw; };
    std::vector<Line> lines_;
    std::string eol_ = "\n";     // kept as the file has it
    bool dirty_ = false;
};

// Writes a file whole: a new file beside it, flushed, then renamed over the old one.
void WriteFileAtomic(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);   // EDumoError naming the file when it cannot be read
bool FileExists(const std::string& path);
