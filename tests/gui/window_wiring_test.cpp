// The window's interface as the controller's wiring sees it: the signal list in
// its order, the slot count, and every connection of the wiring made by signature
// with the landed components and small stand-ins for the rest.
#include "windowtesthelpers.h"
#include "wiringfakes.h"

#include "processing/bandpowerextraction.h"
#include "processing/firfilter.h"
#include "processing/gmcturbo.h"
#include "processing/movementdetector.h"
#include "processing/offlineprocessing.h"
#include "processing/prefilter.h"
#include "network/tcpserver.h"
#include "recording/edffilter.h"
#include "recording/edfwriter.h"
#include "recording/filereader.h"
#include "recording/filewriter.h"

#include <QMetaMethod>
#include <QTemporaryDir>

#include <map>

namespace
{
// The window's signals in declaration order, as the wiring names them.
const char *const WindowSignals[] = {
    "requestCreateTemporaryFile(int,int)",
    "requestDeleteTemporaryFile()",
    "requestOfflineParametersUpdate(IOfflineProcessing::Parameterization)",
    "requestOfflineProcessing(QString,int,bool)",
    "requestCancelOfflineProcessing()",
    "requestOfflineProcessingData(uint)",
    "requestOfflineProcessingFFTResult()",
    "requestOfflineProcessingBPResult()",
    "requestOfflineProcessingRawEEG()",
    "requestOfflineProcessingFilteredEEG()",
    "requestOfflineProcessingEOGCorrEEG()",
    "offlineProcessingClearData()",
    "setVEOGIndex(int)",
    "setHEOGIndex(int)",
    "startEOGTraining()",
    "setEOGCorrection(bool)",
    "setEOGCorrectionRecording(bool)",
    "onBand1Idx(int)",
    "onBand2Idx(int)",
    "setCustomB1fc(double,double)",
    "setCustomB2fc(double,double)",
    "protocolTemplateLoaded(bool)",
    "readEEGNotes()",
    "setStimulating(bool)",
    "setEEGOnlyMode(bool)",
    "setSpecReferenceChannel(int)",
    "electrodeLabelChanged(int,QString)",
    "requestManImpedanceCheck(QVector<bool>)",
    "stopManImpedanceCheck()",
    "startStimulationProtocol(int,int,int,int,int,int)",
    "abortCurrentStimulationProtocol()",
    "deviceNameChanged(QString)",
    "scanBluetoothPressed(qlonglong)",
    "newBluetoothDeviceSelected(QString)",
    "removeBluetoothDevice(QString)",
    "newMessage(int,QString)",
    "changeSignalStatus(int,QColor)",
    "channelSlider_sliderReleased(int)",
    "txtTime_returnPressed()",
    "timeEdit_editingFinished(int)",
    "btnBrowse_clicked()",
    "btnBrowseOffline_clicked(QString,bool,bool)",
    "exportToFile(QString)",
    "exportToEDF(QString,QString)",
    "setFileReaderDisplayedTime(int)",
    "fileID_changed()",
    "btnStartRec_clicked(bool,bool,bool)",
    "btnStopRec_clicked()",
    "edfSlider_valueChanged(int)",
    "zvdfSlider_valueChanged(int)",
    "stimSlider_valueChanged(int)",
    "easySlider_valueChanged(int)",
    "EEGTimeScale_valueChanged(int)",
    "hpf_valueChanged(int,int)",
    "visualizationFiltersEnable(bool)",
    "zoomY_clicked(int)",
    "zoomX_clicked()",
    "autoscaleChannel_clicked(int,bool)",
    "btnStop_clicked()",
    "btnStart_clicked(bool)",
    "additionalChannelSlider_valueChanged(int)",
    "recordAdditionalChannelSlider_valueChanged(int)",
    "noiseFilterSlider_valueChanged(int)",
    "noiseFilterRecordingSlider_valueChanged(int)",
    "accelerometerSlider_valueChanged(int)",
    "recordAccelerometerSlider_valueChanged(int)",
    "MACAdditionalChannel_valueChanged(QString)",
    "FilterFreq_changed(double,double)",
    "FilterVisFreq_changed(double,double)",
    "outputCancelled()",
    "calibrationProblem(int,bool)",
    "keloraOFF()",
    "stopStimulation()",
    "invertPolaritySliderChanged(int)",
    "spinBoxDefFilterLow_valueChanged(double)",
    "spinBoxDefFilterUp_valueChanged(double)",
    "doChangeStatus(int,int)",
    "addMarker()",
    "deleteMarker(int)",
    "modifiedMarker(int,int,QString)",
    "newKeyPressEvent(QKeySequence)",
    "updatedElectrodeLabel(int,QString)",
    "setVEOGChannel(int)",
    "setHEOGChannel(int)",
    "pauseManager()",
    "resumeManager()",
    "closeCurrentDevice()",
    "newGuiSizePos(bool,int,int,int,int)",
    "newGuiGeometry(QByteArray,QByteArray)",
    "resetDebugInfo()",
    "stopManager(bool)",
    "onWindowChanged(int)",
    "onShiftChanged(int)",
    "newFileOpen(int)",
    "sliderFile_valueChanged(int)",
    "goToSecond(int,int)",
    "startReadingLoop()",
    "stopReadingLoop()",
    "comboChanSpectrumIndexChanged(int)",
    "tabWidgetCurrentChanged(int)",
    "CustomTriggerSyncCorrectionEnabled(bool)",
    "CustomTriggerSyncCorrectionEdited()",
    "SDCardSlider_valueChanged(int)",
    "doubleBlind_valueChanged(bool)",
    "doubleBlindPassword_valueChanged(QString)",
    "btnStart_clicked(bool,bool)",
    "onSetCurrentFileID(QString)",
    "onNewPacketLossOverflowData(float,float)",
    "newKeyPressEvent(QString)",
    "resumeStimulationProtocol(int)",
    "convertToKelora8()",
    "movementLowerThreshold(double)",
    "movementUpperThreshold(double)",
    "checkRegisterAdvcTableUpdatedFromGUI()",
    "registerAdvcTableNeedsUpdate()",
    "modifiedMarker(int,QString)",
    "LSLNameEdited()",
    "LSLTagEdited()",
    "setEOG1Channel(int)",
    "setEOG2Channel(int)",
    "setEOGCorrectionDuration(int)",
    "onSetEOGCorrectionRecording(bool)",
    "setEOGTrainingTime(int)",
    "setHighAmpArtifactThres(double)",
};

// One connection of the wiring: sender role and signal, receiver role and slot
// (a receiver signal where marked), and whether Qt can make it.
struct Wire
{
    // Role name of the emitting object. It must be a key of the roles map in
    // EveryConnectionByItsSignature, because roles.at throws std::out_of_range for an unknown
    // name.
    const char *sender;
    // Signal signature without a code prefix. The test adds "2" before connecting, as Qt's
    // SIGNAL() macro does, so the table holds only the plain signature.
    const char *signal;
    const char *receiver;
    // Receiving member, given the "1" prefix of Qt's SLOT() macro before connecting. The last row
    // of the table shows that a receiver signal given that prefix is refused.
    const char *slot;
    // Expected result of QObject::connect. A mismatch in either direction fails the test, so a
    // connection that starts or stops working needs its row changed too. The eight false rows make
    // up the refusal count checked after the loop.
    bool made;
};

// The window's own connections and the controller's, both directions. Roles:
// gui, manager, reader, visFir (display filter), preFilter, bpe (band power),
// offline, gmc (EOG regression), writer, movement, tcp, edfWriter, edfFilter,
// protocol (sequencer), device, remote.
const Wire Wiring[] = {
    // Window to components.
    {"gui", "requestCreateTemporaryFile(int,int)", "reader", "createTemporaryFile(int,int)", true},
    {"gui", "requestDeleteTemporaryFile()", "reader", "deleteTemporaryFile()", true},
    {"gui", "requestOfflineParametersUpdate(IOfflineProcessing::Parameterization)", "offline",
     "onUpdateParameterization(IOfflineProcessing::Parameterization)", true},
    {"gui", "requestOfflineProcessing(QString,int,bool)", "offline", "onOfflineProcessingRequest(QString,int,bool)",
     true},
    {"gui", "requestCancelOfflineProcessing()", "offline", "abortProcess()", true},
    {"gui", "requestOfflineProcessingData(uint)", "offline", "onDataRequest(uint)", true},
    {"gui", "requestOfflineProcessingFFTResult()", "offline", "onAvgFFTRequest()", true},
    {"gui", "requestOfflineProcessingBPResult()", "offline", "onBandPowerRequest()", true},
    {"gui", "requestOfflineProcessingRawEEG()", "offline", "onRawEEGRequest()", true},
    {"gui", "requestOfflineProcessingFilteredEEG()", "offline", "onFilteredEEGRequest()", true},
    {"gui", "requestOfflineProcessingEOGCorrEEG()", "offline", "onEOGCorrectedEEGRequest()", true},
    {"gui", "offlineProcessingClearData()", "offline", "onClearData()", true},
    {"gui", "startEOGTraining()", "gmc", "onStartEOGTraining()", true},
    {"gui", "setEOGCorrection(bool)", "preFilter", "onSetEOGCorrection(bool)", true},
    {"gui", "setEOGCorrection(bool)", "manager", "onSetEOGCorrection(bool)", true},
    {"gui", "onBand1Idx(int)", "bpe", "onBand1Idx(int)", true},
    {"gui", "onBand2Idx(int)", "bpe", "onBand2Idx(int)", true},
    {"gui", "setCustomB1fc(double,double)", "bpe", "setCustomB1fc(double,double)", true},
    {"gui", "setCustomB2fc(double,double)", "bpe", "setCustomB2fc(double,double)", true},
    {"gui", "setStimulating(bool)", "writer", "setStimulating(bool)", true},
    {"gui", "setSpecReferenceChannel(int)", "preFilter", "onNewReferenceChannel(int)", true},
    {"gui", "electrodeLabelChanged(int,QString)", "manager", "electrodeLabelChanged(int,QString)", true},
    {"gui", "requestManImpedanceCheck(QVector<bool>)", "protocol", "onManualImpedanceCheckRequest(QVector<bool>)",
     true},
    {"gui", "stopManImpedanceCheck()", "protocol", "onStopManualImpedanceCheckRequest()", true},
    {"gui", "startStimulationProtocol(int,int,int,int,int,int)", "protocol",
     "startStimulationProtocol(int,int,int,int,int,int)", true},
    {"gui", "abortCurrentStimulationProtocol()", "protocol", "abortCurrentStimulationProtocol()", true},
    {"gui", "scanBluetoothPressed(qint64)", "manager", "onScanBluetooth(qint64)", true},
    {"gui", "newBluetoothDeviceSelected(QString)", "manager", "onNewBluetoothDeviceSelected(QString)", true},
    {"gui", "newMessage(int,QString)", "gui", "showMessage(int,QString)", true},
    {"gui", "changeSignalStatus(int,QColor)", "gui", "setColor(int,QColor)", true},
    {"gui", "timeEdit_editingFinished(int)", "manager", "timeEdit_editingFinished(int)", true},
    {"gui", "btnBrowse_clicked()", "manager", "btnBrowse_clicked()", true},
    {"gui", "btnBrowseOffline_clicked(QString,bool,bool)", "reader", "startOpening(QString,bool,bool)", true},
    {"gui", "exportToFile(QString)", "reader", "exportToFile(QString)", true},
    {"gui", "exportToEDF(QString,QString)", "reader", "onExportToEDF(QString,QString)", true},
    {"gui", "setFileReaderDisplayedTime(int)", "reader", "setDisplayedTime(int)", true},
    {"gui", "edfSlider_valueChanged(int)", "manager", "edfSlider_valueChanged(int)", true},
    {"gui", "zvdfSlider_valueChanged(int)", "manager", "zvdfSlider_valueChanged(int)", true},
    {"gui", "stimSlider_valueChanged(int)", "manager", "stimSlider_valueChanged(int)", true},
    {"gui", "easySlider_valueChanged(int)", "manager", "easySlider_valueChanged(int)", true},
    {"gui", "EEGTimeScale_valueChanged(int)", "manager", "EEGTimeScale_valueChanged(int)", true},
    {"gui", "hpf_valueChanged(int,int)", "manager", "hpf_valueChanged(int,int)", true},
    {"gui", "visualizationFiltersEnable(bool)", "manager", "visualizationFiltersEnable(bool)", true},
    {"gui", "zoomX_clicked()", "manager", "zoomX_clicked()", true},
    {"gui", "autoscaleChannel_clicked(int,bool)", "manager", "autoscaleChannel_clicked(int,bool)", true},
    {"gui", "additionalChannelSlider_valueChanged(int)", "reader", "setIsAdditionalVisible(int)", true},
    {"gui", "noiseFilterSlider_valueChanged(int)", "manager", "noiseFilterSliderChanged(int)", true},
    {"gui", "noiseFilterRecordingSlider_valueChanged(int)", "manager", "noiseFilterRecordingSliderChanged(int)", true},
    {"gui", "accelerometerSlider_valueChanged(int)", "reader", "setIsAccelerometerVisible(int)", true},
    {"gui", "FilterFreq_changed(double,double)", "manager", "updateFilterCoeff(double,double)", true},
    {"gui", "FilterVisFreq_changed(double,double)", "manager", "updateVisFilterCoeff(double,double)", true},
    {"gui", "outputCancelled()", "manager", "onProgressDialogCancelled()", true},
    {"gui", "keloraOFF()", "gui", "onKeloraOFF()", true},
    {"gui", "stopStimulation()", "manager", "stopStimulation()", true},
    {"gui", "invertPolaritySliderChanged(int)", "manager", "invertPolaritySliderChanged(int)", true},
    {"gui", "invertPolaritySliderChanged(int)", "preFilter", "invertPolaritySliderChanged(int)", true},
    {"gui", "spinBoxDefFilterLow_valueChanged(double)", "manager", "spinBoxDefFilterLower_valueChanged(double)", true},
    {"gui", "spinBoxDefFilterUp_valueChanged(double)", "manager", "spinBoxDefFilterUpper_valueChanged(double)", true},
    {"gui", "updatedElectrodeLabel(int,QString)", "preFilter", "onUpdatedElectrodeLabel(int,QString)", true},
    {"gui", "pauseManager()", "manager", "onPauseMonitorThread()", true},
    {"gui", "resumeManager()", "manager", "onResumeMonitorThread()", true},
    {"gui", "closeCurrentDevice()", "manager", "onCloseCurrentDevice()", true},
    {"gui", "newGuiSizePos(bool,int,int,int,int)", "manager", "onNewGuiSizePos(bool,int,int,int,int)", true},
    {"gui", "newGuiGeometry(QByteArray,QByteArray)", "manager", "onNewGuiGeometry(QByteArray,QByteArray)", true},
    {"gui", "resetDebugInfo()", "manager", "onResetDebugInfo()", true},
    {"gui", "stopManager(bool)", "manager", "onStopManager(bool)", true},
    {"gui", "onWindowChanged(int)", "bpe", "setCalculationWindow(int)", true},
    {"gui", "onShiftChanged(int)", "bpe", "setShift(int)", true},
    {"gui", "goToSecond(int,int)", "reader", "goToSecond(int,int)", true},
    {"gui", "startReadingLoop()", "reader", "startReadingLoop()", true},
    {"gui", "stopReadingLoop()", "reader", "stopReadingLoop()", true},
    {"gui", "comboChanSpectrumIndexChanged(int)", "manager", "onComboChanSpectrumIndexChanged(int)", true},
    {"gui", "tabWidgetCurrentChanged(int)", "manager", "onTabWidgetCurrentChanged(int)", true},
    {"gui", "doubleBlind_valueChanged(bool)", "manager", "doubleBlindChanged(bool)", true},
    {"gui", "doubleBlindPassword_valueChanged(QString)", "manager", "doubleBlindPasswordChanged(QString)", true},
    {"gui", "newKeyPressEvent(QString)", "manager", "onNewKeyPressEvent(QString)", true},
    {"gui", "resumeStimulationProtocol(int)", "protocol", "resumeStimulationProtocol(int)", true},
    {"gui", "convertToKelora8()", "manager", "convertToKelora8()", true},
    {"gui", "movementLowerThreshold(double)", "movement", "setLThreshold(double)", true},
    {"gui", "movementUpperThreshold(double)", "movement", "setUThreshold(double)", true},
    {"gui", "modifiedMarker(int,QString)", "manager", "onModifiedMarker(int,QString)", true},
    {"gui", "setEOG1Channel(int)", "gmc", "setEOG1Channel(int)", true},
    {"gui", "setEOG2Channel(int)", "gmc", "setEOG2Channel(int)", true},
    {"gui", "setEOGCorrectionDuration(int)", "manager", "onSetEOGCorrectionDuration(int)", true},
    {"gui", "setEOGTrainingTime(int)", "gmc", "setEOGTrainingDuration(int)", true},
    // Named by the controller, not made: the window declares the signal without
    // arguments, or the controller has no such slot.
    {"gui", "fileID_changed(QString)", "manager", "on_fileID_changed(QString)", false},
    {"gui", "registerAdvcTableNeedsUpdate(ProtocolSessionConfiguration)", "manager",
     "updateRegisterAdvcTableFromGUI(ProtocolSessionConfiguration)", false},
    {"gui", "zoomY_clicked(int)", "manager", "zoomY_clicked(int)", false},

    // Components to the window.
    {"manager", "DeviceIsON(bool)", "gui", "onDeviceON(bool)", true},
    {"manager", "serverInfoAvailable(QString)", "gui", "setServerInfo(QString)", true},
    {"manager", "elapsedSeconds(int)", "gui", "setElapsedSeconds(int)", true},
    {"manager", "remainingSeconds(int)", "gui", "setRemainingSeconds(int)", true},
    {"manager", "newMessage(int,QString)", "gui", "showMessage(int,QString)", true},
    {"protocol", "newMessage(int,QString)", "gui", "showMessage(int,QString)", true},
    {"manager", "setLedOnStreaming(bool)", "gui", "setLedOnStreaming(bool)", true},
    {"manager", "isBusy(bool)", "gui", "setBusy(bool)", true},
    {"tcp", "newDataSentToClients()", "gui", "updateTCPProgressBar()", true},
    {"tcp", "clientListChanged(QList<QString>)", "gui", "setTCPClientsInfo(QList<QString>)", true},
    {"edfWriter", "progress(int)", "gui", "updateCorrectorTaskProgress(int)", true},
    {"edfWriter", "progress(int,bool)", "gui", "updateCorrectorTaskProgress(int,bool)", true},
    {"edfFilter", "progress(int)", "gui", "updateCorrectorTaskProgress(int)", true},
    {"manager", "sdCardStatus(bool)", "gui", "onSDCardStatus(bool)", true},
    {"manager", "initializeEEGGraphs(int)", "gui", "initializeEEGGraphs(int)", true},
    {"manager",
     "newHistogramData(QVector<int>,QVector<int>,QVector<qint64>,int,float,QVector<int>,int,int,int,int,int,"
     "QVector<qint64>)",
     "gui",
     "onNewHistogramData(QVector<int>,QVector<int>,QVector<qint64>,int,float,QVector<int>,int,int,int,int,int,"
     "QVector<qint64>)",
     true},
    {"reader", "latestSampleRead(int)", "gui", "latestSampleRead(int)", true},
    {"reader", "openSDFileorEasyFile()", "gui", "openSDFileorEasyFile()", true},
    {"visFir", "newMultipleProcessedData(QVector<ChannelData>,int)", "gui", "onMultipleNewData(QVector<ChannelData>,int)",
     true},
    {"reader", "eofReached()", "gui", "on_btnStop_clicked()", true},
    {"reader", "reducedFileFinished(QString,int,bool,bool)", "gui", "onReducedFileFinished(QString,int,bool,bool)",
     true},
    {"offline", "processingFinished(bool)", "gui", "onOfflineProcessingFinished(bool)", true},
    {"offline", "calculatedAverageFFT(QVector<QVector<double> >,QVector<double>,QVector<double>)", "gui",
     "updateOfflineReportAverageFFT(QVector<QVector<double> >,QVector<double>,QVector<double>)", true},
    {"offline", "calculatedBandPower(QVector<QVector<double> >,QVector<QVector<double> >,QVector<double>)", "gui",
     "updateOfflineReportAverageBP(QVector<QVector<double> >,QVector<QVector<double> >,QVector<double>)", true},
    {"offline", "rawEEG(QVector<QVector<double> >,int)", "gui", "updateOfflineReportRawEEG(QVector<QVector<double> >,int)",
     true},
    {"offline", "filteredEEG(QVector<QVector<double> >,int)", "gui",
     "updateOfflineReportFilteredEEG(QVector<QVector<double> >,int)", true},
    {"offline", "eogCorrectedEEG(QVector<QVector<double> >,int)", "gui",
     "updateOfflineReportEOGCorrEEG(QVector<QVector<double> >,int)", true},
    {"offline", "processProgress(int,int,QString)", "gui", "updateOfflineReportProgress(int,int,QString)", true},
    {"manager", "fileOpenFinished(int,int,bool,bool,int)", "gui", "onNewFileOpen(int,int,bool,bool,int)", true},
    {"reader", "updateElectrodeLabel(int,QString)", "gui", "updateElectrodeLabel(int,QString)", true},
    {"reader", "progress(int)", "gui", "updateCorrectorTaskProgress(int)", true},
    {"reader", "progress(int,bool)", "gui", "updateCorrectorTaskProgress(int,bool)", true},
    {"reader", "newMarker(int,double)", "gui", "onNewMarker(int,double)", true},
    {"reader", "setMarkers(QVector<QString>)", "gui", "setMarkers(QVector<QString>)", true},
    {"reader", "newAccelerometerData(ChannelData)", "gui", "newAccelerometerData(ChannelData)", true},
    {"reader", "newMultipleAccelerometerData(QVector<ChannelData>)", "gui",
     "newMultipleAccelerometerData(QVector<ChannelData>)", true},
    {"reader", "newMultipleAdditionalData(QVector<ChannelData>)", "gui",
     "newMultipleAdditionalData(QVector<ChannelData>)", true},
    {"reader", "newMessage(int,QString)", "gui", "showMessage(int,QString)", true},
    {"reader", "EEGUnits(QString)", "gui", "onEEGUnits(QString)", true},
    {"reader", "conversionFinished()", "gui", "conversionFinished()", true},
    {"manager", "conversionFinished()", "gui", "conversionFinished()", true},
    {"bpe", "PSDFinished(QVector<double>,double,int)", "gui", "PSDFinished(QVector<double>,double,int)", true},
    {"bpe",
     "PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,"
     "QVector<double>,QVector<double>,int,qint64)",
     "gui",
     "PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,"
     "QVector<double>,QVector<double>,int,qint64)",
     true},
    {"manager", "newMarker(int,QString)", "gui", "onNewMarker(int,QString)", true},
    {"visFir", "newProcessedData(ChannelData)", "gui", "onNewData(ChannelData)", true},
    {"manager", "applicationHasDefaultDevice(bool)", "gui", "freezeOnBluetoothSettings(bool)", true},
    {"manager", "newBluetoothDeviceInfo(QStringList)", "gui", "setBluetoothDeviceInfo(QStringList)", true},
    {"protocol", "stimulationStatus(int,int)", "gui", "stimulationStatus(int,int)", true},
    {"protocol", "stimulationStateLabel(QString)", "gui", "stimulationStateLabel(QString)", true},
    {"manager", "stimulationStateLabel(QString)", "gui", "stimulationStateLabel(QString)", true},
    {"remote", "stimulationStateLabel(QString)", "gui", "stimulationStateLabel(QString)", true},
    {"protocol", "currentElectrodeCheckedLabel(QString)", "gui", "currentElectrodeCheckedLabel(QString)", true},
    {"protocol", "reportImpedanceTest(int,int,float,float,qulonglong)", "gui",
     "reportImpedanceTest(int,int,float,float,qulonglong)", true},
    {"manager", "impedanceCheckingStopped()", "gui", "onImpedanceCheckingStopped()", true},
    {"protocol", "reportStimulationStarted()", "gui", "stimulationStarted()", true},
    {"manager", "startEEGRecordingFromManager(bool,bool,bool)", "gui", "startEEGRecording(bool,bool,bool)", true},
    {"device", "reportBatteryLevel(int)", "gui", "updateBatteryLevel(int)", true},
    {"device", "startBlinking()", "gui", "startBlinking()", true},
    {"device", "stopBlinking()", "gui", "stopBlinking()", true},
    {"device", "newAccelerometerData(ChannelData)", "gui", "newAccelerometerData(ChannelData)", true},
    {"manager", "newDeviceConnected(int,int)", "gui", "onNewDeviceConnected(int,int)", true},
    {"gmc", "GMCCoefficients(QVector<double>,QVector<double>)", "gui",
     "onGMCCoefficients(QVector<double>,QVector<double>)", true},
    {"manager", "showGUI()", "gui", "showVeyra()", true},
    // Named by the controller, not made: the window has no such slot.
    {"manager", "stopEEGRecordingFromManager(bool)", "gui", "stopEEGRecording(bool)", false},
    {"protocol", "reportStimulationFinished(uchar)", "gui", "stimulationFinished(unsigned char)", false},
    {"remote", "startManualCheckImpedance(bool)", "gui", "on_btnRequestImpedanceCheck_toggled(bool)", false},
    {"reader", "loadProtocolTemplate(ProtocolTemplate)", "gui", "loadProtocolTemplate(ProtocolTemplate)", false},
    // A signal of the window, not a slot.
    {"device", "newPacketLossOverflowData(float,float)", "gui", "onNewPacketLossOverflowData(float,float)", false},
};

// Returns the signatures of one method type declared by the class itself. Starting at methodOffset
// skips everything inherited from base classes, such as QObject's destroyed signal. Methods come
// in meta-object index order, where moc lists signals in declaration order; that is what lets the
// signal test compare position by position.
QStringList methodsOfType(const QMetaObject &meta, QMetaMethod::MethodType type)
{
    QStringList list;
    // Only type is checked, so for slots each shorter form moc adds for a default argument appears
    // as a separate entry.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == type)
            list.append(QString::fromLatin1(method.methodSignature()));
    }
    return list;
}

// Silences Qt's warnings about the connections that are expected to fail.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

TEST(WindowWiring, SignalsInDeclarationOrder)
{
    // The window's own signals only, with inherited ones skipped by methodOffset.
    const QStringList declared = methodsOfType(GUI::staticMetaObject, QMetaMethod::Signal);
    // Both counts are asserted before the loop, so indexing either list up to 123 stays in range.
    // Adding, removing or moving a signal means updating the table and these numbers together.
    ASSERT_EQ(declared.size(), 124);
    ASSERT_EQ(int(std::size(WindowSignals)), 124);
    // Table entries pass through Qt's normalization before comparing, matching how moc writes
    // signatures. A failure reports the index of the first differing position and of every later
    // one shifted by it.
    for (int i = 0; i < 124; ++i)
        EXPECT_EQ(declared.at(i), QString::fromLatin1(QMetaObject::normalizedSignature(WindowSignals[i])))
            << "signal " << i;
}

TEST(WindowWiring, SlotCount)
{
    const QStringList slotList = methodsOfType(GUI::staticMetaObject, QMetaMethod::Slot);
    // 314 counts every form moc emits, including the shorter form added for each trailing default
    // argument. For example, a slot with two defaulted parameters counts three times, as
    // updateTCPProgressBar does below.
    EXPECT_EQ(slotList.size(), 314);
    // Default arguments give the moc forms the controller's wiring names.
    for (const char *slot : {"showMessage(int,QString,QString)", "showMessage(int,QString)", "updateTCPProgressBar()",
                             "updateTCPProgressBar(int)", "updateTCPProgressBar(int,bool)",
                             "updateOfflineReportProgress()", "updateOfflineReportProgress(int,int,QString)",
                             "startEEGRecording()", "startEEGRecording(bool,bool,bool)",
                             "updateOfflineReportAverageFFT(QVector<QVector<double> >,QVector<double>)"})
        EXPECT_TRUE(slotList.contains(QString::fromLatin1(QMetaObject::normalizedSignature(slot)))) << slot;
    // onNewPacketLossOverflowData is declared as a window signal and has no slot index. That is
    // why the device's connection to it is listed as refused.
    EXPECT_EQ(GUI::staticMetaObject.indexOfSlot("onNewPacketLossOverflowData(float,float)"), -1);
}

TEST(WindowWiring, EveryConnectionByItsSignature)
{
    // Temporary folder given to the file writer, removed when the test ends.
    QTemporaryDir folder;
    auto window = windowtest::makeWindow();
    // Fakes stand in for the manager, protocol sequencer, device and remote server. The rest are
    // the real components, built with fixed arguments and kept alive on the stack until every
    // connection has been tried.
    FakeManager manager;
    FakeProtocolManager protocol;
    FakeDeviceManager device;
    FakeRemoteServer remote;
    FileReader reader;
    FirFilter visFir;
    PreFilter preFilter;
    BandPowerExtraction bpe;
    OfflineProcessing offline;
    GMCTurbo gmc;
    // The writer gets the temporary folder's path, keeping anything it creates out of the working
    // directory.
    FileWriter writer(false, QStringLiteral("wiring"), folder.path());
    movementDetector movement;
    TCPServer tcp(false, 0, 1);
    EDFWriter edfWriter;
    edffilter edfFilter;
    // Maps each role name in the wiring table to its object. Every role named in the table must
    // appear here, or roles.at throws inside the loop.
    const std::map<std::string, QObject *> roles = {
        {"gui", window.get()}, {"manager", &manager}, {"protocol", &protocol}, {"device", &device},
        {"remote", &remote},   {"reader", &reader},   {"visFir", &visFir},     {"preFilter", &preFilter},
        {"bpe", &bpe},         {"offline", &offline}, {"gmc", &gmc},           {"writer", &writer},
        {"movement", &movement}, {"tcp", &tcp},       {"edfWriter", &edfWriter}, {"edfFilter", &edfFilter},
    };

    int made = 0;
    int refused = 0;
    // Replaces Qt's message handler so the warnings from the eight expected refusals stay out of
    // the output. The previous handler is restored after the loop. Only non-fatal EXPECT checks
    // run inside, so that restore is always reached.
    const QtMessageHandler previous = qInstallMessageHandler(quietHandler);
    for (const Wire &wire : Wiring) {
        // An unknown role throws here, which fails the test with an exception instead of
        // connecting a null object.
        QObject *sender = roles.at(wire.sender);
        QObject *receiver = roles.at(wire.receiver);
        // "2" and "1" are the codes Qt's SIGNAL() and SLOT() macros put in front of a signature.
        // So "goToSecond(int,int)" becomes "2goToSecond(int,int)", and connect reads it as it
        // would the macro form.
        const QByteArray signal = QByteArray("2") + wire.signal;
        const QByteArray slot = QByteArray("1") + wire.slot;
        // A string-based connect returns a QMetaObject::Connection that converts to false when Qt
        // refuses the pair, for example when either member cannot be found.
        const bool ok = bool(QObject::connect(sender, signal.constData(), receiver, slot.constData()));
        // The message names both ends, so a failing row can be found in the table by its text.
        EXPECT_EQ(ok, wire.made) << wire.sender << "::" << wire.signal << " -> " << wire.receiver << "::" << wire.slot;
        (ok ? made : refused) += 1;
    }
    qInstallMessageHandler(previous);
    // Exactly eight refusals, one per false row. The made count is only bounded below, so adding
    // rows that connect does not break it.
    EXPECT_EQ(refused, 8);
    EXPECT_GT(made, 140);

    // The refusals lie with the window: the other ends exist.
    EXPECT_GE(manager.metaObject()->indexOfSlot("on_fileID_changed(QString)"), 0);
    // The manager fake declares this signal, so its refusal comes from the receiving end, the
    // window.
    EXPECT_GE(manager.metaObject()->indexOfSignal("stopEEGRecordingFromManager(bool)"), 0);
    // The protocol fake declares this signal, so the refusal of its row comes from the window's
    // side.
    EXPECT_GE(protocol.metaObject()->indexOfSignal("reportStimulationFinished(uchar)"), 0);
    EXPECT_GE(remote.metaObject()->indexOfSignal("startManualCheckImpedance(bool)"), 0);
    // The device declares this signal, and the window declares the same signature as a signal
    // rather than a slot. With the slot prefix, that row is refused.
    EXPECT_GE(device.metaObject()->indexOfSignal("newPacketLossOverflowData(float,float)"), 0);
    // Here the window is the sender and its signal exists, so the refusal of that row comes from
    // the receiving side.
    EXPECT_GE(GUI::staticMetaObject.indexOfSignal("zoomY_clicked(int)"), 0);
}

TEST(WindowWiring, UnconnectedSignalsChangeNothingOutside)
{
    auto window = windowtest::makeWindow();
    FakeManager manager;
    // The only connection in this test, from stopManager(bool) to the fake manager. None of the
    // six names emitted below is stopManager.
    QObject::connect(window.get(), SIGNAL(stopManager(bool)), &manager, SLOT(onStopManager(bool)));
    // Signals without a receiver, emitted through the meta-object as the table lists them.
    for (const char *name : {"setVEOGIndex", "readEEGNotes", "txtTime_returnPressed", "btnStopRec_clicked",
                             "addMarker", "LSLNameEdited"}) {
        // Builds each signature from its name: setVEOGIndex takes one int, giving
        // "setVEOGIndex(int)", and the others take none, as in "addMarker()". indexOfMethod also
        // finds signals and returns −1 for a missing one, which the assertion reports by name.
        const int index = GUI::staticMetaObject.indexOfMethod(
            QMetaObject::normalizedSignature((QByteArray(name) + (QByteArray(name) == "setVEOGIndex" ? "(int)" : "()"))
                                                 .constData()));
        ASSERT_GE(index, 0) << name;
        const QMetaMethod method = GUI::staticMetaObject.method(index);
        // Invoking a signal through its meta-method emits it, here synchronously on this thread.
        // The one signal with a parameter gets the value 2 through Q_ARG. invoke returns false if
        // the arguments do not fit.
        if (method.parameterCount() == 0)
            EXPECT_TRUE(method.invoke(window.get(), Qt::DirectConnection));
        else
            EXPECT_TRUE(method.invoke(window.get(), Qt::DirectConnection, Q_ARG(int, 2)));
    }
    // After all six emissions the window must still be visible.
    EXPECT_TRUE(window->isVisible());
}
