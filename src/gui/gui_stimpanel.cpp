// The stimulation page's own behaviour: parameter widgets by channel role, the sham
// ramp box, the advanced value boxes, channel colours and impedance bars.
#include "gui.h"

#include "ui_gui.h"
#include "widgets/plot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPen>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <qwt_plot_curve.h>

namespace
{
// The page's widget of that prefix for channel 1..8, searched below the form's
// central widget; none for any other channel.
template <typename T> T *channelWidget(QWidget *root, const char *prefix, int channel)
{
    // Channels outside 1..8, such as 0 or 9, return null without searching. Otherwise the name is
    // the prefix plus the number, so "lblSA" with channel 3 looks up "lblSA3".
    if (channel < 1 || channel > 8)
        return nullptr;
    return root->findChild<T *>(QString::fromLatin1(prefix) + QString::number(channel));
}
} // namespace

// Looks up the channel's eight parameter widgets and changes nothing if any is missing or the
// channel is out of range. Types 0 and 1 hide them all and clear the return label. Types 2 and 3
// show the amplitude, plus offset and frequency according to the checked mode radio. Type 4 shows
// only the return percentage. Any other type leaves visibility as it was.
void GUI::updateStimChannelWidgets(int channel, int type)
{
    auto *amplitudeLabel = channelWidget<QLabel>(ui->centralWidget, "lblSA", channel);
    auto *amplitude = channelWidget<QSpinBox>(ui->centralWidget, "spinBoxAS", channel);
    auto *offsetLabel = channelWidget<QLabel>(ui->centralWidget, "lblSO", channel);
    auto *offset = channelWidget<QSpinBox>(ui->centralWidget, "spinBoxSO", channel);
    auto *frequencyLabel = channelWidget<QLabel>(ui->centralWidget, "lblSF", channel);
    auto *frequency = channelWidget<QDoubleSpinBox>(ui->centralWidget, "doubleSpinBoxSF", channel);
    auto *returnLabel = channelWidget<QLabel>(ui->centralWidget, "lblSR", channel);
    auto *percentage = channelWidget<QSpinBox>(ui->centralWidget, "spinBoxPercen", channel);
    if (!amplitudeLabel || !amplitude || !offsetLabel || !offset || !frequencyLabel || !frequency || !returnLabel
        || !percentage)
        return;

    auto show = [](std::initializer_list<QWidget *> widgets, bool visible) {
        for (QWidget *w : widgets)
            w->setVisible(visible);
    };
    switch (type) {
    case 0:
    case 1:
        show({amplitudeLabel, amplitude, offsetLabel, offset, frequencyLabel, frequency, percentage}, false);
        returnLabel->setText(QString());
        returnLabel->hide();
        break;
    case 2:
    case 3:
        show({amplitudeLabel, amplitude}, true);
        // If none of the three mode radios is checked, offset and frequency keep their earlier
        // visibility.
        if (ui->radioTDCS->isChecked()) {
            show({offsetLabel, offset, frequencyLabel, frequency}, false);
        } else if (ui->radioTRNS->isChecked()) {
            show({offsetLabel, offset}, true);
            show({frequencyLabel, frequency}, false);
        } else if (ui->radioTACS->isChecked()) {
            show({offsetLabel, offset, frequencyLabel, frequency}, true);
        }
        show({returnLabel, percentage}, false);
        break;
    case 4:
        show({amplitudeLabel, amplitude, offsetLabel, offset, frequencyLabel, frequency}, false);
        // The text is set again each time because types 0 and 1 clear it.
        returnLabel->setText(QStringLiteral("Stimulation Return Percentage"));
        show({returnLabel, percentage}, true);
        break;
    default:
        break;
    }
}

void GUI::on_cBSham_stateChanged(int)
{
    // Reads the box itself rather than the state argument; the ramp label and box follow it.
    const bool checked = ui->cBSham->isChecked();
    qDebug() << "GUI::on_cBSham_clicked" << (checked ? "true" : "false");
    ui->lblRampSham->setVisible(checked);
    ui->spinBoxRampSham->setVisible(checked);
}

void GUI::updateAdvancedStimChannelWidgets(int channel, int type)
{
    // Types outside 0..3, type 4 among them, leave the advanced boxes untouched.
    if (type < 0 || type > 3)
        return;
    // Only a stimulating electrode keeps its values; the others are zeroed.
    const bool enabled = type == 2;
    // A generic lambda, so one body serves both QSpinBox and QDoubleSpinBox; a box that isn't
    // found is skipped.
    auto apply = [enabled](auto *box) {
        if (!box)
            return;
        box->setEnabled(enabled);
        // Boxes of a non-type-2 channel are forced to 0, so getAtdcs and the other getters read 0
        // for them.
        if (!enabled)
            box->setValue(0);
    };
    apply(channelWidget<QSpinBox>(ui->centralWidget, "spinBoxAtdcs", channel));
    apply(channelWidget<QSpinBox>(ui->centralWidget, "spinBoxAtacs", channel));
    apply(channelWidget<QSpinBox>(ui->centralWidget, "spinBoxAtrns", channel));
    apply(channelWidget<QDoubleSpinBox>(ui->centralWidget, "doubleSpinBoxFtacs", channel));
    apply(channelWidget<QSpinBox>(ui->centralWidget, "spinBoxPtacs", channel));
}

// For each channel, the type comes from the advanced combos when the description stack shows page
// 1, and from the basic ones otherwise. Types 2, 3 and 4 count as carrying and get a purple pen
// and LED; the rest get orange. When not stimulating, every enabled channel goes orange.
void GUI::updateStimulationChannelColors(bool stimulating)
{
    const bool advanced = ui->stackedWidgetStimDescription->currentIndex() == 1;
    int carrying = 0;
    for (int n = 1; n <= 8; ++n) {
        // Channels disabled in _eegPlotData are skipped and keep their earlier colours. With no
        // _eegPlotData, all eight are processed.
        if (_eegPlotData && !_eegPlotData->isChannelEnabled(n - 1))
            continue;
        bool stim = false;
        if (stimulating) {
            const int type = advanced ? getStimTypeIndexAdvanced(n) : getStimTypeIndex(n);
            stim = type == 2 || type == 3 || type == 4;
            if (stim)
                ++carrying;
        }
        const QColor pen = stim ? QColor(209, 95, 238) : QColor(255, 170, 0);
        if (QwtPlotCurve *curve = _eegCurves[n - 1])
            curve->setPen(QPen(QBrush(pen), 0.75, Qt::SolidLine));
        if (auto *led = ui->centralWidget->findChild<QLabel *>(QStringLiteral("LedCH%1").arg(n)))
            led->setStyleSheet(stim ? QStringLiteral("background: rgb(209,95,238);")
                                    : QStringLiteral("background: rgb(240,170,0);"));
    }
    // Only updated while stimulating: true only if all eight channels carried. A skipped, disabled
    // channel therefore makes it false.
    if (stimulating)
        _additionalIsSecondary = carrying == 8;
}

// The form has no launch-page bars or labels; only the "Mount" bars are reset.
void GUI::resetImpedanceBars()
{
    const QString style = QStringLiteral("border:2px solid white;\nborder-radius: 15px;\ncolor: black;\n"
                                         "background: rgb(140,140,140)");
    for (int n = 1; n <= 8; ++n) {
        if (auto *bar = ui->centralWidget->findChild<QWidget *>(QStringLiteral("imBar%1").arg(n))) {
            // Resizing to 50×22 returns each bar to its base size along with the grey style.
            bar->resize(50, 22);
            bar->setStyleSheet(style);
        }
    }
}
