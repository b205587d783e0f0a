// The stimulation page: values the controller reads for recording headers, the
// page's per-channel handlers and the stimulation slots, which stay inert in
// this edition.
#include "gui.h"

#include "ui_gui.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

// The page's widget of that prefix for channel 1..8; none for any other channel.
template <typename T> T *GUI::stimWidget(const char *prefix, int channel) const
{
    // Searches below ui->centralWidget with the same naming and range rule as the helper on the
    // stimulation panel, so prefix plus channel 1..8 names the widget.
    if (channel < 1 || channel > 8)
        return nullptr;
    return ui->centralWidget->findChild<T *>(QString::fromLatin1(prefix) + QString::number(channel));
}

int GUI::getStimTypeIndex(int channel)
{
    const auto *combo = stimWidget<QComboBox>("comboTypeStim", channel);
    // A missing combo or an out-of-range channel reads as index 0, which
    // updateStimulationChannelColors treats as non-carrying.
    return combo ? combo->currentIndex() : 0;
}

int GUI::getStimTypeIndexAdvanced(int channel)
{
    const auto *combo = stimWidget<QComboBox>("comboTypeStimA", channel);
    return combo ? combo->currentIndex() : 0;
}

void GUI::setStimTypeIndexAdvanced(int channel, int index)
{
    // Setters silently do nothing for a channel outside 1..8 or a combo that isn't found.
    if (auto *combo = stimWidget<QComboBox>("comboTypeStimA", channel))
        combo->setCurrentIndex(index);
}

QString GUI::getStimPositionAdvanced(int channel)
{
    const auto *combo = stimWidget<QComboBox>("comboPosStimA", channel);
    // A missing combo gives an empty position text; the index getter below gives 0.
    return combo ? combo->currentText() : QString();
}

int GUI::getStimPositionIndexAdvanced(int channel)
{
    const auto *combo = stimWidget<QComboBox>("comboPosStimA", channel);
    return combo ? combo->currentIndex() : 0;
}

void GUI::setStimPositionIndexAdvanced(int channel, int index)
{
    if (auto *combo = stimWidget<QComboBox>("comboPosStimA", channel))
        combo->setCurrentIndex(index);
}

namespace
{
// The return type follows the box's value(): int for a QSpinBox, double for a QDoubleSpinBox. A
// null box gives 0 of that type.
template <typename Box> auto boxValue(const Box *box) -> decltype(box->value())
{
    return box ? box->value() : 0;
}
} // namespace

// These read the widgets directly, so a channel zeroed by updateAdvancedStimChannelWidgets reports
// 0 here.
int GUI::getAtdcs(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxAtdcs", channel)); }
int GUI::getAtacs(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxAtacs", channel)); }
double GUI::getFtacs(int channel) { return boxValue(stimWidget<QDoubleSpinBox>("doubleSpinBoxFtacs", channel)); }
int GUI::getPtacs(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxPtacs", channel)); }
int GUI::getAtrns(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxAtrns", channel)); }
int GUI::getStimAmplitudeValue(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxAS", channel)); }
int GUI::getStimOffsetValue(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxSO", channel)); }
double GUI::getStimFrequencyValue(int channel)
{
    return boxValue(stimWidget<QDoubleSpinBox>("doubleSpinBoxSF", channel));
}
int GUI::getPercentageReturnValue(int channel) { return boxValue(stimWidget<QSpinBox>("spinBoxPercen", channel)); }

void GUI::setAtdcs(int channel, int value)
{
    // QSpinBox::setValue clamps to the box's range, so a value outside it is stored as the nearest
    // bound.
    if (auto *box = stimWidget<QSpinBox>("spinBoxAtdcs", channel))
        box->setValue(value);
}

void GUI::setAtacs(int channel, int value)
{
    if (auto *box = stimWidget<QSpinBox>("spinBoxAtacs", channel))
        box->setValue(value);
}

void GUI::setFtacs(int channel, double value)
{
    if (auto *box = stimWidget<QDoubleSpinBox>("doubleSpinBoxFtacs", channel))
        box->setValue(value);
}

void GUI::setPtacs(int channel, int value)
{
    if (auto *box = stimWidget<QSpinBox>("spinBoxPtacs", channel))
        box->setValue(value);
}

void GUI::setAtrns(int channel, int value)
{
    if (auto *box = stimWidget<QSpinBox>("spinBoxAtrns", channel))
        box->setValue(value);
}

// These report fixed defaults whatever the page shows.
int GUI::getStimulationType() { return 0; }
int GUI::getStimulationMode() { return 0; }
int GUI::getStimulationDuration() { return 0; }
int GUI::getPreEEGDuration() { return 0; }
bool GUI::isShamEnabled() { return false; }
int GUI::getStimAmplitude(int) { return 0; }
int GUI::getStimOffset(int) { return 0; }
int GUI::getStimFrequency(int) { return 0; }
int GUI::getPercentageReturn(int) { return 0; }
QString GUI::getSelectedProtocolName() { return QString(); }

QString GUI::getElectrodeLabel(int index)
{
    // Only indices 0..31 reach _channelLabels; 32 or a negative index gives an empty string.
    return index >= 0 && index < 32 ? _channelLabels[index] : QString();
}

QString GUI::getStimElectrodeLabel(int index)
{
    // Returns the same labels as getElectrodeLabel, with the same 0..31 range.
    return getElectrodeLabel(index);
}

void GUI::setStimulationActive(bool) {}
bool GUI::isClosing() { return _closing; }
void GUI::setExportToEDF(bool) {}
void GUI::setExportToEASY(bool) {}
void GUI::setExportToZVDF(bool) {}
void GUI::setExportToSTIM(bool) {}

// Per-channel widgets of the page.

void GUI::on_comboTypeStim1_currentIndexChanged(int index) { updateStimChannelWidgets(1, index); }
// Like the slot for channel 1, each of these passes its fixed channel number and the new combo
// index to updateStimChannelWidgets.
void GUI::on_comboTypeStim2_currentIndexChanged(int index) { updateStimChannelWidgets(2, index); }
void GUI::on_comboTypeStim3_currentIndexChanged(int index) { updateStimChannelWidgets(3, index); }
void GUI::on_comboTypeStim4_currentIndexChanged(int index) { updateStimChannelWidgets(4, index); }
void GUI::on_comboTypeStim5_currentIndexChanged(int index) { updateStimChannelWidgets(5, index); }
void GUI::on_comboTypeStim6_currentIndexChanged(int index) { updateStimChannelWidgets(6, index); }
void GUI::on_comboTypeStim7_currentIndexChanged(int index) { updateStimChannelWidgets(7, index); }
void GUI::on_comboTypeStim8_currentIndexChanged(int index) { updateStimChannelWidgets(8, index); }

// Stimulation slots: reached by the controller's wiring, no work in this edition.
void GUI::onAbortStimulationRequest() {}
void GUI::onAbortStimulation() {}
void GUI::onRemoteLoadStimulationTemplate(QString) {}
void GUI::onBtnStopRec_clicked() {}
// All arguments are ignored, so impedance, battery and firmware reports change nothing on screen.
void GUI::reportImpedanceTest(int, int, float, float, qulonglong) {}
void GUI::updateBatteryLevel(int) {}
void GUI::reportFirmwareVersion(int, int) {}
void GUI::onImpedanceCheckingStopped() {}
void GUI::stimulationStatus(int, int) {}
void GUI::stimulationStateLabel(QString) {}
void GUI::currentElectrodeCheckedLabel(QString) {}
void GUI::stimulationStarted() {}
void GUI::stimulationFinished(bool) {}
void GUI::on_pushAbortStim_clicked() {}
void GUI::onStimulationFinishedStatus(uchar) {}
