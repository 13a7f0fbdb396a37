/*
 * Runs the stop-signal thread. The constructor blocks SIGTERM and SIGINT and starts Run, which
 * takes one signal and sets the asked flag read by Asked and Wait. After that it interrupts the
 * watched database every 100 ms until the destructor sets ending_. A single mutex guards the flags
 * and the watched pointer, and one condition variable wakes all three sides.
 */
#include "server/StopSignals.h"

#include <pthread.h>

#include <chrono>

namespace svc {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    // The mask is set before the thread starts so the thread inherits it and the signals reach
    // only sigwait.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] { Run(); });
}

StopSignals::~StopSignals() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        watched_ = nullptr;
    }
    changed_.notify_all();
    // The thread may still wait for a signal: this one is its own, and ends the wait.
    if (!Asked()) pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void StopSignals::Run() {
    int signal = 0;
    sigwait(&signals_, &signal);
    std::unique_lock lock(mutex_);
    if (ending_) return;
    asked_ = true;
    changed_.notify_all();
    while (!ending_) {
        if (watched_) watched_->Interrupt();
        // The timed wait repeats the interrupt and also wakes at once on Watch or on the
        // destructor's notify.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

bool StopSignals::Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

void StopSignals::Wait() {
    std::unique_lock lock(mutex_);
    // The predicate makes spurious wakeups go back to waiting.
    changed_.wait(lock, [this] { return asked_; });
}

void StopSignals::Watch(db::Database* database) {
    std::lock_guard lock(mutex_);
    watched_ = database;
    changed_.notify_all();
}

}  // namespace svc
