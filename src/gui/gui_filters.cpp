// Visualisation filter panel: cut-off bars, band presets, on/off, default band and the sliding panels.
#include "gui.h"

void GUI::updateFilterButtons(double, double) {}
void GUI::on_UpperFrecScrollBar_valueChanged(int) {}
void GUI::on_LowerFrecScrollBar_valueChanged(int) {}
void GUI::on_UpperFrecScrollBar_sliderReleased() {}
void GUI::on_UpperFrecScrollBar_2_sliderReleased() {}
void GUI::on_LowerFrecScrollBar_sliderReleased() {}
void GUI::on_LowerFrecScrollBar_2_sliderReleased() {}
void GUI::on_UpperFrecScrollBar_2_valueChanged(int) {}
void GUI::on_LowerFrecScrollBar_2_valueChanged(int) {}
void GUI::on_btnDelta_clicked() {}
void GUI::on_btnDelta_3_clicked() {}
void GUI::on_btnTheta_clicked() {}
void GUI::on_btnTheta_2_clicked() {}
void GUI::on_btnAlpha_clicked() {}
void GUI::on_btnAlpha_2_clicked() {}
void GUI::on_btnBeta_clicked() {}
void GUI::on_btnBeta_2_clicked() {}
void GUI::on_btnGamma_clicked() {}
void GUI::on_btnGamma_2_clicked() {}
void GUI::on_btnDefault_clicked() {}
void GUI::on_btnDefault_2_clicked() {}
void GUI::on_btnFilterEnable_clicked() {}
void GUI::on_btnFilterEnable_2_clicked() {}
void GUI::on_btnDelta_2_clicked() {}
void GUI::on_btnDelta_4_clicked() {}
void GUI::moveVisualizationFiltersTabUpwards() {}
void GUI::moveVisualizationFiltersTabDownwards() {}
void GUI::on_doubleSpinBoxDefFilterLow_valueChanged(double) {}
void GUI::on_doubleSpinBoxDefFilterUp_valueChanged(double) {}
void GUI::on_noiseFilterSlider_valueChanged(int value) { emit noiseFilterSlider_valueChanged(value); }
void GUI::setVisFilterFc1(double) {}
void GUI::setVisFilterFc2(double) {}
void GUI::updateVisFiltersE(bool) {}
void GUI::setDefaultFilter(double, double) {}
void GUI::setInvertPolarity(bool) {}
void GUI::setNoiseFilter(int) {}
void GUI::setNoiseFilterRecording(bool) {}
void GUI::setMarkersOnTCP(bool) {}
void GUI::setTimestampsOnTCP(bool) {}
void GUI::updateVisualizationFilter() {}
