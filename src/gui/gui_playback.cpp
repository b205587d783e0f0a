// Playback and navigation: start, stop, file sliders, paging and the keys.
#include "gui.h"

#include <QKeyEvent>

void GUI::on_btnStart_clicked() {}
void GUI::on_btnStop_clicked() {}
void GUI::latestSampleRead(int) {}
void GUI::setElapsedSeconds(int) {}
void GUI::setRemainingSeconds(int) {}
void GUI::on_sliderFile_valueChanged(int) {}
void GUI::on_sliderFile_2_valueChanged(int) {}
void GUI::on_sliderFile_sliderPressed() {}
void GUI::on_sliderFile_2_sliderPressed() {}
void GUI::on_sliderFile_sliderReleased() {}
void GUI::on_sliderFile_2_sliderReleased() {}
void GUI::on_btnPgUp_clicked() {}
void GUI::on_btnPgDown_clicked() {}
void GUI::on_btnRight_clicked() {}
void GUI::on_btnLeft_clicked() {}
void GUI::keyPressEvent(QKeyEvent *event) { QMainWindow::keyPressEvent(event); }
