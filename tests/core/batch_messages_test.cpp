// Messages during a folder batch, through the real window and controller with the
// simulated stimulator in a running session: what the controller says about the
// stimulator while a file of the batch is worked on is shown at once, and only the
// batch's own messages wait for the box that closes it.
#include "offline_fixture.h"
#include "stimulatorsession.h"
#include "windowviews.h"

#include "../gui/guitestprobe.h"
#include "../gui/windowtesthelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

using namespace offlinefixture;

namespace {

const QString LinkLost = QStringLiteral("Stimulation was aborted because the link to the stimulator was lost.");
const QString StopNotConfirmed = QStringLiteral(
    "The stimulator did not confirm the stop of the stimulation. Switch the stimulator off at the device now.");

enum class Event { LinkLost, StopNotConfirmed };

struct Row
{
    const char *name;
    Event event;
    QString message;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// Keeps the reader busy, as a long recording would, until it is let go (at the latest
// when it goes out of scope): the batch's file is worked on all that time.
class BusyReader
{
public:
    explicit BusyReader(FileReader &reader) : _gate(std::make_shared<QSemaphore>())
    {
        QMetaObject::invokeMethod(
            &reader, [gate = _gate] { gate->tryAcquire(1, testutil::WorkTimeoutMs); }, Qt::QueuedConnection);
    }
    ~BusyReader() { letGo(); }
    void letGo()
    {
        if (!_released)
            _gate->release();
        _released = true;
    }

private:
    std::shared_ptr<QSemaphore> _gate;
    bool _released = false;
};

// The real window and controller with the simulated stimulator brought up on the link.
class StimulatorBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h = stimtest::recordingHarness(out.path());
        dev = std::make_unique<SimulatedDevice>();
        ASSERT_TRUE(stimtest::bringUpStimulator(*dev, m(), 32.0));
    }

    void TearDown() override { stimtest::releaseStimulator(dev, h); }

    Manager &m() { return *h->manager; }

    // "Folder Processing" clicked, the folder dialog answered with `folder`.
    void clickFolderProcessing(const QString &folder)
    {
        FileDialogs dialogs;
        dialogs.folder = [folder](QWidget *, const QString &, const QString &) { return folder; };
        h->gui->setFileDialogs(dialogs);
        auto *batchButton = windowtest::widget<QAbstractButton>(*h->gui, "btnOpen_2");
        windowtest::reveal(batchButton);
        QTest::mouseClick(batchButton, Qt::LeftButton);
    }

    QTemporaryDir out;
    std::unique_ptr<CoreHarness> h;
    std::unique_ptr<SimulatedDevice> dev;
};

class BatchMessages : public StimulatorBatch, public ::testing::WithParamInterface<Row>
{
};

} // namespace

TEST_P(BatchMessages, TheControllersMessageIsShownAtOnceAndNotInTheClosingBox)
{
    const Row &row = GetParam();
    QTemporaryDir dir;
    ASSERT_FALSE(writeRecording(dir.filePath(QStringLiteral("a")), 500, 3.0).isEmpty());
    ASSERT_TRUE(stimtest::sessionAt(m(), *dev->sim, ProtocolManager::FullIntensity));
    h->gui->resize(1032, 788);
    ASSERT_TRUE(windowtest::showActive(*h->gui));

    // Folder Processing clicked while the reader is busy: the batch's file is worked on.
    auto busy = std::make_unique<BusyReader>(m().fileReader());
    clickFolderProcessing(dir.path());
    GUITestProbe probe(*h->gui);
    ASSERT_TRUE(probe.batchRunning());
    ASSERT_EQ(probe.batchFileIndex(), 0);

    SignalSpy said(&m(), &Manager::newMessage);
    switch (row.event) {
    case Event::LinkLost:
        dev->sim->disconnect();
        break;
    case Event::StopNotConfirmed:
        dev->sim->refuseStops(devicesim::DeviceSimulator::AlwaysRefuse);
        emit h->gui->stopStimulation();
        break;
    }
    auto saidIt = [&] {
        for (const QList<QVariant> &m : said)
            if (m.at(1).toString() == row.message)
                return true;
        return false;
    };
    ASSERT_TRUE(testutil::waitFor(saidIt)) << "the controller never said it";
    // On screen at once, while the batch's file is still worked on.
    EXPECT_EQ(countContaining(shownMessages(*h), row.message), 1);
    EXPECT_TRUE(probe.batchRunning());
    EXPECT_EQ(probe.batchFileIndex(), 0);

    busy->letGo();
    ASSERT_TRUE(testutil::waitFor([&] { return !probe.batchRunning(); }));
    settle(*h);
    // The batch closes with its own box, which holds the batch's file only; the
    // controller's box stays beside it, shown once.
    const QStringList shown = shownMessages(*h);
    EXPECT_EQ(countContaining(shown, row.message), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(countContaining(shown, QStringLiteral("Batch finished: 1 of 1 files converted")), 1)
        << shown.join(QStringLiteral(" | ")).toStdString();
    for (const QString &box : shown)
        if (box.startsWith(QStringLiteral("Batch finished")))
            EXPECT_FALSE(box.contains(row.message)) << box.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stimulator, BatchMessages,
                         ::testing::Values(Row{"link lost", Event::LinkLost, LinkLost},
                                           Row{"stop not confirmed", Event::StopNotConfirmed, StopNotConfirmed}),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The "EEG Data" lamp is the window's recording-loaded flag and the device panel's link
// lamp at once: the link lost while a batch file is converted puts it out. The batch goes
// on all the same: the file it opened is converted to ZVDF and EDF+ and the batch closes
// with its box, instead of waiting for good on an export that the dark lamp refused.
TEST_F(StimulatorBatch, TheLinkLostWhileAFileIsConvertedDoesNotStopTheBatch)
{
    QTemporaryDir dir;
    const QString recording = writeRecording(dir.filePath(QStringLiteral("a")), 500, 3.0);
    ASSERT_FALSE(recording.isEmpty());
    h->gui->resize(1032, 788);
    ASSERT_TRUE(windowtest::showActive(*h->gui));
    auto *lamp = windowtest::widget<QWidget>(*h->gui, "ledBluetooth");
    ASSERT_TRUE(lamp->isEnabled()) << "the device is on";

    // The reader waits, on its own thread, right after it has opened the batch's file:
    // the window takes the file and asks for its ZVDF, which the reader does only when
    // let go.
    auto gate = std::make_shared<QSemaphore>();
    FileReader &reader = m().fileReader();
    const QMetaObject::Connection hold = QObject::connect(
        &reader, &FileReader::openingFinished, &reader,
        [gate] { gate->tryAcquire(1, testutil::WorkTimeoutMs); }, Qt::DirectConnection);
    struct LetGo
    {
        std::shared_ptr<QSemaphore> gate;
        ~LetGo() { gate->release(100); }
    } letGo{gate};

    clickFolderProcessing(dir.path());
    GUITestProbe probe(*h->gui);
    ASSERT_TRUE(probe.batchRunning());
    auto *targets = windowtest::widget<QComboBox>(*h->gui, "cbExport");
    ASSERT_TRUE(testutil::waitFor([&] { return targets->currentText() == QLatin1String(".zvdf"); }))
        << "the window never took the batch's file";

    dev->sim->disconnect();
    ASSERT_TRUE(testutil::waitFor([&] { return !lamp->isEnabled(); })) << "the lost link never reached the window";
    QObject::disconnect(hold);
    gate->release(100);

    ASSERT_TRUE(testutil::waitFor([&] { return !probe.batchRunning(); })) << "the batch stopped at its EDF+ step";
    settle(*h);
    const QString base = dir.filePath(QStringLiteral("a.infoConverted"));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral(".zvdf")).size() > 0);
    EXPECT_TRUE(QFileInfo(base + QStringLiteral(".edf")).size() > 0);
    EXPECT_EQ(countContaining(shownMessages(*h), QStringLiteral("Batch finished: 1 of 1 files converted")), 1)
        << shownMessages(*h).join(QStringLiteral(" | ")).toStdString();
    windowviews::picture(*h, QStringLiteral("batch-link-lost-window"));
    windowviews::shownBoxes(QStringLiteral("batch-link-lost-box"));
}
