// The stimulation page, still inside the window though taken out of its tabs: the
// parameter widgets per channel role, the sham ramp box, the advanced value boxes
// and the channel colours by stimulation type.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <qwt_plot_curve.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
template <typename T> T *channelWidget(GUI &window, const char *prefix, int channel)
{
    return window.findChild<T *>(QString::fromLatin1(prefix) + QString::number(channel));
}

// Visibility of amplitude, offset, frequency, return caption and percentage, as
// "1" shown and "0" hidden. isVisibleTo the window: the page is not on screen.
QString visibility(GUI &window, int channel)
{
    QString s;
    for (const char *prefix : {"spinBoxAS", "spinBoxSO", "doubleSpinBoxSF", "lblSR", "spinBoxPercen"}) {
        QWidget *w = channelWidget<QWidget>(window, prefix, channel);
        s += w && !w->isHidden() ? QLatin1Char('1') : QLatin1Char('0');
    }
    // The captions follow their boxes.
    EXPECT_EQ(channelWidget<QWidget>(window, "lblSA", channel)->isHidden(),
              channelWidget<QWidget>(window, "spinBoxAS", channel)->isHidden());
    return s;
}
} // namespace

TEST(WindowStimPanel, WidgetsFollowTheChannelTypeAndStimulationType)
{
    struct Case
    {
        const char *radio; // checked stimulation type, or nullptr for none
        int type;
        const char *expected;
    };
    const Case cases[] = {
        {"radioTDCS", 0, "00000"}, {"radioTDCS", 1, "00000"}, {"radioTDCS", 2, "10000"},
        {"radioTDCS", 3, "10000"}, {"radioTRNS", 2, "11000"}, {"radioTRNS", 3, "11000"},
        {"radioTACS", 2, "11100"}, {"radioTACS", 3, "11100"}, {"radioTDCS", 4, "00011"},
    };
    auto window = makeWindow();
    for (const Case &c : cases) {
        widget<QRadioButton>(*window, c.radio)->setChecked(true);
        auto *combo = channelWidget<QComboBox>(*window, "comboTypeStim", 3);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(c.type == 0 ? 1 : 0); // make sure the index changes
        combo->setCurrentIndex(c.type);
        EXPECT_EQ(visibility(*window, 3), QString::fromLatin1(c.expected)) << c.radio << " type " << c.type;
        // Other channels keep the form's state.
        EXPECT_EQ(visibility(*window, 2), QStringLiteral("11111"));
    }
}

TEST(WindowStimPanel, ReturnCaptionAndNoTypeChecked)
{
    auto window = makeWindow();
    auto *combo = channelWidget<QComboBox>(*window, "comboTypeStim", 3);
    auto *caption = channelWidget<QLabel>(*window, "lblSR", 3);
    combo->setCurrentIndex(4);
    EXPECT_EQ(caption->text(), QStringLiteral("Stimulation Return Percentage"));
    combo->setCurrentIndex(2);
    EXPECT_TRUE(caption->isHidden());
    EXPECT_EQ(caption->text(), QStringLiteral("Stimulation Return Percentage"));
    combo->setCurrentIndex(0);
    EXPECT_TRUE(caption->text().isEmpty());

    // No stimulation type checked: offset and frequency keep what they had.
    for (const char *name : {"radioTDCS", "radioTACS", "radioTRNS"}) {
        auto *radio = widget<QRadioButton>(*window, name);
        radio->setAutoExclusive(false);
        radio->setChecked(false);
    }
    window->updateStimChannelWidgets(5, 3);
    EXPECT_EQ(visibility(*window, 5), QStringLiteral("11100"));
    window->updateStimChannelWidgets(5, 9); // outside the table: nothing
    EXPECT_EQ(visibility(*window, 5), QStringLiteral("11100"));
}

TEST(WindowStimPanel, ShamShowsTheRampBox)
{
    windowtest::LogCapture log;
    auto window = makeWindow();
    auto *sham = widget<QCheckBox>(*window, "cBSham");
    auto *ramp = widget<QSpinBox>(*window, "spinBoxRampSham");
    auto *caption = widget<QLabel>(*window, "lblRampSham");
    sham->setChecked(true);
    EXPECT_FALSE(ramp->isHidden());
    EXPECT_FALSE(caption->isHidden());
    EXPECT_FALSE(ramp->isEnabled());
    sham->setChecked(false);
    EXPECT_TRUE(ramp->isHidden());
    EXPECT_TRUE(caption->isHidden());
    EXPECT_TRUE(log.contains(QStringLiteral("GUI::on_cBSham_clicked true")));
    EXPECT_TRUE(log.contains(QStringLiteral("GUI::on_cBSham_clicked false")));
}

TEST(WindowStimPanel, AdvancedBoxesZeroAndReenable)
{
    auto window = makeWindow();
    window->setAtdcs(2, 500);
    window->setAtacs(2, 300);
    window->setFtacs(2, 10.5);
    window->setPtacs(2, 90);
    window->setAtrns(2, 200);
    window->updateAdvancedStimChannelWidgets(2, 2);
    EXPECT_EQ(window->getAtdcs(2), 500);
    EXPECT_FALSE(channelWidget<QSpinBox>(*window, "spinBoxAtdcs", 2)->testAttribute(Qt::WA_ForceDisabled));
    window->updateAdvancedStimChannelWidgets(2, 3);
    EXPECT_EQ(window->getAtdcs(2), 0);
    EXPECT_EQ(window->getAtacs(2), 0);
    EXPECT_DOUBLE_EQ(window->getFtacs(2), 0.0);
    EXPECT_EQ(window->getPtacs(2), 0);
    EXPECT_EQ(window->getAtrns(2), 0);
    for (const char *prefix : {"spinBoxAtdcs", "spinBoxAtacs", "spinBoxAtrns", "doubleSpinBoxFtacs", "spinBoxPtacs"})
        EXPECT_TRUE(channelWidget<QWidget>(*window, prefix, 2)->testAttribute(Qt::WA_ForceDisabled)) << prefix;
    window->updateAdvancedStimChannelWidgets(2, 2);
    EXPECT_FALSE(channelWidget<QSpinBox>(*window, "spinBoxAtdcs", 2)->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_EQ(window->getAtdcs(2), 0); // not restored
    window->setAtdcs(2, 100);
    window->updateAdvancedStimChannelWidgets(2, 7); // outside the table
    EXPECT_EQ(window->getAtdcs(2), 100);
}

TEST(WindowStimPanel, ChannelColoursAndTheSecondaryFlag)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    for (int n = 1; n <= 8; ++n) {
        probe.eegPlotData()->enableChannel(n - 1);
        channelWidget<QComboBox>(*window, "comboTypeStim", n)->setCurrentIndex(n % 2 ? 2 : 4);
    }
    window->updateStimulationChannelColors(true);
    EXPECT_TRUE(probe.additionalIsSecondary());
    EXPECT_EQ(probe.eegCurve(0)->pen().color(), QColor(209, 95, 238));
    EXPECT_EQ(channelWidget<QLabel>(*window, "LedCH", 1)->styleSheet(), QStringLiteral("background: rgb(209,95,238);"));

    // Stopping leaves the flag as it was.
    window->updateStimulationChannelColors(false);
    EXPECT_TRUE(probe.additionalIsSecondary());
    EXPECT_EQ(probe.eegCurve(0)->pen().color(), QColor(255, 170, 0));
    EXPECT_EQ(channelWidget<QLabel>(*window, "LedCH", 1)->styleSheet(), QStringLiteral("background: rgb(240,170,0);"));

    // One channel switched off in the plot: not all eight carry current.
    probe.eegPlotData()->disableChannel(4);
    window->updateStimulationChannelColors(true);
    EXPECT_FALSE(probe.additionalIsSecondary());

    // One channel only recording EEG: cleared as well.
    probe.eegPlotData()->enableChannel(4);
    window->updateStimulationChannelColors(true);
    EXPECT_TRUE(probe.additionalIsSecondary());
    channelWidget<QComboBox>(*window, "comboTypeStim", 6)->setCurrentIndex(1);
    window->updateStimulationChannelColors(true);
    EXPECT_FALSE(probe.additionalIsSecondary());
    EXPECT_EQ(probe.eegCurve(5)->pen().color(), QColor(255, 170, 0));
}
