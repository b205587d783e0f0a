#pragma once

#include "processing/iofflineprocessing.h"
#include "recording/channeldata.h"
#include "widgets/debuginfo.h"
#include "widgets/dialog.h"
#include "widgets/outputprogressdialog.h"
#include "offlinesessionreport.h"
#include "batchreport.h"
#include "filedialogs.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class Ui_GUI;
class Plot;
class Spectrogram;
class OpenGLScene;
class SessionReport;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotGrid;
class QwtPlotSpectrogram;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QLabel;
class QLineEdit;
class QOpenGLWidget;
class QGLWidget;
class QTableWidgetItem;
class QKeyEvent;
class QResizeEvent;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// The main window of the program. It owns its form, plots and their data buffers,
// the 3D scalp scene, its dialogs and the offline report object, and reaches the
// rest of the program only through its signals, which the controller connects by
// signature; the components answer through its slots and the controller calls the
// public methods directly. The signal list below is an interface in its own right:
// the controller's connections name the signals by their exact signatures and the
// order of declaration is kept stable.
//
// Implementation by concern: gui.cpp (construction, destruction, plot set-up,
// tray), gui_messages.cpp (messages, busy state, tabs, version, quit path),
// gui_geometry.cpp (title strip, maximise, re-layout on resize),
// gui_status.cpp (link statistics, TCP box, option setters),
// gui_stimulation.cpp (stimulation page accessors and slots), and one file per
// panel for the time plot, opening, playback, channels, filters, zoom, markers,
// spectrum, band power, scalp map, EOG, report, report files, conversion and
// device panel.
class GUI : public QMainWindow
{
    Q_OBJECT

public:
    explicit GUI(QWidget *parent = nullptr, bool systemTray = false);
    ~GUI() override;

    // Start-up, version and host power
    void setVersion(QString version);
    void getTRNSFilterParameters(int &filterType, int &fc1, int &fc2);
    void pauseVeyra();
    void resumeVeyra();

    // Geometry
    void restoreGuiGeometry(QByteArray geometry, QByteArray state);
    void resolutionChanged();
    void scaleChildWidgets();

    // Time plot and auxiliary channels
    void setAdditionalChannel(bool on);
    void setAccelerometer(bool on);
    void hideAdditionalChannelSettings();
    void hideAccelerometerSettings();
    void hideNotchFilterSettings();
    QString getMACAdditionalChannel();
    void drawPlotMarkers();
    void cleanAllPlots();

    // Head picture
    void setStyleBackground(QString &styleSheet, QString colour);
    void clearPositionLabels();
    void markPosition(int position, int channel, QString colour);
    void markChannelPositions();
    void markStimulationPosition(int position, int number, int type);

    // Visualisation filter
    void setVisFilterFc1(double fc1);
    void setVisFilterFc2(double fc2);
    void updateVisFiltersE(bool enable);
    void setDefaultFilter(double lower, double upper);
    void setInvertPolarity(bool invert);
    void setNoiseFilter(int value);
    void setNoiseFilterRecording(bool enable);
    void setMarkersOnTCP(bool enable);
    void setTimestampsOnTCP(bool enable);
    void updateVisualizationFilter();
    // How late the filters between the source and the plots hand over each sample, in
    // seconds (pushed by the controller whenever the source or the display filter
    // changes): the plots draw each sample at the time it was taken.
    void setDisplayDelay(double seconds);
    double displayDelay() const { return _displayDelay; }
    // What the display chain gave out when it was run out at the recording's end (the
    // filters reading its last sample past the end): drawn after the samples before
    // it, so the plots reach the recording's last sample.
    void showDisplayTail(QVector<ChannelData> tail);

    // Time scale
    void updateEEGTimeScale(int seconds);
    void refreshTimeWindow();
    int getDisplayDuration();
    void setDisplayDuration(int seconds);

    // Conversion and export
    QStringList getElectrodeLabels();
    bool isGuiThread();
    // The reader or the controller reports, just before its conversionFinished(), that
    // the conversion wrote nothing.
    Q_INVOKABLE void conversionFailed();
    // The reader starts reading the whole shown window anew (a seek) from sample
    // `firstSample`: the time plots are emptied so that its samples replace what they
    // show, and the markers it meets again replace those held.
    Q_INVOKABLE void onWindowReadStarted(int firstSample);
    // The reader reports, just before its reducedFileFinished() with aborted set, why the
    // report's temporary copy could not be made.
    Q_INVOKABLE void onTemporaryFileFailed(QString reason);

    // Options the controller pushes or reads
    void setInputDirectory(QString directory);
    QString getOutputDirectory();
    void setOutputDirectory(QString directory);
    void setFileID(QString fileID);
    void setRecordAdditionalChannel(bool record);
    void setRecordAccelerometer(bool record);
    void setRecordToSDCard(bool record);
    bool isCustomTriggerSyncCorrectionEnabled();
    float getCustomTriggerSyncCorrectionValue();
    void setExportToEDF(bool enable);
    void setExportToEASY(bool enable);
    void setExportToZVDF(bool enable);
    void setExportToSTIM(bool enable);

    // Stimulation page, read by the controller
    void updateStimChannelWidgets(int channel, int type);
    void updateAdvancedStimChannelWidgets(int channel, int type);
    void updateStimulationChannelColors(bool stimulating);
    void resetImpedanceBars();
    int getStimTypeIndex(int channel);
    int getStimTypeIndexAdvanced(int channel);
    void setStimTypeIndexAdvanced(int channel, int index);
    QString getStimPositionAdvanced(int channel);
    int getStimPositionIndexAdvanced(int channel);
    void setStimPositionIndexAdvanced(int channel, int index);
    int getAtdcs(int channel);
    void setAtdcs(int channel, int value);
    int getAtacs(int channel);
    void setAtacs(int channel, int value);
    double getFtacs(int channel);
    void setFtacs(int channel, double value);
    int getPtacs(int channel);
    void setPtacs(int channel, int value);
    int getAtrns(int channel);
    void setAtrns(int channel, int value);
    int getStimAmplitudeValue(int channel);
    int getStimOffsetValue(int channel);
    double getStimFrequencyValue(int channel);
    int getPercentageReturnValue(int channel);
    int getStimulationType();
    int getStimulationMode();
    int getStimulationDuration();
    int getPreEEGDuration();
    bool isShamEnabled();
    int getStimAmplitude(int channel);
    int getStimOffset(int channel);
    int getStimFrequency(int channel);
    int getPercentageReturn(int channel);
    QString getSelectedProtocolName();
    QString getElectrodeLabel(int index);
    QString getStimElectrodeLabel(int index);
    void setStimulationActive(bool active);
    bool isClosing();

    // Stimulation flags read by the controller: a start being cancelled while its registers
    // are written, and a manual impedance check in progress. False from construction; no
    // control of this window sets them.
    bool _isStimulationCancelRequested = false;
    bool _isManualImpedanceCheckActive = false;

    // File and folder choosers (QFileDialog unless replaced, as tests do)
    void setFileDialogs(const FileDialogs &dialogs);

    // Report snapshots
    QPixmap captureStimViewSnapshot(QOpenGLWidget *view, QWidget *colorBar, bool forReport);
    QPixmap captureStimViewSnapshot(QGLWidget *view, QWidget *colorBar, bool forReport);
    void writeOfflineResultFiles();

signals:
    void requestCreateTemporaryFile(int, int);
    void requestDeleteTemporaryFile();
    void requestOfflineParametersUpdate(IOfflineProcessing::Parameterization);
    void requestOfflineProcessing(QString, int, bool);
    void requestCancelOfflineProcessing();
    void requestOfflineProcessingData(uint);
    void requestOfflineProcessingFFTResult();
    void requestOfflineProcessingBPResult();
    void requestOfflineProcessingRawEEG();
    void requestOfflineProcessingFilteredEEG();
    void requestOfflineProcessingEOGCorrEEG();
    void offlineProcessingClearData();
    void setVEOGIndex(int index);
    void setHEOGIndex(int index);
    void startEOGTraining();
    void setEOGCorrection(bool enable);
    void setEOGCorrectionRecording(bool enable);
    void onBand1Idx(int NFBand1);
    void onBand2Idx(int NFBand2);
    void setCustomB1fc(double fc1, double fc2);
    void setCustomB2fc(double fc1, double fc2);
    void protocolTemplateLoaded(bool b);
    void readEEGNotes();
    void setStimulating(bool isStimulating);
    void setEEGOnlyMode(bool EEGonly);
    void setSpecReferenceChannel(int index);
    void electrodeLabelChanged(int index, QString label);
    void requestManImpedanceCheck(QVector<bool>);
    void stopManImpedanceCheck();
    void startStimulationProtocol(int preEEg, int postEEG, int rampUp, int rampDown, int stimulationDuration,
                                  int rampSham);
    void abortCurrentStimulationProtocol();
    void deviceNameChanged(QString deviceName);
    void scanBluetoothPressed(qlonglong MsecsSinceEpoch);
    void newBluetoothDeviceSelected(QString deviceName);
    void removeBluetoothDevice(QString deviceName);
    void newMessage(int index, QString message);
    void changeSignalStatus(int index, QColor color);
    void channelSlider_sliderReleased(int value);
    void txtTime_returnPressed();
    void timeEdit_editingFinished(int);
    void btnBrowse_clicked();
    void btnBrowseOffline_clicked(QString, bool, bool);
    void exportToFile(QString);
    void exportToEDF(QString, QString);
    void setFileReaderDisplayedTime(int);
    void fileID_changed();
    void btnStartRec_clicked(bool isPreEEG, bool isStimulating, bool isPostEEG);
    void btnStopRec_clicked();
    void edfSlider_valueChanged(int value);
    void zvdfSlider_valueChanged(int value);
    void stimSlider_valueChanged(int value);
    void easySlider_valueChanged(int value);
    void EEGTimeScale_valueChanged(int value);
    void hpf_valueChanged(int index, int value);
    void visualizationFiltersEnable(bool condition);
    void zoomY_clicked(int index);
    void zoomX_clicked();
    void autoscaleChannel_clicked(int index, bool state);
    void btnStop_clicked();
    void btnStart_clicked(bool);
    void additionalChannelSlider_valueChanged(int value);
    void recordAdditionalChannelSlider_valueChanged(int value);
    void noiseFilterSlider_valueChanged(int value);
    void noiseFilterRecordingSlider_valueChanged(int value);
    void accelerometerSlider_valueChanged(int value);
    void recordAccelerometerSlider_valueChanged(int value);
    void MACAdditionalChannel_valueChanged(QString);
    void FilterFreq_changed(double fc1, double fc2);
    void FilterVisFreq_changed(double fc1, double fc2);
    void outputCancelled();
    void calibrationProblem(int index, bool off);
    void keloraOFF();
    void stopStimulation();
    void invertPolaritySliderChanged(int value);
    void spinBoxDefFilterLow_valueChanged(double);
    void spinBoxDefFilterUp_valueChanged(double);
    void doChangeStatus(int session, int status);
    void addMarker();
    void deleteMarker(int);
    void modifiedMarker(int, int, QString);
    void newKeyPressEvent(QKeySequence keySeq);
    void updatedElectrodeLabel(int, QString);
    void setVEOGChannel(int);
    void setHEOGChannel(int);
    void pauseManager();
    void resumeManager();
    void closeCurrentDevice();
    void newGuiSizePos(bool maximized, int width, int height, int posX, int posY);
    void newGuiGeometry(QByteArray geometry, QByteArray state);
    void resetDebugInfo();
    void stopManager(bool);
    void onWindowChanged(int windowLength);
    void onShiftChanged(int windowShift);
    void newFileOpen(int numChannels);
    void sliderFile_valueChanged(int value);
    void goToSecond(int second, int millisecond);
    void startReadingLoop();
    void stopReadingLoop();
    void comboChanSpectrumIndexChanged(int);
    void tabWidgetCurrentChanged(int);
    void CustomTriggerSyncCorrectionEnabled(bool b);
    void CustomTriggerSyncCorrectionEdited();
    void SDCardSlider_valueChanged(int);
    void doubleBlind_valueChanged(bool);
    void doubleBlindPassword_valueChanged(QString);
    void btnStart_clicked(bool, bool);
    void onSetCurrentFileID(QString);
    void onNewPacketLossOverflowData(float, float);
    void newKeyPressEvent(QString);
    void resumeStimulationProtocol(int);
    void convertToKelora8();
    void movementLowerThreshold(double);
    void movementUpperThreshold(double);
    void checkRegisterAdvcTableUpdatedFromGUI();
    void registerAdvcTableNeedsUpdate();
    void modifiedMarker(int, QString);
    void LSLNameEdited();
    void LSLTagEdited();
    void setEOG1Channel(int);
    void setEOG2Channel(int);
    void setEOGCorrectionDuration(int);
    void onSetEOGCorrectionRecording(bool);
    void setEOGTrainingTime(int);
    void setHighAmpArtifactThres(double);

public slots:
    // Frame and tray
    void setEnableSystemTray();
    void Systemtray();

    // Window state, messages and shutdown
    void setBluetoothDeviceForSplashScreen(QString deviceName);
    void setBusy(bool b);
    int showMessage(int index, QString messageContent, QString messageQuestion = QString());
    void setTabDisplayAsCurrent();
    void setTabSettingsAsCurrent();
    void setEnabledTabDisplay(bool enable);
    void setEnabledTabSettings(bool enable);
    void setEnabledWidgetControl(bool enable);
    void setEnabledTabOutput(bool enable);
    void setEnabledTabAdvancedSettings(bool enable);
    void onCancelFinished();
    void initAfterLoadSettings();
    void on_cancel_clicked();
    void onCancelUpdate();
    void on_tabWidget_currentChanged(int index);
    void showVeyra();

    // Time plot display
    void initializeEEGGraphs(int time);
    void updateMicroVolts(int index, int microVolts);
    void newAccelerometerData(ChannelData data);
    void newAdditionalData(ChannelData data);
    void newMultipleAccelerometerData(QVector<ChannelData> data);
    void newMultipleAdditionalData(QVector<ChannelData> data);
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data, int count);
    void onNewAdditionalData(ChannelData data);
    void plotReady(QVector<double> eegBuffer, QVector<double> eegTime, int index, int samples, int graph);
    void plotAdditionalReady(QVector<double> eegBuffer, QVector<double> eegTime, int index, int samples);
    void rePlotEEG(double timeSlider);
    void rePlotAdditional(int index, double timeSlider);
    void setColor(int index, QColor color);
    void on_additionalChannelSlider_valueChanged(int value);
    void on_recordAdditionalChannelSlider_valueChanged(int value);
    void on_lblMACAdditional_textChanged();
    void on_accelerometerSlider_valueChanged(int value);
    void on_recordAccelerometerSlider_valueChanged(int value);

    // Opening a recording
    void onEEGUnits(QString EEGUnits);
    void on_btnOpen_clicked();
    void onNewFileOpen(int channels, int totalSamples, bool isAccelDataAvailable, bool isSDCardFile,
                       int samplingRate);
    void openSDFileorEasyFile();

    // Playback and navigation
    void on_btnStart_clicked();
    void setElapsedSeconds(int seconds);
    void setRemainingSeconds(int seconds);
    void on_sliderFile_valueChanged(int value);
    void on_btnStop_clicked();
    void on_sliderFile_2_valueChanged(int value);
    void on_sliderFile_sliderPressed();
    void on_sliderFile_2_sliderPressed();
    void on_sliderFile_2_sliderReleased();
    void on_sliderFile_sliderReleased();
    void on_btnPgDown_clicked();
    void on_btnPgUp_clicked();
    void on_btnLeft_clicked();
    void on_btnRight_clicked();
    void latestSampleRead(int sample);

    // Channel selection, montage and electrode labels
    void on_btnChanE1_clicked();
    void on_btnChanE2_clicked();
    void on_btnChanE3_clicked();
    void on_btnChanE4_clicked();
    void on_btnChanE5_clicked();
    void on_btnChanE6_clicked();
    void on_btnChanE7_clicked();
    void on_btnChanE8_clicked();
    void on_btnChanE9_clicked();
    void on_btnChanE10_clicked();
    void on_btnChanE11_clicked();
    void on_btnChanE12_clicked();
    void on_btnChanE13_clicked();
    void on_btnChanE14_clicked();
    void on_btnChanE15_clicked();
    void on_btnChanE16_clicked();
    void on_btnChanE17_clicked();
    void on_btnChanE18_clicked();
    void on_btnChanE19_clicked();
    void on_btnChanE20_clicked();
    void on_btnChanE21_clicked();
    void on_btnChanE22_clicked();
    void on_btnChanE23_clicked();
    void on_btnChanE24_clicked();
    void on_btnChanE25_clicked();
    void on_btnChanE26_clicked();
    void on_btnChanE27_clicked();
    void on_btnChanE28_clicked();
    void on_btnChanE29_clicked();
    void on_btnChanE30_clicked();
    void on_btnChanE31_clicked();
    void on_btnChanE32_clicked();
    void on_cbxSChan1_currentIndexChanged(QString arg1);
    void on_cbxSChan2_currentIndexChanged(QString arg1);
    void on_cbxSChan3_currentIndexChanged(QString arg1);
    void on_cbxSChan4_currentIndexChanged(QString arg1);
    void on_cbxSChan5_currentIndexChanged(QString arg1);
    void on_cbxSChan6_currentIndexChanged(QString arg1);
    void on_cbxSChan7_currentIndexChanged(QString arg1);
    void on_cbxSChan8_currentIndexChanged(QString arg1);
    void channelAddRemove(int index);
    void channelAddRemoveAdditional(int index);
    void on_autoscaleCh_clicked();
    void on_comboRefChan_currentIndexChanged(int index);
    void on_invertPolaritySlider_valueChanged(int value);
    void on_btnChanACCX_clicked();
    void on_btnChanACCY_clicked();
    void on_btnChanACCZ_clicked();
    void on_btnChanADD_clicked();
    void updateElectrodeLabel(int index, QString Label);
    void on_comboRefChan_2_currentIndexChanged(int index);

    // Visualisation filter panel
    void updateFilterButtons(double fc1, double fc2);
    void on_UpperFrecScrollBar_valueChanged(int value);
    void on_LowerFrecScrollBar_valueChanged(int value);
    void on_btnAlpha_clicked();
    void on_btnTheta_clicked();
    void on_btnGamma_clicked();
    void on_btnBeta_clicked();
    void on_btnFilterEnable_clicked();
    void on_btnDelta_clicked();
    void on_btnDelta_2_clicked();
    void moveVisualizationFiltersTabUpwards();
    void moveVisualizationFiltersTabDownwards();
    void on_btnDefault_clicked();
    void on_doubleSpinBoxDefFilterLow_valueChanged(double arg1);
    void on_doubleSpinBoxDefFilterUp_valueChanged(double arg1);
    void on_noiseFilterSlider_valueChanged(int value);
    void on_btnDelta_4_clicked();
    void on_btnDelta_3_clicked();
    void on_btnTheta_2_clicked();
    void on_btnAlpha_2_clicked();
    void on_btnBeta_2_clicked();
    void on_btnGamma_2_clicked();
    void on_btnDefault_2_clicked();
    void on_UpperFrecScrollBar_2_valueChanged(int value);
    void on_LowerFrecScrollBar_2_valueChanged(int value);
    void on_btnFilterEnable_2_clicked();
    void on_UpperFrecScrollBar_sliderReleased();
    void on_UpperFrecScrollBar_2_sliderReleased();
    void on_LowerFrecScrollBar_2_sliderReleased();
    void on_LowerFrecScrollBar_sliderReleased();

    // Zoom and time scale
    void on_zoomInXT_pressed();
    void on_zoomInXT_released();
    void on_zoomOutXT_pressed();
    void on_zoomOutXT_released();
    void on_zoomInYT_pressed();
    void on_zoomInYT_released();
    void on_zoomOutYT_pressed();
    void on_zoomOutYT_released();
    void whileZoomOutYTPressed();
    void whileZoomInYTPressed();
    void on_zoomOutYChSP_pressed();
    void on_zoomOutYChSP_released();
    void whileZoomOutYChSPPressed();
    void on_zoomInYChSP_pressed();
    void on_zoomInYChSP_released();
    void whileZoomInYChSPPressed();
    void on_zoomOutXSP_pressed();
    void on_zoomOutXSP_released();
    void on_zoomInXSP_pressed();
    void on_zoomInXSP_released();
    void on_zoomInXSpectrum_pressed();
    void on_zoomInXSpectrum_released();
    void on_zoomOutXSpectrum_pressed();
    void on_zoomOutXSpectrum_released();
    void whileZoomXPressed();
    void on_zoomInYChSpectrum_pressed();
    void on_zoomInYChSpectrum_released();
    void whileZoomInYChSpectrumPressed();
    void on_zoomOutYChSpectrum_pressed();
    void on_zoomOutYChSpectrum_released();
    void whileZoomOutYChSpectrumPressed();
    void on_zoomInXBPF_pressed();
    void on_zoomInXBPF_released();
    void on_zoomOutXBPF_pressed();
    void on_zoomOutXBPF_released();
    void on_txtTimeD_editingFinished();

    // Markers table
    void setMarkers(QVector<QString> markers);
    void initMarkers();
    void onItemChanged(QTableWidgetItem *item);
    void onNewMarker(int id, double markerTime);
    void onNewMarker(int id, QString text);
    void on_tableMarkers_itemChanged(QTableWidgetItem *item);

    // Spectrum and spectrogram views
    void PSDFinished(QVector<double> FFT, double resolution, int channel);
    void setTimeSP(int secs);
    void setTimeSpectrum(int secs);
    void rePlotSpectrumChan(double timSlider);
    void rePlotSpectrogramChan(double timSlider);
    void on_checkSpectrogramAuto_stateChanged(int arg1);
    void on_comboChanSP_currentIndexChanged(int index);
    void on_comboCMapSP_currentIndexChanged(int index);
    void on_autoscaleChSP_clicked();
    void on_autoscaleChSpectrum_clicked();
    void on_comboChanSpectrum_currentIndexChanged(int index);
    void on_txtTimeSpectrum_returnPressed();
    void on_txtTimeSpectrum_editingFinished();
    void on_txtTimeSP_returnPressed();
    void on_txtTimeSP_editingFinished();
    void on_spinSpecHighLimit_valueChanged(double arg1);
    void on_spinSpecLowLimit_valueChanged(double arg1);
    void on_spinSpectrumLimit_valueChanged(double arg1);
    void on_checkSpectrumAuto_stateChanged(int arg1);
    void on_checkSpectrumAuto_clicked();
    void on_cbFFTPSD_currentIndexChanged(int index);

    // Band-power features view
    void PSDBandPower(QVector<double> delta, QVector<double> theta, QVector<double> alpha, QVector<double> beta,
                      QVector<double> gamma, QVector<double> SMR, QVector<double> b1, QVector<double> b2,
                      int windowShift, qlonglong timestamp);
    void on_comboBoxFeatureWindow_currentIndexChanged(QString secPerWindow);
    void on_cbBPF1_currentIndexChanged(int index);
    void on_cbBPF2_currentIndexChanged(int index);
    void on_comboChanBPF_currentIndexChanged(int index);
    void on_spinB1fc1_valueChanged(double fc1);
    void on_spinB1fc2_valueChanged(double fc2);
    void calculateBPFB1B2();
    void on_cbBPF1_2_currentIndexChanged(int index);
    void on_cbBPF2_2_currentIndexChanged(int index);
    void on_spinB1fc1_2_valueChanged(double arg1);
    void on_spinB1fc2_2_valueChanged(double arg1);
    void on_txtTimeBPF_returnPressed();
    void on_txtTimeBPF_editingFinished();
    void on_comboBoxFeatureWindow_2_currentIndexChanged(int index);
    void on_comboBoxFeatureWindow_3_currentIndexChanged(int index);
    void on_comboBoxFeatureWindow_4_currentIndexChanged(int index);
    void on_comboBoxFeatureWindow_5_currentIndexChanged(int index);

    // Scalp maps
    void onUpdateColorBarScalp();
    void onModelLoaded();
    void on_tabMonitoring_currentChanged(int index);
    void on_cbShowElectrodes_toggled(bool checked);

    // EOG training and correction panel
    void onGMCCoefficients(QVector<double> VKh, QVector<double> VKv);
    void onEOGTrainingUpdate();
    void on_btnStartTrainingEOG_clicked();
    void on_eogCorrectionSlider_valueChanged(int value);
    void on_recordEogCorrectionSlider_valueChanged(int value);

    // Offline report generation
    void on_btnGenerateReport_clicked();
    void onReducedFileFinished(QString filename, int channels, bool accel, bool aborted);
    void onOfflineProcessingFinished(bool aborted);
    void generateOfflineReport();
    void updateOfflineReportProgress(int current = 1, int total = 100, QString msg = QString());
    void cancelOfflineReport();
    void updateOfflineReportAverageFFT(QVector<QVector<double> > fftPerChannelAvg, QVector<double> fftBins,
                                       QVector<double> artif = QVector<double>());
    void updateOfflineReportAverageBP(QVector<QVector<double> > bpPerChannelAvg,
                                      QVector<QVector<double> > bpPerChannelStdErr,
                                      QVector<double> artif = QVector<double>());
    void updateOfflineReportRawEEG(QVector<QVector<double> > rawEEGPerChannel, int decimation);
    void updateOfflineReportFilteredEEG(QVector<QVector<double> > filtEEGPerChannel, int decimation);
    void updateOfflineReportEOGCorrEEG(QVector<QVector<double> > eogEEGPerChannel, int decimation);

    // Report files and scalp snapshots
    void writeReport(SessionReport &report);
    void scalpDrawFinished();

    // Conversion, export and folder batch
    void updateCorrectorTaskProgress(int value);
    void updateCorrectorTaskProgress(int value, bool forceVisible);
    void setProcessDialogText(QString text, bool showClose);
    void conversionFinished();
    void processNextFileInFolder();
    void outputCancel();
    void on_btnExport_clicked();
    void on_btnOpen_2_clicked();

    // Window geometry
    void onNewPosition(QPoint diff);
    void on_minimize_clicked();
    void on_maximize_clicked();

    // Link statistics and status displays
    void updateTCPProgressBar(int value = -1, bool clear = false);
    void setServerInfo(QString info);
    void setTCPClientsInfo(QList<QString> infoClients);
    int getTimerDuration();
    void setTimerDuration(int seconds);
    void setLSLName(QString name);
    void setLSLName2(QString name);
    void setLSLTag(QString tag);
    void onSDCardStatus(bool on);
    void setTriggerSyncCorrectionEnabled(bool b);
    void setCustomTriggerSyncCorrectionValue(float value);
    void onNewHistogramData(QVector<int> data, QVector<int> data3, QVector<qint64> dataMSecs, int EEGRate,
                            float EEGRate2, QVector<int> data2, int maxPacketsInPacket, int minPacketsInPacket,
                            int totalPacketsInPacket, int countPacketsInPacket, int countPacketLost,
                            QVector<qint64> dataProcessData);
    void onNewPacketLossData(int value);
    void onResetDebugInfo();

    // Device panel
    void onNewDeviceConnected(int deviceType, int numOfchannels);
    void freezeOnBluetoothSettings(bool b);
    void setBluetoothDeviceInfo(QStringList deviceList);
    void setBluetoothDevice(QString deviceName);
    void onDeviceON(bool b);
    void startEEGRecording(bool isPreEEG = false, bool isStimulating = false, bool isPostEEG = false);
    void stopEEGRecording();
    void setLedOnStreaming(bool isON);
    void onSetDefaultFileID(QString fileName);
    void onKeloraOFF();
    void startBlinking();
    void stopBlinking();
    void continueBlinking();
    void startBlinkingAll();

    // Stimulation panel
    void on_comboTypeStim1_currentIndexChanged(int index);
    void on_comboTypeStim2_currentIndexChanged(int index);
    void on_comboTypeStim3_currentIndexChanged(int index);
    void on_comboTypeStim4_currentIndexChanged(int index);
    void on_comboTypeStim5_currentIndexChanged(int index);
    void on_comboTypeStim6_currentIndexChanged(int index);
    void on_comboTypeStim7_currentIndexChanged(int index);
    void on_comboTypeStim8_currentIndexChanged(int index);
    void onAbortStimulationRequest();
    void onAbortStimulation();
    void onRemoteLoadStimulationTemplate(QString templateName);
    void onBtnStopRec_clicked();
    void reportImpedanceTest(int index, int impedanceTestValue, float Is, float Vl, qulonglong timeStamp);
    void updateBatteryLevel(int level);
    void reportFirmwareVersion(int firmwareVersion, int is1000SPS);
    void onImpedanceCheckingStopped();
    void stimulationStatus(int state, int index);
    void stimulationStateLabel(QString Labelstate);
    void currentElectrodeCheckedLabel(QString Labelstate);
    void stimulationStarted();
    void stimulationFinished(bool aborted);
    void on_pushAbortStim_clicked();
    void onStimulationFinishedStatus(uchar stimResult);
    void on_cBSham_stateChanged(int arg1);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Construction helpers
    QwtPlotCurve *createFeatureCurve(QString title, QwtPlot *plot);
    void addPlotGrid(QwtPlot *plot);
    void stylePlotAxes(QwtPlot *plot);
    QFont arialFont(int pointSize, int weight);
    void setUpPlots();
    void setUpSpectrogram();
    void setUpBandPowerPlots();
    void setUpScalpView();
    void setUpPositionCombos();
    void captureHeadLabelPositions();
    void connectOwnSignals();

    // Panel helpers
    bool correctKelora32Info(QString path);
    void setSpectrogramTimeWindow(int seconds);
    void syncChannelCombos(int index);
    void setBandPowerTimeWindow(int seconds);
    void updateFeatureTitles();
    void clearOfflineReportData();
    // The report's folder beside the recording, named after the recording and the range.
    QString reportFolder() const;
    void dropPlotMarkers();

    // Geometry helpers
    void applyAnchorRules(bool analysisPages);
    void placeMarkerLabels();
    void placeScalpView();
    void placeHeadPicture();
    void setMaximizeIcon(bool maximized);

    template <typename T> T *stimWidget(const char *prefix, int channel) const;

    // Time plot, navigation, channels and device panel
    int shownSeconds() const;
    // The time, in seconds from the recording's start, at which the time plot's window
    // ends: when its newest sample was taken.
    double plotWindowEnd() const;
    void endDisplayRunOut();
    // A sample of the display chain into the time plot, and into the spectrum and the
    // spectrogram when `channel` (theirs) is one.
    void addToPlots(const ChannelData &sample, int channel);
    // Takes the spectrum and the spectrogram of what was shown off the screen.
    void forgetSpectrum();
    // The automatic range of the spectrum (when it is on) up to the peak `_spectrumLimit`
    // holds; to the peak of the spectrum shown.
    void fitSpectrumRange();
    void fitSpectrumRangeToShown();
    bool recordingLoaded() const;
    bool requireRecording();
    void showNoRecording();
    void clearColorBarScalp();
    bool fitsRecording(int seconds) const;
    QString longerThanRecordingMessage() const;
    void setSliderMinimum(int seconds);
    bool takeTypedEntry(QLineEdit *box);
    void refuseTimeWindow(QLineEdit *box, const QString &message, int inForce);
    void togglePlayback();
    void publishTimePlots();
    enum class BatchFileEnd { Converted, NotOpened, Refused };
    void finishBatchFile(BatchFileEnd end);
    void tellAboutBatchFile(const QString &text);
    bool isBatchFileMessage();
    void placeSliderLabels(int value);
    void installChannelAxis(const QStringList &topDownNames, int count);
    void markChannelOnHead(int channel, const QString &label);
    void resizePlotEEG(int heightChange);
    void enableAdditionalCurve(int index, bool on);
    FileDialogs _fileDialogs;

    // Form and window state
    Ui_GUI *ui = nullptr;
    bool _systemTrayEnabled = false;
    // The quit path has begun. Messages shown from then on (a stimulator that did not
    // confirm its stop) are answered before the program ends.
    bool _quitting = false;
    QList<QPointer<Dialog>> _quitMessages;
    void endQuitWhenAnswered();
    void paintNow(QWidget &window);
    QAction *_minimizeAction = nullptr;
    QAction *_maximizeAction = nullptr;
    QAction *_restoreAction = nullptr;
    QAction *_quitAction = nullptr;
    QSystemTrayIcon *_trayIcon = nullptr;
    QMenu *_trayIconMenu = nullptr;
    int _referenceWidth = 1024;
    int _referenceHeight = 768;
    QVector<QPoint> _electrodeLabelPositions;
    QVector<QPoint> _headLabelPositions;
    bool _closing = false;

    // Recording and playback state
    QString _eegUnits;
    int _numChannels = 0;
    int _durationSeconds = 0;
    int _samplingRate = 0;
    int _latestSample = 0;
    qint64 _totalSamples = 0; // samples of the open recording
    // The clock of what the plots show: the samples of the source that have reached
    // them (counted from the recording's start, fractions while the pre-filter halves a
    // faster source), and the delay of the filters on the way. The window ends at the
    // time the newest of them was taken; the marker bars stand on that clock.
    double _plotClock = 0.0;
    double _displayDelay = 0.0;
    // How far the chain has been run out at the recording's end, in seconds of what it
    // gave out: that much of its delay is no longer held back from the plots.
    double _displayRunOut = 0.0;
    bool _isPlaying = false;
    bool _sliderDragging = false;
    bool _seekPending = false;
    int _displayDuration = 5;
    int _eegPlotWidth = 0;
    bool _zoomButtonHeld = false;
    int _zoomXStep = 0;
    int _zoomXTarget = 0;
    bool _additionalChannelEnabled = false;
    bool _batchRunning = false;
    QVector<QString> _batchFiles;
    int _batchFileIndex = 0;
    // Every file met, converted or failed, with what came up while it was worked on.
    BatchReport _batchReport;
    // The outputs of the batch's current file that were not written (".zvdf", ".edf").
    QStringList _batchFailedOutputs;
    // From the opening of a batch file to its end, the messages of the work on that file
    // (the reader's, the EDF+ exporter's and the batch's own steps) are kept for the box
    // that closes the batch instead of a box each. Any other message is shown at once.
    bool _batchFileInWork = false;
    // The batch's current file stands open: from the reader's opening of it to the
    // clearing of the plots for the next one. The batch's own export steps go by this,
    // not by the "EEG Data" lamp, which the device panel writes as well: a device link
    // going dark while a file is converted must not stop the batch for good.
    bool _batchFileOpen = false;
    bool _batchStepSpeaking = false; // a step of the batch itself tells about its file
    QStringList _batchFileMessages;
    QSet<QString> _batchRepairedFiles; // headers this batch has tried to repair
    bool _eogTrained = false;
    double _defaultFilterLow = 2.0; // the controller's default band until it pushes the stored one
    double _defaultFilterHigh = 40.0;

    // Channels and labels
    QStringList _electrodeNames;
    QString _channelLabels[32];
    QString _longitudinalMontage[18];
    QString _transverseMontage[18];
    bool _additionalIsSecondary = false;

    // Plots and curves
    Plot *_eegPlotData = nullptr;
    Plot *_additionalPlotData = nullptr;
    Plot *_spectrumPlotData = nullptr;
    Plot *_spectrogramPlotData = nullptr;
    QwtPlotCurve *_eegCurves[32] = {};
    QwtPlotCurve *_additionalCurves[4] = {};
    QwtPlotCurve *_markerCurve = nullptr;
    QwtPlotCurve *_spectrumCurve = nullptr;
    QwtPlotCurve *_spectrumChCurve = nullptr;
    QwtPlotCurve *_spectrogramChCurve = nullptr;
    Spectrogram *_spectrogram = nullptr;
    QwtPlotSpectrogram *_spectrogramItem = nullptr;
    QwtPlotGrid *_spectrogramGrid = nullptr;
    bool _spectrogramAutoScale = true;
    double _spectrogramHighLimit = 100.0;
    double _spectrogramLowLimit = 0.0;
    double _spectrumLimit = 0.0;
    double _spectrumLowerLimit = 0.0;
    int _spectrumChannel = 0;
    // After a channel change the first spectrum sets the automatic range by itself.
    bool _spectrumRangeFollows = false;
    QwtPlotCurve *_curveBandDelta = nullptr;
    QwtPlotCurve *_curveBandTheta = nullptr;
    QwtPlotCurve *_curveBandAlpha = nullptr;
    QwtPlotCurve *_curveBandBeta = nullptr;
    QwtPlotCurve *_curveBandGamma = nullptr;
    QwtPlotCurve *_curveBandCustom = nullptr;
    QwtPlotCurve *_curveBandTemporal = nullptr;
    double _bandPowerMax = 10000.0;
    double _customBandPowerMax = 0.0;
    QVector<double> _bandPowerSeries[32];
    QVector<double> _bandPowerTimes;
    int _bandPowerSampleCount = 0;
    int _bandPowerWindow = 5;
    int _bandPowerScaleCount = 0;
    QVector<double> _markerDisplayX;
    QVector<double> _markerDisplayY;
    QVector<double> _markerTimes;
    QVector<int> _markerIds;
    QVector<int> _markerLabelOffsets;
    QVector<QLabel *> _markerLabels;
    int _markerLabelOffset = 70;

    // 3D scalp view
    OpenGLScene *_openGLSceneScalp = nullptr;
    QOpenGLWidget *_scalpGLWidget = nullptr;
    QGLWidget *_scalpLegacyGLWidget = nullptr;
    bool _openGLAvailable = true;
    bool _visFiltersSuspended = false;
    int _monitoringTabIndex = 0;
    int _scalpUpdateCount = 0;

    // Dialogs, timers and report
    debugInfo _debugInfo;
    Dialog _statusDialog;
    Dialog _modalStatusDialog;
    OutputProgressDialog _progressDialog;
    OutputProgressDialog _reportProgressDialog;
    QTimer _reportProgressTimer;
    QElapsedTimer _reportTimer;
    IOfflineProcessing::Parameterization _reportParameters;
    OfflineSessionReport _offlineReport;
    int _reportChannelCount = 0;
    uint _reportExpectedResults = 0;
    uint _reportReceivedResults = 0;
    bool _reportAbortRequested = false;
    // The reader's reason for the failure of the current report's temporary copy: shown
    // as the failure's one box in place of the general one.
    QString _reportCopyFailure;
    bool _restoreTabsAfterReport = false;
    QVector<QVector<double> > _reportRawEEG;
    QVector<QVector<double> > _reportFilteredEEG;
    QVector<QVector<double> > _reportEOGCorrEEG;
    int _reportDecimation = 0;
    QVector<QVector<double> > _reportFFTAvg;
    QVector<QVector<double> > _reportBPAvg;
    QVector<QVector<double> > _reportBPStdErr;
    QVector<double> _reportFFTBins;
    QVector<double> _reportArtifacts;
    int _scalpSnapshotIndex = 0;
    QStringList _missingScalpPictures; // report pictures the last report could not make
    QVector<qint64> _debugHistogramBuffer;
    int _eegRateSum = 0;
    int _eegRateCount = 0;
    int _eegRateMin = 10000;
    int _eegRateMax = 0;
    float _eegRate2Sum = 0.0f;
    float _eegRate2Count = 0.0f;
    float _eegRate2Min = 10000.0f;
    float _eegRate2Max = 0.0f;
    bool _blinking = false;

    // Analysis pages: the scalp-map update that ends every band-power round.
    void updateScalpMap(const QVector<double> &b1, const QVector<double> &b2);

    // Tests reach the shared state through a probe class of their own.
    friend class GUITestProbe;
};
