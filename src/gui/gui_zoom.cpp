// Zoom and time scale: held zoom buttons and the time-scale box.
#include "gui.h"

void GUI::on_zoomInXT_pressed() {}
void GUI::on_zoomInXT_released() {}
void GUI::on_zoomOutXT_pressed() {}
void GUI::on_zoomOutXT_released() {}
void GUI::on_zoomInYT_pressed() {}
void GUI::on_zoomInYT_released() {}
void GUI::on_zoomOutYT_pressed() {}
void GUI::on_zoomOutYT_released() {}
void GUI::whileZoomOutYTPressed() {}
void GUI::whileZoomInYTPressed() {}
void GUI::on_zoomOutYChSP_pressed() {}
void GUI::on_zoomOutYChSP_released() {}
void GUI::whileZoomOutYChSPPressed() {}
void GUI::on_zoomInYChSP_pressed() {}
void GUI::on_zoomInYChSP_released() {}
void GUI::whileZoomInYChSPPressed() {}
void GUI::on_zoomOutXSP_pressed() {}
void GUI::on_zoomOutXSP_released() {}
void GUI::on_zoomInXSP_pressed() {}
void GUI::on_zoomInXSP_released() {}
void GUI::on_zoomInXSpectrum_pressed() {}
void GUI::on_zoomInXSpectrum_released() {}
void GUI::on_zoomOutXSpectrum_pressed() {}
void GUI::on_zoomOutXSpectrum_released() {}
void GUI::whileZoomXPressed() {}
void GUI::on_zoomInYChSpectrum_pressed() {}
void GUI::on_zoomInYChSpectrum_released() {}
void GUI::whileZoomInYChSpectrumPressed() {}
void GUI::on_zoomOutYChSpectrum_pressed() {}
void GUI::on_zoomOutYChSpectrum_released() {}
void GUI::whileZoomOutYChSpectrumPressed() {}
void GUI::on_zoomInXBPF_pressed() {}
void GUI::on_zoomInXBPF_released() {}
void GUI::on_zoomOutXBPF_pressed() {}
void GUI::on_zoomOutXBPF_released() {}
void GUI::on_txtTimeD_editingFinished() {}
void GUI::updateEEGTimeScale(int) {}
void GUI::refreshTimeWindow() {}
int GUI::getDisplayDuration() { return _displayDuration; }
void GUI::setDisplayDuration(int seconds) { _displayDuration = seconds; }
