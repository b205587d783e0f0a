// The EDF export gives the same bytes whatever the number of threads it runs on: the
// filtered copy and its clipping flags, the EDF file, the progress it reports and its
// messages, also when it is cancelled in the middle of each of its passes.

#include "edffilter.h"
#include "edftestdata.h"
#include "edfwriter.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace edftest;

namespace {

// Everything one run produced that must match across thread counts.
struct Outcome
{
    QByteArray bytes; // the EDF file, or the filtered copy
    QByteArray log;   // progress, messages, flags and the result
};

// cancelPass: 0 never, 1 in the pre-filter, 2 in the extremes pass, 3 while writing.
Outcome exportWith(int threads, const QString &input, const QString &output, int channels, bool acc,
                   bool add, int cancelPass)
{
    // Runs an EDFWriter and appends each signal to o.log in the order it arrives. Filter progress
    // is tagged f, two-argument progress x, one-argument progress p, and messages by their type.
    // The lambdas capture o and w by reference, so they are only valid while run() executes.
    Outcome o;
    EDFWriter w;
    w.setThreadCount(threads);
    // Cancels at the first filter progress value in 40..99, which stops the pre-filter part way
    // through.
    QObject::connect(w.getEdfFilter(), QOverload<int>::of(&edffilter::progress), &w, [&](int v) {
        o.log += "f" + QByteArray::number(v);
        if (cancelPass == 1 && v >= 40 && v < 100)
            w.cancel();
    });
    // With cancelPass 2, cancels when this overload reports 25.
    QObject::connect(&w, QOverload<int, bool>::of(&EDFWriter::progress), &w, [&](int v, bool) {
        o.log += "x" + QByteArray::number(v);
        if (cancelPass == 2 && v == 25)
            w.cancel();
    });
    // With cancelPass 3, cancels when this overload reports 75.
    QObject::connect(&w, QOverload<int>::of(&EDFWriter::progress), &w, [&](int v) {
        o.log += "p" + QByteArray::number(v);
        if (cancelPass == 3 && v == 75)
            w.cancel();
    });
    QObject::connect(&w, &EDFWriter::newMessage, &w,
                     [&](int type, const QString &text) { o.log += QByteArray::number(type) + text.toUtf8(); });
    QStringList labels;
    for (int i = 0; i < channels; ++i)
        labels << QStringLiteral("L%1").arg(i);
    // EEG channels plus 3 accelerometer columns and 1 additional column where present; for example
    // 8 + 3 + 1 = 12.
    const int columns = channels + (acc ? 3 : 0) + (add ? 1 : 0);
    w.setParameters(input, QDateTime::fromMSecsSinceEpoch(1700000000346, Qt::UTC), channels, columns, 500,
                    "nV", labels, output, acc, add);
    w.run();
    o.log += w.succeeded() ? "ok" : "failed";
    o.bytes = readFile(output);
    // A failed or cancelled run must leave no output file behind.
    if (!w.succeeded())
        EXPECT_FALSE(QFile::exists(output));
    // Removed so that the next run with the same path starts with no file there.
    QFile::remove(output);
    return o;
}

Outcome filterWith(int threads, const QString &input, const QString &output, int channels, bool acc, bool add)
{
    // Runs only the pre-filter. The log holds the result followed by each channel's clipping flag,
    // so the flags are compared as well.
    Outcome o;
    edffilter f;
    f.setThreadCount(threads);
    f.setParameters(input, channels, acc, add, output);
    // One flag per channel, starting at 0, filled in by filter().
    QVector<int> flags(channels, 0);
    o.log += f.filter(flags.data()) ? "ok" : "failed";
    for (int v : flags)
        o.log += QByteArray::number(v);
    o.bytes = readFile(output);
    QFile::remove(output);
    return o;
}

} // namespace

TEST(EdfThreads, ExportAndCopyAreTheSameForAnyThreadCount)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        int channels;
        bool acc, add, triggerColumn;
        int lines;
    };
    const Case cases[] = {
        {"8 channels with accelerometer and additional channel", 8, true, true, true, 9000},
        {"32 channels", 32, false, false, true, 7000},
        {"20 channels without trigger column", 20, true, false, false, 5200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EasySpec recipe;
        recipe.channels = c.channels;
        recipe.accelerometer = c.acc;
        recipe.additional = c.add;
        recipe.triggerColumn = c.triggerColumn;
        recipe.lines = c.lines;
        for (int t = 300; t < c.lines; t += 700)
            recipe.triggers[t] = 1 + t % 250;
        for (int t = 4000; t < 4040; ++t)
            recipe.triggers[t] = 7; // a busy second: more annotation room
        // Values far above the normal range on one channel put a clamped stretch into every
        // comparison.
        recipe.eeg = [](int line, int ch) {
            // Channel 3 runs into the clamp for a while.
            if (ch == 3 && line > 2500 && line < 2700)
                return qint64(90000000);
            return defaultEeg(line, ch);
        };
        // Each case writes its own recording, named by channel count; the copy and EDF paths are
        // reused.
        const QString in = dir.filePath(QStringLiteral("rec%1.easy").arg(c.channels));
        ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
        const QString copy = dir.filePath("copy.easy");
        const QString out = dir.filePath("out.edf");

        const Outcome copyOne = filterWith(1, in, copy, c.channels, c.acc, c.add);
        // The single-thread copy is the reference for the other thread counts.
        ASSERT_TRUE(copyOne.log.startsWith("ok"));
        // Keeps an empty or tiny copy from making the comparisons pass trivially.
        ASSERT_GT(copyOne.bytes.size(), 1000);
        // Cancelling is compared on the 8- and 32-channel recordings.
        const int lastPass = c.triggerColumn ? 3 : 0;
        for (int cancelPass = 0; cancelPass <= lastPass; ++cancelPass) {
            SCOPED_TRACE(cancelPass);
            const Outcome one = exportWith(1, in, out, c.channels, c.acc, c.add, cancelPass);
            // Only the uncancelled run succeeds and leaves a file.
            EXPECT_EQ(one.log.endsWith("ok"), cancelPass == 0);
            EXPECT_EQ(one.bytes.isEmpty(), cancelPass != 0);
            for (int threads : {2, 7}) {
                // Cancelled passes are compared with 7 threads only; uncancelled ones with both 2
                // and 7.
                if (cancelPass != 0 && threads != 7)
                    continue;
                const Outcome many = exportWith(threads, in, out, c.channels, c.acc, c.add, cancelPass);
                EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads: the EDF files differ";
                // Equal logs mean the progress values, messages, results and their order all
                // match.
                EXPECT_EQ(many.log, one.log) << threads << " threads";
                if (cancelPass == 0) {
                    // Copies are compared only once per thread count, on the uncancelled pass,
                    // because filterWith never cancels.
                    const Outcome copyMany = filterWith(threads, in, copy, c.channels, c.acc, c.add);
                    EXPECT_TRUE(copyMany.bytes == copyOne.bytes) << threads << " threads: the copies differ";
                    EXPECT_EQ(copyMany.log, copyOne.log);
                }
            }
        }
    }
}
