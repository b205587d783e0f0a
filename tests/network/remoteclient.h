#pragma once
// Test helpers for the remote-control server: the Python client driven request by
// request, and a capture of the debug log.

#include "logcapture.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// The Python remote-control client (tests/network/remote_client.py) on its own process.
// ask() sends one request and waits for its one answer line while the test's event loop
// runs, so the server in this process serves the client meanwhile.
class RemoteClient
{
public:
    // The client's own limit on a connection or a read (it then answers "timeout" with the
    // bytes it got), and the longer one on its answer line: waits on the server's work.
    static constexpr int ReadLimitMs = testutil::WorkTimeoutMs;
    static constexpr int AnswerLimitMs = ReadLimitMs + 30000;

    // Connected to the port, or (port 0) ready for connectTo.
    explicit RemoteClient(int port = 0)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(testutil::debianPython(),
                        { QStringLiteral(VEYRA_SOURCE_DIR "/tests/network/remote_client.py"),
                          QStringLiteral("--port=%1").arg(port),
                          QStringLiteral("--timeout=%1").arg(ReadLimitMs / 1000.0) });
        m_connected = m_process.waitForStarted(testutil::WorkTimeoutMs)
                && nextLine(AnswerLimitMs) == QLatin1String(port ? "connected" : "ready");
    }
    // A new connection (the previous one, if any, is closed first).
    bool connectTo(int port)
    {
        m_connected = ask(QStringLiteral("connect %1").arg(port)) == QLatin1String("connected");
        return m_connected;
    }
    ~RemoteClient()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool connected() const { return m_connected; }

    // One request, one answer ("no answer" when the client gave none in time).
    QString ask(const QString &request, int ms = AnswerLimitMs)
    {
        m_process.write(request.toLatin1() + '\n');
        return nextLine(ms);
    }
    QString stderrText() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    // Runs the event loop until the client's next answer line (woken by the process's
    // output, not by polling).
    QString nextLine(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return QStringLiteral("no answer: ") + stderrText();
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
            QObject::connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                             &QEventLoop::quit);
            QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
            loop.exec();
        }
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    bool m_connected = false;
};
