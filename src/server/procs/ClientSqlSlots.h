#pragma once
// Client SQL may run up to its time-out and hold up to a reply's worth of memory, and every statement holds a
// thread of the service while it runs. A caller sending many such statements at once would hold every thread,
// and every other caller would wait. So one login's statements run a few at a time, one operator's logins
// together (the tills of a shop that share one user) a few more, all operators' together leave threads free for
// every other call; a statement that finds no free slot waits a moment (one caller's statements colliding) or,
// when even the waiting places are taken, is refused at once.
// The program's own cache loads (dal/CacheReads.h) are not counted: each reads a whole table, as the tables'
// list routes do, which no slot holds either; counted, a till's first scan would wait behind its own caches.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

namespace procs {

// The refusal (503) of a statement that found no slot: the client may send it again a moment later.
inline constexpr const char* kClientSqlBusyText = "服务器正忙：同时执行的查询过多，请稍后再试！";

// Who sends a statement: the operator and the login (its token) the statement came through.
struct ClientSqlCaller {
    int operatorId = 0;
    uint64_t session = 0;
};

struct ClientSqlLimits {
    int running = 4;             // statements of all operators running at once
    int waitingOrRunning = 6;    // of all operators, running or waiting for a slot
    int perSession = 2;          // one login's statements running at once; one more may wait
    int perOperator = 3;         // one operator's logins together, running at once
    int perOperatorWaitingOrRunning = 5;
    std::chrono::milliseconds wait{5000};
    // Sized to the service's threads: half of them at most run client SQL, a quarter (at least two) never even
    // wait for it; one operator leaves at least one running and one waiting place to the others.
    static ClientSqlLimits ForWorkers(int workers);
};

// Whether the text is one of the program's own cache loads.
bool IsCacheRead(std::string_view sql);

class ClientSqlSlots {
public:
    explicit ClientSqlSlots(ClientSqlLimits limits) : limits_(limits) {}

    // Holds a slot while it lives (none for a cache load).
    class Slot {
    public:
        Slot(ClientSqlSlots* owner, const ClientSqlCaller& caller) : owner_(owner), caller_(caller) {}
        ~Slot() {
            if (owner_) owner_->Leave(caller_);
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        ClientSqlSlots* owner_;
        ClientSqlCaller caller_;
    };
    // A slot for this caller's statement; svc::Refusal (503) when none comes free in time.
    [[nodiscard]] Slot Enter(const ClientSqlCaller& caller, std::string_view sql);

private:
    struct Count {
        int running = 0, waiting = 0;
        int Places() const { return running + waiting; }
    };
    void Leave(const ClientSqlCaller& caller);
    void ForgetIdle(const ClientSqlCaller& caller);

    const ClientSqlLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    Count all_;
    std::map<int, Count> byOperator_;
    std::map<uint64_t, Count> bySession_;
};

}  // namespace procs
