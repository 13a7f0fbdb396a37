#pragma once
// Client SQL may run up to its time-out and hold up to a reply's worth of memory, and every statement holds a
// thread of the service while it runs. A caller sending many such statements at once would hold every thread,
// and every other caller would wait. So one operator's statements run a few at a time, all operators' together
// leave threads free for every other call, and a statement that finds no free slot waits a moment (one caller's
// statements colliding) or, when even the waiting places are taken, is refused at once.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace procs {

struct ClientSqlLimits {
    int running = 4;              // statements of all operators running at once
    int waitingOrRunning = 6;     // of all operators, running or waiting for a slot
    int perOperator = 2;          // one operator's statements running at once; as many again may wait
    std::chrono::milliseconds wait{5000};
    // Sized to the service's threads: half of them at most run client SQL, a quarter (at least two) never
    // even wait for it.
    static ClientSqlLimits ForWorkers(int workers);
};

class ClientSqlSlots {
public:
    explicit ClientSqlSlots(ClientSqlLimits limits) : limits_(limits) {}

    // Holds a slot while it lives.
    class Slot {
    public:
        Slot(ClientSqlSlots& owner, int operatorId) : owner_(owner), operatorId_(operatorId) {}
        ~Slot() { owner_.Leave(operatorId_); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        ClientSqlSlots& owner_;
        int operatorId_;
    };
    // A slot for a statement of this operator; svc::Refusal (503) when none comes free in time.
    [[nodiscard]] Slot Enter(int operatorId);

private:
    struct Count {
        int running = 0, waiting = 0;
    };
    void Leave(int operatorId);

    const ClientSqlLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    Count all_;
    std::map<int, Count> byOperator_;
};

}  // namespace procs
