// LSLResolverWorker alone: wanted names, a second start, and reports for a stream that
// comes and goes.
#include "logcapture.h"
#include "lsltestsupport.h"

#include "lslresolverworker.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include "signalspy.h"
#include <QTest>

#include <memory>

TEST(LslResolverWorker, ReportsAWantedStreamOnceAndASecondStartReplacesTheResolver)
{
    LogCapture log;
    const QString name = lsltest::uniqueName("Wanted");
    std::unique_ptr<lsltest::LineProcess> peer(
        new lsltest::LineProcess("/usr/bin/python3", {lsltest::pythonPeerPath(), "serve", name}));
    ASSERT_TRUE(peer->readLine().contains("ready"));
    {
        // A stream is forgotten when it has not answered for the wait time: 4 s leaves a
        // peer on a loaded machine a few query waves to answer in.
        LSLResolverWorker worker("Markers", 4.0);
        SignalSpy changes(&worker, &LSLResolverWorker::streamStateChanged);
        worker.addMarkerStream(name + "-str");
        worker.addMarkerStream(name.toUpper() + "-STR"); // letter case counts
        worker.removeMarkerStream("never added");
        EXPECT_EQ(log.count("Removed"), 1);
        worker.enable(true);
        worker.enable(true); // the first continuous resolver is released here
        EXPECT_EQ(log.count("Starting LSL resolver in thread"), 2);
        ASSERT_TRUE(lsltest::waitFor([&] { return changes.count() >= 1; }, testutil::WorkTimeoutMs));
        EXPECT_EQ(QString::fromStdString(changes.at(0).at(0).value<lsl::stream_info>().name()), name + "-str");
        EXPECT_TRUE(changes.at(0).at(1).toBool());
        // further passes while it answers report nothing new
        QTest::qWait(700);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(log.count("Marker stream " + name + "-str found"), 1);

        peer.reset(); // gone: reported inactive once
        ASSERT_TRUE(lsltest::waitFor([&] { return changes.count() >= 2; }, testutil::WorkTimeoutMs));
        EXPECT_FALSE(changes.at(1).at(1).toBool());
        QTest::qWait(700);
        EXPECT_EQ(changes.count(), 2);

        worker.enable(false);
        worker.stopResolveTimer();
    }
    EXPECT_EQ(log.count("Deleting resolver worker"), 1);
}
