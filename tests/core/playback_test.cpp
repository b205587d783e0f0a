// The sample recording opened and played through the real window and controller: the
// opening's facts, the plot buffers, the streaming server's loopback client, the noise
// filter switched while the recording plays, and the display and analysis filters.
#include "offline_fixture.h"

#include "../gui/guitestprobe.h"
#include "keyfocus.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QProcess>
#include <QSemaphore>
#include <QSet>
#include <QSlider>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

using namespace offlinefixture;

namespace {

constexpr int RecordBytes = 8 * 4 + 8; // eight channels and the timestamp

struct Received {
    qint64 timeStamp;
    QVector<qint32> values;
};

// A loopback client of the streaming server, connected once the server listens and has
// taken it into its client list.
class StreamClient
{
public:
    bool connectTo(CoreHarness &h)
    {
        const int port = h.streamingPort();
        if (port <= 0)
            return false;
        SignalSpy clients(&h.manager->tcpServer(), &TCPServer::clientListChanged);
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!socket.waitForConnected(testutil::WorkTimeoutMs))
            return false;
        return !clients.isEmpty() || clients.wait(testutil::WorkTimeoutMs);
    }

    // Reads until the server has sent nothing for a while.
    QVector<Received> drain()
    {
        while (socket.waitForReadyRead(300))
            bytes += socket.readAll();
        bytes += socket.readAll();
        QVector<Received> records;
        for (int at = 0; at + RecordBytes <= bytes.size(); at += RecordBytes) {
            Received r;
            for (int c = 0; c < 8; ++c)
                r.values << qFromBigEndian<qint32>(bytes.constData() + at + 4 * c);
            r.timeStamp = qFromBigEndian<qint64>(bytes.constData() + at + 32);
            records << r;
        }
        return records;
    }

    QTcpSocket socket;
    QByteArray bytes;
};

// Samples of the blocks a spy recorded: timestamp -> values, and how often each came.
void collect(const SignalSpy &spy, QMap<qint64, QVector<qint32>> *samples, QMap<qint64, int> *counts)
{
    for (const QList<QVariant> &args : spy) {
        for (const ChannelData &s : args.at(0).value<QVector<ChannelData>>()) {
            QVector<qint32> v;
            for (int c = 0; c < 8; ++c)
                v << s.data[c];
            if (samples)
                samples->insert(qint64(s.timeStamp), v);
            if (counts)
                ++(*counts)[qint64(s.timeStamp)];
        }
    }
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The server holds back its last samples and sends whole buffers: what a client gets
// is every sample from the first, in order, up to this many short of the end.
int streamTail() { return TCPServer::DelayedSamples + TCPServer::BufferSize / RecordBytes; }

// The client connected after the opening: from its first record on it gets every sample
// once and in order, up to the server's tail; the first record is no later than `playFrom`.
void expectStreamedOnceInOrder(const QVector<Received> &records, const QMap<qint64, QVector<qint32>> &file,
                               qint64 playFrom)
{
    ASSERT_FALSE(records.isEmpty());
    EXPECT_LE(records.first().timeStamp, playFrom);
    auto expected = file.constFind(records.first().timeStamp);
    ASSERT_NE(expected, file.constEnd());
    const int available = int(std::distance(expected, file.constEnd()));
    ASSERT_GE(records.size(), available - streamTail());
    ASSERT_LE(records.size(), available);
    for (int i = 0; i < records.size(); ++i, ++expected)
        ASSERT_EQ(records[i].timeStamp, expected.key()) << "record " << i << " is not the next sample";
}

// The samples from `from` on, each seen once.
void expectEachOnceFrom(const QMap<qint64, int> &counts, const QMap<qint64, QVector<qint32>> &file, qint64 from)
{
    QList<qint64> expected;
    for (auto it = file.constFind(from); it != file.constEnd(); ++it)
        expected << it.key();
    EXPECT_EQ(counts.keys(), expected);
    int repeated = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() != 1 && repeated++ < 2)
            ADD_FAILURE() << "sample " << it.key() << " came " << it.value() << " times";
    EXPECT_EQ(repeated, 0);
}

// Playback goes on from the end of the page the opening showed (the first 5 s).
constexpr qint64 FirstTimeStamp = 1765699200000LL;
constexpr qint64 PlayFrom = FirstTimeStamp + 5000;

} // namespace

TEST(OfflinePlayback, SampleRecordingOpensPlaysAndStreamsEverySampleOnce)
{
    const QString path = samplePath();
    const QByteArray before = fileHash(path);
    ASSERT_FALSE(before.isEmpty()) << "missing " << path.toStdString();
    const QMap<qint64, QVector<qint32>> file = readEasy(path);
    ASSERT_EQ(file.size(), 10000);

    CoreHarness h([](QSettings &s) {
        s.setValue(QStringLiteral("timestampsOnTCP"), true);
        s.setValue(QStringLiteral("noiseFilter"), 2);
    });
    const QList<QVariant> opened = openThroughWindow(h, path);
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened.at(0).toInt(), 8);
    EXPECT_EQ(opened.at(1).toInt(), 10000);
    EXPECT_FALSE(opened.at(2).toBool());
    EXPECT_FALSE(opened.at(3).toBool());
    EXPECT_EQ(opened.at(4).toInt(), 500);
    EXPECT_EQ(h.manager->numberOfChannels(), 8);
    h.manager->settings().sync();
    EXPECT_EQ(h.manager->settings().value(QStringLiteral("defaultInputDir")).toString(), path);

    StreamClient client;
    ASSERT_TRUE(client.connectTo(h));
    speedUpPlayback(h, 2);
    SignalSpy processed(&h.manager->preFilter(), &PreFilter::newMultipleProcessedData);
    SignalSpy end(&h.manager->fileReader(), &FileReader::eofReached);
    h.gui->on_btnStart_clicked();
    ASSERT_TRUE(end.wait(testutil::WorkTimeoutMs));
    settle(h);

    // Every sample played reached the chain once.
    QMap<qint64, int> counts;
    collect(processed, nullptr, &counts);
    expectEachOnceFrom(counts, file, PlayFrom);

    // The plot buffers hold the last seconds played.
    GUITestProbe probe(*h.gui);
    ASSERT_NE(probe.eegPlotData(), nullptr);
    EXPECT_GT(probe.eegPlotData()->filled(), 0);
    bool moving = false;
    const QVector<double> &shown = probe.eegPlotData()->displayBuffer(6);
    for (int i = 1; i < shown.size() && !moving; ++i)
        moving = shown[i] != shown[0];
    EXPECT_TRUE(moving) << "channel O1 shows a flat line";

    // The loopback client got the file's samples, each once and in order.
    const QVector<Received> records = client.drain();
    expectStreamedOnceInOrder(records, file, PlayFrom);
    for (const Received &r : records)
        ASSERT_EQ(r.values, file.value(r.timeStamp)) << r.timeStamp;

    EXPECT_EQ(fileHash(path), before) << "opening or playing changed the sample recording";
}

TEST(OfflinePlayback, NoiseFilterSwitchedWhilePlayingPassesEverySampleOnce)
{
    const QString path = samplePath();
    const QMap<qint64, QVector<qint32>> file = readEasy(path);
    ASSERT_EQ(file.size(), 10000);
    CoreHarness h([](QSettings &s) {
        s.setValue(QStringLiteral("timestampsOnTCP"), true);
        s.setValue(QStringLiteral("noiseFilter"), 2);
    });
    Manager &m = *h.manager;
    ASSERT_EQ(openThroughWindow(h, path).size(), 5);
    StreamClient client;
    ASSERT_TRUE(client.connectTo(h));
    SignalSpy processed(&m.preFilter(), &PreFilter::newMultipleProcessedData);
    SignalSpy cleaned(&m.powerLineCleaner(), &PowerLineCleaner::newMultipleProcessedData);
    ASSERT_FALSE(m.powerLineCleaner().isEnabled());

    // Off, 50 Hz, 60 Hz and off again as the window's slider reports them, while playing
    // from 5 s to 20 s.
    // The reader goes in step with the window, one tick ahead: each tick waits until the
    // window has seen the position of the one before the last. Each switch waits until the
    // next block is on its way under the routing in force, so every switch meets a block
    // in flight however busy the machine is.
    QVector<int> steps{1, 0, 2};
    QVector<int> frequencies;
    std::atomic<int> seen{2500}; // the opening showed the first 5 s
    std::atomic<qint64> lastEmitted{0};
    QObject::connect(
        &m.fileReader(), &FileReader::newMultipleEEGData, &m,
        [&](const QVector<ChannelData> &block) {
            if (!block.isEmpty())
                lastEmitted = qint64(block.last().timeStamp);
        },
        Qt::DirectConnection);
    QObject::connect(&m.fileReader(), &FileReader::latestSampleRead, h.gui.get(), [&](int sample) {
        if (!steps.isEmpty() && sample >= 5000 + (3 - steps.size()) * 2000) {
            const qint64 next = FirstTimeStamp + 2 * qint64(sample + 49);
            QElapsedTimer t;
            t.start();
            while (lastEmitted < next && t.elapsed() < testutil::WorkTimeoutMs)
                QThread::usleep(200);
            seen = sample;
            emit h.gui->noiseFilterSlider_valueChanged(steps.takeFirst());
            frequencies << (m.powerLineCleaner().isEnabled() ? m.powerLineCleaner().lineFrequency() : 0);
        }
        seen = sample;
    });
    FileReader *reader = &m.fileReader();
    QMetaObject::invokeMethod(
        reader,
        [reader, &seen] {
            reader->setReadLoopInterval(3);
            reader->setPlaybackClock([&seen, now = qint64(-100), calls = 0]() mutable {
                if (calls > 1) {
                    QElapsedTimer t;
                    t.start();
                    while (seen < 2500 + 50 * (calls - 2) && t.elapsed() < testutil::WorkTimeoutMs)
                        QThread::usleep(200);
                }
                ++calls;
                return now += 100;
            });
        },
        Qt::BlockingQueuedConnection);
    SignalSpy end(&m.fileReader(), &FileReader::eofReached);
    h.gui->on_btnStart_clicked();
    ASSERT_TRUE(end.wait(testutil::WorkTimeoutMs));
    settle(h);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(frequencies, (QVector<int>{50, 60, 0}));
    EXPECT_FALSE(m.powerLineCleaner().isEnabled());
    EXPECT_EQ(m.settings().value(QStringLiteral("noiseFilter")).toInt(), 2);

    // The pre-filter got every sample once, cleaned ones while the cleaner was in.
    QMap<qint64, int> counts;
    collect(processed, nullptr, &counts);
    expectEachOnceFrom(counts, file, PlayFrom);
    // Every block passes the cleaner once, switched in or out; the samples it changed are
    // the ones that came while it was in.
    QMap<qint64, QVector<qint32>> passedSamples, cleanedSamples;
    QMap<qint64, int> passedCounts;
    collect(cleaned, &passedSamples, &passedCounts);
    expectEachOnceFrom(passedCounts, file, PlayFrom);
    for (auto it = passedSamples.constBegin(); it != passedSamples.constEnd(); ++it)
        if (it.value() != file.value(it.key()))
            cleanedSamples.insert(it.key(), it.value());
    EXPECT_GT(cleanedSamples.size(), 3000);
    EXPECT_LT(cleanedSamples.size(), 6000);

    // The streaming client got each sample once: the cleaner's own output for the samples
    // it cleaned, the file's values for the others.
    const QVector<Received> records = client.drain();
    expectStreamedOnceInOrder(records, file, PlayFrom);
    int viaCleaner = 0;
    for (const Received &r : records) {
        ASSERT_EQ(r.values, passedSamples.value(r.timeStamp)) << r.timeStamp;
        viaCleaner += cleanedSamples.contains(r.timeStamp);
    }
    EXPECT_EQ(viaCleaner, cleanedSamples.size());
}

TEST(OfflinePlayback, EachOpeningRestartsTheEEGSampleCounter)
{
    CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("noiseFilter"), 2); });
    Manager &m = *h.manager;
    SignalSpy histogram(&m, &Manager::newHistogramData);
    m.onDeviceStatus(4, QStringLiteral("0:0:0:0:0:0")); // EEG on: the statistics run
    ASSERT_TRUE(m.isCheckingEEGDataRate());
    ChannelData sample;
    sample.mask = 0xFF;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 30; ++i)
            emit m.device().newEEGData(sample);
        ASSERT_EQ(openThroughWindow(h, samplePath()).size(), 5);
        for (int i = 0; i < 5; ++i)
            emit m.device().newEEGData(sample);
        settle(h);
        const int before = histogram.count();
        h.clock.advance(1000);
        ASSERT_EQ(histogram.count(), before + 1);
        EXPECT_EQ(histogram.last().at(3).toInt(), 5); // counted since the opening
    }
}

namespace {

// Timestamps of the samples a spy on a single-sample signal recorded.
QVector<qint64> stampsOf(const SignalSpy &spy)
{
    QVector<qint64> stamps;
    for (const QList<QVariant> &args : spy)
        stamps << qint64(args.at(0).value<ChannelData>().timeStamp);
    return stamps;
}

QVector<qint64> stampsOfBlocks(const SignalSpy &spy)
{
    QVector<qint64> stamps;
    for (const QList<QVariant> &args : spy)
        for (const ChannelData &s : args.at(0).value<QVector<ChannelData>>())
            stamps << qint64(s.timeStamp);
    return stamps;
}

QVector<qint64> expectedStamps(qint64 t0, int n)
{
    QVector<qint64> stamps;
    for (int i = 0; i < n; ++i)
        stamps << t0 + 2 * i;
    return stamps;
}

// The client's records: every sample from the first, once and in order, up to the
// server's tail.
void expectServerGotEachOnce(const QVector<Received> &records, qint64 t0, int n)
{
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.first().timeStamp, t0);
    ASSERT_GE(records.size(), n - streamTail());
    ASSERT_LE(records.size(), n);
    for (int i = 0; i < records.size(); ++i)
        ASSERT_EQ(records[i].timeStamp, t0 + 2 * i) << "record " << i << " is not the next sample";
}

ChannelData liveSample(qint64 t0, int i)
{
    ChannelData s;
    s.mask = 0xFF;
    for (int c = 0; c < 8; ++c)
        s.data[c] = int(20000.0 * std::sin(2.0 * M_PI * 50.0 * i / 500.0)) + 1000 * c;
    s.timeStamp = t0 + 2 * i;
    return s;
}

} // namespace

TEST(LiveChain, CleanerAndRecordingSwitchesPassEverySampleOnceInOrder)
{
    QTemporaryDir out;
    CoreHarness h([](QSettings &s) {
        s.setValue(QStringLiteral("timestampsOnTCP"), true);
        s.setValue(QStringLiteral("noiseFilter"), 2);
    });
    Manager &m = *h.manager;
    StreamClient client;
    ASSERT_TRUE(client.connectTo(h));
    FileWriter &w = m.fileWriter();
    w.setOutputDirectory(out.path());
    w.setBaseFileName(QStringLiteral("switches"));
    w.setIsRecordingEASY(true);
    w.setIsRecordingZVDF(false);
    w.setNumberOfChannels(8);
    ASSERT_TRUE(w.startWriting());
    QSlider *slider = h.gui->findChild<QSlider *>(QStringLiteral("noiseFilterSlider"));
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->maximum(), 2);
    ASSERT_TRUE(keyfocus::giveFocus(slider));
    SignalSpy pre(&m.preFilter(), &PreFilter::newProcessedData);
    SignalSpy preBlocks(&m.preFilter(), &PreFilter::newMultipleProcessedData);
    SignalSpy cleanedBlocks(&m.powerLineCleaner(), &PowerLineCleaner::newMultipleProcessedData);

    // The user moves the slider between 60 Hz and off with the keyboard; the recording
    // option changes every third switch.
    int switches = 0;
    auto flip = [&] {
        ASSERT_TRUE(keyfocus::pressKey(slider, switches % 2 == 0 ? Qt::Key_Home : Qt::Key_End));
        if (switches % 3 == 0)
            emit h.gui->noiseFilterRecordingSlider_valueChanged(switches % 2);
        ++switches;
    };

    // Device samples from a thread of their own, as the device link sends them, in bursts;
    // each switch comes while a burst is still queued for the main thread.
    constexpr int Bursts = 300, Burst = 40;
    const qint64 t0 = 1700000000000LL;
    QSemaphore go, sent;
    std::thread link([&] {
        for (int b = 0; b < Bursts; ++b) {
            go.acquire();
            for (int i = b * Burst; i < (b + 1) * Burst; ++i)
                emit m.device().newEEGData(liveSample(t0, i));
            sent.release();
        }
    });
    for (int b = 0; b < Bursts; ++b) {
        go.release();
        sent.acquire();
        flip();
        if (b % 2 == 0)
            flip(); // in and out again with the same samples in flight
        // Deliver the queued samples (not the window's repaints) before the next burst.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    link.join();
    const int n = Bursts * Burst;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pre.count() >= n; }, testutil::WorkTimeoutMs));
    settle(h);
    EXPECT_GE(switches, 400);
    EXPECT_EQ(slider->value(), 2 - 2 * (switches % 2)); // each slider step reached the controller
    w.stopWriting();

    EXPECT_EQ(stampsOf(pre), expectedStamps(t0, n)) << "the pre-filter lost, doubled or reordered samples";
    QVector<qint64> recorded;
    QFile easy(w.getEasyFileName());
    ASSERT_TRUE(easy.open(QIODevice::ReadOnly)) << easy.fileName().toStdString();
    for (const QByteArray &line : easy.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            recorded << line.trimmed().split('\t').last().toLongLong();
    EXPECT_EQ(recorded, expectedStamps(t0, n)) << "the recording lost, doubled or reordered samples";

    // Playback: blocks from the reader's own thread while the cleaner is switched.
    const qint64 p0 = t0 + 2 * qint64(n) + 1000;
    std::atomic<bool> reading{true};
    QMetaObject::invokeMethod(
        &m.fileReader(),
        [&] {
            for (int b = 0; b < Bursts; ++b) {
                go.acquire();
                QVector<ChannelData> block;
                for (int i = b * Burst; i < (b + 1) * Burst; ++i)
                    block << liveSample(p0, i);
                emit m.fileReader().newMultipleEEGData(block);
                sent.release();
            }
            reading = false;
        },
        Qt::QueuedConnection);
    for (int b = 0; b < Bursts; ++b) {
        go.release();
        sent.acquire();
        flip();
        // Deliver the queued samples (not the window's repaints) before the next burst.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reading && stampsOfBlocks(preBlocks).size() >= n; }, testutil::WorkTimeoutMs));
    settle(h);
    EXPECT_EQ(stampsOfBlocks(preBlocks), expectedStamps(p0, n)) << "playback lost, doubled or reordered samples";
    EXPECT_EQ(stampsOfBlocks(cleanedBlocks), expectedStamps(p0, n));

    // The server held back the end of the device's samples until playback went on.
    QVector<Received> live, played;
    for (const Received &r : client.drain())
        (r.timeStamp < p0 ? live : played) << r;
    EXPECT_EQ(live.size(), n);
    expectServerGotEachOnce(live, t0, n);
    expectServerGotEachOnce(played, p0, n);
}

TEST(LiveChain, SwitchingTheCleanerOffWhileTheReaderIsBusyReturnsAtOnce)
{
    CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("noiseFilter"), 2); });
    Manager &m = *h.manager;
    QSlider *slider = h.gui->findChild<QSlider *>(QStringLiteral("noiseFilterSlider"));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(keyfocus::pressKey(slider, Qt::Key_Home)); // 60 Hz
    ASSERT_TRUE(m.powerLineCleaner().isEnabled());

    // The reader's thread is busy until this test lets it go.
    QSemaphore busy, release, switched;
    QMetaObject::invokeMethod(
        &m.fileReader(), [&] {
            busy.release();
            release.tryAcquire(1, 20000);
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(busy.tryAcquire(1, testutil::WorkTimeoutMs));
    // A watch lets the reader go after a while, in case the switch waits for it.
    std::atomic<bool> freedByTheWatch{false};
    std::thread watch([&] {
        if (!switched.tryAcquire(1, 2000)) {
            freedByTheWatch = true;
            release.release();
        }
    });
    const ::testing::AssertionResult pressed = keyfocus::pressKey(slider, Qt::Key_End); // off
    const bool waited = freedByTheWatch;
    switched.release();
    watch.join();
    release.release();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(waited) << "the switch waited for the busy reader";
    EXPECT_FALSE(m.powerLineCleaner().isEnabled());
    EXPECT_EQ(m.settings().value(QStringLiteral("noiseFilter")).toInt(), 2);
}

TEST(OfflinePlayback, DisplayFilterOffShowsUnfilteredSamplesWhileBandPowerStaysBandPassed)
{
    CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("noiseFilter"), 2); });
    Manager &m = *h.manager;
    ASSERT_TRUE(m.hpFirFilter().isEnabled());
    emit h.gui->visualizationFiltersEnable(false);
    EXPECT_FALSE(m.visFirFilter().isEnabled());
    EXPECT_TRUE(m.hpFirFilter().isEnabled());

    ASSERT_EQ(openThroughWindow(h, samplePath()).size(), 5);
    speedUpPlayback(h, 2);
    SignalSpy pre(&m.preFilter(), &PreFilter::newMultipleProcessedData);
    SignalSpy shown(&m.visFirFilter(), &FirFilter::newMultipleProcessedData);
    SignalSpy analysed(&m.hpFirFilter(), &FirFilter::newMultipleProcessedData);
    SignalSpy end(&m.fileReader(), &FileReader::eofReached);
    h.gui->on_btnStart_clicked();
    ASSERT_TRUE(end.wait(testutil::WorkTimeoutMs));
    settle(h);

    QMap<qint64, QVector<qint32>> preSamples, shownSamples, analysedSamples;
    collect(pre, &preSamples, nullptr);
    collect(shown, &shownSamples, nullptr);
    collect(analysed, &analysedSamples, nullptr);
    ASSERT_EQ(preSamples.size(), 7500);
    EXPECT_EQ(shownSamples, preSamples) << "the plots got filtered samples with the display filter off";
    ASSERT_EQ(analysedSamples.size(), 7500);
    // Band power takes the analysis filter's band-passed samples: no DC left on C4, whose
    // raw samples sit well away from zero.
    double rawMean = 0, filteredMean = 0;
    int n = 0;
    for (auto it = preSamples.constBegin() + 1000; it != preSamples.constEnd(); ++it, ++n) {
        rawMean += it.value()[3];
        filteredMean += analysedSamples.value(it.key())[3];
    }
    rawMean /= n;
    filteredMean /= n;
    EXPECT_NE(analysedSamples, preSamples);
    EXPECT_LT(std::abs(filteredMean), 0.2 * std::abs(rawMean) + 500.0) << rawMean << " " << filteredMean;
}

TEST(OfflinePlayback, PolarityAndEOGSwitchesReachControllerAndPreFilter)
{
    CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("noiseFilter"), 2); });
    Manager &m = *h.manager;
    ASSERT_EQ(openThroughWindow(h, samplePath()).size(), 5);

    // The same block through the pre-filter before and after the window's polarity switch.
    QVector<ChannelData> block;
    for (int k = 0; k < 50; ++k) {
        ChannelData s;
        s.mask = 0xFF;
        for (int c = 0; c < 8; ++c)
            s.data[c] = 1000 * (c + 1) + k;
        s.timeStamp = 1765699200000ull + 2 * k;
        block << s;
    }
    auto through = [&] {
        SignalSpy out(&m.preFilter(), &PreFilter::newMultipleProcessedData);
        m.preFilter().onMultipleNewData(block);
        QMap<qint64, QVector<qint32>> samples;
        collect(out, &samples, nullptr);
        return samples;
    };
    emit h.gui->invertPolaritySliderChanged(1);
    EXPECT_FALSE(m.settings().value(QStringLiteral("invertPolarity")).toBool());
    const auto upright = through();
    emit h.gui->invertPolaritySliderChanged(0);
    EXPECT_TRUE(m.settings().value(QStringLiteral("invertPolarity")).toBool());
    const auto inverted = through();
    ASSERT_EQ(upright.size(), 50);
    ASSERT_EQ(inverted.size(), 50);
    for (auto it = upright.constBegin(); it != upright.constEnd(); ++it)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(inverted.value(it.key())[c], -it.value()[c]);

    emit h.gui->setEOGCorrection(true);
    EXPECT_TRUE(m.settings().value(QStringLiteral("EOGCorrection")).toBool());
    emit h.gui->setEOGCorrection(false);
    EXPECT_FALSE(m.settings().value(QStringLiteral("EOGCorrection")).toBool());

    // The order in which the window's two switches reach their receivers.
    EXPECT_EQ(windowSignalReceivers(m, QStringLiteral("invertPolaritySliderChanged(int)")),
              (QStringList{"controller", "_preFilter"}));
    EXPECT_EQ(windowSignalReceivers(m, QStringLiteral("setEOGCorrection(bool)")),
              (QStringList{"_preFilter", "controller"}));
}

TEST(SampleRecording, TheToolWritesTheCommittedBytesAndTheProgramsInfoFile)
{
    QTemporaryDir out;
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(VEYRA_SOURCE_DIR "/tools/make_sample_recording.py"), out.path()});
    ASSERT_TRUE(tool.waitForFinished(testutil::WorkTimeoutMs));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    for (const char *name : {"sample-8ch.easy", "sample-8ch.info"}) {
        const QString committed = QStringLiteral(VEYRA_SOURCE_DIR "/samples/") + QLatin1String(name);
        EXPECT_EQ(fileHash(out.filePath(QLatin1String(name))), fileHash(committed)) << name;
    }
    QFile easy(samplePath());
    EXPECT_LT(easy.size(), 1000 * 1000);

    // The ".info" is the one the program writes for the same facts.
    SessionFacts facts;
    facts.hasDeviceType = true;
    facts.deviceType = QStringLiteral("Kelora8");
    facts.operatingSystem = QStringLiteral("Linux");
    facts.lineFilter = SessionFacts::LineFilterOff;
    facts.firstEEGTimeStamp = 1765699200000ull;
    facts.numberOfChannels = 8;
    facts.eegRecords = 10000;
    facts.electrodeLabels = eightLabels();
    facts.markerDescriptions = QStringList{"Eyes open", "Eyes closed", "Task start", "Task end", "Blink",
                                           "Movement", "Noise", "Rest", "End"};
    facts.notes = QStringLiteral("Synthetic sample recording made by tools/make_sample_recording.py.");
    QFile info(QStringLiteral(VEYRA_SOURCE_DIR "/samples/sample-8ch.info"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(info.readAll(), makeInfoFile(facts));
}

// Pictures of the window playing the sample recording, written only when
// VEYRA_PICTURES_DIR names a folder: at 10 s (eyes closed: alpha on O1 and O2) and at
// 16 s (eyes open: blinks on Fp1 and Fp2), once opened by its ".easy" and once by its
// ".info".
TEST(OfflinePlayback, SampleRecordingPictures)
{
    const QString folder = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VEYRA_PICTURES_DIR to write the pictures";
    for (const QString suffix : {QStringLiteral("easy"), QStringLiteral("info")}) {
        CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("noiseFilter"), 2); });
        h.gui->resize(1280, 900);
        h.gui->show();
        const QString path = samplePath().left(samplePath().size() - 4) + suffix;
        ASSERT_EQ(openThroughWindow(h, path).size(), 5);
        speedUpPlayback(h, 20);
        for (const int second : {10, 16}) {
            bool reached = false;
            QMetaObject::Connection c = QObject::connect(&h.manager->fileReader(), &FileReader::latestSampleRead,
                                                         h.gui.get(), [&](int sample) {
                                                             if (!reached && sample >= second * 500) {
                                                                 reached = true;
                                                                 h.gui->on_btnStop_clicked();
                                                             }
                                                         });
            h.gui->on_btnStart_clicked();
            QElapsedTimer t;
            t.start();
            while (!reached && t.elapsed() < testutil::WorkTimeoutMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QObject::disconnect(c);
            settle(h);
            h.gui->rePlotEEG(0);
            QCoreApplication::processEvents();
            EXPECT_TRUE(h.gui->grab().save(
                QStringLiteral("%1/sample-8ch-%2-%3s.png").arg(folder, suffix).arg(second)));
        }
    }
}
