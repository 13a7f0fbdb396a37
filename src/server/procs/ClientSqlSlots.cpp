#include "server/procs/ClientSqlSlots.h"

#include <algorithm>

#include "server/http/Service.h"

namespace procs {

namespace {
const char* const kBusyText = "服务器正忙：同时执行的查询过多，请稍后再试！";
}

ClientSqlLimits ClientSqlLimits::ForWorkers(int workers) {
    ClientSqlLimits l;
    const int spare = std::max(2, workers / 4);
    l.running = std::max(1, workers / 2);
    l.waitingOrRunning = std::max(l.running, workers - spare);
    l.perOperator = std::max(1, workers / 4);
    return l;
}

ClientSqlSlots::Slot ClientSqlSlots::Enter(int operatorId) {
    std::unique_lock lock(mutex_);
    Count& mine = byOperator_[operatorId];
    if (mine.running + mine.waiting >= 2 * limits_.perOperator || all_.running + all_.waiting >= limits_.waitingOrRunning) {
        if (mine.running + mine.waiting == 0) byOperator_.erase(operatorId);
        throw svc::Refusal(kBusyText, 503);
    }
    ++mine.waiting;
    ++all_.waiting;
    const bool free = freed_.wait_for(lock, limits_.wait, [&] {
        return mine.running < limits_.perOperator && all_.running < limits_.running;
    });
    --mine.waiting;
    --all_.waiting;
    if (!free) {
        if (mine.running + mine.waiting == 0) byOperator_.erase(operatorId);
        throw svc::Refusal(kBusyText, 503);
    }
    ++mine.running;
    ++all_.running;
    return Slot(*this, operatorId);
}

void ClientSqlSlots::Leave(int operatorId) {
    {
        std::lock_guard lock(mutex_);
        Count& mine = byOperator_[operatorId];
        --mine.running;
        --all_.running;
        if (mine.running + mine.waiting == 0) byOperator_.erase(operatorId);
    }
    freed_.notify_all();
}

}  // namespace procs
