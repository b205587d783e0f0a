#pragma once
// A folder that nobody may write, root included: a read-only bind mount of it inside a
// mount namespace of the test's own (unshare -m). The test program runs the one test
// again inside that namespace, with an environment variable naming the folder; the
// inner run does the work and the outer one checks that it passed.

#include "testutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace readonlyrun
{
inline QString mountScript()
{
    return QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"");
}

// Whether such a mount can be made here (and really stops a write into `folder`).
inline bool available(const QString &folder)
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            mountScript() + QStringLiteral(" && touch \"$1\"/x; test ! -e \"$1\"/x"),
                                            QStringLiteral("sh"), folder});
    return probe.waitForFinished(testutil::WorkTimeoutMs) && probe.exitStatus() == QProcess::NormalExit
           && probe.exitCode() == 0;
}

// Runs the test `test` ("Suite.Name") of this program with `folder` mounted read-only and
// the environment variable `variable` naming it; true when that run passed its one test.
// `output` receives what the run wrote.
inline bool run(const QString &folder, const QString &variable, const QString &test, QString *output)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, folder);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
               mountScript() + QStringLiteral(" && exec \"$2\" --gtest_filter=\"$3\""), QStringLiteral("sh"), folder,
               QCoreApplication::applicationFilePath(), test});
    const bool ended = run.waitForFinished(testutil::WorkTimeoutMs);
    *output = QString::fromUtf8(run.readAll());
    return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
           && output->contains(QStringLiteral("[  PASSED  ] 1 test"));
}
} // namespace readonlyrun
