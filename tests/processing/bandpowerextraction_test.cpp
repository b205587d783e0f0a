/*
 * Tests BandPowerExtraction: the live spectra and band powers are compared against a numpy script
 * run on the same samples, the static band-summing helper is compared against hand-computed sums,
 * and output selection, signal order, the activity switch, artefact flags and the handling of
 * refused settings are exercised. Samples are built by sampleOf from microvolt functions of time
 * at 500 samples per second. Every test feeds data through onNewData or onMultipleNewData and
 * counts on one emission per 50 samples, the default shift.
 */
#include "bandpowerextraction.h"

#include "testutil.h"

#include <QFile>
#include <QProcess>
#include "signalspy.h"
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Multiplies each channel's microvolt value by 1000 and rounds it to the nearest integer, so
// 20.0004 uV becomes 20000, and sets bit c of the mask for each of the first channels channels.
ChannelData sampleOf(const std::function<double(int channel)> &microvolts, int channels, qint64 timeStamp)
{
    ChannelData d;
    d.timeStamp = timeStamp;
    for (int c = 0; c < channels; ++c) {
        d.data[c] = qint32(std::lround(microvolts(c) * 1000.0));
        d.mask |= 1u << c;
    }
    return d;
}

// Runs the numpy reference over the fed stream; one row per channel: peak, 8 band powers.
QVector<QVector<double>> numpyReference(const QVector<ChannelData> &stream, int channels, int n,
                                        const QStringList &customEdges)
{
    // The file lives in this temporary directory, which is removed when the function returns,
    // after the script has finished with it.
    QTemporaryDir dir;
    const QString path = dir.filePath("samples.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QTextStream out(&file);
    // One text line per sample, with channel values separated by spaces, in the same integer units
    // the extractor received.
    for (const ChannelData &d : stream) {
        for (int c = 0; c < channels; ++c)
            out << d.data[c] << (c + 1 < channels ? " " : "\n");
    }
    out.flush();
    file.close();
    QProcess python;
    // The script gets the sample file, the window length n and any custom band edges as arguments.
    python.start(testutil::debianPython(),
                 QStringList{QStringLiteral(VEYRA_SOURCE_DIR "/tools/bandpower_reference.py"), path,
                             QString::number(n)} + customEdges);
    // A timeout or a nonzero exit records a failure and returns no rows, so the caller's row-count
    // assertion stops that window length.
    if (!python.waitForFinished(testutil::WorkTimeoutMs) || python.exitCode() != 0) {
        ADD_FAILURE() << "reference failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    QVector<QVector<double>> rows;
    // Blank lines, such as the one after the final newline, are skipped; each remaining line is
    // one channel's row.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QVector<double> row;
        for (const QByteArray &v : line.split(' '))
            row << v.toDouble();
        rows << row;
    }
    return rows;
}

} // namespace

// The live computation against an independent double-precision reference, at every
// window length the window offers, with the ring wrapped several times.
TEST(BandPowerExtraction, MatchesNumpyReferenceAtEveryWindowLength)
{
    const int channels = 4;
    // ch 0: 10 Hz sine; ch 1: tones in every band; ch 2: sine on offset and drift;
    // ch 3: 10 Hz sine with a 7 Hz tone under 1 % noise-like harmonics.
    auto signal = [](int c, int i) {
        // Time in seconds at 500 samples per second.
        const double t = i / 500.0;
        switch (c) {
        case 0: return 20.0 * std::sin(2 * Pi * 10 * t);
        case 1: return 10 * std::sin(2 * Pi * 2 * t) + 8 * std::sin(2 * Pi * 6 * t + 0.3)
                       + 12 * std::sin(2 * Pi * 10 * t) + 5 * std::sin(2 * Pi * 14 * t)
                       + 6 * std::sin(2 * Pi * 21 * t) + 4 * std::sin(2 * Pi * 40 * t + 1.0);
        case 2: return 300.0 + 15.0 * t + 20.0 * std::sin(2 * Pi * 10 * t + 0.7);
        default: return 20.0 * std::sin(2 * Pi * 10 * t) + 3 * std::sin(2 * Pi * 7 * t)
                        + 0.2 * std::sin(2 * Pi * 33 * t) + 0.1 * std::sin(2 * Pi * 47 * t);
        }
    };
    // Each window length gets a fresh extractor; the sample count divided by the 50-sample shift
    // gives the emissions, for example (2 * 500 + 150) / 50 = 23 for n = 500.
    for (int n : {500, 1000, 2000}) {
        BandPowerExtraction bp;
        bp.setNumOfChannels(channels);
        bp.setCalculationWindow(n);
        // The first custom band is narrowed to 9.5 to 10.5 Hz, and the same edges go to the
        // reference.
        bp.setCustomB1fc(9.5, 10.5);
        SignalSpy bandSpy(&bp, &BandPowerExtraction::PSDBandPower);
        QVector<ChannelData> stream;
        const int total = 2 * n + 150; // the ring wraps more than twice
        for (int i = 0; i < total; ++i) {
            stream << sampleOf([&](int c) { return signal(c, i); }, channels, 1000 + i);
            bp.onNewData(stream.last());
        }
        ASSERT_EQ(bandSpy.count(), total / 50);

        const auto ref = numpyReference(stream, channels, n, {"9.5", "10.5"});
        ASSERT_EQ(ref.size(), channels);
        for (int c = 0; c < channels; ++c) {
            // This total shadows the sample count and sums the reference's first six band powers,
            // columns 1 to 6 after the peak, as the channel's power scale for the tolerance floor;
            // by the signal checks below it has gone out of scope and total again means the sample
            // count.
            double total = 0;
            for (int b = 0; b < 6; ++b)
                total += ref[c][1 + b];
            for (int b = 0; b < BandPowerExtraction::BandCount; ++b) {
                const double expected = ref[c][1 + b];
                const double got = bp.bandPower(b)[c];
                // 1e-4 relative; bands holding only leakage (below 1e-6 of the channel's
                // power) are held to 1e-10 of the channel's power instead.
                const double tolerance = std::max(1e-4 * std::abs(expected), 1e-10 * total);
                EXPECT_NEAR(got, expected, tolerance) << "N " << n << " channel " << c << " band " << b;
            }
        }
        // The signal carries the same vectors as the getters, and the last sample's time.
        const QList<QVariant> last = bandSpy.last();
        EXPECT_EQ(last.at(2).value<QVector<double>>(), bp.bandPower(BandPowerExtraction::Alpha));
        EXPECT_EQ(last.at(8).toInt(), 50);
        EXPECT_EQ(last.at(9).toLongLong(), 1000 + total - 1);
        // The resolution is 500 / n Hz per bin, for example 0.25 Hz at n = 2000.
        EXPECT_FLOAT_EQ(bp.resolution(), float(500.0 / n));
        // The 10 Hz sine of channel 0 puts nearly all its power in Alpha.
        EXPECT_GT(bp.bandPower(BandPowerExtraction::Alpha)[0], 100 * bp.bandPower(BandPowerExtraction::Theta)[0]);
    }
}

TEST(BandPowerExtraction, BandTableEdgesAndDegenerateBands)
{
    // P[k] = k + 1 tells which bins a band took.
    QVector<double> p(1001);
    for (int k = 0; k < p.size(); ++k)
        p[k] = k + 1;
    struct Case { int n; double lo, hi, expected; const char *what; };
    // Each expected value equals the sum of P over the bins from lo to hi inclusive times the
    // resolution / 2. For example, Delta at 1 Hz bins takes bins 0 to 4, whose P values sum to 15,
    // giving 7.5. A band holding fewer than two bins gives 0.
    const Case cases[] = {
        {500, 0, 4, 4.0 * (1 + 2 + 3 + 4 + 5) / 8, "Delta: bins 0..4, count 5"},
        {500, 4, 8, 4.0 * (5 + 6 + 7 + 8 + 9) / 8, "Theta shares the 4 Hz bin"},
        {500, 8, 13, 5.0 * (9 + 10 + 11 + 12 + 13 + 14) / 10, "Alpha 8..13"},
        {500, 13, 30, 17.0 * (14 + 31) * 18 / 2 / 34, "Beta shares the 13 Hz bin"},
        {500, 30, 50, 20.0 * (31 + 51) * 21 / 2 / 40, "Gamma"},
        {500, 12, 15, 3.0 * (13 + 14 + 15 + 16) / 6, "SMR overlaps Alpha at 12..13"},
        {500, 0, 1, 1.0 * (1 + 2) / 2, "default custom band: (P0 + P1) / 2"},
        {1000, 8, 13, 5.0 * (17 + 27) * 11 / 2 / 20, "0.5 Hz bins: 11 bins"},
        {2000, 8, 13, 5.0 * (33 + 53) * 21 / 2 / 40, "0.25 Hz bins: 21 bins"},
        {500, 10, 10, 0.0, "equal edges on a bin: one bin gives 0"},
        {500, 10.2, 10.4, 0.0, "no bin at all gives 0"},
        {500, 13, 8, 0.0, "lower edge above the upper gives 0"},
        {2, 0, 4, 0.0, "250 Hz bins: Delta holds one bin"},
    };
    for (const Case &c : cases) {
        // n / 2 + 1 bins, for example 251 for n = 500.
        const int bins = c.n / 2 + 1;
        const double got = BandPowerExtraction::bandPower(p.constData(), bins, float(500.0 / c.n), c.lo, c.hi);
        // Relative tolerance for values above 1, absolute 1e-9 below.
        EXPECT_NEAR(got, c.expected, 1e-9 * std::max(1.0, c.expected)) << c.what;
    }
}

TEST(BandPowerExtraction, OutputSelectionTable)
{
    BandPowerExtraction bp;
    bp.setNumOfChannels(2);
    bp.setCustomB1fc(9, 11);
    bp.setCustomB2fc(18, 22);
    SignalSpy spy(&bp, &BandPowerExtraction::userCustomBands);
    int i = 0;
    // Sets both selections, then feeds exactly one 50-sample shift so that one userCustomBands
    // emission happens, and returns its two vectors; i keeps counting across calls so the signal
    // runs on instead of restarting.
    auto run = [&](int b1, int b2) {
        bp.onBand1Idx(b1);
        bp.onBand2Idx(b2);
        for (int k = 0; k < 50; ++k, ++i)
            bp.onNewData(sampleOf([&](int c) { return (c + 1) * 10 * std::sin(2 * Pi * (10 + 10 * c) * i / 500.0)
                                                      + 5 * std::sin(2 * Pi * 20 * i / 500.0); },
                                  2, i));
        const QList<QVariant> args = spy.takeLast();
        return std::make_pair(args.at(0).value<QVector<double>>(), args.at(1).value<QVector<double>>());
    };
    // Band 1 selection 0 keeps the previous (at first empty) output; band 2 selection 0 is ones.
    auto out = run(0, 0);
    EXPECT_TRUE(out.first.isEmpty());
    EXPECT_EQ(out.second, QVector<double>(2, 1.0));
    // Selections 1 to 6 pick band index sel - 1 for either output.
    for (int sel = 1; sel <= 6; ++sel) {
        out = run(sel, sel);
        EXPECT_EQ(out.first, bp.bandPower(sel - 1)) << sel;
        EXPECT_EQ(out.second, bp.bandPower(sel - 1)) << sel;
    }
    // Selection 7 picks the custom bands, 9 to 11 Hz and 18 to 22 Hz as set above.
    out = run(7, 7);
    EXPECT_EQ(out.first, bp.bandPower(BandPowerExtraction::Custom1));
    EXPECT_EQ(out.second, bp.bandPower(BandPowerExtraction::Custom2));
    EXPECT_GT(out.first[0], 0.0);
    const QVector<double> custom1 = out.first, custom2 = out.second;
    // Selection 0 for band 1 and any other value for both keep what was there.
    out = run(0, 9);
    EXPECT_EQ(out.first, custom1);
    EXPECT_EQ(out.second, custom2);
    EXPECT_NE(bp.bandPower(BandPowerExtraction::Custom1), custom1); // the band itself moved on
}

TEST(BandPowerExtraction, TimingOrderActivityAndSpectrumChannel)
{
    BandPowerExtraction bp;
    QStringList order;
    QObject::connect(&bp, &BandPowerExtraction::PSDFinished, [&] { order << "PSDFinished"; });
    QObject::connect(&bp, &BandPowerExtraction::PSDAllChannels, [&] { order << "PSDAllChannels"; });
    QObject::connect(&bp, &BandPowerExtraction::PSDBandPower, [&] { order << "PSDBandPower"; });
    QObject::connect(&bp, &BandPowerExtraction::userCustomBands, [&] { order << "userCustomBands"; });
    SignalSpy psd(&bp, &BandPowerExtraction::PSDFinished);
    SignalSpy all(&bp, &BandPowerExtraction::PSDAllChannels);

    // 49 samples, one short of the 50-sample shift, so the single sample fed afterwards causes the
    // emission.
    QVector<ChannelData> block;
    for (int i = 0; i < 49; ++i)
        block << sampleOf([&](int) { return 10 * std::sin(2 * Pi * 10 * i / 500.0); }, 8, i);
    bp.onMultipleNewData(block, 0);
    EXPECT_TRUE(order.isEmpty());
    bp.onNewData(block.first());
    EXPECT_EQ(order, (QStringList{"PSDFinished", "PSDAllChannels", "PSDBandPower", "userCustomBands"}));
    ASSERT_EQ(psd.count(), 1);
    // 251 bins for the default 500-sample window, a 1 Hz resolution, and spectrum channel 0 by
    // default.
    EXPECT_EQ(psd.at(0).at(0).value<QVector<double>>().size(), 251);
    EXPECT_DOUBLE_EQ(psd.at(0).at(1).toDouble(), 1.0);
    EXPECT_EQ(psd.at(0).at(2).toInt(), 0);
    // The all-channel spectra hold 32 vectors even though only 8 channels are fed.
    EXPECT_EQ(all.at(0).at(0).value<QVector<QVector<double>>>().size(), 32);

    // Inactive: nothing is emitted but the counter keeps cycling.
    bp.setActive(false);
    bp.onMultipleNewData(block, 0); // 49 samples: counter at 49
    bp.onNewData(block.first());    // reaches 50 while inactive: no emission, back to 0
    EXPECT_EQ(psd.count(), 1);
    bp.setActive(true);
    bp.onMultipleNewData(block, 0);
    EXPECT_EQ(psd.count(), 1);
    bp.onNewData(block.first());
    EXPECT_EQ(psd.count(), 2);

    // A spectrum channel at or above n (or anywhere outside the 32) sends zeros.
    for (int channel : {8, 31, 40, -1}) {
        bp.setSpectrumChannel(channel);
        bp.onMultipleNewData(block, 0);
        bp.onNewData(block.first());
        const QVector<double> spectrum = psd.last().at(0).value<QVector<double>>();
        EXPECT_EQ(spectrum, QVector<double>(251, 0.0)) << channel;
        EXPECT_EQ(psd.last().at(2).toInt(), channel);
    }

    // setShift and setCalculationWindow restart the counter.
    bp.onMultipleNewData(block.mid(0, 30), 0);
    bp.setShift(10);
    const int before = psd.count();
    bp.onMultipleNewData(block.mid(0, 9), 0);
    EXPECT_EQ(psd.count(), before);
    bp.onNewData(block.first());
    EXPECT_EQ(psd.count(), before + 1);
    // The new 1000-sample window starts with 501 zero bins, and eight artefact flags are still
    // reported.
    bp.setCalculationWindow(1000);
    EXPECT_EQ(bp.spectrum(0), QVector<double>(501, 0.0));
    EXPECT_EQ(bp.artefactFlags().size(), 8);
}

TEST(BandPowerExtraction, ArtefactFlagUsesTheMagnitude)
{
    BandPowerExtraction bp;
    bp.setNumOfChannels(3);
    // Small activity everywhere; channel 1 gets a -150 uV spike in the middle of its
    // window (where the taper is ~1), channel 2 a +90 uV one.
    for (int i = 0; i < 500; ++i) {
        bp.onNewData(sampleOf([&](int c) {
            double v = 2 * std::sin(2 * Pi * 7 * i / 500.0);
            if (i == 250 && c == 1)
                v = -150;
            if (i == 250 && c == 2)
                v = 90;
            return v;
        }, 3, i));
    }
    // With the default threshold only the 150 uV magnitude is flagged even though the spike is
    // negative, while 90 uV is not, so the default lies between 90 and 150 uV.
    EXPECT_EQ(bp.artefactFlags(), (QVector<bool>{false, true, false}));
    // One more shift of zeros recomputes the flags with the lower threshold; both spikes are still
    // inside the 500-sample window, so the 90 uV spike is now flagged too.
    bp.setHighAmpArtifactThreshold(50);
    for (int i = 0; i < 50; ++i)
        bp.onNewData(sampleOf([](int) { return 0.0; }, 3, i));
    EXPECT_EQ(bp.artefactFlags(), (QVector<bool>{false, true, true}));
}

TEST(BandPowerExtraction, OddTinyAndRefusedWindowsStayFinite)
{
    BandPowerExtraction bp;
    bp.setNumOfChannels(2);
    // A zero or negative window is refused, so the default of 500 stays; a zero shift likewise
    // leaves 50.
    bp.setCalculationWindow(0);
    bp.setCalculationWindow(-4);
    EXPECT_EQ(bp.calculationWindow(), 500);
    bp.setShift(0);
    EXPECT_EQ(bp.shift(), 50);
    bp.setNumOfChannels(99); // clamped to 32
    EXPECT_EQ(bp.numOfChannels(), 32);
    bp.setNumOfChannels(2);
    // Tiny and odd windows must still emit and stay finite; 3 * n + 50 samples give at least one
    // 50-sample shift even for n = 1, and the spectrum holds n / 2 + 1 bins by integer division,
    // for example 4 for n = 7 and 251 for n = 501.
    for (int n : {1, 2, 3, 7, 501}) {
        bp.setCalculationWindow(n);
        ASSERT_EQ(bp.calculationWindow(), n);
        SignalSpy spy(&bp, &BandPowerExtraction::PSDAllChannels);
        for (int i = 0; i < 3 * n + 50; ++i)
            bp.onNewData(sampleOf([&](int c) { return 30 * std::sin(2 * Pi * 10 * i / 500.0) + c; }, 2, i));
        ASSERT_GT(spy.count(), 0) << n;
        EXPECT_EQ(bp.spectrum(0).size(), n / 2 + 1);
        for (int b = 0; b < BandPowerExtraction::BandCount; ++b)
            for (double v : bp.bandPower(b))
                EXPECT_TRUE(std::isfinite(v)) << "N " << n << " band " << b;
        for (double v : bp.spectrum(1))
            EXPECT_TRUE(std::isfinite(v)) << n;
    }
}
