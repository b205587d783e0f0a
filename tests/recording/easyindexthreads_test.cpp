// Indexing a text recording gives the same index, counts and progress whatever the
// number of threads, on files with CR LF and empty lines, short lines, lines that
// straddle the blocks the file is read in, a line longer than the reader's limit and a
// last line without line end.

#include "channelpool.h"
#include "easyformat.h"
#include "easyindex.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray messyRecording(int variant)
{
    QByteArray out;
    qint32 v[8];
    const qint32 acc[3] = {1, 2, 3};
    for (int n = 0; n < 50000; ++n) {
        for (int c = 0; c < 8; ++c)
            v[c] = (n * 31 + c) % 1000;
        QByteArray line;
        appendEasyLine(line, v, 8, 0xFFFFFFFFu, acc, nullptr, n % 777 == 0 ? 5 : 0,
                       1600000000000ULL + quint64(n) * 2 + (n > 12000 ? 6 : 0));
        if (variant >= 1 && n > 0) {
            if (n % 97 == 0)
                line.replace("\n", "\r\n");
            if (n % 1013 == 0)
                out += "\n";
            if (n % 4099 == 0)
                line = line.left(20) + "\n";
        }
        if (variant >= 2 && n == 20000)
            line = QByteArray(70000, '7') + "\n";
        out += line;
    }
    // Variants 1 and 2 end with a short last line that has no line end.
    if (variant >= 1)
        out += "1\t2\t3";
    return out;
}

QByteArray describe(QIODevice &device)
{
    QByteArray d;
    const EasyIndexResult r =
        indexEasyRecording(device, 500, 2, [&](int p) { d += QByteArray::number(p) + ','; });
    // The progress values, every result field and the whole line index are joined into one byte
    // string, so a single comparison catches any difference.
    d += QByteArray::number(r.outcome) + ' ' + QByteArray::number(r.columns) + ' '
         + QByteArray::number(r.lineEndBytes) + ' ' + QByteArray::number(r.numOfSamples) + ' '
         + QByteArray::number(r.shortLines) + ' ' + QByteArray::number(r.firstShortLine) + ' '
         + QByteArray::number(r.wrongIndexing) + ' ' + QByteArray::number(r.wrongIndexingLine) + ' '
         + QByteArray::number(r.wrongTimestamps) + ' ' + QByteArray::number(r.timestampDifference) + ':';
    for (qint64 x : r.lineIndex)
        d += QByteArray::number(x) + ',';
    return d;
}

} // namespace

TEST(EasyIndexThreads, SameIndexForAnyThreadCount)
{
    QTemporaryDir dir;
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        const QByteArray text = messyRecording(variant);
        const QString path = dir.filePath(QStringLiteral("rec%1.easy").arg(variant));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(text), text.size());
        out.close();
        QByteArray first;
        for (int threads : {1, 2, 7}) {
            ChannelPool::setForcedThreadCount(threads);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray fromFile = describe(f);
            // Indexing returns the file to position 0.
            EXPECT_EQ(f.pos(), 0);
            QBuffer buffer;
            buffer.setData(text);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            // A QBuffer over the same bytes has to give exactly the same description as the file.
            EXPECT_EQ(describe(buffer), fromFile);
            if (first.isEmpty())
                first = fromFile;
            EXPECT_EQ(fromFile, first) << threads << " threads";
        }
        // Set back to 0 once the three thread counts have run.
        ChannelPool::setForcedThreadCount(0);
        // Progress ends at 100, followed by outcome 0, 13 columns and 1 line-end byte.
        EXPECT_TRUE(first.contains(",100,0 13 1 ")) << first.left(400).constData();
    }
}
