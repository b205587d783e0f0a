#pragma once

#include "easyformat.h"

#include <QVector>
#include <QtGlobal>

#include <functional>

class QIODevice;

// Result of indexing a ".easy" text recording: its layout, sample count, first
// timestamp and the byte position of the first line of every second, plus what the
// check of the index found.
struct EasyIndexResult
{
    enum Outcome {
        Ok,         // the recording can be played
        Empty,      // the file holds no byte
        BadColumns, // the first line's column count is not an accepted one
        BadRate,    // the sampling rate is 0 or less
        Refused,    // the caller's first-line check refused the layout
        ReadError   // the device could not be read or positioned
    };

    Outcome outcome = ReadError;
    EasyLayout layout;
    int columns = 0;              // fields of the first line
    int lineEndBytes = 1;         // 1 (LF) or 2 (CR LF), from the first line
    qint64 fileSize = 0;
    quint64 firstTimeStamp = 0;
    int numOfSamples = 0;         // non-empty lines
    int shortLines = 0;           // lines with fewer fields than the first line
    qint64 firstShortLine = -1;   // 0-based sample number of the first of them
    QVector<qint64> lineIndex;    // entry k: byte position of line k x samplingRate

    // Check pass: the first problem found, if any (the recording opens all the same).
    bool wrongIndexing = false;   // an index entry does not fall on a complete line
    qint64 wrongIndexingLine = 0; // its line number (samplingRate x entry)
    bool wrongTimestamps = false; // a second does not start at the expected time
    int wrongSecond = 0;          // that second
    quint64 foundTimeStamp = 0;   // the timestamp of its first line
    quint64 expectedTimeStamp = 0; // the one expected there
    qint64 timestampDifference = 0; // found minus expected, in milliseconds
    double elapsedSeconds = 0.0;  // time the first pass took

    // The step in milliseconds that consecutive lines keep steadily, whatever rate the
    // pass was given; 0 when they keep none. Steady: at least 90 % of the steps are that
    // step, and hardly any (one in a thousand) is shorter; longer ones are lost frames.
    int steadyStepMs = 0;
    // The step (0 ms or more) most consecutive lines keep, steadily or not; -1 when the
    // recording has no two stamped lines.
    int usualStepMs = -1;
};

// Indexes the text recording on `device` (opened for reading; positioned anywhere).
// `samplingRate` lines make one second; consecutive lines are expected `sampleStepMs`
// apart. `progress` (may be empty) receives each whole percentage when it changes,
// then 100 at the end of each pass. The device is left at byte 0.
// `acceptFirstLine` (may be empty) sees the result after the first line was read (layout,
// columns, first timestamp set) and may refuse it, before the passes start.
EasyIndexResult indexEasyRecording(QIODevice &device, int samplingRate, int sampleStepMs,
                                   const std::function<void(int)> &progress = {},
                                   const std::function<bool(const EasyIndexResult &)> &acceptFirstLine = {});

// Milliseconds between consecutive lines of a recording at `samplingRate`: 2 at 500
// samples per second, 1 at 1000; 2 for any rate that does not divide a second evenly.
int easySampleStepMs(int samplingRate);
