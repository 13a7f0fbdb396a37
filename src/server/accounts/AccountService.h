#pragma once
// The account service of the sign-up: a session with a picture code, an e-mail code sent by mail, and a new
// account made with its own data host (an SQLite data folder under "accounts/" of the service's folder and a
// data port of its own), its built-in user "管理员" and a password that only the mail carries. The directory
// endpoint finds the data hosts of these accounts through WebHost.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/accounts/Mailer.h"
#include "server/db/Database.h"
#include "server/http/HttpFront.h"
#include "server/http/HttpService.h"

namespace accounts {

struct AccountServiceSettings {
    std::string dataDir;                 // the service's folder; new accounts go to dataDir/accounts/<id>
    std::string bindAddress = "127.0.0.1";
    int port = 11481;                    // 0: any free port
    std::string path = "/dressbe";
    std::string certFile, keyFile;       // HTTPS on the account port and on the new data hosts
    std::string mainAccount;             // the account of the service itself: taken
    MailSettings mail;
    int hostThreads = 2;                 // threads of each new account's data host
    int captchaSeconds = 300;            // a picture code is good once, for this long
    int emailCodeSeconds = 1800;
    // What strangers may make: each account holds threads, descriptors and a port of this service.
    int maxAccounts = 100;               // accounts made here, at most
    int accountsPerAddressHour = 3;      // accounts made from one client address within an hour
    int mailsPerEmailHour = 3;           // e-mail codes sent to one mailbox within an hour
    int mailsPerAddressHour = 5;         // e-mail codes asked for from one client address within an hour
};

// Wrong tries after which an e-mail code is dead.
inline constexpr int kEmailCodeTries = 5;

class AccountService {
public:
    AccountService(db::Database& registry, AccountServiceSettings settings);
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // Binds the account port (std::runtime_error when it cannot be bound); calls wait for Start.
    void Bind();
    // Starts the data hosts of the accounts made before, then serves the account port (bound first if not yet).
    void Start();
    void Stop();
    int port() const { return port_; }
    // The account of the service itself, where it is known only once the store is open; before Start.
    void SetMainAccount(std::string account) { settings_.mainAccount = std::move(account); }
    // The data host of an account made here; empty when there is none.
    std::string WebHost(const std::string& account);
    // One call: path below the service path, request body, the client's address.
    svc::Answer Handle(const std::string& path, const std::string& body, const std::string& peer = {});

private:
    struct Host {
        std::unique_ptr<db::Database> database;
        std::unique_ptr<svc::HttpService> service;
    };
    std::unique_ptr<Host> OpenHost(int64_t accountId, const std::string& account, const std::string& adminPassword);
    svc::Reply Init(db::Connection& c);
    svc::Reply GetAccountId(db::Connection& c, const svc::Request& r);
    svc::Reply GetEmailCode(db::Connection& c, const svc::Request& r);
    svc::Reply InsertRegInfo(db::Connection& c, const svc::Request& r);
    int64_t AccountsMade(db::Connection& c);

    db::Database& registry_;
    AccountServiceSettings settings_;
    std::unique_ptr<svc::HttpFront> front_;
    int port_ = -1;
    std::mutex hostsMutex_;
    std::map<std::string, std::unique_ptr<Host>> hosts_;   // by account name
};

}  // namespace accounts
