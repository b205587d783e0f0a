/*
 * Exports a recording to an EDF file, or EDF+ when it has triggers, in passes over a high-pass
 * filtered copy. run() makes a working folder beside the output. export_() filters the recording
 * into that folder, counts the lines to find the first one on a whole second, scans the exported
 * lines for each signal's extremes and the annotation space, builds the header from those results,
 * and writes the records through a QSaveFile. The two scans share one line reader, one ChannelPool
 * and one parse helper; progress runs from 0 to 50 in the first scan and from 50 to 100 in the
 * second. cancel() sets a flag that each pass checks between blocks, and a cancelled export
 * commits no file.
 */
#include "edfwriter.h"

#include "easyformat.h"
#include "channelpool.h"
#include "easylineblock.h"
#include "easylinereader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Message type sent with every failure text through newMessage().
constexpr int MessageType = 5;
constexpr int MaxFields = 64;
// Annotation signal: 150 two-byte samples per record unless a record needs more.
constexpr int DefaultAnnotationSamples = 150;
// Lines parsed together by the export's threads (ChannelPool::linesPerBlock).
constexpr int MinScanLines = 4096;
constexpr int MaxScanLines = 16384;

// A header field: printable ASCII (anything else becomes "_"), cut or padded with
// spaces to `width`.
QByteArray field(const QByteArray &text, int width)
{
    // Text past `width` is dropped, so a value that is too long is cut rather than shifting the
    // fields after it; field("ABC", 5) gives "ABC  ".
    QByteArray out = text.left(width);
    for (char &c : out)
        if (uchar(c) < 32 || uchar(c) > 126)
            c = '_';
    out.append(QByteArray(width - out.size(), ' '));
    return out;
}

QByteArray field(const QString &text, int width)
{
    return field(text.toLatin1(), width);
}

QByteArray field(qint64 value, int width)
{
    return field(QByteArray::number(value), width);
}

int truncToInt(qint64 v)
{
    // Clamps to the int range rather than wrapping, so an out-of-range value becomes the int
    // minimum or maximum.
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

QByteArray monthName(int month)
{
    static const char *const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // A month outside 1 to 12 is clamped to JAN or DEC rather than indexing past the table.
    return QByteArray(names[qBound(1, month, 12) - 1]);
}

// Time-keeping annotation of record r, its separators included.
QByteArray timeKeeping(qint64 record)
{
    // Each record lasts one second, so record r starts at r seconds; record 3 gives "+3.0", 0x14,
    // 0x14, 0x00, which is seven bytes.
    QByteArray tal = "+" + QByteArray::number(record) + ".0";
    tal.append('\x14').append('\x14').append('\0');
    return tal;
}

// One trigger annotation: onset, 0x14, text, 0x14, 0x00.
QByteArray triggerAnnotation(qint64 record, int sample, int fs, qint64 code)
{
    // The onset adds the sample's offset within the second, with three decimals: record 2, sample
    // 125 at 250 samples per second gives "+2.500".
    QByteArray tal = "+" + QByteArray::number(double(record) + double(sample) / fs, 'f', 3);
    tal.append('\x14').append("Trigger#").append(QByteArray::number(code));
    tal.append('\x14').append('\0');
    return tal;
}

bool isExportedTrigger(qint64 code)
{
    // Zero, the ignored code and the filler code never become annotations.
    return code != 0 && code != EasyIgnoredCode && code != EasyFillerCode;
}

} // namespace

EDFWriter::EDFWriter(QObject *parent) : QObject(parent), _edfFilter(this) {}

EDFWriter::~EDFWriter() = default;

void EDFWriter::setParameters(const QString &input, const QDateTime &start, int numberOfEEGChannels,
                              int numberOfColumns, double samplingRate, const QString &units,
                              const QStringList &electrodeLabels, const QString &output,
                              bool accelerometer, bool additional)
{
    _inputFileName = input;
    _sourceFileName = input;
    _startDateTime = start;
    _numberOfEEGChannels = numberOfEEGChannels;
    _numberOfColumns = numberOfColumns;
    _samplingRate = samplingRate;
    _units = units;
    _electrodeLabels = electrodeLabels;
    _outputFileName = output.isEmpty() ? input + QStringLiteral(".edf") : output;
    _accelerometer = accelerometer;
    _additional = additional;
    _cancelled = false;
}

void EDFWriter::setThreadCount(int threads)
{
    // Negative counts become 0; the same count goes to the filter and, in export_(), to the
    // ChannelPool.
    _threadCount = qMax(0, threads);
    _edfFilter.setThreadCount(_threadCount);
}

void EDFWriter::cancel()
{
    qDebug() << "EDFWriter::cancel";
    _edfFilter.cancel();
    _cancelled = true;
}

QByteArray EDFWriter::physicalValueText(qint64 value, bool isMaximum)
{
    const QByteArray plain = QByteArray::number(value);
    // A value whose decimal text fits the 8 bytes of an EDF header field is written as is; only
    // longer ones take the exponent form below.
    if (plain.size() <= 8)
        return plain;
    const bool negative = value < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    // Moving outward means a larger magnitude for a positive maximum or a negative minimum.
    const bool roundUp = isMaximum != negative;
    int exponent = QByteArray::number(magnitude).size() - 1;
    // Tries 4 significant digits first and gives up one digit at a time until the text fits. For
    // example, 123456789 as a maximum gives mantissa 1234, rounded up to 1235, then "1.235e+08",
    // then "1.235e8" once the sign and leading zero go. Rounding outward keeps the value inside
    // the shown range.
    for (int significant = 4; significant >= 1; --significant) {
        quint64 scale = 1;
        for (int i = 0; i < exponent - (significant - 1); ++i)
            scale *= 10;
        quint64 mantissa = magnitude / scale;
        if (roundUp && magnitude % scale != 0)
            ++mantissa;
        int e = exponent;
        QByteArray digits = QByteArray::number(mantissa);
        // For example, 999999999 as a maximum rounds 9999 up to 10000, which becomes "1000" with
        // the exponent raised from 8 to 9, giving "1e+09".
        if (digits.size() > significant) { // rounded up to the next power of ten
            digits.chop(1);
            ++e;
        }
        QByteArray text = negative ? "-" : "";
        text += digits.left(1);
        QByteArray fraction = digits.mid(1);
        while (fraction.endsWith('0'))
            fraction.chop(1);
        if (!fraction.isEmpty())
            text += "." + fraction;
        text += "e+";
        if (e < 10)
            text += "0";
        text += QByteArray::number(e);
        if (text.size() > 8) {
            const int at = text.indexOf('e');
            text.remove(at + 1, e < 10 ? 2 : 1); // sign and leading zero, or just the sign
        }
        if (text.size() <= 8)
            return text;
    }
    return plain.left(8); // not reached for 64-bit values
}

QByteArray EDFWriter::prefilterText(int samplesPerSecond, bool clipped)
{
    QByteArray text = "HP:";
    if (samplesPerSecond == 500)
        text += "0.1";
    else
        text += QByteArray::number(0.1 * samplesPerSecond / 500.0, 'g', 3);
    text += "Hz";
    if (clipped)
        text += " Clipped";
    return text;
}

EDFWriter::StartDateFields EDFWriter::startDateFields(const QDate &date, bool edfPlus)
{
    constexpr int FirstYear = 1985;
    constexpr int LastYear = 2084;
    StartDateFields fields;
    // The two-digit year covers only 1985 to 2084. A date outside that span is clamped to its
    // first or last day, and the EDF+ recording identification then gives the date as X.
    fields.withinEdfYears = date.year() >= FirstYear && date.year() <= LastYear;
    if (fields.withinEdfYears)
        fields.date = date.toString(QStringLiteral("dd.MM.yy")).toLatin1();
    else
        fields.date = date.year() < FirstYear ? QByteArray("01.01.85") : QByteArray("31.12.84");
    if (!edfPlus)
        fields.recordingIdentification = "N/A";
    else if (fields.withinEdfYears)
        fields.recordingIdentification = "Startdate " + QByteArray::number(date.day()).rightJustified(2, '0') + "-"
                                         + monthName(date.month()) + "-" + QByteArray::number(date.year())
                                         + " X X X";
    else
        fields.recordingIdentification = "Startdate X X X X";
    return fields;
}

void EDFWriter::fail(const QString &text)
{
    // Keeps the text for the caller and reports it; every failure in run() and export_() goes
    // through here.
    _errorString = text;
    emit newMessage(MessageType, text);
}

void EDFWriter::run()
{
    // Reset so that a failed run does not keep the result of an earlier one.
    _succeeded = false;
    _errorString.clear();
    qDebug() << "EDFWriter::run()" << _inputFileName << _numberOfEEGChannels
             << (_accelerometer ? "true" : "false") << (_additional ? "true" : "false");

    // The filtered copy is a working file: it goes into a folder of its own beside the
    // EDF file, where the export writes anyway, never beside the recording, whose folder
    // may be read-only. The folder and the copy go when the export ends.
    const QString outputFolder = QFileInfo(_outputFileName).absolutePath();
    {
        // Gone before the export reports its end, so that nothing of it is left when
        // whoever waits for that end looks.
        QTemporaryDir work(outputFolder + QStringLiteral("/.edf-XXXXXX"));
        if (!work.isValid()) {
            fail(QStringLiteral("EDF export failed: the EDF file %1 cannot be written: the folder %2 cannot be "
                                "written (%3). No EDF file was written.")
                     .arg(QFileInfo(_outputFileName).fileName(), QDir::toNativeSeparators(outputFolder),
                          work.errorString()));
        } else {
            // The copy takes the filter's derived name for a recording called recording.easy,
            // placed inside the working folder.
            const QString copyName = work.filePath(edffilter::derivedOutputName(QStringLiteral("recording.easy")));
            _succeeded = export_(copyName);
            // Removed before the folder goes, whether or not the export succeeded.
            QFile::remove(copyName);
        }
    }
    // Sent on success and failure alike; _succeeded and _errorString tell the two apart.
    emit progress(100);
    emit completed();
}

bool EDFWriter::export_(const QString &copyName)
{
    const int n = _numberOfEEGChannels;
    // A rate that is not finite, or is outside 1 up to below a million, becomes 0 and fails the
    // check below. Other rates are truncated, so 250.9 exports as 250 samples per record.
    const int fs = std::isfinite(_samplingRate) && _samplingRate >= 1 && _samplingRate < 1e6
                       ? int(_samplingRate)
                       : 0;
    const QString sourceName = QFileInfo(_sourceFileName).fileName();
    if (n < 1 || n > edffilter::MaxChannels || fs < 1) {
        fail(QStringLiteral("EDF export failed: %1 EEG channels at %2 samples per second cannot "
                            "be exported.")
                 .arg(n)
                 .arg(_samplingRate));
        return false;
    }
    const QString outputPath = QFileInfo(_outputFileName).absoluteFilePath();
    // Refuses an output path that is the recording itself or the filtered copy, since the save
    // file would replace it.
    if (outputPath == QFileInfo(_sourceFileName).absoluteFilePath()
        || outputPath == QFileInfo(copyName).absoluteFilePath()) {
        fail(QStringLiteral("EDF export failed: the EDF file would replace the recording %1.")
                 .arg(sourceName));
        return false;
    }

    // 1. The high-pass filtered copy.
    QVector<int> clipped(n, 0);
    _edfFilter.setParameters(_inputFileName, n, _accelerometer, _additional, copyName);
    if (!_edfFilter.filter(clipped.data())) {
        qDebug() << "Error filtering EDF.";
        if (_cancelled)
            fail(QStringLiteral("The EDF export of %1 was cancelled; no EDF file was written.")
                     .arg(sourceName));
        else
            fail(QStringLiteral("EDF export failed: %1. No EDF file was written.")
                     .arg(_edfFilter.errorString()));
        return false;
    }
    // From here on, the passes read the copy rather than the recording.
    _inputFileName = copyName;
    // A cancel that came after the filter's last look still ends the export.
    if (_cancelled) {
        fail(QStringLiteral("The EDF export of %1 was cancelled; no EDF file was written.").arg(sourceName));
        return false;
    }

    // Column positions in the copy, which always holds a trigger column.
    const int nSig = n + (_accelerometer ? 3 : 0);
    const int triggerColumn = n + (_accelerometer ? 3 : 0) + (_additional ? 1 : 0);
    const int timeColumn = triggerColumn + 1;
    // Only logged: the column count passed in does not change where the trigger is looked for.
    if (_numberOfColumns != triggerColumn)
        qDebug() << "EDFWriter::run trigger column" << triggerColumn << "in place of"
                 << _numberOfColumns;

    QFile copyFile(copyName);
    if (!copyFile.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("EDF export failed: the filtered copy %1 cannot be read (%2).")
                 .arg(copyName, copyFile.errorString()));
        return false;
    }
    EasyLineReader copy(&copyFile);
    emit progress(0);

    int starts[MaxFields];
    int lengths[MaxFields];
    const char *line = nullptr;
    int length = 0;
    // Reads the time column of the line last split into starts and lengths.
    auto timeStamp = [&]() { return parseEasyInteger(line + starts[timeColumn], lengths[timeColumn]); };

    // 2. Counting pass: the number of lines and the first line on a whole second.
    qDebug() << "calculating file length";
    qint64 lines = 0;
    qint64 firstLine = -1;
    qint64 secondStartMs = 0; // the whole second the export starts at, epoch ms
    qint64 clockStartMs = 0;
    bool useTimeStamps = true;
    while (copy.readLine(&line, &length)) {
        // Lines are split only until the first exported line is known; after that they are just
        // counted.
        if (firstLine < 0) {
            if (splitEasyFields(line, length, MaxFields, starts, lengths) < timeColumn + 1) {
                fail(QStringLiteral("EDF export failed: line %1 of the filtered copy is incomplete.")
                         .arg(lines + 1));
                return false;
            }
            const qint64 t = timeStamp();
            if (lines == 0) {
                // A first timestamp of zero or below switches the whole export to the clock
                // derived from the start time.
                useTimeStamps = t > 0;
                if (useTimeStamps) {
                    // Rounds up to the next whole second: a first timestamp of 12345 ms gives
                    // 13000, and the first line at or after 13000 is exported first.
                    secondStartMs = (t + 999) / 1000 * 1000;
                } else {
                    // No usable timestamps: the clock is the start time and the sample count;
                    // copy line j is the recording's sample j + 255.
                    clockStartMs = _startDateTime.isValid() ? _startDateTime.toMSecsSinceEpoch() : 0;
                    const double firstMs = clockStartMs + 255.0 * 1000.0 / fs;
                    secondStartMs = qint64(std::ceil(firstMs / 1000.0)) * 1000;
                    // At 250 samples per second with a clock start of 0, the first sample is at
                    // 1020 ms and the next whole second at 2000 ms. That is sample 500, so the
                    // first line is 500 - 255 = 245. The 1e-9 keeps a whole number that lands just
                    // above itself in floating point from rounding up by a line.
                    firstLine = qint64(std::ceil((secondStartMs - clockStartMs) * fs / 1000.0 - 255.0 - 1e-9));
                }
            }
            if (useTimeStamps && t >= secondStartMs)
                firstLine = lines;
        }
        ++lines;
    }
    // The read loop stops on a read error just as at the end, so the error is checked here.
    if (copyFile.error() != QFileDevice::NoError) {
        fail(QStringLiteral("EDF export failed: the filtered copy cannot be read (%1).")
                 .arg(copyFile.errorString()));
        return false;
    }
    // If no timestamp reaches the whole second, firstLine stays -1 and nothing is usable.
    const qint64 usable = firstLine >= 0 ? lines - firstLine : 0;
    // Only whole seconds are exported; a trailing partial second is dropped.
    const qint64 records = usable > 0 ? usable / fs : 0;
    if (records < 1) {
        fail(QStringLiteral("EDF export failed: %1 holds less than one whole second of filtered "
                            "data; no EDF file was written.")
                 .arg(sourceName));
        return false;
    }
    const qint64 exportedLines = records * fs;
    // Moves the given start to the exported second and keeps its time zone; without a valid start,
    // the epoch value becomes local time.
    QDateTime headerStart = _startDateTime.isValid()
                                ? _startDateTime.addMSecs(secondStartMs - _startDateTime.toMSecsSinceEpoch())
                                : QDateTime::fromMSecsSinceEpoch(secondStartMs);

    // 3. Extremes pass over the exported lines, and the triggers that reach the file.
    auto skipToFirst = [&]() -> bool {
        // Both later passes begin here: seeking to 0 and re-reading the skipped lines leaves the
        // reader at the first exported line.
        if (!copy.seek(0))
            return false;
        for (qint64 i = 0; i < firstLine; ++i)
            if (!copy.readLine(&line, &length))
                return false;
        return true;
    };
    if (!skipToFirst()) {
        fail(QStringLiteral("EDF export failed: the filtered copy cannot be read again."));
        return false;
    }
    // The lines are read in blocks; the threads parse a block's lines into columns and
    // then take a signal each. Each signal's extremes are found in line order, as in a
    // single pass, so they do not depend on the number of threads.
    ChannelPool pool(_threadCount);
    // Several pieces per thread, so a thread that the system holds up delays little.
    const int parts = pool.threadCount() > 1 ? 4 * pool.threadCount() : 1;
    const int scanLines = pool.linesPerBlock(exportedLines, MinScanLines, MaxScanLines);
    EasyLineBlock block;
    std::vector<int> columns; // signal s of block line i at s * blockLines + i
    std::vector<qint64> codes;
    // One slot per part, so the threads report incomplete lines without sharing a variable.
    std::vector<int> badLine(static_cast<size_t>(parts));
    // Parses the block's lines into `columns` and `codes`; false (after the message)
    // when a line is incomplete. `firstIndex` is the exported index of the block's line 0.
    auto parseBlock = [&](qint64 firstIndex, int blockLines) -> bool {
        const int count = block.size();
        columns.resize(size_t(nSig) * size_t(blockLines));
        codes.resize(size_t(blockLines));
        pool.run(parts, [&](int part) {
            const int begin = int(qint64(count) * part / parts);
            const int end = int(qint64(count) * (part + 1) / parts);
            int st[MaxFields];
            int len[MaxFields];
            // Cleared first so that a mark left by an earlier block is not reported again.
            badLine[size_t(part)] = -1;
            for (int i = begin; i < end; ++i) {
                const char *text = block.line(i);
                if (splitEasyFields(text, block.length(i), MaxFields, st, len) < timeColumn + 1) {
                    badLine[size_t(part)] = i;
                    return;
                }
                for (int s = 0; s < nSig; ++s)
                    columns[size_t(s) * size_t(blockLines) + size_t(i)] =
                        truncToInt(parseEasyInteger(text + st[s], len[s]));
                codes[size_t(i)] = parseEasyInteger(text + st[triggerColumn], len[triggerColumn]);
            }
        });
        // Parts are checked in order, so the earliest incomplete line is reported, as its 1-based
        // line number in the copy.
        for (int part = 0; part < parts; ++part) {
            if (badLine[size_t(part)] >= 0) {
                fail(QStringLiteral("EDF export failed: line %1 of the filtered copy is incomplete.")
                         .arg(firstIndex + badLine[size_t(part)] + firstLine + 1));
                return false;
            }
        }
        // block.read() gave fewer lines than asked, so the copy is shorter than the counting pass
        // found.
        if (count < blockLines) {
            fail(QStringLiteral("EDF export failed: the filtered copy ended early at line %1.")
                     .arg(firstIndex + count + firstLine + 1));
            return false;
        }
        return true;
    };

    std::vector<int> maximum(size_t(nSig), 0), minimum(size_t(nSig), 0);
    bool hasTrigger = false;
    int annotationBytes = DefaultAnnotationSamples * 2;
    int recordBytes = 0; // annotation bytes of the current record
    int lastProgress = 0;
    for (qint64 first = 0; first < exportedLines && !_cancelled; first += scanLines) {
        const int count = int(qMin<qint64>(scanLines, exportedLines - first));
        block.read(copy, count);
        if (!parseBlock(first, count))
            return false;
        pool.run(nSig, [&](int s) {
            const int *v = columns.data() + size_t(s) * size_t(count);
            int hi = maximum[size_t(s)];
            int lo = minimum[size_t(s)];
            int i = 0;
            // The first exported line seeds the extremes. The minimum starts one below the first
            // value so that a constant signal still gets a nonzero range for the scaling in the
            // writing pass.
            if (first == 0) {
                hi = v[0];
                lo = v[0] == std::numeric_limits<int>::min() ? v[0] : v[0] - 1;
                i = 1;
            }
            // Because lo stays below hi, a value cannot pass both tests, so the else costs
            // nothing.
            for (; i < count; ++i) {
                if (v[i] > hi)
                    hi = v[i];
                else if (v[i] < lo)
                    lo = v[i];
            }
            maximum[size_t(s)] = hi;
            minimum[size_t(s)] = lo;
        });
        for (int k = 0; k < count; ++k) {
            const qint64 i = first + k;
            const qint64 record = i / fs;
            const int sample = int(i % fs);
            // recordBytes carries over between blocks and restarts at each record's first sample
            // with that record's time-keeping annotation.
            if (sample == 0)
                recordBytes = timeKeeping(record).size();
            const qint64 code = codes[size_t(k)];
            if (isExportedTrigger(code)) {
                hasTrigger = true;
                // For example, 301 bytes of annotations in one record give (301 + 2) / 2 * 2 =
                // 302, an even size that still ends in a zero byte.
                recordBytes += triggerAnnotation(record, sample, fs, code).size();
                // Room for every annotation of the record; at least one 0x00 at its end.
                annotationBytes = qMax(annotationBytes, (recordBytes + 1 + 1) / 2 * 2);
            }
        }
        // The progress values a line-by-line pass shows, each once.
        for (int k = 0; k < count; ++k) {
            // The first pass covers 0 to 50 percent.
            const int p = int(50 * (first + k + 1) / exportedLines);
            if (p != lastProgress) {
                lastProgress = p;
                emit progress(p, true);
                // Lets queued events run, so that a cancel() can set _cancelled before the next
                // block.
                QCoreApplication::processEvents();
            }
        }
    }
    if (_cancelled) {
        fail(QStringLiteral("The EDF export of %1 was cancelled; no EDF file was written.")
                 .arg(sourceName));
        return false;
    }
    // The annotation signal's samples per record, annotationBytes / 2, must fit in 32767.
    if (annotationBytes > 2 * 32767) {
        fail(QStringLiteral("EDF export failed: too many triggers in one second of %1.").arg(sourceName));
        return false;
    }

    // 4. Header. Samples are scaled against the physical range the header shows.
    const int ns = nSig + (hasTrigger ? 1 : 0);
    const size_t signalCount = size_t(nSig);
    std::vector<QByteArray> physMin(signalCount), physMax(signalCount);
    std::vector<double> scaleMin(signalCount), scaleSpan(signalCount);
    for (int s = 0; s < nSig; ++s) {
        physMin[size_t(s)] = physicalValueText(minimum[size_t(s)], false);
        physMax[size_t(s)] = physicalValueText(maximum[size_t(s)], true);
        // Scaling uses the values read back from the header text, which may have been rounded
        // outward, so the digital values match the physical range the header states.
        scaleMin[size_t(s)] = physMin[size_t(s)].toDouble();
        scaleSpan[size_t(s)] = physMax[size_t(s)].toDouble() - scaleMin[size_t(s)];
    }

    QByteArray header;
    header.reserve(256 * (ns + 1));
    const StartDateFields startDate = startDateFields(headerStart.date(), hasTrigger);
    if (!startDate.withinEdfYears)
        qDebug() << "EDFWriter::run the start date" << headerStart.date().toString(Qt::ISODate)
                 << "lies outside EDF's years 1985 to 2084: the header's start date is" << startDate.date
                 << "and the recording identification" << startDate.recordingIdentification;
    header += field(QByteArray("0"), 8);
    header += field(QByteArray(hasTrigger ? "X X X X" : "N/A"), 80);
    header += field(startDate.recordingIdentification, 80);
    header += field(startDate.date, 8);
    header += field(headerStart.toString(QStringLiteral("hh.mm.ss")), 8);
    // Header size in bytes: 256 for the general part plus 256 per signal, the annotation signal
    // included.
    header += field(qint64(256) * (ns + 1), 8);
    header += field(QByteArray(hasTrigger ? "EDF+C" : "Reserved field of 44 characters"), 44);
    header += field(records, 8);
    // Each record lasts one second and holds fs samples per data signal.
    header += field(QByteArray("1"), 8);
    header += field(qint64(ns), 4);

    auto isAccel = [&](int s) { return s >= n; };
    for (int s = 0; s < nSig; ++s) {
        QByteArray label;
        if (isAccel(s)) {
            // Accelerometer signals follow the EEG channels and are labelled X, Y and Z.
            label = QByteArray(1, "XYZ"[s - n]);
        } else {
            const QString given = s < _electrodeLabels.size() ? _electrodeLabels.at(s) : QString();
            // Labels that are missing, empty or longer than the 16-byte label field become
            // "Channel" followed by the channel's 1-based number.
            label = given.isEmpty() || given.size() > 16 ? "Channel" + QByteArray::number(s + 1)
                                                         : given.toLatin1();
        }
        header += field(label, 16);
    }
    if (hasTrigger)
        header += field(QByteArray("EDF Annotations"), 16);
    for (int s = 0; s < ns; ++s)
        header += field(QByteArray(s >= nSig ? "" : isAccel(s) ? "Accelerometer" : "AgAgCl"), 80);
    for (int s = 0; s < ns; ++s)
        header += s >= nSig ? field(QByteArray(), 8)
                            : isAccel(s) ? field(QByteArray("mm/s2"), 8) : field(_units, 8);
    // The annotation signal takes the physical range -1 to 1; its digital range is the same as
    // every other signal's.
    for (int s = 0; s < ns; ++s)
        header += field(s >= nSig ? QByteArray("-1") : physMin[size_t(s)], 8);
    for (int s = 0; s < ns; ++s)
        header += field(s >= nSig ? QByteArray("1") : physMax[size_t(s)], 8);
    for (int s = 0; s < ns; ++s)
        header += field(QByteArray("-32768"), 8);
    for (int s = 0; s < ns; ++s)
        header += field(QByteArray("32767"), 8);
    for (int s = 0; s < ns; ++s)
        header += field(s < n ? prefilterText(fs, clipped[s] != 0) : QByteArray(), 80);
    for (int s = 0; s < ns; ++s)
        header += field(qint64(s >= nSig ? annotationBytes / 2 : fs), 8);
    for (int s = 0; s < ns; ++s)
        header += field(QByteArray(s >= nSig ? "" : "reserved"), 32);

    // 5. Writing pass, through a save file: nothing appears unless it is complete.
    QSaveFile output(_outputFileName);
    if (!output.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("EDF export failed: the EDF file %1 cannot be written (%2).")
                 .arg(_outputFileName, output.errorString()));
        return false;
    }
    auto writeFailed = [&]() {
        // Discards what was written, so no partial file replaces the output.
        output.cancelWriting();
        fail(QStringLiteral("EDF export failed: writing the EDF file %1 failed (%2).")
                 .arg(_outputFileName, output.errorString()));
        return false;
    };
    if (output.write(header) != header.size())
        return writeFailed();
    if (!skipToFirst()) {
        output.cancelWriting();
        fail(QStringLiteral("EDF export failed: the filtered copy cannot be read again."));
        return false;
    }

    // Record layout: each signal's fs two-byte samples in signal order, then the annotation bytes.
    const int dataBytes = nSig * fs * 2;
    const int recordSize = dataBytes + (hasTrigger ? annotationBytes : 0);
    // Records written together: their lines are parsed and scaled by all threads, one
    // signal per task.
    const int groupRecords = qMax(1, scanLines / fs);
    QByteArray groupData(recordSize * groupRecords, '\0');
    QByteArray pending;
    pending.reserve((1 << 20) + groupData.size());
    for (qint64 r0 = 0; r0 < records && !_cancelled; r0 += groupRecords) {
        const int group = int(qMin<qint64>(groupRecords, records - r0));
        const int count = group * fs;
        block.read(copy, count);
        if (!parseBlock(r0 * fs, count)) {
            output.cancelWriting();
            return false;
        }
        char *data = groupData.data();
        pool.run(nSig, [&](int s) {
            const int *v = columns.data() + size_t(s) * size_t(count);
            const double lo = scaleMin[size_t(s)];
            const double span = scaleSpan[size_t(s)];
            for (int g = 0; g < group; ++g) {
                // Each task writes only its own signal's bytes in every record of the group, so no
                // two threads write the same bytes.
                char *at = data + size_t(g) * size_t(recordSize) + size_t(s) * size_t(fs) * 2;
                for (int sample = 0; sample < fs; ++sample, at += 2) {
                    const double x = v[g * fs + sample];
                    // Maps lo to -32768 and lo + span to 32767; with lo 0 and span 65535, x 65535
                    // gives 32767. The clamp keeps any result that strays outside within 16 bits.
                    double d = std::trunc(65535.0 * (x - lo) / span - 32768.0);
                    d = qBound(-32768.0, d, 32767.0);
                    const qint16 digital = qint16(d);
                    // Samples are stored with the low byte first.
                    at[0] = char(quint16(digital) & 0xFF);
                    at[1] = char(quint16(digital) >> 8);
                }
            }
        });
        for (int g = 0; g < group; ++g) {
            const qint64 r = r0 + g;
            if (hasTrigger) {
                char *annotation = data + size_t(g) * size_t(recordSize) + size_t(dataBytes);
                // Zeroed so that the bytes after the last annotation are zero padding.
                std::memset(annotation, 0, size_t(annotationBytes));
                const QByteArray tk = timeKeeping(r);
                std::memcpy(annotation, tk.constData(), size_t(tk.size()));
                int annotationUsed = tk.size();
                for (int sample = 0; sample < fs; ++sample) {
                    const qint64 code = codes[size_t(g * fs + sample)];
                    if (isExportedTrigger(code)) {
                        const QByteArray tal = triggerAnnotation(r, sample, fs, code);
                        // The strict comparison keeps at least one zero byte at the end; an
                        // annotation that does not fit is dropped.
                        if (annotationUsed + tal.size() < annotationBytes) {
                            std::memcpy(annotation + annotationUsed, tal.constData(), size_t(tal.size()));
                            annotationUsed += tal.size();
                        }
                    }
                }
            }
            pending.append(data + size_t(g) * size_t(recordSize), recordSize);
            // Records are collected and written about 1 MiB at a time.
            if (pending.size() >= (1 << 20)) {
                if (output.write(pending) != pending.size())
                    return writeFailed();
                pending.resize(0);
            }
        }
        for (int k = 0; k < count; ++k) {
            // The second pass covers 50 to 100 percent, and lastProgress carries over from the
            // first pass, so 50 is not sent twice.
            const int p = int(50 * (r0 * fs + k + 1) / exportedLines + 50);
            if (p != lastProgress) {
                lastProgress = p;
                emit progress(p);
                QCoreApplication::processEvents();
            }
        }
    }
    copyFile.close();
    if (_cancelled) {
        output.cancelWriting();
        fail(QStringLiteral("The EDF export of %1 was cancelled; no EDF file was written.")
                 .arg(sourceName));
        return false;
    }
    if (!pending.isEmpty() && output.write(pending) != pending.size())
        return writeFailed();
    // The output file is replaced only here; until commit() succeeds it is left as it was.
    if (!output.commit()) {
        fail(QStringLiteral("EDF export failed: writing the EDF file %1 failed (%2).")
                 .arg(_outputFileName, output.errorString()));
        return false;
    }
    return true;
}
