// The remote-control server over real loopback sockets, driven by the Python client
// (tests/network/remote_client.py), which is written from the protocol's tables.
#include "remotestimulationserver.h"

#include "remoteclient.h"
#include "testutil.h"

#include <QFile>
#include <QHash>
#include "signalspy.h"
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Server = RemoteStimulationServer;

// Creates a server on port 0 and starts it listening; the tests then reach it through getPort().
// The optional steps run only after listening has started: disabling the confirmation, then
// reporting the device switched on.
std::unique_ptr<Server> listeningServer(bool confirmationDisabled = false, bool deviceOn = false)
{
    auto server = std::make_unique<Server>(false, nullptr, 0);
    server->startListening();
    if (confirmationDisabled)
        server->disableCorvaneConfirmation();
    if (deviceOn)
        server->onDeviceON(true);
    return server;
}

// qWaitFor keeps processing events while it polls, so the server can accept or drop the socket
// meanwhile; false means the state was not reached within WorkTimeoutMs.
bool waitForClient(Server &server, bool present)
{
    return QTest::qWaitFor([&] { return server.hasClient() == present; }, testutil::WorkTimeoutMs);
}

// One spy per server signal, made before the client connects so that every emission during a case
// is recorded.
struct Spies {
    explicit Spies(Server *s)
        : prepare(s, &Server::prepareStimulationRequest), start(s, &Server::startStimulationRequest),
          abort(s, &Server::abortStimulationRequest), load(s, &Server::loadStimulationTemplate),
          unload(s, &Server::unloadStimulationTemplate), manual(s, &Server::startManualCheckImpedance),
          startEEG(s, &Server::startEEGRequest), stopEEG(s, &Server::stopEEGRequest),
          online(s, &Server::stimulationOnlineChange), enableTRNS(s, &Server::enableTRNSFilter),
          disableTRNS(s, &Server::disableTRNSFilter), question(s, &Server::remoteControlQuestion),
          version(s, &Server::remoteVersionReceived), label(s, &Server::stimulationStateLabel)
    {
    }
    SignalSpy prepare, start, abort, load, unload, manual, startEEG, stopEEG, online, enableTRNS, disableTRNS,
            question, version, label;
};

// Raw bytes travel to the Python client as lowercase hex inside a "send" request.
QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

// Same scheme as the protocol test's helper: numbers(3, 5) is "5;6;7".
QString numbers(int count, int first = 1)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(first + i);
    return parts.join(QLatin1Char(';'));
}

// One step of a case: a request with its expected answer, or an action on the server
// (what the program's other parts would do meanwhile).
struct Step {
    QString request;
    QString answer;
    // When set, the step is an action on the server, and request and answer are ignored.
    std::function<void(Server &)> act;
};
// Most requests are acknowledged by the Python client with "ok".
Step ask(const QString &request, const QString &answer = QStringLiteral("ok")) { return { request, answer, {} }; }
Step act(std::function<void(Server &)> f) { return { QString(), QString(), std::move(f) }; }
// A status answer: the code, its name following.
Step status(int code) { return ask(QStringLiteral("status"), QStringLiteral("status %1").arg(code)); }

// Either an exact match or, for a status expectation, an answer that goes on with a name after one
// space: "status 241" matches "status 241 <name>" but not "status 2410".
bool answerMatches(const QString &answer, const QString &expected)
{
    return answer == expected || (expected.startsWith(QLatin1String("status ")) && answer.startsWith(expected + ' '));
}

// Steps run in order on the test's thread, so each action lands between two client round trips.
// index counts from 1 for the failure message, and long requests are cut to 60 characters there.
void runSteps(RemoteClient &client, Server &server, const std::vector<Step> &steps)
{
    int index = 0;
    for (const Step &step : steps) {
        ++index;
        if (step.act) {
            step.act(server);
            continue;
        }
        const QString answer = client.ask(step.request);
        EXPECT_TRUE(answerMatches(answer, step.answer))
                << "step " << index << " \"" << step.request.left(60).toStdString() << "\": got \""
                << answer.toStdString() << "\", expected \"" << step.answer.toStdString() << "\"";
    }
}

// One scenario: the server's start options, its steps, and a check run afterwards against that
// case's spies, server and log.
struct Case {
    const char *name;
    bool confirmationDisabled;
    bool deviceOn;
    std::vector<Step> steps;
    // May be empty; then only the step answers are checked.
    std::function<void(Spies &, Server &, LogCapture &)> check;
};

// Confirmation disabled and a device on: the first status query allows the client.
const Step allowed = status(241);

// Every case gets its own server, spies and log, but all cases share one Python client, which
// reconnects for each case.
TEST(RemoteControlProtocol, EdgeCasesThroughThePythonClient)
{
    // Exactly one line buffer long, so a single extra character overruns it.
    const QString longLine(1024, QLatin1Char('a'));
    // 25 parts for command 212, with the first frequency (index 8) made a real.
    QStringList tacs = numbers(25).split(QLatin1Char(';'));
    tacs[8] = QStringLiteral("10.5");

    const std::vector<Case> cases = {
        { "status queries before and after the client is allowed", false, false,
          { status(244), status(244), act([](Server &s) { s.onDeviceON(true); }), status(230),
            ask("cmd READ_CHANNELS"), status(230), // refused: the next byte is the status
            act([](Server &s) { s.onRemoteControlResponse(true); }), status(241), ask("cmd READ_CHANNELS"),
            ask("read 1", "bytes 08") },
          [](Spies &sp, Server &s, LogCapture &log) {
              // Several status queries came before the answer, yet the question was emitted only
              // once for this client.
              EXPECT_EQ(sp.question.count(), 1) << "asked once per client";
              EXPECT_TRUE(s.isRemoteControlAllowed());
              // At least three refusals were logged while the client was not yet allowed.
              EXPECT_GE(log.count("Client application was not allowed to control remotely Veyra"), 3);
          } },
        { "confirmation disabled, first without and then with a device", true, false,
          { status(244), status(244), act([](Server &s) { EXPECT_FALSE(s.isRemoteControlAllowed()); }),
            act([](Server &s) { s.onDeviceON(true); }), status(241), ask("cmd READ_CHANNELS"),
            ask("read 1", "bytes 08") },
          [](Spies &sp, Server &s, LogCapture &) {
              // With confirmation disabled, the client is allowed without asking the user.
              EXPECT_EQ(sp.question.count(), 0);
              EXPECT_TRUE(s.isRemoteControlAllowed());
          } },
        { "an allowing answer during synchronization keeps 249", false, true,
          { status(230), act([](Server &s) { s.onSynchronizationStarted(); }),
            act([](Server &s) { s.onRemoteControlResponse(true); }), status(249), ask("cmd READ_CHANNELS"),
            ask("read 1", "bytes 08"), act([](Server &s) { s.onSynchronizationFinished(); }), status(241),
            act([](Server &s) { s.onRemoteControlResponse(false); }), status(242) },
          [](Spies &, Server &s, LogCapture &) { EXPECT_TRUE(s.isRemoteControlAllowed()) << "a refusal keeps it"; } },
        { "201: exactly \"true\" sets a flag, short lines read empty parts, nothing while EEG streams", true, true,
          { allowed, ask("cmd START_EEG"), ask("line Alice;true;false"), ask("line Bob;TRUE;true"),
            ask("line Carol"), ask("line Dave;true"), act([](Server &s) { s.onEEGStarted(true); }),
            ask("line Eve;true;true"), status(231) },
          [](Spies &sp, Server &, LogCapture &) {
              // Eve's line came after onEEGStarted(true), so only four requests were emitted.
              ASSERT_EQ(sp.startEEG.count(), 4);
              // "Bob;TRUE;true" sets only the second flag, and the short lines of Carol and Dave
              // read their missing flags as false.
              const QVariantList want[] = { { "Alice", true, false }, { "Bob", false, true }, { "Carol", false, false },
                                            { "Dave", true, false } };
              for (int i = 0; i < 4; ++i)
                  EXPECT_EQ(sp.startEEG.at(i), want[i]) << i;
          } },
        { "210 with 9 parts is refused, 8 parts with an empty third accepted; 212 reads real frequencies", true, true,
          { allowed, ask("cmd ONLINE_FTACS_CHANGE"), ask("line " + numbers(8) + ";"), ask("line 1.5;2;;4;5;6;7;8"),
            ask("cmd ONLINE_TACS_CHANGE"), ask("line " + tacs.join(';')), status(241) },
          [](Spies &sp, Server &, LogCapture &log) {
              // The nine-part 210 line was refused and logged, so the two changes are the
              // eight-part 210 line and the 212 line.
              ASSERT_EQ(sp.online.count(), 2);
              const QVariantList a = sp.online.at(0);
              // Argument 0 is the command code, argument 1 the transition and argument 6 the
              // frequencies; the other vector arguments stay empty for 210.
              EXPECT_EQ(a.at(0).toInt(), 210);
              EXPECT_EQ(a.at(6).value<QVector<double>>(), (QVector<double> { 1.5, 2, 0, 4, 5, 6, 7, 8 }));
              EXPECT_TRUE(a.at(4).value<QVector<int>>().isEmpty() && a.at(5).value<QVector<int>>().isEmpty()
                          && a.at(7).value<QVector<int>>().isEmpty() && a.at(8).value<QVector<int>>().isEmpty());
              const QVariantList b = sp.online.at(1);
              EXPECT_EQ(b.at(0).toInt(), 212);
              EXPECT_EQ(b.at(1).toInt(), 25);
              EXPECT_EQ(b.at(6).value<QVector<double>>(), (QVector<double> { 10.5, 10, 11, 12, 13, 14, 15, 16 }));
              EXPECT_EQ(log.count("Number of parameter is not 8. Aborting operation"), 1);
          } },
        { "a second 208 line emits a second change", true, true,
          { allowed, ask("cmd ONLINE_ATDCS_CHANGE"), ask("line " + numbers(9)), ask("line " + numbers(9, 11)),
            status(241) },
          [](Spies &sp, Server &, LogCapture &) {
              // The 208 command stays in force, so the second line is parsed by it too; its ninth
              // part, 19, becomes the transition.
              ASSERT_EQ(sp.online.count(), 2);
              EXPECT_EQ(sp.online.at(1).at(0).toInt(), 208);
              EXPECT_EQ(sp.online.at(1).at(1).toInt(), 19);
              EXPECT_EQ(sp.online.at(1).at(4).value<QVector<int>>(), (QVector<int> { 11, 12, 13, 14, 15, 16, 17, 18 }));
          } },
        { "a line before any command is dropped", true, true,
          { ask("line Zed;true;true"), ask("line " + numbers(9)), allowed },
          [](Spies &sp, Server &, LogCapture &) {
              // Neither line had a command to go to, so nothing was emitted, and the client is
              // still allowed by the status query that follows.
              EXPECT_EQ(sp.startEEG.count() + sp.load.count() + sp.online.count() + sp.version.count(), 0);
          } },
        { "characters around a command byte form one line for it", true, true,
          { allowed, ask("send " + hex("ab\xcb" "cd\n")), status(234) },
          [](Spies &sp, Server &, LogCapture &) {
              // 0xcb is the load command here (the status afterwards is 234), and it takes "ab"
              // sent before it and "cd" after it as one name.
              ASSERT_EQ(sp.load.count(), 1);
              EXPECT_EQ(sp.load.at(0).at(0).toString(), QStringLiteral("abcd"));
          } },
        { "CR LF ends one line", true, true,
          { allowed, ask("cmd CORVANE_VERSION"), ask("send " + hex("v1\r\n")), ask("read 1", "bytes fa"), status(241) },
          [](Spies &sp, Server &, LogCapture &) {
              // "\r\n" ended a single line: one version was emitted, and one reply byte, 0xfa,
              // came back.
              ASSERT_EQ(sp.version.count(), 1);
              EXPECT_EQ(sp.version.at(0).at(0).toString(), QStringLiteral("v1"));
          } },
        { "1024 characters make a line, the 1025th starts a new one", true, true,
          { allowed, ask("cmd LOAD_TEMPLATE"), ask("line " + longLine), ask("line " + longLine + "b"), status(234) },
          [longLine](Spies &sp, Server &, LogCapture &log) {
              // The second request carried 1025 characters. The 1025th, 'b', discarded the 1024
              // before it and then formed the line alone, with one overrun logged.
              ASSERT_EQ(sp.load.count(), 2);
              EXPECT_EQ(sp.load.at(0).at(0).toString(), longLine);
              EXPECT_EQ(sp.load.at(1).at(0).toString(), QStringLiteral("b"));
              EXPECT_EQ(log.count("we avoid buffer overrun so we reset the buffer 1024"), 1);
          } },
        { "206 takes exactly 102 parts", true, true,
          { allowed, ask("cmd TRNS_FILTER"), ask("line " + numbers(101)), ask("line " + numbers(102, -50)),
            ask("line " + numbers(103)), status(241) },
          [](Spies &sp, Server &, LogCapture &) {
              // Only the 102-part line was accepted; the 101- and 103-part lines emitted nothing.
              ASSERT_EQ(sp.enableTRNS.count(), 1);
              const QVector<int> coeffs = sp.enableTRNS.at(0).at(0).value<QVector<int>>();
              ASSERT_EQ(coeffs.size(), 51);
              EXPECT_EQ(coeffs.first(), -50);
              EXPECT_EQ(coeffs.last(), 0);
              EXPECT_EQ(sp.enableTRNS.at(0).at(1).toInt(), 51);
          } },
        { "219 takes the whole version line from a client that is not allowed", false, true,
          { ask("cmd CORVANE_VERSION"), ask("line 4.1;beta;x"), ask("read 1", "bytes fa"), status(230) },
          [](Spies &sp, Server &s, LogCapture &) {
              // A client that is not allowed still has 219 served: the whole line, semicolons
              // included, is the version, and the client stays not allowed.
              ASSERT_EQ(sp.version.count(), 1);
              EXPECT_EQ(sp.version.at(0).at(0).toString(), QStringLiteral("4.1;beta;x"));
              EXPECT_FALSE(s.isRemoteControlAllowed());
          } },
        { "220 replies 8, 216 replies the version text", true, true,
          { allowed, ask("cmd READ_CHANNELS"), ask("read 1", "bytes 08"), ask("cmd READ_CORVANE_VERSION"),
            ask("readline", "text 03.06"), status(241) },
          {} },
        { "215 at full stimulation replies the stored impedances; bad channel indexes are ignored", true, true,
          { allowed, act([](Server &s) {
                // At full stimulation, 215 replies with the impedances stored through
                // reportImpedanceTest, and the status reads 238.
                s.setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION);
                s.reportImpedanceTest(0, 1200, 0, 0, 0);
                s.reportImpedanceTest(7, 800, 0, 0, 0);
                // Channel indexes outside 0 to 7 are ignored, so these four leave the stored
                // values unchanged.
                for (int bad : { 8, -1, INT_MIN, INT_MAX })
                    s.reportImpedanceTest(bad, 5, 0, 0, 0);
            }),
            ask("cmd READ_IMPEDANCES"), ask("readline", "text 1200;0;0;0;0;0;0;800"), status(238) },
          [](Spies &sp, Server &, LogCapture &) { EXPECT_EQ(sp.load.count(), 0); } },
        { "215 during a manual check replies the manual values, ends the check and reloads", true, true,
          { allowed, ask("cmd LOAD_TEMPLATE"), ask("line T1"), status(234),
            act([](Server &s) { s.onProtocolTemplateLoaded(true, true, false, false); }), status(236),
            ask("cmd START_MANUAL_IMPEDANCE_CHECK"), status(251),
            act([](Server &s) {
                // During a manual check the values go to the manual set; channel 9 lies outside
                // the channels and is ignored.
                s.reportImpedanceTest(2, 3300, 0, 0, 0);
                s.reportImpedanceTest(9, 1, 0, 0, 0);
            }),
            ask("cmd READ_IMPEDANCES"), ask("readline", "text 0;0;3300;0;0;0;0;0"), status(236) },
          [](Spies &sp, Server &, LogCapture &) {
              // The manual check was requested once, with true.
              ASSERT_EQ(sp.manual.count(), 1);
              EXPECT_TRUE(sp.manual.at(0).at(0).toBool());
              // Replying to 215 during the check reloaded the template that was in force before
              // it, T1.
              ASSERT_EQ(sp.load.count(), 2);
              EXPECT_EQ(sp.load.at(1).at(0).toString(), QStringLiteral("T1"));
          } },
        { "the end of an impedance check reloads the template only after a stop or an abort", true, true,
          { allowed, ask("cmd LOAD_TEMPLATE"), ask("line T3"),
            act([](Server &s) { s.onProtocolTemplateLoaded(true, true, false, false); }),
            ask("cmd START_MANUAL_IMPEDANCE_CHECK"), status(251),
            act([](Server &s) {
                // The first finish comes with neither a stop nor an abort before it, so it only
                // gives 252; the later finishes after 253 and 254 are the ones that ask for
                // reloads.
                s.onStimulationFinished(0); // changes nothing during the check
                s.reportImpedanceTest(1, 777, 0, 0, 0);
            }),
            status(251), act([](Server &s) { s.onImpedanceCheckFinished(); }), status(252),
            ask("cmd STOP_MANUAL_IMPEDANCE_CHECK"), status(253),
            act([](Server &s) { s.onImpedanceCheckFinished(); }), status(252),
            act([](Server &s) { s.onImpedanceCheckAborted(); }), status(254),
            act([](Server &s) { s.onImpedanceCheckFinished(); }), status(252),
            // The manual value never reached the impedances of the stimulation.
            act([](Server &s) { s.setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION); }), ask("cmd READ_IMPEDANCES"),
            ask("readline", "text 0;0;0;0;0;0;0;0"), status(238) },
          [](Spies &sp, Server &, LogCapture &) {
              // The second manual request carries false, the stop.
              ASSERT_EQ(sp.manual.count(), 2);
              EXPECT_FALSE(sp.manual.at(1).at(0).toBool());
              EXPECT_EQ(sp.load.count(), 3) << "loaded, then reloaded after the stop and after the abort";
          } },
        { "215 at any other status replies nothing", true, true,
          { allowed, ask("cmd READ_IMPEDANCES"), status(241) },
          [](Spies &, Server &, LogCapture &log) {
              // At 241 the command is refused with a log line and no reply bytes, so the next
              // status query reads only its own answer.
              EXPECT_EQ(log.count("Device is not stimulating. Aborting operation"), 1);
          } },
        { "204 and 214 at the wrong status change nothing; 214 at 236 unloads", true, true,
          { allowed, ask("cmd UNLOAD_TEMPLATE"), status(241), ask("cmd LOAD_TEMPLATE"), ask("line T2"), status(234),
            act([](Server &s) { s.onProtocolTemplateLoaded(true, true, false, false); }), ask("cmd ABORT_STIMULATION"),
            status(236), act([](Server &s) { EXPECT_TRUE(s.isTemplateFound()); }), ask("cmd UNLOAD_TEMPLATE"),
            status(230) },
          [](Spies &sp, Server &s, LogCapture &) {
              // The abort at 236 emitted nothing, and the unload at 241 emitted nothing either;
              // only the unload at 236 did, leaving 230 and no template.
              EXPECT_EQ(sp.abort.count(), 0);
              EXPECT_EQ(sp.unload.count(), 1);
              EXPECT_FALSE(s.isTemplateFound());
          } },
        { "a client that is not allowed: 216 gets no reply and later lines stay version lines", false, true,
          { status(230), ask("cmd CORVANE_VERSION"), ask("line v1"), ask("read 1", "bytes fa"),
            ask("cmd READ_CORVANE_VERSION"), ask("line v2"), ask("read 1", "bytes fa"), ask("cmd LOAD_TEMPLATE"),
            ask("line v3"), ask("read 1", "bytes fa"), status(230) },
          [](Spies &sp, Server &, LogCapture &) {
              // Each later line still went to the version, so neither 216 nor the load command
              // byte changed the pending command for this client.
              ASSERT_EQ(sp.version.count(), 3);
              EXPECT_EQ(sp.version.at(1).at(0).toString(), QStringLiteral("v2"));
              EXPECT_EQ(sp.load.count(), 0);
          } },
    };

    // One Python client serves all cases; if it failed to start, its stderr is shown.
    RemoteClient client;
    ASSERT_TRUE(client.connected()) << client.stderrText().toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A fresh server per case, so status, template and allowance never carry over from one
        // case to the next.
        auto server = listeningServer(c.confirmationDisabled, c.deviceOn);
        ASSERT_TRUE(server->isListening());
        Spies spies(server.get());
        ASSERT_TRUE(client.connectTo(server->getPort())) << client.stderrText().toStdString();
        // Waits until the server has taken the socket, so the first step meets a server that
        // already holds the client.
        ASSERT_TRUE(waitForClient(*server, true));
        runSteps(client, *server, c.steps);
        if (c.check)
            c.check(spies, *server, log);
    }
}

// Receivers that answer the server's requests as the program would, but only when the
// test lets them, so that every status on the way can be observed.
class FakeController
{
public:
    // Template flags handed to onProtocolTemplateLoaded: EEG before, EEG after, and sham.
    struct Kind {
        bool pre = false, post = false, sham = false;
    };
    // Each connected signal only queues the program's answer in m_pending. Nothing reaches the
    // server until answer() runs, so every intermediate status can be queried in between.
    // m_context is the receiver, so the connections end with the controller.
    FakeController(Server &server, QHash<QString, Kind> templates) : m_server(server), m_templates(std::move(templates))
    {
        QObject::connect(&server, &Server::loadStimulationTemplate, &m_context, [this](const QString &name) {
            loads << name;
            m_pending.push_back([this, name] {
                // An unknown name reports the template as not found, with all flags false.
                const Kind k = m_templates.value(name);
                m_server.onProtocolTemplateLoaded(m_templates.contains(name), k.pre, k.post, k.sham);
            });
        });
        QObject::connect(&server, &Server::prepareStimulationRequest, &m_context,
                         [this] { m_pending.push_back([this] { m_server.onStimulationReady(true); }); });
        // The choice between pre-EEG and stimulation start is made when the answer is delivered,
        // from the server's view of the loaded template.
        QObject::connect(&server, &Server::startStimulationRequest, &m_context, [this] {
            m_pending.push_back([this] {
                // A template with EEG before the stimulation starts with that EEG; the
                // stimulator's own start report follows later.
                if (m_server.templateWithPreEEG())
                    m_server.onPreEEGStarted();
                else
                    m_server.onStimulationStarted();
            });
        });
        QObject::connect(&server, &Server::abortStimulationRequest, &m_context, [this] {
            // Counted at once, while the finish report waits for answer().
            ++aborts;
            m_pending.push_back([this] { m_server.onStimulationFinished(0); });
        });
        QObject::connect(&server, &Server::remoteControlQuestion, &m_context,
                         [this] { m_pending.push_back([this] { m_server.onRemoteControlResponse(true); }); });
    }
    // Delivers the answers due now (not those they cause in turn).
    void answer()
    {
        // The queue is emptied before anything runs, so answers these calls cause land in a new
        // queue for the next answer(). clear() makes the moved-from vector certainly empty.
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (auto &f : pending)
            f();
    }
    // Zero after a step shows that the step emitted no request.
    int pending() const { return int(m_pending.size()); }

    QStringList loads;
    int aborts = 0;

private:
    Server &m_server;
    QHash<QString, Kind> m_templates;
    QObject m_context;
    std::vector<std::function<void()>> m_pending;
};

// Confirmation enabled and device on: the first status query asks the user, and the controller's
// answer allows.
class RemoteSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = listeningServer(false, true);
        // Four known templates; any other name loads as not found.
        controller = std::make_unique<FakeController>(
                *server, QHash<QString, FakeController::Kind> { { "NoPre", {} },
                                                                { "WithPre", { true, false, false } },
                                                                { "PrePost", { true, true, false } },
                                                                { "Sham", { false, false, true } } });
        client = std::make_unique<RemoteClient>(server->getPort());
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(waitForClient(*server, true));
    }
    // Reads the code after "status ": "status 241 <name>" gives 241, and any other answer gives
    // -1.
    int status()
    {
        const QString answer = client->ask(QStringLiteral("status"));
        return answer.startsWith(QLatin1String("status ")) ? answer.section(' ', 1, 1).toInt() : -1;
    }
    void send(const QString &request) { ASSERT_EQ(client->ask(request), QStringLiteral("ok")) << request.toStdString(); }
    // A load is the command byte followed by the name line.
    void load(const QString &name)
    {
        send(QStringLiteral("cmd LOAD_TEMPLATE"));
        send(QStringLiteral("line ") + name);
    }
    LogCapture log;
    std::unique_ptr<Server> server;
    std::unique_ptr<FakeController> controller;
    std::unique_ptr<RemoteClient> client;
};

TEST_F(RemoteSession, WholeClientDrivenSession)
{
    SignalSpy labels(server.get(), &Server::stimulationStateLabel);
    std::vector<int> seen;
    // Each call queries the status once over the socket and records the code.
    auto see = [&] { seen.push_back(status()); };
    auto answer = [&] { controller->answer(); };

    // Asked, then allowed by the user's answer.
    see();
    answer();
    see();
    EXPECT_EQ(seen, (std::vector<int> { 230, 241 }));

    // A template without EEG before the stimulation.
    seen.clear();
    load("NoPre");
    see();      // 234 loading
    answer();   // loaded: preparation asked
    see();      // 235
    answer();   // prepared
    see();      // 236
    send("cmd START_STIMULATION");
    answer();   // the stimulator reports the start
    see();      // 237
    // The device statuses are set directly, as the program would set them, giving 238 and then
    // 239.
    server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION);
    see();
    server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION_END);
    see();
    server->onStimulationFinished(0);
    // The finish report also asks for a reload of the same template, which shows up in loads.
    see();      // 240, and the template is loaded again
    EXPECT_EQ(controller->loads, (QStringList { "NoPre", "NoPre" }));
    // The first answer delivers the reload, which asks for a preparation; the second answer
    // delivers that preparation.
    answer();
    answer();
    see();
    EXPECT_EQ(seen, (std::vector<int> { 234, 235, 236, 237, 238, 239, 240, 236 }));

    // With EEG before the stimulation: ready at once, the pre-EEG phase, then as before.
    seen.clear();
    load("WithPre");
    see();
    answer();
    see();
    // Loading a pre-EEG template emitted a state label; the loop at the end checks its text.
    EXPECT_EQ(labels.count(), 1);
    EXPECT_EQ(controller->pending(), 0) << "no preparation asked";
    send("cmd START_STIMULATION");
    answer();
    see();      // 245
    // The stimulator's own start report moves the pre-EEG phase (245) on to 237.
    server->onStimulationStarted();
    see();
    server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION);
    see();
    server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION_END);
    see();
    server->onStimulationFinished(0);
    see();
    answer();
    see();
    EXPECT_EQ(seen, (std::vector<int> { 234, 236, 245, 237, 238, 239, 240, 236 }));

    // With EEG after the stimulation too: the end of the full phase leads to post-EEG.
    seen.clear();
    load("PrePost");
    // One answer is enough before the start, because a pre-EEG template asks for no preparation.
    answer();
    send("cmd START_STIMULATION");
    answer();
    server->onStimulationStarted();
    server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION_END);
    server->onStimulationFinished(0);
    // Finishing with EEG after the stimulation gives 246 instead of 240; one answer then reloads
    // straight to 236.
    see();
    answer();
    see();
    EXPECT_EQ(seen, (std::vector<int> { 246, 236 }));

    // Sham: the first end report gives 247, the second 240.
    seen.clear();
    // Sham has no EEG before it, so loading and preparing take two answers.
    load("Sham");
    answer();
    answer();
    see();
    send("cmd START_STIMULATION");
    answer();
    see();
    server->onStimulationFinished(0);
    see();
    server->onStimulationStarted(); // the closing sham ramp; the count goes on
    see();
    server->onStimulationFinished(0);
    see();
    answer(); // the two reloads
    answer(); // their preparations
    see();
    EXPECT_EQ(seen, (std::vector<int> { 236, 237, 247, 237, 240, 236 }));

    // Abort during the stimulation: 243, then the end report reloads the template.
    seen.clear();
    load("NoPre");
    answer();
    answer();
    send("cmd START_STIMULATION");
    answer();
    see();
    // The abort emits its request at once and forgets the template, so isTemplateFound is already
    // false before the stimulator reports the end.
    send("cmd ABORT_STIMULATION");
    see();
    EXPECT_EQ(controller->aborts, 1);
    EXPECT_FALSE(server->isTemplateFound());
    answer(); // the stimulator reports the end
    answer(); // reloaded
    answer(); // prepared
    see();
    EXPECT_EQ(seen, (std::vector<int> { 237, 243, 236 }));

    // Abort during the pre-EEG phase of a pre-EEG template: back to ready without a reload.
    seen.clear();
    load("WithPre");
    answer();
    send("cmd START_STIMULATION");
    answer();
    see();
    // Counts taken before the abort, to show that it causes no reload and exactly one more label.
    const int loadsBefore = controller->loads.size();
    const int labelsBefore = labels.count();
    send("cmd ABORT_STIMULATION");
    see();
    answer();
    see();
    EXPECT_EQ(seen, (std::vector<int> { 245, 243, 236 }));
    EXPECT_EQ(controller->loads.size(), loadsBefore);
    EXPECT_EQ(labels.count(), labelsBefore + 1);
    EXPECT_TRUE(server->isTemplateFound());
    // Every label emitted in this session carries the same text.
    for (const auto &args : labels)
        EXPECT_EQ(args.at(0).toString(), QStringLiteral("Waiting for external trigger"));

    // A template the library does not know.
    load("Missing");
    answer();
    EXPECT_EQ(status(), 233);
}

TEST_F(RemoteSession, PreparationAfterAFinishedProtocolIsCancelledWithItsClient)
{
    // A short delay between a finished protocol and its renewed preparation request.
    server->setPrepareDelay(30);
    status();
    controller->answer();
    EXPECT_EQ(status(), 241);
    load("NoPre");
    controller->answer();
    controller->answer();
    EXPECT_EQ(status(), 236);

    // While the client stays, the preparation is asked again after the delay.
    SignalSpy prepare(server.get(), &Server::prepareStimulationRequest);
    // While the client stays, the prepare request arrives once the delay ends.
    server->onStimulationProtocolFinished(false);
    ASSERT_TRUE(prepare.wait(testutil::WorkTimeoutMs));

    // Once the client has left, nobody awaits it; nor once the server stops listening.
    QTimer *timer = server->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    // A long delay keeps the timer running while the client leaves.
    server->setPrepareDelay(60000);
    server->onStimulationProtocolFinished(false);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(client->ask("close"), QStringLiteral("closed"));
    ASSERT_TRUE(waitForClient(*server, false));
    // Losing the client stopped the pending preparation.
    EXPECT_FALSE(timer->isActive());

    // The same Python client reconnects, and the new connection must again be asked and allowed.
    RemoteClient &next = *client;
    ASSERT_TRUE(next.connectTo(server->getPort()));
    ASSERT_TRUE(waitForClient(*server, true));
    next.ask("status");
    controller->answer();
    EXPECT_TRUE(next.ask("status").startsWith("status 241"));
    EXPECT_EQ(next.ask("cmd LOAD_TEMPLATE"), "ok");
    EXPECT_EQ(next.ask("line NoPre"), "ok");
    controller->answer();
    controller->answer();
    EXPECT_TRUE(next.ask("status").startsWith("status 236"));
    const int asked = prepare.count();
    server->onStimulationProtocolFinished(false);
    // The timer runs again for the new client, until stopListening stops it.
    EXPECT_TRUE(timer->isActive());
    server->stopListening();
    EXPECT_FALSE(timer->isActive());
    // Events are processed after stopListening to show that no prepare request was still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(prepare.count(), asked);
}

// Receivers connected directly may answer at once: the requests of the locked slots
// leave after the lock is released, so calling back into the server does not deadlock,
// and a receiver that stops the server from inside the client's data does not pull the
// socket from under the running handler.
TEST(RemoteControlReceivers, DirectReceiversMayCallBack)
{
    LogCapture log;
    auto server = listeningServer(true, true);
    Server *s = server.get();
    // Answered inside the emission itself, so the server's handler is still on the stack when the
    // callback enters the server.
    QObject::connect(s, &Server::loadStimulationTemplate, s,
                     [s](const QString &name) { s->onProtocolTemplateLoaded(name != "Stop", false, false, false); },
                     Qt::DirectConnection);
    QObject::connect(s, &Server::prepareStimulationRequest, s, [s] { s->onStimulationReady(true); },
                     Qt::DirectConnection);
    QObject::connect(s, &Server::startStimulationRequest, s, [s] { s->onStimulationStarted(); }, Qt::DirectConnection);
    QObject::connect(s, &Server::abortStimulationRequest, s, [s] { s->onStimulationFinished(0); },
                     Qt::DirectConnection);
    // With confirmation disabled and the device on, the first status query allows the client.
    RemoteClient client(s->getPort());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));
    EXPECT_EQ(client.ask("cmd LOAD_TEMPLATE"), "ok");
    EXPECT_EQ(client.ask("line T"), "ok");
    EXPECT_TRUE(client.ask("status").startsWith("status 236"));
    EXPECT_EQ(client.ask("cmd START_STIMULATION"), "ok");
    EXPECT_TRUE(client.ask("status").startsWith("status 237"));
    // The end report reloads and prepares the template again, all within the call.
    s->onStimulationFinished(0);
    EXPECT_TRUE(client.ask("status").startsWith("status 236"));
    EXPECT_EQ(client.ask("cmd START_STIMULATION"), "ok");
    // The abort is answered at once by a finish report, which lands back on 236.
    EXPECT_EQ(client.ask("cmd ABORT_STIMULATION"), "ok");
    EXPECT_TRUE(client.ask("status").startsWith("status 236"));

    // A receiver that stops the server while the client's bytes are being handled: the
    // rest of that read is dropped with the client.
    QObject::connect(s, &Server::remoteVersionReceived, s, [s] { s->stopListening(); }, Qt::DirectConnection);
    EXPECT_EQ(client.ask("cmd CORVANE_VERSION"), "ok");
    // After "v9\n" come 0xc8 and 0xdc in the same send. The version callback stops the server
    // while that read is still being handled, so these two bytes are dropped with the client.
    EXPECT_EQ(client.ask("send " + hex("v9\n\xc8\xdc")), "ok");
    const QString end = client.ask("eof");
    // Either a clean end or a reset is accepted, depending on how the socket was torn down.
    EXPECT_TRUE(end == "eof" || end == "reset") << end.toStdString();
    EXPECT_FALSE(s->isListening());
    EXPECT_FALSE(s->hasClient());
    // Runs pending deferred deletions now, while the server still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The second connection is closed at once and the first one keeps working; leaving with
// a template in force asks for an abort; removal resets the status unless the device is off.
TEST(RemoteControlClients, OneClientAtATime)
{
    LogCapture log;
    auto server = listeningServer(true, true);
    // Counts the abort requests caused by clients leaving.
    SignalSpy aborts(server.get(), &Server::abortStimulationRequest);
    RemoteClient first(server->getPort());
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(waitForClient(*server, true));
    EXPECT_TRUE(first.ask("status").startsWith("status 241"));

    {
        RemoteClient second(server->getPort());
        ASSERT_TRUE(second.connected()); // the system accepted it before the server saw it
        // The server closes the second connection, and the Python client reports eof or reset.
        const QString end = second.ask("eof");
        EXPECT_TRUE(end == "eof" || end == "reset") << end.toStdString();
    }
    // The first client keeps its allowance and its status.
    EXPECT_TRUE(first.ask("status").startsWith("status 241"));
    EXPECT_EQ(first.ask("cmd LOAD_TEMPLATE"), "ok");
    EXPECT_EQ(first.ask("line T"), "ok");
    server->onProtocolTemplateLoaded(true, true, false, false);
    EXPECT_TRUE(first.ask("status").startsWith("status 236"));
    EXPECT_TRUE(server->isTemplateFound());

    // Leaving with a template in force asks for one abort, sets the status to idle and forgets the
    // template.
    EXPECT_EQ(first.ask("close"), "closed");
    ASSERT_TRUE(waitForClient(*server, false));
    EXPECT_EQ(aborts.count(), 1);
    EXPECT_EQ(server->deviceStatusCode(), CODE_STATUS_IDLE);
    EXPECT_FALSE(server->isTemplateFound());

    // A client without a template leaves: no abort; a device that is off stays off.
    RemoteClient third(server->getPort());
    ASSERT_TRUE(third.connected());
    ASSERT_TRUE(waitForClient(*server, true));
    EXPECT_TRUE(third.ask("status").startsWith("status 241"));
    // The device goes off before this client leaves. It had no template, so there is no abort, and
    // the status stays device-off.
    server->onDeviceON(false);
    EXPECT_EQ(third.ask("reset"), "closed");
    ASSERT_TRUE(waitForClient(*server, false));
    EXPECT_EQ(aborts.count(), 1);
    EXPECT_EQ(server->deviceStatusCode(), CODE_STATUS_DEVICE_OFF);
}

// An answer to the remote-control question counts only for the client that was asked and
// is still connected; every accepted client starts not allowed.
TEST(RemoteControlClients, AnswersCountOnlyForTheClientAsked)
{
    LogCapture log;
    auto server = listeningServer(false, true);
    SignalSpy questions(server.get(), &Server::remoteControlQuestion);

    // Nobody connected, nobody asked: an answer changes nothing.
    server->onRemoteControlResponse(true);
    EXPECT_FALSE(server->isRemoteControlAllowed());
    EXPECT_EQ(server->deviceStatusCode(), CODE_STATUS_IDLE);

    RemoteClient client;
    ASSERT_TRUE(client.connectTo(server->getPort()));
    ASSERT_TRUE(waitForClient(*server, true));
    // Connected but not asked yet: still nothing.
    server->onRemoteControlResponse(true);
    EXPECT_FALSE(server->isRemoteControlAllowed());
    EXPECT_TRUE(client.ask("status").startsWith("status 230"));
    EXPECT_EQ(questions.count(), 1);
    EXPECT_EQ(client.ask("close"), "closed");
    ASSERT_TRUE(waitForClient(*server, false));
    // The answer arrives after its client left.
    server->onRemoteControlResponse(true);
    EXPECT_FALSE(server->isRemoteControlAllowed());
    EXPECT_EQ(server->deviceStatusCode(), CODE_STATUS_IDLE);
    // Each of the three ignored answers logs a line.
    EXPECT_GE(log.count("no connected client was asked"), 3);

    ASSERT_TRUE(client.connectTo(server->getPort()));
    ASSERT_TRUE(waitForClient(*server, true));
    // A command byte comes before any status query; the status after it still reports 230, and the
    // question goes to this new client.
    EXPECT_EQ(client.ask("cmd READ_CHANNELS"), "ok");
    EXPECT_TRUE(client.ask("status").startsWith("status 230")) << "the next client is asked itself";
    EXPECT_EQ(questions.count(), 2);
    // This answer belongs to the client that is connected and was asked, so it takes effect.
    server->onRemoteControlResponse(true);
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));
    EXPECT_EQ(client.ask("close"), "closed");
    ASSERT_TRUE(waitForClient(*server, false));

    // An allowed client's successor starts not allowed.
    ASSERT_TRUE(client.connectTo(server->getPort()));
    ASSERT_TRUE(waitForClient(*server, true));
    EXPECT_FALSE(server->isRemoteControlAllowed());
    EXPECT_TRUE(client.ask("status").startsWith("status 230"));
    EXPECT_EQ(questions.count(), 3);
}

TEST(RemoteControlClients, StopListeningDropsTheClientQuietly)
{
    LogCapture log;
    auto server = listeningServer(true, true);
    SignalSpy aborts(server.get(), &Server::abortStimulationRequest);
    RemoteClient client(server->getPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitForClient(*server, true));
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));
    EXPECT_EQ(client.ask("cmd LOAD_TEMPLATE"), "ok");
    EXPECT_EQ(client.ask("line T"), "ok");
    server->onProtocolTemplateLoaded(true, true, false, false);
    EXPECT_TRUE(client.ask("status").startsWith("status 236"));

    // stopListening drops the client without asking for an abort, and keeps the status at 236,
    // CODE_STATUS_STIMULATION_READY.
    server->stopListening();
    EXPECT_FALSE(server->isListening());
    EXPECT_FALSE(server->hasClient());
    EXPECT_FALSE(server->isRemoteControlAllowed());
    const QString end = client.ask("eof");
    EXPECT_TRUE(end == "eof" || end == "reset") << end.toStdString();
    EXPECT_EQ(aborts.count(), 0);
    EXPECT_EQ(server->deviceStatusCode(), CODE_STATUS_STIMULATION_READY);

    // Listening again; a second start while listening changes nothing.
    server->startListening();
    const int port = server->getPort();
    // A second start while listening keeps the port found after the first.
    server->startListening();
    EXPECT_EQ(server->getPort(), port);
    RemoteClient again(port);
    ASSERT_TRUE(again.connected());
    EXPECT_TRUE(again.ask("status").startsWith("status 241"));
}

// A listening socket of this process: its local address in /proc/net/tcp form, or empty.
QString listeningAddress(int port)
{
    // Reads both the IPv4 and the IPv6 table; a table that cannot be opened is skipped.
    for (const char *table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 3 is the socket state, and "0A" marks a listening socket in these tables, so
            // all other rows are skipped.
            if (fields.size() < 4 || fields.at(3) != "0A")
                continue;
            // Field 1 is "<address>:<port>" in hex, so the port is compared after parsing it in
            // base 16.
            const QList<QByteArray> local = fields.at(1).split(':');
            if (local.size() == 2 && local.at(1).toInt(nullptr, 16) == port)
                return QString::fromLatin1(local.at(0));
        }
    }
    return QString();
}

TEST(RemoteControlListening, LoopbackUnlessTheSettingSaysEveryInterface)
{
    auto server = listeningServer();
    EXPECT_EQ(server->listenAddress(), QHostAddress(QHostAddress::LocalHost));
    // By default the server listens on loopback only, written in the table as 0100007F.
    EXPECT_EQ(listeningAddress(server->getPort()), QStringLiteral("0100007F"));

    // Built with QHostAddress::Any, it listens on every interface: an all-zero address of 8 hex
    // digits (IPv4) or 32 (IPv6).
    Server everywhere(false, nullptr, 0, QHostAddress(QHostAddress::Any));
    everywhere.startListening();
    ASSERT_TRUE(everywhere.isListening());
    const QString address = listeningAddress(everywhere.getPort());
    EXPECT_TRUE(address == QStringLiteral("00000000") || address == QString(32, QLatin1Char('0')))
            << address.toStdString();

    // Port 1235 unless told otherwise; a port in use fails quietly and may be retried.
    EXPECT_EQ(Server(false).getPort(), 1235);
    Server clash(false, nullptr, server->getPort());
    // The port is held by the first server, so listening fails and isListening stays false.
    clash.startListening();
    EXPECT_FALSE(clash.isListening());
    server->stopListening();
    // Once the port is free, a second startListening succeeds.
    clash.startListening();
    EXPECT_TRUE(clash.isListening());
}

TEST(RemoteControlStatus, TheControllerWritesTheStatusOnTheServersThread)
{
    LogCapture log;
    auto server = listeningServer(true, true);
    RemoteClient client(server->getPort());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));

    // The write from another thread is handed to the server's thread; just after the writer
    // finishes, deviceStatusCode still reads the old value.
    QThread *writer = QThread::create([&] { server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION); });
    writer->start();
    ASSERT_TRUE(writer->wait(testutil::WorkTimeoutMs));
    delete writer;
    // Carried out by the server's own event loop, not by the writing thread.
    EXPECT_EQ(server->deviceStatusCode(), CODE_STATUS_REMOTE_CONTROL_ALLOWED);
    // By the time the status query is answered, the queued write has run.
    EXPECT_TRUE(client.ask("status").startsWith("status 238"));

    server->setDeviceStatusCode(CODE_STATUS_FULL_STIMULATION_END);
    EXPECT_TRUE(client.ask("status").startsWith("status 239"));
    // isStoredStatus rejects these four codes, so each is refused with a log line and the status
    // stays 239.
    for (int bad : { 0, 229, 250, 255 })
        server->setDeviceStatusCode(quint8(bad));
    EXPECT_TRUE(client.ask("status").startsWith("status 239"));
    EXPECT_EQ(log.count("refused status byte"), 4);

    // onDeviceON replaces any status, also during a stimulation.
    server->onDeviceON(true);
    // After onDeviceON(true) the status reads 230, even though this client was already allowed.
    EXPECT_TRUE(client.ask("status").startsWith("status 230"));
}

// --- hostile input ---------------------------------------------------------------

// Bytes that make the server reply (so a test can tell its own replies from them).
const char *const ReplyBytes = "c8d7d8dbdc"; // 200, 215, 216, 219, 220

// Every name the server passed on is at most one line buffer long and plain ASCII.
void expectBoundedNames(const Spies &spies)
{
    // The three signals that carry text from the client.
    for (const SignalSpy *spy : { &spies.load, &spies.startEEG, &spies.version }) {
        for (const QVariantList &args : *spy) {
            const QString name = args.at(0).toString();
            EXPECT_LE(name.size(), RemoteProtocol::LineCapacity);
            // DEL (127) passes because the framing treats it as a character.
            for (QChar ch : name)
                ASSERT_TRUE(ch.unicode() >= 32 && ch.unicode() <= 127) << int(ch.unicode());
        }
    }
}

TEST(RemoteControlHostile, RandomBytesLeaveTheServerServing)
{
    // Runs once with an allowed client and once with one that is not; the same flag also disables
    // the confirmation.
    for (bool allowedClient : { true, false }) {
        SCOPED_TRACE(allowedClient ? "allowed client" : "client not allowed");
        LogCapture log;
        auto server = listeningServer(allowedClient, true);
        Spies spies(server.get());
        RemoteClient client(server->getPort());
        ASSERT_TRUE(client.connected());
        // Only the allowed client queries the status first, and that query is what allows it.
        if (allowedClient)
            EXPECT_TRUE(client.ask("status").startsWith("status 241"));
        // A megabyte of every byte value but those that ask for a reply.
        EXPECT_EQ(client.ask(QStringLiteral("random 7 1048576 ") + ReplyBytes), "ok");
        const QString answer = client.ask("status");
        // After the noise, the server still answers with a stored status code.
        ASSERT_TRUE(answer.startsWith("status ")) << answer.toStdString();
        EXPECT_TRUE(RemoteProtocol::isStoredStatus(answer.section(' ', 1, 1).toInt())) << answer.toStdString();
        // The noise neither grants nor takes away the allowance.
        EXPECT_EQ(server->isRemoteControlAllowed(), allowedClient);
        expectBoundedNames(spies);
        // For an allowed client, some of the random bytes reached a command; for a client that is
        // not allowed, none of them did.
        if (allowedClient)
            EXPECT_GT(spies.load.count() + spies.startEEG.count() + spies.online.count(), 0);
        else
            EXPECT_EQ(spies.load.count() + spies.startEEG.count() + spies.online.count(), 0);
    }
}

TEST(RemoteControlHostile, ControlAndHighBytesEverywhere)
{
    LogCapture log;
    // Every byte the framing must drop or refuse, without the commands served to a client
    // that is not allowed (200, 219).
    QByteArray noise;
    // Control bytes 1 to 31 except LF and CR; NUL is left out because it would end a line.
    for (int b = 1; b < 32; ++b)
        if (b != 10 && b != 13)
            noise.append(char(b));
    // Every high byte except 200 and 219, which are served even to a client that is not allowed.
    for (int b = 128; b < 256; ++b)
        if (b != 200 && b != 219)
            noise.append(char(b));

    auto server = listeningServer(false, true);
    Spies spies(server.get());
    RemoteClient client(server->getPort());
    ASSERT_TRUE(client.connected());
    // 219 makes the next line a version line.
    EXPECT_EQ(client.ask("cmd CORVANE_VERSION"), "ok");
    EXPECT_EQ(client.ask("send " + hex(noise + "v" + noise + "1" + noise + "\n" + noise)), "ok");
    // The version line gets its single reply byte, 0xfa.
    EXPECT_EQ(client.ask("read 1"), "bytes fa");
    ASSERT_EQ(spies.version.count(), 1);
    EXPECT_EQ(spies.version.at(0).at(0).toString(), QStringLiteral("v1"));
    // The client is still not allowed, and only one question was emitted in all.
    EXPECT_TRUE(client.ask("status").startsWith("status 230"));
    EXPECT_EQ(spies.question.count(), 1);

    // An allowed client: the bytes outside 200 to 222 are dropped without a trace.
    QByteArray quiet;
    for (int b = 1; b < 32; ++b)
        if (b != 10 && b != 13)
            quiet.append(char(b));
    // For an allowed client, everything outside 200 to 222 must be dropped without effect.
    for (int b = 128; b < 256; ++b)
        if (b < 200 || b > 222)
            quiet.append(char(b));
    server->onRemoteControlResponse(true);
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));
    EXPECT_EQ(client.ask("cmd LOAD_TEMPLATE"), "ok");
    // "na" and "me" come through between the noise as one name, ended by CR LF.
    EXPECT_EQ(client.ask("send " + hex(quiet + "na" + quiet + "me" + quiet + "\r\n")), "ok");
    EXPECT_TRUE(client.ask("status").startsWith("status 234"));
    ASSERT_EQ(spies.load.count(), 1);
    EXPECT_EQ(spies.load.at(0).at(0).toString(), QStringLiteral("name"));
}

TEST(RemoteControlHostile, UnterminatedRunsKeepOnlyTheirLastLine)
{
    LogCapture log;
    auto server = listeningServer(true, true);
    Spies spies(server.get());
    RemoteClient client(server->getPort());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));
    EXPECT_EQ(client.ask("cmd LOAD_TEMPLATE"), "ok");
    // 100 kB without a line end, then the line's end.
    EXPECT_EQ(client.ask("repeat 41 102400"), "ok");
    EXPECT_EQ(client.ask("send " + hex("xyz\n")), "ok");
    // Another 100 kB run that never ends.
    EXPECT_EQ(client.ask("repeat 42 102400"), "ok");
    // The second run never ended, so it emitted no load and left the status at 234.
    EXPECT_TRUE(client.ask("status").startsWith("status 234"));
    ASSERT_EQ(spies.load.count(), 1);
    EXPECT_EQ(spies.load.at(0).at(0).toString(), QStringLiteral("xyz"));
    EXPECT_EQ(log.count("we avoid buffer overrun so we reset the buffer"), 2 * 100 - 1);
}

TEST(RemoteControlHostile, AClientThatSendsAndVanishes)
{
    LogCapture log;
    auto server = listeningServer(true, true);
    SignalSpy aborts(server.get(), &Server::abortStimulationRequest);
    RemoteClient client;
    // Three rounds reuse one Python client: round 1 closes the connection, and the other rounds
    // reset it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(client.connectTo(server->getPort()));
        ASSERT_TRUE(waitForClient(*server, true));
        // Every byte value this time, replies included, then a reset or a plain close
        // before anything is read.
        EXPECT_EQ(client.ask(QStringLiteral("random %1 262144").arg(round + 11)), "ok");
        // A status byte and a load byte followed by an unterminated line, all left unread when the
        // client goes.
        EXPECT_EQ(client.ask("send " + hex("\xc8\xcb" "partial")), "ok");
        EXPECT_EQ(client.ask(round == 1 ? "close" : "reset"), "closed");
        // The server must notice each departure before the next round connects.
        ASSERT_TRUE(waitForClient(*server, false));
    }
    ASSERT_TRUE(client.connectTo(server->getPort()));
    // A fresh connection still gets a status reply after the three vanished clients.
    EXPECT_TRUE(client.ask("status").startsWith("status "));
    EXPECT_EQ(client.ask("cmd READ_CHANNELS"), "ok");
    EXPECT_EQ(client.ask("read 1"), "bytes 08");
    // No round led to an abort request.
    EXPECT_EQ(aborts.count(), 0);
}

} // namespace
