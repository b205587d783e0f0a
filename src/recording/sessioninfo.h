#pragma once

#include <QString>

// Small helpers shared by the readers and writers of session information (".info")
// files and ZVDF headers.
namespace sessioninfo {

// The value of a keyed ".info" line: what follows its last ":" and the one character
// after it (a value holding a colon is therefore cut, as readers always did).
QString lineValue(const QString &line);

// A decimal integer with blanks around it ignored; 0 when the text is not a number.
int readInt(const QString &text);

// The file `name` (reduced to a plain file name: no folder, no "..") in the folder of
// `siblingFile`. An empty string when nothing usable remains of `name`.
QString siblingPath(const QString &siblingFile, const QString &name);

// Reduces a name from outside (a header, a template, a user) to a plain file name.
QString plainFileName(const QString &name);

// The "EEG units:" value of the session information file `infoFileName` ("nV", or "uV"
// for a microvolt copy); empty when the file cannot be read or states none.
QString eegUnitsOf(const QString &infoFileName);

// Nanovolts per unit of the channel values of the text recording `textFileName`, as the
// session information file beside it (its name up to the last ".", then ".info") states
// them: 1000 for microvolts, else 1.
int nanovoltsPerUnitOfTextRecording(const QString &textFileName);

} // namespace sessioninfo
