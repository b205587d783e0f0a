/*
 * Tests the start-up word parser, the debug log's line and file-name formats, and the log file
 * under concurrent writers. The concurrency test first calls openDebugLog, which creates a
 * timestamped file in a "Debug" folder. It then installs messageHandler so that qDebug output
 * reaches debugLogFile. Afterwards it closes the file through debugLogFile() and reopens it with
 * the same start time, which must append to the file rather than replace it.
 */
#include "messagehandler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(StartOptions, OnlyTheExactWordsSetTheirFlags)
{
    // One argument list with the flags expected from it; matching is exact, so case, a dash or
    // slash prefix, or a trailing space all leave the flag unset.
    struct Case {
        QStringList args;
        bool debugFile, disable, tray;
    };
    const QList<Case> cases = {
        {{}, false, false, false},
        {{"debugFile"}, true, false, false},
        {{"x", "y", "debugFile"}, true, false, false},
        {{"DebugFile"}, false, false, false},
        {{"-debugFile"}, false, false, false},
        {{"/debugFile"}, false, false, false},
        {{"systemtray", "systemtray"}, false, false, true},
        {{"disableCorvaneConfirmation", "debugFile"}, true, true, false},
        {{"debugFile "}, false, false, false},
    };
    for (const Case &c : cases) {
        const StartOptions o = parseStartOptions(c.args);
        EXPECT_EQ(o.debugFile, c.debugFile) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.disableCorvaneConfirmation, c.disable) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.systemtray, c.tray) << c.args.join(' ').toStdString();
    }
}

TEST(DebugLog, LineFormats)
{
    const QTime t(9, 5, 3, 7);
    EXPECT_EQ(debugLogLine(QtDebugMsg, t, QStringLiteral("hello")), QByteArray("09:05:03:007 | hello\n"));
    EXPECT_EQ(debugLogLine(QtFatalMsg, t, QStringLiteral("boom")), QByteArray("09:05:03:007 | FATAL boom\n"));
    // Warning and critical messages give empty bytes, so nothing is written to the file for them.
    EXPECT_TRUE(debugLogLine(QtWarningMsg, t, QStringLiteral("w")).isEmpty());
    EXPECT_TRUE(debugLogLine(QtCriticalMsg, t, QStringLiteral("c")).isEmpty());
    // The file holds Latin-1 bytes.
    EXPECT_EQ(debugLogLine(QtDebugMsg, t, QString::fromUtf8("\xc2\xb5V")), QByteArray("09:05:03:007 | \xb5V\n"));
    // The file name is the start time as yyyyMMddHHmmss, so 2024-01-31 23:59:59 gives
    // 20240131235959.
    EXPECT_EQ(debugLogFileName(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59))),
              QStringLiteral("qDebugLog_20240131235959.txt"));
}

TEST(DebugLog, ConcurrentLinesNeverInterleaveAndTwoStartsAppend)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime start(QDate(2026, 12, 14), QTime(10, 0, 0));
    const QString path = openDebugLog(folder.path(), start);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("qDebugLog_20261214100000.txt"));
    EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("Debug"));

    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    // stderr would receive 8000 lines too: point it at the null device for the run.
    FILE *savedErr = stderr;
    // stderr is restored before the null stream is closed, so no later message reaches a closed
    // FILE.
    FILE *null = std::fopen("/dev/null", "w");
    stderr = null;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i)
                qDebug().noquote() << QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x'));
        });
    for (auto &th : threads)
        th.join();
    stderr = savedErr;
    std::fclose(null);
    qInstallMessageHandler(previous);
    debugLogFile().close();

    // A second start within the same second appends to the same file.
    openDebugLog(folder.path(), start);
    debugLogFile().write("second start\n");
    debugLogFile().close();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d \\| thread \\d line \\d+ x{40}$"));
    int good = 0;
    for (const QByteArray &line : lines)
        if (shape.match(QString::fromLatin1(line)).hasMatch())
            ++good;
    // Eight threads each write 1000 lines, so every one of the 8000 lines must match whole.
    EXPECT_EQ(good, 8000);
    // The file ends in a newline, so split leaves an empty last element and the appended line sits
    // second from the end.
    EXPECT_EQ(lines.at(lines.size() - 2), QByteArray("second start"));
}
