#pragma once
// The data web service on HTTP: POST <path> of every registered route on the data port, and the directory
// endpoint (DALURL_Login_GetWebHost under its own path) on the directory port.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/auth/LoginThrottle.h"
#include "server/auth/TokenStore.h"
#include "server/db/Database.h"
#include "server/http/HttpFront.h"
#include "server/http/Service.h"

namespace svc {

class UpdateRoutes;

struct ServiceSettings {
    std::string bindAddress = "127.0.0.1";   // loopback unless told otherwise
    int port = 8080;                         // 0: any free port
    int directoryPort = 9001;                // 0: any free port; -1: no directory endpoint
    std::string directoryPath = "/dress";
    std::string dataPath;                    // leading path of the data host's routes ("" or "/x")
    std::string webHost;                     // what the directory answers; empty: http(s)://127.0.0.1:<port><dataPath>
    std::string account = "测试账号";        // the account this service serves
    int threads = 0;                         // threads serving the sockets and calls; 0: twice the cores (at least 8)
    size_t maxBodyBytes = 64u << 20;
    int idleSeconds = 10;                    // a kept-alive connection without a request is closed
    int requestSeconds = 30;                 // whole-request deadline (slow senders)
    int tokenHours = 12;
    int priceType = 0;
    // Both set: the data and directory ports speak HTTPS with this certificate chain and key (PEM files).
    std::string certFile, keyFile;
    // Published update packages answered on the directory port ("" none), and the scheme, host and port under
    // which clients reach that port, for the package links (empty: this service's own address).
    std::string updatesDir, updatesUrl;
    bool Tls() const { return !certFile.empty() && !keyFile.empty(); }
    int Workers() const;
};

class HttpService {
public:
    HttpService(db::Database& database, ServiceSettings settings);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    Registry& routes() { return routes_; }
    ProcRegistry& procs() { return procs_; }
    auth::TokenStore& tokens() { return tokens_; }
    // Password guesses of the operators held back: the login and a user's own password change.
    auth::LoginThrottle& loginThrottle() { return loginThrottle_; }
    // Guesses of a member's consumption password, one budget per member on every route that checks it.
    auth::LoginThrottle& memberPasswordThrottle() { return memberPasswordThrottle_; }
    db::Database& database() { return database_; }
    const ServiceSettings& settings() const { return settings_; }
    // The account this service answers to, where it is known only once the store is open; before Start.
    void SetAccount(std::string account) { settings_.account = std::move(account); }

    // Binds both ports, so that they are this service's before a long start (migrations, the demo) begins;
    // std::runtime_error when a port cannot be bound. Calls wait for Start.
    void Bind();
    // Binds both ports, unless bound already, and serves on background threads.
    void Start();
    void Stop();
    int port() const { return port_; }
    int directoryPort() const { return directoryPort_; }
    std::string WebHost() const;

    // One data call as the HTTP handler runs it: path, body, Authorization header; the answer's body whole.
    Answer Handle(const std::string& path, const std::string& body, const std::string& authorization,
                  const std::string& peer = {});
    // One directory call (path below the directory path).
    Answer HandleDirectory(const std::string& path, const std::string& body);
    // The data host of an account other than this service's own (accounts made by the sign-up); empty when
    // there is no such account. Set before Start.
    void SetAccountLookup(std::function<std::string(const std::string& account)> lookup) { accountLookup_ = std::move(lookup); }

private:
    // The route of a path, or null with the refusal to answer.
    const RouteDef* Route(const std::string& rawPath, Answer& refusal) const;
    // A call judged from its header alone, before its body is read: refused when its route is unknown, it needs
    // a token and has none that is valid, or the token's operator holds none of the route's rights.
    std::optional<Answer> Admit(const std::string& rawPath, const std::string& authorization);
    // As Handle; a long reply's body comes from its source as it is sent.
    Answer Serve(FrontRequest& request);
    Answer Dispatch(const RouteDef& route, FrontRequest& request);

    db::Database& database_;
    ServiceSettings settings_;
    Registry routes_;
    ProcRegistry procs_;
    auth::TokenStore tokens_;
    auth::LoginThrottle loginThrottle_;
    auth::LoginThrottle memberPasswordThrottle_{auth::ShortSecretRules()};
    std::unique_ptr<HttpFront> front_;
    bool serving_ = false;
    std::unique_ptr<UpdateRoutes> updates_;
    std::function<std::string(const std::string&)> accountLookup_;
    int port_ = 0, directoryPort_ = -1;
};

// The built-in routes and procedures of the service (login, generic SQL and script routes, entities ...).
void RegisterAllRoutes(HttpService& service);

}  // namespace svc
