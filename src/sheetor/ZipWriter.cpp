/*
 * Writes a zip in one pass with deflated entries. BeginEntry appends an entry's local header with
 * zero sizes and checksum, Write runs the data through crc32 and deflate straight into the file,
 * and EndEntry ends the stream and rewrites that header in place with the final values. Finish
 * appends one central record per entry and the end record, then closes the file. written_ is the
 * file's length, so it serves as each header's offset and as the measure for the 4 GiB limit.
 */
#include "sheetor/ZipWriter.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/Errors.h"

namespace {

constexpr uint64_t kZipLimit = 0xFFFFFFFFu;
constexpr size_t kPackedChunk = 256 * 1024;
constexpr uint16_t kVersion = 20;       // deflate, no zip64
constexpr uint16_t kDeflated = 8;

// Little-endian fields of a zip record.
class TRecord {
public:
    TRecord& U16(uint32_t v) {
        bytes_.push_back(static_cast<char>(v & 0xFF));
        bytes_.push_back(static_cast<char>((v >> 8) & 0xFF));
        return *this;
    }
    // Low half first; bits above 32 are dropped, which is why sizes and offsets are checked
    // against kZipLimit.
    TRecord& U32(uint64_t v) { return U16(static_cast<uint32_t>(v & 0xFFFF)).U16(static_cast<uint32_t>((v >> 16) & 0xFFFF)); }
    TRecord& Text(std::string_view s) {
        bytes_.append(s);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

TZipWriter::TZipWriter(const std::string& fileName, int level) : fileName_(fileName), packed_(kPackedChunk) {
    file_ = std::fopen(fileName.c_str(), "wb");
    if (!file_) Fail(std::strerror(errno));
    // Negative window bits give raw deflate with no zlib header or trailer, the form a zip entry
    // holds; on failure the file is closed here because a throwing constructor runs no destructor.
    if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fclose(file_);
        file_ = nullptr;
        Fail("压缩初始化失败");
    }
    zOpen_ = true;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // 14:30:15 packs to (14 << 11) | (30 << 5) | 7 = 29639, with the seconds halved; the date
    // counts years from 1980, hence tm_year - 80. Every entry gets this one stamp.
    dosTime_ = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    dosDate_ = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

TZipWriter::~TZipWriter() {
    if (zOpen_) deflateEnd(&z_);
    if (file_) std::fclose(file_);
}

void TZipWriter::Fail(const std::string& what) const {
    throw EDumoError("Excel文件 " + fileName_ + " 写入失败：" + what);
}

void TZipWriter::Put(const void* data, size_t size) {
    if (size == 0) return;
    if (std::fwrite(data, 1, size, file_) != size) Fail(std::strerror(errno));
    written_ += size;
}

// Returns to the end after overwriting so later Put calls append; written_ stays as it is because
// the length is unchanged.
void TZipWriter::PutAt(uint64_t offset, const void* data, size_t size) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fwrite(data, 1, size, file_) != size ||
        fseeko(file_, 0, SEEK_END) != 0)
        Fail(std::strerror(errno));
}

void TZipWriter::LocalHeader(const Entry& e) {
    TRecord r;
    r.U32(0x04034b50).U16(kVersion).U16(0).U16(kDeflated).U16(dosTime_).U16(dosDate_);
    r.U32(e.Crc).U32(e.Packed).U32(e.Size).U16(static_cast<uint32_t>(e.Name.size())).U16(0).Text(e.Name);
    // At BeginEntry the offset equals written_ and the header is appended; at EndEntry data
    // follows it, so it is overwritten in place.
    if (e.Offset == written_)
        Put(r.Bytes().data(), r.Bytes().size());
    else
        PutAt(e.Offset, r.Bytes().data(), r.Bytes().size());
}

void TZipWriter::Deflate(const char* data, size_t size, int flush) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    // With Z_NO_FLUSH the loop repeats while deflate filled packed_, as more output may wait; with
    // Z_FINISH it repeats until Z_STREAM_END.
    do {
        z_.next_out = packed_.data();
        z_.avail_out = static_cast<uInt>(packed_.size());
        rc = deflate(&z_, flush);
        if (rc == Z_STREAM_ERROR) Fail("压缩失败");
        const size_t out = packed_.size() - z_.avail_out;
        Put(packed_.data(), out);
        entries_.back().Packed += out;
    } while (flush == Z_FINISH ? rc != Z_STREAM_END : z_.avail_out == 0);
}

void TZipWriter::BeginEntry(std::string_view name) {
    if (inEntry_) Fail("压缩条目未结束");
    Entry e;
    e.Name = name;
    e.Offset = written_;
    e.Crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    entries_.push_back(e);
    LocalHeader(entries_.back());   // sizes and checksum filled in at EndEntry
    if (deflateReset(&z_) != Z_OK) Fail("压缩失败");
    inEntry_ = true;
}

void TZipWriter::Write(const char* data, size_t size) {
    Entry& e = entries_.back();
    // zlib counts its input in 32-bit units: large blocks go in parts
    while (size > 0) {
        // Parts of at most 2^30 bytes fit zlib's 32-bit counts: a 3 GiB block goes in three parts.
        const size_t part = size < (size_t{1} << 30) ? size : (size_t{1} << 30);
        e.Crc = static_cast<uint32_t>(crc32(e.Crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(part)));
        e.Size += part;
        Deflate(data, part, Z_NO_FLUSH);
        data += part;
        size -= part;
    }
    if (e.Size > kZipLimit || written_ > kZipLimit) Fail("文件超过4GB");
}

void TZipWriter::EndEntry() {
    Deflate(nullptr, 0, Z_FINISH);
    inEntry_ = false;
    const Entry& e = entries_.back();
    if (e.Packed > kZipLimit || written_ > kZipLimit) Fail("文件超过4GB");
    LocalHeader(e);
}

void TZipWriter::AddEntry(std::string_view name, std::string_view data) {
    BeginEntry(name);
    Write(data.data(), data.size());
    EndEntry();
}

void TZipWriter::Finish() {
    if (inEntry_) Fail("压缩条目未结束");
    const uint64_t start = written_;
    for (const Entry& e : entries_) {
        TRecord r;
        r.U32(0x02014b50).U16(kVersion).U16(kVersion).U16(0).U16(kDeflated).U16(dosTime_).U16(dosDate_);
        r.U32(e.Crc).U32(e.Packed).U32(e.Size).U16(static_cast<uint32_t>(e.Name.size()));
        r.U16(0).U16(0).U16(0).U16(0).U32(0).U32(e.Offset).Text(e.Name);
        Put(r.Bytes().data(), r.Bytes().size());
    }
    const uint64_t size = written_ - start;
    TRecord end;
    end.U32(0x06054b50).U16(0).U16(0).U16(static_cast<uint32_t>(entries_.size()));
    end.U16(static_cast<uint32_t>(entries_.size())).U32(size).U32(start).U16(0);
    Put(end.Bytes().data(), end.Bytes().size());
    if (written_ > kZipLimit) Fail("文件超过4GB");
    // file_ is cleared first so the destructor never closes it twice, even when fclose fails and
    // raises.
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) Fail(std::strerror(errno));
}
