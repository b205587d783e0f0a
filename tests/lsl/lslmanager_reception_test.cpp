// LSLManager's marker reception against the Python peer's int32 and string marker streams.
#include "logcapture.h"
#include "lsltestsupport.h"

#include "lslmanager.h"
#include "timebase.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include "signalspy.h"

#include <memory>

class LSLManagerTestAccess
{
public:
    explicit LSLManagerTestAccess(LSLManager &m) : m(m) {}
    int slotCount() const { return m._markerStreams.size(); }
    const MarkerStreamSlot &slot(int k) const { return m._markerStreams.at(k); }

private:
    LSLManager &m;
};

namespace {

int threadCount() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

bool sawState(const SignalSpy &spy, const QString &name, uint state, int from = 0)
{
    for (int k = from; k < spy.count(); k++)
        if (spy.at(k).at(0).toString() == name && spy.at(k).at(1).toUInt() == state)
            return true;
    return false;
}

QList<Trigger> triggers(const SignalSpy &spy, int from = 0)
{
    QList<Trigger> out;
    for (int k = from; k < spy.count(); k++)
        out << spy.at(k).at(0).value<Trigger>();
    return out;
}

} // namespace

TEST(LslManagerReception, SlotsGrowAndReconfigureByName)
{
    LogCapture log;
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    SignalSpy reg(&manager, &LSLManager::registerMarkerStream);
    SignalSpy unreg(&manager, &LSLManager::unregisterMarkerStream);
    manager.configureMarkerStream(1, "Alpha");
    ASSERT_EQ(access.slotCount(), 2);
    EXPECT_TRUE(access.slot(0).streamName.isEmpty());
    EXPECT_EQ(access.slot(0).receiver, nullptr);
    EXPECT_EQ(access.slot(1).streamName, "Alpha");
    EXPECT_EQ(reg.count(), 1);
    EXPECT_EQ(unreg.count(), 1); // the old, empty name
    QThread *first = access.slot(1).receiverThread;

    manager.configureMarkerStream(1, "Alpha", "other"); // same name: nothing changes
    EXPECT_EQ(access.slot(1).receiverThread, first);
    EXPECT_EQ(reg.count(), 1);

    manager.configureMarkerStream(1, QString()); // stops and unregisters, keeps the name
    EXPECT_EQ(access.slot(1).streamName, "Alpha");
    EXPECT_EQ(unreg.count(), 2);
    EXPECT_EQ(unreg.last().at(0).toString(), "Alpha");
    manager.configureMarkerStream(1, "Alpha"); // taken as no change
    EXPECT_EQ(reg.count(), 1);
    manager.configureMarkerStream(1, "Beta");
    EXPECT_EQ(reg.count(), 2);
    EXPECT_NE(access.slot(1).receiverThread, first);
    manager.configureMarkerStream(4, "Gamma");
    EXPECT_EQ(access.slotCount(), 5);
}

TEST(LslManagerReception, PeerMarkersBecomeTriggersAndStatesFollowTheStream)
{
    const QString name = lsltest::uniqueName("PeerMk");
    const QString intName = name + "-int", strName = name + "-str";
    std::unique_ptr<lsltest::LineProcess> peer(
        new lsltest::LineProcess("/usr/bin/python3", {lsltest::pythonPeerPath(), "serve", name}));
    ASSERT_TRUE(peer->started());
    ASSERT_TRUE(peer->readLine().contains("ready"));
    const int baseline = threadCount();
    {
        LogCapture log;
        // a shorter resolver cycle: probes wait 1 s, unseen streams are forgotten after 2 s
        LSLManager::setResolverWaitTimeForTesting(2.0);
        LSLManager manager;
        LSLManager::setResolverWaitTimeForTesting(5.0);
        LSLManagerTestAccess access(manager);
        SignalSpy states(&manager, &LSLManager::lslReceiving);
        SignalSpy trig(&manager, &LSLManager::newTrigger);
        manager.initResolver();
        manager.configureMarkerStream(0, intName);
        manager.configureMarkerStream(1, strName);
        manager.configureMarkerStream(2, intName);            // a second slot on the same stream
        manager.configureMarkerStream(3, intName.toUpper());  // letter case never matches
        ASSERT_TRUE(lsltest::waitFor([&] { return sawState(states, intName, 1) && sawState(states, strName, 1); },
                                     testutil::WorkTimeoutMs));
        EXPECT_GE(log.count("Detected stream"), 2);
        // both slots of the int stream have their receivers; each reports state 1
        ASSERT_TRUE(lsltest::waitFor([&] { return access.slot(0).receptionState == 1 && access.slot(2).receptionState == 1; }, testutil::WorkTimeoutMs));
        ASSERT_TRUE(lsltest::waitFor([&] { return peer->command("consumers") == "{\"consumers\": [2, 1]}"; }, testutil::WorkTimeoutMs));

        int before = trig.count(), statesBefore = states.count();
        qint64 now = getCurrentTimeStamp();
        peer->command("int 5 0 7");
        ASSERT_TRUE(lsltest::waitFor([&] { return trig.count() >= before + 6; }, testutil::WorkTimeoutMs));
        QList<Trigger> got = triggers(trig, before);
        QList<int> codes;
        for (const Trigger &t : got)
            codes << t.getCode();
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (QList<int>{0, 0, 5, 5, 7, 7}));
        // each slot delivers 5, 0, 7 in order with one time stamp
        EXPECT_EQ(got[0].getTimeStamp(), got[1].getTimeStamp());
        EXPECT_EQ(got[1].getTimeStamp(), got[2].getTimeStamp());
        EXPECT_NEAR(static_cast<double>(got[0].getTimeStamp()), static_cast<double>(now), 1000.0);
        ASSERT_TRUE(lsltest::waitFor([&] { return sawState(states, intName, 2, statesBefore); }, testutil::WorkTimeoutMs));
        // state 2 lasts until the next tick of the 2000 ms timer (taken between pulls of up to 1 s), then 1
        int twoAt = states.count();
        ASSERT_TRUE(lsltest::waitFor([&] { return sawState(states, intName, 1, twoAt); }, 3600));

        before = trig.count();
        for (const char *text : {"str 42", "str <ECODE>17</ecode>", "str </ecode>5<ecode>", "str no digits"})
            peer->command(text);
        // a text over 255 bytes travels with a 4-byte length
        peer->command("str " + QString(300, 'x') + "<ecode>123</ecode>");
        ASSERT_TRUE(lsltest::waitFor([&] { return trig.count() >= before + 5; }, testutil::WorkTimeoutMs));
        QList<int> textCodes;
        for (const Trigger &t : triggers(trig, before))
            textCodes << t.getCode();
        EXPECT_EQ(textCodes, (QList<int>{42, 17, 0, 0, 123}));
        EXPECT_FALSE(sawState(states, intName.toUpper(), 1));

        // The peer goes away: the streams are reported inactive and the receivers stop.
        int stopAt = states.count();
        peer.reset();
        ASSERT_TRUE(lsltest::waitFor([&] { return sawState(states, intName, 0, stopAt) && sawState(states, strName, 0, stopAt); }, testutil::WorkTimeoutMs));
        EXPECT_GE(log.count("Lost connection with Marker stream") + log.count("inactive"), 1);

        // It comes back: active again.
        int againAt = states.count();
        peer.reset(new lsltest::LineProcess("/usr/bin/python3", {lsltest::pythonPeerPath(), "serve", name}));
        ASSERT_TRUE(peer->readLine().contains("ready"));
        ASSERT_TRUE(lsltest::waitFor([&] { return sawState(states, intName, 1, againAt); }, testutil::WorkTimeoutMs));
    }
    // Every thread the manager and the layer started has ended.
    EXPECT_TRUE(lsltest::waitFor([&] { return threadCount() <= baseline; }, testutil::WorkTimeoutMs)) << threadCount() << " vs " << baseline;
}
