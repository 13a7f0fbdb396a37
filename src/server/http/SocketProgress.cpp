// The kernel's own tcp_info (linux/tcp.h) has the acknowledged bytes, which the C library's copy of the structure
// lacks; the two cannot be included together, so this file keeps to the kernel's.
#include "server/http/SocketProgress.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace svc {

std::optional<SocketProgress> ProgressOf(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return std::nullopt;
    return SocketProgress{info.tcpi_bytes_acked, static_cast<size_t>(queued > 0 ? queued : 0)};
}

}  // namespace svc
