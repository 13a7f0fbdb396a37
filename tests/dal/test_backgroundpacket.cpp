// The worker-thread packet behind the large caches: nothing waits for it until asked, it is handed out once,
// and a failed fetch gives nothing (the cache then loads the usual way and meets the error there).
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "core/Errors.h"
#include "dal/BackgroundPacket.h"

TEST(BackgroundPacket, NothingWaitsUntilItHasArrivedAndItIsHandedOutOnce) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    TBackgroundPacket p;
    EXPECT_FALSE(p.Pending());
    p.Start([gate] {
        gate.wait();
        return TDataPacket("<DATAPACKET/>");
    });
    EXPECT_TRUE(p.Pending());
    // still held back by the gate: the caller goes on
    EXPECT_FALSE(p.TakeIfArrived());
    EXPECT_FALSE(p.TakeIfArrived());
    p.Start([] { return TDataPacket("second"); });   // one at a time: ignored
    release.set_value();
    const auto taken = p.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Xml(), "<DATAPACKET/>");
    EXPECT_FALSE(p.Pending());
    EXPECT_FALSE(p.Take());
}

TEST(BackgroundPacket, AFailedFetchGivesNothing) {
    for (bool waiting : {false, true}) {
        TBackgroundPacket p;
        p.Start([]() -> TDataPacket { throw EDumoError("服务器连接失败"); });
        std::optional<TDataPacket> taken;
        if (waiting) {
            taken = p.Take();
        } else {
            while (p.Pending() && !taken) taken = p.TakeIfArrived();
        }
        EXPECT_FALSE(taken) << waiting;
        EXPECT_FALSE(p.Pending()) << waiting;
    }
}
