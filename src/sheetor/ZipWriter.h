#pragma once
// A zip file written front to back: whole entries from memory, or one entry at a time streamed through
// deflate, so that a large entry never has to be held whole. The central directory goes out at Finish.
// Sizes and offsets are those of the plain zip format (below 4 GiB); beyond that EDumoError.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TZipWriter {
public:
    // Creates or truncates fileName; EDumoError when it cannot. level: zlib's 1 (fastest) to 9.
    TZipWriter(const std::string& fileName, int level);
    ~TZipWriter();   // without Finish the file is left incomplete (the caller removes it)
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void AddEntry(std::string_view name, std::string_view data);

    // A streamed entry: Begin, any number of Write, End. No other entry can start in between.
    void BeginEntry(std::string_view name);
    void Write(const char* data, size_t size);
    void EndEntry();

    void Finish();   // the central directory; the file is closed and complete

private:
    struct Entry {
        std::string Name;
        uint64_t Offset = 0;
        uint32_t Crc = 0;
        uint64_t Packed = 0;
        uint64_t Size = 0;
    };
    void Deflate(const char* data, size_t size, int flush);
    void Put(const void* data, size_t size);
    void PutAt(uint64_t offset, const void* data, size_t size);
    void LocalHeader(const Entry& e);
    [[noreturn]] void Fail(const std::string& what) const;

    std::string fileName_;
    std::FILE* file_ = nullptr;
    z_stream z_{};
    bool zOpen_ = false;
    bool inEntry_ = false;
    std::vector<Entry> entries_;
    std::vector<unsigned char> packed_;   // deflate's output before it goes to the file
    uint64_t written_ = 0;
    uint16_t dosTime_ = 0;
    uint16_t dosDate_ = 0;
};
