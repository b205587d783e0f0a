#include "movementdetector.h"

#include "signalspy.h"

#include <gtest/gtest.h>

namespace {

ChannelData accel(int x, int y, int z)
{
    ChannelData d;
    d.data[0] = x;
    d.data[1] = y;
    d.data[2] = z;
    d.mask = 7;
    return d;
}

} // namespace

TEST(movementDetector, ThresholdExamplesAndHysteresis)
{
    struct Case { int x; double activity; bool detected; };
    // First sample after construction: the differences are the readings themselves.
    const Case cases[] = {{10000, 400.0, false}, {10025, 401.0, true}, {-10025, 401.0, true}};
    for (const Case &c : cases) {
        movementDetector m;
        SignalSpy change(&m, &movementDetector::movementDetected);
        SignalSpy value(&m, &movementDetector::movementDetecteValue);
        m.onAccelData(accel(c.x, 0, 0));
        ASSERT_EQ(value.count(), 1);
        EXPECT_DOUBLE_EQ(value.at(0).at(0).toDouble(), c.activity) << c.x;
        EXPECT_DOUBLE_EQ(value.at(0).at(1).toDouble(), 400.0);
        EXPECT_DOUBLE_EQ(value.at(0).at(2).toDouble(), 400.0);
        EXPECT_EQ(m.isMovementDetected(), c.detected) << c.x;
        EXPECT_EQ(change.count(), c.detected ? 1 : 0);
    }

    movementDetector m;
    SignalSpy change(&m, &movementDetector::movementDetected);
    // Strong movement on all axes: signalled once while it lasts.
    for (int i = 0; i < 10; ++i)
        m.onAccelData(accel(i % 2 ? 3000 : -3000, i % 2 ? 2000 : 0, 0));
    ASSERT_EQ(change.count(), 1);
    EXPECT_TRUE(change.at(0).at(0).toBool());
    // A constant reading: once the 25 differences are all 0 the activity is 0 and the
    // movement ends, signalled once.
    for (int i = 0; i < 30; ++i)
        m.onAccelData(accel(500, 500, 500));
    EXPECT_DOUBLE_EQ(m.activity(), 0.0);
    ASSERT_EQ(change.count(), 2);
    EXPECT_FALSE(change.at(1).at(0).toBool());

    // Separate thresholds: between them nothing changes.
    m.setThreshold(1000, 100);
    m.onAccelData(accel(500 + 25 * 500, 500, 500)); // activity 500
    EXPECT_FALSE(m.isMovementDetected());
    m.setUThreshold(450);
    m.onAccelData(accel(500 + 25 * 500, 500, 500)); // activity still 500 (the new difference is 0)
    EXPECT_TRUE(m.isMovementDetected());
    m.setLThreshold(600); // above the upper threshold takes precedence: still on
    m.onAccelData(accel(500 + 25 * 500, 500, 500));
    EXPECT_TRUE(m.isMovementDetected());
    m.setUThreshold(1000);
    m.onAccelData(accel(500 + 25 * 500, 500, 500));
    EXPECT_FALSE(m.isMovementDetected());
    EXPECT_EQ(change.count(), 4);
}

TEST(movementDetector, BufferLengthChanges)
{
    movementDetector m;
    m.onAccelData(accel(0, 0, 0));
    m.onAccelData(accel(10000, 0, 0)); // one difference of 10000: activity 400
    EXPECT_DOUBLE_EQ(m.activity(), 400.0);
    // Growing appends zeros (as the newest entries): the same difference weighs half.
    m.setBufferLength(50);
    EXPECT_EQ(m.differences(0).size(), 50);
    EXPECT_DOUBLE_EQ(m.differences(0)[24], 10000.0);
    EXPECT_DOUBLE_EQ(m.activity(), 200.0);
    // Shrinking drops the newest entries.
    m.setBufferLength(10);
    EXPECT_DOUBLE_EQ(m.activity(), 0.0);
    EXPECT_EQ(m.differences(1), QVector<double>(10, 0.0));

    // A length of 0 or less would leave nothing to remove or average: refused.
    for (int bad : {0, -3, movementDetector::MaxBufferLength + 1}) {
        m.setBufferLength(bad);
        EXPECT_EQ(m.bufferLength(), 10) << bad;
    }
    m.setBufferLength(1);
    SignalSpy value(&m, &movementDetector::movementDetecteValue);
    m.onAccelData(accel(10000, 300, -200)); // differences 0, 300, 200
    m.onAccelData(accel(10000, 300, 0));    // differences 0, 0, 200
    ASSERT_EQ(value.count(), 2);
    EXPECT_DOUBLE_EQ(value.at(0).at(0).toDouble(), 500.0);
    EXPECT_DOUBLE_EQ(value.at(1).at(0).toDouble(), 200.0);
    EXPECT_TRUE(m.isMovementDetected() == false);
}
