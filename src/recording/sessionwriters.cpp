/*
 * Turns a SessionFacts into two session descriptions: the CRLF-ended Latin-1 text of the ".info"
 * file and the XML header at the start of a ZVDF file. makeInfoFile and HeaderBuilder::build walk
 * the facts in the same order and under the same conditions (device, EEG group, accelerometer,
 * stimulation, triggers, notes), so a change to one section usually needs its twin in the other.
 * makeZvdfHeader rebuilds the header with less content until it fits a byte limit. writeZvdfHeader
 * pads the result with zeros up to the data start and writes it over the beginning of the file.
 */
#include "sessionwriters.h"

#include "zvdfheader.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>

namespace {

const char *const programVersion = "v1.4.10";

// Prints the low 48 bits, most significant byte first, as six upper-case two-digit hex pairs
// joined by ":". For example, 0x0011AABBCCDD gives "00:11:AA:BB:CC:DD"; higher bits are ignored.
QString macText(quint64 address)
{
    QStringList parts;
    for (int i = 5; i >= 0; --i)
        parts << QStringLiteral("%1").arg(uint((address >> (8 * i)) & 0xFF), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

QString realText(double v)
{
    // Six significant digits in the shorter of fixed and exponent form, so 10.0 prints as "10" and
    // 0.1234567 as "0.123457".
    return QString::number(v, 'g', 6);
}

QString coefficientList(const QVector<double> &values)
{
    QStringList parts;
    for (double v : values)
        parts << realText(v);
    return parts.join(QLatin1Char(','));
}

QString percentage(qint64 part, qint64 whole)
{
    // Two decimals of part out of whole; for example, 3 of 400 gives "0.75". Every caller passes a
    // positive whole only.
    return QString::number(100.0 * double(part) / double(whole), 'f', 2);
}

// Indexed by SessionStimulationChannel::type for each configuration mode and by typeOfStimulation;
// each use checks the index range first.
const char *const standardTypes[] = {"Not used", "EEG Recording", "Stimulation Anodal", "Stimulation Cathodal", "Return"};
const char *const advancedTypes[] = {"Not used", "EEG Recording", "Stimulation", "Return"};
const char *const stimulationTypes[] = {"tDCS", "tACS+", "tRNS+"};

QString stimulationTypeName(int type)
{
    return type >= 0 && type <= 2 ? QLatin1String(stimulationTypes[type]) : QStringLiteral("Unkown");
}

// ".info" lines.
class InfoText
{
public:
    // Each line is converted to Latin-1 and ended with CRLF, so characters outside Latin-1 are not
    // kept as they were.
    void line(const QString &text) { _bytes += text.toLatin1() + "\r\n"; }
    // For bytes that must reach the file without the Latin-1 conversion; they still get the CRLF
    // ending.
    void raw(const QByteArray &bytes) { _bytes += bytes + "\r\n"; }
    QByteArray bytes() const { return _bytes; }

private:
    QByteArray _bytes;
};

// Writes the EEG count lines shared by the EEG-group and stimulation sections. A negative
// eegRecords means no count, so both lines say Unknown. With zero records the percentage is empty,
// which gives "Number of packets lost: 0(%)". The overflow line appears only when at least one
// packet overflowed.
void eegCountLines(InfoText &out, const SessionFacts &f)
{
    if (f.eegRecords >= 0) {
        out.line(QStringLiteral("Number of records of EEG: ") + QString::number(f.eegRecords));
        const QString p = f.eegRecords > 0 ? percentage(f.packetsLost, f.eegRecords) : QString();
        out.line(QStringLiteral("Number of packets lost: ") + QString::number(f.packetsLost) + QStringLiteral("(") + p
                 + QStringLiteral("%)"));
        if (f.packetsOverflow >= 1) {
            const QString q = f.eegRecords > 0 ? percentage(f.packetsOverflow, f.eegRecords) : QString();
            out.line(QStringLiteral("Number of packets with overflow: ") + QString::number(f.packetsOverflow)
                     + QStringLiteral("(") + q + QStringLiteral("%)"));
        }
    } else {
        out.line(QStringLiteral("Number of records of EEG: Unknown"));
        out.line(QStringLiteral("Number of packets lost: Unknown"));
    }
    // Any rate other than 1000 is written as 500.
    out.line(QStringLiteral("EEG sampling rate: ") + QString::number(f.samplingRate == 1000 ? 1000 : 500)
             + QStringLiteral(" Samples/second"));
    // eegUnitsOf reads this line back, and nanovoltsPerUnitOfTextRecording scales by what it says.
    out.line(QStringLiteral("EEG units: nV"));
}

QString label(const SessionFacts &f, int channel)
{
    // Channels beyond the label list get an empty label.
    return channel < f.electrodeLabels.size() ? f.electrodeLabels.at(channel) : QString();
}

} // namespace

// The EEG group and the stimulation section exclude each other: hasEEGGroup needs an amplifier
// class or a stimulator in EEG-only mode, and isStimulatingSession needs a stimulator outside that
// mode. "Number of EEG channels" is therefore written at most once.
QByteArray makeInfoFile(const SessionFacts &f)
{
    InfoText out;
    const QString deviceClass = f.deviceClass();
    const bool tessarin = deviceClass == QLatin1String("Tessarin");
    const bool stimulating = f.isStimulatingSession();

    out.line(QStringLiteral("StartDate (first EEG timestamp): ") + QString::number(f.firstEEGTimeStamp));
    if (stimulating)
        out.line(QStringLiteral("StartDate (first STIM timestamp): ") + QString::number(f.firstStimTimeStamp));
    // A device type that matches no class leaves this value blank, whereas the ZVDF header writes
    // Unknown in that case.
    out.line(QStringLiteral("Device class: ") + deviceClass
             + (tessarin && f.eegOnlyMode ? QStringLiteral(" (EEG only mode)") : QString()));
    out.line(QStringLiteral("Device MAC: ") + macText(f.deviceAddress));
    out.line(QStringLiteral("Veyra version: ") + QLatin1String(programVersion));
    out.line(QStringLiteral("Operative system: ") + f.operatingSystem);
    out.line(QStringLiteral("Firmware version: ") + QString::number(f.firmwareVersion));
    if (!f.sdCardFileName.isEmpty())
        out.line(QStringLiteral("SDCard Filename: ") + f.sdCardFileName);
    static const char *const filterTexts[] = {"Unknown", "50 Hz", "60 Hz", "OFF"};
    // lineFilter indexes this table in the enum's order: Unknown, 50 Hz, 60 Hz, Off.
    out.line(QStringLiteral("Line filter status: ") + QLatin1String(filterTexts[f.lineFilter]));
    out.line(QStringLiteral("Additional channel status: OFF"));
    if (f.eogCorrection) {
        out.line(QStringLiteral("EOG correction status: ON"));
        out.line(QStringLiteral("EOG1 coefficients: ") + coefficientList(f.eog1Coefficients));
        out.line(QStringLiteral("EOG2 coefficients: ") + coefficientList(f.eog2Coefficients));
    } else {
        out.line(QStringLiteral("EOG correction status: OFF"));
    }
    out.line(QString());
    out.line(QStringLiteral("Total number of channels: ") + QString::number(f.numberOfChannels));

    if (f.hasEEGGroup()) {
        out.line(QStringLiteral("Number of EEG channels: ") + QString::number(f.numberOfChannels));
        eegCountLines(out, f);
        out.line(QStringLiteral("EEG montage:"));
        // Channels are numbered from 1, and channel i takes label i-1.
        for (int i = 1; i <= f.numberOfChannels; ++i)
            out.line(QStringLiteral("\tChannel ") + QString::number(i) + QStringLiteral(": ") + label(f, i - 1));
    }
    if (f.recordAccelerometer) {
        out.line(QString());
        out.line(QStringLiteral("Number of channels of Accelerometer: 3"));
        out.line(QStringLiteral("Accelerometer sampling rate: 100 Samples/second"));
        out.line(QStringLiteral("Accelerometer units: mm/s^2"));
        out.line(QString());
    }
    if (stimulating) {
        // Here the EEG count is the number of channels configured as EEG Recording, and the count
        // lines follow only when there is at least one.
        const int e = f.stimulationEEGChannels();
        out.line(QStringLiteral("Number of EEG channels: ") + QString::number(e));
        if (e >= 1)
            eegCountLines(out, f);
        out.line(QString());
        out.line(QStringLiteral("Number of stimulation channels: ") + QString::number(f.stimulationChannelCount()));
        out.line(QStringLiteral("Number of records of Stimulation: ") + QString::number(f.stimulationRecords));
        out.line(QStringLiteral("Protocol selected: ") + f.protocolName);
        out.line(QStringLiteral("Stimulation sampling rate: 1000 Samples/second"));
        out.line(QStringLiteral("Stimulation units: uA"));
        out.line(QStringLiteral("Ramp up duration (s): ") + QString::number(f.rampUpDuration));
        out.line(QStringLiteral("Ramp down duration (s): ") + QString::number(f.rampDownDuration));
        out.line(QStringLiteral("Sham ramp duration (s): ")
                 + (f.sham ? QString::number(f.shamRampDuration) : QStringLiteral("OFF")));
        out.line(QStringLiteral("Stimulation duration (s): ") + QString::number(f.stimulationDuration));
        static const char *const filters[] = {"tRNS Filter None", "tRNS Filter Low", "tRNS Filter Band",
                                              "tRNS Filter High"};
        // A tRNSFilter outside 0..3 writes no filter line but is still nonzero below, so the
        // cut-off lines are written for it.
        if (f.tRNSFilter >= 0 && f.tRNSFilter <= 3)
            out.line(QLatin1String(filters[f.tRNSFilter]));
        if (f.tRNSFilter != 0) {
            out.line(QStringLiteral("Fc1 tRNS Filter (Hz): ") + QString::number(f.fc1tRNSFiltering));
            out.line(QStringLiteral("Fc2 tRNS Filter (Hz): ") + QString::number(f.fc2tRNSFiltering));
        }
        const bool standard = f.configurationMode == SessionFacts::StandardConfiguration;
        const bool advanced = f.configurationMode == SessionFacts::AdvancedConfiguration;
        // Type of stimulation is written only in standard mode; advanced channels carry their own
        // tDCS, tACS and tRNS values.
        if (standard)
            out.line(QStringLiteral("Type of stimulation: ") + stimulationTypeName(f.typeOfStimulation));
        out.line(QStringLiteral("Stimulation parameters:"));
        // Every channel up to numberOfChannels gets a heading; when the mode is neither standard
        // nor advanced, nothing follows the heading.
        for (int c = 1; c <= f.numberOfChannels; ++c) {
            out.line(QStringLiteral("\tChannel ") + QString::number(c) + QStringLiteral(": "));
            if (!standard && !advanced)
                continue;
            // A channel past the end of stimulationChannels is written with defaults: empty
            // position and type 0.
            const SessionStimulationChannel ch =
                c - 1 < f.stimulationChannels.size() ? f.stimulationChannels.at(c - 1) : SessionStimulationChannel();
            out.line(QStringLiteral("\t\tPosition: ") + ch.position);
            if (standard) {
                if (ch.type >= 0 && ch.type <= 4)
                    out.line(QStringLiteral("\t\tType: ") + QLatin1String(standardTypes[ch.type]));
                // For anodal and cathodal channels, typeOfStimulation picks the fields: 0 gives
                // amplitude only, 1 gives amplitude, offset and frequency, and 2 gives amplitude
                // and offset.
                if (ch.type == 2 || ch.type == 3) {
                    if (f.typeOfStimulation >= 0 && f.typeOfStimulation <= 2)
                        out.line(QStringLiteral("\t\tAmplitude (uA): ") + QString::number(ch.amplitude));
                    if (f.typeOfStimulation == 1 || f.typeOfStimulation == 2)
                        out.line(QStringLiteral("\t\tOffset (uA): ") + QString::number(ch.offset));
                    if (f.typeOfStimulation == 1)
                        out.line(QStringLiteral("\t\tFrequency (Hz): ") + realText(ch.frequency));
                } else if (ch.type == 4) {
                    out.line(QStringLiteral("\t\tPercentage return: ") + QString::number(ch.percentageReturn)
                             + QStringLiteral("%"));
                }
            } else {
                if (ch.type >= 0 && ch.type <= 3)
                    out.line(QStringLiteral("\t\tType: ") + QLatin1String(advancedTypes[ch.type]));
                if (ch.type == 2) {
                    out.line(QStringLiteral("\t\tAtdcs (uA): ") + QString::number(ch.tAtdcs));
                    out.line(QStringLiteral("\t\tAtacs (uA): ") + QString::number(ch.tAtacs));
                    out.line(QStringLiteral("\t\tFtacs (Hz): ") + realText(ch.tFtacs));
                    // Goes through raw, so these bytes reach the file as given instead of passing
                    // through the Latin-1 conversion.
                    out.raw(QByteArray("\t\tPtacs (\xC2\xBA): ") + QByteArray::number(ch.tPtacs));
                    out.line(QStringLiteral("\t\tAtrns (uA): ") + QString::number(ch.tAtrns));
                }
            }
        }
    }
    // Marker descriptions are listed first, each numbered by its position from 1. Then each
    // recorded event code of 1 or more follows in recording order, repeats included.
    if (!f.markerDescriptions.isEmpty() || !f.eventCodes.isEmpty()) {
        out.line(QString());
        out.line(QStringLiteral("Trigger information:"));
        out.line(QStringLiteral("\tCode\tDescription"));
        for (int k = 0; k < f.markerDescriptions.size(); ++k)
            out.line(QStringLiteral("\t") + QString::number(k + 1) + QStringLiteral("\t") + f.markerDescriptions.at(k));
        for (int code : f.eventCodes)
            if (code >= 1)
                out.line(QStringLiteral("\t") + QString::number(code) + QStringLiteral("\t") + eventCodeDescription(code));
    }
    if (!f.notes.isEmpty()) {
        out.line(QString());
        out.line(QStringLiteral("User notes:"));
        QString notes = f.notes;
        // All line endings are first made "\n" and then turned into CRLF, so notes with mixed
        // endings come out uniform and never hold "\r\r\n".
        notes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        notes.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        out.line(notes);
    }
    return out.bytes();
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed write leaves
// any earlier ".info" file untouched. When error is given, it receives the message; the return
// value tells whether the file was written.
bool writeInfoFile(const QString &path, const SessionFacts &facts, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening .info file" << path;
        if (error)
            *error = QStringLiteral("Error opening .info file ") + path;
        return false;
    }
    // The result of write is not checked here, because a write error makes the commit below fail.
    file.write(makeInfoFile(facts));
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Error writing .info file ") + path;
        return false;
    }
    return true;
}

namespace {

// Builds the ZVDF XML header from the facts, with the notes cut to notesLength characters and the
// event codes and marker descriptions each optional, so that makeZvdfHeader can try smaller
// headers. Each call of build appends another root element to doc, so each builder is built once,
// as makeZvdfHeader does.
class HeaderBuilder
{
public:
    HeaderBuilder(const SessionFacts &f, int notesLength, bool withEvents, bool withMarkers)
        : f(f), notesLength(notesLength), withEvents(withEvents), withMarkers(withMarkers)
    {
    }

    QByteArray build()
    {
        root = doc.createElement(zvdfheader::rootNameForRecording(f.recordingFileName));
        doc.appendChild(root);
        const QString deviceClass = f.deviceClass();
        const bool stimulating = f.isStimulatingSession();
        add(root, "ZVDFversion", QStringLiteral("1.2"));
        add(root, "StartDateEEG", QString::number(f.firstEEGTimeStamp));
        if (stimulating)
            add(root, "StartDateStimulation", QString::number(f.firstStimTimeStamp));
        // Unlike the ".info" text, an unmatched device type is written as Unknown.
        QString shownClass = deviceClass.isEmpty() ? QStringLiteral("Unknown") : deviceClass;
        if (deviceClass == QLatin1String("Tessarin") && f.eegOnlyMode)
            shownClass += QStringLiteral(" (EEG only mode)");
        add(root, "DeviceClass", shownClass);
        add(root, "DeviceMAC", macText(f.deviceAddress));
        add(root, "VeyraVersion", QLatin1String(programVersion));
        add(root, "OSVersion", f.operatingSystem);
        add(root, "FirmwareVersion", QString::number(f.firmwareVersion));
        static const char *const filters[] = {"Unkown", "50", "60", "OFF"};
        // lineFilter indexes this table in the enum's order; its values differ from the ".info"
        // text, for example "50" instead of "50 Hz".
        add(root, "LineFilterStatus", QLatin1String(filters[f.lineFilter]));
        add(root, "AdditionalChannelStatus", QStringLiteral("OFF"));
        add(root, "EOGCorrectionStatus", f.eogCorrection ? QStringLiteral("ON") : QStringLiteral("OFF"));
        if (f.eogCorrection) {
            add(root, "EOG1Coefficients", coefficientList(f.eog1Coefficients));
            add(root, "EOG2Coefficients", coefficientList(f.eog2Coefficients));
        }
        add(root, "TotalNumberOfChannels", QString::number(f.numberOfChannels));
        const QString unknown = QStringLiteral("Unkown");
        // known is false when the writer has no record count, and the counts below then take the
        // unknown text.
        const bool known = f.eegRecords >= 0;
        if (f.hasEEGGroup()) {
            add(root, "NumberOfEEGChannels", QString::number(f.numberOfChannels));
            add(root, "NumberOfRecordsOfEEG", known ? QString::number(f.eegRecords) : unknown);
            add(root, "NumberOfPacketsLost", known ? QString::number(f.packetsLost) : unknown);
            // With no records the percentage falls back to "0" here, but to the unknown text in
            // the stimulation section.
            add(root, "PercentageOfPacketsLost", f.eegRecords >= 1 ? percentage(f.packetsLost, f.eegRecords) : QStringLiteral("0"));
            if (f.packetsOverflow >= 1 && known) {
                add(root, "NumberOfPacketsOverflow", QString::number(f.packetsOverflow));
                add(root, "PercentageOfPacketsOverflow",
                    f.eegRecords >= 1 ? percentage(f.packetsOverflow, f.eegRecords) : QString());
            }
            add(root, "EEGSamplingRate", f.samplingRate == 1000 ? QStringLiteral("1000") : QStringLiteral("500"));
            add(root, "EEGUnits", QStringLiteral("nV"));
            // An empty text gives an element without a text node, so EEGMontage serves as a
            // container for the channel elements.
            QDomElement montage = add(root, "EEGMontage", QString());
            for (int i = 1; i <= f.numberOfChannels; ++i)
                add(montage, QStringLiteral("Channel") + QString::number(i), label(f, i - 1));
        }
        if (f.recordAccelerometer) {
            add(root, "NumberOfChannelsOfAccelerometer", QStringLiteral("3"));
            add(root, "AccelerometerSamplingRate", QStringLiteral("100"));
            add(root, "AccelerometerUnits", QStringLiteral("mm/s^2"));
        }
        if (stimulating) {
            const int e = f.stimulationEEGChannels();
            add(root, "NumberOfEEGChannels", QString::number(e));
            if (e > 0) {
                // The order differs from the EEG group: the overflow count comes before the lost
                // percentage, and no overflow percentage is written.
                add(root, "NumberOfRecordsOfEEG", known ? QString::number(f.eegRecords) : unknown);
                add(root, "NumberOfPacketsLost", known ? QString::number(f.packetsLost) : unknown);
                if (f.packetsOverflow >= 1 && known)
                    add(root, "NumberOfPacketsOverflow", QString::number(f.packetsOverflow));
                add(root, "PercentageOfPacketsLost", f.eegRecords >= 1 ? percentage(f.packetsLost, f.eegRecords) : unknown);
                add(root, "EEGSamplingRate", f.samplingRate == 1000 ? QStringLiteral("1000") : QStringLiteral("500"));
                add(root, "EEGUnits", QStringLiteral("nV"));
            }
            // Without EEG channels the stimulation record count is written as 0 whatever
            // stimulationRecords holds.
            add(root, "NumberOfRecordsOfStimulation", e > 0 ? QString::number(f.stimulationRecords) : QStringLiteral("0"));
            add(root, "ProtocolSelected", f.protocolName);
            add(root, "StimulationSamplingRate", QStringLiteral("1000"));
            add(root, "StimulationUnits", QStringLiteral("uA"));
            add(root, "RampUpDuration", QString::number(f.rampUpDuration));
            add(root, "RampDownDuration", QString::number(f.rampDownDuration));
            add(root, "ShamRampDuration", f.sham ? QString::number(f.shamRampDuration) : QStringLiteral("OFF"));
            add(root, "StimulationDuration", QString::number(f.stimulationDuration));
            static const char *const kinds[] = {"NONE", "LOWPASS", "BANDPASS", "HIGHPASS"};
            add(root, "tRNSFilter",
                f.tRNSFilter >= 0 && f.tRNSFilter <= 3 ? QString(QLatin1String(kinds[f.tRNSFilter])) : QString());
            // The cut-off frequencies are always written here, while the ".info" text gives them
            // only for a nonzero filter.
            add(root, "Fc1tRNSFiltering", QString::number(f.fc1tRNSFiltering));
            add(root, "Fc2tRNSFiltering", QString::number(f.fc2tRNSFiltering));
            const bool standard = f.configurationMode == SessionFacts::StandardConfiguration;
            const bool advanced = f.configurationMode == SessionFacts::AdvancedConfiguration;
            if (standard)
                add(root, "TypeOfStimulation", stimulationTypeName(f.typeOfStimulation));
            QDomElement params = add(root, "StimulationParameters", QString());
            for (int c = 1; c <= f.numberOfChannels; ++c) {
                // An element is made for every channel and stays empty when the mode is neither
                // standard nor advanced.
                QDomElement channel = add(params, QStringLiteral("Channel") + QString::number(c), QString());
                if (!standard && !advanced)
                    continue;
                const SessionStimulationChannel ch =
                    c - 1 < f.stimulationChannels.size() ? f.stimulationChannels.at(c - 1) : SessionStimulationChannel();
                add(channel, "Position", ch.position);
                if (standard) {
                    if (ch.type >= 0 && ch.type <= 4)
                        add(channel, "Type", QLatin1String(standardTypes[ch.type]));
                    if (ch.type == 2 || ch.type == 3) {
                        if (f.typeOfStimulation >= 0 && f.typeOfStimulation <= 2)
                            add(channel, "Amplitude", QString::number(ch.amplitude));
                        if (f.typeOfStimulation == 1 || f.typeOfStimulation == 2)
                            add(channel, "Offset", QString::number(ch.offset));
                        if (f.typeOfStimulation == 1)
                            add(channel, "Frequency", realText(ch.frequency));
                    } else if (ch.type == 4) {
                        add(channel, "PercentageReturn", QString::number(ch.percentageReturn));
                    }
                } else {
                    if (ch.type >= 0 && ch.type <= 3)
                        add(channel, "Type", QLatin1String(advancedTypes[ch.type]));
                    if (ch.type == 2) {
                        add(channel, "tAtdcs", QString::number(ch.tAtdcs));
                        add(channel, "tAtacs", QString::number(ch.tAtacs));
                        add(channel, "tFtacs", realText(ch.tFtacs));
                        add(channel, "tPtacs", QString::number(ch.tPtacs));
                        add(channel, "tAtrns", QString::number(ch.tAtrns));
                    }
                }
            }
        }
        // Markers take their position as trigger number, and events take their own code, so an
        // event code from 1 to 9 produces the same tag as a marker. Repeated codes produce
        // repeated elements.
        const QStringList markers = withMarkers ? f.markerDescriptions : QStringList();
        QVector<int> events;
        if (withEvents)
            for (int code : f.eventCodes)
                if (code >= 1)
                    events << code;
        if (!markers.isEmpty() || !events.isEmpty()) {
            QDomElement info = add(root, "TriggerInformation", QString());
            for (int k = 0; k < markers.size(); ++k)
                add(info, QStringLiteral("Trigger") + QString::number(k + 1), markers.at(k));
            for (int code : events)
                add(info, QStringLiteral("Trigger") + QString::number(code), eventCodeDescription(code));
        }
        // left gives the first notesLength characters, or all of them when notesLength exceeds the
        // length; 0 drops the notes element.
        const QString notes = f.notes.left(notesLength);
        if (!notes.isEmpty())
            add(root, "UserNotes", notes);
        // Indented one space per level and encoded as UTF-8; makeZvdfHeader compares the byte size
        // of this result with its limit.
        return doc.toString(1).toUtf8();
    }

private:
    // The new element is returned so that callers can nest children inside it.
    QDomElement add(QDomElement parent, const QString &tag, const QString &text)
    {
        QDomElement e = doc.createElement(tag);
        if (!text.isEmpty())
            e.appendChild(doc.createTextNode(text));
        parent.appendChild(e);
        return e;
    }
    QDomElement add(QDomElement parent, const char *tag, const QString &text)
    {
        return add(parent, QString::fromLatin1(tag), text);
    }

    // A reference, so the facts must outlive the builder; in makeZvdfHeader each builder is a
    // temporary inside the call.
    const SessionFacts &f;
    int notesLength;
    bool withEvents;
    bool withMarkers;
    QDomDocument doc;
    QDomElement root;
};

} // namespace

// Tries headers from fullest to barest until one fits limit bytes: all content, then the notes
// shortened as little as possible, then no notes, then no event codes, then no marker descriptions
// either. Warnings record what was cut. ok is false, with empty bytes, only when even the barest
// header does not fit.
ZvdfHeader makeZvdfHeader(const SessionFacts &facts, int limit)
{
    ZvdfHeader h;
    h.bytes = HeaderBuilder(facts, facts.notes.size(), true, true).build();
    if (h.bytes.size() <= limit) {
        h.ok = true;
        return h;
    }
    // Shorten the notes as far as needed (a header without notes tells how much room
    // they may take).
    const QByteArray withoutNotes = HeaderBuilder(facts, 0, true, true).build();
    if (withoutNotes.size() <= limit) {
        // lo always fits (0 does, since withoutNotes fits), and the answer never exceeds hi. mid
        // rounds up, so setting lo to mid always makes progress. With 10 characters of which 6
        // fit: mid 5 fits, so lo is 5; mid 8 fails, so hi is 7; mid 6 fits, so lo is 6; mid 7
        // fails, so hi is 6, and the loop ends at 6. The search relies on the header growing with
        // the prefix.
        int lo = 0, hi = facts.notes.size();
        while (lo < hi) { // the longest prefix of the notes that fits
            const int mid = (lo + hi + 1) / 2;
            if (HeaderBuilder(facts, mid, true, true).build().size() <= limit)
                lo = mid;
            else
                hi = mid - 1;
        }
        // Rebuilt with lo, because the last build inside the loop may have been one that failed.
        h.bytes = HeaderBuilder(facts, lo, true, true).build();
        h.warnings << QStringLiteral("The notes were shortened from %1 to %2 characters to fit the ZVDF header.")
                          .arg(facts.notes.size())
                          .arg(lo);
        h.ok = true;
        // This path logs its single warning here and returns early; the later paths log every
        // warning in the loop below.
        qWarning() << "makeZvdfHeader:" << h.warnings.last();
        return h;
    }
    if (!facts.notes.isEmpty())
        h.warnings << QStringLiteral("The notes were left out of the ZVDF header: it has no room for them.");
    // From here on the notes are left out entirely, and the event codes go before the marker
    // descriptions.
    h.bytes = HeaderBuilder(facts, 0, false, true).build();
    if (h.bytes.size() <= limit) {
        h.warnings << QStringLiteral("The event codes were left out of the ZVDF header: it has no room for them.");
        h.ok = true;
    } else {
        h.bytes = HeaderBuilder(facts, 0, false, false).build();
        h.warnings << QStringLiteral("The event codes and marker descriptions were left out of the ZVDF header: it "
                                     "has no room for them.");
        // ok is set only when this barest header fits; otherwise the bytes are cleared below.
        h.ok = h.bytes.size() <= limit;
    }
    for (const QString &w : h.warnings)
        qWarning() << "makeZvdfHeader:" << w;
    if (!h.ok)
        h.bytes.clear();
    return h;
}

// Writes the header into a ZVDF file in place. ReadWrite keeps the data after the header area, and
// the header with its zero padding overwrites the bytes from 0 up to zvdfheader::CurrentDataStart.
// makeZvdfHeader runs with its default limit, and its warnings are passed out even when it fails.
bool writeZvdfHeader(const QString &zvdfPath, const SessionFacts &facts, QStringList *warnings, QString *error)
{
    const ZvdfHeader h = makeZvdfHeader(facts);
    if (warnings)
        *warnings = h.warnings;
    if (!h.ok) {
        if (error)
            *error = QStringLiteral("The ZVDF header of %1 does not fit its %2 bytes.").arg(zvdfPath).arg(ZvdfHeaderLimit);
        return false;
    }
    QFile file(zvdfPath);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("Error opening xml file ") + zvdfPath;
        return false;
    }
    QByteArray area = h.bytes;
    // The zero padding fills the whole header area, so a shorter header leaves nothing of an
    // earlier, longer one behind.
    area.append(QByteArray(int(zvdfheader::CurrentDataStart) - area.size(), '\0'));
    // seek(0) places the header at the start of the file; all bytes must be written and the flush
    // must succeed for ok, and the file is closed either way.
    const bool ok = file.seek(0) && file.write(area) == area.size() && file.flush();
    file.close();
    if (!ok && error)
        *error = QStringLiteral("Error writing the header of ") + zvdfPath;
    return ok;
}
