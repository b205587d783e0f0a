// Device set-up for the amplifiers and the stimulator, the link indicator's blink
// chain and the device switching navigation off.
#include "windowtesthelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include "signalspy.h"
#include <QSlider>
#include <QTabWidget>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Tests how connecting a device reshapes the window: which channel buttons and enable widgets show
// for 8, 20 and 32 channels, what the reference lists offer, the EEG plot's left scale, and the
// tab reset when the first argument is 1. A second test steps the link LED's blink chain by
// calling its step slot directly. A third checks that, with the device off, paging, starting and
// the file slider emit nothing until it is switched back on. The items helper copies a combo box's
// entries in order so whole lists can be compared.
QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}
} // namespace

TEST(WindowDevice, AmplifiersAndStimulator)
{
    auto window = makeWindow();
    // Uses isHidden rather than isVisible, so the result is the widget's own hidden flag whether
    // or not its ancestors are shown.
    auto visible = [&](const QString &name) { return !window->findChild<QWidget *>(name)->isHidden(); };

    window->onNewDeviceConnected(0, 8);
    QStringList eight;
    for (int k = 1; k <= 8; ++k) {
        // Collects the placement combos' current texts first, because each channel button is
        // expected to carry the text of its combo.
        eight << window->findChild<QComboBox *>(QStringLiteral("cbxSChan%1").arg(k))->currentText();
        EXPECT_TRUE(visible(QStringLiteral("btnChanE%1").arg(k)));
    }
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))->text(), eight.at(k - 1));
    for (int k = 9; k <= 20; ++k)
        EXPECT_FALSE(visible(QStringLiteral("btnChanE%1").arg(k))) << k;
    EXPECT_FALSE(visible("wdgEnableChannel_E20"));
    EXPECT_FALSE(visible("wdgEnableChannel_E32"));
    // With 8 channels the reference list is "None", the eight placement names, then "Average",
    // with no bipolar montages.
    EXPECT_EQ(items(widget<QComboBox>(*window, "comboRefChan")), QStringList{"None"} + eight + QStringList{"Average"});

    window->onNewDeviceConnected(0, 20);
    const QStringList reference = items(widget<QComboBox>(*window, "comboRefChan"));
    // At 20 channels the two bipolar montages follow "Average"; mid(size - 3) takes the last three
    // entries.
    EXPECT_EQ(reference.mid(reference.size() - 3),
              (QStringList{"Average", "Bipolar longitudinal (double banana)", "Bipolar transversal"}));
    // The second reference combo still ends at "Average", without the bipolar entries.
    EXPECT_EQ(items(widget<QComboBox>(*window, "comboRefChan_2")).last(), QStringLiteral("Average"));
    EXPECT_EQ(widget<QPushButton>(*window, "btnChanE20")->text(), QStringLiteral("EXT"));
    EXPECT_TRUE(visible("wdgEnableChannel_E20"));
    EXPECT_FALSE(visible("wdgEnableChannel_E32"));

    window->onNewDeviceConnected(0, 32);
    // At 32 channels every button from 20 up reads "X", so E20 no longer shows "EXT".
    for (int k = 20; k <= 32; ++k)
        EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))->text(), QStringLiteral("X"));
    // The EEG plot's left axis is rescaled for 32 channels; the bound and tick count are read
    // after that connection.
    const QwtScaleDiv div = widget<QwtPlot>(*window, "plotEEG")->axisScaleDiv(QwtPlot::yLeft);
    EXPECT_DOUBLE_EQ(div.upperBound(), 1650.0);
    EXPECT_EQ(div.ticks(QwtScaleDiv::MajorTick).size(), 34);

    auto *tabs = widget<QTabWidget>(*window, "tabWidget");
    // The third tab is selected first so the test can see the connection put the window back on
    // tab 0.
    tabs->setCurrentIndex(2);
    window->onNewDeviceConnected(1, 8);
    EXPECT_TRUE(widget<QWidget>(*window, "keloraImg")->styleSheet().contains("logo_tessarin.png"));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("EEG SETUP"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("EEG ANALYSIS"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("SETTINGS"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(widget<QTabWidget>(*window, "tabMonitoring")->currentIndex(), 0);
}

TEST(WindowDevice, BlinkChainThroughItsStepSlot)
{
    auto window = makeWindow();
    auto *led = widget<QLabel>(*window, "ledBluetooth");
    const QString off = QStringLiteral("border: 2px solid white; border-radius: 4px; background: #3b3c41");
    const QString on = QStringLiteral("border: 2px solid white; border-radius: 4px; background: #fab93a");
    led->setStyleSheet(off);
    window->startBlinking();
    window->startBlinking(); // one chain only: the second start takes no step
    // The first start takes a step at once, turning the LED from off to on.
    EXPECT_EQ(led->styleSheet(), on);
    // Each continueBlinking call is one step of the chain and toggles the style.
    window->continueBlinking();
    EXPECT_EQ(led->styleSheet(), off);
    // stopBlinking alone leaves the LED as it is; enabling it before the next step shows that this
    // step is what disables it.
    window->stopBlinking();
    led->setEnabled(true);
    window->continueBlinking(); // the step that ends the chain
    EXPECT_FALSE(led->isEnabled());
    EXPECT_TRUE(led->styleSheet().contains("QLabel:disabled"));
    // A further step after the chain has ended does not restart it: the disabled style stays.
    window->continueBlinking();
    EXPECT_TRUE(led->styleSheet().contains("QLabel:disabled"));
}

TEST(WindowDevice, DeviceOffStopsNavigation)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    // A recording is opened so the navigation controls have a file to act on.
    window->onNewFileOpen(8, 60 * 500, false, false, 500);
    window->onDeviceON(false);
    EXPECT_FALSE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
    // The spies are made after the switch-off, so they count only what the three attempts below
    // emit.
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    SignalSpy starts(window.get(), SIGNAL(startReadingLoop()));
    window->on_btnPgUp_clicked();
    window->on_btnStart_clicked();
    widget<QSlider>(*window, "sliderFile")->setValue(20);
    EXPECT_EQ(seeks.count(), 0);
    EXPECT_EQ(starts.count(), 0);
    // Once the device is back on, one PgUp gives exactly one seek.
    window->onDeviceON(true);
    window->on_btnPgUp_clicked();
    EXPECT_EQ(seeks.count(), 1);
}
