#pragma once
// Runs one of the numpy/scipy reference scripts in tools/ with a JSON request.

#include "testutil.h"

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
                      QString *error, int timeoutMs = 120000)
{
    QProcess p;
    p.start(testutil::debianPython(), QStringList{scriptPath} + args);
    if (!p.waitForStarted(10000)) {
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

inline QJsonObject request(const QJsonObject &req, QString *error)
{
    const QByteArray out = run(script("processing_reference.py"), {},
                               QJsonDocument(req).toJson(QJsonDocument::Compact), error);
    return QJsonDocument::fromJson(out).object();
}

// Several requests in one run of the script (python and scipy start once).
inline QJsonArray requests(const QJsonArray &reqs, QString *error)
{
    const QByteArray out = run(script("processing_reference.py"), {},
                               QJsonDocument(reqs).toJson(QJsonDocument::Compact), error);
    return QJsonDocument::fromJson(out).array();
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
