// Conversion, export and folder batch.
#include "gui.h"

#include <QCoreApplication>
#include <QThread>

void GUI::updateCorrectorTaskProgress(int) {}
void GUI::updateCorrectorTaskProgress(int, bool) {}
void GUI::setProcessDialogText(QString, bool) {}
void GUI::conversionFinished() {}
void GUI::processNextFileInFolder() {}
void GUI::outputCancel() { emit outputCancelled(); }
void GUI::on_btnExport_clicked() {}
void GUI::on_btnOpen_2_clicked() {}
QStringList GUI::getElectrodeLabels()
{
    QStringList labels;
    for (int i = 0; i < _numChannels && i < 32; ++i)
        labels.append(_channelLabels[i]);
    return labels;
}
bool GUI::isGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
