#pragma once

// Reading side of the ZVDF header: the XML text at the start of a ".zvdf" file, the
// data start its version selects, and the clean-up every reader applies before parsing
// (the root renamed "SessionData", legacy element names with blanks renamed).

#include <QByteArray>
#include <QString>

namespace zvdfheader {

constexpr int OpeningWindow = 5000;    // bytes an opening reads
constexpr int ConversionWindow = 3000; // bytes the ".info" conversion reads
constexpr qint64 CurrentDataStart = 10240; // versions "1.2" and "1.3"
constexpr qint64 OldDataStart = 5120;      // every other version

// Data start for the text of the version element ("1.1" when there is none).
qint64 dataStart(const QString &version);

// The header text of a window of leading bytes: the bytes before the first zero byte
// (all of them when there is none), decoded as UTF-8.
QString textOfWindow(const QByteArray &window);

// The stored root name: the text before the first ">", without "<".
QString storedRootName(const QString &text);

// Renames the root element to "SessionData" and the legacy element names (such as
// "Device class") to their current names. Only tags are touched: element text such as
// notes and labels stays exactly as stored.
QString normalise(const QString &text);

// A root element name for a recording file name: "_" + subject + "_" + date, where the
// base name (no folder, no last extension, no "<" or blank) is split at its first "_".
// Characters that XML names do not allow are dropped, so the result always parses.
QString rootNameForRecording(const QString &recordingFileName);

} // namespace zvdfheader
