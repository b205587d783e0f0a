/*
 * Checks the mains notch of PowerLineCleaner against scipy's iirnotch run through lfilter by the
 * reference server, and pins down its behaviour. The tests cover which coefficient set each line
 * frequency and sample rate selects, how the three-slot history ring advances, and that history is
 * kept across frequency switches. They also cover the pass-through and recording-copy flags, and
 * the sampleconversion rounding and saturation helpers. Every expected sample is computed in
 * double from the stored float coefficients and rounded half up.
 */
#include "powerlinecleaner.h"
#include "sampleconversion.h"

#include "pythonreference.h"

#include "signalspy.h"
#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(PowerLineCleaner, EqualsScipyNotchThroughLfilter)
{
    if (!pyref::available())
        GTEST_SKIP() << "no Debian python";
    // Both frequencies use the same 500 samples/s rate in the sine below. 1500 samples leave the
    // last 500 for the settled-residual check.
    const int channels = 4, samples = 1500;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 20000);
    // Inputs are kept per frequency because the reference answers arrive only after both requests
    // have been sent together.
    QVector<QVector<double>> inputs[2];
    QJsonArray reqs;
    for (int f = 0; f < 2; ++f) {
        const int f0 = f == 0 ? 50 : 60;
        QVector<QVector<double>> &x = inputs[f];
        x.fill(QVector<double>(samples), channels);
        QJsonArray xs;
        for (int c = 0; c < channels; ++c) {
            for (int k = 0; k < samples; ++k)
                x[c][k] = std::trunc(noise(rng) + 80000 * std::sin(2 * M_PI * f0 * k / 500.0) + 1000 * c);
            xs.append(pyref::toJson(x[c]));
        }
        reqs.append(QJsonObject{{"mode", "notch"}, {"f0", f0}, {"x", xs}});
    }
    QString err;
    // One round trip carries both requests, so a failed or short answer stops the test before
    // answers[f] is read.
    const QJsonArray answers = pyref::requests(reqs, &err);
    ASSERT_EQ(answers.size(), 2) << err.toStdString();
    for (int f = 0; f < 2; ++f) {
        const int f0 = f == 0 ? 50 : 60;
        const QVector<QVector<double>> &x = inputs[f];
        const QJsonObject r = answers[f].toObject();

        // The stored set is scipy's iirnotch design to the six decimals it is written with.
        const QVector<double> design = pyref::toDoubles(r["design"]);
        // Any f0 other than 50 takes the 60 Hz set, as the cleaner itself does.
        const PowerLineCleaner::Coefficients &k = f0 == 50 ? PowerLineCleaner::Notch50Hz : PowerLineCleaner::Notch60Hz;
        const double mine[6] = {k.b0, k.b1, k.b2, k.a0, k.a1, k.a2};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(mine[i], design[i], 1e-6) << "coefficient " << i << " at " << f0 << " Hz";

        PowerLineCleaner cleaner;
        cleaner.enable(f0);
        const QJsonArray expected = r["y"].toArray();
        QVector<ChannelData> block;
        for (int s = 0; s < samples; ++s) {
            ChannelData d;
            // For 4 channels the mask is 0b1111, so every slot is filtered.
            d.mask = (1u << channels) - 1;
            for (int c = 0; c < channels; ++c)
                d.data[c] = qint32(x[c][s]);
            block.append(d);
        }
        // The whole 1500-sample block must come back as exactly one emission.
        SignalSpy spy(&cleaner, &PowerLineCleaner::newMultipleProcessedData);
        cleaner.onMultipleNewData(block);
        ASSERT_EQ(spy.size(), 1);
        const QVector<ChannelData> out = spy[0][0].value<QVector<ChannelData>>();
        for (int c = 0; c < channels; ++c) {
            const QJsonArray e = expected[c].toArray();
            for (int s = 0; s < samples; ++s)
                ASSERT_EQ(out[s].data[c], qint32(e[s].toDouble())) << f0 << " Hz channel " << c << " sample " << s;
        }
        // The mains component is gone once the notch has settled.
        double in = 0, residual = 0;
        // Samples 1000 to 1499 are 500 samples, a whole number of periods at both 50 Hz (10
        // samples) and 60 Hz (500/60 samples, 60 periods). The sum of sin² is then 250.
        for (int s = 1000; s < samples; ++s) {
            in += x[0][s] * std::sin(2 * M_PI * f0 * s / 500.0);
            residual += out[s].data[0] * std::sin(2 * M_PI * f0 * s / 500.0);
        }
        // The mains term alone gives 80000 × 250 / 500 = 40000. The 30000 bound leaves room for
        // the noise.
        EXPECT_GT(std::abs(in) / 500, 30000.0);
        EXPECT_LT(std::abs(residual) / 500, 3000.0);
    }
}

TEST(PowerLineCleaner, FlagsSelectionAndRingIndex)
{
    PowerLineCleaner cleaner;
    ChannelData s;
    s.mask = 1;
    s.data[0] = 1000;
    s.data[1] = 555; // mask bit clear

    SignalSpy one(&cleaner, &PowerLineCleaner::newProcessedData);
    // A cleaner starts disabled, so the single-sample path passes data straight through.
    cleaner.onNewData(s); // disabled: unchanged
    EXPECT_EQ(one.last()[0].value<ChannelData>().data[0], 1000);

    SignalSpy many(&cleaner, &PowerLineCleaner::newMultipleProcessedData);
    // With no history, only b0 acts: 0.993756 × 1000 = 993.756, and adding 0.5 and flooring gives
    // 994.
    cleaner.onMultipleNewData({s}); // blocks are cleaned all the same
    const ChannelData first = many.last()[0].value<QVector<ChannelData>>()[0];
    EXPECT_EQ(first.data[0], qint32(std::floor(double(0.993756f) * 1000 + 0.5)));
    // Slots whose mask bit is clear are copied unchanged.
    EXPECT_EQ(first.data[1], 555);

    // Any frequency other than 50 selects the 60 Hz set; switching keeps the history.
    cleaner.enable(61);
    // The requested frequency is reported as given, even though 61 filters with the 60 Hz set.
    EXPECT_EQ(cleaner.lineFrequency(), 61);
    // A sample with an empty mask still moves the ring: the next sample meets an
    // unwritten slot (0) as its predecessor and the first sample two slots back.
    PowerLineCleaner ring;
    ring.enable(50);
    const ChannelData y1 = ring.cleanSample(s);
    // The empty-mask sample still advances the ring for channel 0, leaving zeros in both its input
    // and output history.
    ring.cleanSample(ChannelData());
    const PowerLineCleaner::Coefficients &k = PowerLineCleaner::Notch50Hz;
    // y0 is the unrounded first output, and it feeds back through a2 two steps later.
    const double y0 = double(k.b0) * 1000;
    const double expected = double(k.b0) * 1000 + double(k.b1) * 0 + double(k.b2) * 1000
                            - double(k.a1) * 0 - double(k.a2) * y0;
    EXPECT_EQ(y1.data[0], qint32(std::floor(y0 + 0.5)));
    EXPECT_EQ(ring.cleanSample(s).data[0], qint32(std::floor(expected + 0.5)));

    // Constant input settles to itself (unit gain at DC).
    PowerLineCleaner dc;
    dc.enable(60);
    ChannelData c;
    c.mask = 1;
    c.data[0] = -7000;
    ChannelData last;
    // 5000 samples give the 60 Hz notch ample time to settle. The tolerance of 1 allows for
    // rounding of the fed-back outputs.
    for (int i = 0; i < 5000; ++i)
        last = dc.cleanSample(c);
    EXPECT_NEAR(last.data[0], -7000, 1);
}

TEST(SampleConversion, RoundingAndSaturation)
{
    using namespace sampleconversion;
    // Rounding is floor(x + 0.5), so negative halves go up: -0.5 gives 0 and -2.5 gives -2.
    EXPECT_EQ(roundHalfUpToSample(-0.5), 0);
    EXPECT_EQ(roundHalfUpToSample(0.5), 1);
    EXPECT_EQ(roundHalfUpToSample(2.5), 3);
    EXPECT_EQ(roundHalfUpToSample(-2.5), -2);
    EXPECT_EQ(roundHalfUpToSample(-2.6), -3);
    EXPECT_EQ(truncToSample(2.9), 2);
    EXPECT_EQ(truncToSample(-2.9), -2);
    // Out-of-range values saturate to the qint32 limits instead of wrapping.
    EXPECT_EQ(truncToSample(1e20), 2147483647);
    EXPECT_EQ(truncToSample(-1e20), -2147483647 - 1);
    // NaN maps to 0.
    EXPECT_EQ(truncToSample(std::nan("")), 0);
    EXPECT_EQ(roundHalfUpToSample(INFINITY), 2147483647);
}

// The recurrence written out here from the stored sets: a switch of the line frequency
// while enabled keeps the histories, and every frequency other than 50 takes the 60 Hz set.
TEST(PowerLineCleaner, FrequencySwitchKeepsHistory)
{
    // The switch happens once the ring has wrapped twice, so old 50 Hz history is in all three
    // slots.
    const int switchAt = 7;
    // 0 is checked as well, showing that only exactly 50 keeps the 50 Hz set.
    const int lineAfter[] = {60, 61, 0};
    for (int after : lineAfter) {
        PowerLineCleaner cleaner;
        cleaner.enable(50);
        double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
        for (int k = 0; k < 20; ++k) {
            if (k == switchAt)
                cleaner.enable(after);
            const PowerLineCleaner::Coefficients &c = k < switchAt ? PowerLineCleaner::Notch50Hz
                                                                   : PowerLineCleaner::Notch60Hz;
            ChannelData s;
            s.mask = 1;
            s.data[0] = qint32(30000 * std::sin(0.9 * k) + 500 * k);
            // p1 is the previous slot and p2 the one two back. For example, k = 7 gives j = 1, p1
            // = 0 (k = 6) and p2 = 2 (k = 5).
            const int j = k % 3, p1 = (j + 2) % 3, p2 = (j + 1) % 3;
            x[j] = s.data[0];
            // The 60 Hz set is applied from k = 7 to the old x and y history, which is exactly
            // what keeping history means.
            y[j] = double(c.b0) * x[j] + double(c.b1) * x[p1] + double(c.b2) * x[p2] - double(c.a1) * y[p1]
                   - double(c.a2) * y[p2];
            ASSERT_EQ(cleaner.cleanSample(s).data[0], qint32(std::floor(y[j] + 0.5)))
                << "sample " << k << ", switched to " << after;
        }
    }
}

// A device at 1000 samples/s reaches the cleaner before the pre-filter halves the rate:
// its sets are the same notch designed for 1000 samples/s, so "50 Hz" removes 50 Hz
// (and leaves 100 Hz alone) at that rate.
TEST(PowerLineCleaner, ThousandSamplesPerSecondSetsEqualScipyNotch)
{
    if (!pyref::available())
        GTEST_SKIP() << "no Debian python";
    const int samples = 3000;
    QJsonArray reqs;
    QVector<double> x(samples);
    for (int k = 0; k < samples; ++k)
        x[k] = std::trunc(80000 * std::sin(2 * M_PI * 50 * k / 1000.0) + 60000 * std::sin(2 * M_PI * 100 * k / 1000.0));
    for (int f0 : {50, 60})
        reqs.append(QJsonObject{{"mode", "notch"}, {"f0", f0}, {"fs", 1000}, {"x", QJsonArray{pyref::toJson(x)}}});
    QString err;
    const QJsonArray answers = pyref::requests(reqs, &err);
    ASSERT_EQ(answers.size(), 2) << err.toStdString();
    for (int f = 0; f < 2; ++f) {
        const int f0 = f == 0 ? 50 : 60;
        const QJsonObject r = answers[f].toObject();
        const QVector<double> design = pyref::toDoubles(r["design"]);
        PowerLineCleaner cleaner;
        cleaner.enable(f0);
        // The rate defaults to 500, so enable alone picks the 500 samples/s set.
        EXPECT_EQ(cleaner.sampleRate(), 500);
        cleaner.setSampleRate(1000);
        const PowerLineCleaner::Coefficients &k = cleaner.coefficients();
        // The sets are compared by address, so the cleaner must hand out the shared static set and
        // not a copy.
        EXPECT_EQ(&k, f0 == 50 ? &PowerLineCleaner::Notch50Hz1000 : &PowerLineCleaner::Notch60Hz1000);
        const double mine[6] = {k.b0, k.b1, k.b2, k.a0, k.a1, k.a2};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(mine[i], design[i], 1e-6) << "coefficient " << i << " at " << f0 << " Hz";

        // The request carried a single channel, so only element 0 of y is used.
        const QJsonArray expected = r["y"].toArray()[0].toArray();
        QVector<qint32> out;
        for (int s = 0; s < samples; ++s) {
            ChannelData d;
            d.mask = 1;
            d.data[0] = qint32(x[s]);
            out.append(cleaner.cleanSample(d).data[0]);
            ASSERT_EQ(out[s], qint32(expected[s].toDouble())) << f0 << " Hz sample " << s;
        }
        if (f0 != 50)
            continue;
        // After settling: 50 Hz gone, 100 Hz kept.
        double at50 = 0, at100 = 0;
        // Samples 2000 to 2999 give 1000 samples, where the sum of sin² is 500 at both
        // frequencies.
        for (int s = 2000; s < samples; ++s) {
            at50 += out[s] * std::sin(2 * M_PI * 50 * s / 1000.0);
            at100 += out[s] * std::sin(2 * M_PI * 100 * s / 1000.0);
        }
        EXPECT_LT(std::abs(at50) / 500, 3000.0);
        // An untouched 100 Hz term gives 60000 × 500 / 500 = 60000, so the 55000 bound allows only
        // slight attenuation.
        EXPECT_GT(std::abs(at100) / 500, 55000.0);
    }
    // Any other rate selects the 500-samples/s sets again.
    PowerLineCleaner cleaner;
    cleaner.setSampleRate(1000);
    // Dropping from 1000 to 250 returns to the 500 samples/s set with the default 50 Hz frequency.
    cleaner.setSampleRate(250);
    EXPECT_EQ(&cleaner.coefficients(), &PowerLineCleaner::Notch50Hz);
}

TEST(PowerLineCleaner, PassThroughAndTheRecordingCopy)
{
    ChannelData s;
    s.mask = 1;
    s.data[0] = 1000;
    // This is the first output of a fresh 50 Hz cleaner: 994.
    const qint32 cleanedFirst = qint32(std::floor(double(0.993756f) * 1000 + 0.5));
    struct Case {
        bool enabled, passThrough, recordingCleaned;
        qint32 processed, recording;
    };
    // Pass-through overrides both other flags. The recording copy is cleaned only when the cleaner
    // is enabled, not in pass-through, and recording-cleaned is set.
    for (const Case c : {Case{false, false, false, 1000, 1000}, Case{true, false, false, cleanedFirst, 1000},
                         Case{true, false, true, cleanedFirst, cleanedFirst}, Case{true, true, true, 1000, 1000},
                         Case{false, true, true, 1000, 1000}}) {
        // The trace prints the three flags run together, for example 101.
        SCOPED_TRACE(testing::Message() << c.enabled << c.passThrough << c.recordingCleaned);
        PowerLineCleaner cleaner;
        if (c.enabled)
            cleaner.enable(50);
        cleaner.setPassThrough(c.passThrough);
        cleaner.setRecordingCleaned(c.recordingCleaned);
        QVector<QString> order;
        QObject::connect(&cleaner, &PowerLineCleaner::newRecordingData, [&](ChannelData d) {
            order << QStringLiteral("recording");
            EXPECT_EQ(d.data[0], c.recording);
        });
        QObject::connect(&cleaner, &PowerLineCleaner::newProcessedData, [&](ChannelData d) {
            order << QStringLiteral("processed");
            EXPECT_EQ(d.data[0], c.processed);
        });
        cleaner.onNewData(s);
        // The recording signal must come before the processed one for every flag combination.
        EXPECT_EQ(order, (QVector<QString>{"recording", "processed"}));
        // Blocks: cleaned in the chain whatever the enabled flag says, untouched out of it.
        PowerLineCleaner fresh;
        // The fresh cleaner is never enabled, so the block path cleans even while disabled.
        fresh.setPassThrough(c.passThrough);
        SignalSpy freshBlocks(&fresh, &PowerLineCleaner::newMultipleProcessedData);
        fresh.onMultipleNewData({s});
        EXPECT_EQ(freshBlocks.last()[0].value<QVector<ChannelData>>()[0].data[0], c.passThrough ? 1000 : cleanedFirst);
        // Out of the chain, the history stays as it was.
        if (c.passThrough) {
            // Pass-through left the history at zero, so the next block again yields the fresh
            // first output.
            fresh.setPassThrough(false);
            fresh.onMultipleNewData({s});
            EXPECT_EQ(freshBlocks.last()[0].value<QVector<ChannelData>>()[0].data[0], cleanedFirst);
        }
    }
}
