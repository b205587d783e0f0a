/*
 * Parses the two headers a recording can carry into one SessionInformation. The line-based ".info"
 * text is walked through LineStream, and the XML header of a ZVDF file is walked through its
 * top-level elements. Neither function touches a file: the report reads the bytes and passes them
 * in. The read flag is set once the ".info" text has a line or the ZVDF XML parsed, so callers can
 * tell an unreadable header from one that simply lacked fields.
 */
#include "sessioninformation.h"

#include "recording/zvdfheader.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QDomNodeList>

namespace sessioninformation {

namespace {

const QString EegOnlySuffix = QStringLiteral(" (EEG only mode)");

// Lines of a text as a stream: current() is the line read last, next() reads one more.
class LineStream
{
public:
    explicit LineStream(const QString &text)
    {
        _lines = text.split(QLatin1Char('\n'));
        // A final line end does not open one more line.
        if (!_lines.isEmpty() && _lines.last().isEmpty())
            _lines.removeLast();
        // Line ends are stripped after splitting: "a\r\nb\r\n" gives the lines "a" and "b".
        for (QString &line : _lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
    }
    bool atEnd() const { return _next >= _lines.size(); }
    QString next()
    {
        // Past the end, next returns an empty string and keeps counting, so atEnd stays true and
        // current is empty.
        _current = atEnd() ? QString() : _lines.at(_next);
        ++_next;
        return _current;
    }
    QString current() const { return _current; }

private:
    QStringList _lines;
    int _next = 0;
    QString _current;
};

QString withoutEegOnly(QString text)
{
    // Removes the suffix wherever it occurs, not only at the end of the text.
    return text.remove(EegOnlySuffix);
}

} // namespace

QString infoValue(const QString &line)
{
    // "Device class: X" gives "X"; a line without ": ", such as "\tFz", loses only its first
    // character and gives "Fz".
    const int colon = line.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return line.mid(1);
    return line.mid(colon + 2);
}

QString fileNameOf(const QString &path)
{
    // cut is -1 when neither separator appears, so the whole path comes back; "C:\data/s1.info"
    // gives "s1.info".
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

SessionInformation fromInfoText(const QByteArray &bytes)
{
    SessionInformation info;
    LineStream in(QString::fromLatin1(bytes));
    // Empty bytes leave read false.
    if (in.atEnd())
        return info;
    in.next(); // start date of the EEG
    QString line = in.next();
    // Only the second line is checked for "Device class"; every field after it is taken by fixed
    // position, one per line.
    if (!line.startsWith(QStringLiteral("Device class")))
        line = in.next(); // a second start-date line (stimulation)
    info.deviceClass = withoutEegOnly(infoValue(line));
    info.deviceMac = infoValue(in.next());
    info.softwareVersion = infoValue(in.next());
    in.next(); // operating system
    info.firmwareVersion = infoValue(in.next());

    const QString lossKey = QStringLiteral("Number of packets lost: ");
    // The search starts at the firmware line and stops either at the loss line or at the last
    // line.
    while (!in.atEnd() && !in.current().startsWith(lossKey))
        in.next();
    QString loss = in.current();
    // Only the text inside the parentheses is kept: "Number of packets lost: 12 (0.5%)" gives
    // "0.5%". Without "(" the whole line is kept.
    const int open = loss.indexOf(QLatin1Char('('));
    loss = loss.mid(open + 1);
    const int close = loss.indexOf(QLatin1Char(')'));
    if (close >= 0)
        loss.truncate(close);
    info.packetLoss = loss;

    const QString channelKey = QStringLiteral("\tChannel ");
    const QString positionKey = QStringLiteral("\t\tPosition: ");
    const QString triggerKey = QStringLiteral("\tCode\tDescription");
    // Names are gathered from the loss line onward until the trigger table header; channel lines
    // with a value and position lines each add a name, in the order they appear.
    while (!in.atEnd()) {
        const QString current = in.current();
        if (current.startsWith(channelKey) && !infoValue(current).isEmpty())
            info.channelNames << infoValue(current);
        else if (current.startsWith(positionKey))
            info.channelNames << infoValue(current);
        else if (current.startsWith(triggerKey))
            break;
        in.next();
    }
    // Set even when no field matched, as long as the text had a first line.
    info.read = true;
    return info;
}

SessionInformation fromZvdfHeader(const QByteArray &window)
{
    SessionInformation info;
    // Bytes past the opening window are ignored, even when more were passed in.
    const QString text = zvdfheader::normalise(zvdfheader::textOfWindow(window.left(zvdfheader::OpeningWindow)));
    QDomDocument document;
    // Parsed without namespace processing; text that is not well-formed XML leaves read false.
    if (!document.setContent(text, false))
        return info;

    int channelCount = 0;
    // Elements are handled in document order, so TotalNumberOfChannels must come before EEGMontage
    // for any montage name to be kept, and a later montage or stimulation block replaces the names
    // found earlier.
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        const QString tag = element.tagName();
        if (tag == QLatin1String("TotalNumberOfChannels")) {
            bool ok = false;
            // "40" becomes 32, "-3" becomes 0, and text that is not a number gives 0.
            channelCount = qBound(0, element.text().trimmed().toInt(&ok), MaxChannels);
            if (!ok)
                channelCount = 0;
        } else if (tag == QLatin1String("EEGMontage")) {
            info.channelNames.clear();
            const QDomNodeList children = element.childNodes();
            // One name per channel node present, at most the stated count.
            const int count = qMin(channelCount, children.count());
            for (int i = 0; i < count; ++i) {
                const QDomNode child = children.at(i);
                // A child that is not an element still takes a place as an empty name, so the
                // names stay aligned with the channel positions.
                info.channelNames << (child.isElement() ? child.toElement().text() : QString());
            }
        } else if (tag == QLatin1String("DeviceClass")) {
            info.deviceClass = withoutEegOnly(element.text());
        } else if (tag == QLatin1String("DeviceMAC")) {
            info.deviceMac = element.text();
        } else if (tag == QLatin1String("VeyraVersion")) {
            info.softwareVersion = element.text();
        } else if (tag == QLatin1String("FirmwareVersion")) {
            info.firmwareVersion = element.text();
        } else if (tag == QLatin1String("PercentageOfPacketsLost")) {
            // "1.5" is stored as "1.5%".
            info.packetLoss = element.text() + QLatin1Char('%');
        } else if (tag == QLatin1String("StimulationParameters")) {
            info.channelNames.clear();
            const QDomNodeList channels = element.childNodes();
            // Only the first 9 child nodes are examined, and each of them may add several Position
            // names.
            for (int i = 0; i < qMin(9, channels.count()); ++i) {
                for (QDomElement position = channels.at(i).firstChildElement(QStringLiteral("Position"));
                     !position.isNull(); position = position.nextSiblingElement(QStringLiteral("Position")))
                    info.channelNames << position.text();
            }
        }
    }
    info.read = true;
    return info;
}

} // namespace sessioninformation
