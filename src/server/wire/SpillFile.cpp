/*
 * Keeps answer bytes in an unnamed temporary file. The constructor opens it. Append writes each
 * batch with pwrite at the current size and moves size_ only when the whole batch is written. Read
 * copies a range back with pread into the caller's string. Because both calls are positional, no
 * shared file offset moves, so a Read between Appends does not change where the next Append lands.
 * After one failed Append, the file refuses every later one.
 */
#include "server/wire/SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace wire {

namespace {

// An unset or empty TMPDIR falls back to /tmp.
std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

SpillFile::SpillFile() {
    const std::string dir = TempFolder();
#ifdef O_TMPFILE
    // O_TMPFILE opens a file with no name in the folder. Where the flag is not defined, this step
    // is skipped and fd_ stays -1.
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd_ >= 0) return;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path = dir + "/dumo-answer-XXXXXX";
    // mkostemp replaces the six X's in place, so the path buffer must be writable. If both
    // attempts fail, fd_ stays -1 and Open() is false.
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(path.c_str());
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SpillFile::Append(std::string_view bytes) {
    if (fd_ < 0 || refused_) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // Each retry writes at size_ + done, so a partial write resumes right after the bytes
        // already taken. EINTR retries without advancing.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // What was written of these bytes lies past the size and is never read; what was kept before stays.
            refused_ = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // For example, size_ 100 and 50 bytes written as 30 then 20 gives size_ 150.
    size_ += done;
    return true;
}

void SpillFile::Read(size_t offset, size_t bytes, std::string& out) const {
    const size_t at = out.size();
    out.resize(at + bytes);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, out.data() + at + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The string is cut back to its length before the call, so a failed read appends
            // nothing.
            out.resize(at);
            throw std::runtime_error("an answer kept in a temporary file could not be read back");
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace wire
