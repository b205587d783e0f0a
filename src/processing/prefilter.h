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

} // namespace prefilter

// First stage of the live chain: EOG correction, polarity, reference, and the
// selection of every second sample of a 1000 samples/s source.
class PreFilter : public QObject
{
    Q_OBJECT
public:
    PreFilter();

    void setNumOfChannels(int channels);
    int numOfChannels() const { return numChannels; }
    void setIs1000SPS(int is1000SPS) { this->is1000SPS = is1000SPS; }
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
};
