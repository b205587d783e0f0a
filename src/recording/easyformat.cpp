/*
 * Reads and writes single lines of the TAB-separated text recording. A fixed table maps the
 * accepted column counts to layouts, and the layout tells parseEasyLine where the optional
 * accelerometer, additional, trigger and timestamp columns sit. The hand-written digit parsers and
 * formatters work directly on byte ranges and report failure through an ok flag. On the write
 * side, takeEasyLine takes one sample from each of the recorder's queues, keeps held values in
 * EasyLineState between calls, and builds the line with appendEasyLine.
 */
#include "easyformat.h"

#include <cstring>
#include <limits>

namespace {

struct LayoutRow
{
    int columns;
    int channels;
    bool accelerometer;
    bool additional;
    bool trigger;
};

// Each row gives the column count, the channel count and which optional columns are present. The
// only row without a trigger is the 21-column, 20-channel row, so easyLayoutFor never returns it.
const LayoutRow layoutTable[] = {
    {10, 8, false, false, true},  {11, 8, false, true, true},  {13, 8, true, false, true},
    {14, 8, true, true, true},    {21, 20, false, false, false}, {22, 20, false, false, true},
    {23, 20, false, true, true},  {25, 20, true, false, true}, {26, 20, true, true, true},
    {34, 32, false, false, true}, {35, 32, false, true, true}, {37, 32, true, false, true},
    {38, 32, true, true, true},
};

EasyLayout fromRow(const LayoutRow &row)
{
    EasyLayout l;
    l.columns = row.columns;
    l.channels = row.channels;
    l.hasAccelerometer = row.accelerometer;
    l.hasAdditional = row.additional;
    l.hasTrigger = row.trigger;
    return l;
}

// CR and LF count as separators, so a trailing line end never becomes a field of its own:
// "1\t\t2\r\n" splits into two fields.
inline bool isSeparator(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// Writes the decimal text of v at the end of out.
inline void appendSigned(QByteArray &out, qint64 v)
{
    char buf[24];
    int n = 0;
    // The negation is done in unsigned arithmetic, so the most negative qint64 still gives its
    // 19-digit magnitude. With the sign that is at most 20 characters, which fits in the 24-byte
    // buffer.
    quint64 u = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    do {
        buf[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    // Digits are produced least significant first. For -42 the buffer holds "24-", and the
    // reversal copies "-42".
    if (v < 0)
        buf[n++] = '-';
    char rev[24];
    for (int i = 0; i < n; ++i)
        rev[i] = buf[n - 1 - i];
    out.append(rev, n);
}

inline void appendUnsigned(QByteArray &out, quint64 u)
{
    char buf[24];
    int n = 0;
    do {
        buf[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    char rev[24];
    for (int i = 0; i < n; ++i)
        rev[i] = buf[n - 1 - i];
    out.append(rev, n);
}

} // namespace

EasyLayout easyLayoutForColumns(int columns)
{
    for (const LayoutRow &row : layoutTable)
        if (row.columns == columns)
            return fromRow(row);
    return EasyLayout();
}

EasyLayout easyLayoutFor(int channels, bool accelerometer, bool additional)
{
    for (const LayoutRow &row : layoutTable)
        if (row.channels == channels && row.accelerometer == accelerometer
            && row.additional == additional && row.trigger)
            return fromRow(row);
    return EasyLayout();
}

quint32 easyPlaybackMask(int channels)
{
    if (channels == 32)
        return 0xFFFFFFFFu;
    if (channels == 20)
        return 0xFFFFFu;
    return 0xFFu;
}

int splitEasyFields(const char *line, int length, int maxFields, int *starts, int *lengths)
{
    int count = 0;
    int i = 0;
    while (i < length) {
        while (i < length && isSeparator(line[i]))
            ++i;
        if (i >= length)
            break;
        const int start = i;
        while (i < length && !isSeparator(line[i]))
            ++i;
        // The count keeps growing past maxFields, so the caller learns the true field count even
        // though only the first maxFields positions are stored.
        if (count < maxFields) {
            starts[count] = start;
            lengths[count] = i - start;
        }
        ++count;
    }
    return count;
}

qint64 parseEasyInteger(const char *text, int length, bool *ok)
{
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Nineteen digits fit in quint64 without overflow. Any longer text is refused, even text
    // padded with leading zeros.
    if (i >= length || length - i > 19) {
        if (ok)
            *ok = false;
        return 0;
    }
    quint64 value = 0;
    for (; i < length; ++i) {
        const unsigned d = unsigned(uchar(text[i])) - unsigned('0');
        if (d > 9) {
            if (ok)
                *ok = false;
            return 0;
        }
        value = value * 10 + d;
    }
    // 19 digits fit in quint64; check the signed range.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    // A negative value may reach one more than qint64's maximum: "-9223372036854775808" is
    // accepted, while "9223372036854775808" is refused.
    if (value > limit) {
        if (ok)
            *ok = false;
        return 0;
    }
    if (ok)
        *ok = true;
    // Negating in unsigned arithmetic lets the most negative value convert without overflowing.
    return negative ? qint64(quint64(0) - value) : qint64(value);
}

quint64 parseEasyUnsigned(const char *text, int length, bool *ok)
{
    int i = 0;
    if (i < length && text[i] == '+')
        ++i;
    if (i >= length || length - i > 20) {
        if (ok)
            *ok = false;
        return 0;
    }
    quint64 value = 0;
    for (; i < length; ++i) {
        const unsigned d = unsigned(uchar(text[i])) - unsigned('0');
        // This check stops the multiply-and-add from wrapping. With 1844674407370955161 already
        // read, a last digit of 5 is accepted (the quint64 maximum), but 6 is refused because (max
        // - 6) / 10 is 1844674407370955160.
        if (d > 9 || value > (std::numeric_limits<quint64>::max() - d) / 10) {
            if (ok)
                *ok = false;
            return 0;
        }
        value = value * 10 + d;
    }
    if (ok)
        *ok = true;
    return value;
}

EasyLine parseEasyLine(const char *line, int length, const EasyLayout &layout)
{
    EasyLine out;
    constexpr int MaxFields = 40;
    int starts[MaxFields];
    int lengths[MaxFields];
    // 40 slots cover the widest layout of 38 columns. Because a Short line returns before any
    // field is read, every index below layout.columns has been stored.
    out.fieldCount = splitEasyFields(line, length, MaxFields, starts, lengths);
    if (out.fieldCount == 0) {
        out.status = EasyLine::Empty;
        return out;
    }
    if (!layout.isValid() || out.fieldCount < layout.columns) {
        out.status = EasyLine::Short;
        return out;
    }
    out.status = EasyLine::Ok;

    auto intAt = [&](int index) -> qint64 {
        bool ok = false;
        const qint64 v = parseEasyInteger(line + starts[index], lengths[index], &ok);
        if (!ok)
            ++out.badFields;
        return v;
    };
    auto int32At = [&](int index) -> qint32 {
        const qint64 v = intAt(index);
        // An in-range non-number is counted once, inside intAt. A number outside qint32 is counted
        // here and reads as 0.
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) {
            ++out.badFields;
            return 0;
        }
        return qint32(v);
    };

    const int channels = qMin(layout.channels, int(ChannelData::MaxChannels));
    for (int i = 0; i < channels; ++i) {
        out.channels[i] = int32At(i);
        // A field that fails to parse reads as 0, so its channel still counts as present.
        if (out.channels[i] != EasyAbsentValue)
            out.presentMask |= (1u << i);
    }
    if (layout.hasAccelerometer) {
        const int a = layout.accelerometerIndex();
        for (int k = 0; k < 3; ++k)
            out.accelerometer[k] = int32At(a + k);
    }
    if (layout.hasAdditional)
        out.additional = int32At(layout.additionalIndex());
    // The trigger is read at 64-bit width, so it is not limited to the qint32 range that the other
    // columns use.
    if (layout.hasTrigger)
        out.trigger = intAt(layout.triggerIndex());
    bool ok = false;
    const int t = layout.timeStampIndex();
    out.timeStamp = parseEasyUnsigned(line + starts[t], lengths[t], &ok);
    if (!ok)
        ++out.badFields;
    return out;
}

int easyNanovoltsPerUnit(const QString &eegUnits)
{
    return eegUnits == QLatin1String("uV") ? 1000 : 1;
}

qint32 easyValueToNanovolts(qint64 value, int nanovoltsPerUnit)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    if (value == EasyAbsentValue)
        return EasyAbsentValue;
    // Clamping to qint32 first keeps the product within qint64 for any int factor. For example,
    // 3000000 at 1000 nanovolts per unit gives 3000000000, which saturates at 2147483647, while -2
    // becomes -2000.
    const qint64 v = qBound(low, value, high);
    return qint32(qBound(low, v * qint64(nanovoltsPerUnit), high));
}

ChannelData easyLineToChannelData(const EasyLine &line, int channels, int nanovoltsPerUnit)
{
    ChannelData d;
    d.mask = easyPlaybackMask(channels);
    // Only the first n slots are written; the remaining data slots keep ChannelData's defaults.
    const int n = qBound(0, channels, int(ChannelData::MaxChannels));
    for (int i = 0; i < n; ++i)
        d.data[i] = easyValueToNanovolts(line.channels[i], nanovoltsPerUnit);
    d.timeStamp = qint64(line.timeStamp);
    return d;
}

void appendEasyLineInNanovolts(QByteArray &out, const char *line, int length, int channels,
                               int nanovoltsPerUnit)
{
    constexpr int MaxFields = ChannelData::MaxChannels + 1;
    int starts[MaxFields];
    int lengths[MaxFields];
    const int n = qBound(0, channels, int(ChannelData::MaxChannels));
    // splitEasyFields returns the total count, which can exceed the stored positions, so it is
    // capped here.
    const int fields = qMin(splitEasyFields(line, length, MaxFields, starts, lengths), MaxFields);
    int copied = 0; // bytes of `line` already taken care of
    for (int c = 0; c < n && c < fields; ++c) {
        bool ok = false;
        const qint64 v = parseEasyInteger(line + starts[c], lengths[c], &ok);
        // The bytes between fields, including the original TABs, are copied unchanged. For
        // example, "5\t-1\t7\t0\t123" with 2 channels at 1000 becomes "5000\t-1\t7\t0\t123".
        out.append(line + copied, starts[c] - copied);
        if (ok)
            appendSigned(out, easyValueToNanovolts(v, nanovoltsPerUnit));
        else
            out.append(line + starts[c], lengths[c]);
        copied = starts[c] + lengths[c];
    }
    // Everything after the last channel field, such as the trigger and the timestamp, is copied as
    // it stands.
    out.append(line + copied, length - copied);
    out.append('\n');
}

void appendEasyLine(QByteArray &out, const qint32 *values, int channels, quint32 mask,
                    const qint32 *accelerometer, const qint32 *additional, qint64 trigger,
                    quint64 timeStamp)
{
    const int n = qBound(0, channels, int(ChannelData::MaxChannels));
    for (int i = 0; i < n; ++i) {
        // When a channel's mask bit is clear, "-1" is written whatever its stored value is.
        if (mask & (1u << i))
            appendSigned(out, values[i]);
        else
            out.append("-1", 2);
        out.append('\t');
    }
    if (accelerometer) {
        for (int k = 0; k < 3; ++k) {
            appendSigned(out, accelerometer[k]);
            out.append('\t');
        }
    }
    if (additional) {
        appendSigned(out, *additional);
        out.append('\t');
    }
    appendSigned(out, trigger);
    out.append('\t');
    appendUnsigned(out, timeStamp);
    out.append('\n');
}

QByteArray takeEasyLine(QList<ChannelData> &easyQueue, QList<Trigger> &triggers,
                        QList<ChannelData> &accelerometerQueue, QList<ChannelData> &additionalQueue,
                        EasyLineState &state)
{
    if (easyQueue.isEmpty())
        return QByteArray();
    const ChannelData &s = easyQueue.first();

    const qint32 *accelerometer = nullptr;
    // A timestamp of 0 never makes a sample due. At most one accelerometer sample is used per
    // line, so further due samples wait for later lines.
    if (!accelerometerQueue.isEmpty() && accelerometerQueue.first().timeStamp > 0
        && accelerometerQueue.first().timeStamp <= s.timeStamp) {
        const ChannelData &a = accelerometerQueue.first();
        for (int k = 0; k < 3; ++k)
            state.heldAccelerometer[k] = a.data[k];
        accelerometerQueue.removeFirst();
        accelerometer = state.heldAccelerometer;
    } else if (state.recordingAccelerometer) {
        accelerometer = state.heldAccelerometer;
    }

    const qint32 *additional = nullptr;
    if (!additionalQueue.isEmpty() && additionalQueue.first().timeStamp > 0
        && additionalQueue.first().timeStamp <= s.timeStamp) {
        state.heldAdditional = additionalQueue.first().data[0];
        additionalQueue.removeFirst();
        additional = &state.heldAdditional;
    } else if (state.recordingAdditional) {
        additional = &state.heldAdditional;
    }

    qint64 trigger = 0;
    if (!triggers.isEmpty() && triggers.first().timeStamp > 0
        && triggers.first().timeStamp <= s.timeStamp) {
        trigger = triggers.first().code;
        triggers.removeFirst();
    } else if (s.isFiller) {
        trigger = EasyFillerCode;
        ++state.fillerSamples;
    }

    QByteArray line;
    // The reservation is a size estimate of 10 bytes per channel plus 64 for the remaining
    // columns.
    line.reserve(state.numberOfChannels * 10 + 64);
    appendEasyLine(line, s.data, state.numberOfChannels, s.mask, accelerometer, additional, trigger,
                   quint64(s.timeStamp));
    // The sample is removed only after the line is built, because s refers to the first element of
    // the queue.
    easyQueue.removeFirst();
    return line;
}
