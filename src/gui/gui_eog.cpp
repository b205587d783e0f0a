// EOG training and correction panel.
#include "gui.h"

void GUI::onGMCCoefficients(QVector<double>, QVector<double>) {}
void GUI::onEOGTrainingUpdate() {}
void GUI::on_btnStartTrainingEOG_clicked() {}
void GUI::on_eogCorrectionSlider_valueChanged(int) {}
void GUI::on_recordEogCorrectionSlider_valueChanged(int) {}
