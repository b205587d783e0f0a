// Link statistics, the streaming-server box and the option setters and getters
// the controller calls while it loads or stores its preferences.
#include "gui.h"

#include "ui_gui.h"

#include "guiformat.h"

#include <QDebug>

// Shows the debug window if it is hidden and feeds it four plot series. EEGRate and EEGRate2 are
// then folded into running counts, sums, minima and maxima. These totals last across calls until
// onResetDebugInfo, so each label text GuiFormat builds covers every call since the last reset.
void GUI::onNewHistogramData(QVector<int> data, QVector<int> data3, QVector<qint64> dataMSecs, int EEGRate,
                             float EEGRate2, QVector<int> data2, int maxPacketsInPacket, int minPacketsInPacket,
                             int totalPacketsInPacket, int countPacketsInPacket, int countPacketLost,
                             QVector<qint64> dataProcessData)
{
    if (!_debugInfo.isVisible())
        _debugInfo.show();
    _debugInfo.updatePlotDebug(data);
    _debugInfo.updatePlotDebug2(data2);
    _debugInfo.updatePlotDebug3(data3, dataMSecs);
    // The fourth plot gets whatever piled up in _debugHistogramBuffer, and the buffer is then
    // emptied, so each call draws only what arrived since the previous one.
    _debugInfo.updatePlotDebug4(dataProcessData, _debugHistogramBuffer);
    _debugHistogramBuffer.clear();

    _eegRateCount += 1;
    _eegRateSum += EEGRate;
    // After a reset the minimum is 10000 and the maximum 0, so the first rate sets both: a first
    // EEGRate of 250 gives min 250 and max 250.
    _eegRateMin = qMin(_eegRateMin, EEGRate);
    _eegRateMax = qMax(_eegRateMax, EEGRate);
    _debugInfo.setLabelText(
        GuiFormat::burstLine(totalPacketsInPacket, countPacketsInPacket, maxPacketsInPacket, minPacketsInPacket));
    _debugInfo.setLabel2Text(GuiFormat::rateLine(EEGRate, _eegRateSum, _eegRateCount, _eegRateMax, _eegRateMin));

    _eegRate2Sum += EEGRate2;
    _eegRate2Count += 1.0f;
    _eegRate2Min = qMin(_eegRate2Min, EEGRate2);
    _eegRate2Max = qMax(_eegRate2Max, EEGRate2);
    _debugInfo.setLabel2v2Text(
        GuiFormat::rate2Line(EEGRate2, _eegRate2Sum, _eegRate2Count, _eegRate2Max, _eegRate2Min));
    // The loss line uses _eegRateCount, the number of calls counted above, not the float count of
    // the second rate.
    _debugInfo.setLabel3Text(GuiFormat::lossLine(countPacketLost, totalPacketsInPacket, _eegRateCount));
}

// Zeroes the sums, counts and maxima and seeds the minima at 10000, so the next sample sets both
// bounds. It then emits resetDebugInfo so that listeners restart too.
void GUI::onResetDebugInfo()
{
    _eegRateSum = 0;
    _eegRateCount = 0;
    _eegRateMax = 0;
    _eegRateMin = 10000;
    _eegRate2Sum = 0.0f;
    _eegRate2Count = 0.0f;
    _eegRate2Max = 0.0f;
    _eegRate2Min = 10000.0f;
    emit resetDebugInfo();
}

void GUI::onNewPacketLossData(int) {}

void GUI::setServerInfo(QString info)
{
    ui->serverIP->setText(info);
}

void GUI::setTCPClientsInfo(QList<QString> infoClients)
{
    // An empty list also zeroes the TCP bar and clears the client text. A non-empty list changes
    // only the text and leaves the bar as it is.
    if (infoClients.isEmpty()) {
        ui->pgbTCP->setValue(0);
        ui->clientIP->setText(QString());
        return;
    }
    ui->clientIP->setText(GuiFormat::clientsText(infoClients));
}

void GUI::updateTCPProgressBar(int value, bool clear)
{
    // GuiFormat derives the new bar value from the bar's current value, the value passed in and
    // the clear flag.
    ui->pgbTCP->setValue(GuiFormat::tcpProgressValue(ui->pgbTCP->value(), value, clear));
}

void GUI::setInputDirectory(QString directory)
{
    ui->lEInputFile->setPlainText(directory);
}

// The controller gets an empty string here whatever it passed to setOutputDirectory, which keeps
// nothing.
QString GUI::getOutputDirectory()
{
    return QString();
}

void GUI::setOutputDirectory(QString) {}
void GUI::setFileID(QString) {}
int GUI::getTimerDuration()
{
    return 0;
}
void GUI::setTimerDuration(int) {}
void GUI::setRecordAdditionalChannel(bool) {}
void GUI::setRecordToSDCard(bool) {}

// Only logged; no widget changes.
void GUI::onSDCardStatus(bool on)
{
    qDebug() << "GUI::onSDCardStatus" << on;
}

bool GUI::isCustomTriggerSyncCorrectionEnabled()
{
    return false;
}

void GUI::setTriggerSyncCorrectionEnabled(bool) {}
void GUI::setCustomTriggerSyncCorrectionValue(float) {}

float GUI::getCustomTriggerSyncCorrectionValue()
{
    return 0.0f;
}

void GUI::setLSLName(QString) {}
void GUI::setLSLName2(QString) {}
void GUI::setLSLTag(QString) {}
