/*
 * Drives ManualClock by hand: shots are queued with a delay and a receiver, and advance moves
 * monotonic time and runs each due shot in time order, including shots queued by a running shot. A
 * shot whose receiver was destroyed is dropped, and nextDue gives the gap to the next shot or -1
 * when none is left.
 */
#include "controllerclock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

TEST(ManualClock, RunsDueShotsInTimeOrderAndDropsShotsOfDeadReceivers)
{
    ManualClock clock;
    QObject receiver;
    auto gone = std::make_unique<QObject>();
    QList<QString> ran;
    clock.singleShot(1000, &receiver, [&] { ran << QStringLiteral("a@%1").arg(clock.monotonicMs()); });
    clock.singleShot(50, &receiver, [&] {
        ran << QStringLiteral("b@%1").arg(clock.monotonicMs());
        // A shot scheduled from a shot runs in the same advance when it falls due.
        clock.singleShot(100, &receiver, [&] { ran << QStringLiteral("c@%1").arg(clock.monotonicMs()); });
    });
    clock.singleShot(60, gone.get(), [&] { ran << QStringLiteral("never"); });
    gone.reset();
    EXPECT_EQ(clock.nextDue(), 50);

    // Runs b at 50 and the c it queued at 150, leaving a due 1 ms later.
    clock.advance(999);
    EXPECT_EQ(ran, (QList<QString>{"b@50", "c@150"}));
    EXPECT_EQ(clock.monotonicMs(), 999);
    EXPECT_EQ(clock.nextDue(), 1);
    clock.advance(1);
    EXPECT_EQ(ran.last(), QStringLiteral("a@1000"));
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(clock.nextDue(), -1);
}
