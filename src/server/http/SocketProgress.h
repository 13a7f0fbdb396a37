#pragma once
// What the other side of a TCP connection has taken of what was written to it, as the kernel counts it: the
// completion of a write says only that the kernel took the bytes, and it may hold megabytes for a slow reader.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace svc {

struct SocketProgress {
    uint64_t acknowledged = 0;   // bytes the other side has acknowledged since the connection began
    size_t queued = 0;           // bytes written to the socket and not acknowledged yet
};

// Empty when the kernel does not say (not a TCP socket, a kernel that does not count acknowledged bytes).
std::optional<SocketProgress> ProgressOf(int fd);

}  // namespace svc
