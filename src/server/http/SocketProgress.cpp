// The kernel's own tcp_info (linux/tcp.h) has the acknowledged bytes, which the C library's copy of the structure
// lacks; the two cannot be included together, so this file keeps to the kernel's.
#include "server/http/SocketProgress.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>

namespace svc {

// The acknowledged total comes from TCP_INFO and the bytes still held by the socket come from
// SIOCOUTQ. If either call fails, the result is empty.
std::optional<SocketProgress> ProgressOf(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    // A kernel whose tcp_info ends before tcpi_bytes_acked is refused. Otherwise the field would
    // stay zero from the initialiser and look like a reader that took nothing.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return std::nullopt;
    return SocketProgress{info.tcpi_bytes_acked, static_cast<size_t>(queued > 0 ? queued : 0)};
}

ReaderPace::ReaderPace(size_t bytes, std::chrono::milliseconds window, uint64_t acknowledged, Clock::time_point now)
    : bytes_(static_cast<double>(std::max<size_t>(bytes, 1))),
      window_(std::max(std::chrono::duration_cast<Clock::duration>(window), Clock::duration(1))),
      acknowledged_(acknowledged),
      lookedAt_(now),
      tookAt_(now) {}

bool ReaderPace::KeepsUp(const SocketProgress& progress, Clock::time_point now) {
    const double took = progress.acknowledged > acknowledged_ ? static_cast<double>(progress.acknowledged - acknowledged_) : 0;
    const double due = bytes_ * std::chrono::duration<double>(now - lookedAt_).count() /
                       std::chrono::duration<double>(window_).count();
    acknowledged_ = std::max(acknowledged_, progress.acknowledged);
    lookedAt_ = now;
    if (took > 0) tookAt_ = now;
    // Nothing queued means the reader has taken everything written so far, so it gets full credit
    // and its idle clock restarts.
    if (progress.queued == 0) {
        ahead_ = bytes_;
        tookAt_ = now;
        return true;
    }
    // Take 1000 bytes per 1 s window and a first look after 0.5 s with 300 taken and data still
    // queued. Then due = 500 and ahead_ = min(1000, 0 + 300 − 500) = −200. Because −200 ≥ −1000
    // and tookAt_ has just moved, the reader keeps up.
    ahead_ = std::min(bytes_, ahead_ + took - due);
    return ahead_ >= -bytes_ && now - tookAt_ < window_;
}

}  // namespace svc
