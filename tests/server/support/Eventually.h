#pragma once
// What another thread does a moment later (a pool's thread closing connections, a trim asked for): looked at every
// 10 ms for up to five seconds. `done` is asked once more at the end only when it never said yes, so it may take
// what it finds (a request it answers once).
#include <chrono>
#include <functional>
#include <thread>

inline bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}
