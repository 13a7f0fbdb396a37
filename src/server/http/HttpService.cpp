#include "http/HttpService.h"

#include <httplib.h>

#include "Errors.h"
#include "LogFile.h"
#include "http/RouteList.h"
#include "sql/SqlLexer.h"
#include "wire/AsciiCase.h"
#include "wire/PacketWriter.h"
#include "wire/RequestDecoder.h"

namespace svc {
namespace {

Answer Refused(int status, const std::string& text) { return {status, text, true}; }

std::string BearerToken(const std::string& header) {
    std::string_view h(header);
    while (!h.empty() && h.front() == ' ') h.remove_prefix(1);
    if (h.size() < 7 || !wire::EqualsNoCase(h.substr(0, 7), "bearer ")) return {};
    h.remove_prefix(7);
    while (!h.empty() && h.front() == ' ') h.remove_prefix(1);
    while (!h.empty() && (h.back() == ' ' || h.back() == '\r' || h.back() == '\n')) h.remove_suffix(1);
    return std::string(h);
}

Answer FromDbError(const db::DbError& e) {
    switch (e.kind()) {
        case db::DbError::Kind::Constraint: return Refused(422, std::string("数据保存失败：") + e.what());
        case db::DbError::Kind::Denied: return Refused(422, std::string("拒绝执行：") + e.what());
        case db::DbError::Kind::Busy: return Refused(503, "服务器忙，请稍后重试！");
        case db::DbError::Kind::BadParameter: return Refused(400, std::string("参数不正确：") + e.what());
        case db::DbError::Kind::Connection: return Refused(503, "服务器数据库连接失败，请稍后重试！");
        case db::DbError::Kind::Other: break;
    }
    return Refused(500, "服务器内部错误，请与系统管理员联系！");
}

void Serve(httplib::Server& server, int threads, size_t maxBody,
           std::function<Answer(const httplib::Request&)> handle) {
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Replies go out in more than one write; without this every call waits for the peer's delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(60);
    server.set_read_timeout(60, 0);
    server.set_write_timeout(60, 0);
    server.set_payload_max_length(maxBody);
    // What the HTTP layer refuses by itself (a body over the limit, another method) is a refusal too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        res.set_header("X-Dumo-Refusal", "1");
        res.set_content(res.status == 413 ? std::string("请求数据太大，服务器拒绝接收！")
                                          : "服务器不能处理此请求（HTTP " + std::to_string(res.status) + "）",
                        "text/plain; charset=UTF-8");
    });
    // The body is taken through a content reader: the library's own parsing of form bodies, which every
    // call of the wire has, refuses any body over 8 KB (a bill of a few dozen lines, a print template).
    server.Post(".*", [handle](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& content) {
        httplib::Request full = req;
        const bool whole = content([&full](const char* data, size_t size) {
            full.body.append(data, size);
            return true;
        });
        // A body over the limit is not read at all: it must never pass for an empty call.
        Answer a = whole ? handle(full) : Answer{413, "请求数据太大，服务器拒绝接收！", true};
        res.status = a.status;
        if (a.refusal) {
            res.set_header("X-Dumo-Refusal", "1");
            res.set_content(std::move(a.body), "text/plain; charset=UTF-8");
        } else {
            res.set_content(std::move(a.body), "text/xml; charset=UTF-8");
        }
    });
}

}  // namespace

HttpService::HttpService(db::Database& database, ServiceSettings settings)
    : database_(database), settings_(std::move(settings)), tokens_(std::chrono::hours(settings_.tokenHours)) {}

HttpService::~HttpService() { Stop(); }

std::string HttpService::WebHost() const {
    if (!settings_.webHost.empty()) return settings_.webHost;
    return std::string(settings_.Tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + settings_.dataPath;
}

std::unique_ptr<httplib::Server> HttpService::NewServer() const {
    if (!settings_.Tls()) return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(settings_.certFile.c_str(), settings_.keyFile.c_str());
    if (!server->is_valid())
        throw std::runtime_error("cannot use the certificate " + settings_.certFile + " with the key " + settings_.keyFile);
    return server;
}

void HttpService::Start() {
    data_ = NewServer();
    Serve(*data_, settings_.threads, settings_.maxBodyBytes, [this](const httplib::Request& req) {
        return Handle(req.path, req.body, req.get_header_value("Authorization"));
    });
    if (settings_.port == 0) {
        port_ = data_->bind_to_any_port(settings_.bindAddress.c_str());
        if (port_ < 0) throw std::runtime_error("cannot bind " + settings_.bindAddress);
    } else {
        if (!data_->bind_to_port(settings_.bindAddress.c_str(), settings_.port))
            throw std::runtime_error("cannot bind " + settings_.bindAddress + ":" + std::to_string(settings_.port));
        port_ = settings_.port;
    }
    if (settings_.directoryPort >= 0) {
        directory_ = NewServer();
        Serve(*directory_, 8, 1u << 20, [this](const httplib::Request& req) {
            std::string path = req.path;
            const std::string& prefix = settings_.directoryPath;
            if (!prefix.empty() && wire::EqualsNoCase(std::string_view(path).substr(0, prefix.size()), prefix))
                path.erase(0, prefix.size());
            else if (!prefix.empty())
                return Refused(404, "未知的服务路径：" + req.path);
            return HandleDirectory(path, req.body);
        });
        if (settings_.directoryPort == 0) {
            directoryPort_ = directory_->bind_to_any_port(settings_.bindAddress.c_str());
            if (directoryPort_ < 0) throw std::runtime_error("cannot bind the directory port");
        } else {
            if (!directory_->bind_to_port(settings_.bindAddress.c_str(), settings_.directoryPort))
                throw std::runtime_error("cannot bind " + settings_.bindAddress + ":" +
                                         std::to_string(settings_.directoryPort));
            directoryPort_ = settings_.directoryPort;
        }
        directoryThread_ = std::thread([this] { directory_->listen_after_bind(); });
    }
    dataThread_ = std::thread([this] { data_->listen_after_bind(); });
    // The sockets are bound already, so callers may connect at once; wait only so that Stop() finds them running.
    for (int i = 0; i < 2000 && (!data_->is_running() || (directory_ && !directory_->is_running())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpService::Stop() {
    if (data_) data_->stop();
    if (directory_) directory_->stop();
    if (dataThread_.joinable()) dataThread_.join();
    if (directoryThread_.joinable()) directoryThread_.join();
}

Answer HttpService::HandleDirectory(const std::string& path, const std::string& body) {
    if (!wire::EqualsNoCase(path, RoutePath("DALURL_Login_GetWebHost"))) return Refused(404, "未知的服务路径：" + path);
    Request request;
    request.route = "DALURL_Login_GetWebHost";
    try {
        wire::DecodeRequestBody(body, request);
    } catch (const EDumoError&) {
        return Refused(400, "请求数据格式不正确！");
    }
    Reply reply;
    if (request.value("UserAccount") == settings_.account) {
        reply.Value("webhost", WebHost());
        reply.Value("ReturnValue", "ok");
    } else {
        reply.Value("ReturnValue", "账号不存在，请重新输入！");
    }
    return {200, wire::EncodeReply(reply), false};
}

Answer HttpService::Handle(const std::string& rawPath, const std::string& body, const std::string& authorization) {
    std::string path = rawPath;
    const std::string& prefix = settings_.dataPath;
    if (!prefix.empty()) {
        if (!wire::EqualsNoCase(std::string_view(path).substr(0, prefix.size()), prefix))
            return Refused(404, "未知的服务路径：" + rawPath);
        path.erase(0, prefix.size());
    }
    const RouteDef* route = routes_.ByPath(path);
    if (!route) {
        for (const RouteEntry& e : AllRoutes())
            if (wire::EqualsNoCase(e.path, path)) return Refused(501, "服务器尚未提供此功能：" + e.name);
        return Refused(404, "未知的服务路径：" + rawPath);
    }
    return Dispatch(*route, body, authorization);
}

Answer HttpService::Dispatch(const RouteDef& route, const std::string& body, const std::string& authorization) {
    Answer answer;
    try {
        Request request;
        request.route = route.name;
        try {
            wire::DecodeRequestBody(body, request);
        } catch (const EDumoError& e) {
            throw Refusal("请求数据格式不正确！", 400);
        }
        std::shared_ptr<db::Connection> conn = database_.Acquire();
        std::optional<Operator> op;
        if (route.needsToken) {
            const std::string token = BearerToken(authorization);
            if (!token.empty()) op = tokens_.Validate(*conn, token);
            if (!op) throw Refusal(kTokenExpiredText, 401);
            if (!route.anyOfRights.empty()) {
                bool granted = false;
                for (int r : route.anyOfRights) granted = granted || op->HasRight(r);
                if (!granted) throw Refusal(kNoRightText, 403);
            }
        }
        Context ctx{database_, conn, op ? &*op : nullptr, request};
        const Reply reply = route.handler(ctx);
        answer.body = wire::EncodeReply(reply);
        return answer;
    } catch (const Refusal& e) {
        answer = Refused(e.status(), e.what());
    } catch (const sqlx::SqlRefused& e) {
        answer = Refused(422, e.what());
    } catch (const db::DbError& e) {
        answer = FromDbError(e);
        if (answer.status >= 500) WriteLog("dumoserver: " + route.name + " storage failure: " + e.what());
    } catch (const EDumoError& e) {
        answer = Refused(400, e.what());
    } catch (const std::exception& e) {
        WriteLog("dumoserver: " + route.name + " failed: " + e.what());
        answer = Refused(500, "服务器内部错误，请与系统管理员联系！");
    }
    WriteLog("dumoserver: " + route.name + " refused (" + std::to_string(answer.status) + "): " + answer.body);
    return answer;
}

}  // namespace svc
