#pragma once
// A process's resident memory as the kernel counts it, and the largest seen while something runs.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

// field: "VmRSS:" in all, "RssAnon:" the process's own memory (without the files it maps, such as a SQLite
// database read through a mapping); of this process, or of the process `pid`.
inline double RssMb(const char* field = "VmRSS:", pid_t pid = 0) {
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(length)) / 1024.0;
    return 0;
}

// The largest resident size seen while it runs.
class PeakRss {
public:
    explicit PeakRss(const char* field = "VmRSS:", pid_t pid = 0) : thread_([this, field, pid] {
        while (!done_) {
            const double now = RssMb(field, pid);
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    double Stop() {
        done_ = true;
        thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};
