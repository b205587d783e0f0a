#pragma once

#include "recording/channeldata.h"

#include <QObject>
#include <QVector>

// Decides with hysteresis whether the subject moves, from three-axis accelerometer
// samples: the activity is the sum over x, y and z of the mean absolute
// sample-to-sample difference over the last `bufferLength` samples.
class movementDetector : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultBufferLength = 25;
    static constexpr int MaxBufferLength = 1 << 20;

    explicit movementDetector(QObject *parent = nullptr);
    ~movementDetector() override;

    bool isMovementDetected() const { return movement; }
    int bufferLength() const { return length; }
    double upperThreshold() const { return upper; }
    double lowerThreshold() const { return lower; }
    // One axis's differences (0 x, 1 y, 2 z), oldest first.
    QVector<double> differences(int axis) const;
    // Activity of the current windows.
    double activity() const;

public slots:
    void onAccelData(ChannelData data);
    void setThreshold(double UpperThreshold, double LowerThreshold);
    void setUThreshold(double UpperThreshold);
    void setLThreshold(double LowerThreshold);
    // Lengths below 1 (and absurdly large ones) are refused with a warning.
    void setBufferLength(int BufferLength);

signals:
    void movementDetected(bool isMovementDetected);
    void movementDetecteValue(double value, double LThres, double HThres);

private:
    bool movement = false;
    QVector<double> buffers[3]; // rings of `length` entries, oldest at `head`
    int head = 0;
    int length = DefaultBufferLength;
    double upper = 400.0;
    double lower = 400.0;
    double last[3] = {0.0, 0.0, 0.0};
};
