/*
 * Serves the public sign-up and keeps a data host running for each account made through it. Handle
 * matches the path to one of five routes, decodes the body, and runs the handler on one registry
 * connection. A session follows Init, GetEmailCode and InsertRegInfo in that order, and the
 * dumo_signup row keyed by its session id carries the picture code, the hashed e-mail code and the
 * try count between calls. Rate limits are rows in dumo_signup_event, counted per kind and key
 * over the last hour. Made hosts sit in hosts_ under hostsMutex_ for WebHost and Stop.
 */
#include "server/accounts/AccountService.h"

#include <sodium.h>

#include <ctime>
#include <filesystem>

#include "core/Codec.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "server/accounts/Captcha.h"
#include "server/accounts/ShopAccount.h"
#include "server/auth/Operators.h"
#include "server/http/RouteList.h"
#include "server/log/ServiceLog.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/RequestDecoder.h"

namespace accounts {
namespace {

constexpr const char* kSessionGone = "注册信息已过期，请关闭窗口后重新打开注册！";
constexpr const char* kWrongCaptcha = "图片验证码错误，请重新输入！";
constexpr const char* kWrongEmailCode = "邮箱验证码错误或已过期，请重新获取！";
constexpr const char* kBadName = "账号名长度应在5-20个字符之内，可以使用汉字！";
constexpr const char* kBlankInName = "账号名称可以使用汉字，不能有空格！";
constexpr const char* kBadMobile = "手机号输入错误！请检查。";
constexpr const char* kBadEmail = "请填写正确的邮箱地址！";
constexpr const char* kMailFailed = "邮件发送失败，请稍后重试！";
constexpr const char* kUsedCaptcha = "这个图片验证码已经用过，请输入新的图片验证码！";
constexpr const char* kTooManyMails = "发送邮箱验证码的次数过多，请一小时后再试！";
constexpr const char* kEmailCodeDead = "邮箱验证码输错次数过多，已经作废，请重新获取！";
constexpr const char* kTooManyAccounts = "同一网络地址注册的账号过多，请一小时后再试！";
constexpr const char* kNoMoreAccounts = "注册账号已满，暂不能注册新账号，请与服务商联系！";

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// sodium_bin2hex writes a terminating NUL, hence the extra byte that resize then drops; 24 bytes
// give 48 hex characters.
std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.resize(bytes * 2);
    return hex;
}

std::string RandomDigits(int n) {
    std::string s;
    // randombytes_uniform(10) gives each digit 0 to 9 with equal chance.
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return s;
}

// The password of a new account's "管理员": letters and digits that cannot be mistaken for each other.
std::string NewPassword() {
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string s;
    // The size minus one leaves out the array's terminating NUL, so only real letters and digits
    // are drawn, twelve of them.
    for (int i = 0; i < 12; ++i) s.push_back(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
    return s;
}

// The e-mail code is kept only as a digest tied to its session.
std::string CodeDigest(const std::string& sessionId, const std::string& code) {
    unsigned char out[32];
    const std::string text = sessionId + ":" + code;
    // crypto_generichash with a 32-byte output gives 64 hex characters, and the session id in the
    // input makes the same six digits digest differently in another session.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    std::string hex(65, '\0');
    sodium_bin2hex(hex.data(), hex.size(), out, sizeof out);
    hex.resize(64);
    return hex;
}

bool HasBlank(const std::string& s) {
    for (const char c : s)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
    return s.find("\xe3\x80\x80") != std::string::npos;   // the ideographic space
}

bool ValidEmail(const std::string& e) {
    // The mailbox must be 5 to 30 bytes long and contain an '@', with no space, CR, LF, angle
    // bracket or double quote; no other form is checked.
    return e.size() >= 5 && e.size() <= 30 && e.find('@') != std::string::npos && e.find_first_of(" \r\n<>\"") == std::string::npos;
}

bool ValidMobile(const std::string& m) {
    // A mobile must be exactly eleven ASCII digits, so "+86…" or spaced numbers are refused.
    if (m.size() != 11) return false;
    for (const char c : m)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string Trimmed(const svc::Request& r, const char* name) {
    std::string v = r.value(name);
    const auto b = v.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    // For example "  ab \n" gives "ab", and a value of only whitespace gives an empty string.
    return v.substr(b, v.find_last_not_of(" \t\r\n") - b + 1);
}

svc::Reply Result(const std::string& text) {
    svc::Reply r;
    r.Value("ReturnValue", text);
    return r;
}

svc::Answer Refused(int status, const std::string& text) { return {status, text, true}; }

// An event (a mail sent, an account made) counted for a key (a mailbox, a client address) within the last hour:
// written first and counted with the others after, so that calls arriving together never pass the limit
// between them. 0 when the limit is passed (the event is taken back), else the event's key.
int64_t CountEvent(db::Connection& c, const char* kind, const std::string& key, int limit, int64_t now) {
    const int64_t id = c.Insert("INSERT INTO dumo_signup_event (Kind, KeyText, At) VALUES (@k, @v, @t)",
                                {{"k", Value(kind)}, {"v", Value(key)}, {"t", Value(now)}}, "EventId");
    const int64_t n = c.Query("SELECT COUNT(*) FROM dumo_signup_event WHERE Kind = @k AND KeyText = @v AND At > @t",
                              {{"k", Value(kind)}, {"v", Value(key)}, {"t", Value(now - 3600)}})
                          .rows[0][0].AsInteger();
    // The new row is counted too: with a limit of 3 and three events already in the hour, n is 4,
    // so the new row is deleted and 0 is returned.
    if (n <= limit) return id;
    c.Execute("DELETE FROM dumo_signup_event WHERE EventId = @i", {{"i", Value(id)}});
    return 0;
}

// An event that did not happen after all (the mail could not be sent, the account not made).
void TakeBack(db::Connection& c, int64_t event) {
    // An id of 0 means nothing was recorded, so taking it back does nothing.
    if (event) c.Execute("DELETE FROM dumo_signup_event WHERE EventId = @i", {{"i", Value(event)}});
}

// The session's picture code is good for one check: whatever the answer, the next one replaces it. True when
// the typed code was the session's, in time.
bool TakeCaptcha(db::Connection& c, const std::string& sessionId, const Value& stored, const Value& expires,
                 const std::string& typed, const std::string& next, int64_t now, int seconds) {
    const db::Params params = {{"n", Value(next)}, {"e", Value(now + seconds)}, {"s", Value(sessionId)}, {"o", Value(typed)}};
    // The conditional UPDATE matches only while the stored code is still the typed one, so of two
    // checks sent together with the right code only one changes a row and passes.
    if (!stored.IsNull() && !typed.empty() && stored.AsString() == typed && expires.AsInteger() >= now &&
        c.Execute("UPDATE dumo_signup SET Captcha = @n, CaptchaExpires = @e WHERE SessionId = @s AND Captcha = @o", params) == 1)
        return true;
    // On any failure the code is still replaced, so a wrong guess cannot be retried against the
    // same picture.
    c.Execute("UPDATE dumo_signup SET Captcha = @n, CaptchaExpires = @e WHERE SessionId = @s", params);
    return false;
}

}  // namespace

AccountService::AccountService(db::Database& registry, AccountServiceSettings settings)
    : registry_(registry), settings_(std::move(settings)) {
    // libsodium must be initialised before any random bytes or hashes are drawn; a negative result
    // means it cannot be used at all.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

AccountService::~AccountService() { Stop(); }

std::unique_ptr<AccountService::Host> AccountService::OpenHost(int64_t accountId, const std::string& account,
                                                                const std::string& adminPassword) {
    auto host = std::make_unique<Host>();
    const std::string folder = settings_.dataDir + "/accounts/" + std::to_string(accountId);
    // Each account's data lives in its own folder under dataDir/accounts, named by its id.
    host->database = db::OpenDatabase(folder, {}, settings_.hostThreads + 4);
    host->database->Migrate();
    // An empty password means the account already exists and is only being reopened at start, so
    // its operators are left as they are.
    if (!adminPassword.empty()) {
        auto c = host->database->Acquire();
        OpenAccount(*c, adminPassword);
    }
    svc::ServiceSettings s;
    s.bindAddress = settings_.bindAddress;
    // Port 0 lets the new host take any free port, which WebHost later reports.
    s.port = 0;
    s.directoryPort = -1;
    s.account = account;
    s.threads = settings_.hostThreads;
    s.certFile = settings_.certFile;
    s.keyFile = settings_.keyFile;
    host->service = std::make_unique<svc::HttpService>(*host->database, s);
    svc::RegisterAllRoutes(*host->service);
    host->service->Start();
    return host;
}

void AccountService::Start() {
    {
        auto c = registry_.Acquire();
        // The main account's row is written if missing so that AccountsMade and the name checks
        // treat its name as taken.
        if (!settings_.mainAccount.empty() &&
            c->Query("SELECT AccountId FROM dumo_account WHERE AccountName = @n", {{"n", Value(settings_.mainAccount)}}).rows.empty())
            c->Insert("INSERT INTO dumo_account (AccountName, CreatedAt) VALUES (@n, @t)",
                      {{"n", Value(settings_.mainAccount)}, {"t", Value::FromDateTime(Now())}}, "AccountId");
        const auto rs = c->Query("SELECT AccountId, AccountName FROM dumo_account");
        std::lock_guard lock(hostsMutex_);
        for (const auto& row : rs.rows) {
            const std::string name = row[1].AsString();
            const int64_t id = row[0].AsInteger();
            // The main account is served elsewhere, and an account whose folder lacks dumo.db is
            // skipped rather than given an empty store.
            if (name == settings_.mainAccount ||
                !std::filesystem::exists(settings_.dataDir + "/accounts/" + std::to_string(id) + "/dumo.db"))
                continue;
            hosts_[name] = OpenHost(id, name, {});
        }
    }
    // Bind does nothing when the port is already bound, so calling Bind earlier only fixes the
    // port sooner.
    Bind();
    front_->Start(4);
}

void AccountService::Bind() {
    if (front_) return;
    svc::FrontLimits limits;
    front_ = std::make_unique<svc::HttpFront>(limits, settings_.certFile, settings_.keyFile);
    port_ = front_->Listen(settings_.bindAddress, settings_.port,
                           [this](const std::string& rawPath, const std::string& body, const std::string&,
                                  const std::string& peer) {
        const std::string& prefix = settings_.path;
        // The prefix is compared without regard to case: with path "/dressbe", "/DressBe/x"
        // reaches Handle as "/x", and a path shorter than the prefix fails the compare.
        if (!prefix.empty() && !wire::EqualsNoCase(std::string_view(rawPath).substr(0, prefix.size()), prefix))
            return Refused(404, "未知的服务路径：" + rawPath);
        return Handle(rawPath.substr(prefix.size()), body, peer);
    });
}

void AccountService::Stop() {
    if (front_) front_->Stop();
    std::lock_guard lock(hostsMutex_);
    for (auto& [name, host] : hosts_) host->service->Stop();
}

std::string AccountService::WebHost(const std::string& account) {
    std::lock_guard lock(hostsMutex_);
    const auto it = hosts_.find(account);
    return it == hosts_.end() ? std::string() : it->second->service->WebHost();
}

svc::Answer AccountService::Handle(const std::string& path, const std::string& body, const std::string& peer) {
    static const char* const kRoutes[] = {"DALURL_RegAccount_Init", "DALURL_RegAccount_GetAccountId",
                                          "DALURL_RegAccount_GetEmailCode", "DALURL_RegAccount_GetSmsCode",
                                          "DALURL_RegAccount_InsertRegInfo"};
    std::string route;
    for (const char* name : kRoutes)
        if (wire::EqualsNoCase(path, svc::RoutePath(name))) route = name;
    if (route.empty()) return Refused(404, "未知的服务路径：" + path);
    svc::Request request;
    request.route = route;
    request.peer = peer;
    try {
        wire::DecodeRequestBody(body, request);
    } catch (const EDumoError&) {
        // A body that cannot be decoded is the client's fault (400), while any later exception
        // becomes a logged 500 without detail for the client.
        return Refused(400, "请求数据格式不正确！");
    } catch (const svc::Refusal& e) {
        return Refused(e.status(), e.what());
    }
    try {
        auto c = registry_.Acquire();
        svc::Reply reply;
        if (route == "DALURL_RegAccount_Init") reply = Init(*c);
        else if (route == "DALURL_RegAccount_GetAccountId") reply = GetAccountId(*c, request);
        else if (route == "DALURL_RegAccount_GetEmailCode") reply = GetEmailCode(*c, request);
        else if (route == "DALURL_RegAccount_GetSmsCode") reply = Result("短信验证码服务未开通");
        else reply = InsertRegInfo(*c, request);
        return {200, wire::EncodeReply(reply), false};
    } catch (const std::exception& e) {
        svc::LogEvent("dumoserver: " + route + " failed: " + e.what(), route + "|failed");
        return Refused(500, "服务器内部错误，请与系统管理员联系！");
    }
}

svc::Reply AccountService::Init(db::Connection& c) {
    const int64_t now = NowSeconds();
    // Sessions live an hour at most, and events count for an hour; the ones left behind go with the next opening.
    c.Execute("DELETE FROM dumo_signup WHERE CreatedAt < @t", {{"t", Value(now - 3600)}});
    c.Execute("DELETE FROM dumo_signup_event WHERE At < @t", {{"t", Value(now - 3600)}});
    const std::string sessionId = RandomHex(24);
    const std::string captcha = NewCaptchaText();
    c.Execute("INSERT INTO dumo_signup (SessionId, Captcha, CaptchaExpires, CreatedAt) VALUES (@s, @c, @e, @t)",
              {{"s", Value(sessionId)}, {"c", Value(captcha)}, {"e", Value(now + settings_.captchaSeconds)}, {"t", Value(now)}});
    svc::Reply r;
    // The picture travels as a JPEG in the "vcode" table, and the session id is what every later
    // call must send back.
    r.Table("vcode", TDataPacket(CaptchaJpeg(captcha)));
    r.Value("sessionid", sessionId);
    return r;
}

svc::Reply AccountService::GetAccountId(db::Connection& c, const svc::Request& r) {
    const auto rs = c.Query("SELECT AccountId FROM dumo_account WHERE AccountName = @n", {{"n", Value(Trimmed(r, "accountname"))}});
    svc::Reply reply;
    // "0" stands for an unknown name, whitespace around the typed name being ignored.
    reply.Value("id", rs.rows.empty() ? "0" : std::to_string(rs.rows[0][0].AsInteger()));
    return reply;
}

int64_t AccountService::AccountsMade(db::Connection& c) {
    // The main account is left out, so maxAccounts limits only accounts made by sign-up.
    return c.Query("SELECT COUNT(*) FROM dumo_account WHERE AccountName <> @n", {{"n", Value(settings_.mainAccount)}})
        .rows[0][0].AsInteger();
}

// A mail goes out only for a right picture code (one mail each), and only a few an hour to one mailbox and
// for one client address.
svc::Reply AccountService::GetEmailCode(db::Connection& c, const svc::Request& r) {
    const std::string sessionId = Trimmed(r, "sessionid");
    const std::string email = Trimmed(r, "email");
    const std::string captcha = Trimmed(r, "validatecode");
    const int64_t now = NowSeconds();
    const auto rs = c.Query("SELECT Captcha, CaptchaExpires, Verified FROM dumo_signup WHERE SessionId = @s AND CreatedAt >= @t",
                            {{"s", Value(sessionId)}, {"t", Value(now - 3600)}});
    // A session older than an hour counts as gone even if its row has not been cleaned yet.
    if (rs.rows.empty()) return Result(kSessionGone);
    const auto& row = rs.rows[0];
    const std::string next = NewCaptchaText();
    // Every refusal after this point carries the new picture, since TakeCaptcha has already stored
    // it.
    auto refuse = [&](const std::string& text) {
        svc::Reply reply = Result(text);
        reply.Table("vcode", TDataPacket(CaptchaJpeg(next)));
        return reply;
    };
    if (!TakeCaptcha(c, sessionId, row[0], row[1], captcha, next, now, settings_.captchaSeconds))
        return refuse(!row[2].IsNull() && !captcha.empty() && row[2].AsString() == captcha ? kUsedCaptcha : kWrongCaptcha);
    if (!ValidEmail(email)) return refuse(kBadEmail);
    if (AccountsMade(c) >= settings_.maxAccounts) return refuse(kNoMoreAccounts);
    const int64_t toMailbox = CountEvent(c, "mail", email, settings_.mailsPerEmailHour, now);
    // The address is counted only when the mailbox passed, and a mailbox event is taken back when
    // the address fails, so a refusal leaves neither count raised.
    const int64_t fromAddress = toMailbox ? CountEvent(c, "mailfrom", r.peer, settings_.mailsPerAddressHour, now) : 0;
    if (!fromAddress) {
        TakeBack(c, toMailbox);
        return refuse(kTooManyMails);
    }
    const std::string code = RandomDigits(6);
    c.Execute("UPDATE dumo_signup SET Email = @m, EmailCode = @d, EmailExpires = @e, EmailTries = 0, Verified = @v "
              "WHERE SessionId = @s",
              {{"m", Value(email)}, {"d", Value(CodeDigest(sessionId, code))}, {"e", Value(now + settings_.emailCodeSeconds)},
               {"v", Value(captcha)}, {"s", Value(sessionId)}});
    try {
        SendMail(settings_.mail, email, "Dumo服装软件注册验证码",
                 "您的邮箱验证码是：" + code + "\n\n请在注册窗口中填写此验证码，" +
                     std::to_string(settings_.emailCodeSeconds / 60) + "分钟内有效。\n");
    } catch (const std::exception& e) {
        // A failed send clears the code and Verified and takes both events back, so the attempt
        // costs the user no part of the hourly limits.
        c.Execute("UPDATE dumo_signup SET EmailCode = NULL, Verified = NULL WHERE SessionId = @s", {{"s", Value(sessionId)}});
        TakeBack(c, toMailbox);
        TakeBack(c, fromAddress);
        svc::LogEvent(std::string("dumoserver: sign-up mail failed: ") + e.what(), "signup|mail");
        return refuse(kMailFailed);
    }
    return Result("ok");
}

svc::Reply AccountService::InsertRegInfo(db::Connection& c, const svc::Request& r) {
    const std::string sessionId = Trimmed(r, "sessionid");
    const std::string name = Trimmed(r, "accountname");
    const std::string mobile = Trimmed(r, "mobile");
    const std::string captcha = Trimmed(r, "validatecode");
    const std::string email = Trimmed(r, "email");
    const std::string emailCode = Trimmed(r, "emailcode");
    const int64_t now = NowSeconds();

    const auto rs = c.Query("SELECT Captcha, CaptchaExpires, Email, EmailCode, EmailExpires, Verified FROM dumo_signup "
                            "WHERE SessionId = @s AND CreatedAt >= @t",
                            {{"s", Value(sessionId)}, {"t", Value(now - 3600)}});
    if (rs.rows.empty()) return Result(kSessionGone);
    const auto& row = rs.rows[0];

    // The picture code that sent the mail stays good for the registration. Any other is checked as the
    // session's picture code, which is good for one check: whatever the answer, a new one replaces it, and a
    // refusal carries the new picture.
    std::string newCaptcha;
    // row[5] is Verified, the picture code that sent the mail; only a mismatch triggers a fresh
    // picture check, which also replaces the code.
    bool captchaOk = !row[5].IsNull() && !captcha.empty() && row[5].AsString() == captcha;
    if (!captchaOk) {
        newCaptcha = NewCaptchaText();
        captchaOk = TakeCaptcha(c, sessionId, row[0], row[1], captcha, newCaptcha, now, settings_.captchaSeconds);
    }
    auto refuse = [&](const std::string& text) {
        svc::Reply reply = Result(text);
        // Only refusals after a fresh picture check carry a picture, because only then was the
        // stored code replaced.
        if (!newCaptcha.empty()) reply.Table("vcode", TDataPacket(CaptchaJpeg(newCaptcha)));
        return reply;
    };
    if (!captchaOk) return refuse(kWrongCaptcha);

    if (HasBlank(name)) return refuse(kBlankInName);
    const size_t bytes = GbkByteLength(name);
    // The 5 to 20 limit applies to what GbkByteLength counts, not to the UTF-8 length of the
    // string.
    if (bytes < 5 || bytes > 20) return refuse(kBadName);
    if (const std::string fault = AccountNameFault(name); !fault.empty()) return refuse(fault);
    const std::string taken = std::string("账号名[") + name + "]已存在，注册其他账号名称！";
    if (name == settings_.mainAccount ||
        !c.Query("SELECT AccountId FROM dumo_account WHERE AccountName = @n", {{"n", Value(name)}}).rows.empty())
        return refuse(taken);
    if (!ValidMobile(mobile)) return refuse(kBadMobile);
    if (!ValidEmail(email)) return refuse(kBadEmail);
    // The e-mail code must exist, be bound to this same mailbox and still be within its time.
    if (row[3].IsNull() || row[2].AsString() != email || row[4].AsInteger() < now) return refuse(kWrongEmailCode);
    // Each try is counted before its code is compared, so that tries sent together cannot pass the limit
    // between them; the last wrong one kills the code.
    if (c.Execute("UPDATE dumo_signup SET EmailTries = COALESCE(EmailTries, 0) + 1 WHERE SessionId = @s AND "
                  "EmailCode IS NOT NULL AND COALESCE(EmailTries, 0) < @n",
                  {{"s", Value(sessionId)}, {"n", Value(int64_t{kEmailCodeTries})}}) != 1)
        return refuse(kEmailCodeDead);
    if (row[3].AsString() != CodeDigest(sessionId, emailCode)) {
        const bool dead = c.Execute("UPDATE dumo_signup SET EmailCode = NULL WHERE SessionId = @s AND EmailTries >= @n",
                                    {{"s", Value(sessionId)}, {"n", Value(int64_t{kEmailCodeTries})}}) == 1;
        return refuse(dead ? kEmailCodeDead : kWrongEmailCode);
    }
    const int64_t fromAddress = CountEvent(c, "account", r.peer, settings_.accountsPerAddressHour, now);
    if (!fromAddress) return refuse(kTooManyAccounts);
    if (AccountsMade(c) >= settings_.maxAccounts) {
        TakeBack(c, fromAddress);
        return refuse(kNoMoreAccounts);
    }
    // The session is used up here, once: a second registration with the same codes finds it gone.
    if (c.Execute("DELETE FROM dumo_signup WHERE SessionId = @s", {{"s", Value(sessionId)}}) != 1) {
        TakeBack(c, fromAddress);
        return Result(kSessionGone);
    }

    int64_t accountId = 0;
    try {
        accountId = c.Insert("INSERT INTO dumo_account (AccountName, Mobile, Email, CreatedAt) VALUES (@n, @m, @e, @t)",
                             {{"n", Value(name)}, {"m", Value(mobile)}, {"e", Value(email)}, {"t", Value::FromDateTime(Now())}},
                             "AccountId");
    } catch (const db::DbError& e) {
        TakeBack(c, fromAddress);
        // A constraint failure means another call took the name first, so it is answered as a
        // taken name and not as a server error.
        if (e.kind() == db::DbError::Kind::Constraint) return Result(taken);
        throw;
    }
    // Accounts made together are counted after they are written: the one past the limit is taken back.
    if (AccountsMade(c) > settings_.maxAccounts) {
        c.Execute("DELETE FROM dumo_account WHERE AccountId = @i", {{"i", Value(accountId)}});
        TakeBack(c, fromAddress);
        return Result(kNoMoreAccounts);
    }
    const std::string password = NewPassword();
    std::unique_ptr<Host> host;
    try {
        // The host is started, its admin password set, and only then is the mail sent, so any
        // failure along the way ends in the same undo below.
        host = OpenHost(accountId, name, password);
        SendMail(settings_.mail, email, "Dumo服装软件新账号",
                 "新账号“" + name + "”已注册成功。\n\n登录账号：" + name + "\n用户：" + auth::kAdminName +
                     "\n密码：" + password + "\n\n请登录后在“操作员管理”中修改密码。\n");
    } catch (const std::exception& e) {
        // Without the mail nobody can log in: the account is taken back whole.
        if (host) host->service->Stop();
        host.reset();
        c.Execute("DELETE FROM dumo_account WHERE AccountId = @i", {{"i", Value(accountId)}});
        TakeBack(c, fromAddress);
        std::error_code ec;
        // Errors while removing the folder are ignored, so a leftover folder does not hide the
        // original failure.
        std::filesystem::remove_all(settings_.dataDir + "/accounts/" + std::to_string(accountId), ec);
        svc::LogEvent(std::string("dumoserver: sign-up of a new account failed: ") + e.what(), "signup|create");
        return Result(kMailFailed);
    }
    // The password's bytes are wiped once the mail has carried them, since nothing else keeps it.
    sodium_memzero(const_cast<char*>(password.data()), password.size());
    svc::LogEvent("dumoserver: new account " + name + " (" + std::to_string(accountId) + ")", "signup|" + name);
    std::lock_guard lock(hostsMutex_);
    // The host is registered only after everything succeeded, and under the lock that WebHost and
    // Stop also take.
    hosts_[name] = std::move(host);
    return Result("ok");
}

}  // namespace accounts
