// dumoserver: the data web service of one account, with its directory endpoint.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "core/IniFile.h"
#include "server/accounts/AccountService.h"
#include "server/accounts/ShopAccount.h"
#include "server/auth/Operators.h"
#include "server/db/Database.h"
#include "server/StopSignals.h"
#include "server/http/HttpService.h"

#include "server/demo/Demo.h"
#include "server/demo/DemoHistory.h"

namespace {

// Prints to stderr. main calls it for --help, returning 0, and after every UsageError, returning
// 1.
void Usage() {
    std::cerr << "usage: dumoserver --data DIR [--db postgresql://...] [--port N] [--directory-port N]\n"
                 "                  [--demo[=small|large]] [--demo-password P] [--admin-password P] [--account NAME]\n"
                 "                  [--bind ADDR]\n"
                 "                  [--cert CHAIN.pem --key KEY.pem]   (HTTPS on both ports)\n"
                 "                  [--updates DIR]   (published update packages, answered on the directory port)\n"
                 "                  [--accounts-port N --smtp smtp://HOST:PORT --smtp-from ADDR]   (account sign-up)\n"
                 "settings file (optional): DIR/dumoserver.ini, section [server]: port, directory-port,\n"
                 "  directory-path, data-path, webhost, account, threads, idle-seconds,\n"
                 "  request-seconds, statement-seconds, reply-megabytes, token-hours, price-type, bind, cert, key,\n"
                 "  updates, updates-url (scheme, host and port of the directory port as clients reach it),\n"
                 "  accounts-port, accounts-path, smtp, smtp-from, smtp-user, smtp-password (or DUMO_SMTP_PASSWORD),\n"
                 "  accounts-max (100), accounts-per-address-hour (3), signup-mails-per-email-hour (3),\n"
                 "  signup-mails-per-address-hour (5),\n"
                 "  admin-password (or the environment variable DUMO_ADMIN_PASSWORD)\n"
                 "--account NAME (or account in the settings file) names the shop's account, the name its users log in\n"
                 "  with; it is kept with the data, so it is given once, at the first start (given again, it renames\n"
                 "  the account); without it the account is called 测试账号\n";
}

// A command line that cannot be what was meant: answered with the usage text. Any other failure at start
// (a data folder that cannot be written, a port in use) is told alone.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole text must parse as a decimal integer. A partial parse such as "80x", where stoi uses 2
// of 3 characters, or text that is not a number throws a UsageError naming the option. No range is
// checked here, so a negative value passes.
int PortArg(const std::string& text, const char* name) {
    try {
        size_t used = 0;
        const int port = std::stoi(text, &used);
        if (used == text.size()) return port;
    } catch (const std::exception&) {
    }
    throw UsageError(std::string(name) + " needs a number, not " + text);
}

// Matches either "name value", which consumes the next argument and advances i, or "name=value".
// Anything else returns false so that main can try the next name. A bare name as the last argument
// throws. Because the "=" form is matched as a prefix including the "=", "--smtp-from=x" never
// matches "--smtp".
bool Arg(const std::string& a, const char* name, std::string& value, int& i, int argc, char** argv) {
    const std::string n = name;
    if (a == n) {
        if (i + 1 >= argc) throw UsageError(n + " needs a value");
        value = argv[++i];
        return true;
    }
    if (a.rfind(n + "=", 0) == 0) {
        value = a.substr(n.size() + 1);
        return true;
    }
    return false;
}

// A step of the start, and what a stop during it leaves behind for the next start.
struct StartStep {
    const char* doing;
    const char* leaves;
};
// Each step pairs the text shown while it runs with what a stop during it leaves behind. main
// prints both when a stop ends the start.
constexpr StartStep kMigrating{"migrating the store", "the migration was rolled back and runs again at the next start"};
constexpr StartStep kMakingDemo{"making the demo", "the demo was discarded whole; the next start with --demo makes it anew"};
constexpr StartStep kMakingHistory{"making the demo's history",
                                   "the demo's history was discarded (its users, goods and members are kept); the next "
                                   "start with --demo makes it"};
constexpr StartStep kStarting{"starting", "nothing was left half-made"};

}  // namespace

// Arguments are read first, then the settings file under the data folder, with the command line
// taking precedence. Next come the database, the services and the bound ports. The migration, the
// demo and the naming of the account run while a stop is watched. Only after all of that do the
// services start, and then main waits for a stop signal.
int main(int argc, char** argv) {
    // Before any other thread starts, so that every thread inherits the blocked signals.
    svc::StopSignals stop;
    // An empty string means the option was not given; each one falls back later to the settings
    // file or to the default held in the settings structs.
    std::string dataDir, pgUrl, port, dirPort, demo, demoPassword, adminPassword, account, bind, cert, key, updates;
    std::string accountsPort, smtp, smtpFrom;
    bool wantDemo = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // A bare --demo selects the small demo. The next line therefore only ever sees the
            // "--demo=VALUE" form, whose value is taken as given.
            if (a == "--demo") { wantDemo = true; demo = "small"; continue; }
            if (Arg(a, "--demo", demo, i, argc, argv)) { wantDemo = true; continue; }
            if (Arg(a, "--data", dataDir, i, argc, argv) || Arg(a, "--db", pgUrl, i, argc, argv) ||
                Arg(a, "--port", port, i, argc, argv) || Arg(a, "--directory-port", dirPort, i, argc, argv) ||
                Arg(a, "--demo-password", demoPassword, i, argc, argv) ||
                Arg(a, "--admin-password", adminPassword, i, argc, argv) || Arg(a, "--account", account, i, argc, argv) ||
                Arg(a, "--bind", bind, i, argc, argv) ||
                Arg(a, "--cert", cert, i, argc, argv) || Arg(a, "--key", key, i, argc, argv) ||
                Arg(a, "--updates", updates, i, argc, argv) || Arg(a, "--accounts-port", accountsPort, i, argc, argv) ||
                Arg(a, "--smtp", smtp, i, argc, argv) || Arg(a, "--smtp-from", smtpFrom, i, argc, argv))
                continue;
            // --help prints the usage and returns 0 as soon as it is reached, so arguments after
            // it are never read.
            if (a == "--help" || a == "-h") { Usage(); return 0; }
            throw UsageError("unknown argument " + a);
        }
        // These checks come before the settings file is read, because that file's path is built
        // from the data folder.
        if (dataDir.empty()) throw UsageError("--data DIR is required");
        if (wantDemo && demoPassword.empty()) throw UsageError("--demo needs --demo-password P");

        svc::ServiceSettings s;
        const TIniFile ini(dataDir + "/dumoserver.ini");
        // Each read passes the field's current value as its fallback, so a key the file lacks
        // keeps the struct's default.
        s.port = ini.ReadInteger("server", "port", s.port);
        s.directoryPort = ini.ReadInteger("server", "directory-port", s.directoryPort);
        s.directoryPath = ini.ReadString("server", "directory-path", s.directoryPath);
        s.dataPath = ini.ReadString("server", "data-path", s.dataPath);
        s.webHost = ini.ReadString("server", "webhost", s.webHost);
        s.threads = ini.ReadInteger("server", "threads", s.threads);
        s.idleSeconds = ini.ReadInteger("server", "idle-seconds", s.idleSeconds);
        s.requestSeconds = ini.ReadInteger("server", "request-seconds", s.requestSeconds);
        s.tokenHours = ini.ReadInteger("server", "token-hours", s.tokenHours);
        s.priceType = ini.ReadInteger("server", "price-type", s.priceType);
        s.bindAddress = ini.ReadString("server", "bind", s.bindAddress);
        // For cert, key and updates the file is read only when the option was absent. Port,
        // directory port and bind are read from the file first and then overwritten below when
        // given on the command line.
        s.certFile = cert.empty() ? ini.ReadString("server", "cert", "") : cert;
        s.keyFile = key.empty() ? ini.ReadString("server", "key", "") : key;
        s.updatesDir = updates.empty() ? ini.ReadString("server", "updates", "") : updates;
        s.updatesUrl = ini.ReadString("server", "updates-url", "");
        if (!port.empty()) s.port = PortArg(port, "--port");
        if (!dirPort.empty()) s.directoryPort = PortArg(dirPort, "--directory-port");
        if (!bind.empty()) s.bindAddress = bind;
        // The admin password is taken from the command line, then the settings file, then
        // DUMO_ADMIN_PASSWORD. If all three are empty, the account is not opened further down.
        if (adminPassword.empty()) adminPassword = ini.ReadString("server", "admin-password", "");
        if (adminPassword.empty()) {
            if (const char* env = std::getenv("DUMO_ADMIN_PASSWORD")) adminPassword = env;
        }

        // The database is opened only after threads has been read, because s.Workers() feeds its
        // third argument.
        std::unique_ptr<db::Database> database = db::OpenDatabase(dataDir, pgUrl, s.Workers() + 8);
        db::ClientLimits limits;
        // The default is offered in whole seconds and scaled back. For example, a default of 30000
        // ms offers 30 and, if the file has no key, yields 30000 again.
        limits.statementMs = 1000 * ini.ReadInteger("server", "statement-seconds", limits.statementMs / 1000);
        // Likewise in megabytes: the default is shifted right by 20 to offer a count, and the
        // result is shifted back, so a file value of 64 gives 64 << 20 = 67108864 bytes.
        limits.maxReplyBytes = static_cast<size_t>(ini.ReadInteger("server", "reply-megabytes",
                                                                   static_cast<int>(limits.maxReplyBytes >> 20))) << 20;
        database->SetClientLimits(limits);
        svc::HttpService service(*database, s);
        svc::RegisterAllRoutes(service);
        std::unique_ptr<accounts::AccountService> signup;
        // The command line takes precedence over the settings file, and -1 is used when neither
        // gives a port. Only a value of 0 or more turns the sign-up service on.
        const int signupPort = accountsPort.empty() ? ini.ReadInteger("server", "accounts-port", -1)
                                                    : PortArg(accountsPort, "--accounts-port");
        if (signupPort >= 0) {
            accounts::AccountServiceSettings a;
            a.dataDir = dataDir;
            a.bindAddress = s.bindAddress;
            a.port = signupPort;
            a.path = ini.ReadString("server", "accounts-path", a.path);
            a.certFile = s.certFile;
            a.keyFile = s.keyFile;
            // This is the account name as known now. It is replaced at 440 once the stored name
            // has been resolved.
            a.mainAccount = s.account;
            a.mail.url = smtp.empty() ? ini.ReadString("server", "smtp", "") : smtp;
            a.mail.from = smtpFrom.empty() ? ini.ReadString("server", "smtp-from", "") : smtpFrom;
            a.mail.user = ini.ReadString("server", "smtp-user", "");
            a.mail.password = ini.ReadString("server", "smtp-password", "");
            a.maxAccounts = ini.ReadInteger("server", "accounts-max", a.maxAccounts);
            a.accountsPerAddressHour = ini.ReadInteger("server", "accounts-per-address-hour", a.accountsPerAddressHour);
            a.mailsPerEmailHour = ini.ReadInteger("server", "signup-mails-per-email-hour", a.mailsPerEmailHour);
            a.mailsPerAddressHour = ini.ReadInteger("server", "signup-mails-per-address-hour", a.mailsPerAddressHour);
            // The SMTP password comes from the settings file, then DUMO_SMTP_PASSWORD.
            if (a.mail.password.empty())
                if (const char* env = std::getenv("DUMO_SMTP_PASSWORD")) a.mail.password = env;
            // A mail URL and sender are required only when the sign-up service is on. This is a
            // UsageError, so the usage text follows the message.
            if (a.mail.url.empty() || a.mail.from.empty())
                throw UsageError("the account service needs --smtp URL and --smtp-from ADDR");
            signup = std::make_unique<accounts::AccountService>(*database, a);
            // The lambda holds a reference to the unique_ptr local to main and reads it at each
            // call. That local outlives both services, which are stopped before main returns.
            service.SetAccountLookup([&signup](const std::string& name) { return signup->WebHost(name); });
        }
        // The ports are taken before the long work of a start (migrations, the demo): a port another program
        // holds ends the start at once, not after it.
        service.Bind();
        // The sign-up port is bound after the data ports, so a clash on either ends the start
        // before any migration runs.
        if (signup) signup->Bind();

        // A stop asked meanwhile ends the start at its next statement; what the step under way wrote is rolled
        // back, and the next start does it again.
        const StartStep* step = &kMigrating;
        // The calls at 418–419 are undone at 449–450, which brackets exactly the work a stop may
        // cut short.
        stop.Watch(database.get());
        database->SetStarting(true);
        try {
            database->Migrate();
            if (wantDemo) {
                // The large demo takes minutes: the start says what it is doing meanwhile.
                const auto saySteps = [&step] { std::cout << "dumoserver: " << step->doing << "..." << std::endl; };
                step = &kMakingDemo;
                // Seed reports whether it made the demo on this start. If history is made while
                // this is false, an earlier start must have stopped after the demo and before its
                // history, which is the case kMakingHistory describes.
                const bool madeNow = demo::Seed(*database, demo, demoPassword, saySteps);
                step = &kMakingHistory;
                const demo::HistoryCounts made = demo::SeedHistory(*database, demo, saySteps);
                if (made.documents && !madeNow)
                    std::cout << "dumoserver: the demo an earlier start left without its history is finished\n";
                if (made.documents)
                    std::cout << "demo history: " << made.stores << " stores, " << made.sales << " sales with "
                              << made.saleLines << " lines, " << made.documents << " documents\n";
            }
            step = &kStarting;
            // One connection serves the account name, the admin account and the check that
            // follows.
            auto c = database->Acquire();
            if (account.empty()) account = ini.ReadString("server", "account", "");
            // The name given on the command line, or else in the settings file, is passed together
            // with the current default. The result becomes the name used by both services.
            s.account = accounts::ServiceAccountName(*c, account, s.account);
            service.SetAccount(s.account);
            if (signup) signup->SetMainAccount(s.account);
            // OpenAccount's true result leads to the "created user" message; when it is false,
            // nothing is printed.
            if (!adminPassword.empty() && accounts::OpenAccount(*c, adminPassword))
                std::cout << "created user " << auth::kAdminName << " of the account " << s.account << "\n";
            // The admin user is looked up whether or not a password was given. Its absence only
            // produces a warning and the start goes on.
            if (c->Query("select OperatorID from operator where cUserName = @n", {{"@n", Value(auth::kAdminName)}}).rows.empty())
                std::cerr << "dumoserver: there is no user " << auth::kAdminName
                          << " yet: start once with --admin-password P (or DUMO_ADMIN_PASSWORD) to create it\n";
        } catch (const std::exception&) {
            // A failure is swallowed only when a stop was asked, so a statement cut off by the
            // stop leads to the step message below instead of an error. Any other failure reaches
            // the outer handlers.
            if (!stop.Asked()) throw;
        }
        // These calls run both after a normal start and after a swallowed failure. A rethrown
        // failure skips them and leaves main.
        database->SetStarting(false);
        stop.Watch(nullptr);
        // For example, a stop during the demo prints "stopped while making the demo; the demo was
        // discarded whole; ..." and returns 0.
        if (stop.Asked()) {
            std::cout << "dumoserver: stopped while " << step->doing << "; " << step->leaves << std::endl;
            return 0;
        }
        // The services start only once every start step has finished, with the sign-up service
        // first.
        if (signup) signup->Start();
        service.Start();
        std::cout << "dumoserver: data host " << service.WebHost() << " (" << s.bindAddress << ":" << service.port() << ")";
        if (service.directoryPort() >= 0)
            std::cout << ", directory " << (s.Tls() ? "https" : "http") << "://" << s.bindAddress << ":" << service.directoryPort() << s.directoryPath;
        if (!s.updatesDir.empty()) std::cout << ", updates from " << s.updatesDir;
        if (signup)
            std::cout << ", account service " << (s.Tls() ? "https" : "http") << "://" << s.bindAddress << ":" << signup->port()
                      << ini.ReadString("server", "accounts-path", "/dressbe");
        std::cout << "\n";
        std::cout << "dumoserver: account " << s.account << " (the name its users log in with)\n";
        if (wantDemo) std::cout << demo::LoginHint() << "\n";
        std::cout.flush();
        // Blocks until a stop signal arrives. The signals were blocked before any thread started,
        // so only this wait receives them.
        stop.Wait();
        std::cout << "dumoserver: stopping" << std::endl;
        // The calls still running are cut short at their statements (Stop). One that the storage cannot stop, a
        // long computation of its own, does not hold the stop up: past a few seconds the process ends without it,
        // and its transaction, never committed, is rolled back by the storage.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            std::fputs("dumoserver: calls still running did not end; stopped without them\n", stderr);
            std::_Exit(1);
        }).detach();
        // The sign-up service stops first, the reverse of the order in which the services started.
        if (signup) signup->Stop();
        service.Stop();
        return 0;
    } catch (const UsageError& e) {
        std::cerr << "dumoserver: " << e.what() << "\n";
        Usage();
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "dumoserver: " << e.what() << "\n";
        return 1;
    }
}
