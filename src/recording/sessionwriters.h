#pragma once

// Writers of a recording's session information: the ".info" file and the ZVDF XML
// header, both from one SessionFacts value. The controller's createInfoFile and its
// header writer call these.

#include "sessionfacts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The ".info" file's bytes: Latin-1 text, CR LF line ends.
QByteArray makeInfoFile(const SessionFacts &facts);

// Writes the ".info" file (created or replaced as a whole). False, with the reason in
// *error, when it cannot be written.
bool writeInfoFile(const QString &path, const SessionFacts &facts, QString *error = nullptr);

struct ZvdfHeader
{
    QByteArray bytes;      // UTF-8 XML text, no declaration
    QStringList warnings;  // what had to be shortened to fit
    bool ok = false;       // false: the header cannot fit even shortened
};

// The header bytes must fit the readers' window (5000 bytes), which also keeps them
// clear of the records at byte 10240. When the document would be larger, the notes are
// shortened first, then the event codes and marker descriptions dropped, with a warning
// each; a header that still does not fit is refused.
constexpr int ZvdfHeaderLimit = 5000;
ZvdfHeader makeZvdfHeader(const SessionFacts &facts, int limit = ZvdfHeaderLimit);

// Writes the header over the start of an existing ZVDF file without truncating it; the
// bytes between the header and the records are zeroed. False, with *error, when the
// header does not fit or the file cannot be written; nothing is written then.
bool writeZvdfHeader(const QString &zvdfPath, const SessionFacts &facts, QStringList *warnings = nullptr,
                     QString *error = nullptr);
