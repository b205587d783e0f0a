#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The three start options of the command line; each is set only by its exact word.
struct StartOptions
{
    bool debugFile = false;
    bool disableCorvaneConfirmation = false;
    bool systemtray = false;
};

// Reads the command line's arguments (the program name excluded), logging each one.
// Words are compared whole and case-sensitively: "DebugFile" or "-debugFile" set nothing.
StartOptions parseStartOptions(const QStringList &arguments);

// The process-wide debug log file that only messageHandler writes to.
QFile &debugLogFile();

// Name of the debug log for a start at the given local time: "qDebugLog_yyyyMMddHHmmss.txt".
QString debugLogFileName(const QDateTime &startTime);

// Makes sure "<programFolder>/Debug" exists and opens the log there for appending.
// Returns the log's full path; an open failure is logged and the path still returned.
QString openDebugLog(const QString &programFolder, const QDateTime &startTime);

// What the handler writes to the log file for one message (empty for warnings and
// critical messages, which go to standard error only).
QByteArray debugLogLine(QtMsgType type, const QTime &time, const QString &message);

// The program's Qt message handler: debug and fatal lines to the log file with their time,
// every message to standard error; one lock keeps lines of different threads whole.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
