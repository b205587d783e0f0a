// FileReader: conversion of the open recording between the text, ZVDF and SD-card
// forms (exportToFile and its converters).

#include "filereader.h"

#include "easyformat.h"
#include "easylinereader.h"
#include "sessioninfo.h"
#include "zvdfcodec.h"
#include "zvdfheader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Returns the index of the last dot only when it comes after the last '/' or '\\', so a dot in a
// folder name is never taken for an extension: "a.b/c" gives dot 1 and slash 3, hence -1, while
// "a/c.easy" gives 3.
int lastDot(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return dot > slash ? dot : -1;
}

// Absolute paths let exportRefused match two spellings of the same file, such as "rec.info" and
// "./rec.info", as one string.
QString absolute(const QString &name)
{
    return QFileInfo(name).absoluteFilePath();
}

// Splits a ".stim" line: channel fields by position, the timestamp last.
struct StimLine
{
    // Channels that a short line does not supply keep the value zero.
    qint32 values[ChannelData::MaxChannels] = {};
    quint64 timeStamp = 0;
};

// Returns false only when no line could be read. The first `channels` fields are channel values
// and the last field is always the timestamp. With 8 channels, a 9-field line fills values[0..7]
// and takes the time from field 8. A 5-field line fills values[0..3] and takes the time from field
// 4.
bool readStimLine(EasyLineReader &reader, int channels, StimLine *out)
{
    const char *data = nullptr;
    int len = 0;
    if (!reader.readLine(&data, &len))
        return false;
    int starts[40];
    int lengths[40];
    // The count is capped at 40 so that indexing starts and lengths stays inside both arrays
    // whatever splitEasyFields returns.
    const int fields = qMin(splitEasyFields(data, len, 40, starts, lengths), 40);
    *out = StimLine();
    for (int c = 0; c < channels && c < fields - 1; ++c)
        out->values[c] = qint32(parseEasyInteger(data + starts[c], lengths[c]));
    if (fields > 0)
        out->timeStamp = parseEasyUnsigned(data + starts[fields - 1], lengths[fields - 1]);
    return true;
}

// Replaces `target` by the contents of `staged` in one step (a small file such as a
// session ".info", written aside while the rest of a conversion was still running).
bool commitStaged(const QString &staged, const QString &target)
{
    QFile in(staged);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << staged;
        return false;
    }
    const QByteArray bytes = in.readAll();
    // QSaveFile writes to a temporary file and replaces `target` only on commit, so every failing
    // return leaves the old target untouched.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << target;
        return false;
    }
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

// Drops the extension: "/x/rec.easy" gives "/x/rec". A name with no dot after its last separator
// comes back unchanged.
QString FileReader::baseName(const QString &fileName)
{
    const int dot = lastDot(fileName);
    return dot >= 0 ? fileName.left(dot) : fileName;
}

// Returns the extension with its dot, such as ".info". Without such a dot the whole name comes
// back, and it then matches none of the extensions exportToFile compares against.
QString FileReader::extension(const QString &fileName)
{
    const int dot = lastDot(fileName);
    return dot >= 0 ? fileName.mid(dot) : fileName;
}

// ---------------------------------------------------------------------------------------
// Decision table

bool FileReader::exportRefused(const QString &target, int row)
{
    // The recording's own files (the open file, the session's ".info", its text and
    // stimulation files) are never a conversion's output.
    const QString r = baseName(_fileName);
    // The session ".info" and the ".stim" sharing the open file's base name always count as the
    // recording's own files.
    QStringList own{absolute(_fileName), absolute(r + QStringLiteral(".info")), absolute(r + QStringLiteral(".stim"))};
    // The ".easy" text counts as the recording's own for a text recording, or for an SD-card
    // session opened through its ".info".
    if (!_isBinaryFile && (!_isSDCardFile || _fileName.endsWith(QLatin1String(".info"))))
        own << absolute(r + QStringLiteral(".easy"));
    if (_isSDCardFile)
        own << absolute(_sdCardFileName);
    // These are the files each row writes. Rows 1, 4 and 7 also write a ".info" beside the target,
    // and row 1 with stimulation writes a ".stim" as well.
    QStringList outputs{absolute(target)};
    if (row == 1 || row == 4 || row == 7)
        outputs << absolute(baseName(target) + QStringLiteral(".info"));
    if (row == 1 && _hasStimulation)
        outputs << absolute(baseName(target) + QStringLiteral(".stim"));
    for (const QString &o : outputs) {
        // This is a plain string comparison of absolute paths, so it catches exact path matches
        // only.
        if (own.contains(o)) {
            qDebug() << "FileReader::exportToFile refused: would overwrite" << o;
            emit newMessage(5, QStringLiteral("Conversion is not possible: it would overwrite %1, a file of the "
                                              "recording itself.")
                                   .arg(QFileInfo(o).fileName()));
            return true;
        }
    }
    return false;
}

// Picks one row of the decision table from the target's extension and the kind of open recording,
// then refuses or runs that row. conversionFailed is emitted when the row failed or did not run,
// and conversionFinished is always emitted last.
void FileReader::exportToFile(QString target)
{
    const QString current = extension(_fileName);
    const QString t = extension(target);
    qDebug() << "FileReader::exportToFile" << target << "currentExtension" << current;
    const QString base = baseName(target);
    // `ok` is cleared when a conversion step fails; `ran` is cleared when the row performs no
    // conversion. Either one makes the export count as failed.
    bool ok = true;
    bool ran = true;
    auto failed = [&](const QString &what) {
        qDebug() << "FileReader::exportToFile failed:" << what;
        emit newMessage(5, QStringLiteral("The conversion to %1 failed: %2").arg(QFileInfo(target).fileName(), what));
    };

    // The row of the decision table.
    int row = 8;
    // The first matching test wins. An SD-card session opened by ".info" with a ".easy" target is
    // row 4 before row 7 is tested, so row 7 covers only a non-SD ".info" recording whose units
    // are "nV".
    if (t == QLatin1String(".easy") && _isBinaryFile)
        row = 1;
    else if (t == QLatin1String(".zvdf") && !_isBinaryFile && !_isSDCardFile)
        row = 2;
    else if (t == QLatin1String(".easy") && _isSDCardFile && current == QLatin1String(".sdeeg"))
        row = 3;
    else if (t == QLatin1String(".easy") && _isSDCardFile && current == QLatin1String(".info"))
        row = 4;
    else if (t == QLatin1String(".zvdf") && _isSDCardFile && current == QLatin1String(".info"))
        row = 5;
    else if (t == QLatin1String(".zvdf") && _isSDCardFile && current == QLatin1String(".sdeeg"))
        row = 6;
    else if (t == QLatin1String(".easy") && current == QLatin1String(".info") && _eegUnits == QLatin1String("nV"))
        row = 7;

    // Rows 6 and 8 write nothing, so they skip the overwrite check and go straight to their
    // messages.
    if (row != 6 && row != 8 && exportRefused(target, row)) {
        emit conversionFailed();
        emit conversionFinished();
        return;
    }

    switch (row) {
    case 1: {
        // The session information is written aside first and replaces a file of its name
        // only once the samples are written too, so a failure leaves that file as it was.
        QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.conversion-XXXXXX"));
        // The staged ".info" lives in the temporary folder, which QTemporaryDir deletes together
        // with its contents when this case ends.
        const QString staged = work.path() + QStringLiteral("/recording.info");
        const QString info = base + QStringLiteral(".info");
        // An invalid folder is tested first, so convertToInfo is never asked to write into a
        // folder that does not exist.
        if (!work.isValid() || !convertToInfo(staged)) {
            failed(QStringLiteral("the session information could not be written."));
            ok = false;
        } else if (!(_hasStimulation ? convertToEasyAndStimFromBinary(target, -1, -1)
                                     : convertToEasyFromBinary(target, -1, -1))) {
            failed(QStringLiteral("the samples could not be read or written."));
            ok = false;
        } else if (!commitStaged(staged, info)) {
            // No half conversion stays behind.
            QFile::remove(target);
            if (_hasStimulation)
                QFile::remove(base + QStringLiteral(".stim"));
            failed(QStringLiteral("the session information could not be written."));
            ok = false;
        }
        break;
    }
    case 2: {
        // The source is the ".easy" file that shares the open recording's base name, not the open
        // file itself.
        const QString error = convertTextToZvdfFile(target, baseName(_fileName) + QStringLiteral(".easy"));
        if (!error.isEmpty())
            failed(error), ok = false;
        break;
    }
    case 3:
        // This row writes no session information, only the text file.
        if (!convertToEasyFromSDCard(target))
            failed(QStringLiteral("the SD-card file could not be read or the text file written.")), ok = false;
        break;
    case 4: {
        // As in row 1: the session information is made first, aside, so that neither an
        // earlier text file nor an earlier ".info" of the target's name is lost when a
        // step fails.
        QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.conversion-XXXXXX"));
        const QString staged = work.path() + QStringLiteral("/recording.info");
        // The session information is made from the SD-card data before the text file, so a failure
        // at this step leaves any earlier target text file in place.
        if (!work.isValid() || !convertToInfoFromSDCard(staged)) {
            failed(QStringLiteral("the session information could not be written."));
            ok = false;
        } else if (!convertToEasyFromSDCard(target)) {
            failed(QStringLiteral("the SD-card file could not be read or the text file written."));
            ok = false;
        } else if (!commitStaged(staged, base + QStringLiteral(".info"))) {
            QFile::remove(target); // no half conversion stays behind
            failed(QStringLiteral("the session information could not be written."));
            ok = false;
        }
        break;
    }
    case 5: {
        // The text and session files in between live in a folder of their own, removed
        // at the end whatever happens.
        QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.conversion-XXXXXX"));
        // Both intermediate files share the base name "recording". The header step's error message
        // refers to the ".info" beside the text file, and here that is this freshly made one.
        const QString easy = work.path() + QStringLiteral("/recording.easy");
        const QString info = work.path() + QStringLiteral("/recording.info");
        // The checks short-circuit, so a failure stops at the first step that fails and the later
        // ones are not attempted.
        if (!work.isValid() || !convertToEasyFromSDCard(easy) || !convertToInfoFromSDCard(info)) {
            failed(QStringLiteral("the SD-card recording could not be converted."));
            ok = false;
        } else {
            const QString error = convertTextToZvdfFile(target, easy);
            if (!error.isEmpty())
                failed(error), ok = false;
        }
        break;
    }
    case 6:
        // Row 6 is never carried out; it only reports that the conversion is not possible.
        emit newMessage(5, QStringLiteral("Conversion is not possible."));
        ran = false;
        break;
    case 7:
        if (!createMicroVoltEasyFile(target))
            failed(QStringLiteral("the microvolt copy could not be written.")), ok = false;
        break;
    default:
        qDebug() << "Cannot perform conversion.";
        emit newMessage(5, QStringLiteral("Conversion from ") + current + QStringLiteral(" to ") + t
                               + QStringLiteral(" is not allowed."));
        ran = false;
        break;
    }
    // The opening note is repeated only after a conversion that ran and succeeded.
    if (!ok || !ran)
        emit conversionFailed();
    else
        repeatOpeningNote(); // what the copy holds that its session information did not give
    // Emitted on every path through the function, including the refusal above, and always after
    // conversionFailed.
    emit conversionFinished();
}

// A new, empty file beside `target` under a hidden name of its own, made the way any new
// file is made, so that it carries the usual permissions for new files once renamed; an
// empty name when the folder takes no new file.
static QString createPartFile(const QString &target)
{
    // The name has the form "<folder>/.<target name>.<random base-36 number>", so the part file is
    // hidden and sits in the same folder as the target.
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 64; ++attempt) {
        QFile part(stem + QString::number(QRandomGenerator::global()->generate(), 36));
        // NewOnly fails when the name already exists, so an existing file is never opened for
        // writing.
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return part.fileName();
        // A failed open with no file present means the folder refuses new files, so retrying is
        // pointless. A failed open over an existing file is a name collision and gets another
        // random name, for at most 64 tries.
        if (!part.exists())
            break;
    }
    return QString();
}

// Text recording to ZVDF: records and header into a part file in the target's folder,
// renamed to the target only when both are complete.
QString FileReader::convertTextToZvdfFile(const QString &target, const QString &easyFileName)
{
    // The part file sits in the target's folder, so the final rename stays within one folder.
    const QString partName = createPartFile(target);
    if (partName.isEmpty()) {
        qDebug() << "Error opening binary file" << target;
        return QStringLiteral("the ZVDF file cannot be created in its folder.");
    }
    bool keep = false;
    // Any early return removes the part file; only the successful path sets `keep` and leaves it
    // in place.
    const auto removePart = qScopeGuard([&] {
        if (!keep)
            QFile::remove(partName);
    });
    // The records are written first, then the header is made from the text file's session
    // information. Both steps write into the same part file.
    if (!convertToZvdf(partName, easyFileName))
        return QStringLiteral("the text recording could not be read or the samples written.");
    if (!convertToZvdfHeader(partName, easyFileName))
        return QStringLiteral("the header could not be made from the session information file %1.")
            .arg(QFileInfo(baseName(easyFileName) + QStringLiteral(".info")).fileName());
    // QFile::rename does not overwrite an existing file, so the earlier target is removed first.
    // If the rename then fails, the target is gone and the part file is removed by the guard.
    QFile::remove(target);
    if (!QFile::rename(partName, target)) {
        qDebug() << "FileReader::convertToZvdf cannot rename" << partName << "to" << target;
        return QStringLiteral("the ZVDF file cannot replace the earlier one.");
    }
    keep = true;
    return QString();
}

// ---------------------------------------------------------------------------------------
// Text to ZVDF records

bool FileReader::convertToZvdf(QString zvdfFileName, QString easyFileName)
{
    qDebug() << "FileReader::convertToZvdf" << easyFileName << zvdfFileName << _numOfSamples;
    QFile text(easyFileName);
    if (!text.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << easyFileName;
        return false;
    }
    QFile stim;
    EasyLineReader stimReader;
    StimLine stimLine;
    bool stimLeft = false;
    // Clamped so that no loop below indexes past the ChannelData::MaxChannels entries of a line.
    const int channels = qBound(0, _numOfChannels, int(ChannelData::MaxChannels));
    // The codes are voltages: a text recording in microvolts is taken to nanovolts first.
    const int nanovoltsPerUnit = sessioninfo::nanovoltsPerUnitOfTextRecording(easyFileName);
    // The stimulation file is the ".stim" beside the text file, and its first line is read ahead.
    // `stimLeft` becomes false as soon as a read fails, and from then on stimulation samples are
    // written as zeros.
    if (_hasStimulation) {
        stim.setFileName(baseName(easyFileName) + QStringLiteral(".stim"));
        if (!stim.open(QIODevice::ReadOnly)) {
            qDebug() << "Error opening file" << stim.fileName();
            return false;
        }
        stimReader.setDevice(&stim);
        stimLeft = readStimLine(stimReader, channels, &stimLine);
    }
    QFile out(zvdfFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Error opening binary file" << zvdfFileName;
        return false;
    }
    // The header area at the start is filled with zero bytes, so the records begin at
    // zvdfheader::CurrentDataStart.
    bool ok = out.write(QByteArray(int(zvdfheader::CurrentDataStart), '\0')) == zvdfheader::CurrentDataStart;

    EasyLineReader reader(&text);
    const char *data = nullptr;
    int len = 0;
    EasyLayout layout;
    quint64 firstLineTime = 0;
    // The first line fixes the column layout for every later line and gives the time at which the
    // EEG data starts. A layout that is not valid ends the conversion with false.
    bool haveLine = reader.readLine(&data, &len);
    if (haveLine && len > 0) {
        int starts[40], lengths[40];
        _numOfColumns = splitEasyFields(data, len, 40, starts, lengths);
        layout = easyLayoutForColumns(_numOfColumns);
        if (!layout.isValid()) {
            qDebug() << "FileReader::convertToZvdf refused: first line has" << _numOfColumns << "columns";
            out.close();
            return false;
        }
        firstLineTime = parseEasyLine(data, len, layout).timeStamp;
    }
    emit progress(0, true);

    QByteArray buffer;
    buffer.reserve(1 << 20);
    // One accelerometer field (three 16-bit axes, 6 bytes) is written on the first record and then
    // every fifth record. `countdown` runs 1, 5, 4, 3, 2, 1, so records 0, 5, 10 and so on carry
    // it. A null `axes` writes zeros.
    int countdown = 1;
    auto accelerometerField = [&](const qint32 *axes) {
        if (!_hasAccelerometer)
            return;
        if (countdown == 1) {
            for (int k = 0; k < 3; ++k) {
                uchar b[2];
                zvdf::writeInt16(b, axes ? axes[k] : 0);
                buffer.append(reinterpret_cast<const char *>(b), 2);
            }
            countdown = 5;
        } else {
            --countdown;
        }
    };
    // Each record carries two stimulation samples, each with one 24-bit value per channel. A new
    // ".stim" line is read after each sample, so the ".stim" file is consumed two lines per
    // record.
    auto stimulationSamples = [&]() {
        for (int s = 0; s < 2; ++s) {
            for (int c = 0; c < channels; ++c) {
                uchar b[3];
                zvdf::writeInt24(b, stimLeft ? stimLine.values[c] : 0);
                buffer.append(reinterpret_cast<const char *>(b), 3);
            }
            if (stimLeft)
                stimLeft = readStimLine(stimReader, channels, &stimLine);
        }
    };
    // A short write clears `ok`, which ends both record loops.
    auto flush = [&]() {
        if (!buffer.isEmpty() && out.write(buffer) != buffer.size())
            ok = false;
        buffer.clear();
    };

    // Lead-in: stimulation that started before the first EEG line. It ends when the
    // stimulation file does, too.
    if (_hasStimulation) {
        // Stimulation lines timed before the first EEG line each produce a record whose channels
        // are all FF FF FF, the pattern convertBinaryToEasy reads back as empty, together with a
        // zero marker. For example, a first line at 1000 and a stimulation line at 990 give 991 <
        // 1000, so a lead-in record is written.
        while (ok && stimLeft && stimLine.timeStamp + 1 < firstLineTime) {
            // Lead-in records pass through the accelerometer countdown like any other record, so
            // the every-fifth-record pattern holds across the whole file.
            accelerometerField(nullptr);
            for (int c = 0; c < channels; ++c)
                buffer.append("\xFF\xFF\xFF", 3);
            stimulationSamples();
            buffer.append(4, '\0');
            if (buffer.size() > (1 << 20))
                flush();
        }
    }

    // `k` counts every line read, skipped ones included, and serves only for progress reporting.
    qint64 k = 0;
    while (ok && haveLine) {
        const EasyLine line = parseEasyLine(data, len, layout);
        // An empty line ends the data even if more lines follow it.
        if (line.status == EasyLine::Empty)
            break;
        if (line.status == EasyLine::Ok) {
            accelerometerField(line.accelerometer);
            for (int c = 0; c < channels; ++c) {
                uchar b[3];
                // Each value is first taken to nanovolts using the unit factor of the text file,
                // then encoded as a 24-bit code.
                const qint32 nanovolts = easyValueToNanovolts(line.channels[c], nanovoltsPerUnit);
                zvdf::writeInt24(b, zvdf::nanovoltsToEegCode(nanovolts));
                buffer.append(reinterpret_cast<const char *>(b), 3);
            }
            if (_hasStimulation)
                stimulationSamples();
            uchar m[4];
            // The marker is stored as the absolute trigger capped at the largest qint32: a trigger
            // of -7 is stored as 7.
            zvdf::writeInt32(m, qint32(qMin<qint64>(std::llabs(line.trigger), std::numeric_limits<qint32>::max())));
            buffer.append(reinterpret_cast<const char *>(m), 4);
        } else {
            qDebug() << "FileReader::convertToZvdf incomplete line skipped" << k;
        }
        // Progress is reported every 1000 lines, and only when the expected sample count is known,
        // which also prevents a division by zero.
        if (k % 1000 == 0 && _numOfSamples > 0) {
            const int percent = int(k * 100 / _numOfSamples);
            emit progress(percent);
            qDebug() << "progress" << k << _numOfSamples << percent;
        }
        ++k;
        // The buffer is written out once it passes 1 MiB, which bounds memory use on long
        // recordings.
        if (buffer.size() > (1 << 20))
            flush();
        haveLine = reader.readLine(&data, &len);
    }
    flush();
    ok = ok && out.flush();
    out.close();
    emit progress(100);
    if (!ok)
        qDebug() << "FileReader::convertToZvdf write failed" << zvdfFileName;
    // On failure the partly written file stays where it is, and the caller decides whether to
    // remove it.
    return ok;
}

// ---------------------------------------------------------------------------------------
// ZVDF records to text

bool FileReader::convertToEasyFromBinary(QString easyFileName, int fromSecond, int toSecond)
{
    qDebug() << "FileReader::convertToEasyFromBinary" << _fileName << easyFileName;
    return convertBinaryToEasy(easyFileName, fromSecond, toSecond, false);
}

bool FileReader::convertToEasyAndStimFromBinary(QString easyFileName, int fromSecond, int toSecond)
{
    qDebug() << "FileReader::convertToEasyAndStimFromBinary" << _fileName << easyFileName;
    return convertBinaryToEasy(easyFileName, fromSecond, toSecond, true);
}

bool FileReader::convertBinaryToEasy(const QString &easyFileName, int fromSecond, int toSecond, bool withStimulation,
                                     int keepEvery)
{
    // Reads the open ZVDF file record by record and writes text lines, plus ".stim" lines when
    // asked. A range starts at `fromSecond`, and `keepEvery` keeps one data line in every
    // `keepEvery`.
    QFile in(_fileName);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening zvdf file" << _fileName;
        return false;
    }
    // The sampling rate sets both the seek offset and the record count, so a rate of zero or less
    // is refused.
    if (_samplingRate <= 0) {
        qDebug() << "FileReader::convertToEasyFromBinary no valid sampling rate";
        return false;
    }
    // Both outputs are QSaveFiles, so neither an earlier text file nor an earlier ".stim" is
    // replaced until its commit.
    QSaveFile easy(easyFileName);
    if (!easy.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << easyFileName;
        return false;
    }
    QSaveFile stim(baseName(easyFileName) + QStringLiteral(".stim"));
    if (withStimulation && !stim.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << stim.fileName();
        easy.cancelWriting();
        return false;
    }

    zvdf::RecordLayout layout;
    // Records after the current data start use 16-bit accelerometer axes and a 32-bit marker. Any
    // other data start is read with 24-bit axes and a one-byte marker.
    layout.current = binaryDataStart() == zvdfheader::CurrentDataStart;
    layout.channels = _numOfChannels;
    layout.accelerometer = _hasAccelerometer;
    layout.stimulation = withStimulation;
    // For example, fromSecond 10, toSecond 20 at 250 Hz start at record 2500, seek 10 seconds'
    // worth of bytes past the data start, and read (20 − 10) × 250 = 2500 records. fromSecond -1,
    // toSecond 20 starts at record 0 and reads 5000 records.
    const bool range = fromSecond >= 1 || toSecond >= 1;
    const qint64 first = fromSecond >= 1 ? fromSecond : 0;
    qint64 recordNumber = first * _samplingRate;
    in.seek(binaryDataStart() + first * layout.bytesPerSecond(_samplingRate));
    // The whole recording: every complete record; a range: its records, up to the end.
    const qint64 count = range ? qMax<qint64>(0, qint64(toSecond) - first) * _samplingRate
                               : std::numeric_limits<qint64>::max();
    const quint64 step = quint64(sampleStepMs());
    // A range keeps the time it was cut from.
    quint64 lineTime = _firstTimeStamp + quint64(first) * 1000u;
    quint64 stimTime = _firstStimTimeStamp + quint64(first) * 1000u;
    qint32 axes[3] = {0, 0, 0};
    // Without stimulation every record gives a text line. With stimulation, text lines begin only
    // at the first record with a channel that is not FF FF FF, so lead-in records give ".stim"
    // lines only.
    bool dataSeen = !withStimulation;
    qint64 dataLines = 0; // text lines the records gave, of which one in keepEvery is written
    // A `keepEvery` of zero or less behaves as 1, so every data line is kept.
    keepEvery = qMax(1, keepEvery);
    qint32 values[ChannelData::MaxChannels];
    const int channels = qBound(0, _numOfChannels, int(ChannelData::MaxChannels));

    QByteArray record;
    QByteArray lines, stimLines;
    bool ok = true;
    for (qint64 n = 0; n < count && ok; ++n, ++recordNumber) {
        // The record size depends on the record number, because only some records carry the
        // accelerometer field.
        const int size = layout.recordSize(recordNumber);
        record.resize(size);
        // A short read, including the end of the file, stops the loop. What was gathered up to
        // that point is still written and committed.
        if (in.read(record.data(), size) != size)
            break; // the end of the data: no record is invented
        const uchar *p = reinterpret_cast<const uchar *>(record.constData());
        if (layout.accelerometer && zvdf::RecordLayout::hasAccelerometerField(recordNumber)) {
            for (int k = 0; k < 3; ++k)
                axes[k] = layout.current ? zvdf::readInt16(p + 2 * k) : zvdf::readInt24(p + 3 * k);
            p += layout.accelerometerBytes();
        }
        // The loop advances through every stored channel so that `p` stays aligned, but it keeps
        // values only for the first `channels`.
        for (int c = 0; c < _numOfChannels; ++c, p += 3) {
            const qint32 code = zvdf::readInt24(p);
            const bool empty = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            if (!empty)
                dataSeen = true;
            if (c < channels)
                values[c] = withStimulation && empty ? EasyAbsentValue : zvdf::eegCodeToNanovolts(code);
        }
        if (withStimulation) {
            for (int s = 0; s < 2; ++s) {
                for (int c = 0; c < _numOfChannels; ++c, p += 3) {
                    if (c < channels) {
                        stimLines += QByteArray::number(zvdf::readInt24(p));
                        stimLines += '\t';
                    }
                }
                // Each stimulation sample ends with its own time, which grows by one per sample,
                // that is, two per record.
                stimLines += QByteArray::number(stimTime) + '\n';
                ++stimTime;
            }
        }
        const qint32 marker = layout.current ? zvdf::readInt32(p) : qint32(*p);
        if (withStimulation && marker > 0)
            qDebug() << "There's a trigger " << marker << " at iteration " << n;
        if (dataSeen) {
            if (dataLines++ % keepEvery == 0)
                appendEasyLine(lines, values, channels, 0xFFFFFFFFu, _hasAccelerometer ? axes : nullptr, nullptr,
                               marker, lineTime);
            lineTime += step;
        }
        // Each output is written out once it passes 1 MiB. The assignment here and the `ok &&` on
        // the next write make any short write stop the loop.
        if (lines.size() > (1 << 20)) {
            ok = easy.write(lines) == lines.size();
            lines.clear();
        }
        if (stimLines.size() > (1 << 20)) {
            ok = ok && stim.write(stimLines) == stimLines.size();
            stimLines.clear();
        }
    }
    ok = ok && easy.write(lines) == lines.size();
    if (withStimulation)
        ok = ok && stim.write(stimLines) == stimLines.size();
    // Both files are cancelled, so no partial output replaces an earlier file.
    if (!ok) {
        easy.cancelWriting();
        if (withStimulation)
            stim.cancelWriting();
        qDebug() << "FileReader::convertToEasyFromBinary write failed" << easyFileName;
        return false;
    }
    // The ".stim" file is committed first. If that commit fails, the text file is never committed,
    // and QSaveFile discards it when it goes out of scope.
    if (withStimulation && !stim.commit())
        return false;
    return easy.commit();
}
