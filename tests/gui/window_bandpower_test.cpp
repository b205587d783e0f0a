// The features page: band powers fed straight into PSDBandPower, the rescales, the
// history, the band and window combos with their twins and the feature titles.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include "scaledrawfeatures.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include "signalspy.h"

#include <cmath>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// An axis's lower and upper bound and its step, compared with a tolerance of 1e-12 relative to the
// expected value, so the huge scales of the saturation test compare too: at 7e15 the tolerance is
// about 7e3.
struct Scale
{
    double lower, upper, step;
    bool operator==(const Scale &o) const { return near(lower, o.lower) && near(upper, o.upper) && near(step, o.step); }
    // Below 1 the tolerance stays absolute: for 0.2 it is 1e-12, not 2e-13.
    static bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(a)); }
};

// Lets gtest print a mismatching Scale as its three numbers.
std::ostream &operator<<(std::ostream &out, const Scale &s)
{
    return out << "(" << s.lower << ", " << s.upper << ", " << s.step << ")";
}

// Reads the plot's current scale division for the axis, so the result reflects the last rescale,
// not the data drawn.
Scale scaleOf(GUI &window, const char *plot, int axis)
{
    auto *p = widget<QwtPlot>(window, plot);
    const QwtScaleDiv &div = p->axisScaleDiv(axis);
    return {div.lowerBound(), div.upperBound(), p->axisStepSize(axis)};
}

// One round with the same powers on every channel.
void round(GUI &window, double bar, double b1, double b2 = 1.0, int channels = 8, int shift = 50)
{
    // The same vector serves as all six band-power arguments; b1 and b2 fill the last two vectors,
    // then the shift in samples and a time stamp of 0.
    const QVector<double> v(channels, bar);
    window.PSDBandPower(v, v, v, v, v, v, QVector<double>(channels, b1), QVector<double>(channels, b2), shift, 0);
}

// Each of the five bands gets its own value, the sixth vector repeats the first band, and the
// feature fills the seventh vector on all eight channels.
void roundWithBars(GUI &window, const double (&bars)[5], double feature)
{
    QVector<double> b[5];
    for (int i = 0; i < 5; ++i)
        b[i] = QVector<double>(8, bars[i]);
    window.PSDBandPower(b[0], b[1], b[2], b[3], b[4], b[0], QVector<double>(8, feature), QVector<double>(8, 1.0), 50,
                        0);
}
} // namespace

TEST(WindowBandPower, BarsAndTheirRescales)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    // 31 rounds collect; the 32nd rescales with the start value 10000.
    for (int i = 0; i < 32; ++i)
        round(*window, 0.5, 0.0);
    // In every expected Scale of these tests the step is a fifth of the upper bound: 10000 and
    // 2000 here, 4 and 0.8 below.
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeature", QwtPlot::yLeft), (Scale{0, 10000, 2000}));
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeatureCustom", QwtPlot::yLeft), (Scale{0, 1, 0.2}));
    // After 32 rounds the probe's count of rescales stands at 1.
    EXPECT_EQ(probe.bandPowerScaleCount(), 1);

    // Bars of 3.2 ... 0.1 and features up to 1.7 since then.
    const double bars[5] = {3.2, 1.1, 0.5, 0.2, 0.1};
    // Only round 7 brings the feature 1.7, so the custom axis below must follow the largest value
    // collected, not the newest.
    for (int i = 0; i < 30; ++i)
        roundWithBars(*window, bars, i == 7 ? 1.7 : 0.3);
    // The five bars of the newest round, one unit wide on 2, 4, ... 10.
    for (int band = 0; band < 5; ++band) {
        QwtPlotCurve *curve = probe.bandCurve(band);
        // A bar is four points: the two feet at 0 and the top corners at samples 1 and 2; band 2,
        // for instance, spans 5.5 to 6.5 at height 0.5.
        ASSERT_EQ(curve->dataSize(), 4u);
        EXPECT_DOUBLE_EQ(curve->sample(1).x(), 2.0 * (band + 1) - 0.5);
        EXPECT_DOUBLE_EQ(curve->sample(2).x(), 2.0 * (band + 1) + 0.5);
        EXPECT_DOUBLE_EQ(curve->sample(1).y(), bars[band]);
        EXPECT_DOUBLE_EQ(curve->sample(0).y(), 0.0);
    }
    // The last of the 30 rounds sent 0.3.
    EXPECT_DOUBLE_EQ(probe.customCurve()->sample(1).y(), 0.3);
    round(*window, 0.0, 0.0); // the 31st round after the last rescale
    // The bar maximum 3.2 gives 0 to 4 in steps of 0.8; the feature maximum 1.7 gives 0 to 2 in
    // steps of 0.4.
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeature", QwtPlot::yLeft), (Scale{0, 4, 0.8}));
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeatureCustom", QwtPlot::yLeft), (Scale{0, 2, 0.4}));

    // All features 0 since then.
    for (int i = 0; i < 31; ++i)
        round(*window, 0.0, 5.0, 0.0);
    // With b2 of 0 both axes fall back to 0 to 1 in steps of 0.2, although b1 is 5.
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeatureCustom", QwtPlot::yLeft), (Scale{0, 1, 0.2}));
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeature", QwtPlot::yLeft), (Scale{0, 1, 0.2}));
}

// A saturated channel's band power lies far beyond the int range; the axis keeps it.
TEST(WindowBandPower, HugeBandPowerKeepsASoundAxis)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    // Restarting the rescale counter makes the 32nd round, 31 huge ones and a zero, the rescale;
    // the expected scales keep the maxima 3.5e12 and 7.0e15, far beyond the int range.
    probe.setBandPowerScaleCount(0);
    for (int i = 0; i < 31; ++i)
        round(*window, 3.5e12, 7.0e15);
    round(*window, 0.0, 0.0);
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeature", QwtPlot::yLeft), (Scale{0, 3.5e12, 7.0e11}));
    EXPECT_EQ(scaleOf(*window, "plotBandPowerFeatureCustom", QwtPlot::yLeft), (Scale{0, 7.0e15, 1.4e15}));
}

TEST(WindowBandPower, HistoryFillsThenScrolls)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.setChannels(4);
    // Round i sends the feature i times 0.001; each round moves the history 0.1 along x, so 51
    // rounds span 0 to 5.0.
    for (int i = 0; i < 51; ++i)
        round(*window, 1.0, i * 0.001, 1.0, 4);
    QwtPlotCurve *curve = probe.temporalCurve();
    ASSERT_EQ(curve->dataSize(), 51u);
    for (int i = 0; i < 51; ++i)
        EXPECT_NEAR(curve->sample(i).x(), i * 0.1, 1e-12) << i;
    EXPECT_DOUBLE_EQ(curve->sample(50).x(), 5.0);
    // Full: the oldest value leaves, the time axis stays.
    round(*window, 1.0, 0.234, 1.0, 4);
    ASSERT_EQ(curve->dataSize(), 51u);
    EXPECT_DOUBLE_EQ(curve->sample(50).x(), 5.0);
    EXPECT_DOUBLE_EQ(curve->sample(50).y(), 0.234);
    EXPECT_DOUBLE_EQ(curve->sample(0).y(), 0.001);
    EXPECT_EQ(scaleOf(*window, "plotBPFTemporal", QwtPlot::yLeft), (Scale{0, 0.3, 0.06}));

    // A new window restarts the history.
    window->findChild<QLineEdit *>(QStringLiteral("txtTimeBPF"))->setText(QStringLiteral("10"));
    window->on_txtTimeBPF_returnPressed();
    round(*window, 1.0, 0.5, 1.0, 4);
    EXPECT_EQ(curve->dataSize(), 1u);
    EXPECT_DOUBLE_EQ(curve->sample(0).x(), 0.0);
}

TEST(WindowBandPower, BandCombosSendTheirIndicesAndShowTheCustomEdges)
{
    auto window = makeWindow();
    SignalSpy band1(window.get(), SIGNAL(onBand1Idx(int)));
    SignalSpy band2(window.get(), SIGNAL(onBand2Idx(int)));
    auto *cb1 = widget<QComboBox>(*window, "cbBPF1");
    auto *cb1Twin = widget<QComboBox>(*window, "cbBPF1_2");
    auto *custom = widget<QWidget>(*window, "wdgCustomRange");
    auto *customScalp = widget<QWidget>(*window, "wdgCustomRangeScalp");

    // The band-1 combo sends its index plus one (6 gives 7), while the band-2 combo below sends
    // its index as it is (3 gives 3).
    cb1->setCurrentIndex(6); // "Custom"
    ASSERT_EQ(band1.count(), 1);
    EXPECT_EQ(band1.at(0).at(0).toInt(), 7);
    EXPECT_FALSE(custom->isHidden());
    EXPECT_FALSE(customScalp->isHidden());
    EXPECT_EQ(cb1Twin->currentIndex(), 6);

    cb1Twin->setCurrentIndex(5); // "SMR [12-15]" from the scalp page
    EXPECT_EQ(cb1->currentIndex(), 5);
    EXPECT_EQ(band1.last().at(0).toInt(), 6);
    EXPECT_TRUE(custom->isHidden());
    EXPECT_TRUE(customScalp->isHidden());

    widget<QComboBox>(*window, "cbBPF2_2")->setCurrentIndex(3);
    EXPECT_EQ(widget<QComboBox>(*window, "cbBPF2")->currentIndex(), 3);
    ASSERT_EQ(band2.count(), 1);
    EXPECT_EQ(band2.at(0).at(0).toInt(), 3);
}

TEST(WindowBandPower, CustomEdgesPullTheLowerOneDown)
{
    auto window = makeWindow();
    SignalSpy custom(window.get(), SIGNAL(setCustomB1fc(double,double)));
    auto *fc1 = widget<QDoubleSpinBox>(*window, "spinB1fc1");
    auto *fc2 = widget<QDoubleSpinBox>(*window, "spinB1fc2");
    // The lower edge is still 0, so nothing is sent until it is set to 8, which sends the pair
    // once.
    fc2->setValue(12);
    EXPECT_EQ(custom.count(), 0); // an edge of 0 is never sent
    fc1->setValue(8);
    ASSERT_EQ(custom.count(), 1);
    EXPECT_EQ(custom.last(), (QList<QVariant>{8.0, 12.0}));
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinB1fc2_2")->value(), 12.0);

    custom.clear();
    // An upper edge below the lower one drags the lower one and its twin down; every pair sent is
    // 5 and 5, never one with the lower edge above.
    fc2->setValue(5);
    EXPECT_DOUBLE_EQ(fc1->value(), 5.0);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinB1fc1_2")->value(), 5.0);
    ASSERT_GE(custom.count(), 1);
    for (const QList<QVariant> &args : custom)
        EXPECT_EQ(args, (QList<QVariant>{5.0, 5.0}));

    // The twins forward to the main boxes.
    widget<QDoubleSpinBox>(*window, "spinB1fc2_2")->setValue(9);
    EXPECT_DOUBLE_EQ(fc2->value(), 9.0);
    EXPECT_EQ(custom.last(), (QList<QVariant>{5.0, 9.0}));
}

TEST(WindowBandPower, FeatureTitles)
{
    auto window = makeWindow();
    // Fails the test when the bottom axis is no ScaleDrawFeatures in custom mode, yet returns an
    // empty name instead of dereferencing null.
    auto name = [&] {
        auto *plot = widget<QwtPlot>(*window, "plotBandPowerFeatureCustom");
        auto *draw = dynamic_cast<const ScaleDrawFeatures *>(plot->axisScaleDraw(QwtPlot::xBottom));
        EXPECT_NE(draw, nullptr);
        EXPECT_TRUE(draw && draw->isCustom());
        return draw ? draw->customBandName() : QString();
    };
    auto temporalTitle = [&] { return widget<QwtPlot>(*window, "plotBPFTemporal")->axisTitle(QwtPlot::yLeft).text(); };

    // Index 2 is Alpha on the first combo; index 2 on the second makes the ratio Alpha / Theta,
    // and index 0 there brings back a plain unit on the history axis.
    widget<QComboBox>(*window, "cbBPF1")->setCurrentIndex(2);
    EXPECT_EQ(name(), QStringLiteral("Alpha (uV2)"));
    EXPECT_EQ(temporalTitle(), QStringLiteral("Alpha (uV2)"));
    widget<QComboBox>(*window, "cbBPF2")->setCurrentIndex(2);
    EXPECT_EQ(name(), QStringLiteral("Alpha / Theta (uV2)"));
    EXPECT_EQ(temporalTitle(), QString()); // a ratio has no unit on the history axis
    widget<QComboBox>(*window, "cbBPF2")->setCurrentIndex(0);
    EXPECT_EQ(temporalTitle(), QStringLiteral("uV2"));

    // The upper edge is set first so the lower edge of 8 is not pulled down; the custom title
    // shows both edges with two decimals.
    widget<QDoubleSpinBox>(*window, "spinB1fc2")->setValue(12);
    widget<QDoubleSpinBox>(*window, "spinB1fc1")->setValue(8);
    widget<QComboBox>(*window, "cbBPF1")->setCurrentIndex(6);
    EXPECT_EQ(name(), QStringLiteral("B[8.00-12.00] (uV2)"));
    EXPECT_EQ(temporalTitle(), QStringLiteral("B[8.00-12.00] (uV2)"));
}

TEST(WindowBandPower, WindowCombosMirrorAndSendOnce)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    SignalSpy windowSpy(window.get(), SIGNAL(onWindowChanged(int)));
    // The five window combos mirror each other whichever one changes.
    const char *names[] = {"comboBoxFeatureWindow", "comboBoxFeatureWindow_2", "comboBoxFeatureWindow_3",
                           "comboBoxFeatureWindow_4", "comboBoxFeatureWindow_5"};
    const struct
    {
        const char *changed;
        int index, samples;
        double resolution;
    } cases[] = {{"comboBoxFeatureWindow_4", 2, 2000, 0.25},
                 {"comboBoxFeatureWindow", 1, 1000, 0.5},
                 {"comboBoxFeatureWindow_5", 0, 500, 1.0},
                 {"comboBoxFeatureWindow_3", 2, 2000, 0.25}};
    for (const auto &c : cases) {
        windowSpy.clear();
        widget<QComboBox>(*window, c.changed)->setCurrentIndex(c.index);
        for (const char *name : names)
            EXPECT_EQ(widget<QComboBox>(*window, name)->currentIndex(), c.index) << c.changed << " " << name;
        // Mirroring the four other combos must not emit the signal again: exactly one per change.
        ASSERT_EQ(windowSpy.count(), 1) << c.changed;
        EXPECT_EQ(windowSpy.at(0).at(0).toInt(), c.samples);
        EXPECT_DOUBLE_EQ(probe.spectrogram()->resolution(), c.resolution);
    }
}
