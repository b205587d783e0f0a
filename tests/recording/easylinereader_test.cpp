/*
 * Tests EasyLineReader over a QBuffer with the smallest buffer. It checks that lines of varied
 * length come back intact across refills, with their start positions and their line-end byte
 * counts. It also checks that seeking to a recorded start reads that line again, and that an
 * overlong line is cut to MaxLineLength with the following line still read.
 */
#include "easylinereader.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// pos() is taken before each readLine, so it records the line's start offset. end is the number of
// line-end bytes that were dropped.
QList<QByteArray> readAllLines(EasyLineReader &r, QList<int> *ends = nullptr, QList<qint64> *positions = nullptr)
{
    QList<QByteArray> lines;
    const char *d;
    int len, end;
    for (;;) {
        const qint64 pos = r.pos();
        if (!r.readLine(&d, &len, &end))
            break;
        lines << QByteArray(d, len);
        if (ends)
            *ends << end;
        if (positions)
            *positions << pos;
    }
    return lines;
}

} // namespace

TEST(EasyLineReader, LinesAcrossBufferRefillsWithPositions)
{
    // Many lines of varied length so that lines straddle every refill of the buffer.
    QByteArray data;
    QList<QByteArray> expected;
    QList<qint64> starts;
    for (int i = 0; i < 40000; ++i) {
        const QByteArray line = QByteArray::number(i) + '\t' + QByteArray(i % 37, 'x');
        starts << data.size();
        expected << line;
        data += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    data += "last-without-end";
    expected << "last-without-end";
    // "last-without-end" is 16 bytes long, so it starts 16 bytes before the end of the data.
    starts << data.size() - 16;
    QBuffer buf(&data);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    EasyLineReader r(&buf, 0); // smallest buffer
    QList<int> ends;
    QList<qint64> positions;
    EXPECT_EQ(readAllLines(r, &ends, &positions), expected);
    EXPECT_EQ(positions, starts);
    EXPECT_EQ(ends.first(), 2);
    EXPECT_EQ(ends.at(1), 1);
    EXPECT_EQ(ends.last(), 0);
    EXPECT_TRUE(r.atEnd());

    // Seeking to a recorded position reads that line again.
    ASSERT_TRUE(r.seek(starts.at(30001)));
    const char *d;
    int len;
    ASSERT_TRUE(r.readLine(&d, &len));
    EXPECT_EQ(QByteArray(d, len), expected.at(30001));
}

TEST(EasyLineReader, OverlongLineIsCutAndTheNextLineFollows)
{
    // The line is five times the limit. The reader returns exactly MaxLineLength bytes of it, and
    // the remainder up to '\n' does not show up as a line, so "next" is the second line.
    QByteArray data = QByteArray(EasyLineReader::MaxLineLength * 5, 'a') + "\nnext\n";
    QBuffer buf(&data);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    EasyLineReader r(&buf, 0);
    const QList<QByteArray> lines = readAllLines(r);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), EasyLineReader::MaxLineLength);
    EXPECT_EQ(lines[1], QByteArray("next"));
}
