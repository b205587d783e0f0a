// Device panel: device set-up, the link indicator and the device notices.
#include "gui.h"

#include "ui_gui.h"

#include "timeplotmath.h"
#include "widgets/plot.h"
#include "widgets/spectrogram.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

namespace
{
// continueBlinking toggles the LED by comparing its sheet string exactly with LedOff, so any other
// sheet, LedRest included, turns into LedOff on the first tick.
const QString LedOff = QStringLiteral("border: 2px solid white; border-radius: 4px; background: #3b3c41");
const QString LedOn = QStringLiteral("border: 2px solid white; border-radius: 4px; background: #fab93a");
// While the LED is enabled it shows amber, and once disabled the :disabled rule turns it dark, so
// after blinking only the enabled flag sets its colour.
const QString LedRest = QStringLiteral("QLabel \n{\nborder: 2px solid white;\nborder-radius: 4px;\n\tbackground: "
                                       "#fab93a;\n}\nQLabel:disabled {\n    background: #3b3c41;\n}");
// Each tick flips the state once, so a full on-and-off cycle takes 1400 ms.
const int BlinkMs = 700;
} // namespace

void GUI::onNewDeviceConnected(int deviceType, int numOfchannels)
{
    qDebug() << "GUI:onNewDeviceConnected";
    // A count the display cannot hold is a caller's error; keep within the 32 curves.
    const int n = qBound(0, numOfchannels, 32);
    _numChannels = n;
    for (Plot *buffer : {_eegPlotData, _spectrumPlotData, _spectrogramPlotData})
        buffer->setNumberOfChannels(n);
    ui->wdgEnableChannel_E8->show();
    ui->wdgEnableChannel_E20->show();
    ui->wdgEnableChannel_E32->show();
    // The additional plot always gets four channels, whatever n is.
    _additionalPlotData->setNumberOfChannels(4);
    // Every slot first gets "Ch1" to "Ch32", so a slot that no branch below overwrites keeps its
    // "ChN" name.
    for (int i = 0; i < 32; ++i)
        _channelLabels[i] = QStringLiteral("Ch") + QString::number(i + 1);

    if (n == 20) {
        ui->wdgEnableChannel_E32->hide();
        for (int i = 0; i < 20; ++i)
            _channelLabels[i] = TimePlotMath::deviceNames20().at(i);
        clearPositionLabels();
        // Only the first 19 of the 20 labels are marked on the head, at positions 1 to 19.
        for (int i = 0; i < 19; ++i)
            markChannelOnHead(i + 1, _channelLabels[i]);
    } else if (n == 32) {
        for (int i = 0; i < 32; ++i)
            _channelLabels[i] = TimePlotMath::deviceNames32().at(i);
        clearPositionLabels();
        for (int i = 0; i < 32; ++i)
            markChannelOnHead(i + 1, _channelLabels[i]);
    } else {
        ui->wdgEnableChannel_E20->hide();
        ui->wdgEnableChannel_E32->hide();
        // For other counts only the first 8 labels come from the cbxSChan1 to cbxSChan8 lists. A
        // missing list, or any channel above 8, keeps "ChN", and nothing is marked on the head.
        for (int i = 0; i < 8; ++i) {
            if (auto *combo = findChild<QComboBox *>(QStringLiteral("cbxSChan%1").arg(i + 1)))
                _channelLabels[i] = combo->currentText();
        }
        clearPositionLabels();
    }

    // All curves are detached before the first n are attached, so a device with fewer channels
    // than the last one leaves no old curve on the plot.
    for (QwtPlotCurve *curve : _eegCurves)
        curve->detach();
    for (int i = 0; i < n; ++i)
        _eegCurves[i]->attach(ui->plotEEG);
    // Each channel gets a lane 50 units high. For n = 8 the scale runs from 0 to 450 in steps of
    // 50.
    ui->plotEEG->setAxisScale(QwtPlot::yLeft, 0, (n + 1) * 50, 50);
    QStringList topDown;
    for (int i = 0; i < n; ++i)
        topDown << _channelLabels[i];
    installChannelAxis(topDown, n);
    ui->plotEEG->replot();

    for (int i = 1; i <= n; ++i) {
        auto *button = ui->centralWidget->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(i));
        auto *led = ui->centralWidget->findChild<QLabel *>(QStringLiteral("LedCH%1").arg(i));
        if (button) {
            button->setText(_channelLabels[i - 1]);
            button->show();
        }
        if (led) {
            led->show();
            led->setStyleSheet(QStringLiteral("background: rgb(240,170,0)"));
        }
    }
    // Only buttons and LEDs up to 20 are hidden here. With n = 32 this loop does nothing, and with
    // n = 8 it hides 9 to 20.
    for (int i = n + 1; i <= 20; ++i) {
        if (auto *button = ui->centralWidget->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(i)))
            button->hide();
        if (auto *led = ui->centralWidget->findChild<QLabel *>(QStringLiteral("LedCH%1").arg(i)))
            led->hide();
    }

    // The five lists are rebuilt from scratch. The two reference lists hold "None", then the n
    // channels, then "Average", so "Average" sits at index n + 1. A 20-channel device also adds
    // two bipolar montages to comboRefChan.
    for (QComboBox *combo : {ui->comboChanSP, ui->comboRefChan, ui->comboRefChan_2, ui->comboChanSpectrum,
                             ui->comboChanBPF})
        combo->clear();
    ui->comboRefChan->addItem(QStringLiteral("None"));
    ui->comboRefChan_2->addItem(QStringLiteral("None"));
    for (int i = 0; i < n; ++i) {
        for (QComboBox *combo : {ui->comboChanSpectrum, ui->comboChanSP, ui->comboRefChan, ui->comboRefChan_2,
                                 ui->comboChanBPF})
            combo->addItem(_channelLabels[i]);
    }
    ui->comboRefChan->addItem(QStringLiteral("Average"));
    ui->comboRefChan_2->addItem(QStringLiteral("Average"));
    if (n == 20) {
        ui->comboRefChan->addItem(QStringLiteral("Bipolar longitudinal (double banana)"));
        ui->comboRefChan->addItem(QStringLiteral("Bipolar transversal"));
    }
    // The popup is made 1.2 times as wide as the longest montage name, so that entry is not cut
    // off.
    const QFontMetrics metrics(ui->comboRefChan->font());
    ui->comboRefChan->view()->setMinimumWidth(
        int(1.2 * metrics.horizontalAdvance(QStringLiteral("Bipolar longitudinal (double banana)"))));
    ui->comboRefChan->setCurrentIndex(0);
    ui->comboChanSpectrum->setCurrentIndex(0);
    ui->comboChanSP->setCurrentIndex(0);
    ui->comboChanBPF->setCurrentIndex(0);
    ui->comboRefChan->setCurrentIndex(0);

    // A nonzero device type brings in the logo and puts the three set-up tabs at positions 0 to 2,
    // ahead of any existing tabs.
    if (deviceType != 0) {
        ui->keloraImg->setStyleSheet(QStringLiteral("background-image: url(:/top/images/logo_tessarin.png);"));
        ui->tabWidget->insertTab(0, ui->tabEEGSetup, QStringLiteral("EEG SETUP"));
        ui->tabWidget->insertTab(1, ui->tabDisplay, QStringLiteral("EEG ANALYSIS"));
        ui->tabWidget->insertTab(2, ui->tabSettings, QStringLiteral("SETTINGS"));
    }

    // All buffers, including the additional one, restart empty, and the spectrogram is sized to
    // its buffer's display length. The tab indices are set only after the tabs are inserted, so
    // the first tab is the one shown.
    for (Plot *buffer : {_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _additionalPlotData})
        buffer->resetBuffers(0);
    _spectrogram->resetSpectrogram(_spectrogramPlotData->displayLength());
    dropPlotMarkers();
    ui->plotEEG->replot();
    ui->plotSpectrogramCh->replot();
    ui->plotSpectrum->replot();
    ui->plotAdditionalChannel->replot();
    ui->tabWidget->setCurrentIndex(0);
    ui->tabMonitoring->setCurrentIndex(0);
    ui->tabSettingOptions->setCurrentIndex(0);
}

void GUI::freezeOnBluetoothSettings(bool) {}
void GUI::setBluetoothDeviceInfo(QStringList) {}
void GUI::setBluetoothDevice(QString) {}

// Clearing _blinking stops the chain of ticks. If a tick is still pending, it runs the resting
// branch of continueBlinking.
void GUI::onDeviceON(bool b)
{
    qDebug() << "GUI::onDeviceON" << (b ? "true" : "false");
    _blinking = false;
    ui->ledBluetooth->setEnabled(b);
    qDebug() << "GUI::onDeviceON finished" << (b ? "true" : "false");
}

void GUI::startEEGRecording(bool, bool, bool) {}
void GUI::stopEEGRecording() {}
void GUI::setLedOnStreaming(bool) {}
void GUI::onSetDefaultFileID(QString) {}

void GUI::onKeloraOFF()
{
    emit newMessage(5, QStringLiteral("Kelora is not responding, please check if the device is switched on, that it is "
                                      "in range and that the battery is charged. Check the green/red light next "
                                      "to'Kelora Box' in the GUI for the status."));
}

// The guard keeps a second timer chain from starting. A repeated call while blinking would
// otherwise double the flip rate.
void GUI::startBlinking()
{
    if (_blinking)
        return;
    _blinking = true;
    continueBlinking();
}

// Nothing is restored here. The next pending tick, up to BlinkMs later, finds the flag cleared and
// puts the LED and launch widgets back to rest.
void GUI::stopBlinking()
{
    qDebug() << "GUI::stopBlinking";
    _blinking = false;
}

void GUI::continueBlinking()
{
    // Either widget may be missing, and a missing one stays null and is skipped.
    auto launchPair = [this](int i, QWidget *&text, QWidget *&bar) {
        text = findChild<QWidget *>(QStringLiteral("lblImLaunch%1").arg(i));
        bar = findChild<QWidget *>(QStringLiteral("imBarLaunch%1").arg(i));
    };
    if (_blinking) {
        ui->ledBluetooth->setStyleSheet(ui->ledBluetooth->styleSheet() == LedOff ? LedOn : LedOff);
        for (int i = 1; i <= 8; ++i) {
            QWidget *text = nullptr;
            QWidget *bar = nullptr;
            launchPair(i, text, bar);
            // The bar alone decides the step, so text and bar flip together. If there is no bar,
            // hide stays false and the text is shown on every tick.
            const bool hide = bar && bar->isVisible();
            for (QWidget *w : {text, bar}) {
                if (w)
                    w->setVisible(!hide);
            }
        }
        QTimer::singleShot(BlinkMs, this, SLOT(continueBlinking()));
        return;
    }
    ui->ledBluetooth->setStyleSheet(LedRest);
    ui->ledBluetooth->setEnabled(false);
    for (int i = 1; i <= 8; ++i) {
        QWidget *text = nullptr;
        QWidget *bar = nullptr;
        launchPair(i, text, bar);
        for (QWidget *w : {text, bar}) {
            if (w)
                w->show();
        }
    }
}

void GUI::startBlinkingAll() {}

void GUI::setRecordAccelerometer(bool) {}
