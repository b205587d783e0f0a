/*
 * Supports the LSL tests with four helpers. A static object, built before main, writes a
 * configuration file that limits discovery to this machine and points LSLAPICFG at it. uniqueName
 * builds stream names from the process id and a counter. waitFor polls a condition while pumping
 * the Qt event loop. LineProcess drives a child program one line at a time over its stdin and
 * stdout, waiting for each answer line up to a deadline.
 */
#include "lsltestsupport.h"
#include "testutil.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace lsltest {

QString machineConfigPath() { return QStringLiteral(VEYRA_TEST_BINARY_DIR "/lsl_api_machine.cfg"); }

namespace {
// Before main(): every LSL call of this process reads the machine-only configuration,
// unless the test runs inside its own network namespace with a configuration of its own.
struct ConfigureOnce
{
    ConfigureOnce()
    {
        // With VEYRA_LSL_NETNS set, no file is written and LSLAPICFG is left as the environment
        // has it.
        if (qEnvironmentVariableIsSet("VEYRA_LSL_NETNS"))
            return;
        QFile file(machineConfigPath());
        // If the file cannot be opened, LSLAPICFG is still set to its path.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("[ports]\nIPv6 = disable\n[multicast]\nResolveScope = machine\nMachineAddresses = {}\n"
                       "[lab]\nKnownPeers = {127.0.0.1}\n");
            file.close();
        }
        qputenv("LSLAPICFG", QFile::encodeName(machineConfigPath()));
    }
} s_configureOnce;
} // namespace

QString uniqueName(const QString &stem)
{
    // For example, uniqueName("PeerMk") in process 1234 gives "PeerMk-1234-1" and the next call
    // "PeerMk-1234-2", so names differ within a run and between runs.
    static int counter = 0;
    return QStringLiteral("%1-%2-%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(++counter);
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the clock, so a condition already true returns true even
    // with ms 0; each round pumps events for up to 10 ms and sleeps 5 ms, so the deadline can be
    // passed by about one round.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

LineProcess::LineProcess(const QString &program, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(program, arguments);
    // A child that fails to start leaves started() false; the constructor does not throw.
    m_started = m_process.waitForStarted(testutil::WorkTimeoutMs);
}

LineProcess::~LineProcess() { kill(); }

void LineProcess::kill()
{
    // Closing stdin first gives the child one second to end on its own; only then is it killed,
    // with two more seconds to finish.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(1000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString LineProcess::readLine(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Waits in steps of at most 100 ms so a child that has exited is noticed; even then, a full
    // line it left in the buffer is still returned.
    while (!m_process.canReadLine()) {
        int left = ms - static_cast<int>(timer.elapsed());
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
        m_process.waitForReadyRead(qMin(left, 100));
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

void LineProcess::write(const QString &line)
{
    // Does not wait for an answer; command() pairs this with readLine().
    m_process.write((line + "\n").toUtf8());
    m_process.waitForBytesWritten(1000);
}

QString LineProcess::command(const QString &line, int ms)
{
    write(line);
    return readLine(ms);
}

// The helper is started with no arguments.
LineProcess *startHelper() { return new LineProcess(QStringLiteral(LSL_OUTLET_HELPER), QStringList()); }

QString pythonPeerPath() { return QStringLiteral(VEYRA_SOURCE_DIR "/tests/lsl/lsl_peer.py"); }

} // namespace lsltest
