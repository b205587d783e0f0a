#pragma once

#include "tessarindata.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The device wire protocol of the amplifiers and stimulators.
//
// Host to device: stateless frame builders. Every builder returns the finished frame,
// or an empty array when an argument breaks a limit of the frame (the reason is
// logged); a partial frame never leaves this module.
//
// Device to host: a byte-driven parser. The owner hands it one received byte at a time;
// parseByte() returns true exactly on the last byte of a good frame, after which the
// decoded record data() stays readable until the next start marker.
class TessarinProtocol
{
public:
    // Limits of the register sections: real-time block, accelerometer, stimulation, EEG.
    static constexpr int RegisterLimits[4] = {133, 4, 256, 128};
    static constexpr int RealTimeLimit = RegisterLimits[0];
    static constexpr int AccelerometerLimit = RegisterLimits[1];
    static constexpr int StimulationLimit = RegisterLimits[2];
    static constexpr int EEGLimit = RegisterLimits[3];
    static constexpr int MaxTimePoints = 15;
    static constexpr int MaxFrameLength = 255;

    // Everything the general builder can put into one frame. A section goes out only
    // when its command bit asks for it; data pointers need `count` bytes.
    struct FrameRequest
    {
        uchar command0 = 0;              // bits 0..7 of command byte 0
        uchar command1 = 0;              // bits 0..6 of command byte 1 (bit 7 is ignored)
        bool realTimeRegisterForm = false; // bit 7, register form
        bool realTimeSampleForm = false;   // bit 7, sample form
        int eegStart = 0, eegCount = 0;
        const uchar *eegData = nullptr;
        int stimStart = 0, stimCount = 0;
        const uchar *stimData = nullptr;
        int accelStart = 0, accelCount = 0;
        const uchar *accelData = nullptr;
        int registerFormStart = 0, registerFormCount = 0;
        const uchar *registerFormData = nullptr;
        uchar sampleChannelMask = 0;
        uchar sampleCountByte = 0;         // bits 0..6 time points, bit 7 last block
        const uchar *sampleData = nullptr; // popcount(mask) * points * 2 bytes
    };

    enum BuildError { LimitViolated = -1, FrameTooLong = -2 };

    // The general builder: replaces `out` with the frame and returns its length, or
    // returns -1 with `out` empty when a limit is violated or the frame would not fit
    // its one-byte length field.
    static int buildFrame(QByteArray &out, const FrameRequest &request);

    static QByteArray buildEEGStartFrame();
    static QByteArray buildEEGStopFrame();
    static QByteArray buildStimulationStartFrame();
    static QByteArray buildStimulationStopFrame();
    static QByteArray buildImpedanceStartFrame();
    static QByteArray buildImpedanceStopFrame();
    static QByteArray buildReadStimulationRegisterFrame(int start, int count);
    static QByteArray buildReadEEGRegisterFrame(int start, int count);
    static QByteArray buildReadAccelerometerRegisterFrame(int start, int count);
    static QByteArray buildWriteStimulationRegisterFrame(int start, const uchar *data, int count);
    static QByteArray buildWriteEEGRegisterFrame(int start, const uchar *data, int count);
    static QByteArray buildWriteAccelerometerRegisterFrame(int start, const uchar *data, int count);
    // Sample form: values holds popcount(channelMask) * (countByte & 0x7F) * 2 bytes.
    static QByteArray buildRealTimeStimulationFrame(uchar channelMask, uchar countByte, const uchar *values);
    // Register form.
    static QByteArray buildRealTimeStimulationFrame(int start, const uchar *data, int count);
    static QByteArray buildReadBatteryFrame();
    static QByteArray buildFirmwareVersionFrame();
    static QByteArray buildFirmwareVersionBatteryFrame();
    static QByteArray buildNullRequestFrame();
    static QByteArray buildProbeFrame();
    static QByteArray buildEmptyFrame();
    // Page count as 24 bits; empty for a count outside 0..0xFFFFFF.
    static QByteArray buildBootloaderFrame(int pageCount);
    // secondForm adds one 0x00 byte before the text (firmware 1221 on). Empty when the
    // text does not fit one frame.
    static QByteArray buildTextFrame(const QString &text, bool secondForm);
    static QByteArray buildValueBlocksFrame(const int block1[8], const int block2[8], const int block3[8]);

    // ---- Parser ----
    TessarinProtocol();

    // Back to the start-marker search; clears every per-frame and per-link item,
    // including two-byte length mode and the firmware version. The multi-sample and
    // compression modes and the stimulating flag stay.
    void reset();
    bool parseByte(uchar b);
    // The bytes of a damaged frame are searched again for the frames it reached into;
    // when one of them completes, parseByte reports it and the bytes after it wait.
    // parsePending goes on with them: true on each further good frame, false once none
    // are left. After every true, owners read data() and call parsePending until false.
    bool parsePending();
    TessarinData *data() { return &_data; }
    const TessarinData *data() const { return &_data; }

    void setFirmwareVersion(int version) { _firmwareVersion = version; }
    int firmwareVersion() const { return _firmwareVersion; }
    void setStimulating(bool on) { _stimulating = on; }
    void setMultisampleMode(int mode) { _multisampleMode = mode; }
    int multisampleMode() const { return _multisampleMode; }
    void setCompression(int mode) { _compression = mode; }
    int compression() const { return _compression; }
    void setState(int state) { _state = state; }
    int state() const { return _state; }
    bool isTwoByteLength() const { return _twoByteLength; }

private:
    enum Section { EEGData, EEGRegisters, StimData, StimRegisters, Impedance, Battery, Accelerometer, Firmware, SectionCount };

    static int _build(QByteArray &out, const FrameRequest &request);
    static QByteArray _wrap(const FrameRequest &request, const char *errorText);

    bool _consume(uchar b);
    void _searchStart(uchar b);
    void _nextSection();
    void _frameError(uchar b, const char *reason);
    bool _frameEnd(uchar b);
    void _eegChannelWordDone();
    void _eegValueDone(qint32 value, bool uncompressed, int upper16);
    void _eegPairDone(qint32 first, qint32 second);
    void _eegSampleDone(bool divideChange);
    void _enterSampleEncoding();
    int _nextChannel(int after) const;
    void _afterStimChannel(int state);
    void _afterImpedanceChannel();
    bool _applySpikeFilter();

    TessarinData _data;
    int _firmwareVersion = 0;
    bool _stimulating = false;
    int _multisampleMode = 0;
    int _compression = 0;

    int _state = 0;
    bool _sectionDone[SectionCount] = {};
    int _length = 0;
    bool _twoByteLength = false; // two-byte lengths confirmed by a good frame
    bool _twoByteTrial = false;  // this frame reads its length in two bytes, not yet confirmed
    uchar _previousAckBit = 0;
    uchar _pendingAckBit = 0;
    int _channel = 0;
    int _sample = 0;
    int _sampleCount = 0;
    int _register = 0;
    int _registerEnd = 0;
    quint32 _accumulator = 0;
    quint32 _eegMask = 0;
    int _byteCounter = 0;
    char _startWindow[3] = {'x', 'x', 'x'};
    char _trailerWindow[4] = {'x', 'x', 'x', 'x'};
    int _trailerBytes = 0;
    int _searchCount = 0;
    uchar _history[300] = {};
    int _historyPos = 0;
    QByteArray _replay; // bytes of a failed frame searched again for a start marker
    int _replayPos = 0;

    // Spike filter of the impedance measurement on old firmware.
    int _filterLevel = -1;
    int _accumulatedChange = 0;
    int _previousUpper[32] = {};
    int _channelSpan = 0;
    int _previousDeviceStatus = 0;
};
