#include "veyraapplication.h"

#include <gtest/gtest.h>

TEST(PowerBroadcastFilter, SuspendAndResumeAreHandledOnceEach)
{
    unsigned char state = 0;
    int pauses = 0, resumes = 0;
    auto step = [&](unsigned int message, unsigned long long wParam) {
        return powerBroadcastStep(state, HostPowerMessage{message, wParam}, [&] { ++pauses; }, [&] { ++resumes; });
    };
    EXPECT_FALSE(step(0x0100, 4)); // not a power broadcast
    EXPECT_TRUE(step(0x0218, 4));  // suspend
    EXPECT_FALSE(step(0x0218, 4)); // a second suspend before a resume is ignored
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(step(0x0218, 18)); // automatic resume
    EXPECT_FALSE(step(0x0218, 18));
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(step(0x0218, 7)); // other events
    EXPECT_TRUE(step(0x0218, 4));
    EXPECT_EQ(pauses, 2);
}
