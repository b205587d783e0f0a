/*
 * Routes the program's Qt messages: openDebugLog opens one shared log file under the program
 * folder's Debug directory, and messageHandler appends time-stamped debug and fatal lines to it
 * while echoing every message to standard error. Until the file is open, or if opening fails,
 * messages reach standard error only.
 */
#include "messagehandler.h"

#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

StartOptions parseStartOptions(const QStringList &arguments)
{
    StartOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        // The index is printed from 1, so the first listed argument shows as argv 1.
        qDebug() << "argv" << i + 1 << word;
        if (word == QLatin1String("debugFile"))
            options.debugFile = true;
        else if (word == QLatin1String("disableCorvaneConfirmation"))
            options.disableCorvaneConfirmation = true;
        else if (word == QLatin1String("systemtray"))
            options.systemtray = true;
    }
    return options;
}

QFile &debugLogFile()
{
    // Constructed on first call; openDebugLog names and opens it, and messageHandler writes to it
    // only while it is open.
    static QFile file;
    return file;
}

QString debugLogFileName(const QDateTime &startTime)
{
    return QStringLiteral("qDebugLog_") + startTime.toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".txt");
}

QString openDebugLog(const QString &programFolder, const QDateTime &startTime)
{
    const QString folder = programFolder + QStringLiteral("/Debug/");
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        qDebug() << "Does not exist" << folder;
    }
    const QString path = folder + debugLogFileName(startTime);
    qDebug() << "We output debug console to file:" << path;
    QFile &file = debugLogFile();
    file.setFileName(path);
    // Append keeps an existing file of the same name; on failure the file stays closed and the
    // handler skips file output.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        qDebug() << "Error opening debuggingFile" << file.fileName();
    return path;
}

QByteArray debugLogLine(QtMsgType type, const QTime &time, const QString &message)
{
    switch (type) {
    case QtDebugMsg:
        // toLatin1 replaces characters outside Latin-1, so the file holds one byte per character.
        return (time.toString(QStringLiteral("HH:mm:ss:zzz | ")) + message + QLatin1Char('\n')).toLatin1();
    case QtFatalMsg:
        // "FATAL" stays outside the format: its A would be read as the AM/PM mark.
        return (time.toString(QStringLiteral("HH:mm:ss:zzz | ")) + QStringLiteral("FATAL ") + message +
                QLatin1Char('\n'))
            .toLatin1();
    default:
        return QByteArray();
    }
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The static mutex is shared by all calls, so one message's file and standard-error output is
    // not interleaved with another's.
    static QMutex lock;
    QMutexLocker locker(&lock);

    QFile &file = debugLogFile();
    QString shown = message;
    switch (type) {
    case QtDebugMsg:
    case QtFatalMsg: {
        const QByteArray line = debugLogLine(type, QTime::currentTime(), message);
        if (file.isOpen())
            file.write(line);
        shown = QString::fromLatin1(line);
        break;
    }
    case QtWarningMsg:
        std::fprintf(stderr, "Warning: %s\n", message.toUtf8().constData());
        break;
    case QtCriticalMsg:
        std::fprintf(stderr, "Critical: %s\n", message.toUtf8().constData());
        break;
    default:
        break;
    }
    // Flushing after each message puts every line on disk before a fatal message ends the process.
    if (file.isOpen())
        file.flush();
    std::fprintf(stderr, "%s\n", shown.toUtf8().constData());
    std::fflush(stderr);
}
