// The remote-control protocol's pure parts: framing of the byte stream and the argument
// line parsers, fed from buffers.
#include "remotestimulationserver_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RemoteProtocol;

namespace {

// What framing a byte stream gives: lines as "L:<text>", command bytes as "C:<code>",
// overruns as "R:<count>".
std::vector<std::string> frame(const QByteArray &bytes, LineBuffer &buffer)
{
    // Each call records the events of this chunk only; the buffer argument carries any
    // unterminated line from one call to the next.
    std::vector<std::string> events;
    for (char c : bytes) {
        QString line;
        int discarded = 0;
        // frameByte advances the shared buffer by one byte and classifies it; line and discarded
        // matter only in the cases that read them below.
        switch (frameByte(buffer, uchar(c), &line, &discarded)) {
        case FrameStep::LineEnded:
            events.push_back("L:" + line.toStdString());
            break;
        case FrameStep::CommandByte:
            events.push_back("C:" + std::to_string(int(uchar(c))));
            break;
        case FrameStep::Character:
            // A nonzero count means this character overflowed the buffer and threw away what it
            // held. The overrun is therefore recorded before the line it later ends: 1025
            // characters and a newline give R:1024, then a line of just the last character.
            if (discarded)
                events.push_back("R:" + std::to_string(discarded));
            break;
        case FrameStep::Dropped:
            break;
        }
    }
    return events;
}

// Starts from an empty buffer, so no partial line leaks in from an earlier case.
std::vector<std::string> frame(const QByteArray &bytes)
{
    LineBuffer buffer;
    return frame(bytes, buffer);
}

TEST(RemoteProtocolFraming, ByteClassesAndLineEnds)
{
    using V = std::vector<std::string>;
    struct Case {
        const char *what;
        QByteArray bytes;
        V events;
    };
    // An empty line between two line ends yields no event, which is why "a\r\nb\n\r\n\0\r" gives
    // just two lines.
    const Case cases[] = {
        { "LF, CR and NUL each end a line", QByteArray("a\nb\rc\0", 6), V { "L:a", "L:b", "L:c" } },
        { "CR LF, LF CR and runs of ends end a line once", QByteArray("a\r\nb\n\r\n\0\r", 10), V { "L:a", "L:b" } },
        { "control bytes are dropped", QByteArray("a\x01\x09\x0b\x0c\x0e\x1f" "b\n"), V { "L:ab" } },
        { "characters around a command byte form one line", QByteArray("ab\xcb" "cd\n"), V { "C:203", "L:abcd" } },
        { "every byte of 128 and more is handed on", QByteArray("\x80\xc7\xdf\xff"), V { "C:128", "C:199", "C:223", "C:255" } },
        { "DEL and space are characters", QByteArray("\x7f \n"), V { "L:\x7f " } },
        { "an unterminated line yields nothing", QByteArray("abc"), V {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(frame(c.bytes), c.events) << c.what;

    // A line may come in several pieces.
    LineBuffer buffer;
    // The first piece leaves "par" waiting in the buffer and gives no event; the second piece
    // completes "part;2".
    EXPECT_TRUE(frame("par", buffer).empty());
    EXPECT_EQ(frame("t;2\r\n", buffer), (V { "L:part;2" }));
}

TEST(RemoteProtocolFraming, LineHoldsAtMost1024Characters)
{
    // Exactly LineCapacity characters still fit and come back as one line.
    const QByteArray full(LineCapacity, 'x');
    EXPECT_EQ(frame(full + '\n'), (std::vector<std::string> { "L:" + full.toStdString() }));
    // The 1025th character discards the 1024 before it.
    EXPECT_EQ(frame(full + "y\n"), (std::vector<std::string> { "R:1024", "L:y" }));
    // A run of 100 kB plus five keeps only the last five.
    std::vector<std::string> events = frame(QByteArray(100 * 1024, 'z') + "abcde\n");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "L:abcde");
    // Trace: 102400 z's are 100 × 1024. Overruns fall on z number 1025, 2049 and so on up to
    // 101377, which makes 99. The hundredth falls on 'a'. Then "abcde" is the only line, so 100
    // overruns plus one line give 101 events.
    EXPECT_EQ(events.size(), 101u);
}

TEST(RemoteProtocolLines, NumbersAndParts)
{
    // Empty parts, whether inner or trailing, are kept, so a trailing ";" adds a part; an empty
    // string is still one part.
    EXPECT_EQ(splitParts(QStringLiteral("1;;3;")), (QStringList { "1", "", "3", "" }));
    EXPECT_EQ(splitParts(QString()).size(), 1);
    // readInt yields 0 for anything but a whole decimal number in int range, so 0 also stands for
    // a malformed argument.
    EXPECT_EQ(readInt(QStringLiteral("-42")), -42);
    EXPECT_EQ(readInt(QStringLiteral("10.5")), 0);
    EXPECT_EQ(readInt(QStringLiteral("0x10")), 0);
    EXPECT_EQ(readInt(QStringLiteral("99999999999")), 0);
    EXPECT_EQ(readInt(QString()), 0);
    // readReal takes only a dot as the decimal mark, and yields 0 for non-finite or overflowing
    // text.
    EXPECT_DOUBLE_EQ(readReal(QStringLiteral("10.5")), 10.5);
    EXPECT_DOUBLE_EQ(readReal(QStringLiteral("10,5")), 0.0);
    EXPECT_DOUBLE_EQ(readReal(QStringLiteral("nan")), 0.0);
    EXPECT_DOUBLE_EQ(readReal(QStringLiteral("inf")), 0.0);
    EXPECT_DOUBLE_EQ(readReal(QStringLiteral("1e400")), 0.0);
}

TEST(RemoteProtocolLines, StartEEG)
{
    struct Case {
        const char *line;
        const char *name;
        bool easy, edf;
    };
    // Only the exact text "true" sets a flag, so "TRUE" reads false; parts after the third are
    // ignored.
    const Case cases[] = {
        { "Alice;true;false", "Alice", true, false },
        { "Alice;TRUE;true", "Alice", false, true },
        { "Alice;true;true;extra", "Alice", true, true },
        // Missing parts are empty, so their flags are false.
        { "Bob", "Bob", false, false },
        { "Bob;true", "Bob", true, false },
        { "", "", false, false },
    };
    for (const Case &c : cases) {
        const StartEEGArguments a = parseStartEEG(QString::fromLatin1(c.line));
        EXPECT_EQ(a.patientName, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(a.recordEasy, c.easy) << c.line;
        EXPECT_EQ(a.recordEDF, c.edf) << c.line;
    }
}

// Builds count consecutive numbers from first, joined by ';': joined(3, 5) is "5;6;7".
QString joined(int count, int first = 1)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(first + i);
    return parts.join(QLatin1Char(';'));
}

TEST(RemoteProtocolLines, OnlineChanges)
{
    const QVector<int> one8 { 1, 2, 3, 4, 5, 6, 7, 8 };
    OnlineChange c;
    int parts = 0;

    // 208 takes nine parts: the first eight fill atdcs and the ninth is the transition; operation
    // carries the command code.
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_ATDCS_CHANGE, joined(9), &c, &parts));
    EXPECT_EQ(c.operation, 208);
    EXPECT_EQ(c.atdcs, one8);
    EXPECT_EQ(c.transitionTo, 9);
    EXPECT_TRUE(c.atacs.isEmpty() && c.ftacs.isEmpty() && c.ptacs.isEmpty() && c.atrns.isEmpty());

    // The same OnlineChange is reused, yet atdcs comes back empty, so each parse clears what the
    // previous parse set.
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_ATACS_CHANGE, joined(9), &c));
    EXPECT_EQ(c.atacs, one8);
    EXPECT_TRUE(c.atdcs.isEmpty());

    // Eight numbers and a trailing ";" are nine parts; an empty part reads as 0.
    EXPECT_FALSE(parseOnlineChange(CODE_COMMAND_ONLINE_FTACS_CHANGE, joined(8) + ";", &c, &parts));
    EXPECT_EQ(parts, 9);
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_FTACS_CHANGE, QStringLiteral("1.5;2;;4;5;6;7;8"), &c));
    EXPECT_EQ(c.ftacs, (QVector<double> { 1.5, 2, 0, 4, 5, 6, 7, 8 }));
    // With no ninth part, the transition stays 0.
    EXPECT_EQ(c.transitionTo, 0);

    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_PTACS_CHANGE, joined(8), &c));
    EXPECT_EQ(c.ptacs, one8);
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_ATRNS_CHANGE, joined(8), &c));
    EXPECT_EQ(c.atrns, one8);

    // 212: amplitudes, then frequencies read as reals (10.5 stays 10.5), phases, transition.
    QStringList tacs = joined(25).split(QLatin1Char(';'));
    tacs[8] = QStringLiteral("10.5");
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_TACS_CHANGE, tacs.join(QLatin1Char(';')), &c));
    EXPECT_EQ(c.atacs, one8);
    EXPECT_EQ(c.ftacs, (QVector<double> { 10.5, 10, 11, 12, 13, 14, 15, 16 }));
    EXPECT_EQ(c.ptacs, (QVector<int> { 17, 18, 19, 20, 21, 22, 23, 24 }));
    EXPECT_EQ(c.transitionTo, 25);
    // 212 needs all 25 parts: eight amplitudes, eight frequencies, eight phases and the
    // transition; 24 parts are refused.
    EXPECT_FALSE(parseOnlineChange(CODE_COMMAND_ONLINE_TACS_CHANGE, joined(24), &c));

    // A peak command takes 11 parts: eight values, then transitionTo, transitionStay and
    // transitionFrom, in that order.
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_ATDCS_PEAK, joined(11), &c));
    EXPECT_EQ(c.atdcs, one8);
    EXPECT_EQ(c.transitionTo, 9);
    EXPECT_EQ(c.transitionStay, 10);
    EXPECT_EQ(c.transitionFrom, 11);
    ASSERT_TRUE(parseOnlineChange(CODE_COMMAND_ONLINE_ATACS_PEAK, joined(11), &c));
    EXPECT_EQ(c.atacs, one8);
    EXPECT_FALSE(parseOnlineChange(CODE_COMMAND_ONLINE_ATACS_PEAK, joined(10), &c));

    // Commands without a change line.
    for (int code : { 200, 201, 203, 206, 214, 219, 222, -1 })
        EXPECT_FALSE(parseOnlineChange(code, joined(9), &c)) << code;
}

TEST(RemoteProtocolLines, TRNSFilterTakes102Parts)
{
    QVector<int> coeffs;
    int normalization = 0;
    int parts = 0;
    // 101, 103 and 1 parts are all refused, and each reports its count.
    for (int count : { 101, 103, 1 }) {
        EXPECT_FALSE(parseTRNSFilter(joined(count), &coeffs, &normalization, &parts));
        EXPECT_EQ(parts, count);
    }
    // joined(102, -50) is -50 through 51. The coefficients are the first 51 parts, -50 through 0.
    // Normalization 51 matches both the last part and the coefficient count, so this case does not
    // tell those two apart.
    ASSERT_TRUE(parseTRNSFilter(joined(102, -50), &coeffs, &normalization));
    ASSERT_EQ(coeffs.size(), 51);
    EXPECT_EQ(coeffs.first(), -50);
    EXPECT_EQ(coeffs.last(), 0);
    EXPECT_EQ(normalization, 51);
}

TEST(RemoteProtocolReplies, ImpedanceAndVersionText)
{
    // The Channels values are joined by ';' and end with a newline: eight zeros make 8 digits, 7
    // separators and the newline, 16 bytes.
    const int zeros[Channels] = {};
    EXPECT_EQ(impedanceText(zeros), QByteArray("0;0;0;0;0;0;0;0\n"));
    EXPECT_EQ(impedanceText(zeros).size(), 16);
    const int values[Channels] = { 1200, -1, 0, 3, 2147483647, 5, 6, 7 };
    // Negative values and INT_MAX are written as plain decimal text, unclipped.
    EXPECT_EQ(impedanceText(values), QByteArray("1200;-1;0;3;2147483647;5;6;7\n"));
    EXPECT_EQ(versionReply(), QByteArray("03.06\n"));
    // isStoredStatus accepts 230, 238 and 254, and rejects 229, 250, 255 and 0.
    EXPECT_TRUE(isStoredStatus(230) && isStoredStatus(254) && isStoredStatus(238));
    EXPECT_FALSE(isStoredStatus(250) || isStoredStatus(229) || isStoredStatus(255) || isStoredStatus(0));
}

} // namespace
