// Time plot and auxiliary plot: samples into the plot buffers, curves, marker bars and the auxiliary switches.
#include "gui.h"

void GUI::initializeEEGGraphs(int) {}
void GUI::updateMicroVolts(int, int) {}
void GUI::newAccelerometerData(ChannelData) {}
void GUI::newAdditionalData(ChannelData) {}
void GUI::newMultipleAccelerometerData(QVector<ChannelData>) {}
void GUI::newMultipleAdditionalData(QVector<ChannelData>) {}
void GUI::onNewData(ChannelData) {}
void GUI::onMultipleNewData(QVector<ChannelData>, int) {}
void GUI::onNewAdditionalData(ChannelData) {}
void GUI::plotReady(QVector<double>, QVector<double>, int, int, int) {}
void GUI::plotAdditionalReady(QVector<double>, QVector<double>, int, int) {}
void GUI::rePlotEEG(double) {}
void GUI::rePlotAdditional(int, double) {}
void GUI::setColor(int, QColor) {}
void GUI::on_additionalChannelSlider_valueChanged(int) {}
void GUI::on_recordAdditionalChannelSlider_valueChanged(int value) { emit recordAdditionalChannelSlider_valueChanged(value); }
void GUI::on_lblMACAdditional_textChanged() {}
void GUI::on_accelerometerSlider_valueChanged(int) {}
void GUI::on_recordAccelerometerSlider_valueChanged(int value) { emit recordAccelerometerSlider_valueChanged(value); }
void GUI::setAdditionalChannel(bool) {}
void GUI::setAccelerometer(bool) {}
void GUI::hideAdditionalChannelSettings() {}
void GUI::hideAccelerometerSettings() {}
void GUI::hideNotchFilterSettings() {}
QString GUI::getMACAdditionalChannel() { return QStringLiteral("VeyraOffline"); }
void GUI::drawPlotMarkers() {}
void GUI::cleanAllPlots() {}
