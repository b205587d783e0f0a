// DeviceManager: stimulation and impedance commands, real-time stimulation file streaming.
#include "devicemanager.h"

#include "timebase.h"

#include <QDebug>

bool DeviceManager::startStimulation()
{
    if (_demoMode)
        return false;
    if (_realTimeStimulationMode == 1) {
        _streamState.store(0);
        _onlineStreaming.store(true);
        return true;
    }
    const QByteArray frame = TessarinProtocol::buildStimulationStartFrame();
    if (_refuseEmpty(frame, "start stimulation"))
        return false;
    _stopPolling();
    _stimDataSeen = false;
    _stimStartTime = getCurrentTimeStamp();
    const bool ok = _sendRequest(frame);
    if (ok) {
        _onlineStreaming.store(false);
        _isStimulating = true;
        _protocol.setStimulating(true);
    } else {
        // The start may have reached the device all the same.
        _startUnconfirmed.store(true);
        qDebug() << "Error sending start";
    }
    _startPolling();
    return ok;
}

bool DeviceManager::stopStimulation()
{
    qDebug() << "DeviceManager::stopStimulation()";
    if (_demoMode)
        return false;
    _onlineStreaming.store(false);
    const QByteArray frame = TessarinProtocol::buildStimulationStopFrame();
    if (_refuseEmpty(frame, "stop stimulation"))
        return false;
    _stopPolling();
    // The stamps of the stimulation samples go on through the stop: those the device sent
    // before it took the stop may still arrive while the stop waits for its acknowledge.
    // Only a start anchors them anew.
    bool ok;
    {
        // A stop never waits long on a link that has gone quiet.
        SilenceLimit limit(*this);
        ok = _sendRequest(frame);
    }
    if (ok)
        _startUnconfirmed.store(false);
    _startPolling();
    return ok;
}

bool DeviceManager::startImpedance()
{
    if (_demoMode)
        return false;
    const QByteArray frame = TessarinProtocol::buildImpedanceStartFrame();
    if (_refuseEmpty(frame, "start impedance"))
        return false;
    _stopPolling();
    const bool ok = _sendRequest(frame);
    _startPolling();
    return ok;
}

bool DeviceManager::stopImpedance()
{
    if (_demoMode)
        return false;
    const QByteArray frame = TessarinProtocol::buildImpedanceStopFrame();
    if (_refuseEmpty(frame, "stop impedance"))
        return false;
    _stopPolling();
    const bool ok = _sendRequest(frame);
    _startPolling();
    return ok;
}

// Reads up to 15 lines of the stimulation file into the frame of one block. n: the
// reader's result (lines, plus 128 at the end of the file, or negative on an error).
void DeviceManager::_readStimulationBlock(QByteArray &frame, int &n, bool &endOfFile)
{
    QByteArray values;
    int byteCount = 0;
    quint8 mask = 0;
    endOfFile = false;
    frame.clear();
    n = _stimulationFile.readLines(TessarinProtocol::MaxTimePoints, values, byteCount, mask, endOfFile);
    if (n < 0) {
        qDebug() << "DeviceManager: stimulation file error" << n << _stimulationFile.errorString();
        return;
    }
    frame = TessarinProtocol::buildRealTimeStimulationFrame(uchar(mask), uchar(n),
                                                            reinterpret_cast<const uchar *>(values.constData()));
}

bool DeviceManager::_streamStimulationFile()
{
    int n = 0;
    bool endOfFile = false;
    QByteArray frame;
    // After the start command the device plays the file: an error from then on tells it to stop.
    auto stopAfterStart = [this](const char *why) {
        qDebug() << "DeviceManager: real-time stimulation ended after its start:" << why << "- sending stop stimulation";
        SilenceLimit limit(*this);
        if (_sendRequest(TessarinProtocol::buildStimulationStopFrame()))
            _startUnconfirmed.store(false);
        else
            qDebug() << "DeviceManager: stop stimulation after the real-time stream was not acknowledged";
    };
    switch (_streamState.load()) {
    case 0:
        _readStimulationBlock(frame, n, endOfFile);
        if (n <= 0)
            return false;
        if (_refuseEmpty(frame, "real-time stimulation block") || !_sendRequest(frame))
            return false;
        _streamState.store(1);
        return true;
    case 1:
        _readStimulationBlock(frame, n, endOfFile);
        if (n < 0) {
            _streamState.store(0);
            return false;
        }
        if (n > 0 && (_refuseEmpty(frame, "real-time stimulation block") || !_sendRequest(frame))) {
            _streamState.store(0);
            return false;
        }
        _streamState.store(2);
        return true;
    case 2:
        frame = TessarinProtocol::buildStimulationStartFrame();
        if (_refuseEmpty(frame, "start stimulation")) {
            _streamState.store(0);
            return false;
        }
        // A start: the stimulation samples are stamped anew from here, as for a
        // programmed start.
        _stimDataSeen = false;
        _stimStartTime = getCurrentTimeStamp();
        if (!_sendRequest(frame)) {
            // The start may have reached the device: it is told to stop.
            _startUnconfirmed.store(true);
            _streamState.store(0);
            stopAfterStart("start not acknowledged");
            return false;
        }
        _streamCounter.store(0);
        _streamState.store(3);
        return true;
    case 3:
        if (_streamCounter.load() <= 59)
            return true;
        _streamCounter.fetch_sub(60);
        _readStimulationBlock(frame, n, endOfFile);
        if (n < 0) {
            _streamState.store(0);
            stopAfterStart("file error");
            return false;
        }
        if (n == StimulationFileReader::EndOfFileFlag && endOfFile) {
            _streamState.store(0);
            return false;
        }
        if (n == 0)
            return true;
        if (_refuseEmpty(frame, "real-time stimulation block") || !_sendRequest(frame)) {
            _streamState.store(0);
            stopAfterStart("block not acknowledged");
            return false;
        }
        if (endOfFile) {
            _streamState.store(0);
            return false;
        }
        return true;
    default:
        return true;
    }
}
