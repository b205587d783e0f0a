// Band-power features view.
#include "gui.h"

void GUI::PSDBandPower(QVector<double>, QVector<double>, QVector<double>, QVector<double>, QVector<double>,
                       QVector<double>, QVector<double>, QVector<double>, int, qlonglong) {}
void GUI::on_comboBoxFeatureWindow_currentIndexChanged(QString) {}
void GUI::on_comboBoxFeatureWindow_2_currentIndexChanged(int) {}
void GUI::on_comboBoxFeatureWindow_3_currentIndexChanged(int) {}
void GUI::on_comboBoxFeatureWindow_4_currentIndexChanged(int) {}
void GUI::on_comboBoxFeatureWindow_5_currentIndexChanged(int) {}
void GUI::on_cbBPF1_currentIndexChanged(int) {}
void GUI::on_cbBPF2_currentIndexChanged(int) {}
void GUI::on_cbBPF1_2_currentIndexChanged(int) {}
void GUI::on_cbBPF2_2_currentIndexChanged(int) {}
void GUI::on_spinB1fc1_valueChanged(double) {}
void GUI::on_spinB1fc2_valueChanged(double) {}
void GUI::on_spinB1fc1_2_valueChanged(double) {}
void GUI::on_spinB1fc2_2_valueChanged(double) {}
void GUI::calculateBPFB1B2() {}
void GUI::on_comboChanBPF_currentIndexChanged(int) {}
void GUI::on_txtTimeBPF_returnPressed() {}
void GUI::on_txtTimeBPF_editingFinished() {}
void GUI::setBandPowerTimeWindow(int) {}
void GUI::updateFeatureTitles() {}
