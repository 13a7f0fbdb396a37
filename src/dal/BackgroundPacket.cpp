/*
 * Holds one std::future made by std::async with launch::async, so the fetch runs on its own
 * thread. TakeIfArrived polls it with a zero wait, and Take blocks until it is ready. Either call
 * consumes the future, so a packet is handed out once.
 */
#include "dal/BackgroundPacket.h"

#include <chrono>

TBackgroundPacket::~TBackgroundPacket() {
    if (future_.valid()) future_.wait();
}

void TBackgroundPacket::Start(std::function<TDataPacket()> fetch) {
    if (future_.valid()) return;
    future_ = std::async(std::launch::async, std::move(fetch));
}

std::optional<TDataPacket> TBackgroundPacket::TakeIfArrived() {
    if (!future_.valid() || future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return Take();
}

std::optional<TDataPacket> TBackgroundPacket::Take() {
    if (!future_.valid()) return std::nullopt;
    try {
        return future_.get();
    } catch (...) {
        return std::nullopt;
    }
}
