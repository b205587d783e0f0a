/*
 * Starts the built program as a child process, with its documents and settings folders pointed
 * into a temporary directory, and waits until "Creating Manager object" shows on standard error or
 * in a debug log, then kills it. The tests then look in the log folder: the exact word "debugFile"
 * must leave one log named with fourteen digits, whose non-empty lines all start with a timed
 * prefix, and other spellings must leave none.
 */
#include "testutil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts the program with the given words in its own documents and settings folders and
// ends it once its controller has been built (seen in its log file or its error output).
struct ProgramRun {
    QTemporaryDir home;
    QByteArray errorOutput;
    bool controllerBuilt = false;

    void run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both folders point into `home`, so each run starts with no earlier log or settings.
        env.insert(QStringLiteral("VEYRA_DOCUMENTS"), home.filePath(QStringLiteral("docs")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VEYRA_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted(testutil::WorkTimeoutMs));
        // Polls in 50 ms waits until the marker is seen, the deadline passes, or the process
        // exits; both stderr and the log are checked because either may carry it.
        for (QDeadlineTimer limit(testutil::WorkTimeoutMs); !controllerBuilt && !limit.hasExpired();) {
            process.waitForReadyRead(50);
            errorOutput += process.readAllStandardError();
            controllerBuilt = errorOutput.contains("Creating Manager object") || logText().contains("Creating Manager object");
            // The break comes after the read, so output written just before exiting is still
            // checked.
            if (process.state() == QProcess::NotRunning)
                break;
        }
        process.kill();
        process.waitForFinished(5000);
    }

    QStringList logFiles() const
    {
        return QDir(home.filePath(QStringLiteral("docs/Veyra/Debug")))
            .entryList({QStringLiteral("qDebugLog_*.txt")}, QDir::Files);
    }

    QByteArray logText() const
    {
        const QStringList files = logFiles();
        if (files.isEmpty())
            return QByteArray();
        // Only the first file is read; the first test requires exactly one.
        QFile file(home.filePath(QStringLiteral("docs/Veyra/Debug/")) + files.first());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST(Program, DebugFileWritesOneTimedLogWithoutTheArgumentEcho)
{
    ProgramRun p;
    p.run({QStringLiteral("debugFile")});
    ASSERT_TRUE(p.controllerBuilt) << p.errorOutput.constData();
    ASSERT_EQ(p.logFiles().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^qDebugLog_\\d{14}\\.txt$")).match(p.logFiles().first()).hasMatch());
    const QList<QByteArray> lines = p.logText().split('\n');
    // Matches a prefix such as "09:05:07:042 | ".
    const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d \\| "));
    int count = 0;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        ++count;
        EXPECT_TRUE(timed.match(QString::fromLatin1(line)).hasMatch()) << line.constData();
        EXPECT_FALSE(line.contains("argv")) << line.constData();
        EXPECT_FALSE(line.contains("Does not exist")) << line.constData();
    }
    EXPECT_GT(count, 0);
}

TEST(Program, OtherSpellingsWriteNoLog)
{
    for (const QString &word : {QStringLiteral("DebugFile"), QStringLiteral("-debugFile")}) {
        ProgramRun p;
        p.run({word});
        // Requiring the controller first means an empty log list reflects the spelling, not an
        // early crash.
        EXPECT_TRUE(p.controllerBuilt) << word.toStdString();
        EXPECT_TRUE(p.logFiles().isEmpty()) << word.toStdString();
    }
}
