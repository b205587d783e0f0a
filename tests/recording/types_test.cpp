/*
 * Checks the recording value types. It tests that default ChannelData and Trigger are zeroed, and
 * that the trigger tags have fixed lengths. It tests that, after registerRecordingMetaTypes, a
 * ChannelData block and a Trigger pass unchanged through queued connections to an object on
 * another thread. It tests that timebase converts between local-clock seconds and epoch
 * milliseconds by truncating toward zero. Clock tests install a fake clock through
 * setClockForTesting, and a guard reinstalls the saved reference afterwards.
 */
#include "channeldata.h"
#include "timebase.h"
#include "trigger.h"
#include "testutil.h"

#include <QCoreApplication>
#include "signalspy.h"
#include <QThread>

#include <gtest/gtest.h>

namespace {

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void newMultipleEEGData(QVector<ChannelData> block);
    void newTrigger(Trigger trigger);
};

// Keeps the last payloads and the thread its slot ran on; done, emitted after the trigger, tells
// the test both queued calls have been delivered, since they are queued to the same thread in
// emission order.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QVector<ChannelData> block;
    Trigger trigger;
    Qt::HANDLE thread = nullptr;
public slots:
    void onMultipleNewData(QVector<ChannelData> b)
    {
        block = b;
        thread = QThread::currentThreadId();
    }
    void onNewTrigger(Trigger t)
    {
        trigger = t;
        emit done();
    }
signals:
    void done();
};

} // namespace

TEST(RecordingTypes, DefaultsAreZero)
{
    ChannelData d;
    EXPECT_EQ(d.mask, 0u);
    EXPECT_EQ(d.timeStamp, 0);
    EXPECT_FALSE(d.isFiller);
    for (int i = 0; i < ChannelData::MaxChannels; ++i) {
        EXPECT_EQ(d.data[i], 0);
        EXPECT_FALSE(d.isOverflow[i]);
    }
    Trigger t;
    EXPECT_EQ(t.getCode(), 0);
    EXPECT_EQ(t.getTimeStamp(), 0);
    EXPECT_EQ(QString(Trigger::startTag), "<TRIGGER>");
    EXPECT_EQ(QString(Trigger::endTag), "</TRIGGER>");
    EXPECT_EQ(Trigger::startTag.size(), 9);
    EXPECT_EQ(Trigger::endTag.size(), 10);
}

TEST(RecordingTypes, BlockAndTriggerCrossAQueuedConnectionIntact)
{
    // The string-based queued connections below can only copy these argument types once their
    // metatypes are registered.
    registerRecordingMetaTypes();
    EXPECT_NE(QMetaType::type("ChannelData"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("QVector<ChannelData>"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("Trigger"), int(QMetaType::UnknownType));

    QThread thread;
    Receiver receiver;
    // The move happens before the thread starts, so the receiver's slots run in that thread's
    // event loop.
    receiver.moveToThread(&thread);
    thread.start();
    Emitter emitter;
    QObject::connect(&emitter, SIGNAL(newMultipleEEGData(QVector<ChannelData>)), &receiver,
                     SLOT(onMultipleNewData(QVector<ChannelData>)), Qt::QueuedConnection);
    QObject::connect(&emitter, SIGNAL(newTrigger(Trigger)), &receiver, SLOT(onNewTrigger(Trigger)),
                     Qt::QueuedConnection);
    SignalSpy done(&receiver, &Receiver::done);

    QVector<ChannelData> block(3);
    for (int s = 0; s < block.size(); ++s) {
        // Each sample gets a distinct mask: s = 0 keeps all 32 bits, s = 1 gives 0x7FFFFFFF.
        block[s].mask = 0xFFFFFFFFu >> s;
        for (int i = 0; i < 32; ++i) {
            // Odd samples use a large negative factor to cover signed values; for example, s = 1,
            // i = 0 gives -1000002.
            block[s].data[i] = (i + 1) * (s % 2 ? -1000003 : 7) + s;
            block[s].isOverflow[i] = ((i + s) % 3) == 0;
        }
        block[s].timeStamp = 1700000000000LL + 2 * s;
        block[s].isFiller = s == 1;
    }
    emit emitter.newMultipleEEGData(block);
    emit emitter.newTrigger(Trigger(42, 1700000000123LL));
    ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
    // The worker is stopped and joined before the receiver's fields are read, so they are no
    // longer being written.
    thread.quit();
    thread.wait();

    EXPECT_NE(receiver.thread, QThread::currentThreadId());
    ASSERT_EQ(receiver.block.size(), block.size());
    for (int s = 0; s < block.size(); ++s) {
        EXPECT_EQ(receiver.block[s].mask, block[s].mask);
        EXPECT_EQ(receiver.block[s].timeStamp, block[s].timeStamp);
        EXPECT_EQ(receiver.block[s].isFiller, block[s].isFiller);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(receiver.block[s].data[i], block[s].data[i]);
            EXPECT_EQ(receiver.block[s].isOverflow[i], block[s].isOverflow[i]);
        }
    }
    EXPECT_EQ(receiver.trigger.getCode(), 42);
    EXPECT_EQ(receiver.trigger.getTimeStamp(), 1700000000123LL);
}

namespace {
double g_fakeClock = 0.0;
double fakeClock() { return g_fakeClock; }

// Saves the reference local clock and epoch on construction and reinstalls them with no fake clock
// on destruction, which also runs when an ASSERT leaves the test early.
struct ClockGuard
{
    double local = timebase_detail::referenceLocalClock();
    qint64 epoch = timebase_detail::referenceEpochMs();
    ~ClockGuard() { timebase_detail::setClockForTesting(nullptr, local, epoch); }
};
} // namespace

TEST(TimeBase, TruncatesTowardZero)
{
    ClockGuard guard;
    const double ref = 1000.0;
    const qint64 epoch = 1700000000000LL;
    // Local clock 1000.0 s now maps to the epoch timestamp exactly.
    timebase_detail::setClockForTesting(&fakeClock, ref, epoch);

    struct Case { double offsetSeconds; qint64 expectedOffsetMs; };
    // Offsets truncate toward zero: -0.5 ms gives 0, not -1, while -1.5 ms gives -1.
    const Case cases[] = {
        {-0.0005, 0}, {-0.0015, -1}, {0.0009999, 0}, {0.0, 0}, {0.0011, 1}, {2.5, 2500}, {-3.0, -3000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(localClockToTimeStamp(ref + c.offsetSeconds), epoch + c.expectedOffsetMs) << c.offsetSeconds;
        g_fakeClock = ref + c.offsetSeconds;
        EXPECT_EQ(getCurrentTimeStamp(), epoch + c.expectedOffsetMs) << c.offsetSeconds;
        EXPECT_EQ(getLocalClock(), g_fakeClock);
    }
    // The reverse conversion is exact: +1500 ms becomes +1.5 s on the local clock.
    EXPECT_DOUBLE_EQ(timeStampToLocalClock(epoch + 1500), ref + 1.5);
    EXPECT_DOUBLE_EQ(timeStampToLocalClock(epoch - 250), ref - 0.25);
}

TEST(TimeBase, RoundTripNeverGrows)
{
    ClockGuard guard;
    timebase_detail::setClockForTesting(&fakeClock, 12345.678901, 1700000000000LL);
    for (qint64 ms = 1700000000000LL; ms < 1700000000000LL + 100000; ms += 7) {
        const qint64 back = localClockToTimeStamp(timeStampToLocalClock(ms));
        // Floating-point error plus truncation may lose one millisecond on a round trip, but the
        // result never exceeds the input.
        EXPECT_TRUE(back == ms || back == ms - 1) << ms << " -> " << back;
    }
}

TEST(TimeBase, RealClockStartsAtReferenceAndFollowsMonotonicClock)
{
    // With no fake clock installed, the current timestamp is at least the reference epoch, and two
    // immediate reads differ by at most a second.
    const qint64 first = getCurrentTimeStamp();
    EXPECT_GE(first, timebase_detail::referenceEpochMs());
    EXPECT_LE(getCurrentTimeStamp() - first, 1000);
}

#include "types_test.moc"
