#pragma once
// Runs one of the numpy/scipy reference scripts in tools/ with a JSON request.

#include "testutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVector>

namespace pyref {

inline QString script(const char *name)
{
    return QStringLiteral(VEYRA_SOURCE_DIR "/tools/") + QLatin1String(name);
}

inline bool available() { return QFile::exists(testutil::debianPython()); }

// Runs `script` with `args`, feeding `input` on stdin; returns stdout (empty on failure,
// with the reason in *error).
inline QByteArray run(const QString &scriptPath, const QStringList &args, const QByteArray &input,
                      QString *error, int timeoutMs = testutil::WorkTimeoutMs)
{
    QProcess p;
    p.start(testutil::debianPython(), QStringList{scriptPath} + args);
    if (!p.waitForStarted(testutil::WorkTimeoutMs)) {
        *error = QStringLiteral("python did not start");
        return {};
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput();
}

// processing_reference.py --serve, started once for the whole test program (python and
// scipy take about a second to start) and stopped as the application ends.
inline QProcess *&serverProcess()
{
    static QProcess *process = nullptr;
    return process;
}

inline void stopServer()
{
    QProcess *&p = serverProcess();
    if (!p)
        return;
    p->closeWriteChannel();
    if (!p->waitForFinished(5000))
        p->kill();
    p->waitForFinished(1000);
    delete p;
    p = nullptr;
}

// Sends one request line to the server and returns its answer line parsed.
inline QJsonDocument serve(const QJsonDocument &req, QString *error)
{
    QProcess *&p = serverProcess();
    if (!p || p->state() != QProcess::Running) {
        static bool routineAdded = false;
        if (!routineAdded) {
            qAddPostRoutine(stopServer);
            routineAdded = true;
        }
        delete p;
        p = new QProcess;
        p->start(testutil::debianPython(), QStringList{script("processing_reference.py"), QStringLiteral("--serve")});
        if (!p->waitForStarted(testutil::WorkTimeoutMs)) {
            *error = QStringLiteral("python did not start");
            return {};
        }
    }
    p->write(req.toJson(QJsonDocument::Compact) + '\n');
    while (!p->canReadLine()) {
        if (!p->waitForReadyRead(testutil::WorkTimeoutMs)) {
            *error = QStringLiteral("reference server gave no answer: ") + QString::fromLocal8Bit(p->readAllStandardError());
            p->kill();
            p->waitForFinished(1000);
            return {};
        }
    }
    return QJsonDocument::fromJson(p->readLine());
}

inline QJsonObject request(const QJsonObject &req, QString *error)
{
    return serve(QJsonDocument(req), error).object();
}

// Several requests in one round trip.
inline QJsonArray requests(const QJsonArray &reqs, QString *error)
{
    return serve(QJsonDocument(reqs), error).array();
}

inline QJsonArray toJson(const QVector<double> &v)
{
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

inline QVector<double> toDoubles(const QJsonValue &v)
{
    QVector<double> out;
    for (const QJsonValue &x : v.toArray())
        out.append(x.toDouble());
    return out;
}

} // namespace pyref
