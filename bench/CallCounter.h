#pragma once
// A relay in front of the service that counts the HTTP round trips passing through it, by route.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "gateway/BaseUrl.h"

// Counts the calls it passes on to the service.
class CallCounter {
public:
    explicit CallCounter(int target) {
        // Bodies through a content reader: the library's own form parsing stops at 8 KB.
        server_.Post(".*", [this, target](const httplib::Request& head, httplib::Response& out,
                                          const httplib::ContentReader& content) {
            ++calls_;
            const auto start = std::chrono::steady_clock::now();
            httplib::Request in = head;
            content([&in](const char* data, size_t size) {
                in.body.append(data, size);
                return true;
            });
            httplib::Headers headers{{"Authorization", in.get_header_value("Authorization")}};
            httplib::Client client("127.0.0.1", target);
            client.set_tcp_nodelay(true);
            // As long as the client itself waits for an answer: the library's 5 s cut a call that an instrumented
            // build on two busy cores served in more, and the client saw an empty reply.
            client.set_read_timeout(std::chrono::seconds(120));
            client.set_write_timeout(std::chrono::seconds(120));
            const auto r = client.Post(in.path, headers, in.body, in.get_header_value("Content-Type"));
            if (!r) {
                out.status = 502;
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto& [n, ms] = byPath_[head.path];
                ++n;
                ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            out.status = r->status;
            if (r->has_header("X-Dumo-Refusal")) out.set_header("X-Dumo-Refusal", "1");
            out.set_content(r->body, r->get_header_value("Content-Type"));
        });
        // Without it a reply written in two pieces waits for the peer's delayed acknowledgement (tens of
        // milliseconds a call), which would be the relay's time, not the service's.
        server_.set_tcp_nodelay(true);
        server_.set_read_timeout(std::chrono::seconds(120));
        server_.set_write_timeout(std::chrono::seconds(120));
        // A call per connection, as the relay's own side to the service already has it: a connection the client
        // keeps open would hold the relay's stop for the whole keep-alive time, seconds for every relay made.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CallCounter() {
        server_.stop();
        thread_.join();
    }
    int Port() const { return port_; }
    int Calls() const { return calls_; }
    // Calls and milliseconds spent in the service, by route.
    std::map<std::string, std::pair<int, double>> ByPath() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return byPath_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<int, double>> byPath_;
};

// The client's calls go through a counter while it lives, and straight to the service again afterwards.
class CountedClient : public CallCounter {
public:
    explicit CountedClient(int target) : CallCounter(target), direct_(GetBaseUrl()) {
        SetBaseUrl("http://127.0.0.1:" + std::to_string(Port()));
    }
    ~CountedClient() { SetBaseUrl(direct_); }

private:
    std::string direct_;
};
