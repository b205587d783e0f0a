/*
 * Tests FirFilter's kernel design functions, its streaming filter and its static convolve helper.
 * Designed kernels are compared with a Python reference fetched through pyref requests. The
 * streaming tests feed identical samples to two filters, one through onNewData and one through
 * onMultipleNewData, and require the same outputs and delay lines from both. Further cases pin
 * down pass-through when disabled, without a kernel or with one tap, mask and channel-count
 * handling, truncation toward zero with saturation to qint32, and how delay lines are resized when
 * the kernel length changes.
 */
#include "firfilter.h"

#include "pythonreference.h"

#include "signalspy.h"
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>

namespace {

// Builds a sample whose leading data values come from the list in order. The fixed timeStamp and
// isFiller let the pass-through test check that these fields come out unchanged.
ChannelData sampleOf(quint32 mask, std::initializer_list<qint32> values)
{
    ChannelData s;
    s.mask = mask;
    int i = 0;
    for (qint32 v : values)
        s.data[i++] = v;
    s.timeStamp = 1234;
    s.isFiller = true;
    return s;
}

} // namespace

TEST(FirFilterDesign, KernelsEqualClosedForm)
{
    // Skips rather than fails when the Python reference cannot be run.
    if (!pyref::available())
        GTEST_SKIP() << "no Debian python";
    struct Case { const char *kind; double f1, f2; int taps; double fs; };
    // Each kind is tried with an even tap count at fs 500 and an odd tap count at fs 1000, so
    // kernels with and without a centre tap are both compared.
    const Case cases[] = {{"low", 40, 0, 500, 500}, {"high", 1, 0, 500, 500}, {"band", 1, 48, 500, 500},
                          {"low", 30, 0, 101, 1000}, {"high", 0.5, 0, 101, 1000}, {"band", 8, 13, 101, 1000}};
    QJsonArray reqs;
    for (const Case &c : cases)
        reqs.append(QJsonObject{{"mode", "design"}, {"kind", c.kind}, {"f1", c.f1}, {"f2", c.f2},
                                {"taps", c.taps}, {"fs", c.fs}});
    QString err;
    // One batch request returns one answer per case in request order, and the running index i
    // below relies on that order.
    const QJsonArray answers = pyref::requests(reqs, &err);
    ASSERT_EQ(answers.size(), int(std::size(cases))) << err.toStdString();
    int i = 0;
    for (const Case &c : cases) {
        QVector<double> h;
        const QString kind = QLatin1String(c.kind);
        if (kind == "low")
            h = FirFilter::lowPassCoeff(c.f1, c.taps, c.fs);
        else if (kind == "high")
            h = FirFilter::highPassCoeff(c.f1, c.taps, c.fs);
        else
            h = FirFilter::bandPassCoeff(c.f1, c.f2, c.taps, c.fs);
        const QVector<double> expected = pyref::toDoubles(answers[i++].toObject()["h"]);
        // Both lengths are checked first, so a length mismatch fails cleanly instead of indexing
        // past either vector.
        ASSERT_EQ(expected.size(), c.taps);
        ASSERT_EQ(h.size(), c.taps);
        // The 1e-12 tolerance leaves room only for floating-point rounding between the two
        // implementations.
        for (int t = 0; t < c.taps; ++t)
            ASSERT_NEAR(h[t], expected[t], 1e-12) << c.kind << " " << c.taps << " tap " << t;
    }
}

TEST(FirFilterDesign, CentreTapsAndEmptyKernels)
{
    // Odd length: the centre tap takes the d = 0 value.
    EXPECT_DOUBLE_EQ(FirFilter::lowPassCoeff(100, 101, 1000)[50], 2 * 100.0 / 1000);
    // The high-pass centre is 1 minus the low-pass centre: 1 - 2 * 100 / 1000 = 0.8.
    EXPECT_DOUBLE_EQ(FirFilter::highPassCoeff(100, 101, 1000)[50], 1 - 2 * 100.0 / 1000);
    // The band-pass centre is 2 * (200 - 100) / 1000 = 0.2, which equals the low-pass value here
    // only because the band is 100 Hz wide.
    EXPECT_DOUBLE_EQ(FirFilter::bandPassCoeff(100, 200, 101, 1000)[50], 2 * 100.0 / 1000);
    // Even length: no centre tap; the high-pass sin(pi d) term is +-1 at every tap.
    const QVector<double> hp = FirFilter::highPassCoeff(1, 500, 500);
    const double d = 0.5; // tap 250
    // A 1 Hz cutoff at fs 500 gives 2 * 1 / 500 = 1/250, so the low-pass part is sin(pi d / 250) /
    // (pi d) and sin(pi d) contributes the 1.0.
    EXPECT_NEAR(hp[250], (1.0 - std::sin(1.0 / 250 * M_PI * d)) / (M_PI * d), 1e-15);
    // A tap count of zero or below gives an empty kernel instead of failing.
    EXPECT_TRUE(FirFilter::lowPassCoeff(10, 0, 500).isEmpty());
    EXPECT_TRUE(FirFilter::bandPassCoeff(1, 10, -3, 500).isEmpty());
}

// 32 channels through both the single-sample and the block path equal trunc(lfilter).
TEST(FirFilterStream, ThirtyTwoChannelsEqualScipyLfilter)
{
    if (!pyref::available())
        GTEST_SKIP() << "no Debian python";
    const int channels = 32, samples = 1200;
    const QVector<double> taps = FirFilter::bandPassCoeff(1, 48, 500, 500);
    // The fixed seed makes the input, and so any failure, reproducible.
    std::mt19937 rng(7);
    std::uniform_int_distribution<qint32> dist(-200000, 200000);
    QVector<QVector<double>> x(channels, QVector<double>(samples));
    QJsonArray xs;
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < samples; ++k)
            x[c][k] = dist(rng) + 50000.0 * std::sin(k * 0.07 * (c + 1));
        // Truncating to whole numbers makes the doubles sent to the reference equal the qint32
        // values the filters receive.
        for (double &v : x[c])
            v = std::trunc(v);
        xs.append(pyref::toJson(x[c]));
    }
    QString err;
    const QJsonObject r = pyref::request({{"mode", "fir"}, {"taps", pyref::toJson(taps)}, {"x", xs}}, &err);
    const QJsonArray expected = r["y"].toArray();
    ASSERT_EQ(expected.size(), channels) << err.toStdString();

    FirFilter single, blocks;
    for (FirFilter *f : {&single, &blocks}) {
        f->setCoefficients(taps);
        f->setNumOfChannels(channels);
        f->enable();
    }
    QVector<ChannelData> out1, out2;
    QObject::connect(&single, &FirFilter::newProcessedData, [&](ChannelData d) { out1.append(d); });
    QObject::connect(&blocks, &FirFilter::newMultipleProcessedData,
                     [&](QVector<ChannelData> d, int) { out2 += d; });
    QVector<ChannelData> block;
    // Block sizes cycle through 1, 7, 250, 3 and 500, so the block path must carry state across
    // short and long block boundaries. The last partial block is flushed at k == samples - 1.
    const int blockSizes[] = {1, 7, 250, 3, 500};
    int next = 0, bi = 0;
    for (int k = 0; k < samples; ++k) {
        ChannelData s;
        s.mask = 0xFFFFFFFFu;
        for (int c = 0; c < channels; ++c)
            s.data[c] = qint32(x[c][k]);
        single.onNewData(s);
        block.append(s);
        if (block.size() == blockSizes[bi % 5] || k == samples - 1) {
            blocks.onMultipleNewData(block, block.size());
            block.clear();
            ++bi;
        }
        (void)next;
    }
    ASSERT_EQ(out1.size(), samples);
    ASSERT_EQ(out2.size(), samples);
    for (int c = 0; c < channels; ++c) {
        const QJsonArray e = expected[c].toArray();
        for (int k = 0; k < samples; ++k) {
            // qint32() truncates the reference toward zero, the same rounding the filter applies.
            ASSERT_EQ(out1[k].data[c], qint32(e[k].toDouble())) << "single path, channel " << c << " sample " << k;
            ASSERT_EQ(out2[k].data[c], out1[k].data[c]) << "block path, channel " << c << " sample " << k;
        }
    }
}

TEST(FirFilterStream, PassThroughWhenDisabledOrWithoutKernel)
{
    FirFilter f;
    f.setNumOfChannels(4);
    SignalSpy one(&f, &FirFilter::newProcessedData);
    SignalSpy many(&f, &FirFilter::newMultipleProcessedData);
    const ChannelData s = sampleOf(0xF, {10, -20, 30, 40});

    // Enabled before any kernel was installed, and with a one-tap kernel: samples pass.
    f.enable();
    // Enabled, but no kernel has been installed yet.
    f.onNewData(s);
    // A single tap of gain 3 still passes samples unchanged, as the -20 check below shows.
    f.setCoefficients({3.0});
    f.onNewData(s);
    // The block's integer argument 17 must reappear unchanged as the signal's second argument.
    f.onMultipleNewData({s, s}, 17);
    // Disabled with a kernel: samples pass, the block keeps its integer.
    f.setCoefficients({0.5, 0.5});
    f.disable();
    f.onNewData(s);
    f.onMultipleNewData({s}, 5);

    // Three samples went through onNewData, and each came out once, unchanged.
    ASSERT_EQ(one.size(), 3);
    for (const auto &args : one) {
        const ChannelData out = args[0].value<ChannelData>();
        EXPECT_EQ(out.data[1], -20);
        EXPECT_EQ(out.timeStamp, 1234);
        EXPECT_TRUE(out.isFiller);
    }
    ASSERT_EQ(many.size(), 2);
    EXPECT_EQ(many[0][1].toInt(), 17);
    EXPECT_EQ(many[1][1].toInt(), 5);
    EXPECT_EQ(many[0][0].value<QVector<ChannelData>>()[1].data[3], 40);
    for (double v : f.delayLine(0))
        EXPECT_EQ(v, 0.0); // never moved while passing through
}

TEST(FirFilterStream, MaskChannelCountTruncationAndSaturation)
{
    FirFilter f;
    f.setCoefficients({0.0, 0.29});
    f.enable();
    // Sent before the lambda is connected and while numChannels is still 0.
    f.onNewData(sampleOf(0xF, {10, -10, 0, 0}));
    ChannelData got;
    QObject::connect(&f, &FirFilter::newProcessedData, [&](ChannelData d) { got = d; });
    f.onNewData(sampleOf(0xF, {10, -10}));
    EXPECT_EQ(got.data[0], 10) << "numChannels 0 filters nothing";

    f.setNumOfChannels(3);
    // Mask 0x5 enables channels 0 and 2. Channel 1 lies within numChannels but is masked out, and
    // channel 3 lies beyond numChannels. With 0.29, 0.29 * 10 = 2.9.
    f.onNewData(sampleOf(0x5, {10, -10, -10, 7}));
    EXPECT_EQ(got.data[0], 2);   // 2.9 -> 2
    EXPECT_EQ(got.data[1], -10); // mask bit clear: untouched
    EXPECT_EQ(got.data[2], -2);  // -2.9 -> -2
    EXPECT_EQ(got.data[3], 7);   // beyond numChannels
    EXPECT_EQ(f.delayLine(0)[0], 10.0);
    EXPECT_EQ(f.delayLine(1)[0], 0.0); // its line did not move

    // A gain of 1e6 on a value of a million gives about 1e12, far outside qint32, so the outputs
    // must clamp to the type's limits.
    f.setCoefficients({0.0, 1e6});
    f.onNewData(sampleOf(0x3, {1000000, -1000000}));
    EXPECT_EQ(got.data[0], std::numeric_limits<qint32>::max());
    EXPECT_EQ(got.data[1], std::numeric_limits<qint32>::min());
}

TEST(FirFilterStream, NewKernelLengthKeepsFrontOfLines)
{
    FirFilter f;
    // Four taps give a three-value delay line per channel, which the check below shows holding the
    // samples in arrival order.
    f.setCoefficients({0, 0, 0, 1});
    f.setNumOfChannels(1);
    f.enable();
    for (int v : {1, 2, 3})
        f.onNewData(sampleOf(1, {v}));
    EXPECT_EQ(f.delayLine(0), (QVector<double>{1, 2, 3}));
    f.setCoefficients({1, 1, 1, 1}); // same length: line kept
    EXPECT_EQ(f.delayLine(0), (QVector<double>{1, 2, 3}));
    // Shrinking to two taps keeps only the front value. A channel index beyond numChannels also
    // reports a one-value line.
    f.setCoefficients({1, 1});
    EXPECT_EQ(f.delayLine(5).size(), 1);
    EXPECT_EQ(f.delayLine(0), (QVector<double>{1}));
    // Growing to five taps pads with zeros after the kept value.
    f.setCoefficients({1, 1, 1, 1, 1});
    EXPECT_EQ(f.delayLine(0), (QVector<double>{1, 0, 0, 0}));
    // resetBuffers zeroes the lines but keeps their current length.
    f.resetBuffers();
    EXPECT_EQ(f.delayLine(0), (QVector<double>{0, 0, 0, 0}));
}

TEST(FirFilterConvolve, LengthsAndAlignment)
{
    QVector<double> out(7, 5.0);
    FirFilter::convolve(QVector<double>(3, 1.0), QVector<double>(4, 1.0), out);
    EXPECT_EQ(out, QVector<double>(7, 0.0)); // shorter signal: length kept, zeros
    // The output length is signal length minus kernel length, here 4 - 4 = 0, so out is emptied.
    FirFilter::convolve(QVector<double>(4, 1.0), QVector<double>(4, 1.0), out);
    EXPECT_TRUE(out.isEmpty());
    // 1000 samples and 500 taps give 1000 - 500 = 500 outputs.
    FirFilter::convolve(QVector<double>(1000, 1.0), FirFilter::bandPassCoeff(1, 48, 500, 500), out);
    EXPECT_EQ(out.size(), 500);

    // output[i] = h0*s[i+N] + ... + h[N-1]*s[i+1]; s[0] is never used.
    const QVector<double> s{1000, 1, 2, 3, 4, 5};
    FirFilter::convolve(s, {1, 10, 100}, out);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], 3 + 20 + 100);
    EXPECT_EQ(out[1], 4 + 30 + 200);
    EXPECT_EQ(out[2], 5 + 40 + 300);
}

// Samples that lack a channel skip it on both paths alike: the block path equals the
// sample path bit for bit with masks that change from sample to sample.
TEST(FirFilterStream, BlockPathEqualsSamplePathWithChangingMasks)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<qint32> value(-100000, 100000);
    // Masks use only the low 8 bits, matching the 8 filtered channels. Data fill 10 channels, so
    // channels 8 and 9 exercise the beyond-numChannels pass-through on both paths.
    std::uniform_int_distribution<quint32> mask(0, 0xFF);
    FirFilter single, blocks;
    for (FirFilter *f : {&single, &blocks}) {
        f->setCoefficients(FirFilter::lowPassCoeff(30, 37, 500));
        f->setNumOfChannels(8);
        f->enable();
    }
    QVector<ChannelData> a, b;
    QObject::connect(&single, &FirFilter::newProcessedData, [&](ChannelData d) { a.append(d); });
    QObject::connect(&blocks, &FirFilter::newMultipleProcessedData, [&](QVector<ChannelData> d, int) { b += d; });
    QVector<ChannelData> block;
    for (int k = 0; k < 600; ++k) {
        ChannelData s;
        s.mask = mask(rng);
        for (int c = 0; c < 10; ++c)
            s.data[c] = value(rng);
        single.onNewData(s);
        block.append(s);
        // Flushing whenever the size equals 1 + k % 41 gives irregular block lengths.
        if (block.size() == 1 + k % 41) {
            blocks.onMultipleNewData(block, 0);
            block.clear();
        }
    }
    // The leftover partial block is sent after the loop, so both paths see all 600 samples.
    blocks.onMultipleNewData(block, 0);
    ASSERT_EQ(a.size(), b.size());
    for (int k = 0; k < a.size(); ++k)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(a[k].data[c], b[k].data[c]) << "sample " << k << " channel " << c;
    // Equal delay lines show that skipped channels left the same state on both paths.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(single.delayLine(c), blocks.delayLine(c));
}
