// Offline report generation: the copied span, the engine's run and the collected results.
#include "gui.h"

void GUI::on_btnGenerateReport_clicked() {}
void GUI::onReducedFileFinished(QString, int, bool, bool) {}
void GUI::onOfflineProcessingFinished(bool) {}
void GUI::generateOfflineReport() {}
void GUI::updateOfflineReportProgress(int, int, QString) {}
void GUI::cancelOfflineReport() {}
void GUI::updateOfflineReportAverageFFT(QVector<QVector<double> >, QVector<double>, QVector<double>) {}
void GUI::updateOfflineReportAverageBP(QVector<QVector<double> >, QVector<QVector<double> >, QVector<double>) {}
void GUI::updateOfflineReportRawEEG(QVector<QVector<double> >, int) {}
void GUI::updateOfflineReportFilteredEEG(QVector<QVector<double> >, int) {}
void GUI::updateOfflineReportEOGCorrEEG(QVector<QVector<double> >, int) {}
void GUI::clearOfflineReportData() {}
