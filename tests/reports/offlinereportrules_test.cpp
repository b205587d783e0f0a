// Pure rules of the offline report: texts, quality levels, bin selection, axis labels,
// trace positions and the fragments the page filling appends.
#include "offlinereporthtml.h"
#include "offlinereportplots.h"
#include "offlinereportscaledrawchan.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace offlinereporthtml;
using namespace offlinereportplots;

// Below 50 is good, 50 up to 80 is average, 80 and above is bad, and NaN counts as bad shown as a
// dash. Shown values are cut, not rounded: 79.99 shows 79.
TEST(OfflineReportRules, QualityLevelsClassesAndShownValues)
{
    struct Case { double p; int level; const char *cls; const char *shown; };
    const Case cases[] = {
        {0.0, 0, "qualityGood", "0"},    {49.9, 0, "qualityGood", "49"}, {50.0, 1, "qualityAvg", "50"},
        {79.9, 1, "qualityAvg", "79"},   {79.99, 1, "qualityAvg", "79"}, {80.0, 2, "qualityBad", "80"},
        {100.0, 2, "qualityBad", "100"}, {std::nan(""), 2, "qualityBad", "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(qualityLevel(c.p), c.level);
        EXPECT_EQ(qualityClassName(c.level), QString::fromLatin1(c.cls));
        EXPECT_EQ(artifactText(c.p), QString::fromLatin1(c.shown));
    }
    // Levels outside 0 to 2 have no class name.
    EXPECT_EQ(qualityClassName(3), QString());
    EXPECT_EQ(qualityClassName(-1), QString());
}

TEST(OfflineReportRules, SettingsTexts)
{
    IOfflineProcessing::Parameterization p(8);
    p.startSecond = 10;
    p.endSecond = 70;
    // The duration is end minus start: 70 - 10 = 60.
    EXPECT_EQ(sequenceDurationText(p), "60 sec");
    EXPECT_EQ(bandPassText(1.0, 48.0), "1 - 48 Hz");
    EXPECT_EQ(bandPassCaptionText(1.0, 48.0), "[1 - 48] Hz");
    EXPECT_EQ(bandPassCaptionText(0.5, 45.0), "[0.5 - 45] Hz");
    // A third prints with six significant digits, while whole bounds such as 1 and 48 print
    // without decimals.
    EXPECT_EQ(bandPassText(1.0 / 3.0, 48.0), "0.333333 - 48 Hz");
    EXPECT_EQ(rejectThresholdText(75.0), "75 uV");
    const QStringList names{"Fp1", "Fp2", "F3", "F4", "C3", "C4", "O1", "O2"};
    // Zero means no reference, 1 to the channel count names channel k - 1 (3 gives F3, 8 gives
    // O2), and any other value, above the count or negative, gives Average.
    EXPECT_EQ(referenceText(0, names), "None");
    EXPECT_EQ(referenceText(3, names), "F3");
    EXPECT_EQ(referenceText(8, names), "O2");
    EXPECT_EQ(referenceText(9, names), "Average");
    EXPECT_EQ(referenceText(-1, names), "Average");
}

TEST(OfflineReportRules, ElectrodePlacementMargin)
{
    // The margin grows with the electrode count but not linearly: 30 px from 8 to 20 electrodes,
    // 60 px from 20 to 32.
    EXPECT_EQ(electrodePlacementMargin(0), "50px");
    EXPECT_EQ(electrodePlacementMargin(8), "80px");
    EXPECT_EQ(electrodePlacementMargin(20), "110px");
    EXPECT_EQ(electrodePlacementMargin(32), "170px");
}

TEST(OfflineReportRules, MarkersAreFilledInOnePass)
{
    // One pass: the value a%2 put in for %1 is not expanded again, and a percent sign not followed
    // by a marker digit stays.
    EXPECT_EQ(fillPlaceMarkers("%1-%2-%1", {"a%2", "b"}), "a%2-b-a%2");
    EXPECT_EQ(fillPlaceMarkers("100 %", {"x"}), "100 %");
    // A band or channel name holding a marker keeps it as text, not as a path.
    const QString block = bandPowerBlock(2, "%3 <b>&");
    // The name is HTML-escaped and its %3 kept as text, while the index 2 goes into the id and
    // both image paths.
    EXPECT_TRUE(block.contains("<h3>Band %3 &lt;b&gt;&amp;</h3>"));
    EXPECT_TRUE(block.contains("id=\"Band2Plots\""));
    EXPECT_TRUE(block.contains("src=\"plot/bandpower2_avg.png\""));
    EXPECT_TRUE(block.contains("src=\"plot/scalp2_avg.png\""));
    const QString spectral = spectralBlock(0, "%4");
    // The heading counts channels from 1 while the plot files count from 0.
    EXPECT_TRUE(spectral.contains("<h3>Channel 1 %4</h3>"));
    EXPECT_TRUE(spectral.contains("src=\"plot/fft0.png\""));
    EXPECT_TRUE(spectral.contains("src=\"plot/psd0.png\""));
    EXPECT_EQ(electrodeMarker("Fp1", "eegElectrode"),
              "<div id=\"MapFp1\" class=\"electrodeSize mapElectrode eegElectrode\"><div>Fp1</div></div>");
}

TEST(OfflineReportRules, QualityTablesGroupEightChannels)
{
    for (int n : {0, 1, 8, 20}) {
        SCOPED_TRACE(n);
        QVector<int> channels;
        QStringList names;
        QVector<double> artifacts;
        QVector<int> levels;
        for (int i = 0; i < n; ++i) {
            channels << i;
            names << QStringLiteral("E%1").arg(i);
            artifacts << i * 5.0;
            levels << qualityLevel(i * 5.0);
        }
        const QString html = qualityTables(channels, names, artifacts, levels);
        // Eight channels per table, rounded up: 0 gives no table, 1 and 8 one, 20 three.
        EXPECT_EQ(html.count("<table class=\"resultsTable\">"), (n + 7) / 8);
        EXPECT_EQ(html.count("<th>E"), n);
        EXPECT_EQ(html.count("<td class="), n);
        if (n == 20) {
            const QStringList tables = html.split("</table>", Qt::SkipEmptyParts);
            EXPECT_EQ(tables[0].count("<td"), 8);
            EXPECT_EQ(tables[1].count("<td"), 8);
            // The last table holds only the remaining 4 channels.
            EXPECT_EQ(tables[2].count("<td"), 4);
            // Channel i has artifact i * 5: channel 10 at 50 is average and channel 19 at 95 is
            // bad, each shown with a percent sign.
            EXPECT_TRUE(html.contains("<td class=\"qualityAvg\">50 %</td>"));
            EXPECT_TRUE(html.contains("<td class=\"qualityBad\">95 %</td>"));
        }
    }
}

TEST(OfflineReportRules, ChannelNamesFollowTheAnalysedCount)
{
    // Names are cut to the analysed count or padded with Ch followed by the 1-based position.
    EXPECT_EQ(matchedChannelNames({"Fp1", "Fp2", "F3"}, 2), (QStringList{"Fp1", "Fp2"}));
    EXPECT_EQ(matchedChannelNames({"Fp1"}, 3), (QStringList{"Fp1", "Ch2", "Ch3"}));
    EXPECT_EQ(matchedChannelNames({}, 0), QStringList());
}

TEST(OfflineReportRules, SpectrumBinSelection)
{
    QVector<double> bins;
    for (int i = 0; i <= 100; ++i)
        bins << i * 0.5;
    // Bins run from 0 to 50 Hz in steps of 0.5, indices 0 to 100; a 1 to 48 Hz band keeps indices
    // 2 to 95, 94 bins.
    const SpectrumSelection s = selectSpectrumBins(bins, 1.0, 48.0);
    ASSERT_EQ(s.bins.size(), 94);
    EXPECT_EQ(s.bins.first(), 2);  // 1 Hz selected
    EXPECT_EQ(s.bins.last(), 95);  // 47.5 Hz; 48 Hz not
    ASSERT_EQ(s.labels.size(), 94);
    // Each label is the range (previous, own] of its bin, but the lowest selected bin starts at 0,
    // as (0-8] shows below.
    EXPECT_EQ(s.labels.last(), "(0-1]"); // leftmost label sits at the end of the list
    EXPECT_EQ(s.labels.at(92), "(1-1.5]");
    EXPECT_EQ(s.labels.first(), "(47-47.5]");
    // The step for this band is pinned at 4.75.
    EXPECT_DOUBLE_EQ(s.frequencyStep, 4.75);

    // lowPass at or below the first bin: up to the second-to-last bin.
    const SpectrumSelection low = selectSpectrumBins(bins, 0.0, 0.0);
    EXPECT_EQ(low.bins.size(), 100);
    EXPECT_EQ(low.bins.last(), 99);
    // highPass above every bin: nothing.
    EXPECT_TRUE(selectSpectrumBins(bins, 60.0, 80.0).bins.isEmpty());
    // No bins give no selection.
    EXPECT_TRUE(selectSpectrumBins({}, 1.0, 48.0).bins.isEmpty());
    // lowPass above every bin: to the last one; a narrow range keeps the step at 1.
    EXPECT_EQ(selectSpectrumBins(bins, 49.0, 90.0).bins, (QVector<int>{98, 99, 100}));
    // Bins 0 to 3 against a 0 to 10 Hz band.
    EXPECT_DOUBLE_EQ(selectSpectrumBins({0.0, 1.0, 2.0, 3.0}, 0.0, 10.0).frequencyStep, 1.0);
}

// The frequency axis has its ticks on bins, at round frequencies: the label at each tick
// names the bin the tick stands on, and that bin's range holds the round frequency.
TEST(OfflineReportRules, SpectrumTicksStandOnTheBinTheirLabelNames)
{
    // Each case gives bin width, bin count, the band, the expected tick spacing and the labels
    // read at the ticks.
    struct Case { double binHz; int bins; double highPass, lowPass; double tickHz; QStringList tickLabels; };
    // Bins as the engine gives them: i * w in single precision (a 3-s window gives 1/3 Hz).
    const Case cases[] = {
        {1.0, 251, 1.0, 48.0, 5.0, {"(4-5]", "(9-10]", "(14-15]", "(19-20]", "(24-25]", "(29-30]", "(34-35]",
                                    "(39-40]", "(44-45]"}},
        {0.5, 501, 1.0, 48.0, 5.0, {"(4.5-5]", "(9.5-10]", "(14.5-15]", "(19.5-20]", "(24.5-25]", "(29.5-30]",
                                    "(34.5-35]", "(39.5-40]", "(44.5-45]"}},
        {double(float(250.0f / 750.0f)), 751, 1.0, 48.0, 5.0,
         {"(4.66667-5]", "(9.66667-10]", "(14.6667-15]", "(19.6667-20]", "(24.6667-25]", "(29.6667-30]",
          "(34.6667-35]", "(39.6667-40]", "(44.6667-45]"}},
        {0.5, 501, 8.0, 13.0, 2.0, {"(0-8]", "(9.5-10]", "(11.5-12]"}},
        {0.5, 501, 0.0, 0.0, 25.0, {"(24.5-25]", "(49.5-50]", "(74.5-75]", "(99.5-100]", "(124.5-125]",
                                    "(149.5-150]", "(174.5-175]", "(199.5-200]", "(224.5-225]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.binHz);
        QVector<double> bins;
        for (int i = 0; i < c.bins; ++i)
            bins << double(float(i) * float(c.binHz));
        const SpectrumSelection s = selectSpectrumBins(bins, c.highPass, c.lowPass);
        EXPECT_DOUBLE_EQ(s.tickFrequency, c.tickHz);
        QStringList shown;
        for (double tick : s.ticks) {
            // Ticks are whole bin indices, never fractional positions between two bins.
            EXPECT_EQ(tick, std::floor(tick)) << "a tick between two bins";
            // With a step of 1, a tick index picks its label directly.
            shown << OfflineReportScaleDrawChan::labelText(s.labels, 1.0, tick);
        }
        EXPECT_EQ(shown, c.tickLabels);
    }
}

TEST(OfflineReportRules, PsdTraceAndScaleDrawValues)
{
    // The value is squared, so its sign drops out: 2 squared is 4, divided by 94 times 500.
    EXPECT_DOUBLE_EQ(psdValue(2.0, 94), 4.0 / (94 * 500.0));
    EXPECT_DOUBLE_EQ(psdValue(-2.0, 94), 4.0 / (94 * 500.0));
    // Three channels: Fp1 on top at 50, Cz on the zero line.
    EXPECT_DOUBLE_EQ(traceLevel(0.0, 25.0, 3, 0), 50.0);
    EXPECT_DOUBLE_EQ(traceLevel(0.0, 25.0, 3, 2), 0.0);
    EXPECT_DOUBLE_EQ(traceLevel(250.0, 25.0, 3, 0), 60.0);
    // Pinned values: start 10, end 70 and 2 give a step of 5.8.
    EXPECT_DOUBLE_EQ(timeStep(10, 70, 2), 5.8);
    EXPECT_DOUBLE_EQ(traceTime(10, 2, 0, 5.0), 12.0);
    // Sample 3 lands 0.03 after sample 0.
    EXPECT_DOUBLE_EQ(traceTime(10, 2, 3, 5.0), 12.03);

    const QStringList names{"Fp1", "Fp2", "Cz"};
    struct Case { double v; const char *label; };
    // Values are cut, not rounded, to a channel: 24.9 still names Cz; outside the channels the
    // label is a single space, not empty.
    const Case cases[] = {{-25.0, " "}, {0.0, "Cz"}, {25.0, "Fp2"}, {50.0, "Fp1"}, {75.0, " "}, {24.9, "Cz"}};
    for (const Case &c : cases)
        EXPECT_EQ(OfflineReportScaleDrawChan::labelText(names, 25.0, c.v), QString::fromLatin1(c.label)) << c.v;
    OfflineReportScaleDrawChan draw(names, 25.0);
    EXPECT_EQ(draw.label(50.0).text(), "Fp1");
    // A spacing of zero also yields the blank label.
    EXPECT_EQ(OfflineReportScaleDrawChan::labelText(names, 0.0, 1.0), " ");
    EXPECT_EQ(channelAxisTitle(), "Channels");
    EXPECT_EQ(psdAxisTitle(), "uV2/Hz");
}

TEST(OfflineReportRules, TraceEnvelopeKeepsWhatThePlotShows)
{
    // 60 s at 500 samples/s on a 300-column plot: far more samples than columns.
    QVector<double> trace;
    for (int k = 0; k < 30000; ++k)
        trace << 40.0 * std::sin(k * 0.37) + (k == 12345 ? 500.0 : 0.0) - (k == 20001 ? 400.0 : 0.0);
    // 30000 samples reduced for 300 columns; the spikes at samples 12345 and 20001 are the
    // extremes the envelope must keep.
    const QVector<QPointF> points = traceEnvelope(trace, 0, 2, 1.0, 25.0, 3, 1, 2.0, 62.5, 300);
    // At most four points for each of 301 columns, and more than one per column.
    EXPECT_LE(points.size(), 4 * 301);
    EXPECT_GT(points.size(), 300);
    double top = -1e9, bottom = 1e9;
    for (int i = 0; i < points.size(); ++i) {
        top = qMax(top, points[i].y());
        bottom = qMin(bottom, points[i].y());
        if (i > 0)
            EXPECT_GT(points[i].x(), points[i - 1].x());
    }
    EXPECT_DOUBLE_EQ(top, traceLevel(500.0 + 40.0 * std::sin(12345 * 0.37), 25.0, 3, 1));
    EXPECT_DOUBLE_EQ(bottom, traceLevel(-400.0 + 40.0 * std::sin(20001 * 0.37), 25.0, 3, 1));
    // The first and last samples are kept exactly, so the trace neither starts late nor ends
    // early.
    EXPECT_EQ(points.first(), QPointF(traceTime(0, 2, 0, 1.0), traceLevel(trace.first(), 25.0, 3, 1)));
    EXPECT_EQ(points.last(), QPointF(traceTime(0, 2, 29999, 1.0), traceLevel(trace.last(), 25.0, 3, 1)));
    // A short trace is kept whole.
    EXPECT_EQ(traceEnvelope({1.0, 2.0, 3.0}, 0, 2, 1.0, 25.0, 1, 0, 2.0, 62.5, 300).size(), 3);
}
