// Channel selection, reference and montage, electrode labels and the head picture.
#include "gui.h"

void GUI::on_btnChanE1_clicked() { channelAddRemove(0); }
void GUI::on_btnChanE2_clicked() { channelAddRemove(1); }
void GUI::on_btnChanE3_clicked() { channelAddRemove(2); }
void GUI::on_btnChanE4_clicked() { channelAddRemove(3); }
void GUI::on_btnChanE5_clicked() { channelAddRemove(4); }
void GUI::on_btnChanE6_clicked() { channelAddRemove(5); }
void GUI::on_btnChanE7_clicked() { channelAddRemove(6); }
void GUI::on_btnChanE8_clicked() { channelAddRemove(7); }
void GUI::on_btnChanE9_clicked() { channelAddRemove(8); }
void GUI::on_btnChanE10_clicked() { channelAddRemove(9); }
void GUI::on_btnChanE11_clicked() { channelAddRemove(10); }
void GUI::on_btnChanE12_clicked() { channelAddRemove(11); }
void GUI::on_btnChanE13_clicked() { channelAddRemove(12); }
void GUI::on_btnChanE14_clicked() { channelAddRemove(13); }
void GUI::on_btnChanE15_clicked() { channelAddRemove(14); }
void GUI::on_btnChanE16_clicked() { channelAddRemove(15); }
void GUI::on_btnChanE17_clicked() { channelAddRemove(16); }
void GUI::on_btnChanE18_clicked() { channelAddRemove(17); }
void GUI::on_btnChanE19_clicked() { channelAddRemove(18); }
void GUI::on_btnChanE20_clicked() { channelAddRemove(19); }
void GUI::on_btnChanE21_clicked() { channelAddRemove(20); }
void GUI::on_btnChanE22_clicked() { channelAddRemove(21); }
void GUI::on_btnChanE23_clicked() { channelAddRemove(22); }
void GUI::on_btnChanE24_clicked() { channelAddRemove(23); }
void GUI::on_btnChanE25_clicked() { channelAddRemove(24); }
void GUI::on_btnChanE26_clicked() { channelAddRemove(25); }
void GUI::on_btnChanE27_clicked() { channelAddRemove(26); }
void GUI::on_btnChanE28_clicked() { channelAddRemove(27); }
void GUI::on_btnChanE29_clicked() { channelAddRemove(28); }
void GUI::on_btnChanE30_clicked() { channelAddRemove(29); }
void GUI::on_btnChanE31_clicked() { channelAddRemove(30); }
void GUI::on_btnChanE32_clicked() { channelAddRemove(31); }
void GUI::on_cbxSChan1_currentIndexChanged(QString) {}
void GUI::on_cbxSChan2_currentIndexChanged(QString) {}
void GUI::on_cbxSChan3_currentIndexChanged(QString) {}
void GUI::on_cbxSChan4_currentIndexChanged(QString) {}
void GUI::on_cbxSChan5_currentIndexChanged(QString) {}
void GUI::on_cbxSChan6_currentIndexChanged(QString) {}
void GUI::on_cbxSChan7_currentIndexChanged(QString) {}
void GUI::on_cbxSChan8_currentIndexChanged(QString) {}
void GUI::channelAddRemove(int) {}
void GUI::channelAddRemoveAdditional(int) {}
void GUI::on_btnChanADD_clicked() {}
void GUI::on_btnChanACCX_clicked() {}
void GUI::on_btnChanACCY_clicked() {}
void GUI::on_btnChanACCZ_clicked() {}
void GUI::on_comboRefChan_currentIndexChanged(int) {}
void GUI::on_comboRefChan_2_currentIndexChanged(int) {}
void GUI::updateElectrodeLabel(int, QString) {}
void GUI::on_autoscaleCh_clicked() {}
void GUI::on_invertPolaritySlider_valueChanged(int) {}
void GUI::setStyleBackground(QString &, QString) {}
void GUI::clearPositionLabels() {}
void GUI::markPosition(int, int, QString) {}
void GUI::markChannelPositions() {}
void GUI::markStimulationPosition(int, int, int) {}
