// Opening a recording: the Open button, drops and the set-up after the reader has opened a file.
#include "gui.h"

#include <QDropEvent>

void GUI::on_btnOpen_clicked() {}
void GUI::dragEnterEvent(QDragEnterEvent *event) { QMainWindow::dragEnterEvent(event); }
void GUI::dragMoveEvent(QDragMoveEvent *event) { QMainWindow::dragMoveEvent(event); }
void GUI::dropEvent(QDropEvent *event) { QMainWindow::dropEvent(event); }
void GUI::openSDFileorEasyFile() {}
void GUI::onNewFileOpen(int, int, bool, bool, int) {}
void GUI::onEEGUnits(QString EEGUnits) { _eegUnits = EEGUnits; }
void GUI::correctKelora32Info(QString) {}
