// FileReader: conversions between the session information file (".info") and the
// ZVDF header: convertToZvdfHeader, convertToInfo and convertToInfoFromSDCard.

#include "filereader.h"

#include "sessioninfo.h"
#include "zvdfheader.h"

#include <QDebug>
#include <QDomDocument>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamReader>

namespace {

// Lines of a Latin-1 text file, LF or CR LF, with a one-line look-ahead.
class LineSource
{
public:
    // The stream decodes every byte as ISO-8859-1, one character per byte, so text read here and
    // written back through infoLine's toLatin1 keeps its original bytes.
    explicit LineSource(QIODevice *device) : _stream(device) { _stream.setCodec("ISO-8859-1"); }
    bool atEnd() const { return _stream.atEnd(); }
    // Returns false with an empty line once the stream is exhausted, so a caller that ignores the
    // result still gets an empty string. QTextStream::readLine strips the LF or CR LF ending.
    bool next(QString &line)
    {
        if (_stream.atEnd()) {
            line.clear();
            return false;
        }
        line = _stream.readLine();
        return true;
    }

private:
    QTextStream _stream;
};

// What follows the first ":" of a line and the one character after it.
QString firstValue(const QString &line)
{
    // Skips the colon and the space after it, so "Device class: X" gives "X". With no colon,
    // indexOf gives -1 and the result starts at the line's second character.
    return line.mid(line.indexOf(QLatin1Char(':')) + 2);
}

// Count and percentage of a packets line: "...: 12(0.50%)" gives "12" and "0.50".
void packetsParts(const QString &line, QString *count, QString *percentage)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    const int open = line.indexOf(QLatin1Char('('));
    // With no "(", everything after ": " is the count and the percentage is empty.
    if (open < 0) {
        *count = line.mid(colon + 2);
        percentage->clear();
        return;
    }
    *count = line.mid(colon + 2, qMax(0, open - colon - 2));
    // In "lost: 12(0.50%)" the colon is at 4, "(" at 8 and ")" at 14. The count is mid(6, 2),
    // "12", and the percentage is mid(9, 4), "0.50", without the "%". With no ")", the percentage
    // runs to the end of the line.
    const int close = line.indexOf(QLatin1Char(')'), open);
    *percentage = close < 0 ? line.mid(open + 1) : line.mid(open + 1, qMax(0, close - open - 2));
}

// Empty text is rejected. Only ASCII 0-9 pass, because QChar::isDigit also accepts digits of other
// scripts and the code-point test removes those.
bool isDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return false;
    return true;
}

} // namespace

// Builds a SessionData XML header from the ".info" beside textFileName and from the values the
// recording was opened with, and writes it over the start of zvdfFileName. It returns false when
// the info file cannot be opened, when the header reaches OpeningWindow bytes, or when the ZVDF
// file cannot be opened or written.
bool FileReader::convertToZvdfHeader(QString zvdfFileName, QString textFileName)
{
    qDebug() << "FileReader::convertToZvdfHeader" << textFileName << zvdfFileName;
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("SessionData"));
    doc.appendChild(root);
    // Creates a child element holding one text node and returns it, so the nested sections
    // (montage, triggers, stimulation channels) can add their own children under it.
    auto add = [&](QDomElement parent, const QString &tag, const QString &text) {
        QDomElement e = doc.createElement(tag);
        e.appendChild(doc.createTextNode(text));
        parent.appendChild(e);
        return e;
    };

    // Read through a file of its own: the member stays on the session file the
    // recording was opened with, which later conversions read again.
    // Only the extension changes: a folder name holding ".easy" stays as it is.
    const QString infoName = baseName(textFileName) + QStringLiteral(".info");
    QFile infoFile(infoName);
    if (!infoFile.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << infoName;
        return false;
    }

    // These elements always come first, ahead of anything read from the info file. The stimulation
    // start is added only when the recording has stimulation.
    add(root, QStringLiteral("ZVDFversion"), QStringLiteral("1.2"));
    add(root, QStringLiteral("StartDateEEG"), QString::number(_firstTimeStamp));
    if (_hasStimulation)
        add(root, QStringLiteral("StartDateStimulation"), QString::number(_firstStimTimeStamp));

    struct Simple
    {
        const char *key;
        const char *tag;
        bool cutSamples; // drop " Samples/second"
    };
    // Keys are matched with startsWith, so each key is a line prefix. Each table is tried at a
    // fixed point in the else-if chain below, and within a table the first matching entry wins.
    static const Simple simple[] = {
        {"Device class", "DeviceClass", false},
        {"Device MAC", "DeviceMAC", false},
        {"Veyra version", "VeyraVersion", false},
        {"Operative system", "OSVersion", false},
        {"Firmware version", "FirmwareVersion", false},
        {"Line filter status", "LineFilterStatus", false},
        {"Additional channel status:", "AdditionalChannelStatus", false},
        {"EOG correction status:", "EOGCorrectionStatus", false},
    };
    static const Simple later[] = {
        {"Number of EEG channels", "NumberOfEEGChannels", false},
        {"Number of records of EEG", "NumberOfRecordsOfEEG", false},
    };
    static const Simple tail[] = {
        {"Number of channels of Accelerometer", "NumberOfChannelsOfAccelerometer", false},
        {"Accelerometer sampling rate", "AccelerometerSamplingRate", true},
        {"Accelerometer units", "AccelerometerUnits", false},
    };
    static const Simple stim[] = {
        {"Protocol selected:", "ProtocolSelected", false},
        {"Stimulation sampling rate:", "StimulationSamplingRate", true},
        {"Stimulation units:", "StimulationUnits", false},
        {"Ramp up duration (s):", "RampUpDuration", false},
        {"Ramp down duration (s):", "RampDownDuration", false},
        {"Sham ramp duration", "ShamRampDuration", false},
        {"Stimulation duration (s):", "StimulationDuration", false},
    };
    // For "Accelerometer sampling rate: 100 Samples/second", chop(15) removes the 15 characters of
    // " Samples/second". firstValue then gives "100".
    auto valueOf = [](const QString &line, bool cut) {
        QString l = line;
        if (cut)
            l.chop(15);
        return firstValue(l);
    };
    // Adds one element for the first key that matches and returns true, which ends the else-if
    // chain for that line.
    auto matchTable = [&](const QString &line, const Simple *table, int n) {
        for (int k = 0; k < n; ++k) {
            if (line.startsWith(QLatin1String(table[k].key))) {
                add(root, QString::fromLatin1(table[k].tag), valueOf(line, table[k].cutSamples));
                return true;
            }
        }
        return false;
    };

    // The channel count and the rate are those the recording was opened with (which its
    // session information may not give, or its timestamps contradicted); so are the record
    // count and the accelerometer, which the records hold, where it does not give them.
    bool haveChannels = false;
    bool haveRate = false;
    bool haveRecords = false;
    bool haveAccelerometer = false;
    LineSource lines(&infoFile);
    QString line;
    // haveLine says whether `line` holds a line not yet handled. Most branches fall to the read at
    // the loop bottom, but the stimulation branch hands back the line it read ahead instead.
    bool haveLine = lines.next(line);
    while (haveLine) {
        // The empty body is deliberate: matchTable has already added the element, and returning
        // true only stops the chain.
        if (matchTable(line, simple, int(std::size(simple)))) {
        } else if (line.startsWith(QLatin1String("Total number of channels:"))) {
            // The value written is _numOfChannels, not the number on the line.
            add(root, QStringLiteral("TotalNumberOfChannels"), QString::number(_numOfChannels));
            haveChannels = true;
        } else if (matchTable(line, later, int(std::size(later)))) {
            // Only the record count sets haveRecords; "Number of EEG channels", from the same
            // table, does not.
            haveRecords = haveRecords || line.startsWith(QLatin1String("Number of records of EEG"));
        } else if (line.startsWith(QLatin1String("Number of packets lost"))) {
            QString count, percentage;
            // "Number of packets lost: 12(0.50%)" adds NumberOfPacketsLost "12" and
            // PercentageOfPacketsLost "0.50". convertToInfo joins that pair back into one line.
            packetsParts(line, &count, &percentage);
            add(root, QStringLiteral("NumberOfPacketsLost"), count);
            add(root, QStringLiteral("PercentageOfPacketsLost"), percentage);
        } else if (line.startsWith(QLatin1String("Number of packets with overflow"))) {
            QString count, percentage;
            packetsParts(line, &count, &percentage);
            add(root, QStringLiteral("NumberOfPacketsOverflow"), count);
            add(root, QStringLiteral("PercentageOfPacketsOverflow"), percentage);
        } else if (line.startsWith(QLatin1String("EEG sampling rate"))) {
            add(root, QStringLiteral("EEGSamplingRate"), QString::number(_samplingRate));
            haveRate = true;
        } else if (line.startsWith(QLatin1String("EEG units"))) {
            // The records hold EEG codes, which read back as nanovolts whatever unit the
            // text recording was in (its values are converted on the way).
            add(root, QStringLiteral("EEGUnits"), QStringLiteral("nV"));
        } else if (line.startsWith(QLatin1String("EEG montage"))) {
            QDomElement montage = doc.createElement(QStringLiteral("EEGMontage"));
            root.appendChild(montage);
            // The next n lines are taken as the montage whatever they hold, n being the channel
            // count clamped to 0..MaxChannels. Lines past the end of the file give empty values.
            const int n = qBound(0, _numOfChannels, int(ChannelData::MaxChannels));
            for (int c = 1; c <= n; ++c) {
                QString l;
                lines.next(l);
                add(montage, QStringLiteral("Channel") + QString::number(c), sessioninfo::lineValue(l));
            }
        } else if (line.startsWith(QLatin1String("Trigger information"))) {
            QDomElement info = doc.createElement(QStringLiteral("TriggerInformation"));
            root.appendChild(info);
            QString l;
            // The heading row is discarded. Rows are then taken while they are non-empty and start
            // with a tab.
            lines.next(l); // table heading
            haveLine = lines.next(l);
            while (haveLine && !l.isEmpty() && l.startsWith(QLatin1Char('\t'))) {
                // SkipEmptyParts drops the leading tab, so "\t12\tStart" gives ["12","Start"] and
                // the element Trigger12 with text "Start". A row with any other part count keeps
                // an empty description.
                const QStringList parts = l.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
                // The code becomes part of an element name: only a decimal code can.
                if (!parts.isEmpty() && isDecimal(parts.at(0)))
                    add(info, QStringLiteral("Trigger") + parts.at(0), parts.size() == 2 ? parts.at(1) : QString());
                else
                    qDebug() << "FileReader::convertToZvdfHeader trigger row skipped" << l;
                haveLine = lines.next(l);
            }
            // The line that ended the table is not tested against the keys.
        } else if (line.startsWith(QLatin1String("User notes"))) {
            // Every line after "User notes" up to the end of the file is a note, joined by LF. The
            // break ends the scan because no lines remain.
            QStringList notes;
            QString l;
            while (lines.next(l))
                notes << l;
            add(root, QStringLiteral("UserNotes"), notes.join(QLatin1Char('\n')));
            break;
        } else if (matchTable(line, tail, int(std::size(tail)))) {
            // Only the accelerometer channel count sets haveAccelerometer.
            haveAccelerometer = haveAccelerometer || line.startsWith(QLatin1String("Number of channels of Accelerometer"));
        } else if (_hasStimulation && line.startsWith(QLatin1String("Number of records of Stimulation:"))) {
            // Without stimulation this line matches none of the later branches and is dropped.
            add(root, QStringLiteral("NumberOfRecordsOfStimulation"), firstValue(line));
        } else if (matchTable(line, stim, int(std::size(stim)))) {
        } else if (line.startsWith(QLatin1String("tRNS Filter None"))) {
            // The four filter lines become the codes 0 to 3, which convertToInfo turns back into
            // the same line names.
            add(root, QStringLiteral("tRNSFilter"), QStringLiteral("0"));
        } else if (line.startsWith(QLatin1String("tRNS Filter Low"))) {
            add(root, QStringLiteral("tRNSFilter"), QStringLiteral("1"));
        } else if (line.startsWith(QLatin1String("tRNS Filter Band"))) {
            add(root, QStringLiteral("tRNSFilter"), QStringLiteral("2"));
        } else if (line.startsWith(QLatin1String("tRNS Filter High"))) {
            add(root, QStringLiteral("tRNSFilter"), QStringLiteral("3"));
        } else if (line.startsWith(QLatin1String("Fc1 tRNS Filter (Hz):"))) {
            add(root, QStringLiteral("Fc1tRNSFiltering"), firstValue(line));
        } else if (line.startsWith(QLatin1String("Fc2 tRNS Filter (Hz):"))) {
            add(root, QStringLiteral("Fc2tRNSFiltering"), firstValue(line));
        } else if (line.startsWith(QLatin1String("Stimulation parameters"))) {
            QDomElement params = doc.createElement(QStringLiteral("StimulationParameters"));
            root.appendChild(params);
            // Each pair is a line prefix inside a channel block and the element it becomes. Lines
            // in a block that match no prefix are dropped.
            static const char *const keys[][2] = {
                {"\t\tPosition", "Position"}, {"\t\tType", "Type"},     {"\t\tAtdcs", "tAtdcs"},
                {"\t\tAtacs", "tAtacs"},     {"\t\tFtacs", "tFtacs"}, {"\t\tPtacs", "tPtacs"},
                {"\t\tAtrns", "tAtrns"},
            };
            // Eight channel elements, each from its block: a "\tChannel" heading and the
            // "\t\t" value lines under it. The first line after the blocks goes back to
            // the key scan, so the sections that follow (markers, notes) are converted too.
            QString l;
            bool have = lines.next(l);
            // All eight channel elements are created even when blocks are missing. Because `l` is
            // not advanced on a line that is not a "\tChannel" heading, that channel and every
            // later one stay empty.
            for (int n = 1; n <= 8; ++n) {
                QDomElement channel = doc.createElement(QStringLiteral("Channel") + QString::number(n));
                params.appendChild(channel);
                if (!have || !l.startsWith(QLatin1String("\tChannel")))
                    continue;
                have = lines.next(l);
                while (have && l.startsWith(QLatin1String("\t\t"))) {
                    for (const auto &k : keys) {
                        if (l.startsWith(QLatin1String(k[0]))) {
                            add(channel, QString::fromLatin1(k[1]), sessioninfo::lineValue(l));
                            break;
                        }
                    }
                    have = lines.next(l);
                }
            }
            // The line that ended the blocks is already in hand, so the scan resumes with it and
            // skips the read at the loop bottom.
            line = l;
            haveLine = have;
            continue;
        }
        haveLine = lines.next(line);
    }
    infoFile.close();
    // Elements the file did not give are appended after the rest, taken from the opened recording.
    // The accelerometer count defaults to three.
    if (!haveChannels)
        add(root, QStringLiteral("TotalNumberOfChannels"), QString::number(_numOfChannels));
    if (!haveRate)
        add(root, QStringLiteral("EEGSamplingRate"), QString::number(_samplingRate));
    if (!haveRecords)
        add(root, QStringLiteral("NumberOfRecordsOfEEG"), QString::number(_numOfSamples));
    if (_hasAccelerometer && !haveAccelerometer)
        add(root, QStringLiteral("NumberOfChannelsOfAccelerometer"), QStringLiteral("3"));

    const QByteArray header = doc.toString(1).toUtf8();
    // The header must be strictly smaller than OpeningWindow. The check runs before the file is
    // opened, so an oversized header leaves the file untouched.
    if (header.size() >= zvdfheader::OpeningWindow) {
        qDebug() << "FileReader::convertToZvdfHeader header of" << header.size()
                 << "bytes does not fit the header area; nothing written";
        return false;
    }
    QFile zvdf(zvdfFileName);
    // ReadWrite creates a missing file and does not truncate an existing one. The header
    // overwrites the first bytes in place, and the bytes beyond its length are not touched.
    if (!zvdf.open(QIODevice::ReadWrite)) {
        qDebug() << "Error opening xml file" << zvdfFileName;
        return false;
    }
    const bool ok = zvdf.seek(0) && zvdf.write(header) == header.size();
    zvdf.close();
    if (!ok)
        qDebug() << "FileReader::convertToZvdfHeader write failed" << zvdfFileName;
    return ok;
}

namespace {

// Parses as much of `text` as is well-formed into `doc`: on an error the complete
// elements read before it stay, so a header cut by its window still gives them.
bool parsePartial(const QString &text, QDomDocument &doc, QString *error)
{
    // The tree is built token by token, so elements that closed before the reader hits an error
    // are already in doc when it stops.
    QXmlStreamReader xml(text);
    // Element names are taken as written, prefixes included, through qualifiedName.
    xml.setNamespaceProcessing(false);
    QVector<QDomElement> open; // the elements not yet closed, innermost last
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            QDomElement e = doc.createElement(xml.qualifiedName().toString());
            if (open.isEmpty())
                doc.appendChild(e);
            else
                open.last().appendChild(e);
            open.append(e);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.isEmpty())
                open.removeLast();
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            if (!open.isEmpty())
                open.last().appendChild(doc.createTextNode(xml.text().toString()));
        }
    }
    // For a cut inside <SessionData><EEGMontage><Channel3>, open holds those three elements.
    // EEGMontage is removed from the root together with the channels it already had, while the
    // root stays.
    if (xml.hasError()) {
        // An element the cut left unfinished is not taken: only complete elements are.
        if (open.size() >= 2)
            open.first().removeChild(open.at(1));
        *error = QStringLiteral("%1 line %2 column %3").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber());
        // The result is false, but doc keeps what was read; convertToInfo logs the error and
        // converts the rest.
        return false;
    }
    return true;
}

QByteArray infoLine(const QString &text)
{
    // Every line gets CR LF, whatever ending its source had. Characters outside Latin-1 cannot
    // survive toLatin1.
    return text.toLatin1() + "\r\n";
}

// Writes `bytes` as the whole of `target`, replacing it only once all is written.
bool writeWholeFile(const QString &target, const QByteArray &bytes, const char *who)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << target;
        return false;
    }
    // A failed write is caught by commit(): QSaveFile records write errors and then refuses to
    // commit, leaving target as it was.
    file.write(bytes);
    if (!file.commit()) {
        qDebug() << who << "write failed" << target;
        return false;
    }
    return true;
}

// A header element written to ".info" as one keyed line: prefix, the element's text,
// suffix.
struct InfoKey
{
    const char *tag;
    // prefix carries the key with its ": " separator. suffix restores a unit the header value
    // leaves out, for example " Hz" in "Line filter status: 50 Hz".
    const char *prefix;
    const char *suffix;
};

// Each header element here becomes one line of text. The output order follows the order of the
// header's elements, not this table.
const InfoKey flatKeys[] = {
    {"DeviceClass", "Device class: ", ""},
    {"DeviceMAC", "Device MAC: ", ""},
    {"VeyraVersion", "Veyra version: ", ""},
    {"OSVersion", "Operative system: ", ""},
    {"FirmwareVersion", "Firmware version: ", ""},
    {"LineFilterStatus", "Line filter status: ", " Hz"},
    {"AdditionalChannelStatus", "Additional channel status: ", ""},
    {"EOGCorrectionStatus", "EOG correction status: ", ""},
    {"TotalNumberOfChannels", "Total number of channels: ", ""},
    {"NumberOfEEGChannels", "Number of EEG channels: ", ""},
    {"NumberOfRecordsOfEEG", "Number of records of EEG: ", ""},
    {"EEGSamplingRate", "EEG sampling rate: ", " Samples/second"},
    {"EEGUnits", "EEG units: ", ""},
    {"NumberOfChannelsOfAccelerometer", "Number of channels of Accelerometer: ", ""},
    {"AccelerometerSamplingRate", "Accelerometer sampling rate: ", " Samples/second"},
    {"ProtocolSelected", "Protocol selected: ", ""},
    {"StimulationUnits", "Stimulation units: ", ""},
    {"ShamRampDuration", "Sham ramp duration (s): ", ""},
    {"StimulationDuration", "Stimulation duration (s): ", ""},
    {"Fc1tRNSFiltering", "Fc1 tRNS Filter (Hz): ", ""},
    {"Fc2tRNSFiltering", "Fc2 tRNS Filter (Hz): ", ""},
    {"TypeOfStimulation", "Type of stimulation: ", ""},
};

// The children of a channel element under StimulationParameters.
const InfoKey channelKeys[] = {
    {"Position", "\t\tPosition: ", ""},
    {"Type", "\t\tType: ", ""},
    {"tAtdcs", "\t\tAtdcs (uA): ", ""},
    {"tAtacs", "\t\tAtacs (uA): ", ""},
    {"tFtacs", "\t\tFtacs (Hz): ", ""},
    {"tPtacs", "\t\tPtacs (\xC2\xBA): ", ""}, // Latin-1 characters, written as the bytes C2 BA
    {"tAtrns", "\t\tAtrns (uA): ", ""},
    {"Amplitude", "\t\tAmplitude (uA): ", ""},
    {"Offset", "\t\tOffset (uA): ", ""},
    {"Frequency", "\t\tFrequency (Hz): ", ""},
    {"PercentageReturn", "\t\tPercentage return: ", "%"},
};

// Linear search for an exact tag, returning the first match. nullptr means the tag is absent, and
// the caller's else-if chain goes on.
const InfoKey *infoKeyOf(const QString &tag, const InfoKey *table, int n)
{
    for (int k = 0; k < n; ++k)
        if (tag == QLatin1String(table[k].tag))
            return &table[k];
    return nullptr;
}

} // namespace

// Writes ".info" text for the open ZVDF recording from its XML header, one section per top-level
// element in header order. Target is replaced only once all of it is written. Returns false when
// the ZVDF file cannot be opened or target cannot be written; a header that fails to parse still
// yields its complete elements.
bool FileReader::convertToInfo(QString target)
{
    qDebug() << "FileReader::convertToInfo" << _fileName << target;
    QFile source(_fileName);
    if (!source.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening zvdf file" << _fileName;
        return false;
    }
    // Only the first ConversionWindow bytes of the file are read for the header.
    const QString text = zvdfheader::normalise(zvdfheader::textOfWindow(source.read(zvdfheader::ConversionWindow)));
    source.close();

    QDomDocument doc;
    QString error;
    if (!parsePartial(text, doc, &error))
        qDebug() << "FileReader::convertToInfo --> error loading XML" << error;

    QByteArray out;
    QString lost, overflow;
    // A tag that no branch knows writes nothing.
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        const QString t = e.text();
        if (tag == QLatin1String("EEGUnits")) {
            // The samples of ZVDF records convert to nanovolts, whatever the header says.
            out += infoLine(QStringLiteral("EEG units: nV"));
        } else if (const InfoKey *key = infoKeyOf(tag, flatKeys, int(std::size(flatKeys)))) {
            out += infoLine(QLatin1String(key->prefix) + t + QLatin1String(key->suffix));
        } else if (tag == QLatin1String("StartDateEEG")) {
            // The timestamp is trimmed and read as unsigned 64-bit, so text that is not a number
            // comes out as "0".
            out += infoLine(QStringLiteral("StartDate (first EEG timestamp): ") + QString::number(t.trimmed().toULongLong()));
        } else if (tag == QLatin1String("StartDateStimulation")) {
            out += infoLine(QStringLiteral("StartDate (first STIM timestamp): ") + QString::number(t.trimmed().toULongLong()));
        } else if (tag == QLatin1String("NumberOfPacketsLost")) {
            // The count is held until its percentage element arrives, and the line is written
            // then: 12 and 0.50 give "Number of packets lost: 12(0.50%)". A percentage with no
            // count before it writes an empty count.
            lost = t;
        } else if (tag == QLatin1String("PercentageOfPacketsLost")) {
            out += infoLine(QStringLiteral("Number of packets lost: ") + lost + QStringLiteral("(") + t + QStringLiteral("%)"));
        } else if (tag == QLatin1String("NumberOfPacketsOverflow")) {
            overflow = t;
        } else if (tag == QLatin1String("PercentageOfPacketsOverflow")) {
            out += infoLine(QStringLiteral("Number of packets with overflow: ") + overflow + QStringLiteral("(") + t
                            + QStringLiteral("%)"));
        } else if (tag == QLatin1String("EEGMontage")) {
            out += infoLine(QStringLiteral("EEG montage:"));
            const QDomNodeList children = e.childNodes();
            // One line is written per channel, n being _numOfChannels clamped to 0..MaxChannels. A
            // missing child gives a line such as "\tChannel 7: " with nothing after it.
            const int n = qBound(0, _numOfChannels, int(ChannelData::MaxChannels));
            for (int i = 1; i <= n; ++i)
                out += infoLine(QStringLiteral("\tChannel ") + QString::number(i) + QStringLiteral(": ")
                                + (i - 1 < children.size() ? children.at(i - 1).toElement().text() : QString()));
        } else if (tag == QLatin1String("TriggerInformation")) {
            out += infoLine(QString());
            out += infoLine(QStringLiteral("Trigger information:"));
            out += infoLine(QStringLiteral("\tCode\tDescription"));
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                // "Trigger12" loses "Trigger" and becomes 12. A name that is not a number after
                // the removal writes 0.
                QString code = c.tagName();
                code.remove(QLatin1String("Trigger"));
                out += infoLine(QStringLiteral("\t") + QString::number(code.toInt()) + QStringLiteral("\t") + c.text());
            }
        } else if (tag == QLatin1String("AccelerometerUnits")) {
            out += infoLine(QStringLiteral("Accelerometer units: ") + t);
            // A blank line follows the accelerometer units.
            out += infoLine(QString());
        } else if (tag == QLatin1String("UserNotes")) {
            out += infoLine(QStringLiteral("User notes:"));
            // The notes go out as one infoLine: their inner LFs stay as they are, and only the
            // final line ends in CR LF.
            out += infoLine(t);
        } else if (tag == QLatin1String("NumberOfRecordsOfStimulation")) {
            // Counts, among the first _numOfChannels entries of _stimulationParameters, those
            // whose role is 2.
            int stimulating = 0;
            for (int i = 0; i < _numOfChannels && i < _stimulationParameters.size(); ++i)
                if (_stimulationParameters.at(i).role == 2)
                    ++stimulating;
            out += infoLine(QString());
            out += infoLine(QStringLiteral("Number of stimulation channels: ") + QString::number(stimulating));
            out += infoLine(QStringLiteral("Number of records of Stimulation: ") + t);
        } else if (tag == QLatin1String("StimulationSamplingRate")) {
            // This value and the ramp durations are re-read as integers, so text that is not a
            // whole number becomes 0.
            out += infoLine(QStringLiteral("Stimulation sampling rate: ") + QString::number(t.trimmed().toInt())
                            + QStringLiteral(" Samples/second"));
        } else if (tag == QLatin1String("RampUpDuration")) {
            out += infoLine(QStringLiteral("Ramp up duration (s): ") + QString::number(t.trimmed().toInt()));
        } else if (tag == QLatin1String("RampDownDuration")) {
            out += infoLine(QStringLiteral("Ramp down duration (s): ") + QString::number(t.trimmed().toInt()));
        } else if (tag == QLatin1String("tRNSFilter")) {
            static const char *const names[] = {"tRNS Filter None ", "tRNS Filter Low ", "tRNS Filter Band ",
                                                "tRNS Filter High "};
            static const char *const words[] = {"NONE", "LOWPASS", "BANDPASS", "HIGHPASS"};
            // Accepts either the code or the word: "2" and "BANDPASS" both give "tRNS Filter Band
            // ". convertToZvdfHeader matches these lines by prefix, so the trailing space does no
            // harm.
            for (int k = 0; k < 4; ++k)
                if (t == QString::number(k) || t == QLatin1String(words[k]))
                    out += infoLine(QLatin1String(names[k]));
        } else if (tag == QLatin1String("StimulationParameters")) {
            out += infoLine(QStringLiteral("Stimulation parameters:"));
            const QDomNodeList channels = e.childNodes();
            // Eight channel headings are always written. Channel elements are taken by position,
            // so a header with fewer channels gives bare headings for the rest.
            for (int n = 1; n <= 8; ++n) {
                out += infoLine(QStringLiteral("\tChannel ") + QString::number(n) + QStringLiteral(":"));
                if (n - 1 >= channels.size())
                    continue;
                for (QDomElement c = channels.at(n - 1).firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                    // The standard configuration's values are carried over too, so the
                    // channel blocks hold the lines their type promises and the labels
                    // of the following channels do not shift when the file is read.
                    if (const InfoKey *key = infoKeyOf(c.tagName(), channelKeys, int(std::size(channelKeys))))
                        out += infoLine(QLatin1String(key->prefix) + c.text() + QLatin1String(key->suffix));
                }
            }
        }
    }

    return writeWholeFile(target, out, "FileReader::convertToInfo");
}

// Copies the session file the SD-card recording was opened through to target. The SD-card file
// name line is dropped, the EEG record count becomes _numOfSamples, the units become nV, and every
// other line stays.
bool FileReader::convertToInfoFromSDCard(QString target)
{
    qDebug() << "FileReader::convertToInfoFromSDCard" << target;
    // The session file the recording was opened through, read by a file of its own.
    QFile info(_infoFile.fileName());
    if (!info.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << info.fileName();
        return false;
    }
    QByteArray out;
    LineSource lines(&info);
    QString line;
    while (lines.next(line)) {
        if (line.startsWith(QLatin1String("SDCard Filename:")))
            continue;
        if (line.startsWith(QLatin1String("Number of records of EEG:")))
            line = QStringLiteral("Number of records of EEG: ") + QString::number(_numOfSamples);
        // The card's samples are written out in nanovolts.
        if (line.startsWith(QLatin1String("EEG units:")))
            line = QStringLiteral("EEG units: nV");
        // Every line is re-ended with CR LF, whatever ending it had.
        out += infoLine(line);
    }
    return writeWholeFile(target, out, "FileReader::convertToInfoFromSDCard");
}
