// Report files and scalp snapshots.
#include "gui.h"

void GUI::writeReport(SessionReport &) {}
void GUI::scalpDrawFinished() {}
QPixmap GUI::captureStimViewSnapshot(QOpenGLWidget *, QWidget *, bool) { return QPixmap(); }
QPixmap GUI::captureStimViewSnapshot(QGLWidget *, QWidget *, bool) { return QPixmap(); }
void GUI::writeOfflineResultFiles() {}
