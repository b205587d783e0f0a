#pragma once

#include "recording/channeldata.h"
#include "samplering.h"

#include <QVector>
#include <QWidget>

// Sample store behind every time-domain curve of the main window. It keeps the
// decimated raw samples of up to 32 channels in sliding windows, tracks each
// channel's DC level, turns the window into display units (base line plus scaled
// deviation) and announces new display data through its signals. It draws nothing.
//
// Implementation by concern: plot.cpp (configuration, reset, accessors),
// plot_eeg.cpp (EEG time plot), plot_channel.cpp (single-channel plots),
// plot_additional.cpp (accelerometer and additional channel).
class Plot : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxChannels = 32;
    static constexpr double EmptySample = 1000000.0;

    explicit Plot(QWidget *parent = nullptr);
    ~Plot() override;

    // Configuration and reset
    void setTimeWindow(int seconds, int maxPoints);
    void setSamplingFrequency(float fs);
    void setNumberOfChannels(int channels);
    void resetBuffers(int skip);
    void setSamplingFrequencyADD(float fs);

    // Feeding
    void addValue(ChannelData sample);
    void addValueSpectrumChan(ChannelData sample, int channel);
    void addValueSpectrogramChan(ChannelData sample, int channel);
    void addValueAccelerometer(ChannelData sample, int unused);
    void addValueAdditional(ChannelData sample);

    // Redisplay without a new sample
    void rescaleEEG();
    void rescaleSpectrumChan(int channel);
    void rescaleSpectrogramChan(int channel);
    void replotAccelerometer();
    void replotAdditional();
    // Hands over what the buffers hold now, as a replot would, without waiting for
    // the replot interval: the owner calls these when a seek has been read to its
    // end, so its last samples are drawn too.
    void publishEEG();
    void publishSpectrumChan(int channel);
    void publishSpectrogramChan(int channel);

    // Accessors
    void setAmplitudeScale(double scale);
    float amplitudeScale() const;
    void enableChannel(int index);
    void disableChannel(int index);
    bool isChannelEnabled(int index) const;
    int enabledChannelCount() const;
    void setDisplayLength(int seconds);
    int displayLength() const;
    void setAutoscale(bool on);
    int windowSize() const;
    int decimation() const;
    float samplingFrequency() const;
    float currentTime() const;
    void setSyncTime(float time);
    void setReplotInterval(int interval);
    void setChannelPosition(float position, int index);
    void setRunning(bool running);
    // How late the samples reach this buffer after they were taken (the delay of the
    // filters ahead of it), in seconds: the time axis draws each point at the time
    // its sample was taken, so the newest point ends that much before the window.
    // Negative for samples that come ahead of the window's clock: the newest point then
    // stands past the window's end.
    void setLatency(double seconds);
    double latency() const { return _latency; }
    // A buffer ahead of the window's clock (negative latency) whose clock has caught up
    // with it, at a recording's end: its newest point then ends the window, the samples
    // it holds staying as they are. Off again, it is ahead by its latency once more.
    void setCaughtUp(bool caughtUp);

    // Read-only views for the owner's diagnostics and for tests.
    int numberOfChannels() const { return _numberOfChannels; }
    int replotInterval() const { return _replotInterval; }
    int replotIntervalAdditional() const { return _replotIntervalAdditional; }
    int windowSizeAdditional() const { return _sizeAdditional; }
    int decimationAdditional() const { return _decimationAdditional; }
    int filled() const { return _filled; }
    int filledAdditional() const { return _filledAdditional; }
    int sweepIndex() const { return _index; }
    int sweepIndexAdditional() const { return _indexAdditional; }
    float channelPosition(int index) const;
    float dcOffset(int index) const;
    float dcMean(int index) const;
    const QVector<double> &timeAxis() const { return _time; }
    const QVector<double> &timeAxisAdditional() const { return _timeAdditional; }
    QVector<double> rawBuffer(int channel) const;
    QVector<double> rawBufferAdditional() const { return _plotBufferRawAdditional.toVector(); }
    const QVector<double> &displayBuffer(int channel) const;
    const QVector<double> &displayBufferAdditional() const { return _plotBufferAdditional; }

signals:
    void updateMicroVolts(int index, int microVolts);
    void plotReady(QVector<double> eegBuffer, QVector<double> eegTime, int index, int samples, int graph);
    void plotAdditionalReady(QVector<double> eegBuffer, QVector<double> eegTime, int index, int samples);
    void rePlotEEG(double timeSlider);
    void rePlotSpectrumChan(double timeSlider);
    void rePlotSpectrogramChan(double timeSlider);
    void rePlotAdditional(int index, double timeSlider);

private:
    struct Geometry
    {
        int decimation;
        int size;
    };
    Geometry computeGeometry();
    void fillTimeAxis();
    bool passGate(int &counter, int factor);
    double timeAt(int i) const;
    double timeAdditionalAt(int i) const;
    double displayScale() const;
    // The sample steps shared by the EEG path and the single-channel twins: decimation
    // gate, values in microvolts, filled count, sweep wrap, running means and raw
    // windows. False when the gate drops the sample. `atLeastOneChannel` raises a
    // channel count of 0 to 1 once the sample has passed the gate.
    bool takeEegSample(const ChannelData &sample, bool atLeastOneChannel);
    void freezeOffsets();
    void estimateScale(int updateIndex, bool channelPlot, int onlyChannel);
    void convertChannel(int c, double baseLine);
    void addValueChannel(const ChannelData &sample, int channel, int microVoltsIndex, int graph);
    void replotEEG(double sweepTime);
    void replotChannel(int channel, int microVoltsIndex, int graph, double sweepTime);
    void rescaleChannel(int channel, int graph);
    void emitChannelSweep(int graph, double time);
    // Hands channel c's display points to its curve: only the points that hold
    // samples, newest last, each with its time.
    void emitReady(int c, int graph);
    // How many of a window's newest points hold samples: no more than it holds, than
    // were filled since its last reset, or than its time axis has.
    static int pointsWithSamples(int held, int filled, int axisSize);
    void storeAccelerometer(const double *axis, bool inPlace);
    void emitAccelerometer();
    void emitAdditional();
    void ensureAdditionalGeometry();

    QVector<double> _time;
    QVector<double> _timeAdditional;
    SampleRing _plotBufferRaw[MaxChannels];
    SampleRing _plotBufferRawAdditional;
    QVector<double> _plotBuffer[MaxChannels];
    QVector<double> _plotBufferAdditional;
    bool _running = false;
    int _numberOfChannels = 0;
    double _displayLength = 5.0;
    int _size = 0;
    int _sizeAdditional = 0;
    int _index = 0;
    float _syncTime = -1.0f;
    float _amplitudeScale = 0.0f;
    int _replotCounter = 0;
    int _replotCounterAdditional = 0;
    int _replotInterval = 0;
    int _replotIntervalAdditional = 0;
    int _decimation = 0;
    int _decimationAdditional = 0;
    int _decimationCounterAdditional = 0;
    int _decimationCounter = 0;
    float _dcMean[MaxChannels] = {};
    float _dcOffset[MaxChannels] = {};
    bool _channelEnabled[MaxChannels] = {};
    int _enabledChannels = 0;
    float _channelPosition[MaxChannels] = {};
    int _filled = 0;
    int _filledAdditional = 0;
    bool _autoscale = true;
    int _skipCount = 0;
    float _samplingFrequency = 500.0f;
    float _samplingFrequencyAdditional = 0.0f;
    int _maxPoints = 500;
    int _maxPointsAdditional = 500;
    int _indexAdditional = 0;
    double _latency = 0.0;
    bool _caughtUp = false;
};
