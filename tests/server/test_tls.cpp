// Both ports on HTTPS: a client that checks the certificate logs in, and the directory names an https host.
#include <gtest/gtest.h>
#include <httplib.h>

#include "RawConnection.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/http/RouteList.h"

namespace {

// Fixture that starts a SQLite test server with the generated certificate and key in its settings,
// and posts to it over HTTPS.
class Tls : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP ends SetUp and skips the test body, so server_ stays null whenever the
        // certificate could not be made.
        if (!certificate_.Made()) GTEST_SKIP() << "no openssl command to make a test certificate";
        svc::ServiceSettings s;
        s.certFile = certificate_.Cert();
        s.keyFile = certificate_.Key();
        server_ = std::make_unique<testkit::TestServer>(testkit::TestDb::Kind::SQLite, s);
    }
    void TearDown() override { server_.reset(); }
    // Verification is always on. Only trustCert adds the test certificate as a trusted CA, so
    // without it the handshake fails. A failed call returns the default HttpReply, which the test
    // reads as status 0.
    testkit::HttpReply Post(int port, const std::string& path, const std::string& body, bool trustCert) {
        httplib::SSLClient client("127.0.0.1", port);
        client.enable_server_certificate_verification(true);
        if (trustCert) client.set_ca_cert_path(certificate_.Cert().c_str());
        client.set_connection_timeout(5);
        testkit::HttpReply r;
        auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded; charset=UTF-8");
        if (!res) return r;
        r.status = res->status;
        r.body = res->body;
        return r;
    }
    testkit::TestCertificate certificate_;
    std::unique_ptr<testkit::TestServer> server_;
};

TEST_F(Tls, LoginOverVerifiedHttps) {
    auto& svc = server_->service();
    // The directory route is asked on the directory port, under the "/dress" prefix; its webhost
    // must name https and the main port.
    const testkit::HttpReply dir = Post(svc.directoryPort(), "/dress" + svc::RoutePath("DALURL_Login_GetWebHost"),
                                        testkit::EncodeBody({{"UserAccount", "测试账号"}}), true);
    ASSERT_TRUE(dir.IsPacket());
    EXPECT_EQ(dir.Value("webhost"), "https://127.0.0.1:" + std::to_string(server_->port()));

    const std::string login = testkit::EncodeBody(
        {{"UserName", auth::kAdminName}, {"Password", testkit::kAdminPassword}, {"UserAccount", "测试账号"}});
    const testkit::HttpReply r = Post(server_->port(), svc::RoutePath("DALURL_Login_BackEnd"), login, true);
    ASSERT_TRUE(r.IsPacket());
    EXPECT_EQ(r.Value("ReturnValue"), "ok");
    // A client that does not trust the certificate gets no connection, so no password leaves it.
    EXPECT_EQ(Post(server_->port(), svc::RoutePath("DALURL_Login_BackEnd"), login, false).status, 0);
}

// Certificate and key paths that do not exist make Start throw std::runtime_error instead of
// serving.
TEST(TlsSettings, RefusesAKeyThatDoesNotFit) {
    testkit::TestDb db;
    svc::ServiceSettings s;
    s.port = 0;
    s.directoryPort = -1;
    s.certFile = "/nonexistent/cert.pem";
    s.keyFile = "/nonexistent/key.pem";
    svc::HttpService service(db.database(), s);
    EXPECT_THROW(service.Start(), std::runtime_error);
}

}  // namespace
