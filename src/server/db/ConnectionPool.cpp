#include "server/db/ConnectionPool.h"

#include <chrono>

namespace db {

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
    if (opener_.joinable()) opener_.join();
    CloseIdle();
}

std::shared_ptr<Connection> ConnectionPool::Acquire() {
    std::unique_ptr<Connection> c;
    while (!c) {
        {
            std::unique_lock lock(state_->mutex);
            state_->freed.wait(lock, [&] { return !state_->idle.empty() || state_->open < state_->max; });
            if (!state_->idle.empty()) {
                c = std::move(state_->idle.back());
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
    }
    auto state = state_;
    return std::shared_ptr<Connection>(c.release(), [state](Connection* p) { Release(state, p); });
}

void ConnectionPool::Release(const std::shared_ptr<State>& state, Connection* c) {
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
            state->idle.push_back(std::move(owned));
        } else {
            --state->open;
        }
        state->freed.notify_one();
    }
    // a dropped connection is closed here, outside the lock
}

void ConnectionPool::CloseIdle() {
    std::vector<std::unique_ptr<Connection>> drop;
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
        if (!opener_.joinable()) warm_ = std::move(warm);
    }
    if (spare > 0 && !opener_.joinable()) opener_ = std::thread([this] { OpenSpares(); });
    state_->wanted.notify_one();
}

int ConnectionPool::IdleCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->idle.size());
}

void ConnectionPool::OpenSpares() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    while (!s.stopping) {
        if (static_cast<int>(s.idle.size()) >= s.spare || s.open >= s.max) {
            s.wanted.wait(lock);
            continue;
        }
        ++s.open;
        lock.unlock();
        std::unique_ptr<Connection> c;
        try {
            c = factory_();
            if (warm_) warm_(*c);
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
        s.idle.insert(s.idle.begin(), std::move(c));
        s.freed.notify_one();
    }
}

}  // namespace db
