// Markers table and the plot markers met during playback.
#include "gui.h"

void GUI::setMarkers(QVector<QString>) {}
void GUI::initMarkers() {}
void GUI::onItemChanged(QTableWidgetItem *) {}
void GUI::on_tableMarkers_itemChanged(QTableWidgetItem *) {}
void GUI::onNewMarker(int, double) {}
void GUI::onNewMarker(int, QString) {}
void GUI::dropPlotMarkers() {}
