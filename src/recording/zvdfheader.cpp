/*
 * Turns the leading bytes of a ZVDF file into header text ready for parsing. The text is cut at
 * the first zero byte, then the stored root is renamed SessionData and legacy tag names with
 * blanks are replaced from the rename table. It also builds an XML-safe root name for a new
 * recording and gives the record offset that a version selects.
 */
#include "zvdfheader.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zvdfheader {

namespace {

struct Rename
{
    const char *from;
    const char *to;
};

// Each entry maps a stored name to its current name. Stored names are read as UTF-8. Two spellings
// of the accelerometer channel count map to one name.
const Rename legacyNames[] = {
    {"StartDate EEG", "StartDateEEG"},
    {"Device class", "DeviceClass"},
    {"Veyra version", "VeyraVersion"},
    {"Firmware version", "FirmwareVersion"},
    {"Line filter status", "LineFilterStatus"},
    {"Additional channel status", "AdditionalChannelStatus"},
    {"Number of channels of EEG", "NumberOfEEGChannels"},
    {"Number of records of EEG", "NumberOfRecordsOfEEG"},
    {"Number of packets lost", "NumberOfPacketsLost"},
    {"Percentage of packets lost", "PercentageOfPacketsLost"},
    {"EEG sampling rate", "EEGSamplingRate"},
    {"EEG units", "EEGUnits"},
    {"EEG montage", "EEGMontage"},
    {"Trigger information", "TriggerInformation"},
    {"Number of channels of  Accelerometer", "NumberOfChannelsOfAccelerometer"},
    {"Number of channels of Accelerometer", "NumberOfChannelsOfAccelerometer"},
    {"Accelerometer sampling rate", "AccelerometerSamplingRate"},
    {"Accelerometer units", "AccelerometerUnits"},
    {"tPtacs (\xC2\xBA)", "tPtacs"},
    {"Percentage return", "PercentageReturn"},
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

} // namespace

qint64 dataStart(const QString &version)
{
    // Only the exact texts "1.2" and "1.3" select the current offset.
    return (version == QLatin1String("1.2") || version == QLatin1String("1.3")) ? CurrentDataStart : OldDataStart;
}

QString textOfWindow(const QByteArray &window)
{
    const int zero = window.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? window.left(zero) : window);
}

QString storedRootName(const QString &text)
{
    const int close = text.indexOf(QLatin1Char('>'));
    // With no '>', the whole text is taken. Every '<' is removed but attributes stay, so "<_Y_X
    // a=\"1\">" gives "_Y_X a=\"1\"".
    QString head = close >= 0 ? text.left(close) : text;
    head.remove(QLatin1Char('<'));
    return head;
}

QString normalise(const QString &input)
{
    QString text = input;
    const int close = text.indexOf(QLatin1Char('>'));
    if (close >= 0) {
        const QString root = storedRootName(text);
        // The closing tag names the element without any attributes.
        const QString closeName = root.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
        // Everything up to and including the first '>' becomes the new opening tag, which drops
        // the stored name and its attributes. closeName is the first blank-separated word of the
        // stored name, "_Y_X" in the example.
        text = QStringLiteral("<SessionData>") + text.mid(close + 1);
        if (!closeName.isEmpty()) {
            const QRegularExpression closing(QStringLiteral("</") + QRegularExpression::escape(closeName)
                                             + QStringLiteral("\\s*>"));
            // The last closing tag of that name is the root's.
            QRegularExpressionMatchIterator it = closing.globalMatch(text);
            QRegularExpressionMatch last;
            while (it.hasNext())
                last = it.next();
            // Only the last match is replaced, so earlier closing tags of the same name stay. With
            // no match, the stored closing tag is kept.
            if (last.hasMatch())
                text.replace(last.capturedStart(), last.capturedLength(), QStringLiteral("</SessionData>"));
        }
    }
    for (const Rename &r : legacyNames) {
        const QString from = QString::fromUtf8(r.from);
        const QString to = QString::fromLatin1(r.to);
        if (!text.contains(from))
            continue;
        // Only the exact forms <name>, </name> and <name/> are replaced, so the same words in
        // element text, or a tag carrying attributes, stay unchanged.
        text.replace(QLatin1Char('<') + from + QLatin1Char('>'), QLatin1Char('<') + to + QLatin1Char('>'));
        text.replace(QStringLiteral("</") + from + QLatin1Char('>'), QStringLiteral("</") + to + QLatin1Char('>'));
        text.replace(QLatin1Char('<') + from + QStringLiteral("/>"), QLatin1Char('<') + to + QStringLiteral("/>"));
    }
    return text;
}

QString rootNameForRecording(const QString &recordingFileName)
{
    // The folder and the last extension are removed. "dir/X_Y.zvdf" gives "X_Y" and then "_Y_X".
    // With no '_', both halves are the whole name, so "A" gives "_A_A".
    QString base = QFileInfo(recordingFileName).fileName();
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base = base.left(dot);
    base.remove(QLatin1Char('<'));
    base.remove(QLatin1Char(' '));
    const int us = base.indexOf(QLatin1Char('_'));
    const QString a = us >= 0 ? base.left(us) : base;
    const QString b = us >= 0 ? base.mid(us + 1) : base;
    QString name = QStringLiteral("_") + b + QStringLiteral("_") + a;
    QString clean;
    clean.reserve(name.size());
    // Only ASCII letters, digits, '_', '-' and '.' are kept.
    for (QChar c : name)
        if (isNameChar(c) && c.unicode() < 0x80)
            clean += c;
    if (clean.isEmpty() || !isNameStart(clean.at(0)))
        clean.prepend(QLatin1Char('_'));
    return clean;
}

} // namespace zvdfheader
