/*
 * Admits client SQL statements against ClientSqlLimits, counting running and waiting statements
 * per login, per operator and in all under one mutex. Enter refuses at once when the waiting
 * places are full. Otherwise it waits on the condition variable until all three running counts are
 * below their limits, then returns a Slot whose destructor calls Leave, which frees the counts and
 * wakes every waiter.
 */
#include "server/procs/ClientSqlSlots.h"

#include <algorithm>

#include "dal/CacheReads.h"
#include "server/http/Service.h"

namespace procs {

// Example for 16 workers: spare 4, running 8, waitingOrRunning 12, perSession 4, perOperator 7,
// perOperatorWaitingOrRunning 11.
ClientSqlLimits ClientSqlLimits::ForWorkers(int workers) {
    ClientSqlLimits l;
    const int spare = std::max(2, workers / 4);
    l.running = std::max(1, workers / 2);
    l.waitingOrRunning = std::max(l.running, workers - spare);
    l.perSession = std::max(1, workers / 4);
    l.perOperator = std::max(l.perSession, l.running - 1);
    l.perOperatorWaitingOrRunning = std::max(l.perSession + 1, l.waitingOrRunning - 1);
    return l;
}

bool IsCacheRead(std::string_view sql) { return sql == dal::kGoodsCacheSql || sql == dal::kGoodsBarcodeCacheSql; }

ClientSqlSlots::Slot ClientSqlSlots::Enter(const ClientSqlCaller& caller, std::string_view sql) {
    if (IsCacheRead(sql)) return Slot(nullptr, caller);
    std::unique_lock lock(mutex_);
    Count& session = bySession_[caller.session];
    Count& op = byOperator_[caller.operatorId];
    // A login is admitted while its places are at most perSession, so it can reach perSession
    // running plus one waiting; the operator and total checks use >=, capping their places at the
    // limit itself.
    if (session.Places() > limits_.perSession || op.Places() >= limits_.perOperatorWaitingOrRunning ||
        all_.Places() >= limits_.waitingOrRunning) {
        ForgetIdle(caller);
        throw svc::BusyRefusal(kClientSqlBusyText);
    }
    ++session.waiting;
    ++op.waiting;
    ++all_.waiting;
    // The map references stay valid while this thread waits: this caller's counts are non-zero, so
    // ForgetIdle never erases them.
    const bool free = freed_.wait_for(lock, limits_.wait, [&] {
        return session.running < limits_.perSession && op.running < limits_.perOperator && all_.running < limits_.running;
    });
    --session.waiting;
    --op.waiting;
    --all_.waiting;
    if (!free) {
        ForgetIdle(caller);
        throw svc::BusyRefusal(kClientSqlBusyText);
    }
    ++session.running;
    ++op.running;
    ++all_.running;
    return Slot(this, caller);
}

void ClientSqlSlots::Leave(const ClientSqlCaller& caller) {
    {
        std::lock_guard lock(mutex_);
        --bySession_[caller.session].running;
        --byOperator_[caller.operatorId].running;
        --all_.running;
        ForgetIdle(caller);
    }
    freed_.notify_all();
}

void ClientSqlSlots::ForgetIdle(const ClientSqlCaller& caller) {
    if (auto it = bySession_.find(caller.session); it != bySession_.end() && it->second.Places() == 0) bySession_.erase(it);
    if (auto it = byOperator_.find(caller.operatorId); it != byOperator_.end() && it->second.Places() == 0) byOperator_.erase(it);
}

}  // namespace procs
