// Device panel: device set-up, the link indicator and the device notices.
#include "gui.h"

void GUI::onNewDeviceConnected(int, int) {}
void GUI::freezeOnBluetoothSettings(bool) {}
void GUI::setBluetoothDeviceInfo(QStringList) {}
void GUI::setBluetoothDevice(QString) {}
void GUI::onDeviceON(bool) {}
void GUI::startEEGRecording(bool, bool, bool) {}
void GUI::stopEEGRecording() {}
void GUI::setLedOnStreaming(bool) {}
void GUI::onSetDefaultFileID(QString) {}
void GUI::onKeloraOFF()
{
    emit newMessage(5, QStringLiteral("Kelora is not responding, please check if the device is switched on, that it is "
                                      "in range and that the battery is charged. Check the green/red light next "
                                      "to'Kelora Box' in the GUI for the status."));
}
void GUI::startBlinking() {}
void GUI::stopBlinking() {}
void GUI::continueBlinking() {}
void GUI::startBlinkingAll() {}
void GUI::setRecordAccelerometer(bool) {}
