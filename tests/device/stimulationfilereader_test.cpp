// Real-time stimulation file reader and register cells.
#include "logcapture.h"
#include "registercell.h"
#include "stimulationfilereader.h"
#include "testutil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

struct Block
{
    int result = 0;
    QByteArray bytes;
    int byteCount = -1;
    quint8 mask = 0xEE;
    bool eof = true;
};

Block read(StimulationFileReader &r, int n)
{
    Block b;
    b.result = r.readLines(n, b.bytes, b.byteCount, b.mask, b.eof);
    return b;
}

} // namespace

TEST(StimulationFileReader, ReadsBlocksUpToTheEndOfTheFile)
{
    QTemporaryDir dir;
    LogCapture quiet;
    StimulationFileReader r(writeFile(dir, "three.txt", "100\t0\t0\t0\t0\t0\t0\t0\n"
                                                        "100\t0\t0\t0\t0\t0\t0\t0\n"
                                                        "100\t0\t0\t0\t0\t0\t0\t0\n"));
    Block b = read(r, 15);
    EXPECT_EQ(b.result, 131);
    EXPECT_EQ(b.byteCount, 48);
    EXPECT_EQ(b.mask, 0xFF);
    EXPECT_TRUE(b.eof);
    EXPECT_TRUE(testutil::bytesEqual(b.bytes.left(4), QByteArray("\x00\x64\x00\x00", 4)));
    b = read(r, 15); // after the end: nothing more
    EXPECT_EQ(b.result, 128);
    EXPECT_EQ(b.byteCount, 0);

    // "*" leaves a channel out; runs of tabs are one separator; extra fields are ignored;
    // values travel as their low 16 bits, high byte first.
    r.setFileName(writeFile(dir, "star.txt", "*\t5\t*\t\t*\t*\t*\t*\t*\textra\r\n"));
    b = read(r, 15);
    EXPECT_EQ(b.result, 129);
    EXPECT_TRUE(testutil::bytesEqual(b.bytes, QByteArray("\x00\x05", 2)));
    EXPECT_EQ(b.mask, 0x02);
    r.setFileName(writeFile(dir, "big.txt", "70000\t-1\t*\t*\t*\t*\t*\t*\n"));
    b = read(r, 15);
    EXPECT_TRUE(testutil::bytesEqual(b.bytes, QByteArray("\x11\x70\xFF\xFF", 4)));

    // 40 lines in blocks of 15.
    QByteArray forty;
    for (int i = 0; i < 40; ++i)
        forty += QByteArray::number(i) + "\t*\t*\t*\t*\t*\t*\t*\n";
    r.setFileName(writeFile(dir, "forty.txt", forty));
    EXPECT_EQ(read(r, 15).result, 15);
    b = read(r, 15);
    EXPECT_EQ(b.result, 15);
    EXPECT_FALSE(b.eof);
    EXPECT_TRUE(testutil::bytesEqual(b.bytes.left(2), QByteArray("\x00\x0F", 2))); // line 16 holds 15
    b = read(r, 15);
    EXPECT_EQ(b.result, 138);
    EXPECT_EQ(b.byteCount, 20);

    // The same name keeps the position; a new name starts over.
    r.setFileName(writeFile(dir, "forty2.txt", forty));
    EXPECT_EQ(read(r, 15).result, 15);
    r.setFileName(r.fileName());
    EXPECT_EQ(read(r, 15).result, 15);
}

TEST(StimulationFileReader, BadContentIsRefusedWithItsLineNumber)
{
    QTemporaryDir dir;
    LogCapture log;
    const struct
    {
        const char *name;
        QByteArray content;
        int result;
        int line;
    } cases[] = {
        {"seven fields", "1\t2\t3\t4\t5\t6\t7\t8\n1\t2\t3\t4\t5\t6\t7\n", StimulationFileReader::TooFewFields, 2},
        {"not a number", "1\t2\t3\t12a\t5\t6\t7\t8\n", StimulationFileReader::NotANumber, 1},
        {"out of int range", "99999999999\t2\t3\t4\t5\t6\t7\t8\n", StimulationFileReader::NotANumber, 1},
        // A block is read as (channels in the mask) x (lines): every line needs the same columns.
        {"columns differ", "1\t*\t*\t*\t*\t*\t*\t*\n1\t*\t*\t*\t*\t*\t*\t*\n*\t2\t*\t*\t*\t*\t*\t*\n",
         StimulationFileReader::ColumnsDiffer, 3},
    };
    for (const auto &c : cases) {
        StimulationFileReader r(writeFile(dir, c.name, c.content));
        Block b = read(r, 15);
        EXPECT_EQ(b.result, c.result) << c.name;
        EXPECT_EQ(r.errorLine(), c.line) << c.name;
        EXPECT_EQ(b.byteCount, 0) << c.name;
        EXPECT_EQ(b.mask, 0) << c.name;
        EXPECT_FALSE(b.eof) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("line %1").arg(c.line))) << c.name;
        // The file was closed: the next call starts again from the first line.
        b = read(r, 1);
        EXPECT_EQ(b.result, c.line == 1 ? c.result : 1) << c.name;
    }

    // A file that does not open: -1, outputs untouched.
    StimulationFileReader missing(dir.filePath(QStringLiteral("missing.txt")));
    Block b;
    b.result = missing.readLines(15, b.bytes, b.byteCount, b.mask, b.eof);
    EXPECT_EQ(b.result, StimulationFileReader::OpenOrReadFailed);
    EXPECT_EQ(b.byteCount, -1);
    EXPECT_EQ(b.mask, 0xEE);
    EXPECT_FALSE(b.eof);
}

TEST(RegisterCell, PendingUntilTaken)
{
    RegisterCell cell;
    EXPECT_FALSE(cell.isPending());
    cell.store(7);
    EXPECT_TRUE(cell.isPending());
    EXPECT_EQ(cell.take(), 7);
    EXPECT_FALSE(cell.isPending());
    EXPECT_EQ(cell.take(), 7);
    EXPECT_FALSE(cell.isPending());
    cell.store(3);
    cell.clear();
    EXPECT_FALSE(cell.isPending());
    EXPECT_EQ(cell.take(), 0);
}
