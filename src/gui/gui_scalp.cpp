// Scalp maps.
#include "gui.h"

void GUI::onUpdateColorBarScalp() {}
void GUI::onModelLoaded() {}
void GUI::on_tabMonitoring_currentChanged(int) {}
void GUI::on_cbShowElectrodes_toggled(bool) {}
