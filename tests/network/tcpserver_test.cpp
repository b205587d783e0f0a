// The data-streaming server over real loopback sockets.
#include "tcpserver.h"

#include "logcapture.h"
#include "testutil.h"
#include "timebase.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include "signalspy.h"
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

namespace {

// Sample k carries BaseTime + k as its timestamp, so a trigger due at BaseTime + n lines up with
// sample n in the tests below.
constexpr qint64 BaseTime = 1700000000000LL;

// Sample k: values that tell channel and sample apart, including -1 and the extremes;
// every 7th sample lacks one channel.
ChannelData makeSample(int k, int channels)
{
    ChannelData s;
    for (int ch = 0; ch < channels; ++ch) {
        // Odd channels are negated, so for k = 3 channel 1 holds -301 and channel 2 holds 302; no
        // two channels or samples share a value.
        s.data[ch] = (ch % 2 ? -1 : 1) * (k * 100 + ch);
        // Every channel starts present; the mask bit for channel ch is bit ch.
        s.mask |= quint32(1) << ch;
    }
    // Clears one bit, chosen by k modulo the channel count: with 8 channels, k = 14 drops channel
    // 6 and k = 0 drops channel 0.
    if (k % 7 == 0)
        s.mask &= ~(quint32(1) << (k % channels));
    // Sample 0 and every 11th sample put INT_MIN in the first channel and INT_MAX in the last,
    // testing the sign and width of the 4-byte field.
    if (k % 11 == 0) {
        s.data[0] = INT_MIN;
        s.data[channels - 1] = INT_MAX;
    }
    // A present -1 encodes as the same four bytes as a missing channel, so the record cannot tell
    // them apart.
    if (k % 13 == 0)
        s.data[1] = -1;
    s.timeStamp = BaseTime + k;
    return s;
}

// The record of a sample, built from the wire table independently of the server.
QByteArray expectedRecord(const ChannelData &s, int channels, bool trig, int code, bool ts)
{
    QByteArray out;
    // Appends v big-endian in the given byte count: 0x01020304 with 4 bytes becomes 01 02 03 04.
    auto put = [&out](quint64 v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    for (int ch = 0; ch < channels; ++ch)
        put((s.mask >> ch) & 1 ? quint32(s.data[ch]) : 0xFFFFFFFFu, 4);
    // The trigger code field exists only when triggers are on; it is 0 for a record with no
    // trigger.
    if (trig)
        put(quint32(code), 4);
    // The 8-byte timestamp comes last, after channels and trigger.
    if (ts)
        put(quint64(s.timeStamp), 8);
    return out;
}

// A loopback test client whose bytes are gathered into received across calls, so several waits see
// one growing stream.
struct Client {
    QTcpSocket socket;
    QByteArray received;

    bool connectTo(int port)
    {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
        return socket.waitForConnected(testutil::WorkTimeoutMs);
    }
    // Polls readAll into received until at least the given number of bytes has arrived. It may
    // collect more than asked, and returns false on timeout.
    bool waitFor(int bytes, int ms = testutil::WorkTimeoutMs)
    {
        return QTest::qWaitFor([&] {
            received += socket.readAll();
            return received.size() >= bytes;
        }, ms);
    }
};

// Waits until the server's client count equals count exactly, not merely reaches it, so it also
// serves to wait for departures.
bool waitForClients(TCPServer &server, int count)
{
    return QTest::qWaitFor([&] { return server.getNumberOfClients() == count; }, testutil::WorkTimeoutMs);
}

class StreamingServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 makes the system pick a free port, which getPort reads back. The tests below
        // treat five as the client limit.
        server = std::make_unique<TCPServer>(false, 0, 5);
        ASSERT_TRUE(server->startListening());
        port = server->getPort();
        ASSERT_GT(port, 0);
    }
    std::unique_ptr<TCPServer> server;
    int port = 0;
};

TEST_F(StreamingServer, ListensOnLoopbackAndAnnouncesItself)
{
    // The server describes itself as loopback address and port.
    EXPECT_EQ(server->getServerInfo(), QStringLiteral("127.0.0.1:%1").arg(port));
    SignalSpy info(server.get(), &TCPServer::infoServer);
    SignalSpy clients(server.get(), &TCPServer::clientListChanged);
    // Starting again while already listening still succeeds and announces the server info once
    // more.
    EXPECT_TRUE(server->startListening());
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), server->getServerInfo());

    // A second server on the same port fails and says so.
    TCPServer second(false, port, 5);
    SignalSpy status(&second, &TCPServer::statusChanged);
    EXPECT_FALSE(second.startListening());
    ASSERT_EQ(status.count(), 1);
    // The failure is reported through statusChanged exactly once, and the failed server reports no
    // info.
    EXPECT_EQ(status.at(0).at(0).value<TCPServer::TCPServerStatus>(), TCPServer::ListeningFailed);
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(second.getServerInfo().isEmpty());

    Client c;
    ASSERT_TRUE(c.connectTo(port));
    ASSERT_TRUE(waitForClients(*server, 1));
    EXPECT_EQ(clients.count(), 1);
    server->stopListening();
    // Connecting emits one client list; stopping closes the clients without another list, yet the
    // client still sees its connection end.
    EXPECT_EQ(clients.count(), 1) << "stopping emits no client list";
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }, testutil::WorkTimeoutMs));
}

// Each case is channels, triggers, timestamps and the number of whole records that fit in 1500
// bytes. The record size is 4 bytes per channel, plus 4 with triggers, plus 8 with timestamps. For
// example, 8 channels with both extras make 44 bytes, and 1500/44 gives 34; 32 channels give 140
// bytes, so 10; 20 bare channels give 80 bytes, so 18.
TEST_F(StreamingServer, SendsWholeRecordsInBuffersOfAtMost1500Bytes)
{
    struct Case {
        int channels;
        bool trig, ts;
        int perSend;
    };
    const Case cases[] = { { 8, true, true, 34 }, { 32, true, true, 10 }, { 20, false, false, 18 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        // Each case starts a fresh stream so bytes from the previous case do not carry over.
        server->resetStreaming();
        server->includeTriggers(c.trig);
        server->includeTimestamps(c.ts);
        server->setNumberOfChannels(c.channels);
        Client client;
        ASSERT_TRUE(client.connectTo(port));
        ASSERT_TRUE(waitForClients(*server, 1));
        // With triggers on, samples wait in the delay queue for 500 more.
        const int delay = c.trig ? TCPServer::DelayedSamples : 0;
        QByteArray expected;
        for (int k = 0; k < delay + c.perSend; ++k) {
            server->onNewData(makeSample(k, c.channels));
            if (k < c.perSend)
                expected += expectedRecord(makeSample(k, c.channels), c.channels, c.trig, 0, c.ts);
        }
        // The buffer now holds exactly as many records as fit, and none has been sent yet.
        QTest::qWait(50);
        EXPECT_EQ(client.socket.bytesAvailable(), 0) << "records wait until the buffer is full";
        // One more record cannot fit, so this call sends the full buffer.
        server->onNewData(makeSample(delay + c.perSend, c.channels));
        ASSERT_TRUE(client.waitFor(expected.size()));
        // A second wait makes sure nothing beyond the one buffer arrives.
        QTest::qWait(50);
        client.received += client.socket.readAll();
        EXPECT_TRUE(testutil::bytesEqual(client.received, expected));
        EXPECT_LE(client.received.size(), 1500);
        // Aborting and waiting for zero clients lets the next case's client be the only one.
        client.socket.abort();
        ASSERT_TRUE(waitForClients(*server, 0));
    }
}

TEST_F(StreamingServer, ProgressSignalOnFirstFlushThenEveryFifthOrTenth)
{
    for (int channels : { 8, 20 }) {
        SCOPED_TRACE(channels);
        server->resetStreaming();
        server->includeTriggers(false);
        server->includeTimestamps(false);
        server->setNumberOfChannels(channels);
        Client client;
        ASSERT_TRUE(client.connectTo(port));
        ASSERT_TRUE(waitForClients(*server, 1));
        SignalSpy progress(server.get(), &TCPServer::newDataSentToClients);
        // Records here are 4 bytes per channel, so 8 channels give 46 records per send and 20
        // channels give 18.
        const int perSend = 1500 / (4 * channels);
        // The signal interval depends on the channel count: 5 sends for up to 8 channels, 10
        // above.
        const int every = channels <= 8 ? 5 : 10;
        // Flush f (1-based) happens when record f * perSend + 1 is packed.
        std::vector<int> flushesWithSignal;
        int flushes = 0;
        // The loop stops right after flush 2 * every + 1. For 8 channels that is 11 * 46 + 1 = 507
        // samples, the last one (k = 506) causing flush 11.
        for (int k = 0; k < (2 * every + 1) * perSend + 1; ++k) {
            const int before = progress.count();
            server->onNewData(makeSample(k, channels));
            // Sample k = f * perSend is the first record that no longer fits, so its onNewData
            // call makes flush f.
            if (k > 0 && k % perSend == 0)
                ++flushes;
            if (progress.count() > before)
                flushesWithSignal.push_back(flushes);
        }
        // Expected signals come at flushes 1, every + 1 and 2 * every + 1, for example 1, 6 and 11
        // with 8 channels.
        EXPECT_EQ(flushesWithSignal, (std::vector<int> { 1, every + 1, 2 * every + 1 }));
        client.socket.abort();
        ASSERT_TRUE(waitForClients(*server, 0));
    }
}

TEST_F(StreamingServer, PythonClientDecodesRecordsAndSendsTriggers)
{
    struct Case {
        int channels;
        bool trig, ts;
    };
    const Case cases[] = { { 8, false, false }, { 8, true, true }, { 32, true, true }, { 32, false, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 channels, triggers %2, timestamps %3").arg(c.channels).arg(c.trig).arg(c.ts).toStdString());
        const int records = 120;
        server->resetStreaming();
        server->includeTriggers(c.trig);
        server->includeTimestamps(c.ts);
        server->setNumberOfChannels(c.channels);
        // Output triggers: two due at sample 10 (one per record), one at sample 25.
        server->onNewOutputTrigger(Trigger(77, BaseTime + 10));
        // Two triggers due at the same sample go to records 10 and 11, one code per record.
        server->onNewOutputTrigger(Trigger(78, BaseTime + 10));
        server->onNewOutputTrigger(Trigger(79, BaseTime + 25));
        SignalSpy triggers(server.get(), &TCPServer::newTrigger);

        QProcess client;
        client.setProcessChannelMode(QProcess::SeparateChannels);
        // The three --send arguments split one tag across two writes. The text mixes upper and
        // lower case, a stray closing tag, a non-numeric code and an unterminated tag.
        client.start(testutil::debianPython(),
                     { QStringLiteral(VEYRA_SOURCE_DIR "/tests/network/stream_client.py"),
                       QStringLiteral("--port=%1").arg(port), QStringLiteral("--channels=%1").arg(c.channels),
                       QStringLiteral("--triggers=%1").arg(int(c.trig)), QStringLiteral("--timestamps=%1").arg(int(c.ts)),
                       QStringLiteral("--records=%1").arg(records), QStringLiteral("--send=noise <trigger>1F</TrIgGeR> <TRIG"),
                       QStringLiteral("--send=GER>7</TRIGGER></TRIGGER>"),
                       QStringLiteral("--send=<TRIGGER>x</TRIGGER><TRIGGER>5</TRIGGER><TRIGGER>6</TRIGGER><TRIGGER>12") });
        ASSERT_TRUE(client.waitForStarted(testutil::WorkTimeoutMs));
        ASSERT_TRUE(waitForClients(*server, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, testutil::WorkTimeoutMs)) << "client sent its text";
        // The script prints "sent" once all its text is written.
        EXPECT_EQ(client.readLine().trimmed(), QByteArray("sent"));
        // Four triggers are expected from the text: 31, 7, 5 and 6.
        ASSERT_TRUE(QTest::qWaitFor([&] { return triggers.count() >= 4; }, testutil::WorkTimeoutMs));

        const int delay = c.trig ? TCPServer::DelayedSamples : 0;
        const int recordSize = 4 * c.channels + (c.trig ? 4 : 0) + (c.ts ? 8 : 0);
        // Enough samples to get the first records delivered: the delay, plus one buffer's worth,
        // plus one to force the flush. For example, 32 channels with both extras give 120 + 500 +
        // 10 + 1 = 631.
        const int total = records + delay + 1500 / recordSize + 1;
        for (int k = 0; k < total; ++k) {
            server->onNewData(makeSample(k, c.channels));
            // Runs the event loop now and then so the server can service its sockets during the
            // feed.
            if (k % 50 == 0)
                QCoreApplication::processEvents();
        }
        // The script exits after reading the requested records, which ends its connection.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, testutil::WorkTimeoutMs));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

        const QJsonObject result = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
        const QJsonArray got = result.value(QStringLiteral("records")).toArray();
        ASSERT_EQ(got.size(), records);
        for (int k = 0; k < records; ++k) {
            const ChannelData s = makeSample(k, c.channels);
            const QJsonObject r = got.at(k).toObject();
            const QJsonArray values = r.value(QStringLiteral("channels")).toArray();
            ASSERT_EQ(values.size(), c.channels);
            for (int ch = 0; ch < c.channels; ++ch) {
                // The script reports missing channels, and a present -1, as -1.
                const qint64 want = (s.mask >> ch) & 1 ? s.data[ch] : -1;
                ASSERT_EQ(qint64(values.at(ch).toDouble()), want) << "record " << k << " channel " << ch;
            }
            if (c.trig) {
                // Record 10 takes 77 and record 11 takes 78, both due at sample 10; record 25
                // takes 79.
                const int want = k == 10 ? 77 : k == 11 ? 78 : k == 25 ? 79 : 0;
                EXPECT_EQ(r.value(QStringLiteral("trigger")).toInt(), want) << "record " << k;
            }
            if (c.ts)
                EXPECT_EQ(qint64(r.value(QStringLiteral("time")).toDouble()), s.timeStamp);
        }

        // The client's text: 1F, the split 7, a stray closing tag, a bad code, then 5 and 6;
        // the unterminated 12 gives nothing.
        std::vector<int> codes;
        for (const auto &args : triggers)
            codes.push_back(args.at(0).value<Trigger>().getCode());
        // 1F read as hexadecimal gives 31, matched despite lower-case tags. The tag split across
        // writes gives 7, the stray closing tag and x give nothing, then 5 and 6.
        EXPECT_EQ(codes, (std::vector<int> { 31, 7, 5, 6 }));
        ASSERT_TRUE(waitForClients(*server, 0));
    }
}

TEST_F(StreamingServer, TriggerFragmentsOfTwoClientsNeverSplice)
{
    Client a, b;
    ASSERT_TRUE(a.connectTo(port));
    ASSERT_TRUE(b.connectTo(port));
    ASSERT_TRUE(waitForClients(*server, 2));
    SignalSpy triggers(server.get(), &TCPServer::newTrigger);
    const qint64 before = getCurrentTimeStamp();
    // Client a sends only the opening part of a tag.
    a.socket.write("<TRIG");
    a.socket.flush();
    QTest::qWait(100); // let the server read the fragment on its own
    // Client b's text would complete a's fragment if the two streams shared one buffer; alone it
    // is no trigger.
    b.socket.write("GER>9</TRIGGER>");
    b.socket.flush();
    QTest::qWait(100);
    a.socket.write("GER>3</TRIGGER>");
    a.socket.flush();
    ASSERT_TRUE(triggers.wait(testutil::WorkTimeoutMs));
    QTest::qWait(50);
    // Only a's completed tag counts.
    ASSERT_EQ(triggers.count(), 1);
    const Trigger t = triggers.at(0).at(0).value<Trigger>();
    EXPECT_EQ(t.getCode(), 3);
    // At least 200 ms of waits separate before from a's last write; 150 leaves slack for timer
    // granularity.
    EXPECT_GE(t.getTimeStamp(), before + 150) << "stamped when the completing read arrived";
    EXPECT_LE(t.getTimeStamp(), getCurrentTimeStamp());
}

TEST_F(StreamingServer, SixthClientIsRefusedAndALeaverFreesItsPlace)
{
    SignalSpy lists(server.get(), &TCPServer::clientListChanged);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->connectTo(port));
    }
    ASSERT_TRUE(waitForClients(*server, 5));
    // The list carries one entry per client, named by the address and port as seen from the
    // server, which is the client's local port.
    const QList<QString> info = lists.last().at(0).value<QList<QString>>();
    ASSERT_EQ(info.size(), 5);
    EXPECT_EQ(info.at(0), QStringLiteral("127.0.0.1:%1").arg(clients[0]->socket.localPort()));
    EXPECT_EQ(server->getClientList(), info);

    Client sixth;
    SignalSpy closed(&sixth.socket, &QTcpSocket::disconnected);
    // The connection can complete at the system level before the server refuses it, so the test
    // waits for the disconnect instead of a failed connect.
    sixth.connectTo(port);
    // The disconnect may already have been emitted during connectTo, hence the count check before
    // waiting.
    ASSERT_TRUE(closed.count() > 0 || closed.wait(testutil::WorkTimeoutMs));
    EXPECT_EQ(server->getNumberOfClients(), 5);

    // A normal disconnect frees a place for another client.
    clients[2]->socket.disconnectFromHost();
    ASSERT_TRUE(waitForClients(*server, 4));
    Client seventh;
    ASSERT_TRUE(seventh.connectTo(port));
    ASSERT_TRUE(waitForClients(*server, 5));
    QTest::qWait(50);
    // The seventh client is still connected a moment later, so it was accepted and not refused.
    EXPECT_EQ(seventh.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(StreamingServer, WithoutClientsSamplesAreDroppedAndTriggersWait)
{
    server->includeTriggers(true);
    server->setNumberOfChannels(8);
    // Two triggers due at samples 0 and 1 arrive before any client.
    server->onNewOutputTrigger(Trigger(41, BaseTime));
    server->onNewOutputTrigger(Trigger(42, BaseTime + 1));
    // These 600 samples come while no client is connected.
    for (int k = 0; k < 600; ++k) // 100 leave the delay queue with nobody to take them
        server->onNewData(makeSample(k, 8));
    Client c;
    ASSERT_TRUE(c.connectTo(port));
    ASSERT_TRUE(waitForClients(*server, 1));
    const int recordSize = 4 * 8 + 4;
    // Records are 36 bytes, so 41 fit in a buffer; 42 more samples release 41 records and force
    // one flush.
    for (int k = 600; k < 600 + 42; ++k)
        server->onNewData(makeSample(k, 8));
    ASSERT_TRUE(c.waitFor(41 * recordSize));
    // The first records sent are samples 100, 101, ...: they take the oldest due triggers.
    QByteArray expected;
    for (int k = 100; k < 141; ++k)
        expected += expectedRecord(makeSample(k, 8), 8, true, k == 100 ? 41 : k == 101 ? 42 : 0, false);
    EXPECT_TRUE(testutil::bytesEqual(c.received.left(expected.size()), expected));

    // A trigger later than every sample so far stays first and holds the one behind it.
    server->resetStreaming();
    // A trigger due after every sample fed below is queued first.
    server->onNewOutputTrigger(Trigger(50, BaseTime + 100000));
    // This one is already due, yet it waits behind trigger 50, so every record below carries code
    // 0.
    server->onNewOutputTrigger(Trigger(51, BaseTime));
    c.received.clear();
    // Discards any bytes left from the first part so the next comparison starts at a buffer
    // boundary.
    c.socket.readAll();
    // 542 samples release the 42 oldest after the reset, 41 of them flushed: after resetStreaming
    // the stream starts again from sample 0.
    for (int k = 0; k < 500 + 42; ++k)
        server->onNewData(makeSample(k, 8));
    ASSERT_TRUE(c.waitFor(41 * recordSize));
    expected.clear();
    for (int k = 0; k < 41; ++k)
        expected += expectedRecord(makeSample(k, 8), 8, true, 0, false);
    EXPECT_TRUE(testutil::bytesEqual(c.received.left(expected.size()), expected));
}

TEST_F(StreamingServer, ClientLeavingMidStreamLeavesOthersServed)
{
    server->setNumberOfChannels(8);
    server->includeTimestamps(true);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->connectTo(port));
    }
    ASSERT_TRUE(waitForClients(*server, 3));
    const int samples = 3000;
    QByteArray expected;
    // 40 extra samples ensure all 3000 records are flushed: 40-byte records give 37 per buffer,
    // and 3039 / 37 * 37 = 3034.
    for (int k = 0; k < samples + 40; ++k) {
        server->onNewData(makeSample(k, 8));
        if (k < samples)
            expected += expectedRecord(makeSample(k, 8), 8, false, 0, true);
        // One client aborts a third of the way in while the others keep receiving.
        if (k == 1000)
            clients[1]->socket.abort();
        // The event loop runs every 100 samples so the server notices the abort between sends.
        if (k % 100 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitForClients(*server, 2));
    for (int i : { 0, 2 }) {
        ASSERT_TRUE(clients[i]->waitFor(expected.size()));
        EXPECT_TRUE(testutil::bytesEqual(clients[i]->received.left(expected.size()), expected)) << "client " << i;
    }
}

// A client that resets its connection is met by the server's next write, which aborts
// that socket and removes it from the client list in the middle of the send to all
// clients; the clients after it in the list still get every record exactly once.
TEST_F(StreamingServer, ClientResetMetByASendLeavesOthersServed)
{
    server->setNumberOfChannels(8);
    Client first;
    ASSERT_TRUE(first.connectTo(port));
    ASSERT_TRUE(waitForClients(*server, 1));
    // A raw socket lets the test set its linger option, which QTcpSocket does not expose.
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_TRUE(waitForClients(*server, 2));
    // Each later client is waited for before the next connects, so they join after the raw one.
    std::vector<std::unique_ptr<Client>> later;
    for (int i = 0; i < 3; ++i) {
        later.push_back(std::make_unique<Client>());
        ASSERT_TRUE(later.back()->connectTo(port));
        ASSERT_TRUE(waitForClients(*server, 3 + i));
    }
    SignalSpy lists(server.get(), &TCPServer::clientListChanged);

    // Reset (not close) the connection, then stream without giving the server's event
    // loop a turn: the reset is found by a write, not by a read notification.
    const linger reset { 1, 0 };
    ::setsockopt(raw, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(raw);
    const int perSend = 1500 / (4 * 8);
    // Twenty full buffers of 46 records; the extra sample at k == records forces the twentieth
    // flush.
    const int records = 20 * perSend;
    QByteArray expected;
    for (int k = 0; k <= records; ++k) {
        server->onNewData(makeSample(k, 8));
        if (k < records)
            expected += expectedRecord(makeSample(k, 8), 8, false, 0, false);
    }
    ASSERT_TRUE(waitForClients(*server, 4));
    // Removing the reset client emits a new client list with four entries.
    EXPECT_GE(lists.count(), 1);
    EXPECT_EQ(lists.last().at(0).value<QList<QString>>().size(), 4);
    // A placeholder at index 0 lets the loops below use first for index 0 and later[i] for the
    // rest.
    later.insert(later.begin(), nullptr);
    for (size_t i = 0; i < later.size(); ++i) {
        Client &c = i == 0 ? first : *later[i];
        ASSERT_TRUE(c.waitFor(expected.size())) << "client " << i;
    }
    // After this pause each client must hold exactly the expected bytes, so a record sent twice
    // would show.
    QTest::qWait(50); // nothing more may arrive
    for (size_t i = 0; i < later.size(); ++i) {
        Client &c = i == 0 ? first : *later[i];
        c.received += c.socket.readAll();
        EXPECT_TRUE(testutil::bytesEqual(c.received, expected)) << "client " << i;
    }
}

TEST_F(StreamingServer, ClientThatNeverReadsIsDropped)
{
    // A small pending-bytes limit makes the drop happen sooner.
    server->setMaxPendingBytes(256 * 1024);
    server->setNumberOfChannels(32);
    SignalSpy lists(server.get(), &TCPServer::clientListChanged);

    // A client that never reads, with a small receive window.
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    const int small = 4096;
    ::setsockopt(raw, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    Client reader;
    ASSERT_TRUE(reader.connectTo(port));
    ASSERT_TRUE(waitForClients(*server, 2));

    // Up to 128000 samples (16 MB): far more than the system buffers and the limit hold.
    const int recordSize = 128;
    int sent = 0;
    // The loop stops as soon as the server drops a client, or after 128000 samples.
    for (; sent < 128000 && server->getNumberOfClients() == 2; ++sent) {
        server->onNewData(makeSample(sent, 32));
        // Every 100 samples the server gets an event-loop turn and the reading client drains its
        // socket.
        if (sent % 100 == 0) {
            QCoreApplication::processEvents();
            reader.received += reader.socket.readAll();
        }
    }
    EXPECT_EQ(server->getNumberOfClients(), 1) << "the non-reading client was dropped";
    EXPECT_LT(sent, 128000);
    ::close(raw);
    // The reading client got everything flushed so far, in order.
    const int flushed = (sent - 1) / 11 * 11;
    ASSERT_TRUE(reader.waitFor(flushed * recordSize));
    // Checks every 997th record instead of all of them.
    for (int k = 0; k < flushed; k += 997)
        ASSERT_TRUE(testutil::bytesEqual(reader.received.mid(k * recordSize, recordSize),
                                         expectedRecord(makeSample(k, 32), 32, false, 0, false)))
                << "record " << k;
}

// A raw loopback client that never reads, with a small receive window.
int connectNonReadingClient(int port, quint16 *localPort)
{
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    if (raw < 0)
        return -1;
    // A small receive buffer makes the connection back up quickly once nothing reads it.
    const int small = 4096;
    ::setsockopt(raw, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a failed connect the socket is closed before returning -1.
    if (::connect(raw, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(raw);
        return -1;
    }
    // The local port is how the server names this client in its list and log.
    sockaddr_in local {};
    socklen_t length = sizeof local;
    ::getsockname(raw, reinterpret_cast<sockaddr *>(&local), &length);
    *localPort = ntohs(local.sin_port);
    return raw;
}

// Waits, without reading, until the connection reports its end: a reset (the error) or the
// peer's end of stream. Returns the socket error (0 for an end of stream), or -1 when
// nothing came in time.
int waitForConnectionEnd(int fd, int ms)
{
    pollfd p {};
    p.fd = fd;
    // POLLRDHUP reports the peer's end of stream; POLLERR and POLLHUP are reported even without
    // being asked for.
    p.events = POLLRDHUP;
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & (POLLERR | POLLHUP | POLLRDHUP)))
        return -1;
    // SO_ERROR gives the pending socket error, for example ECONNRESET after a reset, and 0 when
    // the stream simply ended.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

// The client that never reads is told of its drop at once: the server resets the
// connection instead of queueing its end behind megabytes the client will never read.
TEST_F(StreamingServer, DroppedClientLearnsOfItAtOnce)
{
    // The default limit and a small one are checked in turn.
    for (const qint64 cap : { TCPServer::DefaultMaxPendingBytes, qint64(64 * 1024) }) {
        SCOPED_TRACE(cap);
        // Collects the server's log lines during this case, for the count of client names below.
        LogCapture log;
        server->setMaxPendingBytes(cap);
        server->resetStreaming();
        server->setNumberOfChannels(32);
        quint16 rawPort = 0;
        const int raw = connectNonReadingClient(port, &rawPort);
        ASSERT_GE(raw, 0);
        Client reader;
        ASSERT_TRUE(reader.connectTo(port));
        ASSERT_TRUE(waitForClients(*server, 2));

        const int recordSize = 128;
        // 400000 records of 128 bytes is 51.2 MB.
        const int limit = 400000; // 51 MB: far beyond the cap and the system's buffers
        int sent = 0;
        for (; sent < limit && server->getNumberOfClients() == 2; ++sent) {
            server->onNewData(makeSample(sent, 32));
            if (sent % 100 == 0) {
                QCoreApplication::processEvents();
                reader.received += reader.socket.readAll();
            }
        }
        ASSERT_EQ(server->getNumberOfClients(), 1) << "the client that never reads was dropped";
        EXPECT_LT(sent, limit);

        // From the dropped client's side, within a second and without reading anything.
        QElapsedTimer sinceDrop;
        sinceDrop.start();
        const int end = waitForConnectionEnd(raw, 1000);
        // Either a reset or an end of stream is accepted, but it must come within the second.
        EXPECT_TRUE(end == ECONNRESET || end == 0) << "connection end " << end;
        EXPECT_LT(sinceDrop.elapsed(), 1000);
        ::close(raw);

        // The log names the dropped client once, the reading one not at all.
        const QString rawName = QStringLiteral("127.0.0.1:%1").arg(rawPort);
        // The dropped client's address appears in exactly one log line.
        EXPECT_EQ(log.count(rawName), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("127.0.0.1:%1").arg(reader.socket.localPort())), 0);

        // The reading client keeps receiving every record, in order.
        for (int k = sent; k < sent + 2000; ++k)
            server->onNewData(makeSample(k, 32));
        // With sent = 1000, 2999 / 11 * 11 = 2992 records have been flushed.
        const int flushed = (sent + 2000 - 1) / 11 * 11;
        ASSERT_TRUE(reader.waitFor(flushed * recordSize));
        // Every record is compared, stopping at the first difference so one slip gives one
        // failure.
        for (int k = 0; k < flushed; ++k) {
            if (reader.received.mid(k * recordSize, recordSize) != expectedRecord(makeSample(k, 32), 32, false, 0, false)) {
                ADD_FAILURE() << "record " << k << " differs";
                break;
            }
        }
        // Closing the reader and waiting for zero clients leaves the next case with a fresh count
        // of two.
        reader.socket.abort();
        ASSERT_TRUE(waitForClients(*server, 0));
    }
}

// A client that leaves normally gets a normal close: an end of stream, no reset.
TEST_F(StreamingServer, ClientLeavingNormallyGetsANormalClose)
{
    quint16 rawPort = 0;
    const int raw = connectNonReadingClient(port, &rawPort);
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(waitForClients(*server, 1));
    ::shutdown(raw, SHUT_WR);
    ASSERT_TRUE(waitForClients(*server, 0));
    // The server's close must arrive as a plain end of stream, with socket error 0.
    EXPECT_EQ(waitForConnectionEnd(raw, testutil::WorkTimeoutMs), 0);
    char byte;
    // recv returning 0 means end of stream; -1 with an error would mean a reset.
    EXPECT_EQ(::recv(raw, &byte, 1, MSG_DONTWAIT), 0) << "end of stream, errno " << errno;
    ::close(raw);
}

// Five clients, 32 channels with triggers and timestamps, ten seconds of samples at
// 1000 per second fed through queued calls to a server on its own thread.
TEST(StreamingServerLoad, FiveClientsReceiveEverySampleInOrder)
{
    QThread thread;
    auto *server = new TCPServer(false, 0, 5);
    // The server runs in its own thread; deleteLater on finished destroys it there once the thread
    // stops.
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    bool listening = false;
    // A blocking queued call runs startListening on the server's thread and returns its result to
    // this one.
    QMetaObject::invokeMethod(server, "startListening", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, listening));
    ASSERT_TRUE(listening);
    server->setNumberOfChannels(32);
    server->includeTriggers(true);
    server->includeTimestamps(true);
    const int port = server->getPort();

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->connectTo(port));
    }
    ASSERT_TRUE(waitForClients(*server, 5));

    const int samples = 10000;
    // 32 channels at 4 bytes, plus 4 for the trigger and 8 for the timestamp, make 140 bytes, 10
    // per buffer.
    const int recordSize = 32 * 4 + 4 + 8;
    // After the 500-sample delay, 10010 records leave the queue, and 10009 / 10 * 10 gives exactly
    // the 10000 checked.
    const int total = samples + TCPServer::DelayedSamples + 10;
    for (int k = 0; k < total; k += 10) {
        QVector<ChannelData> batch;
        for (int j = k; j < k + 10; ++j)
            batch.append(makeSample(j, 32));
        // Queued calls run on the server's thread in the order posted, so the batches keep sample
        // order.
        QMetaObject::invokeMethod(server, "onMultipleNewData", Qt::QueuedConnection,
                                  Q_ARG(QVector<ChannelData>, batch));
        // Every 200 samples this thread drains the client sockets, which live on it.
        if (k % 200 == 0) {
            QCoreApplication::processEvents();
            for (auto &c : clients)
                c->received += c->socket.readAll();
        }
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(clients[i]->waitFor(samples * recordSize)) << "client " << i;
        const QByteArray &got = clients[i]->received;
        for (int k = 0; k < samples; ++k) {
            const QByteArray want = expectedRecord(makeSample(k, 32), 32, true, 0, true);
            // Stops at the first wrong record of each client, reporting the byte difference.
            if (got.mid(k * recordSize, recordSize) != want) {
                ADD_FAILURE() << "client " << i << " record " << k << ": "
                              << testutil::bytesEqual(got.mid(k * recordSize, recordSize), want).message();
                break;
            }
        }
    }
    // Quitting then waiting ends the thread, and finished schedules the server's deletion.
    thread.quit();
    thread.wait(testutil::WorkTimeoutMs);
}

} // namespace
