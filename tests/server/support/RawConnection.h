#pragma once
// Requests written byte for byte, as no ordinary client writes them (smuggling attempts, odd targets), over
// plain TCP or TLS, and a certificate for a test service on HTTPS.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace testkit {

// A self-signed certificate for 127.0.0.1, made by the openssl command in a folder of its own (removed with it).
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;
    bool Made() const { return made_; }   // false: no openssl command
    std::string Cert() const { return (dir_ / "cert.pem").string(); }
    std::string Key() const { return (dir_ / "key.pem").string(); }

private:
    std::filesystem::path dir_;
    bool made_ = false;
};

// A socket connected to a loopback port, -1 when it could not be. receiveBuffer: a fixed receive buffer of this
// size (a client that reads nothing then takes little of an answer).
int ConnectLoopback(int port, int receiveBuffer = 0);

// One connection to a loopback port; over TLS it takes any certificate.
class RawConnection {
public:
    RawConnection(int port, bool tls);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Open() const { return fd_ >= 0; }
    // Ends the connection with a reset, as a client that gives up does.
    void Reset();
    bool Send(std::string_view bytes);
    // Whether something (or the end of the stream) arrives within the wait.
    bool WaitForData(std::chrono::milliseconds wait);
    // Everything that arrives until the service closes the connection or the wait ends.
    std::string ReadUntilClosed(std::chrono::milliseconds wait = std::chrono::seconds(5));
    std::string Exchange(std::string_view request, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        Send(request);
        return ReadUntilClosed(wait);
    }

private:
    // Some bytes into buf: their count, 0 at the end of the stream, -1 when nothing came yet.
    long ReadSome(char* buf, size_t size);
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

}  // namespace testkit
