// The scalp-map page with the landed head model: loading on the first visit, the
// electrode selection, the colour range and its refresh, the colour bar, the
// display filter's suspension and the page guards. The model and its scene need
// the OpenGL viewport, so these run under the xcb platform in the suite's virtual
// X server (test "gui_scalp") and are skipped elsewhere.
#include "guitestprobe.h"
#include "window_report_run.h"
#include "windowtesthelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include "signalspy.h"
#include <QTabWidget>
#include <QTemporaryDir>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
bool onXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

const char *const EightLabels[8] = {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};

// A window with a recording of `channels` channels, the analysis tab and the
// scalp-map page shown, so the model is loaded.
std::unique_ptr<GUI> scalpWindow(int channels, const QStringList &labels)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.setChannels(channels);
    for (int i = 0; i < labels.size(); ++i)
        probe.setLabel(i, labels.at(i));
    widget<QTabWidget>(*window, "tabWidget")->setCurrentIndex(1);
    auto *pages = widget<QTabWidget>(*window, "tabMonitoring");
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(3);
    return window;
}

QStringList eight()
{
    QStringList labels;
    for (const char *l : EightLabels)
        labels << QString::fromLatin1(l);
    return labels;
}

void bandPowers(GUI &window, const QVector<double> &b1, const QVector<double> &b2)
{
    const QVector<double> zero(b1.size(), 0.0);
    window.PSDBandPower(zero, zero, zero, zero, zero, zero, b1, b2, 50, 0);
}

QStringList colourBar(GUI &window)
{
    QStringList texts;
    for (int k = 1; k <= 8; ++k)
        texts << window.findChild<QLabel *>(QStringLiteral("lbl3DColorScalp%1").arg(k))->text();
    return texts;
}

bool uniformColours(const Model &model)
{
    for (const QVector4D &c : model.m_colors) {
        if (c != model.m_colors.first())
            return false;
    }
    return true;
}
} // namespace

TEST(WindowScalp, FirstVisitLoadsTheModelTheSecondReusesIt)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    windowtest::LogCapture log;
    auto window = scalpWindow(8, eight());
    GUITestProbe probe(*window);
    Model *model = probe.model();
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->m_points.isEmpty());
    EXPECT_EQ(model->electrodesToRender, QVector<QString>(eight().toVector()));
    ASSERT_EQ(model->indicesToElectrodes.size(), 8);
    for (int index : model->indicesToElectrodes)
        EXPECT_TRUE(index >= 1 && index <= 39) << index;
    EXPECT_FALSE(log.contains(QStringLiteral("Model is already loaded")));

    // Second visit with other labels: the same model, a new selection.
    probe.setLabel(0, QStringLiteral("Cz"));
    auto *pages = widget<QTabWidget>(*window, "tabMonitoring");
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(3);
    EXPECT_TRUE(log.contains(QStringLiteral("Model is already loaded")));
    EXPECT_EQ(probe.model(), model);
    EXPECT_EQ(model->electrodesToRender.first(), QStringLiteral("Cz"));
    EXPECT_EQ(model->indicesToElectrodes.size(), 8);

    widget<QCheckBox>(*window, "cbShowElectrodes")->setChecked(false);
    EXPECT_FALSE(model->m_drawElectrodes);
    widget<QCheckBox>(*window, "cbShowElectrodes")->setChecked(true);
    EXPECT_TRUE(model->m_drawElectrodes);
}

TEST(WindowScalp, TwentyChannelsHandOverNineteenLabels)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    const QStringList labels{"Fp1", "Fp2", "F7", "F3", "Fz", "F4", "F8", "T7", "C3", "Cz",
                             "C4",  "T8",  "P7", "P3", "Pz", "P4", "P8", "O1", "O2", "EXT"};
    auto window = scalpWindow(20, labels);
    GUITestProbe probe(*window);
    Model *model = probe.model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->electrodesToRender.size(), 19);
    EXPECT_EQ(model->electrodesToRender.last(), QStringLiteral("O2"));
    EXPECT_EQ(model->indicesToElectrodes.size(), 19);

    // A 32-channel recording hands over all 32 labels on the next visit.
    probe.setChannels(32);
    auto *pages = widget<QTabWidget>(*window, "tabMonitoring");
    pages->setCurrentIndex(2);
    pages->setCurrentIndex(3);
    EXPECT_EQ(model->electrodesToRender.size(), 32);
}

TEST(WindowScalp, EightChannelsColourWithTheEmptyRangeUntilTheFifthUpdate)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    auto window = scalpWindow(8, eight());
    GUITestProbe probe(*window);
    Model *model = probe.model();
    ASSERT_NE(model, nullptr);
    const QVector<double> b1{1, 2, 3, 4, 5, 6, 7, 8};
    const QVector<double> b2(8, 1.0);
    for (int update = 1; update <= 4; ++update) {
        bandPowers(*window, b1, b2);
        EXPECT_EQ(model->maxMagnitude, 0.0f) << update;
        EXPECT_EQ(model->minMagnitude, 0.0f) << update;
        EXPECT_TRUE(uniformColours(*model)) << update;
        EXPECT_EQ(colourBar(*window), QStringList(QVector<QString>(8, QStringLiteral("0 uv2")).toList())) << update;
        EXPECT_EQ(probe.scalpUpdateCount(), update);
    }
    bandPowers(*window, b1, b2);
    EXPECT_FLOAT_EQ(model->maxMagnitude, 8.0f);
    EXPECT_FLOAT_EQ(model->minMagnitude, 1.0f);
    EXPECT_EQ(probe.scalpUpdateCount(), 0);
    EXPECT_FALSE(uniformColours(*model));
    // 7.56 and 8 would both read 8 as whole numbers.
    EXPECT_EQ(colourBar(*window).first(), QStringLiteral("1.0 uv2"));
    EXPECT_EQ(colourBar(*window).last(), QStringLiteral("8.0 uv2"));

    // With band 2 chosen the range shows ratios, with as many decimals.
    widget<QComboBox>(*window, "cbBPF2_2")->setCurrentIndex(2);
    for (int update = 0; update < 5; ++update)
        bandPowers(*window, b1, QVector<double>(8, 4.0));
    EXPECT_FLOAT_EQ(model->maxMagnitude, 2.0f);
    EXPECT_EQ(colourBar(*window).first(), QStringLiteral("0.3"));
    EXPECT_EQ(colourBar(*window).last(), QStringLiteral("2.0"));
}

TEST(WindowScalp, RangeRefreshKeepsATopWithinTenPercent)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    auto window = scalpWindow(8, eight());
    GUITestProbe probe(*window);
    Model *model = probe.model();
    ASSERT_NE(model, nullptr);
    const struct
    {
        double newTop;
        float expected;
    } cases[] = {{2.15, 2.0f}, {2.5, 2.5f}, {2.51, 2.6f}, {1.85, 2.0f}, {1.7, 1.7f}};
    for (const auto &c : cases) {
        model->maxMagnitude = 2.0f;
        probe.setScalpUpdateCount(4);
        QVector<double> b1(8, 0.5);
        b1[3] = c.newTop;
        bandPowers(*window, b1, QVector<double>(8, 1.0));
        EXPECT_FLOAT_EQ(model->maxMagnitude, c.expected) << c.newTop;
        EXPECT_FLOAT_EQ(model->minMagnitude, 0.5f) << c.newTop;
    }
    // A non-positive band-2 power counts as 0 for the range.
    model->maxMagnitude = 2.0f;
    probe.setScalpUpdateCount(4);
    QVector<double> b2(8, 1.0);
    b2[0] = 0.0;
    bandPowers(*window, QVector<double>(8, 2.0), b2);
    EXPECT_FLOAT_EQ(model->minMagnitude, 0.0f);
}

TEST(WindowScalp, ColourBarTexts)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    auto window = scalpWindow(8, eight());
    GUITestProbe probe(*window);
    Model *model = probe.model();
    ASSERT_NE(model, nullptr);
    model->minMagnitude = 0.0f;
    model->maxMagnitude = 6.4f;
    window->onUpdateColorBarScalp();
    // Whole numbers would read 6 twice at the top: one decimal keeps them apart.
    EXPECT_EQ(colourBar(*window), (QStringList{"0.0 uv2", "1.0 uv2", "2.0 uv2", "3.0 uv2", "4.0 uv2", "5.0 uv2",
                                               "6.0 uv2", "6.4 uv2"}));

    widget<QComboBox>(*window, "cbBPF2_2")->setCurrentIndex(2); // "Theta [4-8]"
    model->maxMagnitude = 3.2f;
    window->onUpdateColorBarScalp();
    EXPECT_EQ(colourBar(*window), (QStringList{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.2"}));
    model->maxMagnitude = 64.0f;
    window->onUpdateColorBarScalp();
    EXPECT_EQ(colourBar(*window), (QStringList{"0", "10", "20", "30", "40", "50", "60", "64"}));
    // A range without width keeps two decimals for a ratio, whole numbers for a power.
    model->maxMagnitude = 0.0f;
    window->onUpdateColorBarScalp();
    EXPECT_EQ(colourBar(*window), QStringList(QVector<QString>(8, QStringLiteral("0.00")).toList()));
}

TEST(WindowScalp, ASmallPowerRangeReadsWithoutRepeatedLabels)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    // Delta powers from 0.4 to 2.3 uV2 over the eight channels, as the band-power
    // rounds bring them: whole numbers would read 0, 1, 1, 1, 2, 2, 2, 2.
    auto window = scalpWindow(8, eight());
    GUITestProbe probe(*window);
    ASSERT_NE(probe.model(), nullptr);
    const QVector<double> b1{0.4, 0.9, 1.2, 1.5, 1.7, 1.9, 2.1, 2.3};
    for (int update = 0; update < 5; ++update)
        bandPowers(*window, b1, QVector<double>(8, 1.0));
    const QStringList bar = colourBar(*window);
    ASSERT_EQ(bar.size(), 8);
    for (int k = 1; k < 8; ++k)
        EXPECT_NE(bar.at(k - 1), bar.at(k)) << bar.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(bar.first(), QStringLiteral("0.4 uv2"));
    EXPECT_EQ(bar.last(), QStringLiteral("2.3 uv2"));
}

TEST(WindowScalp, FeaturePagesSuspendTheDisplayFilter)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    auto window = makeWindow();
    auto *pages = widget<QTabWidget>(*window, "tabMonitoring");
    auto *led = widget<QLabel>(*window, "ledOnEnableFilters");
    pages->setCurrentIndex(0);
    SignalSpy enable(window.get(), SIGNAL(visualizationFiltersEnable(bool)));

    // Filter off: entering and leaving the pair changes nothing.
    pages->setCurrentIndex(2);
    pages->setCurrentIndex(1);
    EXPECT_EQ(enable.count(), 0);
    EXPECT_FALSE(led->isEnabled());

    window->updateVisFiltersE(true);
    enable.clear();
    pages->setCurrentIndex(2); // Features: off
    EXPECT_FALSE(led->isEnabled());
    pages->setCurrentIndex(3); // Scalp Map: stays off
    EXPECT_FALSE(led->isEnabled());
    ASSERT_EQ(enable.count(), 1);
    EXPECT_FALSE(enable.at(0).at(0).toBool());
    pages->setCurrentIndex(0); // Spectrum: on again
    EXPECT_TRUE(led->isEnabled());
    ASSERT_EQ(enable.count(), 2);
    EXPECT_TRUE(enable.at(1).at(0).toBool());

    // Every page change paints the analysis axes' texts white.
    const QPalette palette = widget<QwtPlot>(*window, "plotBandPowerFeature")->axisWidget(QwtPlot::yLeft)->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(Qt::white));
}

TEST(WindowScalp, NothingIsColouredOutsideTheScalpMapOfTheAnalysisTab)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    auto window = scalpWindow(8, eight());
    GUITestProbe probe(*window);
    Model *model = probe.model();
    ASSERT_NE(model, nullptr);
    const QVector<double> b1{1, 2, 3, 4, 5, 6, 7, 8};
    auto *tabs = widget<QTabWidget>(*window, "tabWidget");
    tabs->setCurrentIndex(2); // SETTINGS, with the scalp-map page still current below
    const QVector<QVector4D> before = model->m_colors;
    for (int i = 0; i < 6; ++i)
        bandPowers(*window, b1, QVector<double>(8, 1.0));
    EXPECT_EQ(probe.scalpUpdateCount(), 0);
    EXPECT_EQ(model->m_colors, before);
    EXPECT_EQ(model->maxMagnitude, 0.0f);

    // Labels the model does not know take no part; with none known nothing happens.
    tabs->setCurrentIndex(1);
    for (int i = 0; i < 8; ++i)
        probe.setLabel(i, QStringLiteral("Ch%1").arg(i + 1));
    widget<QTabWidget>(*window, "tabMonitoring")->setCurrentIndex(2);
    widget<QTabWidget>(*window, "tabMonitoring")->setCurrentIndex(3);
    bandPowers(*window, b1, QVector<double>(8, 1.0));
    EXPECT_EQ(probe.scalpUpdateCount(), 0);
    EXPECT_EQ(model->m_colors, before);
}

TEST(WindowScalp, OpeningAnotherRecordingClearsTheLastReportsColourBar)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    timeplotfixture::Recording first;
    first.seconds = 20;
    const QString firstInfo = first.write(tmp.filePath(QStringLiteral("first")));
    timeplotfixture::Recording second;
    second.seconds = 10;
    const QString secondInfo = second.write(tmp.filePath(QStringLiteral("second")));
    ASSERT_FALSE(firstInfo.isEmpty() || secondInfo.isEmpty());

    auto window = makeWindow();
    window->resize(1032, 788);
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(chain.open(firstInfo));
    ASSERT_TRUE(windowtest::showActive(*window));
    reportfixture::Browser browser;
    ASSERT_TRUE(reportfixture::generateReport(*window, chain));
    GUITestProbe probe(*window);
    ASSERT_NE(probe.model(), nullptr);
    // The report left its last picture's range on the bar.
    ASSERT_FALSE(colourBar(*window).first().isEmpty());
    ASSERT_NE(probe.model()->maxMagnitude, 0.0f);

    windowtest::closeMessageBoxes(*window);
    ASSERT_TRUE(chain.open(secondInfo));
    EXPECT_EQ(colourBar(*window), QStringList(QVector<QString>(8).toList()));
    EXPECT_EQ(probe.model()->maxMagnitude, 0.0f);
    EXPECT_EQ(probe.model()->minMagnitude, 0.0f);
    // Where the user looks: the scalp-map page of the analysis tab.
    widget<QTabWidget>(*window, "tabWidget")->setCurrentIndex(1);
    widget<QTabWidget>(*window, "tabMonitoring")->setCurrentIndex(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(colourBar(*window), QStringList(QVector<QString>(8).toList()));
}
