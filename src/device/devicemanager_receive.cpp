// DeviceManager: reading the connection and turning decoded frames into samples,
// register mirrors and status.
#include "devicemanager.h"

#include "timebase.h"

#include <QDebug>
#include <QThread>

namespace {
// Full-scale reference in volts used by _handleEEG to turn 24-bit codes into nanovolts.
constexpr double ReferenceVolts = 2.4;
} // namespace

// Reads into the shared receive buffer, feeds each byte to the parser and each finished frame to
// _handleFrame. Returns -1 for a non-positive maxBytes or a read error, and otherwise 1 if any
// frame was handled or 0 if none was. Every exit after the guard sets _lastReceiveBytes.
int DeviceManager::_receive(int maxBytes)
{
    if (maxBytes <= 0)
        return -1;
    // When maxBytes is below ChunkSize, a read takes at most maxBytes, and the loop never goes on
    // to a second chunk, because want then differs from ChunkSize.
    const int want = qMin(maxBytes, int(ChunkSize));
    int result = 0;
    int got = 0;
    // The poll task reads on a thread of its own and never counts here.
    struct OwnerRead
    {
        int *depth;
        // Counts only reads made on the object's own thread. The destructor undoes the count on
        // every return path, the early error returns included.
        explicit OwnerRead(int *d) : depth(d)
        {
            if (depth)
                ++*depth;
        }
        ~OwnerRead()
        {
            if (depth)
                --*depth;
        }
    } ownerRead(QThread::currentThread() == thread() ? &_ownerReadDepth : nullptr);
    for (;;) {
        // A receiver of a frame may send a request and read on from inside this loop: the
        // bytes of the chunk after that frame come first, wherever the reading goes on, so
        // the chunk and its position are shared by every level.
        int n = _rxCount - _rxPos;
        // Bytes left over from an outer level are used up before anything new is read.
        if (n <= 0) {
            n = _device.read(_rxBuffer, unsigned(want));
            if (n < 0) {
                _lastReceiveBytes = got;
                return -1;
            }
            // An empty read ends the call with the result so far, so frames handled earlier in the
            // call still report 1.
            if (n == 0) {
                _lastReceiveBytes = got;
                return result;
            }
            _rxCount = n;
            _rxPos = 0;
            // got counts only the bytes read at this level, not the leftover bytes an outer level
            // read.
            got += n;
            bytesReceived.fetch_add(n, std::memory_order_relaxed);
        }
        while (_rxPos < _rxCount) {
            const unsigned char b = _rxBuffer[_rxPos++];
            // A damaged frame may have reached into whole frames after it: each one is
            // handled in turn before the next byte.
            for (bool good = _protocol.parseByte(b); good; good = _protocol.parsePending())
                if (_handleFrame())
                    result = 1;
        }
        // When this pass used leftover bytes, n is the leftover count rather than a fresh read
        // size, so the call usually ends here.
        if (!(n == ChunkSize && want == ChunkSize && _device.bytesAvailable() > 0)) {
            _lastReceiveBytes = got;
            return result;
        }
    }
}

// Turns the change between two device stamps into a step in beacons, where 1 is the frame that
// follows directly. Example: firmware above 1244, spb 1, previous 10, current 12 gives (2>>1)+1-1
// = 1. Unsigned arithmetic wraps, and the cast turns a stamp that went backwards into a negative
// or out-of-range step.
int DeviceManager::_stampStep(unsigned previous, unsigned current) const
{
    const unsigned spb = unsigned(_samplesPerBeacon.load());
    const int firmware = _firmwareVersion.load();
    // Firmware up to 799 wraps its stamps at 256, and that branch ignores spb. Example: previous
    // 255, current 0 gives 0-255+256 = 1.
    if (firmware <= 799) {
        if (current >= previous)
            return int(current - previous + 1u - spb);
        return int(current - previous + 256u);
    }
    if (firmware <= 1244)
        return int(current - previous + 1u - spb);
    return int(((current - previous) >> 1) + 1u - spb);
}

// Swaps the bytes of the battery word, drops four low bits and scales by 1.25 mV, then maps
// millivolts to percent with two straight lines that meet at 6.25 at 3630 mV. Example: word 0x00B9
// swaps to 0xB900, shifts to 2960, which is 3700 mV and level 17. Results are clamped to 0 below
// 3040 mV and to 100 from about 4200 mV.
int DeviceManager::_batteryLevel(int batteryWord)
{
    const unsigned word = unsigned(batteryWord);
    const unsigned x = (((word & 0xFFu) << 8) | ((word >> 8) & 0xFFu)) >> 4;
    const float mV = float(x) * 1.25f;
    float level;
    if (mV > 3630.0f) {
        level = (mV - 3630.0f) * 0.16447368421052633f + 6.25f;
        if (level > 100.0f)
            level = 100.0f;
    } else {
        level = (mV - 3040.0f) * 0.01059322033898305f;
        if (level < 0.0f)
            level = 0.0f;
    }
    return int(level);
}

// Applies every section of a decoded frame in a fixed order: firmware and clock reply,
// stimulation, EEG with stamp checks, impedance, register mirrors, battery, accelerometer,
// acknowledge, status. It always returns true.
bool DeviceManager::_handleFrame()
{
    TessarinData *d = _protocol.data();
    // Every frame advances these three counters once; a frame with EEG data advances the request
    // counter a second time below.
    _batteryCounter.fetch_add(1, std::memory_order_relaxed);
    _requestCounter.fetch_add(1, std::memory_order_relaxed);
    _streamCounter.fetch_add(1, std::memory_order_relaxed);

    // Keeps the host time in milliseconds next to the device's two clock stamps. The parser gets
    // the firmware version, so later frames decode by it.
    if (d->isFirmwareVersionPresent()) {
        _replyTime = getLocalClock() * 1000.0;
        _replyStamp1 = d->deviceClockStamp1();
        _replyStamp2 = d->deviceClockStamp2();
        _firmwareVersion.store(d->firmwareVersion());
        _is1000SPS.store(d->is1000SPS());
        _protocol.setFirmwareVersion(d->firmwareVersion());
    }

    if (d->isStimDataPresent()) {
        // The first stimulation frame after a start is placed at the midpoint between
        // _stimStartTime and now, less one so that the increment lands on it. Example: start 1000,
        // now 1100 gives 1049, then 1050; later frames each add one.
        if (!_stimDataSeen) {
            _stimDataSeen = true;
            const qint64 now = getCurrentTimeStamp();
            _stimTime = now - (now - _stimStartTime) / 2 - 1;
        }
        ++_stimTime;
        _stimSample = *d->stimulationSample();
        _stimSample.timeStamp = _stimTime;
        emit newStimulationData(_stimSample);
    }

    if (d->isEEGDataPresent()) {
        _requestCounter.fetch_add(1, std::memory_order_relaxed);
        const quint32 stamp = quint32(d->eegStamp());
        // The first EEG frame after startEEG clears the loss statistics and both rate helpers,
        // fixes the EEG time base and takes its stamp as the reference.
        if (_firstEEGPending) {
            _lostSamples.store(0);
            _overflowSamples.store(0);
            _expectedSamples.store(0);
            _rateCorrector.reset();
            _rateEstimator.reset();
            _firstEEGPending = false;
            _rejectedRun = 0;
            // Firmware 1242 and later map the device stamp through the clock offset to host time.
            // Older firmware uses the midpoint between the start request and now.
            if (_firmwareVersion.load() >= 1242) {
                const double hostMs = _clockOffset.getOffset(getLocalClock()) + double(stamp);
                _eegTime = localClockToTimeStamp(hostMs / 1000.0) - 2;
            } else {
                const qint64 now = getCurrentTimeStamp();
                _eegTime = now - (now - _eegStartTime) / 2;
            }
            _currentEEGStamp = stamp;
            _handleEEG(d, false, 1);
        } else {
            // A step in [MinStampStep, MaxStampStep] is accepted; anything else drops this frame's
            // samples and starts or extends a run of rejected frames.
            int step = _stampStep(_currentEEGStamp, stamp);
            bool accept = step >= MinStampStep && step <= MaxStampStep;
            if (!accept) {
                qDebug() << "ERROR IN SOF --> diff is" << unsigned(step) << "_currentEEGStamp" << _currentEEGStamp
                         << "data->eegStamp()" << stamp;
                // A device that restarted its stamps sends frames that step normally
                // among themselves: after a few of them their stamps become the reference.
                const int runStep = _rejectedRun > 0 ? _stampStep(_rejectedStamp, stamp) : 0;
                // The run grows only while each rejected stamp steps normally from the one
                // rejected before it. Any other rejected stamp starts a new run of one.
                if (_rejectedRun > 0 && runStep >= MinStampStep && runStep <= MaxStampStep)
                    ++_rejectedRun;
                else
                    _rejectedRun = 1;
                _rejectedStamp = stamp;
                // The stamp that completes the run becomes the reference with step 1, so the jump
                // adds no filler samples.
                if (_rejectedRun >= StampRestartFrames) {
                    qDebug() << "DeviceManager: device stamps restarted, new reference stamp" << stamp;
                    _rejectedRun = 0;
                    _currentEEGStamp = stamp;
                    accept = true;
                    step = 1;
                }
            } else {
                _rejectedRun = 0;
            }
            if (accept) {
                const int spb = _samplesPerBeacon.load();
                // Expected grows by step*spb and lost by (step-1)*spb. Example: spb 4, step 3 adds
                // 12 expected and 8 lost.
                const int expected = _expectedSamples.fetch_add(step * spb) + step * spb;
                _lostSamples.fetch_add((step - 1) * spb);
                // Once expected passes ReportThreshold, both percentages are emitted and all three
                // counts restart, so each report covers one window.
                if (expected > ReportThreshold) {
                    const int lost = _lostSamples.load();
                    const int overflowed = _overflowSamples.load();
                    const float lossPct = float(lost) * 100.0f / float(expected);
                    const float overflowPct = float(overflowed) * 100.0f / float(expected);
                    if (lost > 0)
                        qDebug() << "DeviceManager percentage of packets lost" << lost << expected << lossPct;
                    if (overflowed > 0)
                        qDebug() << "DeviceManager percentage of packets overflow" << overflowed << expected
                                 << overflowPct;
                    emit newPacketLossOverflowData(lossPct, overflowPct);
                    _lostSamples.store(0);
                    _overflowSamples.store(0);
                    _expectedSamples.store(0);
                }
                _currentEEGStamp = stamp;
                _handleEEG(d, false, step);
            }
            // A rejected frame loses only its samples: its other sections, its
            // acknowledge and its status are applied below.
        }
    }

    // The impedance sample carries the latest EEG time, not a time of its own.
    if (d->isStimImpedancePresent())
        emit newImpedanceData(*d->impedanceSample(), qulonglong(_eegTime));

    if (d->isEEGConfigPresent()) {
        const int start = d->eegStartAddress();
        // Only cells inside the mirror are written (128 EEG, 256 stimulation); register values
        // beyond that are dropped.
        for (int i = 0; i < d->eegNumRegs() && start + i < 128; ++i)
            _eegRegisters[start + i].store(d->eegReg()[start + i]);
    }
    if (d->isStimConfigPresent()) {
        const int start = d->stimStartAddress();
        for (int i = 0; i < d->stimNumRegs() && start + i < 256; ++i)
            _stimRegisters[start + i].store(d->stimReg()[start + i]);
    }
    if (d->isBatteryPresent()) {
        const int level = _batteryLevel(d->battery());
        qDebug() << "Is battery present" << unsigned(d->battery()) << level;
        emit reportBatteryLevel(level);
    }
    if (d->isAccelerometerPresent()) {
        _accelSample = *d->accelerometer();
        // The mask is set to 7 and the time to the latest EEG time before the sample is emitted.
        _accelSample.mask = 7;
        _accelSample.timeStamp = _eegTime;
        emit newAccelerometerData(_accelSample);
    }
    // A toggled command bit sets _ackReceived, which marks the last request as acknowledged.
    if (d->isCommandToggled())
        _ackReceived.store(true);
    // The status signal is emitted only when the status changes, and it carries the device's
    // address text.
    if (d->deviceStatus() != _deviceStatus.load()) {
        _deviceStatus.store(d->deviceStatus());
        emit newDeviceStatus(d->deviceStatus(), _addressText());
    }
    const int status = _deviceStatus.load();
    // Clock synchronisation stays enabled only while neither the EEGStreaming nor the Stimulating
    // bit is set.
    _clockSyncEnabled.store((status & (EEGStreaming | Stimulating)) == 0);
    _validFrameSeen.store(true);
    return true;
}

// Converts the frame's samples in place to nanovolts. It emits filler copies of the last sample
// for the beacons a step skipped, then each real sample, with time advancing one period per
// emission.
void DeviceManager::_handleEEG(TessarinData *d, bool samplesDropped, int step)
{
    // _handleFrame always passes false, so this early return is never taken from there.
    if (samplesDropped)
        return;
    QVector<ChannelData> &samples = *d->eegDataSample2();
    const int compression = _protocol.compression();
    qint32 running[ChannelData::MaxChannels] = {};
    for (int k = 0; k < samples.size(); ++k) {
        ChannelData &s = samples[k];
        for (int c = 0; c < ChannelData::MaxChannels; ++c) {
            qint32 v = s.data[c];
            // Sign-extends the 24-bit code: a value above 8388607 has 2^24 taken off, so 16777215
            // becomes -1.
            if (v > 8388607)
                v -= 16777216;
            // With compression, every sample after the first is a 16-bit (mode 1) or 12-bit (mode
            // 2) two's-complement delta added to that channel's running value. Example, mode 1:
            // first 1000, next raw 0xFFFE is -2, giving 998.
            if (compression != 0 && k != 0) {
                if (v > 0x7FFF && compression == 1)
                    v -= 0x10000;
                if (v > 0x7FF && compression == 2)
                    v -= 0x1000;
                v += running[c];
            }
            if (compression != 0)
                running[c] = v;
            // In extended precision: the double nearest 2.4 lies just below it, so the
            // largest code gives 399999999 nV.
            s.data[c] = qint32((long double)v * (long double)ReferenceVolts * 1000000000.0L / 8388607.0L / 6.0L);
        }
    }

    const int firmware = _firmwareVersion.load();
    const bool oneMs = _is1000SPS.load() == 1;
    // One millisecond per sample at 1000 SPS, otherwise two.
    const qint64 period = oneMs ? 1 : 2;
    const bool hasStim = d->isStimDataPresent();
    // Above firmware 592, the rate estimator only observes frames without stimulation data, and
    // nothing is repeated. Older firmware returns the corrector's extra count, and each extra
    // repeats the whole group of samples, which pushes the time forward.
    auto correction = [&]() -> int {
        if (firmware > 592) {
            if (!hasStim)
                _rateEstimator.newSample();
            return 0;
        }
        return _rateCorrector.newSample();
    };

    // Each skipped beacon becomes 2 filler copies at 1000 SPS, or otherwise samplesPerBeacon
    // copies. Example: step 3, spb 4, 500 SPS gives 8 copies, 2 ms apart.
    const int copies = oneMs ? 2 : _samplesPerBeacon.load();
    for (int g = 0; g < step - 1; ++g) {
        const int k = correction();
        // r runs from 0 to k inclusive, so a correction of 0 still emits the group once.
        for (int r = 0; r <= k; ++r) {
            for (int m = 0; m < copies; ++m) {
                _eegTime += period;
                ChannelData copy = _lastSample;
                copy.isFiller = true;
                copy.timeStamp = _eegTime;
                emit newEEGData(copy);
            }
        }
    }

    const int k = correction();
    for (int r = 0; r <= k; ++r) {
        for (const ChannelData &s : samples) {
            _eegTime += period;
            _lastSample = s;
            _lastSample.timeStamp = _eegTime;
            // A sample adds at most one to the overflow count, however many of its channels
            // saturated.
            for (bool saturated : s.isOverflow) {
                if (saturated) {
                    _overflowSamples.fetch_add(1);
                    break;
                }
            }
            // _lastSample keeps the emitted sample, and later gaps copy it as filler.
            _lastSample.isFiller = false;
            emit newEEGData(_lastSample);
        }
    }
}
