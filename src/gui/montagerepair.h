#pragma once

#include <QString>
#include <QStringList>

// Rewrites the "EEG montage:" block of an ".info" header with the given channel
// names. The header's other bytes (Latin-1 text, its own line ends) stay as they
// are; the old header is kept beside it under its path + "BAD". A header whose
// backup name is taken, or that cannot be rewritten, is left untouched.
namespace MontageRepair
{
enum class Result
{
    Repaired,      // header rewritten, backup written
    AlreadyRight,  // the block already holds these names: nothing written
    NoMontage,     // no "EEG montage:" line: nothing written
    BackupTaken,   // path + "BAD" exists already: nothing written
    Unreadable,    // the header cannot be read
    Unwritable     // backup or new header could not be written: header unchanged
};

Result repair(const QString &infoPath, const QStringList &names);
QString describe(Result result);
} // namespace MontageRepair
