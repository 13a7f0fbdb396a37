#pragma once
// The registry file that stands in for class registration: one section per class id with the library's
// path, ProgID, threading model and description.
#include <map>
#include <string>

struct TPrintClassEntry {
    std::string Path;
    std::string ProgID;
    std::string ThreadingModel = "Apartment";
    std::string Description;
};

class TPrintRegistry {
public:
    explicit TPrintRegistry(std::string fileName) : fileName_(std::move(fileName)) {}
    // A missing file reads as empty.
    std::map<std::string, TPrintClassEntry> Read() const;
    bool Find(const std::string& classId, TPrintClassEntry& entry) const;
    // Rewrites the file through a temporary one, so a failed write leaves the old file whole.
    void Write(const std::map<std::string, TPrintClassEntry>& entries) const;   // EDumoError on failure
    void Register(const std::string& classId, const TPrintClassEntry& entry) const;
    void Unregister(const std::string& classId) const;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};
