#pragma once
// A packet fetched on a worker thread, so that a large cache can load while the user already works: started
// once, taken on the caller's thread when it has arrived. Nothing waits for it unless asked to.
#include <functional>
#include <future>
#include <optional>

#include "core/DataPacket.h"

class TBackgroundPacket {
public:
    TBackgroundPacket() = default;
    ~TBackgroundPacket();   // waits for a fetch still on its way: it may use what the caller owns
    TBackgroundPacket(const TBackgroundPacket&) = delete;
    TBackgroundPacket& operator=(const TBackgroundPacket&) = delete;

    void Start(std::function<TDataPacket()> fetch);   // ignored while one is on its way
    bool Pending() const { return future_.valid(); }
    // The packet once it has arrived (handed out once). Nothing while it is on its way, and nothing when the
    // fetch failed: the caller then loads the usual way and meets the error there.
    std::optional<TDataPacket> TakeIfArrived();
    std::optional<TDataPacket> Take();   // waits for it

private:
    std::future<TDataPacket> future_;
};
