// Every way out of a running stimulation session, through the controller against the
// simulated stimulator: each ends with the device's output off (or, where the link is
// gone, the session ended and the device stopped when it comes back), the device's end
// reported with the right result, and the user told what happened.
#include "coreharness.h"
#include "stimulatorsession.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace stimtest;

namespace {

// A link that drops while the poll waits for the answer to its keep-alive request is
// noticed only once that request has used up its reads, which a loaded machine stretches:
// a wait on work like any other.
constexpr int LinkLossNoticedMs = testutil::WorkTimeoutMs;

const QString CommunicationAbort = QStringLiteral("Stimulation was aborted due to a communication problem.");
const QString StopNotConfirmed = QStringLiteral(
    "The stimulator did not confirm the stop of the stimulation. Switch the stimulator off at the device now.");
const QString LinkLost = QStringLiteral("Stimulation was aborted because the link to the stimulator was lost.");
const QString StoppedAfterReconnect =
    QStringLiteral("The stimulator was still stimulating when its link came back; the stimulation has been stopped.");
const QString StartNotConfirmed = QStringLiteral("The stimulator did not confirm the start of the stimulation.");
const QString RegistersNotWritten = QStringLiteral("Error writing registers.");
const QString StoppingBeforeClose = QStringLiteral("Stopping the stimulator before the program closes. Please wait.");
const QString NoLinkAtResume = QStringLiteral("The stimulation cannot be resumed: there is no link to the stimulator.");

enum class Exit {
    NormalEnd,
    UserStop,
    WatchdogAbort,
    ResumeRefusedWhileStimulating,
    ResumeAfterLinkLost,
    FailedRegisterCheck,
    UnconfirmedStart,
    LinkLostInRampUp,
    LinkLostInPlateau,
    LinkLostInRampDown,
    ReconnectsStimulatingOnItsOwn,
    WindowClose,
    ControllerDestroyed,
    QuitDuringSDCardRecording,
    StopAcknowledgedOnRetry,
    StopNeverAcknowledged,
};

struct Row
{
    const char *name;
    Exit exit;
    int finished;         // the device's end as the controller reports it; -1: none
    int report;           // the session's end as the sequencer reports it; -1: none
    QStringList messages; // code-5 messages, in order
    bool deviceOff = true;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class ExitPaths : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        h = recordingHarness(out.path());
        dev = std::make_unique<SimulatedDevice>();
        ASSERT_TRUE(bringUpStimulator(*dev, m(), 8.0));
        finished = std::make_unique<SignalSpy>(&m(), &Manager::stimulationFinished);
        report = std::make_unique<SignalSpy>(&m().stimProtocol(), &ProtocolManager::reportStimulationFinished);
        messages = std::make_unique<SignalSpy>(&m(), &Manager::newMessage);
    }

    void TearDown() override { releaseStimulator(dev, h); }

    Manager &m() { return *h->manager; }
    devicesim::DeviceSimulator &sim() { return *dev->sim; }
    ProtocolManager &seq() { return m().stimProtocol(); }

    // A session (ramps 30 s, plateau 600 s) started by the sequencer, the device's start
    // report taken, and the sequencer ticked on to the state asked for.
    bool session(int state) { return sessionAt(m(), sim(), state); }

    // The watchdog finds no stimulation data for more than 10 s.
    void starveWatchdog()
    {
        h->clock.advance(10000);
        h->clock.advance(12000);
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &a : *messages) {
            // (The data server may report a port in use on this machine; not ours here.)
            if (a.at(1).toString().contains(QStringLiteral("TCP server")))
                continue;
            // The status box of the program's close is the one message that is no warning.
            EXPECT_EQ(a.at(0).toInt(), a.at(1).toString() == StoppingBeforeClose ? 4 : 5);
            texts << a.at(1).toString();
        }
        return texts;
    }

    QTemporaryDir out;
    std::unique_ptr<CoreHarness> h;
    std::unique_ptr<SimulatedDevice> dev;
    std::unique_ptr<SignalSpy> finished, report, messages;
};

TEST_P(ExitPaths, EndsWithTheStimulatorStoppedAndTheUserTold)
{
    const Row &row = GetParam();
    bool gone = false; // the controller no longer exists
    switch (row.exit) {
    case Exit::NormalEnd:
        ASSERT_TRUE(session(ProtocolManager::RampDown));
        sim().endStimulation(0);
        break;
    case Exit::UserStop:
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        emit h->gui->stopStimulation();
        break;
    case Exit::WatchdogAbort:
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        starveWatchdog();
        EXPECT_FALSE(m().isStimDataWatchdogArmed());
        break;
    case Exit::ResumeRefusedWhileStimulating: {
        // The watchdog's stop never arrives: the device runs on, the session ramps down.
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        sim().refuseStops(devicesim::DeviceSimulator::AlwaysRefuse);
        starveWatchdog();
        EXPECT_EQ(seq().getCurrentState(), ProtocolManager::RampDown);
        EXPECT_TRUE(sim().isStimulating());
        EXPECT_EQ(finished->count(), 0);
        sim().refuseStops(0);
        sim().clearHostFrames();
        seq().resumeStimulationProtocol(600);
        // No channel register is written while the device stimulates: nothing before the stop.
        const std::vector<Received> all = received(sim().hostFrames());
        for (const Received &r : all) {
            if (r.command == Command::Stop)
                break;
            EXPECT_NE(r.command, Command::StimWrite) << "register " << r.write.address << " written before the stop";
            EXPECT_NE(r.command, Command::Start);
        }
        EXPECT_EQ(count(all, Command::Stop), 1);
        break;
    }
    case Exit::ResumeAfterLinkLost: {
        // The link drops in the plateau and the session ends as aborted; a resume asked
        // for afterwards finds no device. Nothing is reported as started, the sequencer
        // goes back to idle, and the device, still stimulating, is stopped when it comes back.
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        sim().disconnect();
        ASSERT_TRUE(waitFor([this] { return report->count() > 0; }, LinkLossNoticedMs));
        EXPECT_EQ(int(report->at(0).at(0).value<uchar>()), 2);
        report->clear();
        SignalSpy started(&m(), &Manager::stimulationStarted);
        SignalSpy reportedStarted(&seq(), &ProtocolManager::reportStimulationStarted);
        seq().resumeStimulationProtocol(600);
        QCoreApplication::processEvents();
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(reportedStarted.count(), 0);
        EXPECT_EQ(seq().getCurrentState(), ProtocolManager::Idle);
        EXPECT_EQ(sim().stopFramesReceived(), 0);
        m().monitorKelora();
        ASSERT_TRUE(m().isReceiverPresent());
        break;
    }
    case Exit::FailedRegisterCheck:
        sim().corruptRegisterReadbacks(100);
        seq().startStimulationProtocol(0, 0, 30, 30, 600, 0);
        sim().corruptRegisterReadbacks(0);
        EXPECT_EQ(count(received(sim().hostFrames()), Command::Stop), 1);
        EXPECT_EQ(count(received(sim().hostFrames()), Command::Start), 0);
        break;
    case Exit::UnconfirmedStart:
        sim().setAcknowledgeStarts(false);
        seq().startStimulationProtocol(0, 0, 30, 30, 600, 0);
        EXPECT_EQ(count(received(sim().hostFrames()), Command::Start), 1);
        break;
    case Exit::LinkLostInRampUp:
    case Exit::LinkLostInPlateau:
    case Exit::LinkLostInRampDown: {
        const int state = row.exit == Exit::LinkLostInRampUp    ? ProtocolManager::RampUp
                          : row.exit == Exit::LinkLostInPlateau ? ProtocolManager::FullIntensity
                                                                : ProtocolManager::RampDown;
        ASSERT_TRUE(session(state));
        sim().disconnect();
        ASSERT_TRUE(waitFor([this] { return report->count() > 0; }, LinkLossNoticedMs));
        EXPECT_FALSE(m().isStimDataWatchdogArmed());
        EXPECT_FALSE(m().device().isDeviceStimulating());
        EXPECT_EQ(seq().getCurrentState(), ProtocolManager::Idle);
        // The device goes on stimulating without its host; it is stopped when it comes back.
        EXPECT_TRUE(sim().isStimulating());
        EXPECT_EQ(sim().stopFramesReceived(), 0);
        m().monitorKelora();
        ASSERT_TRUE(m().isReceiverPresent());
        break;
    }
    case Exit::ReconnectsStimulatingOnItsOwn:
        // A stimulation the host did not start (the device's own) is left alone across
        // a lost link.
        sim().startStimulation();
        ASSERT_TRUE(waitFor([this] { return m().deviceStatus() & 8; }));
        sim().disconnect();
        ASSERT_TRUE(waitFor([this] { return !m().isReceiverPresent(); }, LinkLossNoticedMs));
        m().monitorKelora();
        ASSERT_TRUE(m().isReceiverPresent());
        ASSERT_TRUE(waitFor([this] { return m().device().getDeviceStatus() == 8; }));
        EXPECT_EQ(sim().stopFramesReceived(), 0);
        break;
    case Exit::WindowClose:
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        h->gui->close();
        break;
    case Exit::ControllerDestroyed:
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        dev->forgetManager();
        h->manager.reset();
        gone = true;
        break;
    case Exit::QuitDuringSDCardRecording:
        // The window's close while the device records to its SD card only stops polling;
        // the controller then goes.
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        emit h->gui->stopManager(true);
        dev->forgetManager();
        h->manager.reset();
        gone = true;
        break;
    case Exit::StopAcknowledgedOnRetry:
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        sim().refuseStops(1);
        emit h->gui->stopStimulation();
        EXPECT_EQ(sim().stopFramesReceived(), 2);
        break;
    case Exit::StopNeverAcknowledged:
        ASSERT_TRUE(session(ProtocolManager::FullIntensity));
        sim().refuseStops(devicesim::DeviceSimulator::AlwaysRefuse);
        emit h->gui->stopStimulation();
        EXPECT_EQ(sim().stopFramesReceived(), 3);
        EXPECT_TRUE(m().isStimulationStopUnconfirmed());
        break;
    }

    if (row.deviceOff)
        EXPECT_TRUE(waitFor([this] { return !sim().isStimulating(); }));
    else
        EXPECT_TRUE(sim().isStimulating());
    if (row.finished >= 0) {
        // The first end reported is the session's (every later status report without the
        // stimulation bit repeats the device's end).
        ASSERT_TRUE(waitFor([this] { return finished->count() > 0; }));
        EXPECT_EQ(int(finished->at(0).at(0).value<uchar>()), row.finished);
    }
    if (row.report >= 0) {
        ASSERT_TRUE(waitFor([this] { return report->count() > 0; }));
        EXPECT_EQ(report->count(), 1);
        EXPECT_EQ(int(report->at(0).at(0).value<uchar>()), row.report);
    }
    // Nothing more arrives that says otherwise.
    QCoreApplication::processEvents();
    if (row.finished < 0)
        EXPECT_EQ(finished->count(), 0);
    if (row.report < 0)
        EXPECT_EQ(report->count(), 0);
    EXPECT_EQ(messageTexts(), row.messages);
    if (!gone && row.deviceOff)
        EXPECT_NE(seq().getCurrentState(), ProtocolManager::FullIntensity);
}

const Row rows[] = {
    {"normal end", Exit::NormalEnd, 0, 0, {}},
    {"user stop", Exit::UserStop, 0, 0, {}},
    {"watchdog abort", Exit::WatchdogAbort, 0, 0, {CommunicationAbort}},
    {"resume refused while stimulating", Exit::ResumeRefusedWhileStimulating, 0, 0,
     {CommunicationAbort, StopNotConfirmed}},
    {"resume after the link was lost", Exit::ResumeAfterLinkLost, 2, 3, {LinkLost, NoLinkAtResume, StoppedAfterReconnect}},
    {"failed register check", Exit::FailedRegisterCheck, -1, 3, {RegistersNotWritten}},
    {"unconfirmed start", Exit::UnconfirmedStart, 0, 0, {StartNotConfirmed}},
    {"link lost in ramp-up", Exit::LinkLostInRampUp, 2, 2, {LinkLost, StoppedAfterReconnect}},
    {"link lost in plateau", Exit::LinkLostInPlateau, 2, 2, {LinkLost, StoppedAfterReconnect}},
    {"link lost in ramp-down", Exit::LinkLostInRampDown, 2, 2, {LinkLost, StoppedAfterReconnect}},
    {"device reconnects stimulating on its own", Exit::ReconnectsStimulatingOnItsOwn, -1, -1, {}, false},
    {"program close through the window", Exit::WindowClose, 0, 0, {StoppingBeforeClose}},
    {"controller destroyed", Exit::ControllerDestroyed, 0, 0, {}},
    {"quit during an SD-card recording", Exit::QuitDuringSDCardRecording, 0, 0, {StoppingBeforeClose}},
    {"stop acknowledged on the second attempt", Exit::StopAcknowledgedOnRetry, 0, 0, {}},
    {"stop never acknowledged", Exit::StopNeverAcknowledged, -1, -1, {StopNotConfirmed}, false},
};

INSTANTIATE_TEST_SUITE_P(Session, ExitPaths, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace

// A resumed session shortens the plateau it programs only for itself: a fresh start
// afterwards, with no new configuration, programs the configured 600 s again.
TEST(ResumedSession, AFreshStartAfterwardsProgramsTheConfiguredPlateau)
{
    CoreHarness h;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(*h.manager, SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8)));
    Manager &m = *h.manager;
    ProtocolManager &seq = m.stimProtocol();
    m.updateRegisterAdvcTableFromGUI(twoChannelSession());
    seq.startStimulationProtocol(0, 0, 30, 30, 600, 0);
    ASSERT_TRUE(waitFor([&] { return seq.getCurrentState() == ProtocolManager::RampUp; }));
    for (int i = 0; i < 150; ++i)
        seq.timeOut();
    // Aborted after 120 s of plateau, resumed with 480 s left, then aborted again.
    emit h.gui->abortCurrentStimulationProtocol();
    ASSERT_TRUE(waitFor([&] { return seq.getCurrentState() == ProtocolManager::Idle && !dev.sim->isStimulating(); }));
    seq.resumeStimulationProtocol(600);
    ASSERT_TRUE(waitFor([&] { return seq.getCurrentState() == ProtocolManager::RampUp; }));
    EXPECT_EQ(dev.sim->stimRegister(13) | dev.sim->stimRegister(14) << 8, 480);
    emit h.gui->abortCurrentStimulationProtocol();
    ASSERT_TRUE(waitFor([&] { return seq.getCurrentState() == ProtocolManager::Idle && !dev.sim->isStimulating(); }));

    seq.startStimulationProtocol(0, 0, 30, 30, 600, 0);
    ASSERT_TRUE(waitFor([&] { return seq.getCurrentState() == ProtocolManager::RampUp; }));
    EXPECT_EQ(dev.sim->stimRegister(13) | dev.sim->stimRegister(14) << 8, 600);
    emit h.gui->stopStimulation();
    ASSERT_TRUE(waitFor([&] { return !dev.sim->isStimulating(); }));
}

namespace {

// Records, on the first paint of a window that shows the given text, how many stops the
// device had received by then.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(const QString &text, std::function<int()> stops) : _text(text), _stops(std::move(stops)) {}
    int stopsAtFirstPaint = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<Dialog *>(watched);
        if (event->type() == QEvent::Paint && dialog && stopsAtFirstPaint < 0 && dialog->contentText() == _text)
            stopsAtFirstPaint = _stops();
        return false;
    }

private:
    QString _text;
    std::function<int()> _stops;
};

Dialog *shownDialogSaying(const QString &text)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(w);
        if (dialog && dialog->isVisible() && dialog->contentText() == text)
            return dialog;
    }
    return nullptr;
}

} // namespace

// The user closes the window while a session runs and the stimulator takes no stop. The
// window says that the program stops the stimulator before the retries block it; the
// warning that current may still flow then stays on screen, the program runs on until
// the user answers it, and ends after that.
TEST(ProgramClose, AnUnconfirmedStopIsAnsweredBeforeTheProgramEnds)
{
    QTemporaryDir out;
    CoreHarness h([&out](QSettings &s) { s.setValue(QStringLiteral("defaultOutDir"), out.path()); });
    SimulatedDevice dev;
    SimulatedDevice::Config c = SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8);
    c.speed = 8.0;
    c.idleIntervalMs = 2.0;
    ASSERT_TRUE(dev.bringUp(*h.manager, c));
    Manager &m = *h.manager;
    ProtocolManager &seq = m.stimProtocol();
    m.updateRegisterAdvcTableFromGUI(twoChannelSession());
    seq.startStimulationProtocol(0, 0, 30, 30, 600, 0);
    ASSERT_TRUE(waitFor([&] { return seq.getCurrentState() == ProtocolManager::RampUp; }));
    for (int i = 0; i < 100 && seq.getCurrentState() != ProtocolManager::FullIntensity; ++i)
        seq.timeOut();
    ASSERT_TRUE(dev.sim->isStimulating());
    dev.sim->refuseStops(devicesim::DeviceSimulator::AlwaysRefuse);

    h.gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.gui.get(), testutil::WorkTimeoutMs));
    QAbstractButton *close = h.gui->findChild<QAbstractButton *>(QStringLiteral("cancel"));
    ASSERT_NE(close, nullptr);
    FirstPaintWatch watch(StoppingBeforeClose, [&dev] { return dev.sim->stopFramesReceived(); });
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Dialog *>(w))
            w->installEventFilter(&watch);

    // With VEYRA_PICTURES_DIR set, the screen as the user sees it is written when the
    // status box has been shown and while the warning waits for its answer.
    const QString pictures = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    auto grabScreen = [&pictures](const char *name) {
        if (!pictures.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(pictures + QLatin1Char('/') + QLatin1String(name));
    };
    QObject::connect(&m, &Manager::newMessage, [&](int kind, const QString &) {
        if (kind == 4)
            grabScreen("close-stopping-the-stimulator.png");
    });
    QPointer<Dialog> warning;
    QElapsedTimer sinceWarning;
    bool runningAfterWarning = false; // the program still ran 1.5 s after the warning came
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!warning) {
            warning = shownDialogSaying(StopNotConfirmed);
            if (warning)
                sinceWarning.start();
            return;
        }
        if (answered || sinceWarning.elapsed() < 1500)
            return;
        runningAfterWarning = warning->isVisible();
        grabScreen("close-stop-not-confirmed.png");
        answered = true;
        QAbstractButton *ok = warning->findChild<QAbstractButton *>(QStringLiteral("buttonAccept"));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    poll.start(20);
    // The close comes from the running event loop, as a click on the window's close button.
    QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });
    // Only a guard against a hang: the stops are retried for seconds on a loaded machine.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(testutil::WorkTimeoutMs);
    const int exitCode = QApplication::exec();
    poll.stop();

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(sinceWarning.isValid()) << "the warning never came";
    EXPECT_TRUE(runningAfterWarning);
    EXPECT_TRUE(answered) << "the program ended before the warning was answered";
    EXPECT_GE(dev.sim->stopFramesReceived(), 3);
    // The status box was painted before the first stop went out, and went when the stop ended.
    EXPECT_EQ(watch.stopsAtFirstPaint, 0);
    EXPECT_EQ(shownDialogSaying(StoppingBeforeClose), nullptr);
    EXPECT_TRUE(m.isStimulationStopUnconfirmed());
    dev.sim->refuseStops(0);
}
