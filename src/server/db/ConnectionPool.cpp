#include "server/db/ConnectionPool.h"

#include <algorithm>

#include "core/HeapPolicy.h"

namespace db {

namespace {
// How long after a long call the keeper still waits before giving its heap back (the service's own quiet wait),
// and how often it looks meanwhile.
constexpr auto kLongCallQuiet = std::chrono::seconds(1);
constexpr auto kLongCallLook = std::chrono::milliseconds(50);
}

ConnectionPool::ConnectionPool(Factory factory, Reset reset, int maxConnections, Ready ready)
    : factory_(std::move(factory)), state_(std::make_shared<State>()) {
    state_->max = maxConnections > 0 ? maxConnections : 1;
    state_->reset = std::move(reset);
    state_->ready = std::move(ready);
}

ConnectionPool::~ConnectionPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wanted.notify_all();
    if (keeper_.joinable()) keeper_.join();
    CloseIdle();
}

std::shared_ptr<Connection> ConnectionPool::Acquire() {
    std::unique_ptr<Connection> c;
    unsigned long long born = 0;
    while (!c) {
        {
            std::unique_lock lock(state_->mutex);
            state_->freed.wait(lock, [&] { return !state_->idle.empty() || state_->open < state_->max; });
            if (!state_->idle.empty()) {
                c = std::move(state_->idle.back().connection);
                born = state_->idle.back().born;
                state_->idle.pop_back();
            } else {
                ++state_->open;
            }
            if (static_cast<int>(state_->idle.size()) < state_->spare) state_->wanted.notify_one();
        }
        if (!c || !state_->ready) break;
        bool ready = false;
        try {
            ready = state_->ready(*c);
        } catch (...) {
        }
        if (ready) break;
        c.reset();
        std::lock_guard lock(state_->mutex);
        --state_->open;
        state_->freed.notify_one();
    }
    if (!c) {
        try {
            c = factory_();
        } catch (...) {
            std::lock_guard lock(state_->mutex);
            --state_->open;
            state_->freed.notify_one();
            throw;
        }
        std::lock_guard lock(state_->mutex);
        born = ++state_->opened;
    }
    auto state = state_;
    return std::shared_ptr<Connection>(c.release(), [state, born](Connection* p) { Release(state, p, born); });
}

void ConnectionPool::Release(const std::shared_ptr<State>& state, Connection* c, unsigned long long born) {
    bool keep = false;
    try {
        keep = state->reset ? state->reset(*c) : true;
    } catch (...) {
        keep = false;
    }
    std::unique_ptr<Connection> owned(c);
    {
        std::lock_guard lock(state->mutex);
        if (keep) {
            // in the order they were opened, the first opened last: handed out first
            const auto at = std::find_if(state->idle.begin(), state->idle.end(), [born](const Idle& i) { return i.born < born; });
            state->idle.insert(at, {std::move(owned), Clock::now(), born});
            // one more idle than the pool keeps: the pool's thread starts counting its time
            if (state->keeperWaits && static_cast<int>(state->idle.size()) > std::max(state->spare, state->floor))
                state->wanted.notify_one();
        } else {
            --state->open;
        }
        state->freed.notify_one();
    }
    // a dropped connection is closed here, outside the lock
}

void ConnectionPool::CloseIdle() {
    std::vector<Idle> drop;
    {
        std::lock_guard lock(state_->mutex);
        drop.swap(state_->idle);
        state_->open -= static_cast<int>(drop.size());
        state_->freed.notify_all();
        state_->wanted.notify_one();
    }
}

void ConnectionPool::KeepSpare(int spare, Warm warm) {
    {
        std::lock_guard lock(state_->mutex);
        state_->spare = spare;
        warm_ = std::move(warm);
    }
    if (spare > 0) StartKeeper();
    state_->wanted.notify_one();
}

void ConnectionPool::CloseIdleAfter(std::chrono::milliseconds life, int floor) {
    {
        std::lock_guard lock(state_->mutex);
        state_->life = life;
        state_->floor = std::max(floor, 0);
    }
    if (life.count() > 0) StartKeeper();
    state_->wanted.notify_one();
}

int ConnectionPool::IdleCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->idle.size());
}

void ConnectionPool::StartKeeper() {
    std::call_once(keeperStarted_, [this] { keeper_ = std::thread([this] { Keep(); }); });
}

// The pool's thread: opens spare connections while fewer are idle than wanted, and closes the ones idle too long
// beyond those the pool keeps.
void ConnectionPool::Keep() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    while (!s.stopping) {
        if (static_cast<int>(s.idle.size()) < s.spare && s.open < s.max) {
            ++s.open;
            const Warm warm = warm_;
            lock.unlock();
            std::unique_ptr<Connection> c;
            try {
                c = factory_();
                if (warm) warm(*c);
            } catch (...) {
                c.reset();
            }
            lock.lock();
            if (!c) {
                --s.open;
                // the store is away: try again a little later rather than in a tight loop
                s.wanted.wait_for(lock, std::chrono::seconds(1), [&] { return s.stopping; });
                continue;
            }
            s.idle.insert(s.idle.begin(), {std::move(c), Clock::now(), ++s.opened});
            s.freed.notify_one();
            continue;
        }
        const size_t keep = static_cast<size_t>(std::max(s.spare, s.floor));
        if (s.life == Clock::duration::zero() || s.idle.size() <= keep) {
            s.keeperWaits = true;
            s.wanted.wait(lock);
            s.keeperWaits = false;
            continue;
        }
        // The ones opened last beyond those kept go once their time is up; the keeper waits for the next one's.
        const auto now = Clock::now();
        const size_t beyond = s.idle.size() - keep;
        std::vector<size_t> expired;
        for (size_t i = 0; i < beyond; ++i)
            if (s.idle[i].since + s.life <= now) expired.push_back(i);
        if (expired.empty()) {
            const auto next = std::min_element(s.idle.begin(), s.idle.begin() + static_cast<std::ptrdiff_t>(beyond),
                                               [](const Idle& a, const Idle& b) { return a.since < b.since; });
            s.wanted.wait_until(lock, next->since + s.life);
            continue;
        }
        std::sort(expired.rbegin(), expired.rend());
        std::vector<std::unique_ptr<Connection>> drop;
        for (const size_t i : expired) {
            drop.push_back(std::move(s.idle[i].connection));
            s.idle.erase(s.idle.begin() + static_cast<std::ptrdiff_t>(i));
        }
        s.open -= static_cast<int>(drop.size());
        s.freed.notify_all();
        lock.unlock();
        drop.clear();   // closed outside the lock
        lock.lock();
        // What the ones this thread opened held is in its own heap, which no trim of the service's threads reaches;
        // given back between long calls, as the service's trims are.
        while (!s.stopping && HeapInLongUse(kLongCallQuiet)) s.wanted.wait_for(lock, kLongCallLook);
        lock.unlock();
        ReleaseThisThreadsHeapNow();
        AskForHeapTrim();
        lock.lock();
    }
}

}  // namespace db
