// EOG training and correction panel.
#include "gui.h"

#include "ui_gui.h"

#include <QComboBox>
#include <QDebug>
#include <QTimer>

namespace
{
// Both correction sliders show this message when they are switched on before training is done.
const QString NotTrainedMessage = QStringLiteral("EOG Training not completed.\n") + QStringLiteral("Try clicking 'EOG Training'");
// Each step waits this long. If increase(10) adds 10 starting from 0, the dialog closes at step
// ten, about 18 s after the start.
constexpr int PromptStepMs = 2000;
}

// The coefficients are not used here. The only effect is _eogTrained, which both sliders check
// before they allow correction.
void GUI::onGMCCoefficients(QVector<double>, QVector<double>)
{
    qDebug() << "GUI::onGMCCoefficients: EOG correction coefficients computed";
    emit newMessage(5, QStringLiteral("EOG Training successfully Completed!"));
    _eogTrained = true;
}

// The dialog reschedules itself until its value passes 99, then hides.
void GUI::onEOGTrainingUpdate()
{
    _progressDialog.increase(10);
    if (_progressDialog.progressValue() <= 99) {
        QTimer::singleShot(PromptStepMs, this, SLOT(onEOGTrainingUpdate()));
    } else {
        qDebug() << "Finishing progress dialog";
        _progressDialog.hide();
    }
}

void GUI::on_btnStartTrainingEOG_clicked()
{
    // The placement lists name the vertical and the horizontal EOG channel.
    bool vertical = false;
    bool horizontal = false;
    // The channel lists that are not found are skipped. Training starts only if one list names
    // VEOG and another, or the same one, names HEOG.
    for (int k = 1; k <= 8; ++k) {
        auto *combo = findChild<QComboBox *>(QStringLiteral("cbxSChan%1").arg(k));
        if (!combo)
            continue;
        const QString text = combo->currentText();
        if (text == QLatin1String("VEOG"))
            vertical = true;
        if (text == QLatin1String("HEOG"))
            horizontal = true;
    }
    if (!vertical || !horizontal) {
        emit newMessage(5, QStringLiteral("Operation Not completed\n")
                               + QStringLiteral("No Vertical/Horizontal EOG channel selected"));
        return;
    }
    qDebug() << __FILE__ << "|" << __LINE__ << "|" << Q_FUNC_INFO << "|"
             << "Starting EOG Training ...";
    emit startEOGTraining();

    // The dialog is non-modal, so the window stays usable during the blinking prompt. The first
    // step runs at once, not after a delay.
    _progressDialog.setModal(false);
    _progressDialog.setTitleText(QStringLiteral("Please blink for 5 seconds ..."));
    _progressDialog.setCancelVisible(false);
    _progressDialog.setProgressText(false, QString());
    _progressDialog.setProgressValue(0);
    _progressDialog.show();
    onEOGTrainingUpdate();
}

// Slider value 0 means correction on. When training is not done, setValue(1) calls this slot again
// with 1, and that call emits setEOGCorrection(false).
void GUI::on_eogCorrectionSlider_valueChanged(int value)
{
    if (value == 0 && !_eogTrained) {
        emit newMessage(5, NotTrainedMessage);
        ui->eogCorrectionSlider->setValue(1);
        return;
    }
    qDebug() << "EOG Correction is now " << (value == 0 ? "ENABLED" : "DISABLED");
    emit setEOGCorrection(value == 0);
}

void GUI::on_recordEogCorrectionSlider_valueChanged(int value)
{
    if (value != 0) {
        emit setEOGCorrectionRecording(false);
        return;
    }
    if (!_eogTrained) {
        emit newMessage(5, NotTrainedMessage);
        // Setting the value back to 1 calls this slot again, and that call emits
        // setEOGCorrectionRecording(false).
        ui->recordEogCorrectionSlider->setValue(1);
        return;
    }
    if (ui->eogCorrectionSlider->value() == 1) {
        emit newMessage(5, QStringLiteral("EOG Correction Auto-enabled"));
        // This calls on_eogCorrectionSlider_valueChanged with 0, so setEOGCorrection(true) is
        // emitted before the recording signal.
        ui->eogCorrectionSlider->setValue(0);
    }
    emit setEOGCorrectionRecording(true);
}
