#pragma once
// What the other side of a TCP connection has taken of what was written to it, as the kernel counts it: the
// completion of a write says only that the kernel took the bytes, and it may hold megabytes for a slow reader.
#include <chrono>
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

// Whether the reader of a long answer keeps up with the floor of `bytes` per `window`. A reader's side acknowledges
// in lumps (its kernel opens the window again only once much of its buffer has been read), so a reader above the
// floor may take a little less than `bytes` in one window and much more in the next: what it took counts against
// the floor over the whole answer, its credit held to one window's worth so that a fast start does not carry a
// trickle. It falls behind when it is a window's worth below the floor, or has taken nothing for a whole window
// (a reader that stopped is cut after a window, however fast it was before). A reader that has taken all that was
// written waits for the answer, not the other way round.
class ReaderPace {
public:
    using Clock = std::chrono::steady_clock;
    ReaderPace(size_t bytes, std::chrono::milliseconds window, uint64_t acknowledged, Clock::time_point now);
    // False once the reader has fallen behind.
    bool KeepsUp(const SocketProgress& progress, Clock::time_point now);

private:
    double bytes_;
    Clock::duration window_;
    double ahead_ = 0;   // bytes taken beyond the floor since the answer began (below 0: behind it)
    uint64_t acknowledged_;
    Clock::time_point lookedAt_, tookAt_;
};

}  // namespace svc
