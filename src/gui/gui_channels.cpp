// Channel selection, reference and montage, electrode labels and the head picture.
#include "gui.h"

#include "ui_gui.h"

#include "scaledrawchan.h"
#include "widgets/plot.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>

namespace
{
// This is the button style for a channel drawn on the time plot. HiddenButtonStyle differs only in
// its background.
const QString ShownButtonStyle = QStringLiteral(
    "QPushButton {\ncolor: white;\nborder: 3px solid #3b3c41;\n border-radius: 8px;\nbackground-color: rgb(140,140,140);\n}");
const QString HiddenButtonStyle = QStringLiteral(
    "QPushButton {\ncolor: white;\nborder: 3px solid #3b3c41;\n border-radius: 8px;\nbackground-color: rgb(70,70,70);\n}");
const QString ShownLedStyle = QStringLiteral("background: rgb(240,170,0)");
const QString HiddenLedStyle = QStringLiteral("background: rgb(70,70,70);");
// These must match the comboRefChan item texts exactly, because channelAddRemove compares the
// current text to them.
const QString LongitudinalText = QStringLiteral("Bipolar longitudinal (double banana)");
const QString TransversalText = QStringLiteral("Bipolar transversal");

// Looks up a child by object name, prefix plus number. For example, ("btnChanE", 3) finds
// "btnChanE3". It returns null when no such child exists, so callers test the result.
template <typename T> T *numbered(const QWidget *root, const char *prefix, int number)
{
    return root->findChild<T *>(QLatin1String(prefix) + QString::number(number));
}

// The point size is truncated first and then scaled. For example, 10.5 pt times 0.85 gives 10 ×
// 0.85 = 8.5, which becomes 8. A font sized in pixels reports -1, so the size is not positive and
// the font is kept.
void scaleButtonFont(QPushButton *button, double factor, bool divide)
{
    QFont font = button->font();
    const double base = std::trunc(font.pointSizeF());
    const int size = int(std::floor(divide ? base / factor : base * factor));
    if (size > 0)
        font.setPointSize(size);
    button->setFont(font);
}
} // namespace

// Left-axis names of the time plot: topDownNames[0] is the top row.
void GUI::installChannelAxis(const QStringList &topDownNames, int count)
{
    // The axis draws names from the bottom up, so the top-down list is reversed before it is
    // handed over.
    auto *draw = new ScaleDrawChan;
    QStringList bottomUp;
    for (int i = topDownNames.size() - 1; i >= 0; --i)
        bottomUp << topDownNames.at(i);
    draw->setChannelNames(bottomUp);
    draw->setChannelCount(count);
    ui->plotEEG->setAxisScaleDraw(QwtPlot::yLeft, draw);
}

// Defines one click slot per channel button, 1 to 32. Each toggles channel k - 1 and then sets
// that LED from the enabled state, replacing the LED style channelAddRemove has just set.
#define VEYRA_CHANNEL_BUTTON(k, onStyle)                                                                          \
    void GUI::on_btnChanE##k##_clicked()                                                                         \
    {                                                                                                            \
        channelAddRemove(k - 1);                                                                                 \
        ui->LedCH##k->setStyleSheet(_eegPlotData->isChannelEnabled(k - 1) ? QStringLiteral(onStyle)             \
                                                                          : HiddenLedStyle);                     \
    }
VEYRA_CHANNEL_BUTTON(1, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(2, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(3, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(4, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(5, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(6, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(7, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(8, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(9, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(10, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(11, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(12, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(13, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(14, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(15, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(16, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(17, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(18, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(19, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(20, "background: rgb(250,170,0)")
VEYRA_CHANNEL_BUTTON(21, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(22, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(23, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(24, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(25, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(26, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(27, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(28, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(29, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(30, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(31, "background: rgb(240,170,0)")
VEYRA_CHANNEL_BUTTON(32, "background: rgb(240,170,0)")
#undef VEYRA_CHANNEL_BUTTON

void GUI::on_cbxSChan1_currentIndexChanged(QString) {}
void GUI::on_cbxSChan2_currentIndexChanged(QString) {}
void GUI::on_cbxSChan3_currentIndexChanged(QString) {}
void GUI::on_cbxSChan4_currentIndexChanged(QString) {}
void GUI::on_cbxSChan5_currentIndexChanged(QString) {}
void GUI::on_cbxSChan6_currentIndexChanged(QString) {}
void GUI::on_cbxSChan7_currentIndexChanged(QString) {}
void GUI::on_cbxSChan8_currentIndexChanged(QString) {}

void GUI::channelAddRemove(int index)
{
    qDebug() << "GUI::channelAddRemove" << index;
    // An index outside 0..31 toggles nothing, but the plot is still laid out again below.
    if (index >= 0 && index < 32) {
        if (_eegPlotData->isChannelEnabled(index)) {
            _eegPlotData->disableChannel(index);
            _eegCurves[index]->detach();
        } else {
            _eegCurves[index]->attach(ui->plotEEG);
            _eegPlotData->enableChannel(index);
        }
    }
    const QString reference = ui->comboRefChan->currentText();
    const bool longitudinal = reference == LongitudinalText;
    const bool transversal = reference == TransversalText;
    // A bipolar montage has two fewer rows than channels. The count is kept within 0..32.
    const int n = qBound(0, (longitudinal || transversal) ? _numChannels - 2 : _numChannels, 32);
    int enabled = 0;
    for (int i = 0; i < n; ++i) {
        if (_eegPlotData->isChannelEnabled(i))
            ++enabled;
    }
    qDebug() << "Number of Enabled Channels" << enabled;

    QStringList topDown;
    // The top enabled row sits at 50 × enabled, and each following row sits 50 lower. With 3
    // enabled rows, they are at 150, 100 and 50 on an axis from 0 to 200.
    float position = 50.0f * enabled;
    for (int i = 0; i < n; ++i) {
        if (!_eegPlotData->isChannelEnabled(i))
            continue;
        _eegPlotData->setChannelPosition(position, i);
        position -= 50.0f;
        // Montage label indices are clamped to 17, so any row past the 18th reuses the 18th label.
        topDown << (longitudinal ? _longitudinalMontage[qMin(i, 17)]
                                 : transversal ? _transverseMontage[qMin(i, 17)] : _channelLabels[i]);
    }
    ui->plotEEG->setAxisScale(QwtPlot::yLeft, 0, 50 * (enabled + 1), 50);
    // The names include only enabled rows, while the count passed is every row.
    installChannelAxis(topDown, n);
    _eegPlotData->resetBuffers(0);
    ui->plotEEG->replot();

    if (index >= 0 && index < 32) {
        const bool shown = _eegPlotData->isChannelEnabled(index);
        if (auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", index + 1))
            button->setStyleSheet(shown ? ShownButtonStyle : HiddenButtonStyle);
        // The button and LED are restyled from the new state. The per-button slots then override
        // the LED colour.
        if (auto *led = numbered<QLabel>(ui->centralWidget, "LedCH", index + 1))
            led->setStyleSheet(shown ? ShownLedStyle : HiddenLedStyle);
    }
    refreshTimeWindow();
}

void GUI::channelAddRemoveAdditional(int index)
{
    // Only the four additional channels are handled: 0 is the ADD input, and 1 to 3 are the X, Y
    // and Z accelerometer axes.
    if (index < 0 || index >= 4)
        return;
    if (_additionalPlotData->isChannelEnabled(index)) {
        _additionalPlotData->disableChannel(index);
        _additionalCurves[index]->detach();
    } else {
        _additionalCurves[index]->attach(ui->plotAdditionalChannel);
        _additionalPlotData->enableChannel(index);
    }
    _additionalPlotData->resetBuffers(0);
    ui->plotAdditionalChannel->replot();
}

void GUI::on_btnChanADD_clicked()
{
    channelAddRemoveAdditional(0);
    ui->LedCHADD->setStyleSheet(_additionalPlotData->isChannelEnabled(0) ? QStringLiteral("background: rgb(92,200,159)")
                                                                         : HiddenLedStyle);
}

void GUI::on_btnChanACCX_clicked()
{
    channelAddRemoveAdditional(1);
    ui->LedCHACCX->setStyleSheet(_additionalPlotData->isChannelEnabled(1) ? ShownLedStyle : HiddenLedStyle);
}

void GUI::on_btnChanACCY_clicked()
{
    channelAddRemoveAdditional(2);
    ui->LedCHACCY->setStyleSheet(_additionalPlotData->isChannelEnabled(2) ? ShownLedStyle : HiddenLedStyle);
}

void GUI::on_btnChanACCZ_clicked()
{
    channelAddRemoveAdditional(3);
    ui->LedCHACCZ->setStyleSheet(_additionalPlotData->isChannelEnabled(3) ? ShownLedStyle : HiddenLedStyle);
}

void GUI::on_comboRefChan_currentIndexChanged(int index)
{
    // A list being emptied reports index -1: there is no reference to apply yet.
    if (index < 0)
        return;
    const int n = _numChannels;
    // The twin list has no montage items: for a montage it shows no item. The mirror
    // is made with its signals blocked, so it never reaches back into this list and
    // the pre-filter hears the chosen index once.
    {
        const QSignalBlocker blocker(ui->comboRefChan_2);
        // An index beyond the twin's items shows it with no item selected.
        ui->comboRefChan_2->setCurrentIndex(index < ui->comboRefChan_2->count() ? index : -1);
    }
    QComboBox *lists[3] = {ui->comboChanSP, ui->comboChanSpectrum, ui->comboChanBPF};
    QString caption;
    // Montages are applied only for 3 to 20 channels.
    if (n > 2 && n <= 20 && (index == n + 2 || index == n + 3)) {
        const QString *montage = index == n + 2 ? _longitudinalMontage : _transverseMontage;
        const int rows = qMin(n - 2, 18);
        for (int i = 0; i < rows; ++i) {
            for (QComboBox *list : lists)
                list->setItemText(i, montage[i]);
        }
        // Items are removed from each list while it still holds the last two channels. n - 1 goes
        // first, so n - 2 is still a valid index. For example, with n = 8, items 7 and then 6 are
        // removed, leaving 6. The count test keeps a switch between montages from removing again.
        if (ui->comboChanSP->count() >= n - 1) {
            for (QComboBox *list : {ui->comboChanSP, ui->comboChanSpectrum, ui->comboChanBPF}) {
                list->removeItem(n - 1);
                list->removeItem(n - 2);
            }
        }
        for (QwtPlotCurve *curve : _eegCurves)
            curve->detach();
        for (int i = 0; i < n - 2; ++i)
            _eegCurves[i]->attach(ui->plotEEG);
        // Button 1's text is read before it is replaced below, so this tests the labels in place
        // before this switch.
        if (!ui->btnChanE1->text().contains(QLatin1Char('-'))) {
            for (int k = 1; k <= n - 2; ++k) {
                if (auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", k))
                    scaleButtonFont(button, 0.85, false);
            }
        }
        // Montage rows show their buttons and lit LEDs whatever each channel's earlier state was.
        // Buttons past them, up to 20, are hidden.
        for (int k = 1; k <= 20; ++k) {
            auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", k);
            auto *led = numbered<QLabel>(ui->centralWidget, "LedCH", k);
            if (!button || !led)
                continue;
            if (k <= n - 2) {
                button->setText(montage[k - 1]);
                button->show();
                led->show();
                led->setStyleSheet(ShownLedStyle);
            } else {
                button->hide();
                led->hide();
            }
        }
        caption = ui->comboChanSP->currentText();
        // With n = 8, the six rows sit at 300 down to 50 on an axis from 0 to 350.
        ui->plotEEG->setAxisScale(QwtPlot::yLeft, 0, 50 * (n - 1), 50);
        QStringList topDown;
        for (int i = 0; i < rows; ++i)
            topDown << montage[i];
        installChannelAxis(topDown, n - 2);
        _eegPlotData->setNumberOfChannels(n);
        for (int i = 0; i < n - 2; ++i)
            _eegPlotData->setChannelPosition(50.0f * (n - 2 - i), i);
        _eegPlotData->resetBuffers(0);
        ui->plotEEG->replot();
    } else {
        // This runs only when the lists hold n - 2 items, which is how a montage leaves them. The
        // two removed channel labels are added back and every text is rewritten.
        if (n > 2 && ui->comboChanSP->count() == n - 2) {
            for (QComboBox *list : {ui->comboChanSpectrum, ui->comboChanSP, ui->comboChanBPF}) {
                list->addItem(_channelLabels[n - 2]);
                list->addItem(_channelLabels[n - 1]);
            }
            for (int i = 0; i < n; ++i) {
                for (QComboBox *list : lists)
                    list->setItemText(i, _channelLabels[i]);
            }
            for (int k = 1; k <= n; ++k) {
                auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", k);
                auto *led = numbered<QLabel>(ui->centralWidget, "LedCH", k);
                if (button) {
                    button->setText(_channelLabels[k - 1]);
                    button->show();
                }
                if (led) {
                    led->show();
                    led->setStyleSheet(ShownLedStyle);
                }
            }
            // The fonts shrunk for the montage are divided by the same factor to enlarge them
            // again.
            for (int k = 1; k <= n - 2; ++k) {
                if (auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", k))
                    scaleButtonFont(button, 0.85, true);
            }
            for (int k = n + 1; k <= 20; ++k) {
                if (auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", k))
                    button->hide();
                if (auto *led = numbered<QLabel>(ui->centralWidget, "LedCH", k))
                    led->hide();
            }
            ui->plotEEG->setAxisScale(QwtPlot::yLeft, 0, 50 * (n + 1), 50);
            for (QwtPlotCurve *curve : _eegCurves)
                curve->detach();
            for (int i = 0; i < n; ++i)
                _eegCurves[i]->attach(ui->plotEEG);
            QStringList topDown;
            for (int i = 0; i < n; ++i)
                topDown << _channelLabels[i];
            installChannelAxis(topDown, n);
            _eegPlotData->setNumberOfChannels(n);
            _eegPlotData->resetBuffers(0);
            ui->plotEEG->replot();
        }
        caption = ui->comboChanSP->currentText();
        // Index 0 is the no-reference entry, so the caption carries no "Vs" part.
        if (index != 0)
            caption += QStringLiteral(" Vs ") + ui->comboRefChan->currentText();
    }

    // The warning depends on this exact item text.
    if (ui->comboRefChan->currentText() == QLatin1String("Average"))
        emit newMessage(5, QStringLiteral("Warning: the average will be calculated using those channels that have a "
                                          "location selected."));
    for (QLabel *label : {ui->lblChSP, ui->lblChSpectrum, ui->lblChBPF}) {
        // Channel names come from the recording's header: shown as plain text.
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
    }
    emit setSpecReferenceChannel(index);
    // While paused, the second the slider is on is requested again, which leaves the position
    // unchanged.
    if (!_isPlaying && ui->comboChanSP->count() > 0) {
        emit goToSecond(ui->sliderFile->value(), 0);
        emit goToSecond(ui->sliderFile->value(), 0);
    }
}

void GUI::on_comboRefChan_2_currentIndexChanged(int index)
{
    // -1 from an emptied list is ignored, and so is an index the main list already holds.
    if (index < 0 || index == ui->comboRefChan->currentIndex())
        return;
    // While a montage is chosen the twin shows no item of its own for it; choosing
    // any of its items then replaces the montage.
    ui->comboRefChan->setCurrentIndex(index);
}

void GUI::updateElectrodeLabel(int index, QString Label)
{
    qDebug() << "GUI::updateElectrodeLabell" << index << "\"" + Label + "\"";
    // Only the first 32 channels have labels and buttons.
    if (index < 0 || index >= 32)
        return;
    const int n = _numChannels;
    const int reference = ui->comboRefChan->currentIndex();
    // While a montage is shown, its labels stay in the lists and only the stored channel label
    // changes.
    const bool noMontage = reference >= 0 && reference <= n + 1;
    if (noMontage) {
        // Reference entries are one place after the channel, because item 0 is the no-reference
        // entry.
        if (index + 1 < ui->comboRefChan->count())
            ui->comboRefChan->setItemText(index + 1, Label);
        for (QComboBox *list : {ui->comboChanSP, ui->comboChanSpectrum, ui->comboChanBPF}) {
            if (index < list->count())
                list->setItemText(index, Label);
        }
    }
    _channelLabels[index] = Label;
    if (auto *button = numbered<QPushButton>(ui->centralWidget, "btnChanE", index + 1))
        button->setText(Label);
    const int found = ui->cbxSChan1->findText(Label, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When cbxSChan1 does not hold the label exactly, it falls back to item 0.
    ui->cbxSChan1->setCurrentIndex(found >= 0 ? found : 0);
    // All head positions are cleared first, so a position freed by the relabel loses its mark.
    clearPositionLabels();
    markChannelPositions();

    if (noMontage) {
        const int channels = qBound(0, n, 32);
        QStringList topDown;
        for (int i = 0; i < channels; ++i) {
            if (_eegPlotData->isChannelEnabled(i))
                topDown << _channelLabels[i];
        }
        installChannelAxis(topDown, channels);
        ui->plotEEG->replot();
    }
    if (index == ui->comboChanSP->currentIndex()) {
        QString caption = Label;
        if (reference >= 1 && reference <= n + 1)
            caption += QStringLiteral(" Vs ") + ui->comboRefChan->currentText();
        for (QLabel *label : {ui->lblChSP, ui->lblChSpectrum, ui->lblChBPF}) {
            label->setTextFormat(Qt::PlainText);
            label->setText(caption);
        }
    }
    emit updatedElectrodeLabel(index, Label);
    // Growing the plot by one pixel and restoring it sends it through a resize, ending on the same
    // geometry.
    QWidget *plot = ui->plotEEG;
    const QRect box = plot->geometry();
    plot->setGeometry(box.x(), box.y(), box.width(), box.height() + 1);
    plot->setGeometry(box);
}

void GUI::on_autoscaleCh_clicked()
{
    // While autoscale is on, the manual vertical zoom buttons are disabled.
    const bool on = ui->autoscaleCh->isChecked();
    _eegPlotData->setAutoscale(on);
    ui->zoomInYT->setEnabled(!on);
    ui->zoomOutYT->setEnabled(!on);
}

void GUI::on_invertPolaritySlider_valueChanged(int value)
{
    emit invertPolaritySliderChanged(value);
    // The box may hold a refused entry; the scale in use is re-applied then.
    updateEEGTimeScale(shownSeconds());
}

// The first "background:" entry, up to its ';', is replaced everywhere that exact text occurs. For
// example, "color: white; background: red;" with "blue" becomes "color: white; background: blue;".
// A sheet with no "background" gets the entry appended.
void GUI::setStyleBackground(QString &styleSheet, QString colour)
{
    const QString entry = QStringLiteral("background: ") + colour + QStringLiteral(";");
    if (styleSheet.contains(QLatin1String("background"))) {
        const int start = styleSheet.indexOf(QLatin1String("background:"));
        if (start >= 0) {
            const int end = styleSheet.indexOf(QLatin1Char(';'), start);
            if (end >= 0) {
                const QString old = styleSheet.mid(start, end - start + 1);
                styleSheet.replace(old, entry);
                return;
            }
        }
        // "background" without a "background:" entry to replace: nothing is changed.
        return;
    }
    styleSheet.append(entry);
}

void GUI::clearPositionLabels()
{
    // Positions are numbered from 1, up to as many as there are electrode names. Each one is reset
    // to blank text and the base colour.
    for (int p = 1; p <= _electrodeNames.size(); ++p) {
        auto *label = numbered<QLabel>(ui->centralWidget, "lblPosE", p);
        if (!label)
            continue;
        label->setText(QString());
        QString style = label->styleSheet();
        setStyleBackground(style, QStringLiteral("#4e5058"));
        label->setStyleSheet(style);
    }
}

void GUI::markPosition(int position, int channel, QString colour)
{
    // Combo index 0 and a findText miss of -1 both mean there is no position to mark.
    if (position <= 0)
        return;
    auto *label = numbered<QLabel>(ui->centralWidget, "lblPosE", position);
    if (!label)
        return;
    QString style = label->styleSheet();
    setStyleBackground(style, colour);
    label->setStyleSheet(style);
    // The channel number is written only with 8 channels. Otherwise a space fills the label.
    label->setText(_numChannels == 8 ? QString::number(channel) : QStringLiteral(" "));
}

void GUI::markChannelPositions()
{
    // The current index of each of the eight selectors is the head position of that channel.
    for (int k = 1; k <= 8; ++k) {
        if (auto *combo = numbered<QComboBox>(ui->centralWidget, "cbxSChan", k))
            markPosition(combo->currentIndex(), k, QStringLiteral("rgb(92,169,159)"));
    }
}

void GUI::markStimulationPosition(int position, int number, int type)
{
    // Type 0 uses the channel colour, types 1 and 2 have their own colours, and any other type is
    // black.
    const QString colour = type == 0   ? QStringLiteral("rgb(92,169,159)")
                           : type == 1 ? QStringLiteral("rgb(174,104,159)")
                           : type == 2 ? QStringLiteral("rgb(127,128,128)")
                                       : QStringLiteral("rgb(0,0,0)");
    if (position == 0)
        return;
    auto *label = numbered<QLabel>(ui->centralWidget, "lblPosS", position);
    if (!label)
        return;
    QString style = label->styleSheet();
    setStyleBackground(style, colour);
    label->setStyleSheet(style);
    label->setText(QString::number(number));
}

// Marks channel `channel` (1-based) with label `label` on the head picture.
void GUI::markChannelOnHead(int channel, const QString &label)
{
    // The label's index in cbxSChan1 is its head position. An absent label gives -1, which
    // markPosition ignores.
    const int position = ui->cbxSChan1->findText(label, Qt::MatchExactly | Qt::MatchCaseSensitive);
    markPosition(position, channel, QStringLiteral("rgb(92,169,159)"));
}
