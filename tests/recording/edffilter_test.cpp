// The EDF pre-filter: its tap table, its agreement with scipy's lfilter, the delay of the
// side columns, clamping, layouts, and the ways a pass can end without a copy.

#include "edffilter.h"
#include "edftestdata.h"
#include "testutil.h"

#include <QDir>
#include <QProcess>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace edftest;

namespace {

double responseDb(double f, double fs = 500.0)
{
    std::complex<double> sum = 0;
    for (int k = 0; k < edfFilterTapCount; ++k)
        sum += edfFilterTaps[k] * std::polar(1.0, -2.0 * M_PI * f / fs * k);
    return 20.0 * std::log10(std::abs(sum));
}

QList<QByteArrayList> splitLines(const QByteArray &text)
{
    QList<QByteArrayList> rows;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            rows.append(line.split('\t'));
    return rows;
}

struct FilterRun
{
    bool ok = false;
    QByteArray copy;
    QVector<int> flags;
    bool copyExists = false;
};

FilterRun runFilter(edffilter &f, const QString &input, int channels, bool acc, bool add)
{
    FilterRun r;
    const QString out = edffilter::derivedOutputName(input);
    f.setParameters(input, channels, acc, add, out);
    r.flags = QVector<int>(channels, 0);
    r.ok = f.filter(r.flags.data());
    r.copyExists = QFile::exists(out);
    r.copy = readFile(out);
    return r;
}

} // namespace

TEST(EdfFilterTaps, TableHasTheListedProperties)
{
    const double *h = edfFilterTaps;
    double sum = 0;
    for (int k = 0; k < edfFilterTapCount; ++k) {
        EXPECT_EQ(h[k], h[510 - k]) << k;
        sum += h[k];
        if (k != 255)
            EXPECT_LT(h[k], 0.0) << k;
    }
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_EQ(h[255], 0.9978317877593873);
    EXPECT_NEAR(h[254], -0.0021374589739817, 1e-16);
    EXPECT_NEAR(h[127], -0.0019558220967103, 1e-16);
    EXPECT_NEAR(h[0], -0.0017776012283756, 1e-16);
    // magnitude falls monotonically from the centre to the ends, with zero slope at the end
    for (int k = 1; k < 255; ++k)
        EXPECT_LT(std::abs(h[k - 1]), std::abs(h[k])) << k;
    EXPECT_LT(std::abs(h[1] - h[0]), 0.02 * std::abs(h[127] - h[128]));

    // Response at 500 samples per second; ripple figures are magnitudes of the deviation.
    struct Point { double f, db; bool magnitude; };
    const Point points[] = {{0.1, -36, false}, {0.5, -9, false}, {0.77, -3, false},
                            {1.43, 1.43, false}, {2.4, 1.05, true}, {10, 0.24, true},
                            {20, 0.12, true}};
    for (const Point &p : points) {
        const double db = responseDb(p.f);
        EXPECT_NEAR(p.magnitude ? std::abs(db) : db, p.db, 0.5) << p.f << " Hz";
    }
    EXPECT_LT(std::abs(responseDb(0.0001)), 1e9); // finite
    EXPECT_LT(responseDb(0.001), -70.0);         // zero gain at DC
    double worstAbove50 = 0;
    for (double f = 50.0; f <= 250.0; f += 0.05)
        worstAbove50 = std::max(worstAbove50, std::abs(responseDb(f)));
    EXPECT_LT(worstAbove50, 0.05);
}

TEST(EdfFilter, MatchesScipyLfilterAndItsOwnSingleSteps)
{
    if (!QFile::exists(testutil::debianPython()))
        GTEST_SKIP() << "no Debian python3";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EasySpec recipe;
    recipe.channels = 8;
    recipe.accelerometer = true;
    recipe.additional = true;
    recipe.lines = 2300;
    recipe.triggers = {{300, 5}, {1000, 255}, {2000, 17}};
    const QString in = dir.filePath("rec.easy");
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));

    edffilter f;
    const FilterRun r = runFilter(f, in, 8, true, true);
    ASSERT_TRUE(r.ok) << f.errorString().toStdString();

    QFile tapsFile(dir.filePath("taps.txt"));
    ASSERT_TRUE(tapsFile.open(QIODevice::WriteOnly));
    for (double t : f.coefficients())
        tapsFile.write(QByteArray::number(t, 'g', 17) + "\n");
    tapsFile.close();

    QProcess py;
    py.start(testutil::debianPython(),
             {QStringLiteral(VEYRA_SOURCE_DIR "/tools/edf_filter_reference.py"), in,
              tapsFile.fileName(), "8", "1", "1", dir.filePath("expected.txt")});
    ASSERT_TRUE(py.waitForFinished(testutil::WorkTimeoutMs));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    const auto got = splitLines(r.copy);
    const auto want = splitLines(readFile(dir.filePath("expected.txt")));
    ASSERT_EQ(got.size(), recipe.lines - 510);
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (int m = 0; m < got.size(); ++m) {
        ASSERT_EQ(got[m].size(), 8 + 6) << m;
        for (int c = 0; c < 8; ++c) {
            const qint64 d = got[m][c].toLongLong() - want[m][c].toLongLong();
            ASSERT_LE(std::abs(d), 1) << "line " << m << " channel " << c;
            differing += d != 0;
        }
        for (int c = 8; c < 14; ++c)
            ASSERT_EQ(got[m][c], want[m][c]) << "line " << m << " column " << c;
    }
    EXPECT_LT(differing, got.size()); // rounding differences stay rare

    // The block filter keeps the single-step sum order exactly.
    edffilter single;
    QVector<double> taps(edfFilterTapCount);
    std::copy(edfFilterTaps, edfFilterTaps + edfFilterTapCount, taps.begin());
    single.setCoefficients(taps);
    for (int i = 0; i < recipe.lines; ++i) {
        for (int c = 0; c < 8; ++c) {
            const int y = single.filterSample(int(defaultEeg(i, c)), c);
            if (i >= 510)
                ASSERT_EQ(y, got[i - 510][c].toInt()) << "line " << i << " channel " << c;
        }
    }
}

TEST(EdfFilter, DelaysSideColumnsAndKeepsLayouts)
{
    QTemporaryDir dir;
    struct Case { int channels; bool acc, add, trigger; int lines; int fields; };
    const Case cases[] = {
        {8, false, false, true, 511, 10},  // one line: side columns of line 255
        {8, true, true, true, 700, 14},
        {20, false, false, false, 600, 22}, // 21-column layout: a zero trigger column is added
        {32, true, false, true, 520, 37},
        {8, false, false, true, 510, 10},   // too short for any output line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.lines << " lines");
        EasySpec recipe;
        recipe.channels = c.channels;
        recipe.accelerometer = c.acc;
        recipe.additional = c.add;
        recipe.triggerColumn = c.trigger;
        recipe.lines = c.lines;
        recipe.triggers = {{255, 9}, {256, 3}};
        const QString in = dir.filePath(QStringLiteral("rec%1.easy").arg(c.lines));
        ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
        const auto source = splitLines(makeEasy(recipe));
        edffilter f;
        const FilterRun r = runFilter(f, in, c.channels, c.acc, c.add);
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(r.copyExists);
        const auto rows = splitLines(r.copy);
        ASSERT_EQ(rows.size(), qMax(0, c.lines - 510));
        for (int m = 0; m < rows.size(); ++m) {
            ASSERT_EQ(rows[m].size(), c.fields);
            const QByteArrayList &src = source[m + 255];
            const int sides = (c.acc ? 3 : 0) + (c.add ? 1 : 0);
            for (int s = 0; s < sides; ++s)
                EXPECT_EQ(rows[m][c.channels + s], src[c.channels + s]);
            EXPECT_EQ(rows[m][c.channels + sides], c.trigger ? src[c.channels + sides] : "0");
            EXPECT_EQ(rows[m].last(), src.last());
        }
        if (c.lines == 511 && c.trigger)
            EXPECT_EQ(rows[0][8], "9");
    }
}

TEST(EdfFilter, ConstantSignalsGiveZeroAndClampingIsFlagged)
{
    QTemporaryDir dir;
    // Channel 0 carries one impulse whose centre-tap product truncates to 32768001,
    // channel 1 one that truncates to exactly 32768000, channel 2 stays constant, and
    // channel 3 swings between the int extremes (sums beyond the int range).
    auto impulseFor = [](int target) {
        qint64 v = qint64(target / edfFilterTaps[255]) - 5;
        while (qint64(double(v) * edfFilterTaps[255]) < target)
            ++v;
        return v;
    };
    const qint64 over = impulseFor(32768001), exact = impulseFor(32768000);
    ASSERT_EQ(qint64(double(over) * edfFilterTaps[255]), 32768001);
    ASSERT_EQ(qint64(double(exact) * edfFilterTaps[255]), 32768000);
    EasySpec recipe;
    recipe.channels = 8;
    recipe.lines = 1200;
    recipe.eeg = [&](int line, int ch) -> qint64 {
        if (ch == 0)
            return line == 700 ? over : 0;
        if (ch == 1)
            return line == 700 ? exact : 0;
        if (ch == 2)
            return 123456;
        if (ch == 3)
            return line > 800 ? (line % 2 ? 2147483647 : -2147483647) : 0;
        return 0;
    };
    const QString in = dir.filePath("clip.easy");
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
    edffilter f;
    const FilterRun r = runFilter(f, in, 8, false, false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.flags, QVector<int>({1, 0, 0, 1, 0, 0, 0, 0}));
    const auto rows = splitLines(r.copy);
    ASSERT_EQ(rows.size(), 690);
    // line 700 sits at the centre tap when input line 955 enters: output line 445
    EXPECT_EQ(rows[445][0], "32768000");
    EXPECT_EQ(rows[445][1], "32768000");
    for (const auto &row : rows) {
        EXPECT_EQ(row[2], "0");
        EXPECT_LE(std::abs(row[3].toLongLong()), 32768000);
    }
    EXPECT_EQ(rows.last()[3].toLongLong() == 32768000 || rows.last()[3].toLongLong() == -32768000, true);
}

TEST(EdfFilter, AcceptsSpaceSeparatedLinesAndRepeatsPasses)
{
    QTemporaryDir dir;
    EasySpec a;
    a.lines = 900;
    EasySpec b;
    b.lines = 800;
    b.eeg = [](int line, int ch) { return qint64(line * 37 % 1000 * (ch + 1)); };
    const QString inA = dir.filePath("a.easy"), inB = dir.filePath("b.easy");
    ASSERT_TRUE(writeFile(inA, makeEasy(a)));
    QByteArray textB = makeEasy(b);
    ASSERT_TRUE(writeFile(inB, textB));

    edffilter reused;
    ASSERT_TRUE(runFilter(reused, inA, 8, false, false).ok);
    const FilterRun second = runFilter(reused, inB, 8, false, false);
    edffilter fresh;
    const FilterRun alone = runFilter(fresh, inB, 8, false, false);
    ASSERT_TRUE(second.ok && alone.ok);
    EXPECT_TRUE(testutil::bytesEqual(second.copy, alone.copy));

    // the same recording with spaces in place of tabs and CR LF line ends
    textB.replace('\t', ' ');
    textB.replace("\n", "\r\n");
    const QString inSpaces = dir.filePath("spaces.easy");
    ASSERT_TRUE(writeFile(inSpaces, textB));
    const FilterRun spaced = runFilter(fresh, inSpaces, 8, false, false);
    ASSERT_TRUE(spaced.ok);
    EXPECT_TRUE(testutil::bytesEqual(spaced.copy, alone.copy));
}

TEST(EdfFilter, FailuresAndCancelLeaveNoCopy)
{
    QTemporaryDir dir;
    EasySpec recipe;
    recipe.lines = 4000;
    QByteArray text = makeEasy(recipe);
    const QString in = dir.filePath("rec.easy");
    ASSERT_TRUE(writeFile(in, text));

    {   // cancel while the pass runs
        edffilter f;
        QObject::connect(&f, QOverload<int>::of(&edffilter::progress), &f, [&f](int v) {
            if (v > 0 && v < 100)
                f.cancel();
        });
        const FilterRun r = runFilter(f, in, 8, false, false);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.copyExists);
    }
    {   // a short line in the middle (a cut-off line) stops the pass with its line number
        QByteArray broken = text;
        const int at = broken.indexOf('\n', broken.size() / 2) + 1;
        broken.insert(at, "1\t2\t3\n");
        const QString path = dir.filePath("short.easy");
        ASSERT_TRUE(writeFile(path, broken));
        edffilter f;
        const FilterRun r = runFilter(f, path, 8, false, false);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.copyExists);
        const QString where = QStringLiteral("line %1 ").arg(broken.left(at).count('\n') + 1);
        EXPECT_TRUE(f.errorString().contains(where)) << f.errorString().toStdString();
    }
    {   // first line with fewer fields than channels
        const QString path = dir.filePath("narrow.easy");
        ASSERT_TRUE(writeFile(path, "1\t2\t3\n"));
        edffilter f;
        EXPECT_FALSE(runFilter(f, path, 8, false, false).ok);
        EXPECT_FALSE(QFile::exists(edffilter::derivedOutputName(path)));
    }
    {   // missing input: no progress, no copy
        edffilter f;
        SignalSpy spy(&f, QOverload<int>::of(&edffilter::progress));
        const FilterRun r = runFilter(f, dir.filePath("missing.easy"), 8, false, false);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.copyExists);
        EXPECT_EQ(spy.count(), 0);
    }
    {   // empty input: an empty copy
        const QString path = dir.filePath("empty.easy");
        ASSERT_TRUE(writeFile(path, QByteArray()));
        edffilter f;
        const FilterRun r = runFilter(f, path, 8, false, false);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.copyExists);
        EXPECT_TRUE(r.copy.isEmpty());
    }
    // nothing but the inputs is left in the folder
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"empty.easy", "empty_edfFiltered.easy", "narrow.easy", "rec.easy",
                                 "short.easy"}));
}

// A recording ended by a power loss: its incomplete last line is left out wherever it
// falls among the pass's blocks (2048 lines with one thread), and the copy is the one
// of the complete lines. With a complete line after it, it is a damaged line.
TEST(EdfFilter, AnIncompleteLastLineIsLeftOut)
{
    QTemporaryDir dir;
    struct Case {
        int lines; // complete lines in front of the cut one
        QByteArray cut;
        QByteArray after;
        bool ok;
    };
    const Case cases[] = {
        {2047, "12\t-34", "", true},       // the last line of a full block
        {2048, "12\t-34\n", "", true},    // alone in a block of its own
        {2049, "1\t2\t3\t4\t5\t6\t7\t8\t0\n", "\n\r\n", true}, // no timestamp; empty lines follow
        {2047, "12\t-34\n", "", false},   // followed by a complete line: refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " " << c.cut.constData() << " ok " << c.ok);
        EasySpec recipe;
        recipe.lines = c.lines;
        const QByteArray complete = makeEasy(recipe);
        recipe.lines = c.lines + 1;
        const QByteArray more = makeEasy(recipe);
        const QByteArray lastComplete = more.mid(complete.size());
        const QString intactPath = dir.filePath(QStringLiteral("intact%1.easy").arg(&c - cases));
        const QString cutPath = dir.filePath(QStringLiteral("cut%1.easy").arg(&c - cases));
        ASSERT_TRUE(writeFile(intactPath, complete));
        ASSERT_TRUE(writeFile(cutPath, complete + c.cut + (c.ok ? c.after : lastComplete)));
        edffilter reference;
        reference.setThreadCount(1);
        const FilterRun intact = runFilter(reference, intactPath, 8, false, false);
        ASSERT_TRUE(intact.ok);
        edffilter f;
        f.setThreadCount(1);
        const FilterRun r = runFilter(f, cutPath, 8, false, false);
        EXPECT_EQ(r.ok, c.ok) << f.errorString().toStdString();
        if (c.ok) {
            EXPECT_EQ(r.copy, intact.copy);
        } else {
            EXPECT_FALSE(r.copyExists);
            EXPECT_TRUE(f.errorString().contains(QStringLiteral("line %1 ").arg(c.lines + 1))) << f.errorString().toStdString();
        }
    }
}

TEST(EdfFilter, DerivedOutputName)
{
    EXPECT_EQ(edffilter::derivedOutputName("/d/rec.easy"), "/d/rec_edfFiltered.easy");
    EXPECT_EQ(edffilter::derivedOutputName("/d.x/rec"), "/d.x/rec_edfFiltered");
    EXPECT_EQ(edffilter::derivedOutputName("/d/a.b.txt"), "/d/a.b_edfFiltered.txt");
}
