// One message to 10,000 members through the SMS provider's stand-in on loopback: the main window ticks
// them all and collects their numbers, the send window sends in groups of 90 on its worker thread. Prints
// the total time, the calls to the provider, and the longest time the window's event loop was blocked
// (a 1 ms timer's largest gap), with the provider answering at once and after a delay per call.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/BenchTiming.h"
#include "SmsStandIn.h"
#include "sms/SmsData.h"
#include "sms/frmBatchSent.h"
#include "sms/frmDLLMain.h"
#include "ui/Messages.h"

namespace {

const int kMembers = BenchSize(10000, 200);
constexpr int kAccount = 8801;

// The largest gap between two ticks of a 1 ms timer while it runs: how long the event loop was blocked.
class TLoopWatch {
public:
    TLoopWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    void Start()
    {
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start(1);
    }
    double StopMs()
    {
        timer_.stop();
        // The stretch after the last tick counts too.
        if (last_ >= 0) worst_ = std::max(worst_, clock_.nsecsElapsed() - last_);
        return worst_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
};

void FillMembers()
{
    TDataSet& m = DM()->cdsMain;
    m.DisableControls();
    for (int i = 0; i < kMembers; ++i) {
        std::string code = "V", name = "会员";
        code += std::to_string(100000 + i);
        name += std::to_string(i);
        m.AppendRecord({Value(false), Value(code), Value(name),
                        Value(), Value(std::to_string(13000000000LL + i)), Value(), Value(), Value("A店"),
                        Value(i % 2 ? "金卡" : "银卡"), Value(), Value(), Value(), Value()});
    }
    m.EnableControls();
    DM()->cdsGroup.AppendRecord({Value("类型"), Value("金卡"), Value("CardType")});
    DM()->cdsGroup.AppendRecord({Value("类型"), Value("银卡"), Value("CardType")});
}

void Run(int providerDelayMs)
{
    TSmsStandIn standIn(kAccount);
    standIn.AddAccount("shop", "bench-pw", kMembers * 2);
    const std::string folder = (std::filesystem::temp_directory_path() / "dumo-bench-sms").string() + "/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "dumoconfig.txt") << "[RClient]\nServiceUrl=" << standIn.Url() << "\nAccountId=" << kAccount
                                             << "\nAllowHttp=1\n";
    SetSmsConfigFolder(folder);
    CreateDM();
    FillMembers();
    int historyRows = 0;
    static int* rows = nullptr;
    rows = &historyRows;
    SetHistoryCallbacks(nullptr, [](const char*, const char*, const char*, int) { ++*rows; });
    std::vector<std::string> boxes;
    SetMsgHandler([&](const TMsgBox& box) {
        boxes.push_back(box.Text);
        return mbOK;
    });
    if (providerDelayMs > 0) {
        TStandInReply slow;
        slow.Delay = std::chrono::milliseconds(providerDelayMs);
        slow.ThenNormal = true;
        for (int i = 0; i < kMembers / 90 + 2; ++i) standIn.Script("SendMessage", slow);
    }

    {
    TLoopWatch watch;
    QElapsedTimer total;
    total.start();
    TfrmDLLMain main;
    main.show();
    watch.Start();
    QElapsedTimer t;
    t.start();
    main.acSelectAll->trigger();
    const double selectMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const std::string numbers = CollectNumbers(DM()->cdsMain, "");
    const double collectMs = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double mainBlockMs = watch.StopMs();

    TfrmBatchSent send("shop", "bench-pw", numbers);
    send.show();
    while (send.lbBlance->text().isEmpty() || send.Busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    send.mContent->setPlainText("【Dumo服饰】周末新品到店，会员九折，欢迎光临！");
    standIn.ClearLog();
    watch.Start();
    t.restart();
    send.btnSent->click();
    const double sendMs = t.nsecsElapsed() / 1e6;
    const double sendBlockMs = watch.StopMs();
    const double totalMs = total.nsecsElapsed() / 1e6;

    std::printf("provider delay %3d ms/call: select all %.1f ms, collect %d numbers %.1f ms (loop blocked %.1f ms); "
                "send %.0f ms in %zu provider calls (%.2f ms/call), longest loop block during send %.1f ms; "
                "total %.0f ms; result \"%s\", history rows %d, balance left %d\n",
                providerDelayMs, selectMs, kMembers, collectMs, mainBlockMs, sendMs, standIn.Requests("SendMessage").size(),
                sendMs / std::max<size_t>(1, standIn.Requests("SendMessage").size()), sendBlockMs, totalMs,
                boxes.empty() ? "" : boxes.back().c_str(), historyRows, standIn.Balance("shop"));
    }   // the windows go before the data module they show
    SetMsgHandler(nullptr);
    SetHistoryCallbacks(nullptr, nullptr);
    FreeDM();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int delay : {0, 20}) Run(delay);
    return 0;
}
