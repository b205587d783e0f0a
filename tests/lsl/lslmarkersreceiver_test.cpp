// LSLMarkersReceiver alone: marker texts, its id rule, its states, and inlet failures.
#include "logcapture.h"
#include "lsltestsupport.h"

#include "lslmarkersreceiver.h"
#include "timebase.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include "signalspy.h"
#include <QTimer>

// Pins parseMarkerCode: a text that is a whole integer is its code; otherwise the code is the
// integer between the opening and closing tag named by the second argument, in any letter case and
// with any text around it; every other text gives 0.
TEST(LslMarkersReceiver, MarkerTextsBecomeCodes)
{
    // Each case is marker text, tag name, expected code; for example "</ecode>5<ecode>" holds both
    // tags but the closing one comes first, so no code is found and the result is 0.
    struct Case { const char *text; const char *tag; int code; } cases[] = {
        {"42", "ecode", 42},
        {"-3", "ecode", -3},
        {"<ecode>17</ecode>", "ecode", 17},
        {"<ECODE>17</ecode>", "ecode", 17},
        {"pre <eCoDe>17</EcOdE> post", "ecode", 17},
        {"</ecode>5<ecode>", "ecode", 0},          // closing tag before the opening one
        {"5</ecode>", "ecode", 0},                 // closing tag without an opening one
        {"<ecode>5", "ecode", 0},                  // opening tag without a closing one
        {"<ecode></ecode>", "ecode", 0},
        {"<ecode>x9</ecode>", "ecode", 0},
        {"no digits", "ecode", 0},
        {"<code>8</code>", "code", 8},
        {"<ecode>8</ecode>", "", 0},               // an empty tag: only plain numbers count
        {"12", "", 12},
        {"", "ecode", 0},
    };
    // The streamed text names the failing case in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(LSLMarkersReceiver::parseMarkerCode(QString::fromLatin1(c.text), QString::fromLatin1(c.tag)), c.code)
            << c.text << " / " << c.tag;
}

// A receiver built for id 3 is handed calls for id 4 and for its own id.
TEST(LslMarkersReceiver, AnotherIdOnlyLogsAndANeverStartedReceiverStopsCleanly)
{
    LogCapture log;
    {
        // Arguments are the receiver's id, the stream name and the tag name.
        LSLMarkersReceiver receiver(3, "Stim", "ecode");
        SignalSpy states(&receiver, &LSLMarkersReceiver::lslReceiving);
        // Id 4 differs from the receiver's 3, so the call only logs a "Checking if" line: no state
        // is emitted and no timer is created.
        receiver.startReceiving(4, lsl::stream_info("Stim", "Markers", 1, 0, lsl::cf_int32, "s"));
        EXPECT_EQ(log.count("Checking if"), 1);
        EXPECT_EQ(states.count(), 0);
        EXPECT_EQ(receiver.findChildren<QTimer *>().size(), 0);
        // A stop for another id emits nothing; the stop for its own id emits one state 0 even
        // though reception never started.
        receiver.stopReceiving(4);
        EXPECT_EQ(states.count(), 0);
        receiver.stopReceiving(3);
        ASSERT_EQ(states.count(), 1);
        EXPECT_EQ(states.at(0).at(1).toUInt(), 0u);
        EXPECT_EQ(log.count("Receiver for stream "), 1);
        EXPECT_FALSE(receiver.isReceiverActive());
        // Cleared so that the only line left after the scope ends is the one logged on
        // destruction.
        log.clear();
    }
    QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" destroyed")) << lines[0].toStdString();
}

TEST(LslMarkersReceiver, InletThatCannotBeOpenedIsRetriedOnTheStatusTick)
{
    LogCapture log;
    int attempts = 0;
    // The factory replaces inlet creation for every receiver in the process until it is reset to
    // nullptr at the end.
    LSLMarkersReceiver::setInletFactoryForTesting([&attempts](const lsl::stream_info &info) -> lsl::stream_inlet * {
        // The first attempt throws and the second builds a real inlet.
        if (++attempts == 1)
            throw std::runtime_error("refused for the test");
        return new lsl::stream_inlet(info, 360, 0, false);
    });
    {
        LSLMarkersReceiver receiver(0, "Stim", "ecode");
        SignalSpy states(&receiver, &LSLMarkersReceiver::lslReceiving);
        // The stream_info is built locally; no peer is needed because the factory opens the inlet.
        receiver.startReceiving(0, lsl::stream_info("Stim", "Markers", 1, 0, lsl::cf_int32, ""));
        // The failed open reports state 0 at once and is logged as "could not be opened".
        ASSERT_EQ(states.count(), 1);
        EXPECT_EQ(states.at(0).at(1).toUInt(), 0u);
        EXPECT_EQ(log.count("could not be opened"), 1);
        // The retry runs on a later status tick, so state 1 is expected within 3.5 s, after
        // exactly two factory calls.
        ASSERT_TRUE(lsltest::waitFor([&] { return states.count() >= 2; }, 3500));
        EXPECT_EQ(states.at(1).at(1).toUInt(), 1u);
        EXPECT_EQ(attempts, 2);
        // pause with false holds both timers and still reports 1; true lets them run again
        receiver.pauseReceiving(0, false);
        EXPECT_EQ(states.last().at(1).toUInt(), 1u);
        receiver.pauseReceiving(0, true);
        EXPECT_EQ(states.last().at(1).toUInt(), 1u);
    }
    LSLMarkersReceiver::setInletFactoryForTesting(nullptr);
}

// The peer is started with --no-timedata, and the receiver is expected to log that a time
// correction is unavailable.
TEST(LslMarkersReceiver, MarkerIsDeliveredWhenNoTimeCorrectionCanBeHad)
{
    const QString name = lsltest::uniqueName("NoTime");
    lsltest::LineProcess peer("/usr/bin/python3", {lsltest::pythonPeerPath(), "serve", name, "--no-timedata"});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(peer.readLine().contains("ready"));
    // Resolves by name, at most one result, waiting up to WorkTimeoutS seconds.
    std::vector<lsl::stream_info> found = lsl::resolve_stream("name", (name + "-int").toStdString(), 1, lsltest::WorkTimeoutS);
    ASSERT_EQ(found.size(), 1u);
    LogCapture log;
    LSLMarkersReceiver receiver(0, name + "-int", "ecode");
    SignalSpy trig(&receiver, &LSLMarkersReceiver::newTrigger);
    receiver.startReceiving(0, found[0]);
    // The first number counts consumers of the int stream and the second those of the str stream:
    // this receiver is the only one, on the int stream.
    ASSERT_TRUE(lsltest::waitFor([&] { return peer.command("consumers") == "{\"consumers\": [1, 0]}"; }, testutil::WorkTimeoutMs));
    qint64 now = getCurrentTimeStamp();
    // One command carries three values, and each becomes its own trigger, in order.
    peer.command("int 9 8 7");
    // the wait for a correction is bounded; the marker then carries the last one (0 so far)
    ASSERT_TRUE(lsltest::waitFor([&] { return trig.count() == 3; }, 3000 + 2500));
    EXPECT_EQ(trig.at(0).at(0).value<Trigger>().getCode(), 9);
    EXPECT_EQ(trig.at(2).at(0).value<Trigger>().getCode(), 7);
    EXPECT_NEAR(static_cast<double>(trig.at(0).at(0).value<Trigger>().getTimeStamp()), static_cast<double>(now), 1000.0);
    // The missing correction is logged once for all three markers.
    EXPECT_EQ(log.count("time correction unavailable"), 1);
}
