#include "plot.h"
#include "plotscale.h"
#include "samplering.h"

#include "signalspy.h"
#include <gtest/gtest.h>

#include <cmath>

namespace
{
ChannelData eegSample(std::initializer_list<qint32> nanovolts)
{
    ChannelData s;
    int c = 0;
    for (qint32 v : nanovolts) {
        s.data[c] = v;
        s.mask |= 1u << c;
        ++c;
    }
    return s;
}

ChannelData allChannels(int channels, qint32 nanovolts)
{
    ChannelData s;
    for (int c = 0; c < channels; ++c) {
        s.data[c] = nanovolts;
        s.mask |= 1u << c;
    }
    return s;
}

ChannelData axes(qint32 x, qint32 y, qint32 z)
{
    ChannelData s;
    s.data[0] = x;
    s.data[1] = y;
    s.data[2] = z;
    return s;
}
} // namespace

TEST(SampleRing, KeepsNewestPointsInOrder)
{
    SampleRing r;
    r.reset(3);
    for (int i = 1; i <= 5; ++i)
        r.push(i, 3);
    EXPECT_EQ(r.toVector(), (QVector<double>{3, 4, 5}));
    r.set(0, 9);
    EXPECT_EQ(r.at(0), 9);
    EXPECT_EQ(r.newest(), 5);
    r.setCapacity(2); // keeps the newest points
    EXPECT_EQ(r.toVector(), (QVector<double>{4, 5}));
    r.resize(4, 0.0);
    EXPECT_EQ(r.toVector(), (QVector<double>{4, 5, 0, 0}));
    r.fill(7);
    EXPECT_EQ(r.toVector(), (QVector<double>{7, 7, 7, 7}));
    r.push(1, 0); // a zero-length window takes nothing
    EXPECT_EQ(r.count(), 0);
}

TEST(PlotGeometry, WindowDecimationAndReplotIntervals)
{
    struct Case
    {
        int seconds, maxPoints;
        int decimation, size, intervalTime, intervalChannels, intervalAdditional;
    };
    const Case cases[] = {
        {5, 500, 5, 500, 25, 5, 25},
        {5, 5000, 1, 2500, 125, 25, 125}, // 2500/5000 = 0: the point limit is halved once
        {10, 500, 10, 500, 12, 2, 12},
        {30, 500, 30, 500, 4, 1, 4},
        {3, 500, 3, 500, 41, 8, 41},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.seconds << " s, " << k.maxPoints << " points");
        Plot p;
        p.setTimeWindow(k.seconds, k.maxPoints);
        EXPECT_EQ(p.decimation(), k.decimation);
        EXPECT_EQ(p.windowSize(), k.size);
        EXPECT_EQ(p.replotInterval(), k.intervalTime);
        EXPECT_EQ(p.replotIntervalAdditional(), k.intervalAdditional);
        ASSERT_EQ(p.timeAxis().size(), k.size);
        EXPECT_DOUBLE_EQ(p.timeAxis().at(1), double(k.seconds) / k.size);
        EXPECT_DOUBLE_EQ(p.timeAxis().last(), double(k.seconds) * (k.size - 1) / k.size);
        p.setNumberOfChannels(4);
        EXPECT_EQ(p.replotInterval(), k.intervalChannels);
        EXPECT_EQ(p.windowSizeAdditional(), k.size);
        EXPECT_EQ(p.decimationAdditional(), k.decimation);
    }
}

TEST(PlotGeometry, PointsLieAtTheirRecordedTimesWhateverTheWindowLength)
{
    // 7 s at 1000 points: decimation 3, 1166 points (3498 of the 3500 samples). The
    // points are 6 ms apart and the newest one ends the window.
    struct Case
    {
        int seconds, maxPoints, decimation, size;
    };
    for (const Case &k : {Case{7, 1000, 3, 1166}, Case{13, 1037, 6, 1083}, Case{5, 500, 5, 500}}) {
        SCOPED_TRACE(k.seconds);
        for (int how = 0; how < 2; ++how) {
            Plot p;
            p.setTimeWindow(k.seconds, k.maxPoints);
            if (how == 1)
                p.setNumberOfChannels(8);
            ASSERT_EQ(p.decimation(), k.decimation);
            ASSERT_EQ(p.windowSize(), k.size);
            const QVector<double> &t = p.timeAxis();
            EXPECT_NEAR(t.last(), k.seconds - k.decimation / 500.0, 1e-9);
            EXPECT_NEAR(t.at(1) - t.at(0), k.decimation / 500.0, 1e-9);
            EXPECT_NEAR(t.first(), (k.seconds * 500 - k.size * k.decimation) / 500.0, 1e-9);
        }
    }
}

TEST(PlotEeg, PublishingHandsOverWhatTheBuffersHoldBeforeTheReplotInterval)
{
    Plot p;
    p.setNumberOfChannels(2);
    p.setTimeWindow(5, 500); // decimation 5, a replot on every 27th processed sample
    p.resetBuffers(0);
    SignalSpy ready(&p, &Plot::plotReady);
    SignalSpy replot(&p, &Plot::rePlotEEG);
    for (int i = 0; i < 5 * 20; ++i)
        p.addValue(allChannels(2, 40000));
    ASSERT_EQ(ready.count(), 0);
    p.publishEEG();
    ASSERT_EQ(ready.count(), 2);
    ASSERT_EQ(replot.count(), 1);
    EXPECT_EQ(ready.at(1).at(2).toInt(), 1);
    EXPECT_EQ(ready.at(1).at(3).toInt(), 20); // all 20 points held
    EXPECT_EQ(ready.at(1).at(4).toInt(), 0);
    EXPECT_DOUBLE_EQ(replot.at(0).at(0).toDouble(), p.timeAxis().at(19));

    SignalSpy channel(&p, &Plot::plotReady);
    p.publishSpectrumChan(1);
    p.publishSpectrogramChan(0);
    p.publishSpectrumChan(5); // a channel the buffers do not hold: nothing
    ASSERT_EQ(channel.count(), 2);
    EXPECT_EQ(channel.at(0).at(2).toInt(), 1);
    EXPECT_EQ(channel.at(0).at(4).toInt(), 1);
    EXPECT_EQ(channel.at(1).at(4).toInt(), 2);
}

// After a reset of a full window (another channel chosen, the display filter switched
// during playback) the points handed over are the new samples only, at the end of the
// window where the newest belongs: none of the emptied window's markers, and no
// new sample drawn at the window's start.
TEST(PlotEeg, AfterAResetOnlyNewSamplesAreHandedOverAtTheWindowsEnd)
{
    Plot eeg, channel;
    SignalSpy ready(&eeg, &Plot::plotReady);
    SignalSpy channelReady(&channel, &Plot::plotReady);
    for (Plot *p : {&eeg, &channel}) {
        p->setNumberOfChannels(2);
        p->setTimeWindow(5, 500); // decimation 5, 500 points
        p->resetBuffers(0);
    }
    for (int i = 0; i < 5 * 600; ++i) {
        eeg.addValue(allChannels(2, 40000));
        channel.addValueSpectrumChan(allChannels(2, 40000), 1);
    }
    for (Plot *p : {&eeg, &channel})
        p->resetBuffers(0);
    for (int i = 0; i < 5 * 30; ++i) {
        eeg.addValue(allChannels(2, -20000));
        channel.addValueSpectrumChan(allChannels(2, -20000), 1);
    }
    ready.clear();
    channelReady.clear();
    eeg.publishEEG();
    channel.publishSpectrumChan(1);
    ASSERT_EQ(ready.count(), 2);
    ASSERT_EQ(channelReady.count(), 1);
    for (const QList<QVariant> &args : QList<QList<QVariant>>{ready.at(0), ready.at(1), channelReady.at(0)}) {
        const auto values = args.at(0).value<QVector<double>>();
        const auto times = args.at(1).value<QVector<double>>();
        EXPECT_EQ(args.at(3).toInt(), 30);
        ASSERT_EQ(values.size(), 30);
        ASSERT_EQ(times.size(), 30);
        EXPECT_DOUBLE_EQ(times.last(), eeg.timeAxis().last());
        EXPECT_DOUBLE_EQ(times.first(), eeg.timeAxis().at(500 - 30));
        for (double v : values)
            EXPECT_LT(std::abs(v), 1000.0) << "a marker of the emptied window was handed over";
    }
}

// Samples that reach the plot late by a known delay are drawn at the time they were
// taken: the time axis moves back by the delay (and on, by an advance: samples that
// come before the window's clock, as the unfiltered accelerometer beside filtered EEG).
TEST(PlotGeometry, ALatencyMovesTheTimeAxisBack)
{
    Plot p;
    p.setTimeWindow(5, 500);
    const QVector<double> before = p.timeAxis();
    p.setLatency(0.015);
    EXPECT_DOUBLE_EQ(p.latency(), 0.015);
    for (int i : {0, 250, 499})
        EXPECT_NEAR(p.timeAxis().at(i), before.at(i) - 0.015, 1e-12);
    p.setTimeWindow(7, 1000);
    EXPECT_NEAR(p.timeAxis().last(), 7 - 3 / 500.0 - 0.015, 1e-12);
    p.setLatency(-0.5);
    EXPECT_NEAR(p.timeAxis().last(), 7 - 3 / 500.0 + 0.5, 1e-12);
    p.setLatency(std::nan("")); // not a time: none
    EXPECT_NEAR(p.timeAxis().last(), 7 - 3 / 500.0, 1e-12);
}

TEST(PlotGeometry, BaseLinesAfterChannelCountAndRate)
{
    Plot p;
    p.setTimeWindow(5, 500);
    p.disableChannel(3);
    p.setNumberOfChannels(8);
    EXPECT_FLOAT_EQ(p.amplitudeScale(), 1.0f);
    EXPECT_EQ(p.enabledChannelCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_FLOAT_EQ(p.channelPosition(c), 50.0f * (8 - c)) << c;
        EXPECT_TRUE(p.isChannelEnabled(c));
    }
    EXPECT_FALSE(p.isChannelEnabled(8));
    p.setSamplingFrequency(500.0f);
    for (int c = 0; c < 8; ++c)
        EXPECT_FLOAT_EQ(p.channelPosition(c), 50.0f * (c + 1)) << c;

    // Counting stays right when flags are set twice or cleared twice.
    p.enableChannel(2);
    p.disableChannel(9);
    EXPECT_EQ(p.enabledChannelCount(), 8);
    p.disableChannel(2);
    p.disableChannel(2);
    EXPECT_EQ(p.enabledChannelCount(), 7);
}

TEST(PlotGeometry, ChannelCountsAreClamped)
{
    const int counts[][2] = {{0, 1}, {-5, 1}, {1, 1}, {32, 32}, {33, 32}, {1000, 32}};
    for (const auto &k : counts) {
        Plot p;
        p.setTimeWindow(5, 500);
        p.setNumberOfChannels(k[0]);
        EXPECT_EQ(p.numberOfChannels(), k[1]) << k[0];
        EXPECT_EQ(p.enabledChannelCount(), k[1]) << k[0];
    }
}

TEST(PlotGeometry, DecimationIsNeverZero)
{
    struct Case
    {
        int seconds, maxPoints;
    };
    // Windows far shorter than their point limit, empty windows, no point limit.
    const Case cases[] = {{1, 100000}, {0, 500}, {5, 0}, {5, 1}, {5, -3}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.seconds << " s, " << k.maxPoints << " points");
        Plot p;
        p.setNumberOfChannels(2);
        p.setTimeWindow(k.seconds, k.maxPoints);
        EXPECT_GE(p.decimation(), 1);
        p.resetBuffers(0);
        for (int i = 0; i < 200; ++i)
            p.addValue(allChannels(2, 1000 * i));
        p.rescaleEEG();
        EXPECT_LE(p.filled(), p.windowSize());
    }
}

TEST(PlotGate, DecimationAndSkip)
{
    struct Case
    {
        int skip;
        QVector<int> processed; // 1-based sample numbers that move the sweep
    };
    const Case cases[] = {{0, {5, 10, 15, 20}}, {2, {7, 12, 17}}};
    for (const Case &k : cases) {
        Plot p;
        p.setTimeWindow(5, 500); // decimation 5
        p.setNumberOfChannels(1);
        p.resetBuffers(k.skip);
        QVector<int> seen;
        for (int n = 1; n <= 20; ++n) {
            const int before = p.sweepIndex();
            p.addValue(eegSample({1000}));
            if (p.sweepIndex() != before)
                seen.append(n);
        }
        EXPECT_EQ(seen, k.processed) << "skip " << k.skip;
    }
}

TEST(PlotEeg, ReplotCadenceAndDisplayValues)
{
    Plot p;
    p.setNumberOfChannels(2);
    p.setTimeWindow(5, 2500); // decimation 1, interval 125
    p.resetBuffers(0);
    p.setReplotInterval(25);
    p.setAutoscale(false);
    p.setAmplitudeScale(2.0);
    SignalSpy ready(&p, &Plot::plotReady);
    SignalSpy sweep(&p, &Plot::rePlotEEG);
    for (int n = 1; n <= 27 * 3; ++n) {
        p.addValue(eegSample({4000, 0}));
        const int expected = n / 27;
        ASSERT_EQ(sweep.count(), expected) << "after sample " << n;
    }
    EXPECT_EQ(ready.count(), 3 * 2);
    // Third replot: sample 81 sits at sweep position 80.
    EXPECT_DOUBLE_EQ(sweep.last().at(0).toDouble(), 80 * 5.0 / 2500);
    const QList<QVariant> args = ready.at(4); // channel 0 of the third replot
    EXPECT_EQ(args.at(2).toInt(), 0);
    EXPECT_EQ(args.at(3).toInt(), 81);
    EXPECT_EQ(args.at(4).toInt(), 0);
    const auto buffer = args.at(0).value<QVector<double>>();
    // Still filling with autoscale off: the offset follows the running mean.
    const double offset = p.dcOffset(0);
    EXPECT_NEAR(offset, 4.0 * (1 - std::pow(0.99, 81)), 1e-4);
    EXPECT_NEAR(buffer.at(10), (4.0 - offset) / 2.0 + p.channelPosition(0), 1e-4);
    // The reset left the emptied windows empty: only real points are held, and only
    // they are handed over, at the end of the window where the newest belongs.
    EXPECT_EQ(p.rawBuffer(0).size(), 81);
    const auto times = args.at(1).value<QVector<double>>();
    ASSERT_EQ(times.size(), 81);
    EXPECT_EQ(buffer.size(), 81);
    EXPECT_DOUBLE_EQ(times.last(), p.timeAxis().last());
    EXPECT_DOUBLE_EQ(times.first(), p.timeAxis().at(2500 - 81));
}

TEST(PlotEeg, MaskedChannelContributesZero)
{
    Plot p;
    p.setNumberOfChannels(2);
    p.setTimeWindow(5, 2500);
    p.resetBuffers(0);
    ChannelData s = eegSample({5000, 5000});
    s.mask = 1u; // channel 1 carries nothing
    p.addValue(s);
    EXPECT_FLOAT_EQ(p.dcMean(0), 0.05f);
    EXPECT_FLOAT_EQ(p.dcMean(1), 0.0f);
    EXPECT_EQ(p.rawBuffer(1).last(), 0.0);
}

TEST(PlotEeg, SweepWrapFreezesRunningMean)
{
    Plot p;
    p.setNumberOfChannels(1);
    p.setTimeWindow(1, 50); // decimation 10, 50 points
    p.resetBuffers(0);
    for (int i = 0; i < 50 * 10; ++i)
        p.addValue(eegSample({10000}));
    EXPECT_EQ(p.sweepIndex(), 50);
    const float mean = p.dcMean(0);
    p.setAutoscale(false);
    for (int i = 0; i < 10; ++i)
        p.addValue(eegSample({10000}));
    EXPECT_EQ(p.sweepIndex(), 1);
    EXPECT_FLOAT_EQ(p.dcOffset(0), mean);
    EXPECT_EQ(p.rawBuffer(0).size(), 50);
    EXPECT_FLOAT_EQ(p.currentTime(), 1.0f / 50);
}

TEST(PlotScale, ExcursionToScaleTable)
{
    struct Case
    {
        double excursion;
        double eegScale;
        int eegMicroVolts;
        double channelScale;
        int channelMicroVolts;
    };
    const Case cases[] = {
        {0.0, 0.2, 10, 0.2, 10},           {3.0, 0.2, 10, 0.2, 10},
        {30.0, 1.4, 70, 1.4, 70},          {40.0, 2.0, 100, 2.0, 100},
        {100.0, 4.0, 200, 4.0, 200},       {1000.0, 40.0, 2000, 40.0, 2000},
        {200000.0, 8000.0, 400000, 10000.0, 500000},
        {400004.0, 8000.0, 400000, 20000.0, 1000000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.excursion);
        const double eeg = PlotScale::scaleForExcursion(k.excursion, PlotScale::EegLimits);
        const double chan = PlotScale::scaleForExcursion(k.excursion, PlotScale::ChannelLimits);
        EXPECT_DOUBLE_EQ(eeg, k.eegScale);
        EXPECT_EQ(PlotScale::microVoltsForScale(eeg), k.eegMicroVolts);
        EXPECT_DOUBLE_EQ(chan, k.channelScale);
        EXPECT_EQ(PlotScale::microVoltsForScale(chan), k.channelMicroVolts);
    }
}

// A square wave of +-A microvolts has a block excursion of exactly A.
TEST(PlotScale, UpdateMicroVoltsFromSignal)
{
    struct Case
    {
        int amplitudeMicroVolts;
        int eeg;     // updateMicroVolts(0, ...) of the time plot
        int spectrum; // updateMicroVolts(2, ...) of the spectrum twin
    };
    const Case cases[] = {{3, 10, 10}, {30, 70, 70}, {100, 200, 200}, {1000, 2000, 2000},
                          {200000, 400000, 500000}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.amplitudeMicroVolts);
        Plot eeg, chan;
        for (Plot *p : {&eeg, &chan}) {
            p->setNumberOfChannels(2);
            p->setTimeWindow(5, 2500);
            p->resetBuffers(0);
        }
        SignalSpy eegSpy(&eeg, &Plot::updateMicroVolts);
        SignalSpy chanSpy(&chan, &Plot::updateMicroVolts);
        for (int i = 0; i < 254; ++i) {
            const qint32 v = (i % 2 ? 1 : -1) * k.amplitudeMicroVolts * 1000;
            eeg.addValue(eegSample({v, 0}));
            chan.addValueSpectrumChan(eegSample({0, v}), 1);
        }
        ASSERT_FALSE(eegSpy.isEmpty());
        EXPECT_EQ(eegSpy.last().at(0).toInt(), 0);
        EXPECT_EQ(eegSpy.last().at(1).toInt(), k.eeg);
        ASSERT_FALSE(chanSpy.isEmpty());
        EXPECT_EQ(chanSpy.last().at(0).toInt(), 2);
        EXPECT_EQ(chanSpy.last().at(1).toInt(), k.spectrum);
    }
}

TEST(PlotScale, NoEnabledChannelOrShortWindowGivesSmallestScale)
{
    Plot p;
    p.setNumberOfChannels(1);
    p.setTimeWindow(5, 2500);
    p.resetBuffers(0);
    SignalSpy spy(&p, &Plot::updateMicroVolts);
    for (int i = 0; i < 30; ++i)
        p.addValue(eegSample({(i % 2) * 500000}));
    p.rescaleEEG();
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(1).toInt(), 10);
}

TEST(PlotChannel, TwinsUseTheirOwnSignalsAndBaseLine)
{
    Plot p;
    p.setNumberOfChannels(3);
    p.setTimeWindow(5, 2500);
    p.resetBuffers(0);
    p.disableChannel(2); // a disabled channel can still be chosen
    SignalSpy ready(&p, &Plot::plotReady);
    SignalSpy spectrum(&p, &Plot::rePlotSpectrumChan);
    SignalSpy spectrogram(&p, &Plot::rePlotSpectrogramChan);
    SignalSpy uv(&p, &Plot::updateMicroVolts);
    for (int i = 0; i < 127; ++i)
        p.addValueSpectrogramChan(eegSample({1000, 2000, 3000}), 2);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(2).toInt(), 2);
    EXPECT_EQ(ready.at(0).at(4).toInt(), 2);
    EXPECT_EQ(spectrogram.count(), 1);
    EXPECT_EQ(spectrum.count(), 0);
    ASSERT_EQ(uv.count(), 1);
    EXPECT_EQ(uv.at(0).at(0).toInt(), 1);
    // Every channel's window was kept, so the other twin shows channel 0 at once.
    EXPECT_EQ(p.rawBuffer(0).size(), 127);
    p.setAutoscale(false);
    p.setAmplitudeScale(0.5);
    const float offset = p.dcOffset(0);
    p.rescaleSpectrumChan(0);
    ASSERT_EQ(ready.count(), 2);
    EXPECT_EQ(ready.at(1).at(4).toInt(), 1);
    const auto buffer = ready.at(1).at(0).value<QVector<double>>();
    EXPECT_NEAR(buffer.at(0), (1.0 - offset) / 0.5 + 50.0, 1e-4);
    EXPECT_EQ(spectrum.count(), 1);
    EXPECT_DOUBLE_EQ(spectrum.at(0).at(0).toDouble(), 126 * 5.0 / 2500);
    EXPECT_FLOAT_EQ(p.dcOffset(0), offset);

    // With autoscale on a rescale emits nothing.
    p.setAutoscale(true);
    p.rescaleSpectrumChan(0);
    p.rescaleSpectrogramChan(0);
    EXPECT_EQ(ready.count(), 2);
}

TEST(PlotAccelerometer, ScalingAndFirstSampleSizesBuffers)
{
    Plot p;
    p.setNumberOfChannels(4);
    p.setTimeWindow(5, 500);
    SignalSpy ready(&p, &Plot::plotAdditionalReady);
    SignalSpy sweep(&p, &Plot::rePlotAdditional);
    // Right after configuration the raw windows are empty: the first processed
    // sample sizes them, storing starts with the next.
    for (int i = 0; i < 5 * 27; ++i)
        p.addValueAccelerometer(axes(9807, -9807, 0), 1);
    EXPECT_EQ(p.rawBuffer(1).size(), 500);
    ASSERT_EQ(ready.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ready.at(i).at(2).toInt(), i + 1);
    const auto x = ready.at(0).at(0).value<QVector<double>>();
    const auto y = ready.at(1).at(0).value<QVector<double>>();
    EXPECT_NEAR(x.at(0), 0.0, 1e-12); // the sizing sample stored nothing
    // The window slides: the newest points are at the end.
    EXPECT_NEAR(p.rawBuffer(1).last() / 9806.65, 9807 / 9806.65, 1e-12);
    p.replotAccelerometer();
    ASSERT_EQ(ready.count(), 6);
    // The points that hold samples, at the end of the window.
    const int held = ready.at(5).at(3).toInt();
    EXPECT_EQ(held, p.filled());
    EXPECT_EQ(ready.at(5).at(1).value<QVector<double>>(), p.timeAxis().mid(500 - held));
    EXPECT_EQ(sweep.count(), 1); // no additional rate: the accelerometer path announces
    EXPECT_NEAR(y.at(0), 0.0, 1e-12);
}

TEST(PlotAccelerometer, DisplayInG)
{
    Plot p;
    p.setNumberOfChannels(4);
    p.setTimeWindow(1, 50); // decimation 10, 50 points, a replot every 14th
    p.resetBuffers(0);
    SignalSpy ready(&p, &Plot::plotAdditionalReady);
    for (int i = 0; i < 60 * 10; ++i)
        p.addValueAccelerometer(axes(9807, 0, -19613), 1);
    ASSERT_GE(ready.count(), 3);
    const auto x = ready.at(ready.count() - 3).at(0).value<QVector<double>>();
    const auto z = ready.last().at(0).value<QVector<double>>();
    EXPECT_NEAR(x.at(0), 1.0000357, 1e-6);
    EXPECT_NEAR(x.at(49), 9807 / 9806.65, 1e-12);
    EXPECT_NEAR(z.at(0), -19613 / 9806.65, 1e-12);
}

TEST(PlotAccelerometer, AlignmentToSyncTime)
{
    struct Case
    {
        float sync;
        int indexAfter; // sweep position after the sample was stored and counted
    };
    // Sweep at 3.0 s (position 300, step 0.01 s, window 5 s).
    const Case cases[] = {
        {2.0f, 201},   // 1.0 s ahead: back to the first position not after 2.0 s
        {0.2f, 1},     // 2.8 s ahead: the rest of the sweep filled, restart at 0
        {3.005f, 301}, // within one step: nothing
        {-1.0f, 301},  // no alignment
        {3.5f, 351},   // behind: catch up until not earlier than sync - step
        {5.8f, 1},     // far behind: restart at 0
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sync);
        Plot p;
        p.setNumberOfChannels(4);
        p.setTimeWindow(5, 500);
        p.resetBuffers(0);
        for (int i = 0; i < 300 * 5; ++i)
            p.addValueAccelerometer(axes(1, 2, 3), 1);
        ASSERT_EQ(p.sweepIndex(), 300);
        ASSERT_DOUBLE_EQ(p.timeAxis().at(300), 3.0);
        p.setSyncTime(k.sync);
        for (int i = 0; i < 5; ++i)
            p.addValueAccelerometer(axes(7, 8, 9), 1);
        EXPECT_EQ(p.sweepIndex(), k.indexAfter);
        EXPECT_LE(p.rawBuffer(1).size(), 500);
    }
}

TEST(PlotAdditional, ResetWhenAheadOfAccelerometer)
{
    Plot p;
    p.setNumberOfChannels(4);
    p.setTimeWindow(5, 500); // decimation 5, 500 points, additional the same
    p.resetBuffers(0);
    for (int i = 0; i < 10 * 5; ++i)
        p.addValueAccelerometer(axes(1, 1, 1), 1); // accelerometer at 0.09 s
    for (int i = 0; i < 100 * 5; ++i)
        p.addValueAdditional(axes(5, 0, 0)); // additional up to 0.99 s: still in step
    EXPECT_EQ(p.sweepIndexAdditional(), 100);
    EXPECT_EQ(p.sweepIndex(), 10);
    for (int i = 0; i < 60 * 5; ++i)
        p.addValueAdditional(axes(5, 0, 0));
    // More than a second ahead: everything was reset.
    EXPECT_LT(p.sweepIndexAdditional(), 100);
    EXPECT_EQ(p.sweepIndex(), 0);
    EXPECT_EQ(p.filled(), 0);
}

TEST(PlotAdditional, NormalisedRangeAndReplot)
{
    Plot p;
    p.setNumberOfChannels(4);
    p.setTimeWindow(5, 2500);
    p.resetBuffers(0);
    p.addValueAdditional(axes(0, 0, 0)); // sizes the raw window
    SignalSpy ready(&p, &Plot::plotAdditionalReady);
    SignalSpy sweep(&p, &Plot::rePlotAdditional);
    const int values[] = {10, 20, 30, 40};
    for (int i = 0; i < 126; ++i) // the 127th processed sample replots
        p.addValueAdditional(axes(values[i % 4], 0, 0));
    ASSERT_EQ(ready.count(), 1);
    const auto args = ready.last();
    EXPECT_EQ(args.at(2).toInt(), 0);
    EXPECT_FALSE(sweep.isEmpty());
    // The newest points (the 126 values and the sizing sample's zero before them) are
    // the ones drawn, at the end of the window, spread over their range 0..40; the
    // rest of the zeros that sized the window are not drawn.
    const auto raw = p.rawBufferAdditional();
    const auto buf = args.at(0).value<QVector<double>>();
    const int filled = args.at(3).toInt();
    ASSERT_EQ(filled, 127);
    ASSERT_EQ(buf.size(), filled);
    const QVector<double> axis = p.timeAxisAdditional();
    EXPECT_EQ(args.at(1).value<QVector<double>>(), axis.mid(axis.size() - filled));
    for (int i = 0; i < filled; ++i)
        EXPECT_NEAR(buf.at(i), raw.at(raw.size() - filled + i) / 40.0, 1e-9) << i;
}

TEST(PlotAdditional, FlatSignalAndAllMarkersStayFinite)
{
    Plot p;
    p.setNumberOfChannels(4);
    p.setTimeWindow(5, 2500);
    p.resetBuffers(0);
    SignalSpy ready(&p, &Plot::plotAdditionalReady);
    for (int i = 0; i < 400; ++i)
        p.addValueAdditional(axes(7, 0, 0));
    ASSERT_FALSE(ready.isEmpty());
    const auto buf = ready.last().at(0).value<QVector<double>>();
    for (int i = 0; i < ready.last().at(3).toInt(); ++i)
        EXPECT_TRUE(std::isfinite(buf.at(i))) << i;
}

TEST(PlotRobustness, EdgeCasesDoNotFault)
{
    {
        // Rescales before any sample: no point before the first.
        Plot p;
        p.setNumberOfChannels(4);
        p.setTimeWindow(5, 500);
        p.resetBuffers(0);
        SignalSpy sweep(&p, &Plot::rePlotEEG);
        p.rescaleEEG();
        p.setAutoscale(false);
        p.rescaleEEG();
        p.rescaleSpectrumChan(1);
        p.rescaleSpectrogramChan(31);
        p.rescaleSpectrumChan(-1);
        ASSERT_EQ(sweep.count(), 2);
        EXPECT_EQ(sweep.at(0).at(0).toDouble(), 0.0);
    }
    {
        // A sample before any configuration: no channels, no window.
        Plot p;
        for (int i = 0; i < 10; ++i) {
            p.addValue(ChannelData());
            p.addValueSpectrumChan(ChannelData(), 0);
            p.addValueAccelerometer(ChannelData(), 1);
            p.addValueAdditional(ChannelData());
        }
        p.rescaleEEG();
        p.replotAccelerometer();
        p.replotAdditional();
        EXPECT_EQ(p.numberOfChannels(), 1);
        EXPECT_FLOAT_EQ(p.currentTime(), 0.0f);
    }
    {
        // Zero channels with a window: the first channel is sized on the way.
        Plot p;
        p.setTimeWindow(5, 500);
        SignalSpy ready(&p, &Plot::plotReady);
        for (int i = 0; i < 5 * 60; ++i)
            p.addValue(eegSample({1000}));
        ASSERT_FALSE(ready.isEmpty());
        const int held = ready.last().at(3).toInt();
        EXPECT_GT(held, 0);
        EXPECT_EQ(ready.last().at(0).value<QVector<double>>().size(), held);
        EXPECT_EQ(ready.last().at(1).value<QVector<double>>().size(), held);
    }
    {
        // Lengthening and shortening the window while additional samples arrive.
        Plot p;
        p.setNumberOfChannels(4);
        p.setTimeWindow(5, 500);
        p.resetBuffers(0);
        const int spans[] = {10, 30, 3, 30, 5};
        for (int s : spans) {
            for (int i = 0; i < 2000; ++i) {
                p.addValueAdditional(axes(i % 50, 0, 0));
                if (i % 3 == 0)
                    p.addValueAccelerometer(axes(i, i, i), 1);
            }
            p.setTimeWindow(s, 500);
            EXPECT_EQ(p.timeAxisAdditional().size(), p.windowSizeAdditional());
            EXPECT_EQ(p.displayBufferAdditional().size(), p.windowSizeAdditional());
            EXPECT_LE(p.filledAdditional(), p.windowSizeAdditional());
        }
        p.replotAdditional();
    }
    {
        // The same with an additional rate of its own, and odd rates.
        const float rates[] = {100.0f, 0.1f, 1.0f, 2000.0f};
        for (float fs : rates) {
            Plot p;
            p.setNumberOfChannels(4);
            p.setSamplingFrequencyADD(fs);
            EXPECT_GE(p.decimationAdditional(), 1) << fs;
            p.setTimeWindow(10, 500);
            p.resetBuffers(3);
            for (int i = 0; i < 3000; ++i) {
                p.addValueAdditional(axes(i, 0, 0));
                p.addValueAccelerometer(axes(i, i, i), 1);
            }
            p.setTimeWindow(30, 1);
            for (int i = 0; i < 3000; ++i)
                p.addValueAdditional(axes(i, 0, 0));
        }
    }
    {
        // Channel indices outside the buffers.
        Plot p;
        p.setNumberOfChannels(2);
        p.setTimeWindow(5, 2500);
        for (int i = 0; i < 300; ++i) {
            p.addValueSpectrumChan(eegSample({1, 2}), 5);
            p.addValueSpectrogramChan(eegSample({1, 2}), 40);
        }
        p.enableChannel(-1);
        p.enableChannel(32);
        p.setChannelPosition(1.0f, 99);
        EXPECT_EQ(p.enabledChannelCount(), 2);
    }
}

// The block scan over a wrapped window agrees with a plain scan of its points.
TEST(PlotScale, BlockExcursionOverWrappedWindow)
{
    auto naive = [](const QVector<double> &x, int sweepIndex, bool *marker) {
        double e = 0.0;
        for (int b = 0; b + 50 <= x.size(); b += 50) {
            bool spoiled = sweepIndex >= b && sweepIndex < b + 50;
            double sum = 0.0;
            for (int i = b; i < b + 50; ++i) {
                if (x[i] == PlotScale::EmptySample) {
                    spoiled = true;
                    *marker = true;
                }
                sum += x[i];
            }
            if (spoiled)
                continue;
            for (int i = b; i < b + 50; ++i)
                e = std::max(e, std::fabs(x[i] - sum / 50));
        }
        return e;
    };
    struct Case
    {
        int pushes, markerAt, sweepIndex;
    };
    const Case cases[] = {{170, -1, -1}, {170, 30, -1}, {230, -1, 75}, {145, 100, 10}, {40, -1, -1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.pushes << " " << k.markerAt << " " << k.sweepIndex);
        SampleRing ring;
        ring.reset(160);
        for (int i = 0; i < k.pushes; ++i)
            ring.push(std::sin(i * 0.37) * (1 + i % 7), 160);
        if (k.markerAt >= 0)
            ring.set(k.markerAt, PlotScale::EmptySample);
        bool seen = false, seenNaive = false;
        const double e = PlotScale::blockExcursion(ring, k.sweepIndex, &seen);
        EXPECT_DOUBLE_EQ(e, naive(ring.toVector(), k.sweepIndex, &seenNaive));
        EXPECT_EQ(seen, seenNaive);
    }
}
