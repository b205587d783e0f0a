// Spectrum and spectrogram views.
#include "gui.h"

void GUI::PSDFinished(QVector<double>, double, int) {}
void GUI::setTimeSP(int) {}
void GUI::setTimeSpectrum(int) {}
void GUI::rePlotSpectrumChan(double) {}
void GUI::rePlotSpectrogramChan(double) {}
void GUI::on_checkSpectrogramAuto_stateChanged(int) {}
void GUI::on_comboChanSP_currentIndexChanged(int) {}
void GUI::on_comboCMapSP_currentIndexChanged(int) {}
void GUI::on_autoscaleChSP_clicked() {}
void GUI::on_autoscaleChSpectrum_clicked() {}
void GUI::on_comboChanSpectrum_currentIndexChanged(int) {}
void GUI::on_txtTimeSpectrum_returnPressed() {}
void GUI::on_txtTimeSpectrum_editingFinished() {}
void GUI::on_txtTimeSP_returnPressed() {}
void GUI::on_txtTimeSP_editingFinished() {}
void GUI::on_spinSpecHighLimit_valueChanged(double) {}
void GUI::on_spinSpecLowLimit_valueChanged(double) {}
void GUI::on_spinSpectrumLimit_valueChanged(double) {}
void GUI::on_checkSpectrumAuto_stateChanged(int) {}
void GUI::on_checkSpectrumAuto_clicked() {}
void GUI::on_cbFFTPSD_currentIndexChanged(int) {}
void GUI::setSpectrogramTimeWindow(int) {}
void GUI::syncChannelCombos(int) {}
