// Demo replay with stepped clocks.
#include "devicesimfixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Writes each line as Latin-1 plus a newline into demo.easy in the directory and returns that
// path, so a second call in one test overwrites the same file.
QString writeLines(const QTemporaryDir &dir, const QStringList &lines)
{
    const QString path = dir.filePath("demo.easy");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (const QString &l : lines)
        f.write(l.toLatin1() + "\n");
    return path;
}

// Builds one replay line of consecutive integers joined by tabs: tabLine(100, 3) gives 100, 101
// and 102 separated by tabs.
QString tabLine(int first, int fields)
{
    QStringList v;
    for (int i = 0; i < fields; ++i)
        v << QString::number(first + i);
    return v.join('\t');
}

} // namespace

// Replay time comes only from elapsed, so samples appear only when a test moves it with step or a
// store.
class DemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = std::make_unique<DeviceManager>();
        collector = std::make_unique<Collector>(*manager);
        // Clocks are set before any open: the first reads elapsed, the second always returns
        // 1000000, where the expected time stamps start.
        manager->setDemoClocks([this] { return elapsed.load(); }, [] { return qint64(1000000); });
    }
    // The manager is destroyed here while the collector still exists; otherwise members would go
    // in reverse order, collector first.
    void TearDown() override { manager.reset(); }

    bool open(const QString &path)
    {
        // Kept in the member so the bytes behind constData outlive this call instead of dying with
        // a temporary.
        fileName = path.toLatin1();
        manager->setDemoMode(true, fileName.constData());
        return manager->openDevice(nullptr, false);
    }
    // Moves the replay clock to ms and waits for at least samples EEG samples; a failed wait fails
    // the test but returns only from step.
    void step(qint64 ms, size_t samples)
    {
        elapsed.store(ms);
        ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= samples; }));
    }

    QTemporaryDir dir;
    QByteArray fileName;
    std::atomic<qint64> elapsed {0};
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<Collector> collector;
};

// Each 10 ms of replay time releases five samples two stamp units apart, so 30 ms asks for fifteen
// of the twelve lines.
TEST_F(DemoTest, TwelveLinesThenTheEnd)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << tabLine(i * 100, 8);
    ASSERT_TRUE(open(writeLines(dir, lines)));
    LogCapture log;
    ASSERT_TRUE(manager->startEEG());
    QThread::msleep(20);
    EXPECT_EQ(collector->eegCount(), 0u);
    step(10, 5);
    step(20, 10);
    EXPECT_EQ(collector->eegCount(), 10u);
    // Fifteen samples are due but twelve exist: the three misses are logged as "no line" and the
    // end is reported as status 255.
    elapsed.store(30);
    ASSERT_TRUE(waitFor([&] { return !collector->get(collector->statuses).empty(); }));
    const auto eeg = collector->get(collector->eeg);
    ASSERT_EQ(eeg.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(eeg[size_t(i)].mask, 0xFFu);
        EXPECT_EQ(eeg[size_t(i)].data[3], i * 100 + 3);
        EXPECT_EQ(eeg[size_t(i)].timeStamp, 1000000 + 2 * i);
        EXPECT_FALSE(eeg[size_t(i)].isFiller);
    }
    EXPECT_EQ(log.count("no line"), 3);
    EXPECT_EQ(collector->get(collector->statuses), std::vector<int>({255}));
    EXPECT_EQ(manager->getDeviceStatus(), 255);
    EXPECT_TRUE(manager->closeDevice(false));
}

// Lines alternate 8 and 24 fields, so each sample's mask and channels must follow its own line
// even when many are read in one catch-up.
TEST_F(DemoTest, DelayedThreadCatchesUpWithEachLinesOwnChannels)
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << (i % 2 ? tabLine(i * 1000, 24) : tabLine(i * 1000, 8));
    ASSERT_TRUE(open(writeLines(dir, lines)));
    ASSERT_TRUE(manager->startEEG());
    // A 35 ms delay after the batch due at 10 ms.
    step(45, 20);
    // At 45 ms four whole 10 ms batches, 20 samples, are due; the pause shows nothing past them is
    // released.
    QThread::msleep(20);
    const auto eeg = collector->get(collector->eeg);
    ASSERT_EQ(eeg.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(eeg[size_t(i)].timeStamp, 1000000 + 2 * i);
        const bool wide = i % 2;
        EXPECT_EQ(eeg[size_t(i)].mask, wide ? 0xFFFFFu : 0xFFu) << i;
        EXPECT_EQ(eeg[size_t(i)].data[0], i * 1000) << i;
        // Channel 10 reads 0 on narrow lines, so a wide line's values never carry into the next
        // sample.
        EXPECT_EQ(eeg[size_t(i)].data[10], wide ? i * 1000 + 10 : 0) << i;
    }
    EXPECT_TRUE(manager->stopEEG(false));
}

TEST_F(DemoTest, LineForms)
{
    // Five lines: comma separated, only three fields, 24 fields, a non-number first field and a
    // plain 8-field line; four samples result.
    ASSERT_TRUE(open(writeLines(dir, {"1,2,3,4,5,6,7,8", "1\t2\t3", tabLine(50, 24), "x\t2\t3\t4\t5\t6\t7\t8", tabLine(7, 8)})));
    ASSERT_TRUE(manager->startEEG());
    step(10, 4);
    const auto eeg = collector->get(collector->eeg);
    ASSERT_EQ(eeg.size(), 4u);
    EXPECT_EQ(eeg[0].mask, 0xFFu);
    EXPECT_EQ(eeg[0].data[7], 8);
    EXPECT_EQ(eeg[1].mask, 0xFFFFFu);
    // Only 20 of the 24 fields are taken: channel 19 holds 50 + 19 = 69, channel 20 stays 0.
    EXPECT_EQ(eeg[1].data[19], 69);
    EXPECT_EQ(eeg[1].data[20], 0);
    EXPECT_EQ(eeg[2].data[0], 0); // not a number
    EXPECT_EQ(eeg[2].data[1], 2);
    EXPECT_EQ(eeg[3].data[0], 7);
    EXPECT_EQ(eeg[1].timeStamp - eeg[0].timeStamp, 2); // the short line takes no time
}

// In demo mode these commands return false, the caller's buffer keeps its 7 and the RFCOMM state
// reads 0.
TEST_F(DemoTest, DeviceCommandsRefuseAndSendNothing)
{
    ASSERT_TRUE(open(writeLines(dir, {tabLine(0, 8)})));
    unsigned char b[1] = {7};
    EXPECT_FALSE(manager->readRegister(DeviceManager::EEGBank, 0, b, 1));
    EXPECT_EQ(b[0], 7);
    EXPECT_FALSE(manager->writeRegisters(DeviceManager::StimulationBank, 0, b, 1));
    EXPECT_FALSE(manager->startStimulation());
    EXPECT_FALSE(manager->stopStimulation());
    EXPECT_FALSE(manager->startImpedance());
    EXPECT_FALSE(manager->stopImpedance());
    EXPECT_EQ(manager->getRFCOMMState(), 0);
}

TEST_F(DemoTest, MissingFileDoesNotOpen)
{
    fileName = dir.filePath("missing.easy").toLatin1();
    manager->setDemoMode(true, fileName.constData());
    EXPECT_FALSE(manager->openDevice(nullptr, false));
}

#include "../recording/easyfixture.h"

// An EasyFixture recording replays each sample's own channel values, five per 10 ms step.
TEST_F(DemoTest, RecordingReplaysWithItsOwnValues)
{
    EasyFixture fixture;
    fixture.channels = 8;
    fixture.samples = 15;
    const QString path = dir.filePath("rec.easy");
    ASSERT_TRUE(fixture.write(path));
    ASSERT_TRUE(open(path));
    ASSERT_TRUE(manager->startEEG());
    step(10, 5);
    step(20, 10);
    step(30, 15);
    const auto eeg = collector->get(collector->eeg);
    for (int n = 0; n < 15; ++n) {
        EXPECT_EQ(eeg[size_t(n)].mask, 0xFFu);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(eeg[size_t(n)].data[c], EasyFixture::value(c, n)) << n << " " << c;
    }
    EXPECT_TRUE(manager->closeDevice(false));
}

// With additional channels written, only the first 20 reach the sample: mask 0xFFFFF, channel 20
// stays 0.
TEST_F(DemoTest, TwentyChannelRecordingReplaysItsFirstTwenty)
{
    EasyFixture fixture;
    fixture.channels = 20;
    fixture.additional = true;
    fixture.samples = 5;
    const QString path = dir.filePath("rec20.easy");
    ASSERT_TRUE(fixture.write(path));
    ASSERT_TRUE(open(path));
    ASSERT_TRUE(manager->startEEG());
    step(10, 5);
    const auto eeg = collector->get(collector->eeg);
    EXPECT_EQ(eeg[4].mask, 0xFFFFFu);
    EXPECT_EQ(eeg[4].data[19], EasyFixture::value(19, 4));
    EXPECT_EQ(eeg[4].data[20], 0);
    EXPECT_TRUE(manager->stopEEG(true));
}
