/*
 * Holds the protocol's pure helpers. frameByte turns single received bytes into characters,
 * finished lines or command bytes. The parsers split a finished line at ";" and read typed
 * arguments from it. Number reading never fails: an unreadable part becomes 0, so a line is
 * rejected only for a wrong part count. Replies are built as Latin-1 text ended by "\n".
 */
#include "remotestimulationserver_protocol.h"

#include <cmath>

namespace RemoteProtocol {

const char *const ServerVersion = "03.06";

// Bytes are sorted by range: 128 to 255 are commands, 32 to 127 are text, and 10, 13 and 0 end a
// line. For example, "ab\r\n" gives Character, Character, LineEnded with "ab", then Dropped,
// because the buffer is already empty.
FrameStep frameByte(LineBuffer &buffer, uchar byte, QString *line, int *discarded)
{
    *discarded = 0;
    if (byte >= 128)
        return FrameStep::CommandByte;
    if (byte >= 32) {
        // The check runs before the write, so fill stays below LineCapacity and chars[fill] stays
        // in bounds.
        if (buffer.fill >= LineCapacity) {
            *discarded = buffer.fill;
            buffer.fill = 0;
        }
        buffer.chars[buffer.fill++] = char(byte);
        return FrameStep::Character;
    }
    if (byte == 10 || byte == 13 || byte == 0) {
        if (buffer.fill == 0)
            return FrameStep::Dropped;
        *line = QString::fromLatin1(buffer.chars, buffer.fill);
        buffer.fill = 0;
        return FrameStep::LineEnded;
    }
    return FrameStep::Dropped;
}

bool isCommand(int byte) { return byte >= CODE_COMMAND_QUERY_STATUS && byte <= CODE_COMMAND_STOP_MANUAL_IMPEDANCE_CHECK; }

bool isStoredStatus(int value)
{
    // 250 is excluded because it is sent only as the reply to a version line.
    return value >= CODE_STATUS_IDLE && value <= CODE_STATUS_IMPEDANCE_CHECK_ABORTED && value != CODE_STATUS_VERSION_RECEIVED;
}

// Empty parts are kept so positions stay fixed: "1;;3" has three parts. An empty line still gives
// one empty part.
QStringList splitParts(const QString &line) { return line.split(QLatin1Char(';'), Qt::KeepEmptyParts); }

int readInt(const QString &part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    // "12a" and "" read as 0, while "-5" reads as -5.
    return ok ? value : 0;
}

double readReal(const QString &part)
{
    bool ok = false;
    const double value = part.toDouble(&ok);
    // NaN and infinities read as 0, as do parts that do not parse.
    return ok && std::isfinite(value) ? value : 0.0;
}

StartEEGArguments parseStartEEG(const QString &line)
{
    const QStringList parts = splitParts(line);
    StartEEGArguments args;
    // value returns an empty string for a missing index, so the line "Ann" gives the name "Ann"
    // with both flags false.
    args.patientName = parts.value(0);
    args.recordEasy = parts.value(1) == QLatin1String("true");
    args.recordEDF = parts.value(2) == QLatin1String("true");
    return args;
}

int onlineChangePartCount(int command)
{
    switch (command) {
    case CODE_COMMAND_ONLINE_ATDCS_CHANGE:
    case CODE_COMMAND_ONLINE_ATACS_CHANGE:
        return 9;
    case CODE_COMMAND_ONLINE_FTACS_CHANGE:
    case CODE_COMMAND_ONLINE_PTACS_CHANGE:
    case CODE_COMMAND_ONLINE_ATRNS_CHANGE:
        return 8;
    case CODE_COMMAND_ONLINE_TACS_CHANGE:
        // 25 parts are three groups of Channels values plus one transition value.
        return 25;
    case CODE_COMMAND_ONLINE_ATDCS_PEAK:
    case CODE_COMMAND_ONLINE_ATACS_PEAK:
        // 11 parts are Channels values plus the to, stay and from transitions.
        return 11;
    default:
        return 0;
    }
}

namespace {

// Reads Channels consecutive parts from first. Callers check the part count before calling, so
// first + 7 is in range.
QVector<int> intsAt(const QStringList &parts, int first)
{
    QVector<int> values(Channels);
    for (int i = 0; i < Channels; ++i)
        values[i] = readInt(parts.at(first + i));
    return values;
}

QVector<double> realsAt(const QStringList &parts, int first)
{
    QVector<double> values(Channels);
    for (int i = 0; i < Channels; ++i)
        values[i] = readReal(parts.at(first + i));
    return values;
}

} // namespace

bool parseOnlineChange(int command, const QString &line, OnlineChange *change, int *parts)
{
    const QStringList p = splitParts(line);
    if (parts)
        *parts = p.size();
    const int wanted = onlineChangePartCount(command);
    // The count is checked before any at(), so the fixed indices below are always in range.
    if (wanted == 0 || p.size() != wanted)
        return false;
    OnlineChange c;
    c.operation = command;
    switch (command) {
    case CODE_COMMAND_ONLINE_ATDCS_CHANGE:
        c.atdcs = intsAt(p, 0);
        c.transitionTo = readInt(p.at(8));
        break;
    case CODE_COMMAND_ONLINE_ATACS_CHANGE:
        c.atacs = intsAt(p, 0);
        c.transitionTo = readInt(p.at(8));
        break;
    case CODE_COMMAND_ONLINE_FTACS_CHANGE:
        c.ftacs = realsAt(p, 0);
        break;
    case CODE_COMMAND_ONLINE_PTACS_CHANGE:
        c.ptacs = intsAt(p, 0);
        break;
    case CODE_COMMAND_ONLINE_TACS_CHANGE:
        c.atacs = intsAt(p, 0);
        // Frequencies are reals here as in 210, so "10.5" stays 10.5.
        c.ftacs = realsAt(p, 8);
        c.ptacs = intsAt(p, 16);
        c.transitionTo = readInt(p.at(24));
        break;
    case CODE_COMMAND_ONLINE_ATRNS_CHANGE:
        c.atrns = intsAt(p, 0);
        break;
    case CODE_COMMAND_ONLINE_ATDCS_PEAK:
    case CODE_COMMAND_ONLINE_ATACS_PEAK:
        (command == CODE_COMMAND_ONLINE_ATDCS_PEAK ? c.atdcs : c.atacs) = intsAt(p, 0);
        c.transitionTo = readInt(p.at(8));
        c.transitionStay = readInt(p.at(9));
        c.transitionFrom = readInt(p.at(10));
        break;
    default:
        return false;
    }
    *change = c;
    return true;
}

bool parseTRNSFilter(const QString &line, QVector<int> *coefficients, int *normalization, int *parts)
{
    const QStringList p = splitParts(line);
    if (parts)
        *parts = p.size();
    if (p.size() != TRNSFilterParts)
        return false;
    // Coefficients come from parts 0 to 50, and the normalization from the last part, index 101.
    QVector<int> coeffs(TRNSFilterCoefficients);
    for (int i = 0; i < TRNSFilterCoefficients; ++i)
        coeffs[i] = readInt(p.at(i));
    *coefficients = coeffs;
    *normalization = readInt(p.at(TRNSFilterParts - 1));
    return true;
}

// For example, the values 1 to 8 give "1;2;3;4;5;6;7;8\n".
QByteArray impedanceText(const int (&values)[Channels])
{
    QByteArray text;
    for (int i = 0; i < Channels; ++i) {
        if (i)
            text += ';';
        text += QByteArray::number(values[i]);
    }
    text += '\n';
    return text;
}

QByteArray versionReply() { return QByteArray(ServerVersion) + '\n'; }

} // namespace RemoteProtocol
