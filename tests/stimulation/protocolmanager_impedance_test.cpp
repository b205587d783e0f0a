/*
 * Checks how raw impedance words are decoded and how the protocol manager turns them into reports.
 * readImpedanceWord is compared field by field with a Python reference script, which gets JSON on
 * stdin and answers on stdout, over hand-picked words and a sweep of the sample range.
 * ProtocolManager instances are then fed ChannelData samples through newImpedanceData. Their
 * reportImpedanceTest signal and log lines show how four readings are collected, reduced to a
 * minimum, smoothed against the stored value and reported.
 */
#include "impedancereading.h"
#include "protocolmanager.h"

#include "logcapture.h"
#include "sequencerrecorder.h"
#include "testutil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace {

quint32 word(quint32 low, quint32 high)
{
    // The low sample fills bits 0-15 and the high sample bits 16-31; low is not masked, so callers
    // keep it below 65536. Example: word(600, 700) is 700 * 65536 + 600 = 45875800.
    return (high << 16) | low;
}

// The first usable word (not discarded, current not zero) whose impedance is z, with a current
// sample other than avoidLow.
quint32 findWord(int z, quint32 avoidLow = 0xFFFFFFFF)
{
    // Only samples 0-1023 are searched in each half; when nothing matches, a failure is recorded
    // and 0 is returned, which the manager treats as no measurement.
    for (quint32 low = 0; low < 1024; ++low) {
        // Skipping a low sample lets a second, different word with the same impedance be found, so
        // the minimum-of-four run can tell which of two equal minima is carried.
        if (low == avoidLow)
            continue;
        for (quint32 high = 0; high < 1024; ++high) {
            const ImpedanceReading r = readImpedanceWord(word(low, high));
            if (!r.discarded && !r.zeroCurrent && r.impedance == z)
                return word(low, high);
        }
    }
    ADD_FAILURE() << "no word gives " << z;
    return 0;
}

ChannelData sample(int electrode, quint32 w)
{
    ChannelData d;
    // Electrodes are numbered from 1 and stored from index 0; every other channel keeps the
    // default ChannelData word.
    d.data[electrode - 1] = qint32(w);
    return d;
}

// Runs the numpy reference over the words and smoothing pairs.
QJsonObject numpyReference(const QVector<quint32> &words, const QVector<QPair<int, int>> &smooth)
{
    QJsonArray w, s;
    for (quint32 x : words)
        w.append(QJsonArray{int(x & 0xFFFF), int(x >> 16)});
    for (const auto &p : smooth)
        s.append(QJsonArray{p.first, p.second});
    QProcess py;
    py.start(testutil::debianPython(), {QStringLiteral(VEYRA_SOURCE_DIR "/tools/impedance_reference.py")});
    // An empty object here leaves the words array empty, so the size assertion in the caller
    // fails.
    if (!py.waitForStarted(testutil::WorkTimeoutMs))
        return {};
    py.write(QJsonDocument(QJsonObject{{"words", w}, {"smooth", s}}).toJson());
    // Closing the write channel gives the script end of input, so it can read the whole request
    // before replying.
    py.closeWriteChannel();
    if (!py.waitForFinished(testutil::WorkTimeoutMs) || py.exitCode() != 0) {
        ADD_FAILURE() << py.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

TEST(ImpedanceWords, ExamplesAgreeWithNumpyInFloat32)
{
    if (!QFile::exists(testutil::debianPython()))
        GTEST_SKIP() << "no /usr/bin/python3";
    struct Case
    {
        const char *what;
        quint32 w;
        int z;
        bool discard;
        bool zero;
        // Zero means not checked, for volts too, so an exact expected value of zero cannot be
        // asserted.
        double currentMicroAmps; // 0: not checked beyond numpy
        double volts;
    };
    const quint32 w900 = findWord(900);
    const quint32 w700a = findWord(700);
    const quint32 w700b = findWord(700, w700a & 0xFFFF);
    const quint32 w1200 = findWord(1200);
    const quint32 w1235 = findWord(1235);
    const Case cases[] = {
        {"L 600 H 700", word(600, 700), 24201, false, false, 426.28, 10.3166},
        {"negative current", word(450, 520), 696, false, false, -300.33, 0.2092},
        {"zero current", word(512, 600), 25000, false, true, 0, 4.7014},
        {"discarded", word(512, 512), 25000, true, true, 0, -0.24},
        {"z 900", w900, 900, false, false, 0, 0},
        {"z 700", w700a, 700, false, false, 0, 0},
        {"z 700 again", w700b, 700, false, false, 0, 0},
        {"z 1200", w1200, 1200, false, false, 0, 0},
        {"z 1235", w1235, 1235, false, false, 0, 0},
        {"largest word", 0xFFFFFFFFu, 11591, false, false, 0, 0},
    };
    QVector<quint32> words;
    for (const Case &c : cases)
        words << c.w;
    // A sweep over the whole sample range as well.
    for (quint32 low = 0; low < 65536; low += 509)
        for (quint32 high = 0; high < 65536; high += 1021)
            words << word(low, high);
    const QJsonObject ref = numpyReference(words, {{4000, 1235}, {5000, 24201}});
    const QJsonArray got = ref.value("words").toArray();
    ASSERT_EQ(got.size(), words.size());

    for (int k = 0; k < words.size(); ++k) {
        const ImpedanceReading r = readImpedanceWord(words[k]);
        const QJsonObject n = got.at(k).toObject();
        SCOPED_TRACE(k < int(std::size(cases)) ? cases[k].what : "sweep");
        SCOPED_TRACE(words[k]);
        // EXPECT_FLOAT_EQ allows only a few ULPs, so the C++ float arithmetic must match numpy's
        // float32 step for step.
        EXPECT_FLOAT_EQ(r.current, float(n.value("is").toDouble()));
        EXPECT_FLOAT_EQ(r.voltage, float(n.value("vl").toDouble()));
        EXPECT_EQ(r.discarded, n.value("discard").toBool());
        EXPECT_EQ(r.zeroCurrent, n.value("zero").toBool());
        EXPECT_EQ(r.impedance, n.value("z").toInt());
        if (k < int(std::size(cases))) {
            const Case &c = cases[k];
            EXPECT_EQ(r.impedance, c.z);
            EXPECT_EQ(r.discarded, c.discard);
            EXPECT_EQ(r.zeroCurrent, c.zero);
            // current is in amperes; multiplying by 1e6 compares it in microamps.
            if (c.currentMicroAmps != 0)
                EXPECT_NEAR(r.current * 1e6, c.currentMicroAmps, 0.01);
            if (c.volts != 0)
                EXPECT_NEAR(r.voltage, c.volts, 0.0001);
        }
    }
    const QJsonArray smooth = ref.value("smooth").toArray();
    ASSERT_EQ(smooth.size(), 2);
    // 0.7 * 4000 + 0.3 * 1235 is 3170.5, truncated to 3170.
    EXPECT_EQ(smooth.at(0).toInt(), 3170);

    // Through the sequencer: the minimum of four, the first manual report, the smoothing.
    struct Run
    {
        const char *what;
        bool manual;
        int stored; // impedance before the four readings
        QVector<quint32> words;
        int reported;
        int takenFrom; // index of the reading whose current and voltage the manual report carries
    };
    const Run runs[] = {
        {"minimum of four, manual", true, 5000, {w900, w700a, w700b, w1200}, 700, 1},
        {"smoothing from 4000", false, 4000, {w1235, w1235, w1235, w1235}, smooth.at(0).toInt(), -1},
        {"first report of a session", false, 5000, {word(600, 700), word(600, 700), word(600, 700), word(600, 700)},
         smooth.at(1).toInt(), -1},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.what);
        ProtocolManager pm;
        // In a manual check the minimum is reported as it is, ignoring the stored 5000; otherwise
        // it is smoothed against the stored value.
        if (run.manual)
            pm.onManualImpedanceCheckRequest(QVector<bool>(8, false));
        pm.setImpedanceValue(3, run.stored);
        QList<QVariantList> reports;
        QObject::connect(&pm, &ProtocolManager::reportImpedanceTest,
                         [&](int i, int z, float is, float vl, qulonglong ts) {
                             reports.append({i, z, is, vl, ts});
                         });
        for (int k = 0; k < run.words.size(); ++k) {
            // Electrode 4 of the sample is index 3 in reports; only the fourth reading, stamped
            // 103, produces a report and carries that stamp.
            pm.newImpedanceData(sample(4, run.words[k]), 100 + k);
            EXPECT_EQ(reports.size(), k == 3 ? 1 : 0);
        }
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0][0].toInt(), 3);
        EXPECT_EQ(reports[0][1].toInt(), run.reported);
        EXPECT_EQ(reports[0][4].toULongLong(), 103u);
        EXPECT_EQ(pm.impedanceValue(3), run.reported);
        if (run.takenFrom >= 0) {
            const ImpedanceReading r = readImpedanceWord(run.words[run.takenFrom]);
            EXPECT_EQ(reports[0][2].toFloat(), r.current);
            EXPECT_EQ(reports[0][3].toFloat(), r.voltage);
        }
    }
}

TEST(ImpedanceWords, DiscardedZeroAndEmptyWords)
{
    ProtocolManager pm;
    QList<int> reports;
    QObject::connect(&pm, &ProtocolManager::reportImpedanceTest,
                     [&](int i, int z, float, float, qulonglong) { reports << i << z; });
    LogCapture log;
    // Discarded readings are not collected: four of them and three good ones give no report.
    for (int k = 0; k < 4; ++k)
        pm.newImpedanceData(sample(1, word(512, 512)), k);
    // Each discarded word logs one line and is not counted, so the three good words that follow
    // are not yet four.
    EXPECT_EQ(log.withPrefix(QStringLiteral("We discard impedance in electrode 1")).size(), 4);
    for (int k = 0; k < 3; ++k)
        pm.newImpedanceData(sample(1, word(600, 700)), k);
    EXPECT_TRUE(reports.isEmpty());
    // Words of 0 are no measurement.
    pm.newImpedanceData(ChannelData(), 9);
    // An all-zero sample is not counted either; the next good word is the fourth and yields one
    // report of index and impedance, two entries.
    EXPECT_TRUE(reports.isEmpty());
    pm.newImpedanceData(sample(1, word(600, 700)), 9);
    ASSERT_EQ(reports.size(), 2);

    // A zero current is logged and counts as 25000.
    reports.clear();
    ProtocolManager manual;
    QObject::connect(&manual, &ProtocolManager::reportImpedanceTest,
                     [&](int i, int z, float, float, qulonglong) { reports << i << z; });
    // Electrode 8 is reported as index 7; with zero current each reading counts as 25000, and the
    // manual report skips smoothing.
    manual.onManualImpedanceCheckRequest(QVector<bool>(8, false));
    for (int k = 0; k < 4; ++k)
        manual.newImpedanceData(sample(8, word(512, 600)), k);
    EXPECT_EQ(reports, (QList<int>{7, 25000}));
    EXPECT_EQ(log.withPrefix(QStringLiteral("**************ERROR: If current=0 then impedance calculation fails Is")).size(), 4);

    // Eight electrodes in one sample are reported each on their own.
    reports.clear();
    ProtocolManager all;
    QObject::connect(&all, &ProtocolManager::reportImpedanceTest,
                     [&](int i, int, float, float, qulonglong) { reports << i; });
    ChannelData d;
    // Every channel carries the same good word, so after the fourth sample one report per
    // electrode arrives in index order.
    for (int n = 0; n < 8; ++n)
        d.data[n] = qint32(word(600, 700));
    for (int k = 0; k < 4; ++k)
        all.newImpedanceData(d, k);
    EXPECT_EQ(reports, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ImpedanceWords, AlternatingStimulationSmoothsMagnitudes)
{
    ProtocolManager pm;
    // Setting the flag selects the alternating-stimulation path, where current and voltage are
    // smoothed with the magnitude of the minimum.
    pm._isTACSorTRNS = true;
    float is = 0, vl = 0;
    QObject::connect(&pm, &ProtocolManager::reportImpedanceTest, [&](int, int, float i, float v, qulonglong) {
        is = i;
        vl = v;
    });
    const ImpedanceReading r = readImpedanceWord(word(450, 520));
    ASSERT_LT(r.current, 0);
    for (int k = 0; k < 4; ++k)
        pm.newImpedanceData(sample(2, word(450, 520)), k);
    // The seed is the first raw reading; the minimum enters with its magnitude.
    EXPECT_EQ(is, float(0.7 * r.current + 0.3 * std::fabs(r.current)));
    EXPECT_EQ(vl, float(0.7 * r.voltage + 0.3 * std::fabs(r.voltage)));
    // The stored 5000 of a fresh manager meets the minimum 696: 3500 + 208.8 truncates to 3708.
    EXPECT_EQ(pm.impedanceValue(1), int(0.7 * 5000 + 0.3 * 696));

    // A new session starts from 5000 with no readings kept.
    pm.newImpedanceData(sample(2, word(450, 520)), 5);
    // The fifth reading began a new collection of four; starting a session drops it and resets the
    // stored impedance.
    pm.startStimulationProtocol(0, 0, 1, 1, 1, 0);
    EXPECT_EQ(pm.impedanceValue(1), 5000);
}

} // namespace
