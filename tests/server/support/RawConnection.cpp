/*
 * A raw loopback client for tests: TestCertificate makes a throwaway self-signed key pair with the
 * openssl command, and RawConnection sends exact bytes over plain TCP or an OpenSSL client
 * session. ReadSome gives plain and TLS reads one return convention, which WaitForData and
 * ReadUntilClosed build on to read a reply to its end without passing a deadline.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace testkit {

// The process id and the object's address keep the folder apart from those of other test processes
// and of other live instances.
TestCertificate::TestCertificate()
    : dir_(std::filesystem::temp_directory_path() / ("dumo-cert-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    std::filesystem::create_directories(dir_);
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + Key() + " -out " + Cert() + " >/dev/null 2>&1";
    // The command's output is discarded, so a failed or missing openssl shows only as Made() being
    // false.
    made_ = std::system(cmd.c_str()) == 0;
}

TestCertificate::~TestCertificate() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int ConnectLoopback(int port, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

RawConnection::RawConnection(int port, bool tls) : fd_(ConnectLoopback(port)) {
    if (fd_ < 0) return;
    // A read never blocks a test for ever, whatever the service does.
    timeval limit{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (!tls) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    ssl_ = ctx_ ? SSL_new(ctx_) : nullptr;
    // No verification is set up on the context, so any certificate passes. On failure fd_ becomes
    // -1 and Open() is false, while ssl_ and ctx_ are left for the destructor to free.
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1 || SSL_connect(ssl_) != 1) {
        ERR_clear_error();
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
}

void RawConnection::Reset() {
    if (fd_ < 0) return;
    // Linger on with a zero timeout makes close send a reset; the TLS session is freed without a
    // shutdown, so no close alert goes out first.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (ssl_) SSL_free(std::exchange(ssl_, nullptr));
    ::close(std::exchange(fd_, -1));
}

bool RawConnection::Send(std::string_view bytes) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        // SSL_write takes an int length, so TLS writes go in chunks of at most 1 MiB; MSG_NOSIGNAL
        // makes a peer that has closed an error rather than SIGPIPE.
        const long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)))
                            : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            ERR_clear_error();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RawConnection::WaitForData(std::chrono::milliseconds wait) {
    if (fd_ < 0) return false;
    // Bytes OpenSSL has already decrypted no longer show on the socket, so poll alone would miss
    // them.
    if (ssl_ && SSL_pending(ssl_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1;
}

long RawConnection::ReadSome(char* buf, size_t size) {
    if (!ssl_) {
        const ssize_t n = ::recv(fd_, buf, size, 0);
        // Any recv error, the receive timeout included, reads as end of stream.
        return n < 0 ? 0 : n;
    }
    const int n = SSL_read(ssl_, buf, static_cast<int>(size));
    if (n > 0) return n;
    const int error = SSL_get_error(ssl_, n);
    ERR_clear_error();
    // A record not whole yet (or a handshake message after the first) gives nothing for now.
    return error == SSL_ERROR_WANT_READ ? -1 : 0;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds wait) {
    std::string got;
    if (fd_ < 0) return got;
    const auto until = std::chrono::steady_clock::now() + wait;
    char buf[65536];
    // Polls in 50 ms slices; -1 loops on, and 0 ends the read before the deadline.
    while (std::chrono::steady_clock::now() < until) {
        if (!WaitForData(std::chrono::milliseconds(50))) continue;
        const long n = ReadSome(buf, sizeof buf);
        if (n == 0) break;
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

}  // namespace testkit
