// Start to a usable main window against an in-process dumoserver holding the demo account: the login window's OK
// (directory, back-end login, route table, operator, settings file, every global object it creates) and the main
// window created and refreshed. A counting relay in front of the service counts the HTTP round trips.
//   bench_shell_startup [--scale small|large] [--runs N]
#include <httplib.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"
#include "shell/Startup.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "tests/shell/DemoService.h"
#include "server/demo/Demo.h"
#include "shell/frmLogin.h"
#include "shell/frmMain.h"
#include "server/http/HttpService.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPassword = "bench-pass-1";

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Passes every call on to the service (data host or directory) and counts it.
class CountingRelay {
public:
    CountingRelay()
    {
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            ++calls_;
            const bool toDirectory = req.path.rfind("/dress", 0) == 0;
            httplib::Headers headers;
            if (req.has_header("Authorization"))
                headers.emplace("Authorization", req.get_header_value("Authorization"));
            httplib::Client client("127.0.0.1", toDirectory ? directoryPort_ : dataPort_);
            auto r = client.Post(req.path, headers, req.body, req.get_header_value("Content-Type"));
            if (!r) {
                res.status = 502;
                return;
            }
            res.status = r->status;
            for (const auto& [k, v] : r->headers)
                if (k == "X-Dumo-Refusal")
                    res.set_header(k, v);
            res.set_content(r->body, r->get_header_value("Content-Type"));
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CountingRelay()
    {
        server_.stop();
        thread_.join();
    }
    // Where the calls go; set once the service behind the relay listens.
    void Target(int dataPort, int directoryPort)
    {
        dataPort_ = dataPort;
        directoryPort_ = directoryPort;
    }
    int Port() const { return port_; }
    int Calls() const { return calls_; }
    void Reset() { calls_ = 0; }

private:
    httplib::Server server_;
    std::atomic<int> dataPort_{0}, directoryPort_{0};
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> calls_{0};
};

struct RunFigures {
    double login = 0, window = 0, total = 0;
};

// The login window's OK (login, settings file, every global object), then the main window.
RunFigures StartOnce()
{
    CurrentUser = TUserInfo();
    SetBaseUrl("");
    RunFigures f;
    const auto t0 = Clock::now();
    TfrmLogin login;
    login.cmbAccount->setCurrentText(demo::kAccount);
    login.cmbUserName->setCurrentText("管理员");
    login.edtPassword->setText(kPassword);
    login.btnOkClick();
    if (login.result() != QDialog::Accepted)
        throw std::runtime_error("login refused");
    const auto t1 = Clock::now();
    {
        TfrmMain main(&login);
        main.show();
        main.RefreshSession();
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        f.login = Ms(t0, t1);
        f.window = Ms(t1, t2);
        f.total = Ms(t0, t2);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string scale = BenchSmallest() ? "small" : "large";
    int runs = BenchSize(3, 1);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            scale = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDumoApplication app(argc, argv);
    SetMsgHandler([](const TMsgBox& box) {
        std::fprintf(stderr, "box: %s\n", box.Text.c_str());
        return mbOK;
    });

    const auto dir = std::filesystem::temp_directory_path() / ("dumo_bench_startup_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    SetProgramFolder(dir.string() + "/");
    int code = 0;
    try {
        const auto s0 = Clock::now();
        TDemoService direct(scale, kPassword);
        std::printf("demo data (%s) seeded in %.1f s\n", scale.c_str(), Ms(s0, Clock::now()) / 1000);
        TTextConfig::SetStr("AllowHttpLogin", "1");

        // Timed runs straight against the service.
        TTextConfig::SetStr("DirectoryUrl", direct.DirectoryUrl());
        std::vector<RunFigures> figures;
        for (int i = 0; i < runs; ++i)
            figures.push_back(StartOnce());
        std::sort(figures.begin(), figures.end(), [](const RunFigures& a, const RunFigures& b) { return a.total < b.total; });
        const RunFigures& med = figures[figures.size() / 2];
        std::printf("start to usable main window (median of %d): %.1f ms  [login window with every global %.1f ms,"
                    " main window %.1f ms]  best %.1f ms  (target < 1500 ms)\n",
                    runs, med.total, med.login, med.window, figures.front().total);

        // Where the time goes: the login steps alone, then the master-data caches alone.
        {
            CurrentUser = TUserInfo();
            const auto b0 = Clock::now();
            CurrentUser.Login("管理员", kPassword, demo::kAccount);
            const auto b1 = Clock::now();
            auto caches = BuildGlobals(CurrentUser.StoreCode, CurrentUser.StoreId);
            const auto b2 = Clock::now();
            std::printf("  of which: login steps %.1f ms, master-data caches %.1f ms\n", Ms(b0, b1), Ms(b1, b2));
        }

        // One more run through the relay to count the round trips; the directory hands out the relay as data host.
        CountingRelay relay;
        direct.Start("http://127.0.0.1:" + std::to_string(relay.Port()));
        relay.Target(direct.Port(), direct.DirectoryPort());
        TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:" + std::to_string(relay.Port()) + "/dress");
        relay.Reset();
        StartOnce();
        std::printf("HTTP round trips from start to main window: %d\n", relay.Calls());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_shell_startup: %s\n", e.what());
        code = 1;
    }
    FreeGlobals();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return code;
}
