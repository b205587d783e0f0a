/*
 * Builds the program's signal and slot connections between the window, the controller and its
 * components, keeping a record of each. All rows but the queued one at the end go through _wire,
 * which connects by member pointers and hands _record names and text signatures; those strings
 * serve only the record, so a mistyped one leaves the connection working but the record wrong.
 * Failed rows are logged without stopping. Where one signal has several receivers, row order is
 * the order Qt calls them in. Also creates _gmcTurbo and _offlineProcessing, moves the EDF writer
 * to its thread and sets the cleaner's pass-through.
 */
#include "manager.h"
#include "manager_wire.h"

#include "gui/gui.h"

#include <QDebug>

// Stores one row of the connection table whether or not the connection was made. Signatures pass
// through QMetaObject::normalizedSignature, so "updateCorrectorTaskProgress(int, bool)" is stored
// as "updateCorrectorTaskProgress(int,bool)" and each signature has one spelling. Sender and
// receiver pointers are stored as given; the row neither owns nor tracks them.
void Manager::_record(const char *senderName, const QObject *sender, const char *signalSignature,
                      const char *receiverName, const QObject *receiver, const char *slotSignature, bool made)
{
    Connection c;
    c.sender = QLatin1String(senderName);
    c.signal = QString::fromLatin1(QMetaObject::normalizedSignature(signalSignature));
    c.receiver = QLatin1String(receiverName);
    c.slot = QString::fromLatin1(QMetaObject::normalizedSignature(slotSignature));
    c.made = made;
    c.senderObject = sender;
    c.receiverObject = receiver;
    _connections.append(c);
    // Only failures are logged; made rows are recorded silently.
    if (!made)
        qDebug() << "Manager: connection not made:" << c.sender << c.signal << "->" << c.receiver << c.slot;
}

// Every connection between the window, the controller and the components, in the order
// in which signals with several receivers must reach them. Rows whose controller slot
// belongs to a part of the controller not built yet are left out here and inserted at
// their place when that part arrives.
void Manager::_makeConnections()
{
    // Alias for _gui used by every window row; the lambdas below capture this pointer by value and
    // call showMessage through it.
    GUI *w = _gui;

    // ---- window to controller ---------------------------------------------------------
    _wire("window", w, &GUI::timeEdit_editingFinished, "timeEdit_editingFinished(int)", "controller", this,
          &Manager::timeEdit_editingFinished, "timeEdit_editingFinished(int)");
    _wire("window", w, &GUI::btnBrowse_clicked, "btnBrowse_clicked()", "controller", this,
          &Manager::btnBrowse_clicked, "btnBrowse_clicked()");
    // The slider rows pass the slider's int position straight to the like-named controller slot;
    // Qt checks at compile time that each slot's parameters fit the signal's.
    _wire("window", w, &GUI::edfSlider_valueChanged, "edfSlider_valueChanged(int)", "controller", this,
          &Manager::edfSlider_valueChanged, "edfSlider_valueChanged(int)");
    _wire("window", w, &GUI::easySlider_valueChanged, "easySlider_valueChanged(int)", "controller", this,
          &Manager::easySlider_valueChanged, "easySlider_valueChanged(int)");
    _wire("window", w, &GUI::EEGTimeScale_valueChanged, "EEGTimeScale_valueChanged(int)", "controller", this,
          &Manager::EEGTimeScale_valueChanged, "EEGTimeScale_valueChanged(int)");
    _wire("window", w, &GUI::zvdfSlider_valueChanged, "zvdfSlider_valueChanged(int)", "controller", this,
          &Manager::zvdfSlider_valueChanged, "zvdfSlider_valueChanged(int)");
    _wire("window", w, &GUI::stimSlider_valueChanged, "stimSlider_valueChanged(int)", "controller", this,
          &Manager::stimSlider_valueChanged, "stimSlider_valueChanged(int)");
    // Made before the pre-filter's row for the same signal further down, so the controller's slot
    // runs first when the polarity slider moves.
    _wire("window", w, &GUI::invertPolaritySliderChanged, "invertPolaritySliderChanged(int)", "controller", this,
          &Manager::invertPolaritySliderChanged, "invertPolaritySliderChanged(int)");
    // Signal and slot names differ here; the record keeps both, so a search by either name finds
    // the row.
    _wire("window", w, &GUI::noiseFilterSlider_valueChanged, "noiseFilterSlider_valueChanged(int)", "controller",
          this, &Manager::noiseFilterSliderChanged, "noiseFilterSliderChanged(int)");
    _wire("window", w, &GUI::noiseFilterRecordingSlider_valueChanged,
          "noiseFilterRecordingSlider_valueChanged(int)", "controller", this,
          &Manager::noiseFilterRecordingSliderChanged, "noiseFilterRecordingSliderChanged(int)");
    _wire("window", w, &GUI::doubleBlind_valueChanged, "doubleBlind_valueChanged(bool)", "controller", this,
          &Manager::doubleBlindChanged, "doubleBlindChanged(bool)");
    _wire("window", w, &GUI::doubleBlindPassword_valueChanged, "doubleBlindPassword_valueChanged(QString)",
          "controller", this, &Manager::doubleBlindPasswordChanged, "doubleBlindPasswordChanged(QString)");
    _wire("window", w, &GUI::newGuiSizePos, "newGuiSizePos(bool,int,int,int,int)", "controller", this,
          &Manager::onNewGuiSizePos, "onNewGuiSizePos(bool,int,int,int,int)");
    _wire("window", w, &GUI::newGuiGeometry, "newGuiGeometry(QByteArray,QByteArray)", "controller", this,
          &Manager::onNewGuiGeometry, "onNewGuiGeometry(QByteArray,QByteArray)");
    // Both bounds arrive as doubles from two spin boxes; the slots say Lower and Upper where the
    // signals say Low and Up.
    _wire("window", w, &GUI::spinBoxDefFilterLow_valueChanged, "spinBoxDefFilterLow_valueChanged(double)",
          "controller", this, &Manager::spinBoxDefFilterLower_valueChanged,
          "spinBoxDefFilterLower_valueChanged(double)");
    _wire("window", w, &GUI::spinBoxDefFilterUp_valueChanged, "spinBoxDefFilterUp_valueChanged(double)",
          "controller", this, &Manager::spinBoxDefFilterUpper_valueChanged,
          "spinBoxDefFilterUpper_valueChanged(double)");
    _wire("window", w, &GUI::hpf_valueChanged, "hpf_valueChanged(int,int)", "controller", this,
          &Manager::hpf_valueChanged, "hpf_valueChanged(int,int)");
    _wire("window", w, &GUI::zoomX_clicked, "zoomX_clicked()", "controller", this, &Manager::zoomX_clicked,
          "zoomX_clicked()");
    _wire("window", w, &GUI::autoscaleChannel_clicked, "autoscaleChannel_clicked(int,bool)", "controller", this,
          &Manager::autoscaleChannel_clicked, "autoscaleChannel_clicked(int,bool)");
    _wire("window", w, &GUI::scanBluetoothPressed, "scanBluetoothPressed(qlonglong)", "controller", this,
          &Manager::onScanBluetooth, "onScanBluetooth(qlonglong)");
    _wire("window", w, &GUI::outputCancelled, "outputCancelled()", "controller", this,
          &Manager::onProgressDialogCancelled, "onProgressDialogCancelled()");
    _wire("window", w, &GUI::resetDebugInfo, "resetDebugInfo()", "controller", this, &Manager::onResetDebugInfo,
          "onResetDebugInfo()");
    _wire("window", w, &GUI::FilterVisFreq_changed, "FilterVisFreq_changed(double,double)", "controller", this,
          &Manager::updateVisFilterCoeff, "updateVisFilterCoeff(double,double)");
    _wire("window", w, &GUI::FilterFreq_changed, "FilterFreq_changed(double,double)", "controller", this,
          &Manager::updateFilterCoeff, "updateFilterCoeff(double,double)");
    _wire("window", w, &GUI::tabWidgetCurrentChanged, "tabWidgetCurrentChanged(int)", "controller", this,
          &Manager::onTabWidgetCurrentChanged, "onTabWidgetCurrentChanged(int)");
    _wire("window", w, &GUI::comboChanSpectrumIndexChanged, "comboChanSpectrumIndexChanged(int)", "controller",
          this, &Manager::onComboChanSpectrumIndexChanged, "onComboChanSpectrumIndexChanged(int)");
    _wire("window", w, &GUI::visualizationFiltersEnable, "visualizationFiltersEnable(bool)", "controller", this,
          &Manager::visualizationFiltersEnable, "visualizationFiltersEnable(bool)");
    // QOverload picks the newKeyPressEvent that carries a QString, since the window declares more
    // than one; the record shows that form.
    _wire("window", w, QOverload<QString>::of(&GUI::newKeyPressEvent), "newKeyPressEvent(QString)", "controller",
          this, &Manager::onNewKeyPressEvent, "onNewKeyPressEvent(QString)");
    // The window's stop reaches Manager::stopStimulation directly, without passing through the
    // sequencer.
    _wire("window", w, &GUI::stopStimulation, "stopStimulation()", "controller", this, &Manager::stopStimulation,
          "stopStimulation()");
    _wire("window", w, &GUI::newBluetoothDeviceSelected, "newBluetoothDeviceSelected(QString)", "controller", this,
          &Manager::onNewBluetoothDeviceSelected, "onNewBluetoothDeviceSelected(QString)");
    _wire("window", w, &GUI::closeCurrentDevice, "closeCurrentDevice()", "controller", this,
          &Manager::onCloseCurrentDevice, "onCloseCurrentDevice()");
    _wire("window", w, &GUI::pauseManager, "pauseManager()", "controller", this, &Manager::onPauseMonitorThread,
          "onPauseMonitorThread()");
    _wire("window", w, &GUI::resumeManager, "resumeManager()", "controller", this, &Manager::onResumeMonitorThread,
          "onResumeMonitorThread()");
    _wire("window", w, &GUI::convertToKelora8, "convertToKelora8()", "controller", this, &Manager::convertToKelora8,
          "convertToKelora8()");
    _wire("window", w, &GUI::stopManager, "stopManager(bool)", "controller", this, &Manager::onStopManager,
          "onStopManager(bool)");
    _wire("window", w, &GUI::electrodeLabelChanged, "electrodeLabelChanged(int,QString)", "controller", this,
          &Manager::electrodeLabelChanged, "electrodeLabelChanged(int,QString)");
    // QOverload picks modifiedMarker(int,QString); markers also travel as (int,double) from the
    // file reader in a later row.
    _wire("window", w, QOverload<int, QString>::of(&GUI::modifiedMarker), "modifiedMarker(int,QString)", "controller",
          this, &Manager::onModifiedMarker, "onModifiedMarker(int,QString)");
    _wire("window", w, &GUI::setEOGCorrectionDuration, "setEOGCorrectionDuration(int)", "controller", this,
          &Manager::onSetEOGCorrectionDuration, "onSetEOGCorrectionDuration(int)");

    // ---- controller to window ---------------------------------------------------------
    _wire("controller", this, &Manager::DeviceIsON, "DeviceIsON(bool)", "window", w, &GUI::onDeviceON,
          "onDeviceON(bool)");
    // Controller-to-window rows. DeviceIsON, in the row above, also reaches the remote stimulation
    // server further down, after the window.
    _wire("controller", this, &Manager::serverInfoAvailable, "serverInfoAvailable(QString)", "window", w,
          &GUI::setServerInfo, "setServerInfo(QString)");
    _wire("controller", this, &Manager::elapsedSeconds, "elapsedSeconds(int)", "window", w, &GUI::setElapsedSeconds,
          "setElapsedSeconds(int)");
    _wire("controller", this, &Manager::remainingSeconds, "remainingSeconds(int)", "window", w,
          &GUI::setRemainingSeconds, "setRemainingSeconds(int)");
    // A lambda stands in for the slot: w is its context object, so Qt runs it in the window's
    // thread and drops the connection if the window is destroyed. The record names showMessage,
    // the call the lambda makes.
    _wire("controller", this, &Manager::newMessage, "newMessage(int,QString)", "window", w,
          [w](int kind, QString text) { w->showMessage(kind, text); }, "showMessage(int,QString)");
    _wire("controller", this, &Manager::setLedOnStreaming, "setLedOnStreaming(bool)", "window", w,
          &GUI::setLedOnStreaming, "setLedOnStreaming(bool)");
    _wire("controller", this, &Manager::isBusy, "isBusy(bool)", "window", w, &GUI::setBusy, "setBusy(bool)");
    _wire("controller", this, &Manager::sdCardStatus, "sdCardStatus(bool)", "window", w, &GUI::onSDCardStatus,
          "onSDCardStatus(bool)");
    _wire("controller", this, &Manager::initializeEEGGraphs, "initializeEEGGraphs(int)", "window", w,
          &GUI::initializeEEGGraphs, "initializeEEGGraphs(int)");
    // If controller and window live in different threads, each of these vector parameters must be
    // a registered metatype for Qt to queue the call.
    _wire("controller", this, &Manager::newHistogramData,
          "newHistogramData(QVector<int>,QVector<int>,QVector<qint64>,int,float,QVector<int>,int,int,int,int,int,"
          "QVector<qint64>)",
          "window", w, &GUI::onNewHistogramData,
          "onNewHistogramData(QVector<int>,QVector<int>,QVector<qint64>,int,float,QVector<int>,int,int,int,int,int,"
          "QVector<qint64>)");
    _wire("controller", this, &Manager::fileOpenFinished, "fileOpenFinished(int,int,bool,bool,int)", "window", w,
          &GUI::onNewFileOpen, "onNewFileOpen(int,int,bool,bool,int)");
    // The window hears of conversion results from the controller here and from the file reader
    // further down; both reach the same window slots.
    _wire("controller", this, &Manager::conversionFailed, "conversionFailed()", "window", w,
          &GUI::conversionFailed, "conversionFailed()");
    _wire("controller", this, &Manager::conversionFinished, "conversionFinished()", "window", w,
          &GUI::conversionFinished, "conversionFinished()");
    // The controller's markers carry a QString and pick the (int,QString) overload of onNewMarker;
    // the file reader's carry a double.
    _wire("controller", this, &Manager::newMarker, "newMarker(int,QString)", "window", w,
          QOverload<int, QString>::of(&GUI::onNewMarker), "onNewMarker(int,QString)");
    _wire("controller", this, &Manager::applicationHasDefaultDevice, "applicationHasDefaultDevice(bool)", "window",
          w, &GUI::freezeOnBluetoothSettings, "freezeOnBluetoothSettings(bool)");
    _wire("controller", this, &Manager::newBluetoothDeviceInfo, "newBluetoothDeviceInfo(QStringList)", "window", w,
          &GUI::setBluetoothDeviceInfo, "setBluetoothDeviceInfo(QStringList)");
    // The window's stimulationStateLabel slot has three sources: the controller here, the
    // sequencer and the remote stimulation server further down.
    _wire("controller", this, &Manager::stimulationStateLabel, "stimulationStateLabel(QString)", "window", w,
          &GUI::stimulationStateLabel, "stimulationStateLabel(QString)");
    _wire("controller", this, &Manager::impedanceCheckingStopped, "impedanceCheckingStopped()", "window", w,
          &GUI::onImpedanceCheckingStopped, "onImpedanceCheckingStopped()");
    _wire("controller", this, &Manager::startEEGRecordingFromManager, "startEEGRecordingFromManager(bool,bool,bool)",
          "window", w, &GUI::startEEGRecording, "startEEGRecording(bool,bool,bool)");
    _wire("controller", this, &Manager::newDeviceConnected, "newDeviceConnected(int,int)", "window", w,
          &GUI::onNewDeviceConnected, "onNewDeviceConnected(int,int)");

    // ---- controller to other components -----------------------------------------------
    _wire("controller", this, &Manager::DeviceIsON, "DeviceIsON(bool)", "_remoteStimulationServer",
          &_remoteStimulationServer, &RemoteStimulationServer::onDeviceON, "onDeviceON(bool)");
    // The writer is moved to its own thread further down; with the default connection type Qt
    // decides at each emission, so cancel is queued to that thread when emitted from another one.
    _wire("controller", this, &Manager::cancelEDFWriter, "cancelEDFWriter()", "_edfWriter", &_edfWriter,
          &EDFWriter::cancel, "cancel()");
    // newTrigger reaches the file writer first and then, in the next row, the TCP server as an
    // output trigger.
    _wire("controller", this, &Manager::newTrigger, "newTrigger(Trigger)", "_fileWriter", &_fileWriter,
          &FileWriter::onNewTrigger, "onNewTrigger(Trigger)");
    _wire("controller", this, &Manager::newTrigger, "newTrigger(Trigger)", "_tcpServer", &_tcpServer,
          &TCPServer::onNewOutputTrigger, "onNewOutputTrigger(Trigger)");
    // The controller drives the sequencer through stimulationStarted, stimulationFinished and
    // abortCurrentStimulationProtocol; resumeStimulation emits the first and then the abort when
    // the device still stimulates.
    _wire("controller", this, &Manager::stimulationStarted, "stimulationStarted()", "_stimProtocol", &_stimProtocol,
          &ProtocolManager::stimulationStarted, "stimulationStarted()");
    _wire("controller", this, &Manager::stimulationFinished, "stimulationFinished(uchar)", "_stimProtocol",
          &_stimProtocol, &ProtocolManager::stimulationFinished, "stimulationFinished(uchar)");
    // The window aborts the protocol through its own row in the sequencer section, reaching this
    // same slot.
    _wire("controller", this, &Manager::abortCurrentStimulationProtocol, "abortCurrentStimulationProtocol()",
          "_stimProtocol", &_stimProtocol, &ProtocolManager::abortCurrentStimulationProtocol,
          "abortCurrentStimulationProtocol()");

    // ---- window and reader --------------------------------------------------------------
    FileReader *r = &_fileReader;
    // r aliases the file reader; the window drives it and it reports back to both the window and
    // the controller.
    _wire("window", w, &GUI::accelerometerSlider_valueChanged, "accelerometerSlider_valueChanged(int)", "_fileReader",
          r, &FileReader::setIsAccelerometerVisible, "setIsAccelerometerVisible(int)");
    _wire("window", w, &GUI::additionalChannelSlider_valueChanged, "additionalChannelSlider_valueChanged(int)",
          "_fileReader", r, &FileReader::setIsAdditionalVisible, "setIsAdditionalVisible(int)");
    // Offline opening starts here with the path and two flags; its end reaches the controller
    // through openingFinished further down.
    _wire("window", w, &GUI::btnBrowseOffline_clicked, "btnBrowseOffline_clicked(QString,bool,bool)", "_fileReader",
          r, &FileReader::startOpening, "startOpening(QString,bool,bool)");
    _wire("window", w, &GUI::exportToFile, "exportToFile(QString)", "_fileReader", r, &FileReader::exportToFile,
          "exportToFile(QString)");
    _wire("window", w, &GUI::requestCreateTemporaryFile, "requestCreateTemporaryFile(int,int)", "_fileReader", r,
          &FileReader::createTemporaryFile, "createTemporaryFile(int,int)");
    _wire("window", w, &GUI::requestDeleteTemporaryFile, "requestDeleteTemporaryFile()", "_fileReader", r,
          &FileReader::deleteTemporaryFile, "deleteTemporaryFile()");
    // The window's request becomes the reader's onExportToEDF; the reader's own exportToEDF
    // signal, with three more arguments, goes to the controller further down.
    _wire("window", w, &GUI::exportToEDF, "exportToEDF(QString,QString)", "_fileReader", r, &FileReader::onExportToEDF,
          "onExportToEDF(QString,QString)");
    _wire("window", w, &GUI::setFileReaderDisplayedTime, "setFileReaderDisplayedTime(int)", "_fileReader", r,
          &FileReader::setDisplayedTime, "setDisplayedTime(int)");
    _wire("window", w, &GUI::goToSecond, "goToSecond(int,int)", "_fileReader", r, &FileReader::goToSecond,
          "goToSecond(int,int)");
    _wire("window", w, &GUI::startReadingLoop, "startReadingLoop()", "_fileReader", r, &FileReader::startReadingLoop,
          "startReadingLoop()");
    _wire("window", w, &GUI::stopReadingLoop, "stopReadingLoop()", "_fileReader", r, &FileReader::stopReadingLoop,
          "stopReadingLoop()");

    _wire("_fileReader", r, &FileReader::latestSampleRead, "latestSampleRead(int)", "window", w,
          &GUI::latestSampleRead, "latestSampleRead(int)");
    _wire("_fileReader", r, &FileReader::windowReadStarted, "windowReadStarted(int)", "window", w,
          &GUI::onWindowReadStarted, "onWindowReadStarted(int)");
    _wire("_fileReader", r, &FileReader::openSDFileorEasyFile, "openSDFileorEasyFile()", "window", w,
          &GUI::openSDFileorEasyFile, "openSDFileorEasyFile()");
    // On end of file the controller's onEofReached runs first and the window's stop handler
    // second, by the order of these two rows.
    _wire("_fileReader", r, &FileReader::eofReached, "eofReached()", "controller", this, &Manager::onEofReached,
          "onEofReached()");
    _wire("_fileReader", r, &FileReader::eofReached, "eofReached()", "window", w, &GUI::on_btnStop_clicked,
          "on_btnStop_clicked()");
    _wire("_fileReader", r, &FileReader::reducedFileFinished, "reducedFileFinished(QString,int,bool,bool)", "window",
          w, &GUI::onReducedFileFinished, "onReducedFileFinished(QString,int,bool,bool)");
    _wire("_fileReader", r, &FileReader::temporaryFileFailed, "temporaryFileFailed(QString)", "window", w,
          &GUI::onTemporaryFileFailed, "onTemporaryFileFailed(QString)");
    _wire("_fileReader", r, &FileReader::updateElectrodeLabel, "updateElectrodeLabel(int,QString)", "window", w,
          &GUI::updateElectrodeLabel, "updateElectrodeLabel(int,QString)");
    // progress is overloaded on both sides; QOverload picks the one-argument pair here and the
    // two-argument pair in the next row, so each form reaches the matching window slot.
    _wire("_fileReader", r, QOverload<int>::of(&FileReader::progress), "progress(int)", "window", w,
          QOverload<int>::of(&GUI::updateCorrectorTaskProgress), "updateCorrectorTaskProgress(int)");
    _wire("_fileReader", r, QOverload<int, bool>::of(&FileReader::progress), "progress(int,bool)", "window", w,
          QOverload<int, bool>::of(&GUI::updateCorrectorTaskProgress), "updateCorrectorTaskProgress(int,bool)");
    _wire("_fileReader", r, &FileReader::newMarker, "newMarker(int,double)", "window", w,
          QOverload<int, double>::of(&GUI::onNewMarker), "onNewMarker(int,double)");
    _wire("_fileReader", r, &FileReader::setMarkers, "setMarkers(QVector<QString>)", "window", w, &GUI::setMarkers,
          "setMarkers(QVector<QString>)");
    _wire("_fileReader", r, &FileReader::newAccelerometerData, "newAccelerometerData(ChannelData)", "window", w,
          &GUI::newAccelerometerData, "newAccelerometerData(ChannelData)");
    _wire("_fileReader", r, &FileReader::newMultipleAccelerometerData,
          "newMultipleAccelerometerData(QVector<ChannelData>)", "window", w, &GUI::newMultipleAccelerometerData,
          "newMultipleAccelerometerData(QVector<ChannelData>)");
    _wire("_fileReader", r, &FileReader::newMultipleAdditionalData, "newMultipleAdditionalData(QVector<ChannelData>)",
          "window", w, &GUI::newMultipleAdditionalData, "newMultipleAdditionalData(QVector<ChannelData>)");
    // The reader's messages take the same lambda route to showMessage as the controller's.
    _wire("_fileReader", r, &FileReader::newMessage, "newMessage(int,QString)", "window", w,
          [w](int kind, QString text) { w->showMessage(kind, text); }, "showMessage(int,QString)");
    _wire("_fileReader", r, &FileReader::EEGUnits, "EEGUnits(QString)", "window", w, &GUI::onEEGUnits,
          "onEEGUnits(QString)");
    _wire("_fileReader", r, &FileReader::conversionFailed, "conversionFailed()", "window", w,
          &GUI::conversionFailed, "conversionFailed()");
    _wire("_fileReader", r, &FileReader::conversionFinished, "conversionFinished()", "window", w,
          &GUI::conversionFinished, "conversionFinished()");
    _wire("_fileReader", r, &FileReader::openingFinished, "openingFinished(QString,int,int,int,bool,bool)",
          "controller", this, &Manager::onOpeningFinished, "onOpeningFinished(QString,int,int,int,bool,bool)");
    _wire("_fileReader", r, &FileReader::exportToEDF, "exportToEDF(QString,QString,qulonglong,bool,bool)",
          "controller", this, &Manager::onExportToEDF, "onExportToEDF(QString,QString,qulonglong,bool,bool)");

    // ---- live processing chain ----------------------------------------------------------
    // The power-line cleaner is never taken out of the chain: switched off, it hands
    // samples and blocks on unchanged (see noiseFilterSliderChanged).
    PowerLineCleaner *c = &_powerLineCleaner;
    // Pass-through is set from the cleaner's current enabled state before its first connection is
    // made, so the first samples already follow the setting.
    c->setPassThrough(!c->isEnabled());
    // Offline samples, single and in blocks, enter the chain at the cleaner, the same entry the
    // device's live samples use further down.
    _wire("_fileReader", r, &FileReader::newEEGData, "newEEGData(ChannelData)", "_powerLineCleaner", c,
          &PowerLineCleaner::onNewData, "onNewData(ChannelData)");
    _wire("_fileReader", r, &FileReader::newMultipleEEGData, "newMultipleEEGData(QVector<ChannelData>)",
          "_powerLineCleaner", c, &PowerLineCleaner::onMultipleNewData, "onMultipleNewData(QVector<ChannelData>)");
    // Each processed sample goes to the pre-filter first and the TCP server second; the next pair
    // of rows keeps that order for blocks.
    _wire("_powerLineCleaner", c, &PowerLineCleaner::newProcessedData, "newProcessedData(ChannelData)", "_preFilter",
          &_preFilter, &PreFilter::onNewData, "onNewData(ChannelData)");
    _wire("_powerLineCleaner", c, &PowerLineCleaner::newProcessedData, "newProcessedData(ChannelData)", "_tcpServer",
          &_tcpServer, &TCPServer::onNewData, "onNewData(ChannelData)");
    _wire("_powerLineCleaner", c, &PowerLineCleaner::newMultipleProcessedData,
          "newMultipleProcessedData(QVector<ChannelData>)", "_preFilter", &_preFilter, &PreFilter::onMultipleNewData,
          "onMultipleNewData(QVector<ChannelData>)");
    _wire("_powerLineCleaner", c, &PowerLineCleaner::newMultipleProcessedData,
          "newMultipleProcessedData(QVector<ChannelData>)", "_tcpServer", &_tcpServer, &TCPServer::onMultipleNewData,
          "onMultipleNewData(QVector<ChannelData>)");
    // The pre-filter feeds two FIR filters side by side, the high-pass one before the
    // visualisation one, for blocks here and for single samples in the next pair.
    _wire("_preFilter", &_preFilter, &PreFilter::newMultipleProcessedData,
          "newMultipleProcessedData(QVector<ChannelData>,int)", "_hpFirFilter", &_hpFirFilter,
          &FirFilter::onMultipleNewData, "onMultipleNewData(QVector<ChannelData>,int)");
    _wire("_preFilter", &_preFilter, &PreFilter::newMultipleProcessedData,
          "newMultipleProcessedData(QVector<ChannelData>,int)", "_visFirFilter", &_visFirFilter,
          &FirFilter::onMultipleNewData, "onMultipleNewData(QVector<ChannelData>,int)");
    _wire("_preFilter", &_preFilter, &PreFilter::newProcessedData, "newProcessedData(ChannelData)", "_hpFirFilter",
          &_hpFirFilter, &FirFilter::onNewData, "onNewData(ChannelData)");
    _wire("_preFilter", &_preFilter, &PreFilter::newProcessedData, "newProcessedData(ChannelData)", "_visFirFilter",
          &_visFirFilter, &FirFilter::onNewData, "onNewData(ChannelData)");
    // The visualisation filter's output is what the window receives; the high-pass output goes to
    // band-power extraction instead.
    _wire("_visFirFilter", &_visFirFilter, &FirFilter::newMultipleProcessedData,
          "newMultipleProcessedData(QVector<ChannelData>,int)", "window", w, &GUI::onMultipleNewData,
          "onMultipleNewData(QVector<ChannelData>,int)");
    _wire("_visFirFilter", &_visFirFilter, &FirFilter::newProcessedData, "newProcessedData(ChannelData)", "window", w,
          &GUI::onNewData, "onNewData(ChannelData)");
    _wire("_hpFirFilter", &_hpFirFilter, &FirFilter::newMultipleProcessedData,
          "newMultipleProcessedData(QVector<ChannelData>,int)", "_bandPowerExtraction", &_bandPowerExtraction,
          &BandPowerExtraction::onMultipleNewData, "onMultipleNewData(QVector<ChannelData>,int)");
    _wire("_hpFirFilter", &_hpFirFilter, &FirFilter::newProcessedData, "newProcessedData(ChannelData)",
          "_bandPowerExtraction", &_bandPowerExtraction, &BandPowerExtraction::onNewData, "onNewData(ChannelData)");

    // The EOG regression is made just before its connections, with 20 s of training.
    _gmcTurbo = new GMCTurbo();
    _gmcTurbo->setEOGTrainingDuration(20);
    // The regression, made just above with no QObject parent and held in _gmcTurbo, gets the
    // high-pass filter's single samples after band-power extraction does; only single samples, not
    // blocks, are wired to it here.
    _wire("_hpFirFilter", &_hpFirFilter, &FirFilter::newProcessedData, "newProcessedData(ChannelData)", "_gmcTurbo",
          _gmcTurbo, &GMCTurbo::onNewData, "onNewData(ChannelData)");
    // The controller's own polarity slot runs before the pre-filter's once it exists.
    _wire("window", w, &GUI::invertPolaritySliderChanged, "invertPolaritySliderChanged(int)", "_preFilter",
          &_preFilter, &PreFilter::invertPolaritySliderChanged, "invertPolaritySliderChanged(int)");
    // Electrode labels and the reference channel chosen in the window go straight to the
    // pre-filter.
    _wire("window", w, &GUI::updatedElectrodeLabel, "updatedElectrodeLabel(int,QString)", "_preFilter", &_preFilter,
          &PreFilter::onUpdatedElectrodeLabel, "onUpdatedElectrodeLabel(int,QString)");
    _wire("window", w, &GUI::setSpecReferenceChannel, "setSpecReferenceChannel(int)", "_preFilter", &_preFilter,
          &PreFilter::onNewReferenceChannel, "onNewReferenceChannel(int)");
    // The pre-filter hears the EOG switch before the controller does.
    _wire("window", w, &GUI::setEOGCorrection, "setEOGCorrection(bool)", "_preFilter", &_preFilter,
          &PreFilter::onSetEOGCorrection, "onSetEOGCorrection(bool)");
    _wire("window", w, &GUI::setEOGCorrection, "setEOGCorrection(bool)", "controller", this,
          &Manager::onSetEOGCorrection, "onSetEOGCorrection(bool)");
    // The window's band-power settings, shift, window, band indices and custom band edges, go
    // straight to the extractor without passing the controller.
    _wire("window", w, &GUI::onShiftChanged, "onShiftChanged(int)", "_bandPowerExtraction", &_bandPowerExtraction,
          &BandPowerExtraction::setShift, "setShift(int)");
    _wire("window", w, &GUI::onWindowChanged, "onWindowChanged(int)", "_bandPowerExtraction", &_bandPowerExtraction,
          &BandPowerExtraction::setCalculationWindow, "setCalculationWindow(int)");
    _wire("window", w, &GUI::onBand1Idx, "onBand1Idx(int)", "_bandPowerExtraction", &_bandPowerExtraction,
          &BandPowerExtraction::onBand1Idx, "onBand1Idx(int)");
    _wire("window", w, &GUI::onBand2Idx, "onBand2Idx(int)", "_bandPowerExtraction", &_bandPowerExtraction,
          &BandPowerExtraction::onBand2Idx, "onBand2Idx(int)");
    _wire("window", w, &GUI::setCustomB1fc, "setCustomB1fc(double,double)", "_bandPowerExtraction",
          &_bandPowerExtraction, &BandPowerExtraction::setCustomB1fc, "setCustomB1fc(double,double)");
    _wire("window", w, &GUI::setCustomB2fc, "setCustomB2fc(double,double)", "_bandPowerExtraction",
          &_bandPowerExtraction, &BandPowerExtraction::setCustomB2fc, "setCustomB2fc(double,double)");
    _wire("_bandPowerExtraction", &_bandPowerExtraction, &BandPowerExtraction::PSDFinished,
          "PSDFinished(QVector<double>,double,int)", "window", w, &GUI::PSDFinished,
          "PSDFinished(QVector<double>,double,int)");
    _wire("_bandPowerExtraction", &_bandPowerExtraction, &BandPowerExtraction::PSDBandPower,
          "PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,"
          "QVector<double>,QVector<double>,QVector<double>,int,qint64)",
          "window", w, &GUI::PSDBandPower,
          "PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,"
          "QVector<double>,QVector<double>,QVector<double>,int,qint64)");
    // EOG channel choices and training go from the window straight to the regression.
    _wire("window", w, &GUI::setEOG1Channel, "setEOG1Channel(int)", "_gmcTurbo", _gmcTurbo, &GMCTurbo::setEOG1Channel,
          "setEOG1Channel(int)");
    _wire("window", w, &GUI::setEOG2Channel, "setEOG2Channel(int)", "_gmcTurbo", _gmcTurbo, &GMCTurbo::setEOG2Channel,
          "setEOG2Channel(int)");
    _wire("window", w, &GUI::startEOGTraining, "startEOGTraining()", "_gmcTurbo", _gmcTurbo,
          &GMCTurbo::onStartEOGTraining, "onStartEOGTraining()");
    // A training time set in the window replaces the 20 s given at creation.
    _wire("window", w, &GUI::setEOGTrainingTime, "setEOGTrainingTime(int)", "_gmcTurbo", _gmcTurbo,
          &GMCTurbo::setEOGTrainingDuration, "setEOGTrainingDuration(int)");
    // The regression feeds back into the pre-filter, which sits upstream of the filter that feeds
    // the regression: EOGIndex here and the coefficients two rows below.
    _wire("_gmcTurbo", _gmcTurbo, &GMCTurbo::EOGIndex, "EOGIndex(int,int)", "_preFilter", &_preFilter,
          &PreFilter::onEOGIndex, "onEOGIndex(int,int)");
    // Coefficients reach the window before the pre-filter, by row order.
    _wire("_gmcTurbo", _gmcTurbo, &GMCTurbo::GMCCoefficients, "GMCCoefficients(QVector<double>,QVector<double>)",
          "window", w, &GUI::onGMCCoefficients, "onGMCCoefficients(QVector<double>,QVector<double>)");
    _wire("_gmcTurbo", _gmcTurbo, &GMCTurbo::GMCCoefficients, "GMCCoefficients(QVector<double>,QVector<double>)",
          "_preFilter", &_preFilter, &PreFilter::onGMCCoefficients,
          "onGMCCoefficients(QVector<double>,QVector<double>)");

    // ---- device link ------------------------------------------------------------------
    // Device samples pass the cleaner, which hands the recording its copy of each sample
    // (raw or cleaned, by the recording option) before the pre-filter and the server.
    _wire("_device", &_device, &DeviceManager::newEEGData, "newEEGData(ChannelData)", "_powerLineCleaner", c,
          &PowerLineCleaner::onNewData, "onNewData(ChannelData)");
    // The recording gets its copy through newRecordingData, a signal separate from the
    // processed-data signals that feed the pre-filter and the server.
    _wire("_powerLineCleaner", c, &PowerLineCleaner::newRecordingData, "newRecordingData(ChannelData)", "_fileWriter",
          &_fileWriter, &FileWriter::onNewData, "onNewData(ChannelData)");
    // The cleaner's row above is the first receiver of the device's newEEGData; the controller's
    // onNewEEGData runs second.
    _wire("_device", &_device, &DeviceManager::newEEGData, "newEEGData(ChannelData)", "controller", this,
          &Manager::onNewEEGData, "onNewEEGData(ChannelData)");
    // The watchdog hears of each stimulation sample before the writer stores it.
    _wire("_device", &_device, &DeviceManager::newStimulationData, "newStimulationData(ChannelData)", "controller",
          this, &Manager::onNewStimData, "onNewStimData(ChannelData)");
    _wire("_device", &_device, &DeviceManager::newStimulationData, "newStimulationData(ChannelData)", "_fileWriter",
          &_fileWriter, &FileWriter::onNewStimData, "onNewStimData(ChannelData)");
    // Accelerometer samples reach the window, the movement detector and the file writer, in that
    // order.
    _wire("_device", &_device, &DeviceManager::newAccelerometerData, "newAccelerometerData(ChannelData)", "window", w,
          &GUI::newAccelerometerData, "newAccelerometerData(ChannelData)");
    _wire("_device", &_device, &DeviceManager::newAccelerometerData, "newAccelerometerData(ChannelData)",
          "_movementDetector", &_movementDetector, &movementDetector::onAccelData, "onAccelData(ChannelData)");
    _wire("_device", &_device, &DeviceManager::newAccelerometerData, "newAccelerometerData(ChannelData)",
          "_fileWriter", &_fileWriter, &FileWriter::onNewAccelerometerData, "onNewAccelerometerData(ChannelData)");
    // Impedance samples go to the sequencer; its own impedance signals are wired in the sequencer
    // section.
    _wire("_device", &_device, &DeviceManager::newImpedanceData, "newImpedanceData(ChannelData,qulonglong)",
          "_stimProtocol", &_stimProtocol, &ProtocolManager::newImpedanceData,
          "newImpedanceData(ChannelData,qulonglong)");
    _wire("_device", &_device, &DeviceManager::newDeviceStatus, "newDeviceStatus(int,QString)", "controller", this,
          &Manager::onDeviceStatus, "onDeviceStatus(int,QString)");
    _wire("_device", &_device, &DeviceManager::reportFirmwareVersion, "reportFirmwareVersion(int,int)", "controller",
          this, &Manager::deviceReportedFirmwareVersion, "deviceReportedFirmwareVersion(int,int)");
    // Battery level and blinking go straight from the device to the window.
    _wire("_device", &_device, &DeviceManager::reportBatteryLevel, "reportBatteryLevel(int)", "window", w,
          &GUI::updateBatteryLevel, "updateBatteryLevel(int)");
    _wire("_device", &_device, &DeviceManager::startBlinking, "startBlinking()", "window", w, &GUI::startBlinking,
          "startBlinking()");
    _wire("_device", &_device, &DeviceManager::stopBlinking, "stopBlinking()", "window", w, &GUI::stopBlinking,
          "stopBlinking()");
    _wire("window", w, &GUI::movementLowerThreshold, "movementLowerThreshold(double)", "_movementDetector",
          &_movementDetector, &movementDetector::setLThreshold, "setLThreshold(double)");
    _wire("window", w, &GUI::movementUpperThreshold, "movementUpperThreshold(double)", "_movementDetector",
          &_movementDetector, &movementDetector::setUThreshold, "setUThreshold(double)");

    // ---- streaming server and writer ----------------------------------------------------
    _wire("_tcpServer", &_tcpServer, &TCPServer::newDataSentToClients, "newDataSentToClients()", "window", w,
          [w] { w->updateTCPProgressBar(); }, "updateTCPProgressBar()");
    // The lambda calls updateTCPProgressBar with no arguments, since newDataSentToClients carries
    // none.
    _wire("_tcpServer", &_tcpServer, &TCPServer::clientListChanged, "clientListChanged(QList<QString>)", "window", w,
          &GUI::setTCPClientsInfo, "setTCPClientsInfo(QList<QString>)");
    // Triggers from TCP clients reach the controller's onNewTrigger, while the controller's own
    // newTrigger goes to the server's onNewOutputTrigger, so the two directions use different
    // slots.
    _wire("_tcpServer", &_tcpServer, &TCPServer::newTrigger, "newTrigger(Trigger)", "controller", this,
          &Manager::onNewTrigger, "onNewTrigger(Trigger)");
    // Server and writer report status to the controller through their own enum types, which the
    // recorded signatures name with the class prefix.
    _wire("_tcpServer", &_tcpServer, &TCPServer::statusChanged, "statusChanged(TCPServer::TCPServerStatus)",
          "controller", this, &Manager::onTCPServerStatus, "onTCPServerStatus(TCPServer::TCPServerStatus)");
    _wire("_fileWriter", &_fileWriter, &FileWriter::statusChanged, "statusChanged(FileWriter::FileWriterStatus)",
          "controller", this, &Manager::onFileWriterStatus, "onFileWriterStatus(FileWriter::FileWriterStatus)");
    // The window tells the file writer directly whether a stimulation runs.
    _wire("window", w, &GUI::setStimulating, "setStimulating(bool)", "_fileWriter", &_fileWriter,
          &FileWriter::setStimulating, "setStimulating(bool)");

    // ---- EDF+ export ------------------------------------------------------------------
    _edfWriter.moveToThread(&_edfWriterThread);
    // The writer was moved just above, so run is called in the new thread once that thread starts,
    // because started is emitted from it and the writer lives there.
    _wire("_edfWriterThread", &_edfWriterThread, &QThread::started, "started()", "_edfWriter", &_edfWriter,
          &EDFWriter::run, "run()");
    // On completed the controller is notified before the thread is told to quit, by row order;
    // quit ends that thread's event loop.
    _wire("_edfWriter", &_edfWriter, &EDFWriter::completed, "completed()", "controller", this,
          &Manager::EDFWriterCompleted, "EDFWriterCompleted()");
    _wire("_edfWriter", &_edfWriter, &EDFWriter::completed, "completed()", "_edfWriterThread", &_edfWriterThread,
          &QThread::quit, "quit()");
    _wire("_edfWriter", &_edfWriter, QOverload<int>::of(&EDFWriter::progress), "progress(int)", "window", w,
          QOverload<int>::of(&GUI::updateCorrectorTaskProgress), "updateCorrectorTaskProgress(int)");
    _wire("_edfWriter", &_edfWriter, QOverload<int, bool>::of(&EDFWriter::progress), "progress(int,bool)", "window",
          w, QOverload<int, bool>::of(&GUI::updateCorrectorTaskProgress), "updateCorrectorTaskProgress(int,bool)");
    // The export's filter reports progress to the same window slot as the writer's one-argument
    // progress.
    edffilter *edfFilter = _edfWriter.getEdfFilter();
    _wire("edfFilter", edfFilter, QOverload<int>::of(&edffilter::progress), "progress(int)", "window", w,
          QOverload<int>::of(&GUI::updateCorrectorTaskProgress), "updateCorrectorTaskProgress(int)");
    // The exporter's messages reach the user like every component's.
    _wire("_edfWriter", &_edfWriter, &EDFWriter::newMessage, "newMessage(int,QString)", "window", w,
          [w](int kind, const QString &text) { w->showMessage(kind, text); }, "showMessage(int,QString)");

    // ---- offline engine -----------------------------------------------------------------
    _offlineProcessing = new OfflineProcessing();
    // The engine made on the line above has no QObject parent and is wired through its
    // IOfflineProcessing interface, so only the interface's signals and slots appear in these
    // rows.
    IOfflineProcessing *engine = _offlineProcessing;
    // Requests flow from the window to the engine: parameters, a run, cancel, clearing, and one
    // data request per result kind.
    _wire("window", w, &GUI::requestOfflineParametersUpdate,
          "requestOfflineParametersUpdate(IOfflineProcessing::Parameterization)", "_offlineProcessing", engine,
          &IOfflineProcessing::onUpdateParameterization,
          "onUpdateParameterization(IOfflineProcessing::Parameterization)");
    _wire("window", w, &GUI::requestOfflineProcessing, "requestOfflineProcessing(QString,int,bool)",
          "_offlineProcessing", engine, &IOfflineProcessing::onOfflineProcessingRequest,
          "onOfflineProcessingRequest(QString,int,bool)");
    _wire("window", w, &GUI::requestCancelOfflineProcessing, "requestCancelOfflineProcessing()", "_offlineProcessing",
          engine, &IOfflineProcessing::abortProcess, "abortProcess()");
    _wire("window", w, &GUI::offlineProcessingClearData, "offlineProcessingClearData()", "_offlineProcessing", engine,
          &IOfflineProcessing::onClearData, "onClearData()");
    _wire("window", w, &GUI::requestOfflineProcessingData, "requestOfflineProcessingData(uint)", "_offlineProcessing",
          engine, &IOfflineProcessing::onDataRequest, "onDataRequest(uint)");
    _wire("window", w, &GUI::requestOfflineProcessingFFTResult, "requestOfflineProcessingFFTResult()",
          "_offlineProcessing", engine, &IOfflineProcessing::onAvgFFTRequest, "onAvgFFTRequest()");
    _wire("window", w, &GUI::requestOfflineProcessingBPResult, "requestOfflineProcessingBPResult()",
          "_offlineProcessing", engine, &IOfflineProcessing::onBandPowerRequest, "onBandPowerRequest()");
    _wire("window", w, &GUI::requestOfflineProcessingRawEEG, "requestOfflineProcessingRawEEG()", "_offlineProcessing",
          engine, &IOfflineProcessing::onRawEEGRequest, "onRawEEGRequest()");
    _wire("window", w, &GUI::requestOfflineProcessingFilteredEEG, "requestOfflineProcessingFilteredEEG()",
          "_offlineProcessing", engine, &IOfflineProcessing::onFilteredEEGRequest, "onFilteredEEGRequest()");
    _wire("window", w, &GUI::requestOfflineProcessingEOGCorrEEG, "requestOfflineProcessingEOGCorrEEG()",
          "_offlineProcessing", engine, &IOfflineProcessing::onEOGCorrectedEEGRequest, "onEOGCorrectedEEGRequest()");
    // Results flow back to the window, one signal per report part, with the progress text in the
    // last row.
    _wire("_offlineProcessing", engine, &IOfflineProcessing::processingFinished, "processingFinished(bool)", "window",
          w, &GUI::onOfflineProcessingFinished, "onOfflineProcessingFinished(bool)");
    _wire("_offlineProcessing", engine, &IOfflineProcessing::calculatedAverageFFT,
          "calculatedAverageFFT(QVector<QVector<double>>,QVector<double>,QVector<double>)", "window", w,
          &GUI::updateOfflineReportAverageFFT,
          "updateOfflineReportAverageFFT(QVector<QVector<double>>,QVector<double>,QVector<double>)");
    _wire("_offlineProcessing", engine, &IOfflineProcessing::calculatedBandPower,
          "calculatedBandPower(QVector<QVector<double>>,QVector<QVector<double>>,QVector<double>)", "window", w,
          &GUI::updateOfflineReportAverageBP,
          "updateOfflineReportAverageBP(QVector<QVector<double>>,QVector<QVector<double>>,QVector<double>)");
    _wire("_offlineProcessing", engine, &IOfflineProcessing::rawEEG, "rawEEG(QVector<QVector<double>>,int)", "window",
          w, &GUI::updateOfflineReportRawEEG, "updateOfflineReportRawEEG(QVector<QVector<double>>,int)");
    _wire("_offlineProcessing", engine, &IOfflineProcessing::filteredEEG, "filteredEEG(QVector<QVector<double>>,int)",
          "window", w, &GUI::updateOfflineReportFilteredEEG,
          "updateOfflineReportFilteredEEG(QVector<QVector<double>>,int)");
    _wire("_offlineProcessing", engine, &IOfflineProcessing::eogCorrectedEEG,
          "eogCorrectedEEG(QVector<QVector<double>>,int)", "window", w, &GUI::updateOfflineReportEOGCorrEEG,
          "updateOfflineReportEOGCorrEEG(QVector<QVector<double>>,int)");
    _wire("_offlineProcessing", engine, &IOfflineProcessing::processProgress, "processProgress(int,int,QString)",
          "window", w, &GUI::updateOfflineReportProgress, "updateOfflineReportProgress(int,int,QString)");

    // ---- stimulation sequencer --------------------------------------------------------
    _wire("window", w, &GUI::startStimulationProtocol, "startStimulationProtocol(int,int,int,int,int,int)",
          "_stimProtocol", &_stimProtocol, &ProtocolManager::startStimulationProtocol,
          "startStimulationProtocol(int,int,int,int,int,int)");
    // Starting and resuming a protocol go from the window straight to the sequencer; the
    // sequencer's requests to the controller are wired in the next section.
    _wire("window", w, &GUI::resumeStimulationProtocol, "resumeStimulationProtocol(int)", "_stimProtocol",
          &_stimProtocol, &ProtocolManager::resumeStimulationProtocol, "resumeStimulationProtocol(int)");
    _wire("window", w, &GUI::requestManImpedanceCheck, "requestManImpedanceCheck(QVector<bool>)", "_stimProtocol",
          &_stimProtocol, &ProtocolManager::onManualImpedanceCheckRequest,
          "onManualImpedanceCheckRequest(QVector<bool>)");
    _wire("window", w, &GUI::stopManImpedanceCheck, "stopManImpedanceCheck()", "_stimProtocol", &_stimProtocol,
          &ProtocolManager::onStopManualImpedanceCheckRequest, "onStopManualImpedanceCheckRequest()");
    // The controller's abortCurrentStimulationProtocol reaches this same sequencer slot from its
    // own row.
    _wire("window", w, &GUI::abortCurrentStimulationProtocol, "abortCurrentStimulationProtocol()", "_stimProtocol",
          &_stimProtocol, &ProtocolManager::abortCurrentStimulationProtocol, "abortCurrentStimulationProtocol()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::newMessage, "newMessage(int,QString)", "window", w,
          [w](int kind, QString text) { w->showMessage(kind, text); }, "showMessage(int,QString)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::stimulationStatus, "stimulationStatus(int,int)",
          "window", w, &GUI::stimulationStatus, "stimulationStatus(int,int)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::stimulationStateLabel, "stimulationStateLabel(QString)",
          "window", w, &GUI::stimulationStateLabel, "stimulationStateLabel(QString)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::currentElectrodeCheckedLabel,
          "currentElectrodeCheckedLabel(QString)", "window", w, &GUI::currentElectrodeCheckedLabel,
          "currentElectrodeCheckedLabel(QString)");
    // Impedance results reach the window before the remote stimulation server.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::reportImpedanceTest,
          "reportImpedanceTest(int,int,float,float,qulonglong)", "window", w, &GUI::reportImpedanceTest,
          "reportImpedanceTest(int,int,float,float,qulonglong)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::reportImpedanceTest,
          "reportImpedanceTest(int,int,float,float,qulonglong)", "_remoteStimulationServer", &_remoteStimulationServer,
          &RemoteStimulationServer::reportImpedanceTest, "reportImpedanceTest(int,int,float,float,qulonglong)");
    // The sequencer's reportStimulationStarted is what the window's stimulationStarted slot hears;
    // the controller's stimulationStarted goes to the sequencer instead.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::reportStimulationStarted, "reportStimulationStarted()",
          "window", w, &GUI::stimulationStarted, "stimulationStarted()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::onNewImpedanceData, "onNewImpedanceData(QString)",
          "_fileWriter", &_fileWriter, &FileWriter::onNewImpedanceData, "onNewImpedanceData(QString)");
    _wire("_remoteStimulationServer", &_remoteStimulationServer, &RemoteStimulationServer::stimulationStateLabel,
          "stimulationStateLabel(QString)", "window", w, &GUI::stimulationStateLabel, "stimulationStateLabel(QString)");

    // ---- sequencer to controller ---------------------------------------------------------
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::startStimulation, "startStimulation()", "controller", this,
          &Manager::startStimulation, "startStimulation()");
    // The sequencer drives each stimulation step through these rows: real and sham starts, both
    // resumes, recording, impedance checks and the full-stimulation markers.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::resumeStimulation, "resumeStimulation()", "controller", this,
          &Manager::resumeStimulation, "resumeStimulation()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::resumeShamStimulation, "resumeShamStimulation()", "controller", this,
          &Manager::resumeShamStimulation, "resumeShamStimulation()");
    // Both sham starts receive the sham ramp as their int.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::startShamStimulation, "startShamStimulation(int)", "controller", this,
          &Manager::startShamStimulation, "startShamStimulation(int)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::startSecondShamStimulation, "startSecondShamStimulation(int)", "controller", this,
          &Manager::startSecondShamStimulation, "startSecondShamStimulation(int)");
    // Recording requests from the sequencer reach the FromProtManager slots, not the ones the
    // window's rows use.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::startEEGRecording, "startEEGRecording(bool,bool,bool)",
          "controller", this, &Manager::startEEGRecordingFromProtManager,
          "startEEGRecordingFromProtManager(bool,bool,bool)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::stopEEGRecording, "stopEEGRecording()", "controller",
          this, &Manager::stopEEGRecordingFromProtManager, "stopEEGRecordingFromProtManager()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::checkElectrodeImpedance, "checkElectrodeImpedance(int,QVector<bool>)", "controller", this,
          &Manager::checkElectrodeImpedance, "checkElectrodeImpedance(int,QVector<bool>)");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::allChannelsEEG, "allChannelsEEG()", "controller", this,
          &Manager::allChannelsEEG, "allChannelsEEG()");
    // stopImpedanceChecking and stopImpedanceCheck are separate signals with separate controller
    // slots; the remote start also schedules stopImpedanceCheck directly by timer.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::stopImpedanceChecking, "stopImpedanceChecking()", "controller", this,
          &Manager::stopImpedanceChecking, "stopImpedanceChecking()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::stopImpedanceCheck, "stopImpedanceCheck()", "controller", this,
          &Manager::stopImpedanceCheck, "stopImpedanceCheck()");
    // startImpedanceChecking lands on doImpedanceCheck, the slot the remote start also calls by
    // timer after pre-EEG and ramp-up.
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::startImpedanceChecking, "startImpedanceChecking()", "controller", this,
          &Manager::doImpedanceCheck, "doImpedanceCheck()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::endFullStimulation, "endFullStimulation()", "controller", this,
          &Manager::onEndFullStimulation, "onEndFullStimulation()");
    _wire("_stimProtocol", &_stimProtocol, &ProtocolManager::beginFullStimulation, "beginFullStimulation()", "controller", this,
          &Manager::onBeginFullStimulation, "onBeginFullStimulation()");

    // ---- timer --------------------------------------------------------------------------
    _wire("_recordingTimer", &_recordingTimer, &QTimer::timeout, "timeout()", "controller", this,
          &Manager::updateTimerInfo, "updateTimerInfo()");
    // The time limit and writer errors ask for the end of the recording. Queued: the
    // writer reports its errors while it holds its own lock, and an open error arrives in
    // the middle of a start.
    _record("controller", this, "requestFinishRecording()", "controller", this, "stopEEGRecording()",
            bool(connect(this, &Manager::requestFinishRecording, this, &Manager::stopEEGRecording,
                         Qt::QueuedConnection)));

    // Repeating, so updateTimerInfo runs on every timeout until the timer is stopped; the interval
    // is not set here.
    _recordingTimer.setSingleShot(false);
}
