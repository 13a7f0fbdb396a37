#pragma once
// Bytes of a long answer kept in a temporary file while the answer waits for its client: the file has no name
// (it goes with its last handle) and its pages are the system's cache, not the service's memory, so slow
// readers of many long answers cost the service next to nothing of its own.
#include <cstddef>
#include <string>
#include <string_view>

namespace wire {

class SpillFile {
public:
    // In the folder TMPDIR names, else the system's temporary folder. Open() tells whether it could be made.
    SpillFile();
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool Open() const { return fd_ >= 0; }
    // Appends the bytes; false when they could not all be written (the disk full): nothing of them counts then,
    // and the file takes no more.
    bool Append(std::string_view bytes);
    size_t size() const { return size_; }
    // Up to `bytes` bytes from `offset` appended to out; std::runtime_error when the file cannot be read.
    void Read(size_t offset, size_t bytes, std::string& out) const;

private:
    int fd_ = -1;
    size_t size_ = 0;
    bool refused_ = false;
};

}  // namespace wire
