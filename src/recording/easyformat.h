#pragma once

// The ".easy" text recording line, both ways: the column layouts a reader accepts,
// the parser of one line into its values, and the line maker the recording writer
// and the converters use. Pure functions, no event loop, no file access.
//
// A line: one column per EEG channel (value in nanovolts, or -1 when the channel is
// absent), then optionally accelerometer X, Y, Z, optionally the additional channel,
// the trigger column (a trigger code, 255 for a filler sample, else 0) and finally the
// timestamp in epoch milliseconds. Columns are separated by TAB; the writer ends every
// line with LF, readers accept LF or CR LF.

#include "channeldata.h"
#include "trigger.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// What a line's column count means. Indices are 0-based positions among the
// non-empty TAB-separated fields of a line; -1 when the layout has no such column.
struct EasyLayout
{
    int columns = 0;            // fields per line; 0 = refused count
    int channels = 0;           // 8, 20 or 32
    bool hasAccelerometer = false;
    bool hasAdditional = false;
    bool hasTrigger = false;

    bool isValid() const { return columns > 0; }
    int timeStampIndex() const { return columns - 1; }
    int triggerIndex() const { return hasTrigger ? columns - 2 : -1; }
    int additionalIndex() const { return hasAdditional ? columns - 3 : -1; }
    // Index of X; Y and Z follow it.
    int accelerometerIndex() const
    {
        return hasAccelerometer ? (hasAdditional ? columns - 6 : columns - 5) : -1;
    }
};

// The layout of a column count that readers accept (10, 11, 13, 14, 21, 22, 23, 25, 26,
// 34, 35, 37, 38); an invalid layout (columns 0) for every other count.
EasyLayout easyLayoutForColumns(int columns);

// The layout this system writes for a recording: always with the trigger column.
// Invalid for a channel count other than 8, 20 or 32.
EasyLayout easyLayoutFor(int channels, bool accelerometer, bool additional);

// Mask that played-back samples carry: 0xFFFFFFFF for 32 channels, 0xFFFFF for 20,
// 0xFF otherwise.
quint32 easyPlaybackMask(int channels);

// Trigger column codes with a meaning of their own.
constexpr int EasyFillerCode = 255;  // the sample is a filler sample
constexpr int EasyIgnoredCode = 254; // never reported
constexpr qint32 EasyAbsentValue = -1; // channel value of an absent channel

// Splits a line at TAB, dropping empty parts (a trailing CR or LF is not part of any
// field). Returns the number of fields; fills `starts`/`lengths` with up to `maxFields`
// of them. Never reads outside [line, line + length).
int splitEasyFields(const char *line, int length, int maxFields, int *starts, int *lengths);

// Number parsing with the reader's rules: a field that is not a decimal number (an
// optional sign and digits only, within range) reads as 0 and sets *ok to false.
qint64 parseEasyInteger(const char *text, int length, bool *ok = nullptr);
quint64 parseEasyUnsigned(const char *text, int length, bool *ok = nullptr);

// One parsed line.
struct EasyLine
{
    enum Status {
        Ok,    // at least layout.columns fields: every value below is from the line
        Empty, // no field at all (an empty line or only separators)
        Short  // fewer fields than the layout needs: nothing below is set but fieldCount
    };

    Status status = Empty;
    int fieldCount = 0;               // non-empty fields on the line
    int badFields = 0;                // fields of the layout that did not read as numbers (read as 0)
    qint32 channels[ChannelData::MaxChannels] = {}; // as written; -1 = absent
    quint32 presentMask = 0;          // bit i set: channel i is not -1
    qint32 accelerometer[3] = {};     // X, Y, Z; 0 when the layout has none
    qint32 additional = 0;            // 0 when the layout has none
    qint64 trigger = 0;               // trigger column; 0 when the layout has none
    quint64 timeStamp = 0;            // last column of the layout

    bool isFiller() const { return trigger == EasyFillerCode; }
    // A marker as playback reports it: codes 1 to 253.
    bool isPlaybackMarker() const { return trigger >= 1 && trigger <= 253; }
    // A marker as a seek reports it: every code above 0 but 254 and 255.
    bool isSeekMarker() const
    {
        return trigger > 0 && trigger != EasyIgnoredCode && trigger != EasyFillerCode;
    }
};

// Parses one line (with or without its line end) by `layout`. The optional columns are
// addressed by the layout's positions, so a line with more fields than the layout
// still reads its first layout.columns fields.
EasyLine parseEasyLine(const char *line, int length, const EasyLayout &layout);
inline EasyLine parseEasyLine(const QByteArray &line, const EasyLayout &layout)
{
    return parseEasyLine(line.constData(), line.size(), layout);
}

// Nanovolts per unit of a text recording's channel values, from the "EEG units" its
// session information states: 1000 for "uV" (a microvolt copy), 1 for anything else, as
// a text recording holds nanovolts unless it says otherwise.
int easyNanovoltsPerUnit(const QString &eegUnits);

// A channel value in nanovolts from one in units of `nanovoltsPerUnit` nanovolts: -1, the
// mark of an absent channel, stays -1, and the result saturates at the range of qint32.
qint32 easyValueToNanovolts(qint64 value, int nanovoltsPerUnit);

// The EEG sample of a parsed line as playback emits it: the line's values in nanovolts
// (-1 kept), read in units of `nanovoltsPerUnit` nanovolts, the playback mask of the
// layout's channel count, timeStamp from the line, flags false.
ChannelData easyLineToChannelData(const EasyLine &line, int channels, int nanovoltsPerUnit = 1);

// Appends `line` (without its line end) with a LF to `out`, its first `channels` fields
// (the channel values) taken from units of `nanovoltsPerUnit` nanovolts to nanovolts;
// a field that is not a number, and everything after the channel fields, stays as it is.
void appendEasyLineInNanovolts(QByteArray &out, const char *line, int length, int channels,
                               int nanovoltsPerUnit);

// Appends one line, ending in LF, to `out`. `values` holds `channels` values; a value
// whose bit in `mask` is clear is written as -1. `accelerometer` (3 values) and
// `additional` (1 value) are written when not null.
void appendEasyLine(QByteArray &out, const qint32 *values, int channels, quint32 mask,
                    const qint32 *accelerometer, const qint32 *additional, qint64 trigger,
                    quint64 timeStamp);

// State the recording writer keeps between calls of its line writer.
struct EasyLineState
{
    int numberOfChannels = 8;
    bool recordingAccelerometer = false;
    bool recordingAdditional = false;
    qint32 heldAccelerometer[3] = {0, 0, 0}; // 0 when a recording starts
    qint32 heldAdditional = 0;               // 0 when a recording starts
    int fillerSamples = 0;                   // filler samples written so far
};

// Makes the next line of a live recording from the writer's queues and removes what it
// used: the first sample of `easyQueue`; the first accelerometer/additional sample when
// its timestamp is above 0 and not later than the sample's (it becomes the held value);
// the first trigger under the same rule (else 255 for a filler sample, else 0). Held
// values are written when their recording flag is set or a value is due. Returns the
// line with its LF; an empty array when `easyQueue` is empty.
QByteArray takeEasyLine(QList<ChannelData> &easyQueue, QList<Trigger> &triggers,
                        QList<ChannelData> &accelerometerQueue, QList<ChannelData> &additionalQueue,
                        EasyLineState &state);
