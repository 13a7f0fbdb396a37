#pragma once
// SIGTERM and SIGINT, taken by a thread of their own from the first moment of the process. While the service
// starts (migrating the store, making the demo) a stop cuts the statement under way short, so that its
// transaction rolls back and the start ends there; once the service serves, the stop is the main thread's to
// carry out.
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "server/db/Database.h"

namespace svc {

class StopSignals {
public:
    // Blocks the signals in the calling thread (and so in every thread started after it) and waits for them.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool Asked() const;
    // Until a stop is asked.
    void Wait();
    // While a database is watched, a stop cuts its statements short, again and again until it is watched no
    // more (a statement may start just after): the start's work ends at its next statement.
    void Watch(db::Database* database);

private:
    void Run();

    sigset_t signals_{};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false, ending_ = false;
    db::Database* watched_ = nullptr;
    std::thread thread_;
};

}  // namespace svc
