#pragma once

// Session information of a recording as its own header states it: the ".info" text that
// accompanies a recording and the XML header of a ZVDF recording. Pure functions on bytes;
// the offline report opens the files and stores the result.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SessionInformation
{
    QString deviceClass;      // without " (EEG only mode)"
    QString deviceMac;
    QString softwareVersion;
    QString firmwareVersion;
    QString packetLoss;       // with its "%"
    QStringList channelNames; // in channel order
    bool read = false;        // false: the header could not be read at all
};

namespace sessioninformation {

// The most channels a header can describe; a larger count in a header is bounded by it.
constexpr int MaxChannels = 32;

// The ".info" bytes (Latin-1 text, LF or CR LF line ends).
SessionInformation fromInfoText(const QByteArray &bytes);

// The leading bytes of a ZVDF file (the header up to its first zero byte is used).
SessionInformation fromZvdfHeader(const QByteArray &window);

// The value of a ".info" line: the text after its first ": " (the line without its first
// character when it has none).
QString infoValue(const QString &line);

// The file name of a path: the text after its last "/" or "\".
QString fileNameOf(const QString &path);

} // namespace sessioninformation
