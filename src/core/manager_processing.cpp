#include "manager.h"

#include "gui/gui.h"
#include "recording/channellayoutstore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSemaphore>

#include <memory>

namespace {
// Holds the reader's thread between two of its events while the chain is re-routed, so
// that no block is emitted under a routing that is half taken apart.
class ReaderHold
{
public:
    ReaderHold(QObject *reader, QThread &thread) : _state(std::make_shared<State>())
    {
        if (!thread.isRunning() || QThread::currentThread() == &thread)
            return;
        std::shared_ptr<State> state = _state;
        QMetaObject::invokeMethod(
            reader,
            [state] {
                state->held.release();
                state->resume.tryAcquire(1, 5000);
            },
            Qt::QueuedConnection);
        _state->held.tryAcquire(1, 5000);
    }
    ~ReaderHold() { _state->resume.release(); }

private:
    struct State {
        QSemaphore held;
        QSemaphore resume;
    };
    std::shared_ptr<State> _state;
};
} // namespace

// ---- noise filter -------------------------------------------------------------------------

void Manager::noiseFilterSliderChanged(int value)
{
    qDebug() << "Manager::noiseFilterSliderChanged" << value;
    _settings.setValue(QStringLiteral("noiseFilter"), value);
    if (value == 0 || value == 1) {
        const int frequency = value == 1 ? 50 : 60;
        if (!_powerLineCleaner.isEnabled())
            _routeThroughCleaner();
        _powerLineCleaner.enable(frequency);
    } else if (value == 2) {
        if (_powerLineCleaner.isEnabled()) {
            const ReaderHold hold(&_fileReader, _fileReaderThread);
            _powerLineCleaner.disable();
            _routeDirect();
        }
    }
}

void Manager::_routeThroughCleaner()
{
    DeviceManager *d = &_device;
    FileReader *r = &_fileReader;
    PowerLineCleaner *c = &_powerLineCleaner;

    disconnect(d, &DeviceManager::newEEGData, &_fileWriter, &FileWriter::onNewData);
    disconnect(d, &DeviceManager::newEEGData, &_preFilter, &PreFilter::onNewData);
    disconnect(d, &DeviceManager::newEEGData, &_tcpServer, &TCPServer::onNewData);
    connect(d, &DeviceManager::newEEGData, c, &PowerLineCleaner::onNewData);
    connect(c, &PowerLineCleaner::newProcessedData, &_fileWriter, &FileWriter::onNewData);
    connect(c, &PowerLineCleaner::newProcessedData, &_preFilter, &PreFilter::onNewData);
    connect(c, &PowerLineCleaner::newProcessedData, &_tcpServer, &TCPServer::onNewData);

    disconnect(r, &FileReader::newEEGData, &_preFilter, &PreFilter::onNewData);
    disconnect(r, &FileReader::newEEGData, &_tcpServer, &TCPServer::onNewData);
    disconnect(r, &FileReader::newMultipleEEGData, &_preFilter, &PreFilter::onMultipleNewData);
    disconnect(r, &FileReader::newMultipleEEGData, &_tcpServer, &TCPServer::onMultipleNewData);
    connect(r, &FileReader::newEEGData, c, &PowerLineCleaner::onNewData);
    connect(r, &FileReader::newMultipleEEGData, c, &PowerLineCleaner::onMultipleNewData);
    connect(c, &PowerLineCleaner::newMultipleProcessedData, &_preFilter, &PreFilter::onMultipleNewData);
    connect(c, &PowerLineCleaner::newMultipleProcessedData, &_tcpServer, &TCPServer::onMultipleNewData);

    // The recording keeps the samples its option asks for: raw ones unless cleaned ones
    // were chosen, so the session files never name a line filter the data do not have.
    if (!_settings.value(QStringLiteral("noiseFilterRecording")).toBool()) {
        disconnect(c, &PowerLineCleaner::newProcessedData, &_fileWriter, &FileWriter::onNewData);
        connect(d, &DeviceManager::newEEGData, &_fileWriter, &FileWriter::onNewData);
    }
}

void Manager::_routeDirect()
{
    DeviceManager *d = &_device;
    FileReader *r = &_fileReader;
    PowerLineCleaner *c = &_powerLineCleaner;

    disconnect(d, &DeviceManager::newEEGData, &_fileWriter, &FileWriter::onNewData);
    disconnect(d, &DeviceManager::newEEGData, c, &PowerLineCleaner::onNewData);
    disconnect(c, &PowerLineCleaner::newProcessedData, &_fileWriter, &FileWriter::onNewData);
    disconnect(c, &PowerLineCleaner::newProcessedData, &_preFilter, &PreFilter::onNewData);
    disconnect(c, &PowerLineCleaner::newProcessedData, &_tcpServer, &TCPServer::onNewData);
    connect(d, &DeviceManager::newEEGData, &_fileWriter, &FileWriter::onNewData);
    connect(d, &DeviceManager::newEEGData, &_preFilter, &PreFilter::onNewData);
    connect(d, &DeviceManager::newEEGData, &_tcpServer, &TCPServer::onNewData);
    connect(r, &FileReader::newEEGData, &_preFilter, &PreFilter::onNewData);
    connect(r, &FileReader::newEEGData, &_tcpServer, &TCPServer::onNewData);
    connect(r, &FileReader::newMultipleEEGData, &_preFilter, &PreFilter::onMultipleNewData);
    connect(r, &FileReader::newMultipleEEGData, &_tcpServer, &TCPServer::onMultipleNewData);
    disconnect(r, &FileReader::newEEGData, c, &PowerLineCleaner::onNewData);
    disconnect(r, &FileReader::newMultipleEEGData, c, &PowerLineCleaner::onMultipleNewData);
    // Blocks the reader sent to the cleaner before the switch are still queued for it: they
    // pass now, while its outputs are connected, instead of being lost behind them.
    QCoreApplication::sendPostedEvents(c, QEvent::MetaCall);
    disconnect(c, &PowerLineCleaner::newMultipleProcessedData, &_preFilter, &PreFilter::onMultipleNewData);
    disconnect(c, &PowerLineCleaner::newMultipleProcessedData, &_tcpServer, &TCPServer::onMultipleNewData);
}

void Manager::noiseFilterRecordingSliderChanged(int value)
{
    qDebug() << "Manager::noiseFilterRecordingSliderChanged" << value;
    const bool cleaned = value != 1;
    _settings.setValue(QStringLiteral("noiseFilterRecording"), cleaned);
    disconnect(&_powerLineCleaner, &PowerLineCleaner::newProcessedData, &_fileWriter, &FileWriter::onNewData);
    disconnect(&_device, &DeviceManager::newEEGData, &_fileWriter, &FileWriter::onNewData);
    if (cleaned && _powerLineCleaner.isEnabled())
        connect(&_powerLineCleaner, &PowerLineCleaner::newProcessedData, &_fileWriter, &FileWriter::onNewData);
    else
        connect(&_device, &DeviceManager::newEEGData, &_fileWriter, &FileWriter::onNewData);
}

// ---- FIR filters ----------------------------------------------------------------------------

namespace {
QVector<double> designFromCutOffs(double fc1, double fc2)
{
    // A NaN lower cut-off is not 0: it takes the band-pass design.
    if (fc1 == 0.0)
        return FirFilter::lowPassCoeff(fc2, 500, 500);
    return FirFilter::bandPassCoeff(fc1, fc2, 500, 500);
}
} // namespace

void Manager::updateVisFilterCoeff(double fc1, double fc2)
{
    _visFirFilter.setCoefficients(designFromCutOffs(fc1, fc2));
    qDebug() << "Visualization Filter Updated" << fc1 << "-" << fc2;
}

void Manager::updateFilterCoeff(double fc1, double fc2)
{
    _hpFirFilter.setCoefficients(designFromCutOffs(fc1, fc2));
    _settings.setValue(QStringLiteral("BPF_Fc1"), fc1);
    _settings.setValue(QStringLiteral("BPF_Fc2"), fc2);
    qDebug() << "_hpFirFilter Filter Updated" << fc1 << "-" << fc2;
}

void Manager::visualizationFiltersEnable(bool enable)
{
    // The window's switch is the display filter's: the analysis filter keeps following the
    // cut-off bars, so band power stays band-passed while the plots show raw samples.
    _settings.setValue(QStringLiteral("visFiltersE"), enable);
    _visFirFilter.resetBuffers();
    if (enable)
        _visFirFilter.enable();
    else
        _visFirFilter.disable();
}

// ---- options the window also hands to the components directly -----------------------------

void Manager::invertPolaritySliderChanged(int value)
{
    _settings.setValue(QStringLiteral("invertPolarity"), value != 1);
}

void Manager::onSetEOGCorrection(bool enable)
{
    qDebug() << "Manager::onSetEOGCorrection" << enable;
    _settings.setValue(QStringLiteral("EOGCorrection"), enable);
}

void Manager::onSetEOGCorrectionDuration(int value)
{
    qDebug() << "Manager::onSetEOGCorrectionDuration" << value;
    _settings.setValue(QStringLiteral("EOGCorrectionDuration"), value);
}

void Manager::onSetChannelListOrder()
{
    const int order = ChannelLayoutStore::getChannelListOrder();
    qDebug() << "Manager::onSetChannelListOrder" << order;
    _settings.setValue(QStringLiteral("ChannelListOrder"), order);
}

void Manager::onTabWidgetCurrentChanged(int index)
{
    qDebug() << "Manager::onTabWidgetCurrentChanged" << index;
    if (index == 0)
        _bandPowerExtraction.setActive(false);
    else if (index == 1)
        _bandPowerExtraction.setActive(true);
}

void Manager::onComboChanSpectrumIndexChanged(int index)
{
    _bandPowerExtraction.setSpectrumChannel(index);
}

void Manager::onCustomTriggerSyncCorrectionEnabled(bool b)
{
    _settings.setValue(QStringLiteral("CustomTriggerSyncCorrection"), b);
    _estimateSampleRate();
}

void Manager::onCustomTriggerSyncCorrectionChanged()
{
    _settings.setValue(QStringLiteral("CustomTriggerSyncCorrectionValue"), _gui->getCustomTriggerSyncCorrectionValue());
    if (_gui->isCustomTriggerSyncCorrectionEnabled())
        _estimateSampleRate();
}
