// Account sign-up against a real dumoserver (directory and account service in this process) and a local SMTP
// sink: the picture code, the e-mail code read from the sink, the new account's first login with the password
// that only the mail carried, and the refusals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "FreshDatabase.h"
#include "core/AppPaths.h"
#include "core/Codec.h"
#include "core/Errors.h"
#include "gateway/BaseUrl.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "TestServer.h"
#include "server/accounts/AccountService.h"
#include "server/accounts/ShopAccount.h"
#include "server/procs/reports.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "tests/ui/support/FreePort.h"
#include "tests/ui/support/UiTestSupport.h"
#include "update/SignUp.h"
#include "shell/frmLogin.h"
#include "update/frmRegisterAccount.h"

// The sign-up client and the windows read the global environment through environ, and the SMTP
// sink is spawned with the same environment so that python3 finds its modules as the tests do.
extern char** environ;
namespace fs = std::filesystem;

namespace {


// Returns whether a TCP connection to the port on the loopback address succeeds. It is used only
// to poll for a freshly spawned server, and the socket is closed right after the attempt.
bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Debian's SMTP sink, writing every message it takes into a maildir.
class SmtpSink {
public:
    // The port is taken from FreePort before the child starts, so the URL is known before the sink
    // is listening. The maildir sits inside the temporary folder and goes away with the object.
    SmtpSink() : port_(FreePort())
    {
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        const std::string dir = folder_.path().toStdString() + "/mail";
        std::vector<std::string> args = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen,
                                         "-c", "aiosmtpd.handlers.Mailbox", dir};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv points into args, which must stay alive until posix_spawn has copied it. The path
        // is used as given, with no PATH lookup, so python3 must be at that path.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the SMTP sink");
        // Polls up to 600 times at 50 ms, about 30 seconds in all, until the sink accepts
        // connections. The first test to need mail then does not race the sink's start-up.
        for (int i = 0; i < 600 && !Accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SmtpSink()
    {
        // SIGTERM and then waitpid, so the child is reaped and its port released before the
        // temporary folder is deleted.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    // The decoded text bodies of the messages to an address, oldest first.
    std::vector<std::string> MailsTo(const std::string& address) const
    {
        // Pairs of write time and body. Sorting the pairs orders by time first and by body only on
        // a tie.
        std::vector<std::pair<fs::file_time_type, std::string>> found;
        const fs::path box = folder_.path().toStdString() + "/mail/new";
        std::error_code ec;
        // The error_code overload leaves the iterator empty when mail/new does not exist yet, so
        // an empty list comes back instead of an exception.
        for (const auto& e : fs::directory_iterator(box, ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            std::string text = s.str();
            // A message matches only on a To: header of exactly "<address>". A header that carries
            // a display name or a different spelling does not match.
            if (text.find("To: <" + address + ">") == std::string::npos)
                continue;
            // Headers end at the first blank line. CRLF is tried first, with 4 bytes skipped;
            // otherwise a bare LF pair is used, with 2 bytes skipped.
            size_t body = text.find("\r\n\r\n");
            size_t skip = 4;
            if (body == std::string::npos) {
                body = text.find("\n\n");
                skip = 2;
            }
            // The whole rest of the message is taken as one base64 text, so this assumes a
            // single-part body.
            found.emplace_back(e.last_write_time(), Base64Decode(text.substr(body + skip)));
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found)
            out.push_back(f.second);
        return out;
    }
    // Waits for the n-th message to the address and finds the pattern's first group in it.
    std::string WaitFor(const std::string& address, size_t n, const std::string& pattern) const
    {
        // n counts every mail to the address since the sink started, not only the new ones.
        // Callers therefore pass the earlier count plus one.
        for (int i = 0; i < 600; ++i) {
            const auto mails = MailsTo(address);
            if (mails.size() >= n) {
                std::smatch m;
                // Once the n-th mail exists, the answer is final: if the pattern has no match, the
                // result is empty at once, with no further waiting. Without a match within 30
                // seconds, the result is empty too.
                if (std::regex_search(mails[n - 1], m, std::regex(pattern)))
                    return m[1];
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

private:
    // Declared before port_ and pid_, so the folder exists before the constructor body builds the
    // maildir path into it.
    QTemporaryDir folder_;
    int port_;
    pid_t pid_ = 0;
};

// The provider's side: the main account's service with its directory, the account service beside it.
class Provider {
public:
    // One Provider serves the whole test program and is built on first use. The sink, the database
    // and both services therefore outlive every test, and mail and accounts pile up across tests.
    static Provider& Get()
    {
        static Provider p;
        return p;
    }
    // The port is read back from the running service, because it is configured with port 0.
    std::string AccountServiceUrl() const { return "http://127.0.0.1:" + std::to_string(accounts->port()) + "/dressbe"; }
    std::string DirectoryUrl() const { return "http://127.0.0.1:" + std::to_string(service->directoryPort()) + "/dress"; }
    // Reads the picture code for a session straight from the sign-up table, so a test can answer
    // it without reading the image. It returns an empty string when the session has no row, for
    // example after a successful registration.
    std::string Captcha(const std::string& sessionId)
    {
        auto rs = registry.Connect()->Query("SELECT Captcha FROM dumo_signup WHERE SessionId = @s", {{"s", Value(sessionId)}});
        return rs.rows.empty() ? std::string() : rs.rows[0][0].AsString();
    }
    // The query must return at least one row; the first column of that row is read as an integer.
    int64_t Count(const std::string& sql)
    {
        return registry.Connect()->Query(sql).rows[0][0].AsInteger();
    }
    // Builds settings for a further account service on the same database and data folder. It needs
    // service to exist already, because the main account name comes from its settings.
    accounts::AccountServiceSettings Settings(const std::string& mailUrl) const
    {
        accounts::AccountServiceSettings s;
        s.dataDir = data.path().toStdString();
        s.port = 0;
        // The new service is told the main account's name. The sign-up refusal for "测试账号" below
        // comes back as name taken, which relies on this.
        s.mainAccount = service->settings().account;
        s.mail.url = mailUrl;
        s.mail.from = "signup@dumo.test";
        // The tests of the whole sign-up all come from one address; the limits have tests of their own.
        s.maxAccounts = s.accountsPerAddressHour = s.mailsPerEmailHour = s.mailsPerAddressHour = 1000;
        return s;
    }

    // Members are built in declaration order, so the sink is listening and the data folder and
    // database exist before the constructor body starts the services.
    SmtpSink sink;
    QTemporaryDir data;
    // The database engine is chosen by whether DUMO_TEST_PG is set at all; its value is not read.
    testdb::FreshDatabase registry{std::getenv("DUMO_TEST_PG") ? "postgresql" : "sqlite"};
    std::unique_ptr<svc::HttpService> service;
    std::unique_ptr<accounts::AccountService> accounts;

private:
    // Both ports are 0, with the real ports read back later. The HttpService must be built before
    // Settings is called, since Settings reads its account name.
    Provider()
    {
        svc::ServiceSettings s;
        s.port = 0;
        s.directoryPort = 0;
        s.threads = 4;
        service = std::make_unique<svc::HttpService>(registry.database(), s);
        svc::RegisterAllRoutes(*service);
        accounts = std::make_unique<accounts::AccountService>(registry.database(), Settings(sink.Url()));
        // The directory resolves an account name through the account service's WebHost. The lambda
        // captures this, which stays valid because Provider is a function-local static.
        service->SetAccountLookup([this](const std::string& name) { return accounts->WebHost(name); });
        // The account service starts before the HTTP service, so the lookup target is running
        // before the directory can take requests.
        accounts->Start();
        service->Start();
    }
};

class SignUpTest : public ::testing::Test {
protected:
    // The program folder moves to a per-test temporary folder, so the settings written below land
    // there and not in the real installation. The previous folder is kept for TearDown.
    void SetUp() override
    {
        saved_ = ProgramFolder();
        SetProgramFolder(folder.path().toStdString() + "/");
        CurrentUser = TUserInfo();
        SetBaseUrl("");
        TTextConfig::SetStr("DirectoryUrl", Provider::Get().DirectoryUrl());
        // The providers here speak plain http on loopback, so http logins are switched on for the
        // client.
        TTextConfig::SetStr("AllowHttpLogin", "1");
        TTextConfig::SetStr("AccountServiceUrl", Provider::Get().AccountServiceUrl());
    }
    void TearDown() override
    {
        // The login and base URL that a test set are cleared before the program folder is put
        // back, so no token or host leaks into the next test.
        CurrentUser = TUserInfo();
        SetBaseUrl("");
        SetProgramFolder(saved_);
    }
    static void Fill(TfrmRegisterAccount& w, const QString& name, const QString& email)
    {
        w.edtAccountName->setText(name);
        // An 11-digit number, the length that CheckMobile accepts.
        w.edtMobile->setText("13800138000");
        w.edtEmail->setText(email);
    }
    // A session of the service with its e-mail code asked for and read from the sink.
    struct Session {
        std::string id, emailCode;
    };
    // Counts the mails already in the box first, because the shared sink keeps every earlier mail
    // to the same address; WaitFor then waits for exactly the next one. The picture code is read
    // from the database and sent with the request.
    Session EmailedSession(TSignUpClient& client, const std::string& email)
    {
        const size_t before = Provider::Get().sink.MailsTo(email).size();
        Session s{client.Init().SessionId, {}};
        EXPECT_EQ(client.GetEmailCode(s.id, email, Provider::Get().Captcha(s.id)).ReturnValue, "ok");
        s.emailCode = Provider::Get().sink.WaitFor(email, before + 1, "([0-9]{6})");
        return s;
    }

    QTemporaryDir folder;
    TBoxRecorder boxes;

private:
    std::string saved_;
};

}  // namespace

TEST(SignUpChecks, LengthsFollowTheirRules)
{
    // True only when the check throws EDumoError. Any other exception escapes and fails the test.
    auto refused = [](void (*check)(const std::string&), const std::string& text) {
        try {
            check(text);
            return false;
        } catch (const EDumoError&) {
            return true;
        }
    };
    // Boundary pairs: each length rule is tested one below or above its limit next to a value that
    // passes.
    const struct {
        void (*check)(const std::string&);
        const char* text;
        bool refused;
    } cases[] = {
        {CheckAccountNameLength, "两个", true},                   // 4 GBK bytes
        {CheckAccountNameLength, "一二三四五六七八九十", false},  // 20 GBK bytes
        {CheckAccountNameLength, "一二三四五六七八九十A", true},  // 21
        {CheckAccountNameLength, "shop1", false},
        {CheckMobile, "1380013800", true},
        {CheckMobile, "138001380001", true},
        {CheckMobile, "13800138000", false},
        {CheckEmail, "a@b.c", false},
        {CheckEmail, "ab.cd", true},
        {CheckEmail, "a@bc", true},
        {CheckEmail, "abcdefghijklmnopqrstuvwxyz@b.cn", true},   // 31 characters
        {CheckPictureCode, "1234", true},
        {CheckPictureCode, "12345", false},
        {CheckEmailCode, "12345", true},
        {CheckEmailCode, "123456", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refused(c.check, c.text), c.refused) << c.text;
}

TEST_F(SignUpTest, LoginWindowOpensTheSignUpWindowWithAPictureCode)
{
    TfrmLogin login;
    login.show();
    ASSERT_TRUE(login.btnReg->isVisible());
    bool opened = false;
    // WhenModal sets the checks to run once the dialog is shown modally. reject() closes it, so
    // that btnReg->click() below returns.
    WhenModal<TfrmRegisterAccount>([&](TfrmRegisterAccount& w) {
        opened = true;
        EXPECT_EQ(w.windowTitle(), "注册新账号");
        EXPECT_FALSE(w.SessionId.empty());
        EXPECT_FALSE(w.Image1->pixmap().isNull());
        // The picture code image arrives already drawn when the window opens, 160 pixels wide.
        EXPECT_EQ(w.Image1->pixmap().width(), 160);
        // Screenshots are taken only when DUMO_SCREENSHOT_DIR is set, with sample data filled in
        // first.
        if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) {
            w.edtAccountName->setText("新开的服装店");
            w.edtMobile->setText("13800138000");
            w.edtEmail->setText("newshop@example.test");
            w.grab().save(QString(dir) + "/frmRegisterAccount.png");
            login.grab().save(QString(dir) + "/frmLogin-signup.png");
        }
        w.reject();
    });
    login.btnReg->click();
    EXPECT_TRUE(opened);
}

TEST_F(SignUpTest, FromPictureCodeToTheFirstLoginOfTheNewAccount)
{
    const std::string email = "newshop@example.test";
    const std::string account = "新开的服装店A";
    // The window gets the account service URL directly. FormCreate opens the session, which gives
    // SessionId and the first picture.
    TfrmRegisterAccount w(AccountServiceUrl());
    w.FormCreate();
    Fill(w, QString::fromStdString(account), QString::fromStdString(email));
    // The picture code goes with the request for the mail, and stays good for the registration.
    w.edtValidateCode->setText(QString::fromStdString(Provider::Get().Captcha(w.SessionId)));
    w.btnGetEmailCode->click();
    // The click must show exactly one message box. A refusal would show a different text and would
    // leave the button enabled.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kEmailCodeSent});
    EXPECT_FALSE(w.btnGetEmailCode->isEnabled());
    EXPECT_TRUE(w.Timer1->isActive());
    const std::string code = Provider::Get().sink.WaitFor(email, 1, "([0-9]{6})");
    ASSERT_EQ(code.size(), 6u);

    w.edtEmailCode->setText(QString::fromStdString(code));
    w.btnRegister->click();
    // On failure, the last message box text is shown, which carries the service's refusal.
    ASSERT_EQ(w.result(), QDialog::Accepted) << (boxes.Texts().empty() ? "" : boxes.Texts().back());
    // rfind with position 0 checks for a prefix. The success text starts with kSignUpSucceeded and
    // may go on with more details.
    EXPECT_EQ(boxes.Texts().back().rfind(kSignUpSucceeded, 0), 0u);

    // The second mail to the address carries the password after "密码：". A 12-character alphanumeric
    // password is expected.
    const std::string password = Provider::Get().sink.WaitFor(email, 2, "密码：([A-Za-z0-9]+)");
    ASSERT_EQ(password.size(), 12u);
    // Nothing of the session is left, and the account is kept with its data.
    EXPECT_EQ(Provider::Get().Count("SELECT count(*) FROM dumo_signup WHERE SessionId = '" + w.SessionId + "'"), 0);
    auto row = Provider::Get().registry.Connect()->Query(
        "SELECT Mobile, Email FROM dumo_account WHERE AccountName = @n", {{"n", Value(account)}});
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0].AsString(), "13800138000");
    EXPECT_EQ(row.rows[0][1].AsString(), email);

    // The password went by mail only: the new account keeps a digest of it.
    const int64_t id = row.rows.empty() ? 0 : Provider::Get().registry.Connect()->Query(
        "SELECT AccountId FROM dumo_account WHERE AccountName = @n", {{"n", Value(account)}}).rows[0][0].AsInteger();
    {
        // Each account has its own database under accounts/<AccountId> in the service's data
        // folder.
        auto data = db::OpenDatabase(Provider::Get().data.path().toStdString() + "/accounts/" + std::to_string(id), {}, 2);
        auto admin = data->Acquire()->Query("SELECT cPassword FROM operator WHERE cUserName = '管理员'");
        ASSERT_EQ(admin.rows.size(), 1u);
        // Two checks: the stored value must not contain the mailed password, and it must start
        // with an argon2id digest prefix.
        EXPECT_EQ(admin.rows[0][0].AsString().find(password), std::string::npos);
        EXPECT_EQ(admin.rows[0][0].AsString().rfind("$argon2id$", 0), 0u);
        // It starts as every new account does: the starter templates with the till's ticket, and a card kind.
        auto c = data->Acquire();
        EXPECT_EQ(c->Query("SELECT COUNT(*) FROM report").rows[0][0].AsInteger(),
                  static_cast<int64_t>(procs::StarterReports().size()));
        EXPECT_EQ(c->Query("SELECT COUNT(*) FROM report WHERE IsDefaultTicket = 1").rows[0][0].AsInteger(), 1);
        const auto banks = c->Query("SELECT cBankName FROM bank");
        ASSERT_EQ(banks.rows.size(), 1u);
        EXPECT_EQ(banks.rows[0][0].AsString(), accounts::kStarterCardKind);
    }
    // The login uses the mailed password, the new account name and the built-in 管理员 user. The same
    // login with one extra character must fail.
    ASSERT_TRUE(CurrentUser.Login("管理员", password, account));
    EXPECT_FALSE(CurrentUser.Token.empty());
    EXPECT_EQ(CurrentUser.UserName, "管理员");
    EXPECT_FALSE(CurrentUser.Login("管理员", password + "x", account));
}

// Row of the e-mail code button: the countdown follows only a code really sent.
TEST_F(SignUpTest, EmailCodeButtonWaitsForTheServiceAndCountsDown)
{
    // The mail URL points at a port with nothing listening, so the service starts but sending the
    // code fails. It shares the database, so the session and the picture code read through
    // Provider are valid.
    accounts::AccountService broken(Provider::Get().registry.database(),
                                    Provider::Get().Settings("smtp://127.0.0.1:" + std::to_string(FreePort())));
    broken.Start();
    TfrmRegisterAccount w("http://127.0.0.1:" + std::to_string(broken.port()) + "/dressbe");
    w.FormCreate();
    Fill(w, "shop-countdown", "count@example.test");
    w.edtValidateCode->setText(QString::fromStdString(Provider::Get().Captcha(w.SessionId)));
    w.btnGetEmailCode->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"邮件发送失败，请稍后重试！"});
    EXPECT_TRUE(w.btnGetEmailCode->isEnabled());
    EXPECT_FALSE(w.Timer1->isActive());
    // Stopped by hand before the second window starts, since the service is a local object.
    broken.Stop();

    TfrmRegisterAccount ok(AccountServiceUrl());
    ok.FormCreate();
    Fill(ok, "shop-countdown", "count@example.test");
    ok.edtValidateCode->setText(QString::fromStdString(Provider::Get().Captcha(ok.SessionId)));
    ok.btnGetEmailCode->click();
    ASSERT_TRUE(ok.Timer1->isActive());
    // Ticks are driven by calling Timer1Timer directly instead of waiting, so the countdown is
    // checked without real seconds passing.
    ok.Timer1Timer();
    // After one tick the button shows one second less than the full time.
    EXPECT_EQ(ok.btnGetEmailCode->text(), "179秒");
    // With the single tick above, the timer has ticked kEmailCodeSeconds times in all. The button
    // text and enabled state are then back, and the timer has stopped.
    for (int i = 1; i < kEmailCodeSeconds; ++i)
        ok.Timer1Timer();
    EXPECT_EQ(ok.btnGetEmailCode->text(), "发验证码到邮箱");
    EXPECT_TRUE(ok.btnGetEmailCode->isEnabled());
    EXPECT_FALSE(ok.Timer1->isActive());
}

TEST_F(SignUpTest, RefusalsCreateNothing)
{
    TSignUpClient client(AccountServiceUrl());
    const int64_t accountsBefore = Provider::Get().Count("SELECT count(*) FROM dumo_account");

    // A wrong picture code uses the code up: the right one no longer passes, the reply brings a new picture.
    Session s = EmailedSession(client, "refusals@example.test");
    const std::string captcha = Provider::Get().Captcha(s.id);
    // Picks a wrong code that surely differs from the real one: 11111 when the real code is 00000,
    // otherwise 00000.
    auto reply = client.InsertRegInfo(s.id, "refused-shop", "13800138000", captcha == "00000" ? "11111" : "00000",
                                      "refusals@example.test", s.emailCode);
    EXPECT_EQ(reply.ReturnValue, "图片验证码错误，请重新输入！");
    EXPECT_FALSE(reply.Picture.empty());
    // The real code that was answered before now fails too, because the wrong try used it up.
    reply = client.InsertRegInfo(s.id, "refused-shop", "13800138000", captcha, "refusals@example.test", s.emailCode);
    EXPECT_EQ(reply.ReturnValue, "图片验证码错误，请重新输入！");

    struct Case {
        const char* what;
        std::string name, email, emailCode;
        bool expireCaptcha;
        std::string expected;
    } cases[] = {
        {"a wrong e-mail code", "refused-shop", "refusals@example.test", s.emailCode == "000000" ? "111111" : "000000",
         false, "邮箱验证码错误或已过期，请重新获取！"},
        {"the code sent to another address", "refused-shop", "other@example.test", s.emailCode, false,
         "邮箱验证码错误或已过期，请重新获取！"},
        {"the service's own account name", "测试账号", "refusals@example.test", s.emailCode, false,
         AccountTakenText("测试账号")},
        {"a name with a blank", "refused shop", "refusals@example.test", s.emailCode, false,
         "账号名称可以使用汉字，不能有空格！"},
        {"a name with a right-to-left mark", "refused\u200Fshop", "refusals@example.test", s.emailCode, false,
         "账号名含有控制字符或不显示的字符（U+200F），请换一个账号名！"},
        {"a name with a zero-width space", "\u200Brefused", "refusals@example.test", s.emailCode, false,
         "账号名含有控制字符或不显示的字符（U+200B），请换一个账号名！"},
        {"an expired picture code", "refused-shop", "refusals@example.test", s.emailCode, true,
         "图片验证码错误，请重新输入！"},
    };
    for (const Case& c : cases) {
        // The expiry is forced by setting CaptchaExpires to 0 in the table rather than waiting.
        if (c.expireCaptcha)
            Provider::Get().registry.Connect()->Execute("UPDATE dumo_signup SET CaptchaExpires = 0 WHERE SessionId = @s",
                                                        {{"s", Value(s.id)}});
        reply = client.InsertRegInfo(s.id, c.name, "13800138000", Provider::Get().Captcha(s.id), c.email, c.emailCode);
        EXPECT_EQ(reply.ReturnValue, c.expected) << c.what;
    }
    // Shows that 测试账号 exists as the main account, so its refusal is about a taken name and not
    // about its characters.
    EXPECT_GT(client.GetAccountId("测试账号"), 0);
    EXPECT_EQ(Provider::Get().Count("SELECT count(*) FROM dumo_account"), accountsBefore);

    // A code that made an account cannot make a second one, and the name made is taken from then on.
    reply = client.InsertRegInfo(s.id, "reused-shop1", "13800138000", Provider::Get().Captcha(s.id),
                                 "refusals@example.test", s.emailCode);
    // The session that took all the refusals above still registers, which shows that wrong tries
    // on other fields did not spend the e-mail code.
    ASSERT_EQ(reply.ReturnValue, "ok");
    reply = client.InsertRegInfo(s.id, "reused-shop2", "13800138000", Provider::Get().Captcha(s.id),
                                 "refusals@example.test", s.emailCode);
    // The session is gone after a successful registration, so the same e-mail code cannot make a
    // second account.
    EXPECT_EQ(reply.ReturnValue, "注册信息已过期，请关闭窗口后重新打开注册！");
    EXPECT_GT(client.GetAccountId("reused-shop1"), 0);
    // A fresh session and a fresh e-mail code rule out an expired session as the reason, so the
    // only refusal left is the taken name.
    Session again = EmailedSession(client, "refusals@example.test");
    reply = client.InsertRegInfo(again.id, "reused-shop1", "13800138000", Provider::Get().Captcha(again.id),
                                 "refusals@example.test", again.emailCode);
    EXPECT_EQ(reply.ReturnValue, AccountTakenText("reused-shop1"));
    // Exactly one account was added in this test: reused-shop1.
    EXPECT_EQ(Provider::Get().Count("SELECT count(*) FROM dumo_account"), accountsBefore + 1);
}

// The account service's calls as they come from one client address (straight to the service, which takes the
// address from the connection).
class Stranger {
public:
    // Holds a reference to the service, so the service must outlive the Stranger.
    Stranger(accounts::AccountService& service, std::string peer) : service_(service), peer_(std::move(peer)) {}
    testkit::HttpReply Call(const char* route, const std::vector<testkit::Row>& rows) const
    {
        // Calls the service's handler in process and passes peer_ as the client address. The
        // service never has to be started, and each Stranger can claim its own address.
        const svc::Answer a = service_.Handle(svc::RoutePath(route), testkit::EncodeBody(rows), peer_);
        // The third field of HttpReply is left empty.
        return {a.status, a.body, {}, a.refusal};
    }
    std::string Open() const { return Call("DALURL_RegAccount_Init", {}).Value("sessionid"); }
    std::string AskMail(const std::string& session, const std::string& email, const std::string& picture) const
    {
        return Call("DALURL_RegAccount_GetEmailCode", {{"sessionid", session}, {"email", email}, {"validatecode", picture}})
            .Value("ReturnValue");
    }
    std::string Register(const std::string& session, const std::string& name, const std::string& email,
                         const std::string& picture, const std::string& emailCode) const
    {
        return Call("DALURL_RegAccount_InsertRegInfo", {{"sessionid", session}, {"accountname", name},
                                                        {"mobile", "13800138000"}, {"validatecode", picture},
                                                        {"email", email}, {"emailcode", emailCode}})
            .Value("ReturnValue");
    }
    // A whole sign-up as a person makes it: the first refusal, or "ok".
    std::string SignUp(const std::string& name, const std::string& email) const
    {
        const std::string session = Open();
        const std::string picture = Provider::Get().Captcha(session);
        const size_t before = Provider::Get().sink.MailsTo(email).size();
        // The picture code that went with the mail request is sent again with the registration. A
        // refusal of the mail request ends the attempt without a registration.
        if (const std::string sent = AskMail(session, email, picture); sent != "ok") return sent;
        // Waits for the mail after those already counted, so earlier mails to the same box are not
        // read again.
        return Register(session, name, email, picture, Provider::Get().sink.WaitFor(email, before + 1, "([0-9]{6})"));
    }

private:
    accounts::AccountService& service_;
    std::string peer_;
};

TEST_F(SignUpTest, MailsGoOnlyForARightPictureCodeAndAFewAnHour)
{
    // The per-mailbox limit is 3 and the per-address limit is 5. The limits apply only to this
    // unstarted local service, which shares the database and the sink.
    accounts::AccountServiceSettings settings = Provider::Get().Settings(Provider::Get().sink.Url());
    settings.mailsPerEmailHour = 3;
    settings.mailsPerAddressHour = 5;
    accounts::AccountService service(Provider::Get().registry.database(), settings);
    const Stranger a(service, "192.0.2.1");
    const std::string box = "flood@example.test";

    // Without the picture code, or with a wrong one, nothing is sent; the refusal brings the next picture.
    const std::string session = a.Open();
    const std::string picture = Provider::Get().Captcha(session);
    // The request leaves out validatecode altogether. The refusal still carries a new picture in
    // the vcode packet.
    testkit::HttpReply r = a.Call("DALURL_RegAccount_GetEmailCode", {{"sessionid", session}, {"email", box}});
    EXPECT_EQ(r.Value("ReturnValue"), "图片验证码错误，请重新输入！");
    EXPECT_FALSE(r.Packet("vcode").IsNull());
    // The code read before the refusal no longer works, because the refusal replaced it.
    EXPECT_EQ(a.AskMail(session, box, picture), "图片验证码错误，请重新输入！");   // that picture is gone
    EXPECT_TRUE(Provider::Get().sink.MailsTo(box).empty());

    // Thirty requests for one mailbox sent together, each from an address of its own with its own session
    // and right picture code: three mails go out.
    constexpr int kRequests = 30;
    std::vector<std::string> sessions, pictures;
    // Sessions and pictures are all prepared first, so the threads below only send the mail
    // requests and run at the same time.
    for (int i = 0; i < kRequests; ++i) {
        sessions.push_back(a.Open());
        pictures.push_back(Provider::Get().Captcha(sessions.back()));
    }
    std::atomic<int> sent{0}, refused{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kRequests; ++i)
        callers.emplace_back([&, i] {
            const std::string answer = Stranger(service, "192.0.2." + std::to_string(10 + i)).AskMail(sessions[i], box, pictures[i]);
            // The counters are atomic because all 30 threads increment them. The two answers
            // counted here must add up to 30.
            if (answer == "ok") ++sent;
            if (answer == "发送邮箱验证码的次数过多，请一小时后再试！") ++refused;
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(refused, kRequests - 3);
    EXPECT_EQ(Provider::Get().sink.MailsTo(box).size(), 3u);

    // A picture code sends one mail.
    const Stranger b(service, "198.51.100.7");
    const std::string once = b.Open();
    const std::string code = Provider::Get().Captcha(once);
    EXPECT_EQ(b.AskMail(once, "once@example.test", code), "ok");
    // A picture code is spent by its first mail request, whatever the mailbox.
    EXPECT_EQ(b.AskMail(once, "twice@example.test", code), "这个图片验证码已经用过，请输入新的图片验证码！");
    // One client address gets a few mails an hour, whatever the mailboxes.
    int mails = 1;
    for (int i = 0; i < 8; ++i) {
        const std::string s = b.Open();
        // The comparison with "ok" is a bool, added as 0 or 1.
        mails += b.AskMail(s, "box" + std::to_string(i) + "@example.test", Provider::Get().Captcha(s)) == "ok";
    }
    EXPECT_EQ(mails, 5);
    std::cout << "e-mail codes sent within an hour: " << sent << " of " << kRequests << " requests to one mailbox, "
              << mails << " of 10 requests from one client address\n";
}

TEST_F(SignUpTest, AnEmailCodeDiesAfterFiveWrongTries)
{
    // Runs with the shared settings and their high limits, so only the count of wrong tries can
    // refuse.
    accounts::AccountService service(Provider::Get().registry.database(), Provider::Get().Settings(Provider::Get().sink.Url()));
    const Stranger a(service, "192.0.2.60");
    // Returns the session with its e-mail code together with the picture code, because the same
    // picture code is sent with each registration try.
    const auto emailed = [&](const std::string& box) {
        Session s{a.Open(), {}};
        const std::string picture = Provider::Get().Captcha(s.id);
        const size_t before = Provider::Get().sink.MailsTo(box).size();
        EXPECT_EQ(a.AskMail(s.id, box, picture), "ok");
        s.emailCode = Provider::Get().sink.WaitFor(box, before + 1, "([0-9]{6})");
        return std::pair{s, picture};
    };
    // Gives 100000+i as a six-digit guess and switches to 999999 if that happens to be the real
    // code, so the guess is always wrong.
    const auto wrong = [](const std::string& code, int i) {
        std::string w = std::to_string(100000 + i);
        return w == code ? std::string("999999") : w;
    };
    const std::string box = "tries@example.test";
    {   // four wrong tries leave the code good
        const auto [s, picture] = emailed(box);
        for (int i = 0; i < accounts::kEmailCodeTries - 1; ++i)
            EXPECT_EQ(a.Register(s.id, "tries-shop1", box, picture, wrong(s.emailCode, i)), "邮箱验证码错误或已过期，请重新获取！");
        EXPECT_EQ(a.Register(s.id, "tries-shop1", box, picture, s.emailCode), "ok");
    }
    {   // the fifth kills it
        const auto [s, picture] = emailed(box);
        for (int i = 0; i < accounts::kEmailCodeTries - 1; ++i)
            a.Register(s.id, "tries-shop2", box, picture, wrong(s.emailCode, i));
        // wrong(…, 9) is 100009 unless the real code is 100009; the guess only has to be wrong.
        EXPECT_EQ(a.Register(s.id, "tries-shop2", box, picture, wrong(s.emailCode, 9)), "邮箱验证码输错次数过多，已经作废，请重新获取！");
        EXPECT_NE(a.Register(s.id, "tries-shop2", box, picture, s.emailCode), "ok");
    }
    {   // guesses sent together get five tries between them
        const auto [s, picture] = emailed(box);
        std::vector<std::thread> guesses;
        for (int i = 0; i < 20; ++i)
            guesses.emplace_back([&, i, &s = s, &picture = picture] {
                a.Register(s.id, "tries-shop3", box, picture, wrong(s.emailCode, i));
            });
        for (std::thread& t : guesses)
            t.join();
        // Twenty guesses race, yet the stored counter ends at exactly kEmailCodeTries. No guess
        // got past the limit, and no try was lost.
        EXPECT_EQ(Provider::Get().Count("SELECT EmailTries FROM dumo_signup WHERE SessionId = '" + s.id + "'"), accounts::kEmailCodeTries);
        EXPECT_NE(a.Register(s.id, "tries-shop3", box, picture, s.emailCode), "ok");
    }
    // Asked through the shared provider: the local services use the same database, so their
    // accounts are visible there.
    EXPECT_GT(TSignUpClient(AccountServiceUrl()).GetAccountId("tries-shop1"), 0);
    EXPECT_EQ(TSignUpClient(AccountServiceUrl()).GetAccountId("tries-shop2"), 0);
    EXPECT_EQ(TSignUpClient(AccountServiceUrl()).GetAccountId("tries-shop3"), 0);
}

TEST_F(SignUpTest, AccountsAreBoundedPerClientAddressAndPerService)
{
    accounts::AccountServiceSettings settings = Provider::Get().Settings(Provider::Get().sink.Url());
    settings.accountsPerAddressHour = 1;
    // Allows exactly two more accounts than exist now, leaving the main account out of the count.
    // For example, with 7 such accounts the limit is 9.
    settings.maxAccounts = static_cast<int>(Provider::Get().Count("SELECT count(*) FROM dumo_account WHERE AccountName <> '" +
                                                                  settings.mainAccount + "'")) + 2;
    accounts::AccountService service(Provider::Get().registry.database(), settings);
    const Stranger a(service, "203.0.113.5"), b(service, "203.0.113.6"), c(service, "203.0.113.7");
    EXPECT_EQ(a.SignUp("address-shop1", "address1@example.test"), "ok");
    // With one account an hour per address, the same client's second sign-up is refused.
    EXPECT_EQ(a.SignUp("address-shop2", "address2@example.test"), "同一网络地址注册的账号过多，请一小时后再试！");
    // A second address makes the second new account, which fills the service to its limit.
    EXPECT_EQ(b.SignUp("address-shop3", "address3@example.test"), "ok");
    // The service holds its most: no mail goes out for another.
    EXPECT_EQ(c.SignUp("address-shop4", "address4@example.test"), "注册账号已满，暂不能注册新账号，请与服务商联系！");
    // The full service refuses before any mail is sent, so this mailbox stays empty.
    EXPECT_TRUE(Provider::Get().sink.MailsTo("address4@example.test").empty());
    TSignUpClient client(AccountServiceUrl());
    EXPECT_GT(client.GetAccountId("address-shop1"), 0);
    EXPECT_EQ(client.GetAccountId("address-shop2"), 0);
    EXPECT_GT(client.GetAccountId("address-shop3"), 0);
    EXPECT_EQ(client.GetAccountId("address-shop4"), 0);
}

TEST_F(SignUpTest, CallsPutTheDataHostBackAndSendNoToken)
{
    // A data host and token are set as after a login, with a host at port 1 that nothing serves.
    // The sign-up calls must go to their own URL and then leave both as they were.
    SetBaseUrl("http://127.0.0.1:1/data");
    CurrentUser.Token = "token-of-the-data-host";
    TSignUpClient client(AccountServiceUrl());
    EXPECT_FALSE(client.Init().SessionId.empty());
    EXPECT_EQ(GetBaseUrl(), "http://127.0.0.1:1/data");
    EXPECT_EQ(CurrentUser.Token, "token-of-the-data-host");
    // A free port with nothing listening makes Init throw. Base URL and token must be restored on
    // that path as well.
    TSignUpClient dead("http://127.0.0.1:" + std::to_string(FreePort()) + "/dressbe");
    EXPECT_THROW(dead.Init(), EDumoError);
    EXPECT_EQ(GetBaseUrl(), "http://127.0.0.1:1/data");
    EXPECT_EQ(CurrentUser.Token, "token-of-the-data-host");
}
