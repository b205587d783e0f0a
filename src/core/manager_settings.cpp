/*
 * Reads and writes the program's stored preferences in _settings and applies them at start-up.
 * Most getters first write their default when the key is missing, so after one read the key exists
 * and later default changes no longer apply. The slider slots turn a slider position into a bool
 * through sliderOn, store it, and some also pass it to the file writer or the shimmer manager.
 * _loadSettings runs the device settings first, then pushes the stored values into the GUI, the
 * file writer, the filters and the TCP server, and creates several missing keys along the way.
 */
#include "manager.h"

#include "gui/gui.h"
#include "platform/platform.h"

#include <QDebug>

namespace {
// Two-position sliders: position 1 is off, every other value on.
bool sliderOn(int value) { return value != 1; }
} // namespace

// ---- getters: a missing key is written with its default first --------------------------

bool Manager::_boolWithDefault(const QString &key, bool defaultValue)
{
    // Example: the first isExportToEASY call without the key stores true and returns it; every
    // later call returns whatever is stored.
    if (!_settings.contains(key))
        _settings.setValue(key, defaultValue);
    return _settings.value(key).toBool();
}

int Manager::_intWithDefault(const QString &key, int defaultValue)
{
    if (!_settings.contains(key))
        _settings.setValue(key, defaultValue);
    return _settings.value(key).toInt();
}

QString Manager::_textWithDefault(const QString &key, const QString &defaultValue)
{
    if (!_settings.contains(key))
        _settings.setValue(key, defaultValue);
    return _settings.value(key).toString();
}

// The default is an empty byte array, so on a first start restoreGuiGeometry receives empty
// geometry and state.
QByteArray Manager::_bytesWithDefault(const QString &key)
{
    if (!_settings.contains(key))
        _settings.setValue(key, QByteArray());
    return _settings.value(key).toByteArray();
}

QString Manager::_defaultFolder() const
{
    // The program's folder below the user's documents folder, with its closing separator.
    return Platform::documentsFolder() + QStringLiteral("/Veyra/");
}

// Of the four export flags, only EASY defaults to on.
bool Manager::isExportToEDF() { return _boolWithDefault(QStringLiteral("exportToEDF"), false); }
bool Manager::isExportToEASY() { return _boolWithDefault(QStringLiteral("exportToEASY"), true); }
bool Manager::isExportToZVDF() { return _boolWithDefault(QStringLiteral("exportToZVDF"), false); }
bool Manager::isExportToSTIM() { return _boolWithDefault(QStringLiteral("exportToSTIM"), false); }
bool Manager::isRecordToSDCard() { return _boolWithDefault(QStringLiteral("recordToSDCard"), false); }
// The default is 5; _loadSettings also turns a stored 0 into 5 for the graphs.
int Manager::getEEGTimeScale() { return _intWithDefault(QStringLiteral("EEGTimeScale"), 5); }
bool Manager::isTimerEnabled() { return _boolWithDefault(QStringLiteral("timer"), false); }
// A duration of 0 while the timer is on makes _loadSettings store the timer as off.
int Manager::getTimerDuration() { return _intWithDefault(QStringLiteral("timerDuration"), 0); }
QString Manager::getDefaultFileID() { return _textWithDefault(QStringLiteral("defaultFileID"), QStringLiteral("Patient01")); }
// Output and input folders share the same default folder.
QString Manager::getDefaultOutDir() { return _textWithDefault(QStringLiteral("defaultOutDir"), _defaultFolder()); }
QString Manager::getDefaultInputDir() { return _textWithDefault(QStringLiteral("defaultInputDir"), _defaultFolder()); }
QByteArray Manager::getGuiGeometry() { return _bytesWithDefault(QStringLiteral("guiGeometry")); }
QByteArray Manager::getGuiState() { return _bytesWithDefault(QStringLiteral("guiState")); }
bool Manager::isAccelerometerEnabled() { return _boolWithDefault(QStringLiteral("accelerometer"), false); }
bool Manager::isRecordAccelerometer() { return _boolWithDefault(QStringLiteral("recordAccelerometer"), false); }
bool Manager::isAdditionalChannelEnabled() { return _boolWithDefault(QStringLiteral("additionalChannel"), false); }
bool Manager::isRecordAdditionalChannel() { return _boolWithDefault(QStringLiteral("recordAdditionalChannel"), false); }
QString Manager::getMACAdditionalChannel() { return _textWithDefault(QStringLiteral("MACAdditionalChannel"), QString()); }

QString Manager::getOperatorName()
{
    // The only getter that never writes its default.
    if (!_settings.contains(QStringLiteral("OperatorName")))
        return QString();
    return _settings.value(QStringLiteral("OperatorName")).toString();
}

// ---- setter slots -----------------------------------------------------------------------

void Manager::edfSlider_valueChanged(int value)
{
    // Only the flag is stored here; the writer's EASY flag, which also covers EDF, is set from it
    // by the EASY and ZVDF slots.
    _exportToEDF = sliderOn(value);
    _settings.setValue(QStringLiteral("exportToEDF"), _exportToEDF);
}

void Manager::easySlider_valueChanged(int value)
{
    _exportToEASY = sliderOn(value);
    _settings.setValue(QStringLiteral("exportToEASY"), _exportToEASY);
    // The writer records EASY data when EASY or EDF is on. For example, EASY off with EDF on still
    // gives true.
    _fileWriter.setIsRecordingEASY(_exportToEASY || _exportToEDF);
}

void Manager::zvdfSlider_valueChanged(int value)
{
    _exportToZVDF = sliderOn(value);
    _settings.setValue(QStringLiteral("exportToZVDF"), _exportToZVDF);
    _fileWriter.setIsRecordingZVDF(_exportToZVDF);
    // The EASY flag is sent again here, computed from both flags as in the EASY slot.
    _fileWriter.setIsRecordingEASY(_exportToEASY || _exportToEDF);
}

void Manager::stimSlider_valueChanged(int value)
{
    _exportToSTIM = sliderOn(value);
    _settings.setValue(QStringLiteral("exportToSTIM"), _exportToSTIM);
    _fileWriter.setIsRecordingSTIM(_exportToSTIM);
}

void Manager::enableRecordingToSDCard(bool enable)
{
    _recordToSDCard = enable;
    _settings.setValue(QStringLiteral("recordToSDCard"), enable);
}

void Manager::ImpedanceSlider_valueChanged(int value)
{
    // Here value 0 turns impedance recording on, unlike the sliders that treat position 1 as off.
    _fileWriter.setIsRecordingImpedances(value == 0);
}

void Manager::EEGTimeScale_valueChanged(int value) { _settings.setValue(QStringLiteral("EEGTimeScale"), value); }
void Manager::spinBoxDefFilterLower_valueChanged(double value) { _settings.setValue(QStringLiteral("defaultFilterLower"), value); }
void Manager::spinBoxDefFilterUpper_valueChanged(double value) { _settings.setValue(QStringLiteral("defaultFilterUpper"), value); }
void Manager::markersOnTCPChanged(bool value) { _settings.setValue(QStringLiteral("markersOnTCP"), value); }
void Manager::timestampsOnTCPChanged(bool value) { _settings.setValue(QStringLiteral("timestampsOnTCP"), value); }
void Manager::MACAdditionalChannel_valueChanged(QString value) { _settings.setValue(QStringLiteral("MACAdditionalChannel"), value); }
void Manager::doubleBlindChanged(bool value) { _settings.setValue(QStringLiteral("doubleBlind"), value); }
void Manager::updateVaulAutoupload(bool value) { _settings.setValue(QStringLiteral("vaulAutoupload"), value); }

void Manager::doubleBlindPasswordChanged(QString password)
{
    // Nothing reads the password back: only a salted, slow hash of it is kept.
    _settings.setValue(QStringLiteral("doubleBlindPassword"), ControllerPreferences::hashPassword(password));
}

void Manager::updateVaulActivation(bool value)
{
    _vaulActivated = value;
    qDebug() << "New vaul activation in manager: " << value;
    _settings.setValue(QStringLiteral("vaulActivated"), value);
}

void Manager::vaulOperatorSet(QString operatorString)
{
    qDebug() << "in manager set lasatoperator string setting: " << operatorString;
    _settings.setValue(QStringLiteral("vaulLastOperator"), operatorString);
}

void Manager::updateOperatorName(QString name)
{
    qDebug() << "Manager::Setting Operator name to" << name;
    _settings.setValue(QStringLiteral("OperatorName"), name);
}

void Manager::electrodeLabelChanged(int index, QString label)
{
    // The key uses the index as given, e.g. index 3 gives "labelCH3", while the autoscale and
    // filter keys add one.
    _settings.setValue(QStringLiteral("labelCH") + QString::number(index), label);
}

void Manager::autoscaleChannel_clicked(int index, bool state)
{
    // Example: index 0 is stored under "autoScaleCh1".
    _settings.setValue(QStringLiteral("autoScaleCh") + QString::number(index + 1), state);
}

void Manager::zoomX_clicked()
{
    _settings.setValue(QStringLiteral("displayDuration"), _gui->getDisplayDuration());
}

void Manager::hpf_valueChanged(int index, int value)
{
    // Each channel's high-pass switch is stored as a bool, e.g. index 0 under "hpfC1".
    _settings.setValue(QStringLiteral("hpfC") + QString::number(index + 1), sliderOn(value));
}

void Manager::accelerometerSlider_valueChanged(int value)
{
    _settings.setValue(QStringLiteral("accelerometer"), sliderOn(value));
}

void Manager::recordAccelerometerSlider_valueChanged(int value)
{
    _settings.setValue(QStringLiteral("recordAccelerometer"), sliderOn(value));
}

void Manager::recordAdditionalChannelSlider_valueChanged(int value)
{
    _settings.setValue(QStringLiteral("recordAdditionalChannel"), sliderOn(value));
    // The shimmer manager gets the same on/off value that is stored.
    _shimmerManager.setRecordAdditionalChannel(sliderOn(value));
}

void Manager::additionalChannelSlider_valueChanged(int value)
{
    // Position 1 switches the channel off and removes its data connection to the GUI; the external
    // device is not closed here.
    if (value == 1) {
        _settings.setValue(QStringLiteral("additionalChannel"), false);
        _shimmerManager.setAdditionalChannelEnabled(false);
        disconnect(&_shimmerManager, &ShimmerManager::newECGData, _gui, &GUI::onNewAdditionalData);
        return;
    }
    _settings.setValue(QStringLiteral("additionalChannel"), true);
    _shimmerManager.setAdditionalChannelEnabled(true);
    // One connection at most, however often the switch is turned on.
    connect(&_shimmerManager, &ShimmerManager::newECGData, _gui, &GUI::onNewAdditionalData, Qt::UniqueConnection);
    // The external device is only opened when it is not connected yet and EEG is streaming;
    // otherwise only the enabled state changes.
    if (!_shimmerManager.isConnected() && _device.isStreamingEEG()) {
        unsigned char address[6];
        // On a malformed address the message names the expected form and the function returns,
        // leaving the channel stored as enabled without an open device.
        if (!_parseAdditionalChannelAddress(_gui->getMACAdditionalChannel(), address)) {
            emit newMessage(5, QStringLiteral("MAC address wrong format (XX:XX:XX:XX:XX:XX)"));
            return;
        }
        const bool opened = _shimmerManager.openDevice(address);
        qDebug() << "Open shimmering device" << opened;
        if (opened)
            _shimmerManager.startStreaming();
        else
            emit newMessage(5, QStringLiteral("Could not open external device."));
    }
}

bool Manager::_parseAdditionalChannelAddress(const QString &text, unsigned char address[6])
{
    // The copy into address happens only after a successful parse, so on failure the caller's
    // buffer is left as it was.
    ControllerPreferences::DeviceAddress parsed{};
    if (!ControllerPreferences::parseAdditionalChannelAddress(text, parsed))
        return false;
    for (int i = 0; i < 6; ++i)
        address[i] = parsed[size_t(i)];
    return true;
}

// The last two arguments are ignored; only the maximized state and the size are stored.
void Manager::onNewGuiSizePos(bool maximized, int width, int heigth, int, int)
{
    _settings.setValue(QStringLiteral("isGuiMaximized"), maximized);
    _settings.setValue(QStringLiteral("guiWidth"), width);
    _settings.setValue(QStringLiteral("guiHeight"), heigth);
}

void Manager::onNewGuiGeometry(QByteArray geometry, QByteArray state)
{
    _settings.setValue(QStringLiteral("guiGeometry"), geometry);
    _settings.setValue(QStringLiteral("guiState"), state);
}

// ---- the start-up loader ----------------------------------------------------------------

void Manager::_loadSettings()
{
    // The device settings are loaded before any GUI value is set.
    _loadDeviceSettings();

    const QByteArray state = getGuiState();
    const QByteArray geometry = getGuiGeometry();
    _gui->restoreGuiGeometry(geometry, state);

    _gui->setInputDirectory(getDefaultInputDir());
    _gui->setFileID(getDefaultFileID());
    _gui->setOutputDirectory(getDefaultOutDir());
    _gui->setTimerDuration(getTimerDuration());

    _gui->initMarkers();

    // The additional channel is shown off at every start, whatever is stored for it.
    _gui->setAdditionalChannel(false);
    _gui->setRecordAdditionalChannel(false);
    _gui->hideAdditionalChannelSettings();

    _gui->setAccelerometer(isAccelerometerEnabled());
    _gui->setRecordAccelerometer(isRecordAccelerometer());
    _gui->setAccelerometer(isAccelerometerEnabled());

    // This only changes the stored timer flag; the GUI has already been given the duration above.
    if (getTimerDuration() == 0 && isTimerEnabled())
        _settings.setValue(QStringLiteral("timer"), false);

    // The file writer gets the same file ID and output folder the GUI was given.
    _fileWriter.setBaseFileName(getDefaultFileID());
    _fileWriter.setOutputDirectory(getDefaultOutDir());

    _exportToEDF = isExportToEDF();
    _exportToEASY = isExportToEASY();
    _exportToZVDF = isExportToZVDF();
    _exportToSTIM = isExportToSTIM();
    _recordToSDCard = isRecordToSDCard();

    _gui->setExportToEDF(_exportToEDF);
    _gui->setExportToEASY(_exportToEASY);
    // At start-up the writer's EASY flag follows the EASY setting alone; the slider slots later
    // set it from EASY or EDF.
    _fileWriter.setIsRecordingEASY(_exportToEASY);
    _gui->setExportToZVDF(_exportToZVDF);
    _fileWriter.setIsRecordingZVDF(_exportToZVDF);
    _gui->setExportToSTIM(_exportToSTIM);
    _fileWriter.setIsRecordingSTIM(_exportToSTIM);
    _gui->setRecordToSDCard(_recordToSDCard);

    const QString fc1Key = QStringLiteral("BPF_Fc1");
    const QString fc2Key = QStringLiteral("BPF_Fc2");
    // Missing band-pass keys give 0 and 50 to the GUI, and these defaults are not written back.
    _gui->setVisFilterFc1(_settings.contains(fc1Key) ? _settings.value(fc1Key).toDouble() : 0.0);
    _gui->setVisFilterFc2(_settings.contains(fc2Key) ? _settings.value(fc2Key).toDouble() : 50.0);

    _visFirFilter.enable();
    // The analysis filter runs from the start; only the display filter has a switch.
    _hpFirFilter.enable();

    const int timeScale = getEEGTimeScale();
    // A stored time scale of 0 is passed on as 5.
    emit initializeEEGGraphs(timeScale == 0 ? 5 : timeScale);

    const QString polarityKey = QStringLiteral("invertPolarity");
    if (_settings.contains(polarityKey)) {
        _gui->setInvertPolarity(_settings.value(polarityKey).toBool());
    } else {
        _settings.setValue(polarityKey, false);
        _gui->setInvertPolarity(false);
    }

    const bool markersOnTCP = _boolWithDefault(QStringLiteral("markersOnTCP"), false);
    // The TCP server is told whether to add triggers, and below timestamps, using the stored
    // flags, which default to off.
    _tcpServer.includeTriggers(markersOnTCP);
    _gui->setMarkersOnTCP(markersOnTCP);

    const bool timestampsOnTCP = _boolWithDefault(QStringLiteral("timestampsOnTCP"), false);
    _tcpServer.includeTimestamps(timestampsOnTCP);
    _gui->setTimestampsOnTCP(timestampsOnTCP);

    const QString noiseKey = QStringLiteral("noiseFilter");
    if (_settings.contains(noiseKey)) {
        _gui->setNoiseFilter(_settings.value(noiseKey).toInt());
    } else {
        // A missing noise-filter key is written with 1, and the GUI is given the same value.
        _settings.setValue(noiseKey, 1);
        _gui->setNoiseFilter(1);
    }

    const QString noiseRecordingKey = QStringLiteral("noiseFilterRecording");
    if (_settings.contains(noiseRecordingKey)) {
        _gui->setNoiseFilterRecording(_settings.value(noiseRecordingKey).toBool());
    } else {
        _settings.setValue(noiseRecordingKey, false);
        _gui->setNoiseFilterRecording(false);
    }

    const QString visKey = QStringLiteral("visFiltersE");
    // A missing display-filter key gives false and is not written back.
    _gui->updateVisFiltersE(_settings.contains(visKey) ? _settings.value(visKey).toBool() : false);

    const QString lowerKey = QStringLiteral("defaultFilterLower");
    const QString upperKey = QStringLiteral("defaultFilterUpper");
    // Missing default-filter keys give 2.0 and 40.0 and are not written back.
    _gui->setDefaultFilter(_settings.contains(lowerKey) ? _settings.value(lowerKey).toDouble() : 2.0,
                           _settings.contains(upperKey) ? _settings.value(upperKey).toDouble() : 40.0);

    _gui->setTriggerSyncCorrectionEnabled(_boolWithDefault(QStringLiteral("CustomTriggerSyncCorrection"), false));

    const QString syncValueKey = QStringLiteral("CustomTriggerSyncCorrectionValue");
    // A missing correction value is written as 0.0; it is read back as a float.
    if (!_settings.contains(syncValueKey))
        _settings.setValue(syncValueKey, 0.0);
    _gui->setCustomTriggerSyncCorrectionValue(_settings.value(syncValueKey).toFloat());

    // The operator name is empty when it was never set, and reading it does not create the key.
    emit setOperatorName(getOperatorName());
}
