#include "prefilter.h"

#include "signalspy.h"
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

ChannelData run(PreFilter &f, const std::vector<qint32> &x)
{
    ChannelData s;
    s.mask = 0x1; // the pre-filter works on slots 0..n-1 whatever the mask says
    for (size_t i = 0; i < x.size(); ++i)
        s.data[i] = x[i];
    s.timeStamp = 42;
    ChannelData out;
    bool got = false;
    auto c = QObject::connect(&f, &PreFilter::newProcessedData, [&](ChannelData d) { out = d; got = true; });
    f.onNewData(s);
    QObject::disconnect(c);
    EXPECT_TRUE(got);
    EXPECT_EQ(out.mask, 0x1u);
    EXPECT_EQ(out.timeStamp, 42);
    return out;
}

std::vector<qint32> values(int n, qint32 (*gen)(int))
{
    std::vector<qint32> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = gen(i);
    return v;
}

qint32 spread(int i) { return (i + 1) * 1000 + i * i * 7 - 3000; }

} // namespace

// Every reference mode: input values, labels, expected output.
TEST(PreFilterReference, Table)
{
    struct Case
    {
        const char *name;
        int n;
        int mode; // relative: "n+1" written as n + 1 below
        std::vector<int> labelled;
        std::vector<qint32> in;
        std::vector<qint32> out;
    };
    auto minus = [](std::vector<qint32> v, int from, int to, qint32 r) {
        for (int i = from; i < to; ++i)
            v[size_t(i)] -= r;
        return v;
    };
    const auto x4 = values(4, spread), x8 = values(8, spread), x20 = values(20, spread), x32 = values(32, spread);
    qint64 s19 = 0, s32 = 0;
    for (int i = 0; i < 19; ++i)
        s19 += x20[size_t(i)];
    for (int i = 0; i < 32; ++i)
        s32 += x32[size_t(i)];
    const std::vector<Case> cases = {
        {"none", 4, 0, {}, x4, x4},
        {"single channel 2 of 4", 4, 2, {}, x4, minus(x4, 0, 4, x4[1])},
        {"average, 8 without labels", 8, 9, {}, x8, x8},
        {"average, 8 with labels on 0 and 1", 8, 9, {0, 1}, x8, minus(x8, 0, 8, (x8[0] + x8[1]) / 2)},
        {"average truncates toward zero", 3, 4, {0, 1, 2}, {-1, -1, 0}, {-1, -1, 0}},
        {"average, 20 leaves channel 19", 20, 21, {}, x20, minus(x20, 0, 19, qint32(s19 / 19))},
        {"average, 32 ignores labels", 32, 33, {5}, x32, minus(x32, 0, 32, qint32(s32 / 32))},
        {"single 20 of 20", 20, 20, {}, x20, minus(x20, 0, 19, x20[19])},
        {"single 1 of 20", 20, 1, {}, x20, minus(x20, 0, 19, x20[0])},
        {"mode above n+3", 8, 12, {}, x8, x8},
        {"montage with 8 channels", 8, 10, {}, x8, x8},
        {"negative mode", 4, -2, {}, x4, x4},
    };
    for (const Case &c : cases) {
        PreFilter f;
        f.setNumOfChannels(c.n);
        f.onNewReferenceChannel(c.mode);
        for (int l : c.labelled)
            f.onUpdatedElectrodeLabel(l, QStringLiteral("E%1").arg(l));
        const ChannelData out = run(f, c.in);
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(out.data[i], c.out[i]) << c.name << ", channel " << i;
    }
}

// Both bipolar montages, row by row, checked against the electrode names of each row.
TEST(PreFilterReference, BipolarMontages)
{
    const std::map<std::string, int> pos = {
        {"P7", 0}, {"P4", 1}, {"CZ", 2}, {"PZ", 3}, {"P3", 4}, {"P8", 5}, {"O1", 6},
        {"O2", 7}, {"T8", 8}, {"F8", 9}, {"C4", 10}, {"F4", 11}, {"FP2", 12}, {"FZ", 13},
        {"C3", 14}, {"F3", 15}, {"FP1", 16}, {"T7", 17}, {"F7", 18}};
    const std::vector<std::string> longitudinal = {
        "FP1-F7", "F7-T7", "T7-P7", "P7-O1", "FP2-F8", "F8-T8", "T8-P8", "P8-O2", "FP1-F3",
        "F3-C3", "C3-P3", "P3-O1", "FP2-F4", "F4-C4", "C4-P4", "P4-O2", "FZ-CZ", "CZ-PZ"};
    const std::vector<std::string> transversal = {
        "F7-FP1", "FP1-FP2", "FP2-F8", "F7-F3", "F3-FZ", "FZ-F4", "F4-F8", "T7-C3", "C3-CZ",
        "CZ-C4", "C4-T8", "P7-P3", "P3-PZ", "PZ-P4", "P4-P8", "P7-O1", "O1-O2", "O2-P8"};
    // Powers of two: every difference names its pair unambiguously.
    const auto x = values(20, [](int i) { return qint32(1) << i; });
    for (int montage = 0; montage < 2; ++montage) {
        const auto &rows = montage == 0 ? longitudinal : transversal;
        PreFilter f;
        f.setNumOfChannels(20);
        f.onNewReferenceChannel(20 + 2 + montage);
        const ChannelData out = run(f, x);
        for (int k = 0; k < 18; ++k) {
            const std::string &row = rows[size_t(k)];
            const size_t dash = row.find('-');
            const int a = pos.at(row.substr(0, dash)), b = pos.at(row.substr(dash + 1));
            EXPECT_EQ(out.data[k], x[size_t(a)] - x[size_t(b)]) << (montage ? "transversal " : "longitudinal ") << row;
        }
        EXPECT_EQ(out.data[18], x[18]);
        EXPECT_EQ(out.data[19], x[19]);
    }
}

TEST(PreFilterEog, WorkedExampleTruncationAndGuards)
{
    PreFilter f;
    f.setNumOfChannels(4);
    QVector<double> vkh(4, 0.0), vkv(4, 0.0);
    vkh[2] = 0.5;
    vkv[2] = 0.25;
    vkh[3] = 0.127;
    f.onGMCCoefficients(vkh, vkv);
    f.onSetEOGCorrection(true);
    // Correction on but no EOG channel chosen (both -1): nothing changes.
    ChannelData out = run(f, {100, 40, 1000, 0});
    EXPECT_EQ(out.data[2], 1000);
    EXPECT_EQ(out.data[3], 0);
    f.onEOGIndex(0, 1);
    out = run(f, {100, 40, 1000, 0});
    EXPECT_EQ(out.data[0], 100);
    EXPECT_EQ(out.data[1], 40);
    EXPECT_EQ(out.data[2], 940); // 1000 - 50 = 950, then 950 - 10
    EXPECT_EQ(out.data[3], -12); // -12.7 truncated toward zero
    f.onGMCCoefficients({0, 0, 0, -0.127}, {});
    out = run(f, {100, 40, 1000, 0});
    EXPECT_EQ(out.data[3], 12);
    EXPECT_EQ(out.data[2], 1000) << "missing coefficients count as 0";

    // An EOG index at or beyond n is ignored rather than read.
    f.onGMCCoefficients({1, 1, 1, 1}, {1, 1, 1, 1});
    f.onEOGIndex(7, -1);
    out = run(f, {100, 40, 1000, 0});
    EXPECT_EQ(out.data[2], 1000);

    // Inversion comes before referencing: the reference channel still ends at 0.
    PreFilter g;
    g.setNumOfChannels(3);
    g.invertPolaritySliderChanged(0);
    g.onNewReferenceChannel(2);
    out = run(g, {10, 20, 35});
    EXPECT_EQ(out.data[0], 10);
    EXPECT_EQ(out.data[1], 0);
    EXPECT_EQ(out.data[2], -15);
    g.invertPolaritySliderChanged(1);
    out = run(g, {10, 20, 35});
    EXPECT_EQ(out.data[2], 15);
}

TEST(PreFilterState, LabelsCoefficientsAndActiveFlag)
{
    PreFilter f;
    f.onUpdatedElectrodeLabel(2, "Ch3");
    EXPECT_TRUE(f.label(2).isEmpty());
    f.onUpdatedElectrodeLabel(2, "CH3");
    EXPECT_EQ(f.label(2), "CH3");
    f.onUpdatedElectrodeLabel(2, "Ch03");
    EXPECT_EQ(f.label(2), "Ch03");
    f.onUpdatedElectrodeLabel(5, "Ch3");
    EXPECT_EQ(f.label(5), "Ch3");
    f.onUpdatedElectrodeLabel(40, "X"); // outside the table: ignored
    EXPECT_TRUE(f.label(40).isEmpty());

    f.setNumOfChannels(3);
    f.onSetEOGCorrection(true);
    f.onGMCCoefficients({0, 0.5, 0}, {0, 0, 0});
    EXPECT_FALSE(f.isEOGCorrectionActive()) << "one EOG channel trained";
    f.onGMCCoefficients({0, 0.5, 0}, {0, std::nan(""), 0});
    EXPECT_TRUE(f.isEOGCorrectionActive());
    f.onSetEOGCorrection(false);
    EXPECT_FALSE(f.isEOGCorrectionActive());
    f.onSetEOGCorrection(true);
    f.setNumOfChannels(3);
    EXPECT_EQ(f.getVKh(), QVector<double>(3, 0.0));
    EXPECT_FALSE(f.isEOGCorrectionActive());
}

TEST(PreFilterDecimation, ParityCarriesAcrossBlocksAndPaths)
{
    PreFilter f;
    f.setNumOfChannels(1);
    f.setIs1000SPS(1);
    SignalSpy blocks(&f, &PreFilter::newMultipleProcessedData);
    SignalSpy singles(&f, &PreFilter::newProcessedData);
    // Samples are told apart by their timestamps, which pass through untouched (the
    // values go through the anti-alias filter).
    auto block = [](int first, int count) {
        QVector<ChannelData> b;
        for (int i = 0; i < count; ++i) {
            ChannelData s;
            s.timeStamp = first + i;
            s.data[0] = 7000;
            b.append(s);
        }
        return b;
    };
    auto firsts = [&](int idx) {
        QVector<int> v;
        for (const ChannelData &s : blocks[idx][0].value<QVector<ChannelData>>())
            v.append(int(s.timeStamp));
        return v;
    };
    f.onMultipleNewData(block(1, 5));
    f.onMultipleNewData(block(6, 5));
    f.onMultipleNewData(block(11, 1));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(firsts(0), (QVector<int>{2, 4}));
    EXPECT_EQ(blocks[0][1].toInt(), 2);
    EXPECT_EQ(firsts(1), (QVector<int>{6, 8, 10}));
    EXPECT_EQ(firsts(2), QVector<int>{}); // an empty block is still emitted
    EXPECT_EQ(blocks[2][1].toInt(), 0);
    // A constant passes the low-pass as it is.
    EXPECT_EQ(blocks[1][0].value<QVector<ChannelData>>().at(1).data[0], 7000);
    // The single path shares the parity: sample 12 passes, 13 is dropped.
    f.onNewData(block(12, 1)[0]);
    f.onNewData(block(13, 1)[0]);
    ASSERT_EQ(singles.size(), 1);
    EXPECT_EQ(singles[0][0].value<ChannelData>().timeStamp, 12);
    // At 500 samples/s the parity keeps flipping; switching back to 1000 keeps its phase.
    f.setIs1000SPS(0);
    f.onMultipleNewData(block(14, 3)); // all kept, parity now after 16
    f.setIs1000SPS(1);
    f.onMultipleNewData(block(17, 4));
    EXPECT_EQ(firsts(3), (QVector<int>{14, 15, 16}));
    EXPECT_EQ(firsts(4), (QVector<int>{18, 20}));
}

namespace
{
// A sine of `hertz` at 1000 samples/s (10 000 µV on channel 0, a ramp on channel 1)
// through the pre-filter, which keeps every second sample. Returns, once the filter has
// settled, the largest difference between a kept sample and the input the pre-filter's
// delay before it, and the largest kept value, both relative to the amplitude.
struct Halved
{
    double error = 0;
    double peak = 0;
};

Halved halve(double hertz, bool single)
{
    PreFilter f;
    f.setNumOfChannels(2);
    f.setSourceRate(1000);
    QVector<ChannelData> out;
    QObject::connect(&f, &PreFilter::newProcessedData, [&out](ChannelData d) { out << d; });
    QObject::connect(&f, &PreFilter::newMultipleProcessedData,
                     [&out](QVector<ChannelData> d, int) { out += d; });
    const int n = 4000;
    const double amplitude = 1.0e7;
    auto input = [&](qint64 k) { return amplitude * std::sin(2 * M_PI * hertz * double(k) / 1000.0); };
    QVector<ChannelData> block;
    for (int k = 0; k < n; ++k) {
        ChannelData s;
        s.timeStamp = k;
        s.data[0] = qint32(std::lround(input(k)));
        s.data[1] = k;
        block << s;
        if (single) {
            f.onNewData(s);
        } else if (block.size() == 333 || k == n - 1) {
            f.onMultipleNewData(block);
            block.clear();
        }
    }
    EXPECT_EQ(out.size(), n / 2);
    const qint64 delay = qRound(PreFilter::delaySeconds(1000) * 1000);
    Halved h;
    for (const ChannelData &s : out) {
        if (s.timeStamp < 200)
            continue;
        h.error = std::max(h.error, std::abs(s.data[0] - input(s.timeStamp - delay)) / amplitude);
        h.peak = std::max(h.peak, std::abs(double(s.data[0])) / amplitude);
        // The ramp comes out as the ramp, as late as the sine.
        EXPECT_EQ(s.data[1], s.timeStamp - delay) << s.timeStamp;
    }
    return h;
}
} // namespace

// Keeping every second sample of a 1000 samples/s source is done behind a low-pass: the
// EEG band passes unchanged, what would fold into it is gone, and the delay is the one
// the plots are told.
TEST(PreFilterDecimation, AFasterSourceIsHalvedBehindAnAntiAliasLowPass)
{
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single samples" : "blocks");
        for (double hertz : {1.0, 10.0, 40.0, 100.0, 150.0})
            EXPECT_LT(halve(hertz, single).error, 2e-4) << hertz << " Hz passes, 15 ms late";
        // 450 Hz would fold onto 50 Hz and 360 Hz onto 140 Hz.
        for (double hertz : {360.0, 450.0, 499.0})
            EXPECT_LT(halve(hertz, single).peak, 2e-4) << hertz << " Hz is stopped";
    }
    EXPECT_DOUBLE_EQ(PreFilter::delaySeconds(500), 0.0);
    EXPECT_DOUBLE_EQ(PreFilter::delaySeconds(1000), 0.015);
}
