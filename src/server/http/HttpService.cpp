/*
 * Runs the HTTP service on an HttpFront with one data listener and, when directoryPort is not
 * negative, a directory listener that answers webhost lookups and update requests. A data call
 * first meets Admit, which finds its route and checks its token and rights before the body is
 * read. The ParamBody reader then decodes the body as it arrives, and Serve either dispatches at
 * once or defers Dispatch for routes that wait. Dispatch decodes the parameters, checks the token
 * again on the call's own connection and runs the handler, turning every exception into a status
 * and logging each failure. Handle drives the same Serve path for a body already in hand, and Stop
 * keeps interrupting database statements while the front shuts down.
 */
#include "server/http/HttpService.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/Errors.h"
#include "core/HeapPolicy.h"
#include "core/LogFile.h"
#include "server/http/RouteList.h"
#include "server/log/ServiceLog.h"
#include "server/sql/SqlLexer.h"
#include "server/update/UpdateRoutes.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/RequestDecoder.h"

namespace svc {
namespace {

// Builds an Answer from the status and text with its third member set to true; every refusal made
// in this file is built here.
Answer Refused(int status, const std::string& text) { return {status, text, true}; }

// A data call's body, decoded into its parameters as it arrives.
class ParamBody : public BodyReader {
public:
    // The decoder is sized by the body length the front reports for the call.
    explicit ParamBody(size_t length) : decoder(length) {}
    void Feed(std::string_view piece) override { decoder.Feed(piece); }
    wire::RequestBodyDecoder decoder;
};

// Strips leading spaces, needs a case-insensitive "bearer " prefix, then trims spaces around the
// token and any trailing CR or LF. For example, "  Bearer  abc \r\n" gives "abc". Any other
// scheme, or fewer than seven characters left after the leading spaces, gives an empty string.
std::string BearerToken(const std::string& header) {
    std::string_view h(header);
    while (!h.empty() && h.front() == ' ') h.remove_prefix(1);
    if (h.size() < 7 || !wire::EqualsNoCase(h.substr(0, 7), "bearer ")) return {};
    h.remove_prefix(7);
    while (!h.empty() && h.front() == ' ') h.remove_prefix(1);
    while (!h.empty() && (h.back() == ' ' || h.back() == '\r' || h.back() == '\n')) h.remove_suffix(1);
    return std::string(h);
}

// Whether the operator holds one of the route's rights (a route without any needs none).
bool Grants(const RouteDef& route, const Operator& op) {
    if (route.anyOfRights.empty()) return true;
    for (int r : route.anyOfRights)
        if (op.HasRight(r)) return true;
    return false;
}

// Constraint, Denied and Limit become 422, BadParameter 400, Busy, Connection and Stopped 503, and
// DiskFull 507. Statement and Other fall through to the generic 500.
Answer FromDbError(const db::DbError& e) {
    switch (e.kind()) {
        case db::DbError::Kind::Constraint: return Refused(422, std::string("数据保存失败：") + e.what());
        case db::DbError::Kind::Denied: return Refused(422, std::string("拒绝执行：") + e.what());
        case db::DbError::Kind::Busy: return Refused(503, "服务器忙，请稍后重试！");
        case db::DbError::Kind::BadParameter: return Refused(400, std::string("参数不正确：") + e.what());
        case db::DbError::Kind::Connection: return Refused(503, "服务器数据库连接失败，请稍后重试！");
        case db::DbError::Kind::Limit: return Refused(422, e.what());
        case db::DbError::Kind::Stopped: return Refused(503, "服务器正在停止，请稍后重试！");
        // the till shows this to its user, who cannot do anything about it but call for help
        case db::DbError::Kind::DiskFull: return Refused(507, "服务器磁盘已满，数据未能保存，请与系统管理员联系！");
        case db::DbError::Kind::Statement:   // the service's own statement: a fault of ours
        case db::DbError::Kind::Other: break;
    }
    return Refused(500, "服务器内部错误，请与系统管理员联系！");
}

}  // namespace

HttpService::HttpService(db::Database& database, ServiceSettings settings)
    : database_(database), settings_(std::move(settings)), tokens_(std::chrono::hours(settings_.tokenHours), &database) {}

HttpService::~HttpService() { Stop(); }

std::string HttpService::WebHost() const {
    if (!settings_.webHost.empty()) return settings_.webHost;
    return std::string(settings_.Tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + settings_.dataPath;
}

// With no explicit thread count this is twice the core count, but never below 8: 4 cores give 8
// and 6 cores give 12. A hardware_concurrency of 0 also gives 8.
int ServiceSettings::Workers() const {
    if (threads > 0) return threads;
    return std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency()));
}

void HttpService::Bind() {
    // Binding happens only once, because Start calls Bind even after an explicit Bind.
    if (front_) return;
    FrontLimits limits;
    limits.maxBodyBytes = settings_.maxBodyBytes;
    limits.idleKeepAlive = std::chrono::seconds(settings_.idleSeconds);
    limits.requestDeadline = std::chrono::seconds(settings_.requestSeconds);
    limits.callsWaitOnServer = database_.backend() == db::Backend::PostgreSQL;
    front_ = std::make_unique<HttpFront>(limits, settings_.certFile, settings_.keyFile);
    // The data listener takes Serve as its handler, no GET handler, Admit as its pre-body check
    // and a ParamBody factory for streamed bodies.
    port_ = front_->Listen(
        settings_.bindAddress, settings_.port, [this](FrontRequest& request) { return Serve(request); }, {},
        [this](const std::string& path, const std::string& authorization) { return Admit(path, authorization); },
        [](const std::string&, size_t length) { return std::make_shared<ParamBody>(length); });
    if (settings_.directoryPort >= 0) {
        FrontGetHandler packages;
        // The GET handler tests updates_ when called, because updates_ is only created after this
        // listener is opened; a request arriving before then gets 503.
        if (!settings_.updatesDir.empty())
            packages = [this](const std::string& path) -> Answer {
                if (!updates_) return Refused(503, "更新服务尚未启动");
                return updates_->Get(path);
            };
        directoryPort_ = front_->Listen(settings_.bindAddress, settings_.directoryPort,
                                        [this](const std::string& rawPath, const std::string& body, const std::string&,
                                               const std::string&) {
            // Update routes are matched on the raw path, before the directory prefix is stripped.
            if (updates_ && updates_->Handles(rawPath)) return updates_->Post(rawPath, body);
            std::string path = rawPath;
            const std::string& prefix = settings_.directoryPath;
            // The prefix matches without regard to case, so with prefix "/dir" the path "/DIR/x"
            // becomes "/x". A path shorter than the prefix gives a shorter view that cannot match.
            if (!prefix.empty() && wire::EqualsNoCase(std::string_view(path).substr(0, prefix.size()), prefix))
                path.erase(0, prefix.size());
            else if (!prefix.empty())
                return Refused(404, "未知的服务路径：" + rawPath);
            return HandleDirectory(path, body);
        }, std::move(packages));
        if (!settings_.updatesDir.empty()) {
            // With no updatesUrl, the base URL is built from bindAddress and the directory port
            // that Listen actually returned.
            const std::string base = !settings_.updatesUrl.empty()
                ? settings_.updatesUrl
                : std::string(settings_.Tls() ? "https" : "http") + "://" + settings_.bindAddress + ":" +
                      std::to_string(directoryPort_);
            updates_ = std::make_unique<UpdateRoutes>(settings_.updatesDir, base);
        }
    }
}

void HttpService::Start() {
    Bind();
    front_->Start(settings_.Workers());
    serving_ = true;
}

// The calls still running are not waited for: their statements are cut short (again and again, as one may
// start just after), their transactions rolled back, and the threads come back at once.
void HttpService::Stop() {
    // Calling Stop before Start, or calling it a second time, does nothing.
    if (!front_ || !serving_) return;
    serving_ = false;
    std::mutex mutex;
    std::condition_variable done;
    bool stopped = false;
    std::thread interrupter([&] {
        std::unique_lock lock(mutex);
        // The do-while interrupts at least once, then again every 100 ms until stopped is set.
        // This also cuts statements that start while the front is stopping.
        do database_.Interrupt();
        while (!done.wait_for(lock, std::chrono::milliseconds(100), [&] { return stopped; }));
    });
    front_->Stop();
    {
        // The flag is set under the mutex so the wait predicate cannot miss it between checks.
        std::lock_guard lock(mutex);
        stopped = true;
    }
    done.notify_all();
    interrupter.join();
    // Resume runs only after join, so no Interrupt can follow it.
    database_.Resume();
}

Answer HttpService::HandleDirectory(const std::string& path, const std::string& body) {
    // The directory listener serves this single route, matched without regard to case.
    if (!wire::EqualsNoCase(path, RoutePath("DALURL_Login_GetWebHost"))) return Refused(404, "未知的服务路径：" + path);
    Request request;
    request.route = "DALURL_Login_GetWebHost";
    try {
        wire::DecodeRequestBody(body, request);
    } catch (const EDumoError&) {
        return Refused(400, "请求数据格式不正确！");
    } catch (const Refusal& e) {
        return Refused(e.status(), e.what());
    }
    Reply reply;
    const std::string account = request.value("UserAccount");
    // The lookup runs only for another account and only when accountLookup_ is set; the service's
    // own account is answered with WebHost().
    const std::string otherHost = account != settings_.account && accountLookup_ ? accountLookup_(account) : std::string();
    if (account == settings_.account || !otherHost.empty()) {
        reply.Value("webhost", otherHost.empty() ? WebHost() : otherHost);
        reply.Value("ReturnValue", "ok");
    } else {
        // An unknown account still gets status 200, with the refusal text carried in ReturnValue.
        reply.Value("ReturnValue", "账号不存在，请重新输入！");
    }
    return {200, wire::EncodeReply(reply), false};
}

Answer HttpService::Handle(const std::string& path, const std::string& body, const std::string& authorization,
                           const std::string& peer) {
    const HeapWork work;
    // With no reader, Dispatch decodes the body from call.body directly.
    FrontRequest request{path, body, nullptr, authorization, peer, nullptr};
    Answer a = Serve(request);
    // Serve may return an answer whose deferred member holds the work; Settle and Drain are
    // applied to it before this synchronous entry returns it.
    a = std::move(a).Settle();
    a.Drain();
    return a;
}

// Strips dataPath without regard to case, then looks the rest up in routes_. A path outside the
// prefix gets 404. A miss gets 404 too, unless the path names an entry of AllRoutes, which turns
// it into 501 naming that entry; the last such entry wins.
const RouteDef* HttpService::Route(const std::string& rawPath, Answer& refusal) const {
    std::string path = rawPath;
    const std::string& prefix = settings_.dataPath;
    if (!prefix.empty()) {
        if (!wire::EqualsNoCase(std::string_view(path).substr(0, prefix.size()), prefix)) {
            refusal = Refused(404, "未知的服务路径：" + rawPath);
            return nullptr;
        }
        path.erase(0, prefix.size());
    }
    if (const RouteDef* route = routes_.ByPath(path)) return route;
    refusal = Refused(404, "未知的服务路径：" + rawPath);
    for (const RouteEntry& e : AllRoutes())
        if (wire::EqualsNoCase(e.path, path)) refusal = Refused(501, "服务器尚未提供此功能：" + e.name);
    return nullptr;
}

std::optional<Answer> HttpService::Admit(const std::string& rawPath, const std::string& authorization) {
    Answer refusal;
    const RouteDef* route = Route(rawPath, refusal);
    if (!route) return refusal;
    // Routes without a token need no check before their body arrives.
    if (!route->needsToken) return std::nullopt;
    try {
        const std::string token = BearerToken(authorization);
        CallConnection conn(database_);
        // An empty token skips validation and is refused with 401. Dispatch repeats this check on
        // the call's own connection.
        const std::optional<Operator> op = token.empty() ? std::nullopt : tokens_.Validate(conn, token);
        if (!op) return Refused(401, kTokenExpiredText);
        // A caller without the route's right is refused before it sends what the call would never use.
        if (!Grants(*route, *op)) {
            LogEvent("dumoserver: " + route->name + " refused (403) before its body: " + kNoRightText,
                     route->name + "|403|" + kNoRightText);
            return Refused(403, kNoRightText);
        }
    } catch (const db::DbError& e) {
        return FromDbError(e);
    }
    return std::nullopt;
}

Answer HttpService::Serve(FrontRequest& call) {
    Answer refusal;
    const RouteDef* route = Route(call.path, refusal);
    if (!route) return refusal;
    if (route->waits) {
        Answer later;
        // The lambda moves the request into itself, leaving the caller's FrontRequest emptied, and
        // it keeps a pointer to the route, which must outlive the deferred call.
        later.deferred = [this, route, call = std::move(call)]() mutable { return Dispatch(*route, call); };
        return later;
    }
    return Dispatch(*route, call);
}

Answer HttpService::Dispatch(const RouteDef& route, FrontRequest& call) {
    const std::string& authorization = call.authorization;
    const std::string& peer = call.peer;
    Answer answer;
    std::string logged;   // what the log says of a refusal, when not its answer
    try {
        Request request;
        request.route = route.name;
        request.peer = peer;
        try {
            // The static_cast relies on every reader coming from the ParamBody factory given to
            // Listen.
            if (call.reader) static_cast<ParamBody&>(*call.reader).decoder.Finish(request);
            else wire::DecodeRequestBody(call.body, request);
        } catch (const EDumoError& e) {
            // Becomes a 400 through the outer Refusal handler.
            throw Refusal("请求数据格式不正确！", 400);
        }
        // What the body decoded to is the request's now.
        call.reader.reset();
        call.body = std::string();
        // The loop makes at most two attempts, each on a fresh CallConnection.
        for (int attempt = 1;; ++attempt) {
            std::optional<Operator> op;
            // The context holds the call's only handle on its connection, taken when first used: a handler that
            // waits long (a login's password check) gives it back to the pool meanwhile and takes another when it
            // needs one.
            Context ctx{database_, CallConnection(database_), nullptr, request, 0};
            try {
                if (route.needsToken) {
                    const std::string token = BearerToken(authorization);
                    if (!token.empty()) op = tokens_.Validate(ctx.conn, token);
                    // The session is the hash of the token, even an empty one, and is set before
                    // the token is judged.
                    ctx.session = std::hash<std::string>{}(token);
                    if (!op) throw Refusal(kTokenExpiredText, 401);
                    if (!Grants(route, *op)) throw Refusal(kNoRightText, 403);
                    // op lives only for this attempt, so ctx.op must not be kept past the handler.
                    ctx.op = &*op;
                }
                Reply reply = route.handler(ctx);
                wire::AnswerReply(std::move(reply), answer);
                return answer;
            } catch (const db::DbError& e) {
                // The connection broke (the database restarted, the session was ended) before the call sent
                // anything that could have written: nothing of it was kept, and it runs once more on another.
                // A call that gave its connection back meanwhile is not run again.
                if (attempt > 1 || e.kind() != db::DbError::Kind::Connection || !ctx.conn.MayRunAgain()) throw;
                LogEvent("dumoserver: " + route.name + " runs again on a fresh connection: " + e.what(),
                         route.name + "|again");
            }
        }
    } catch (const Refusal& e) {
        answer = Refused(e.status(), e.what());
        answer.retryAfter = e.RetryAfter();
        logged = e.Logged();
    } catch (const sqlx::SqlRefused& e) {
        answer = Refused(422, e.what());
    } catch (const db::DbError& e) {
        answer = FromDbError(e);
        // Only storage failures mapped to 5xx get the extra storage log line.
        if (answer.status >= 500)
            LogEvent("dumoserver: " + route.name + " storage failure: " + e.what(), route.name + "|storage");
    } catch (const EDumoError& e) {
        answer = Refused(400, e.what());
    } catch (const std::exception& e) {
        // The exception text goes to the log only; the caller gets the generic 500.
        LogEvent("dumoserver: " + route.name + " failed: " + e.what(), route.name + "|failed");
        answer = Refused(500, "服务器内部错误，请与系统管理员联系！");
    }
    // This is reached only on failure, since success returns inside the loop. Each refusal is
    // logged with its status and with the Refusal's Logged text, or the answer body when that is
    // empty.
    const std::string status = std::to_string(answer.status);
    if (logged.empty()) logged = answer.body;
    LogEvent("dumoserver: " + route.name + " refused (" + status + "): " + logged,
             route.name + "|" + status + "|" + logged);
    return answer;
}

}  // namespace svc
