#pragma once

#include <QString>

// The offline report's folder beside the recording, and whether it can be written.
namespace reportfolder
{
// The recording's path without its extension, then "_" and the range `from`-`to` with
// every ":" turned into "_".
QString name(const QString &recordingPath, const QString &from, const QString &to);

// Empty when `folder` exists as a writable folder or can be made; otherwise the path
// that stands in the way: the nearest existing folder that cannot be written, or a file
// where a folder must go.
QString blockingPath(const QString &folder);

// The user's account of why `folder` cannot be written (empty when it can).
QString unwritableMessage(const QString &folder);
} // namespace reportfolder
