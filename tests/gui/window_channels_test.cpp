// Channel buttons, reference and montages, electrode labels and the head picture.
#include "windowtesthelpers.h"

#include "widgets/plot.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include "signalspy.h"
#include <QSlider>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Collects every item text of the combo in index order; an empty combo yields an empty list, so
// list comparisons also catch extra or missing entries.
QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Searches direct children only, so a Plot nested deeper inside the QwtPlot is not picked up.
Plot *eegBuffer(GUI &window)
{
    return widget<QwtPlot>(window, "plotEEG")->findChild<Plot *>(QString(), Qt::FindDirectChildrenOnly);
}

// Asks the left-axis scale draw for the label it would paint at the given height, which is the
// channel name a user sees beside that row.
QString axisName(GUI &window, double height)
{
    return widget<QwtPlot>(window, "plotEEG")->axisScaleDraw(QwtPlot::yLeft)->label(height).text();
}
} // namespace

// With 8 channels on a 50-unit row spacing, disabling channel 3 leaves 7 rows, so the left axis
// spans 0 to 400 and the rows sit at 350, 300 … 50. Ch4 moves up into the gap at 250 and Ch8 lands
// on the bottom row at 50.
TEST(WindowChannels, HidingAChannelRestacksTheRows)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 30000, false, false, 500);
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    widget<QPushButton>(*window, "btnChanE3")->click();
    Plot *buffer = eegBuffer(*window);
    EXPECT_FALSE(buffer->isChannelEnabled(2));
    const QwtScaleDiv div = widget<QwtPlot>(*window, "plotEEG")->axisScaleDiv(QwtPlot::yLeft);
    EXPECT_DOUBLE_EQ(div.lowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(div.upperBound(), 400.0);
    // Index 0 is the top row and index 7 the bottom row; the disabled index 2 takes no row.
    EXPECT_FLOAT_EQ(buffer->channelPosition(0), 350.0f);
    EXPECT_FLOAT_EQ(buffer->channelPosition(7), 50.0f);
    EXPECT_EQ(axisName(*window, 350), QStringLiteral("Ch1"));
    EXPECT_EQ(axisName(*window, 300), QStringLiteral("Ch2"));
    EXPECT_EQ(axisName(*window, 250), QStringLiteral("Ch4"));
    EXPECT_EQ(axisName(*window, 50), QStringLiteral("Ch8"));
    EXPECT_TRUE(widget<QPushButton>(*window, "btnChanE3")->styleSheet().contains("rgb(70,70,70)"));
    EXPECT_EQ(widget<QLabel>(*window, "LedCH3")->styleSheet(), QStringLiteral("background: rgb(70,70,70);"));
    EXPECT_EQ(seeks.count(), 1); // the window is read again at the current position

    // A second click re-enables the channel, so Ch3 takes back the 300 row. The LED style is then
    // the amber shade written without a trailing semicolon.
    widget<QPushButton>(*window, "btnChanE3")->click();
    EXPECT_EQ(widget<QLabel>(*window, "LedCH3")->styleSheet(), QStringLiteral("background: rgb(240,170,0)"));
    EXPECT_EQ(axisName(*window, 300), QStringLiteral("Ch3"));
}

// The other buttons turn back to rgb(240,170,0) when re-enabled, but button 20 uses
// rgb(250,170,0); button 19 is checked to show that the difference belongs to 20 alone.
TEST(WindowChannels, ButtonTwentyKeepsItsOwnShade)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 20);
    widget<QPushButton>(*window, "btnChanE20")->click();
    EXPECT_EQ(widget<QLabel>(*window, "LedCH20")->styleSheet(), QStringLiteral("background: rgb(70,70,70);"));
    widget<QPushButton>(*window, "btnChanE20")->click();
    EXPECT_EQ(widget<QLabel>(*window, "LedCH20")->styleSheet(), QStringLiteral("background: rgb(250,170,0)"));
    widget<QPushButton>(*window, "btnChanE19")->click();
    widget<QPushButton>(*window, "btnChanE19")->click();
    EXPECT_EQ(widget<QLabel>(*window, "LedCH19")->styleSheet(), QStringLiteral("background: rgb(240,170,0)"));
}

// Index 9 of the reference combo selects the average reference. It warns once through newMessage
// and is mirrored into comboRefChan_2. Choosing a plain channel afterwards raises no further
// warning.
TEST(WindowChannels, AverageWarnsOnceAndReferenceCaptions)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 30000, false, false, 500);
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    SignalSpy reference(window.get(), SIGNAL(setSpecReferenceChannel(int)));
    auto *combo = widget<QComboBox>(*window, "comboRefChan");
    combo->setCurrentIndex(9);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(1).toString(),
              QStringLiteral("Warning: the average will be calculated using those channels that have a location selected."));
    EXPECT_EQ(reference.count(), 1);
    EXPECT_EQ(widget<QComboBox>(*window, "comboRefChan_2")->currentIndex(), 9);
    combo->setCurrentIndex(3);
    EXPECT_EQ(messages.count(), 1);
    // After index 3 is chosen, the spectrum caption reads "Ch1 Vs Ch3".
    EXPECT_EQ(widget<QLabel>(*window, "lblChSpectrum")->text(), QStringLiteral("Ch1 Vs Ch3"));
    // The twin mirrors back once: the pre-filter hears each choice once.
    widget<QComboBox>(*window, "comboRefChan_2")->setCurrentIndex(4);
    EXPECT_EQ(combo->currentIndex(), 4);
    // Three emissions in total, one each for index 9, index 3 and the twin's index 4. The mirror
    // back into the first combo does not emit again.
    EXPECT_EQ(reference.count(), 3);
}

TEST(WindowChannels, MontagesOfTheTwentyChannelDevice)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 20);
    auto *reference = widget<QComboBox>(*window, "comboRefChan");
    auto *twin = widget<QComboBox>(*window, "comboRefChan_2");
    auto *button1 = widget<QPushButton>(*window, "btnChanE1");
    // Buttons 1 to 18 start at 9 pt, so the montage's shrink to 7 pt and the later return to 8 pt
    // are both observable changes.
    QFont nine = button1->font();
    nine.setPointSize(9);
    for (int k = 1; k <= 18; ++k)
        window->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))->setFont(nine);
    SignalSpy prefilter(window.get(), SIGNAL(setSpecReferenceChannel(int)));

    // Index 22 is the longitudinal montage. The pre-filter receives that index once, and the three
    // channel combos are refilled with its 18 pairs.
    reference->setCurrentIndex(22); // longitudinal
    ASSERT_EQ(prefilter.count(), 1);
    EXPECT_EQ(prefilter.at(0).at(0).toInt(), 22);
    EXPECT_EQ(reference->currentIndex(), 22);
    EXPECT_EQ(reference->currentText(), QStringLiteral("Bipolar longitudinal (double banana)"));
    const QStringList longitudinal{"FP1-F7", "F7-T7", "T7-P7", "P7-O1", "FP2-F8", "F8-T8", "T8-P8", "P8-O2", "FP1-F3",
                                   "F3-C3",  "C3-P3", "P3-O1", "FP2-F4", "F4-C4", "C4-P4", "P4-O2", "FZ-CZ", "CZ-PZ"};
    for (const char *name : {"comboChanSP", "comboChanSpectrum", "comboChanBPF"})
        EXPECT_EQ(items(widget<QComboBox>(*window, name)), longitudinal) << name;
    EXPECT_EQ(button1->text(), QStringLiteral("FP1-F7"));
    EXPECT_EQ(button1->font().pointSize(), 7);
    // A montage has 18 pairs, so the buttons for channels 19 and 20 are hidden.
    EXPECT_TRUE(widget<QPushButton>(*window, "btnChanE19")->isHidden());
    EXPECT_TRUE(widget<QPushButton>(*window, "btnChanE20")->isHidden());
    // 18 rows at 50 units each put the first pair at height 900 and the last at 50.
    EXPECT_EQ(axisName(*window, 50 * 18), QStringLiteral("FP1-F7"));
    EXPECT_EQ(axisName(*window, 50), QStringLiteral("CZ-PZ"));

    reference->setCurrentIndex(23); // transversal
    const QStringList transverse{"F7-FP1", "FP1-FP2", "FP2-F8", "F7-F3", "F3-FZ", "FZ-F4", "F4-F8", "T7-C3", "C3-CZ",
                                 "CZ-C4",  "C4-T8",   "P7-P3",  "P3-PZ", "PZ-P4", "P4-P8", "P7-O1", "O1-O2", "O2-P8"};
    for (const char *name : {"comboChanSP", "comboChanSpectrum", "comboChanBPF"})
        EXPECT_EQ(items(widget<QComboBox>(*window, name)), transverse) << name;
    EXPECT_EQ(widget<QPushButton>(*window, "btnChanE18")->text(), QStringLiteral("O2-P8"));
    // Switching straight from one montage to another keeps 7 pt instead of shrinking from 7 again.
    EXPECT_EQ(button1->font().pointSize(), 7); // not shrunk twice
    EXPECT_EQ(axisName(*window, 50 * 18), QStringLiteral("F7-FP1"));

    // A label arriving during a montage renames the channel and its button only.
    window->updateElectrodeLabel(0, QStringLiteral("Fp1x"));
    EXPECT_EQ(items(widget<QComboBox>(*window, "comboChanSP")), transverse);
    EXPECT_EQ(axisName(*window, 50 * 18), QStringLiteral("F7-FP1"));
    // Restores channel 0's label to P7, so the list checked after leaving the montage still starts
    // with P7.
    window->updateElectrodeLabel(0, QStringLiteral("P7"));

    // Index 0 leaves the montage. The combos list all 20 electrode names including EXT, button 20
    // is shown again, fonts become 8 pt and the top row moves to 20 × 50 = 1000.
    reference->setCurrentIndex(0);
    const QStringList names{"P7", "P4", "Cz", "Pz", "P3", "P8", "O1", "O2", "T8", "F8",
                            "C4", "F4", "Fp2", "Fz", "C3", "F3", "Fp1", "T7", "F7", "EXT"};
    for (const char *name : {"comboChanSP", "comboChanSpectrum", "comboChanBPF"})
        EXPECT_EQ(items(widget<QComboBox>(*window, name)), names) << name;
    EXPECT_EQ(button1->text(), QStringLiteral("P7"));
    EXPECT_EQ(button1->font().pointSize(), 8);
    EXPECT_FALSE(widget<QPushButton>(*window, "btnChanE20")->isHidden());
    EXPECT_EQ(axisName(*window, 50 * 20), QStringLiteral("P7"));
    EXPECT_EQ(twin->currentIndex(), 0);
    // Three pre-filter emissions: 22, 23 and 0, one per choice.
    EXPECT_EQ(prefilter.count(), 3);
}

// While stopped, a reference change seeks twice to the slider's second (17) with 0 as the second
// argument. Once started, no seek is emitted.
TEST(WindowChannels, ReferenceChangeSeeksTwiceOnlyWhenStopped)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 30000, false, false, 500);
    widget<QSlider>(*window, "sliderFile")->setValue(17);
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    widget<QComboBox>(*window, "comboRefChan")->setCurrentIndex(2);
    ASSERT_EQ(seeks.count(), 2);
    EXPECT_EQ(seeks.at(0), (QList<QVariant>{17, 0}));
    EXPECT_EQ(seeks.at(1), (QList<QVariant>{17, 0}));
    window->on_btnStart_clicked();
    seeks.clear();
    widget<QComboBox>(*window, "comboRefChan")->setCurrentIndex(3);
    EXPECT_EQ(seeks.count(), 0);
}

// setStyleBackground rewrites an existing "background:" value in place. When none exists it
// appends "background: …;" directly after the last character, with no space added.
TEST(WindowChannels, HeadPictureMarksAndStyleBackground)
{
    auto window = makeWindow();
    QString style = QStringLiteral("color: red; background: blue; border: 0;");
    window->setStyleBackground(style, QStringLiteral("#4e5058"));
    EXPECT_EQ(style, QStringLiteral("color: red; background: #4e5058; border: 0;"));
    QString plain = QStringLiteral("color: red;");
    window->setStyleBackground(plain, QStringLiteral("rgb(1,2,3)"));
    EXPECT_EQ(plain, QStringLiteral("color: red;background: rgb(1,2,3);"));

    window->onNewDeviceConnected(0, 20);
    // "Fp1" is the first of the 43 names: label 1. "EXT" (channel 20) marks nothing.
    auto *fp1 = widget<QLabel>(*window, "lblPosE1");
    // Label 1 of the head picture gets the position colour and a single-space text; label 43 gets
    // no colour.
    EXPECT_TRUE(fp1->styleSheet().contains("background: rgb(92,169,159);"));
    EXPECT_EQ(fp1->text(), QStringLiteral(" "));
    EXPECT_FALSE(widget<QLabel>(*window, "lblPosE43")->styleSheet().contains("rgb(92,169,159)"));
}
