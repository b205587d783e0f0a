#pragma once
// Shared pieces of the Lab Streaming Layer tests: discovery restricted to this machine,
// unique stream names, and line-driven child processes (the outlet helper, the Python peer).

#include "testutil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace lsltest {

// The limit of a wait on real work in the layer's own unit, seconds (resolving a stream,
// opening a feed, pulling a sample that was sent, a time correction).
constexpr double WorkTimeoutS = testutil::WorkTimeoutMs / 1000.0;

// The configuration file every test process uses: unicast queries to this machine's
// service ports only, no multicast, no IPv6.
QString machineConfigPath();

// A stream name no other test run uses.
QString uniqueName(const QString &stem);

// Polls `condition` while processing events, up to `ms` milliseconds.
bool waitFor(const std::function<bool()> &condition, int ms);

class LineProcess
{
public:
    LineProcess(const QString &program, const QStringList &arguments);
    ~LineProcess();
    bool started() const { return m_started; }
    // One line of the child's output, waiting up to ms; empty on time-out.
    QString readLine(int ms = testutil::WorkTimeoutMs);
    // Sends a command and returns the answer line.
    QString command(const QString &line, int ms = testutil::WorkTimeoutMs);
    void write(const QString &line);
    void kill();
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    bool m_started = false;
};

LineProcess *startHelper();
QString pythonPeerPath();

} // namespace lsltest
