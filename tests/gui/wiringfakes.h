/*
 * Four independent QObject classes declare the signals the main window listens to, as bare
 * declarations, and the slots the window's signals are joined to, as empty inline bodies. Q_OBJECT
 * makes moc generate each signal body and the meta-object that connect needs, so moc must process
 * this header like any other Qt class header. A test can emit a fake's signal to drive the window.
 * Every slot does nothing, and the classes keep no state and need no order of calls.
 */
#pragma once
// Stand-ins for the controller, the stimulation sequencer, the device link and the
// remote-control server: only the signals and slots that the controller's wiring
// joins to the main window, with the signatures the wiring names.

#include "recording/channeldata.h"
#include "stimulation/protocolsessionconfiguration.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class FakeManager : public QObject
{
    Q_OBJECT
signals:
    void DeviceIsON(bool);
    void serverInfoAvailable(QString);
    void elapsedSeconds(int);
    void remainingSeconds(int);
    void newMessage(int, QString);
    void setLedOnStreaming(bool);
    void isBusy(bool);
    void sdCardStatus(bool);
    void initializeEEGGraphs(int);
    // Twelve parameters in a fixed order. A receiver must take the same types in the same
    // positions, though it may drop trailing ones, or the connection does not form.
    void newHistogramData(QVector<int>, QVector<int>, QVector<qint64>, int, float, QVector<int>, int, int, int, int,
                          int, QVector<qint64>);
    void fileOpenFinished(int, int, bool, bool, int);
    void conversionFinished();
    void newMarker(int, QString);
    void applicationHasDefaultDevice(bool);
    void newBluetoothDeviceInfo(QStringList);
    void stimulationStateLabel(QString);
    void impedanceCheckingStopped();
    void startEEGRecordingFromManager(bool, bool, bool);
    void newDeviceConnected(int, int);
    void showGUI();
    void stopEEGRecordingFromManager(bool);

public slots:
    // Every slot body is empty, so a signal from the window reaches it without side effects. Only
    // the signature matters for the connection to form.
    void timeEdit_editingFinished(int) {}
    void btnBrowse_clicked() {}
    void edfSlider_valueChanged(int) {}
    void easySlider_valueChanged(int) {}
    void EEGTimeScale_valueChanged(int) {}
    void zvdfSlider_valueChanged(int) {}
    void stimSlider_valueChanged(int) {}
    void invertPolaritySliderChanged(int) {}
    void noiseFilterSliderChanged(int) {}
    void noiseFilterRecordingSliderChanged(int) {}
    void doubleBlindChanged(bool) {}
    void doubleBlindPasswordChanged(QString) {}
    void onNewGuiSizePos(bool, int, int, int, int) {}
    void onNewGuiGeometry(QByteArray, QByteArray) {}
    void spinBoxDefFilterLower_valueChanged(double) {}
    void spinBoxDefFilterUpper_valueChanged(double) {}
    void hpf_valueChanged(int, int) {}
    void zoomX_clicked() {}
    void autoscaleChannel_clicked(int, bool) {}
    void onScanBluetooth(qint64) {}
    void onProgressDialogCancelled() {}
    void onResetDebugInfo() {}
    void updateVisFilterCoeff(double, double) {}
    void updateFilterCoeff(double, double) {}
    void onTabWidgetCurrentChanged(int) {}
    void onComboChanSpectrumIndexChanged(int) {}
    void visualizationFiltersEnable(bool) {}
    void onNewKeyPressEvent(QString) {}
    void stopStimulation() {}
    void onNewBluetoothDeviceSelected(QString) {}
    void onCloseCurrentDevice() {}
    void onPauseMonitorThread() {}
    void onResumeMonitorThread() {}
    void convertToKelora8() {}
    void onStopManager(bool) {}
    void electrodeLabelChanged(int, QString) {}
    void onModifiedMarker(int, QString) {}
    void onSetEOGCorrection(bool) {}
    void onSetEOGCorrectionDuration(int) {}
    void on_fileID_changed(QString) {}
    // The configuration is taken by value, which is why the protocol-session header is included
    // above.
    void updateRegisterAdvcTableFromGUI(ProtocolSessionConfiguration) {}
};

class FakeProtocolManager : public QObject
{
    Q_OBJECT
signals:
    void newMessage(int, QString);
    void stimulationStatus(int, int);
    void stimulationStateLabel(QString);
    void currentElectrodeCheckedLabel(QString);
    void reportImpedanceTest(int, int, float, float, qulonglong);
    void reportStimulationStarted();
    void reportStimulationFinished(uchar);

public slots:
    void startStimulationProtocol(int, int, int, int, int, int) {}
    void resumeStimulationProtocol(int) {}
    void onManualImpedanceCheckRequest(QVector<bool>) {}
    void onStopManualImpedanceCheckRequest() {}
    void abortCurrentStimulationProtocol() {}
};

class FakeDeviceManager : public QObject
{
    Q_OBJECT
signals:
    // ChannelData travels by value, which is why its header is included above.
    void newAccelerometerData(ChannelData);
    void reportBatteryLevel(int);
    void startBlinking();
    void stopBlinking();
    void newPacketLossOverflowData(float, float);
};

// Only two signals: this fake gives the window a sender for them and no receivers.
class FakeRemoteServer : public QObject
{
    Q_OBJECT
signals:
    void stimulationStateLabel(QString);
    void startManualCheckImpedance(bool);
};
