#pragma once

#include "recording/channeldata.h"

#include <QObject>
#include <QString>
#include <QVector>

// Array arithmetic of the pre-filter; x holds the n leading channel values.
namespace prefilter {

// Output channel k of a bipolar montage is x[pairs[k][0]] - x[pairs[k][1]], both read
// before the montage step. Channel order of the 20-channel amplifier.
constexpr int MontageOutputs = 18;
extern const int LongitudinalMontage[MontageOutputs][2];
extern const int TransversalMontage[MontageOutputs][2];

// The two passes of the EOG regression correction. An index of -1, or one that is not
// a channel below n, skips its pass; coefficients missing from a short vector count as 0.
void applyEogCorrection(qint32 *x, int n, int eog1, int eog2, const QVector<double> &vkh,
                        const QVector<double> &vkv);
void invertPolarity(qint32 *x, int n);
// Reference mode: 0 none; 1..n single channel; n+1 common average (labelled channels
// below 32 channels, 19 channels at 20, all at 32); n+2 longitudinal and n+3
// transversal montage (19 channels or more). Any other mode changes nothing.
// `labelled` has 32 flags: channel carries a user label.
void applyReference(qint32 *x, int n, int mode, const bool *labelled);

// The low-pass ahead of keeping every second sample of a 1000 samples/s source, so that
// nothing above the new Nyquist frequency folds into the EEG band: a Blackman-windowed
// half-band filter, flat (within 0.001 dB) up to 150 Hz and at least 75 dB down from
// 350 Hz. Being symmetric, it delays what passes by half its length.
constexpr int AntiAliasTaps = 31;
constexpr int AntiAliasDelay = (AntiAliasTaps - 1) / 2; // in samples of the source
const double *antiAliasTaps();

// The last AntiAliasTaps samples of each channel and the filter over them.
class AntiAliasLine
{
public:
    // Forgets what it holds; the next sample fills the whole line, so a new stream
    // starts from its first value rather than from a ramp up from zero.
    void clear() { primed = false; }
    // Takes one sample of the source: its n leading channel values.
    void push(const qint32 *x, int n);
    // The filtered values at the newest sample (delayed by AntiAliasDelay), written
    // over x[0..n-1].
    void filtered(qint32 *x, int n) const;

private:
    double line[ChannelData::MaxChannels][AntiAliasTaps] = {};
    int newest = 0; // position of the newest sample in every channel's line
    bool primed = false;
};

} // namespace prefilter

// First stage of the live chain: EOG correction, polarity, reference, and the
// selection of every second sample of a 1000 samples/s source (behind an anti-alias
// low-pass), so that every later stage sees 500 samples/s.
class PreFilter : public QObject
{
    Q_OBJECT
public:
    PreFilter();

    void setNumOfChannels(int channels);
    int numOfChannels() const { return numChannels; }
    // The rate every stage after this one takes: 500 samples/s, whatever the source's.
    static constexpr int OutputRate = 500;
    void setIs1000SPS(int is1000SPS);
    // The source's rate in samples per second: a source at 1000 has every second sample
    // kept, behind the anti-alias low-pass; every other rate passes as it is.
    void setSourceRate(int samplesPerSecond) { setIs1000SPS(halvesRate(samplesPerSecond) ? 1 : 0); }
    static bool halvesRate(int samplesPerSecond) { return samplesPerSecond == 1000; }
    // How late the samples of a source at that rate leave this stage (the anti-alias
    // filter's delay), in seconds; the plots draw them at the time they were taken.
    static double delaySeconds(int samplesPerSecond)
    {
        return halvesRate(samplesPerSecond) ? prefilter::AntiAliasDelay / double(samplesPerSecond) : 0.0;
    }
    // The same for the source in force.
    double delaySeconds() const { return is1000SPS ? delaySeconds(1000) : 0.0; }
    // Runs the anti-alias filter out at the end of a stream: the samples it still holds
    // back (its delay) leave it, the filter reading the stream's last sample past its
    // end, so the stream's last samples reach the later stages too. Returns them,
    // processed as any other; nothing is emitted. Empty at 500 samples/s, where nothing
    // is held back, and when no sample came since the last run-out.
    QVector<ChannelData> runOut();
    QVector<double> getVKh() const { return VKh; }
    QVector<double> getVKv() const { return VKv; }
    bool isEOGCorrectionActive() const;
    int referenceMode() const { return reference; }
    QString label(int channel) const;

public slots:
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data);
    void invertPolaritySliderChanged(int value) { invert = value != 1; }
    void onNewReferenceChannel(int channel) { reference = channel; }
    void onUpdatedElectrodeLabel(int channel, QString label);
    void onGMCCoefficients(QVector<double> VKh, QVector<double> VKv);
    void onEOGIndex(int EOG1_Index, int EOG2_Index);
    void onEOG1Index(int EOG1_Index) { eog1 = EOG1_Index; }
    void onEOG2Index(int EOG2_Index) { eog2 = EOG2_Index; }
    void onSetEOGCorrection(bool enable) { eogCorrection = enable; }

signals:
    void newProcessedData(ChannelData data);
    void newMultipleProcessedData(QVector<ChannelData> data, int count);
    void newEOGCorrectedData(ChannelData data);

private:
    bool keepNext();
    // Keeps or drops one incoming sample; a kept one at 1000 samples/s takes the
    // anti-alias filter's values. True when it is kept.
    bool select(ChannelData &data);
    ChannelData processData(ChannelData data) const;

    QVector<double> VKv;
    QVector<double> VKh;
    bool eogCorrection = false;
    int eog1 = -1;
    int eog2 = -1;
    bool invert = false;
    int numChannels = 0;
    int reference = 0;
    QString labels[ChannelData::MaxChannels];
    bool labelled[ChannelData::MaxChannels] = {};
    bool parity = false;
    int is1000SPS = 0;
    prefilter::AntiAliasLine antiAlias;
    // The newest sample taken in, and whether any came since the last run-out.
    ChannelData lastInput;
    bool holdsTail = false;
};
