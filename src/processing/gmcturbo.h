#pragma once

#include "recording/channeldata.h"

#include <QObject>
#include <QString>
#include <QVector>

// Least-squares regression of EOG channels into EEG channels.
//
// Live use: collects a training stretch from the single-sample path and, when the run
// is complete, fits every channel and emits the coefficient vectors. Offline use: the
// fitting operations alone. A degenerate fit (a flat EOG channel, two proportional
// EOG channels, fewer than two samples) yields zero coefficients, returns false and
// leaves its reason in lastFitProblem(), never a non-finite coefficient.
class GMCTurbo : public QObject
{
    Q_OBJECT
public:
    GMCTurbo();

    static QVector<double> detrend(const QVector<double> &y);
    bool fitOneEOG(QVector<double> &channel, QVector<double> &eog);
    bool fitTwoEOG(QVector<double> &channel, QVector<double> &eog1, QVector<double> &eog2);
    double getSingleEOGCoefficient() const { return singleCoefficient; }
    double getEOG1Coefficient() const { return eog1Coefficient; }
    double getEOG2Coefficient() const { return eog2Coefficient; }
    QVector<double> correct(QVector<double> channel, QVector<double> eog1, QVector<double> eog2) const;
    QString lastFitProblem() const { return fitProblem; }

    int trainingLength() const { return trainingSamples; }
    int numOfChannels() const { return numChannels; }
    bool isTraining() const { return training; }
    int collectedSamples() const { return sampleCounter; }
    QVector<double> getVKh() const { return VKh; }
    QVector<double> getVKv() const { return VKv; }

public slots:
    void setEOGTrainingDuration(int duration);
    void onNewData(ChannelData data);
    void setNumOfChannels(int channels);
    void onStartEOGTraining();
    void onStopEOGTraining();
    void setEOG1Channel(int index);
    void setEOG2Channel(int index);

signals:
    void stopEEGrecording();
    void EOGIndex(int EOG1_Index, int EOG2_Index);
    void GMCCoefficients(QVector<double> VKh, QVector<double> VKv);
    void EOGTrainingFinished();
    // A channel's fit was degenerate and gave no correction.
    void trainingProblem(QString message);

private:
    void fitAll();

    QVector<double> buffers[ChannelData::MaxChannels];
    QVector<double> VKh;
    QVector<double> VKv;
    int numChannels = 8;
    int trainingSamples = 15000;
    int sampleCounter = 0;
    bool training = false;
    int eog1Channel = -1;
    int eog2Channel = -1;
    double eog1Coefficient = 0.0;
    double eog2Coefficient = 0.0;
    double singleCoefficient = 0.0;
    QString fitProblem;
};
