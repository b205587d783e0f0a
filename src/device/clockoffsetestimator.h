#pragma once

#include <QMutex>
#include <QtGlobal>

#include <vector>

// Estimates the offset between a device's millisecond clock and the host's, and its
// drift, from request/reply exchanges: the host send time, the device's two stamps
// and the host receive time. Host times are milliseconds on the host clock, passed
// in by the caller. Holds the newest 100000 measurements; every entry point takes
// the mutex.
class ClockOffsetEstimator
{
public:
    static constexpr unsigned Capacity = 100000;
    static constexpr unsigned MinFitCount = 200;

    ClockOffsetEstimator();
    ~ClockOffsetEstimator();
    ClockOffsetEstimator(const ClockOffsetEstimator &) = delete;
    ClockOffsetEstimator &operator=(const ClockOffsetEstimator &) = delete;

    void reset();

    // Stores ((t0 - t1) + (t3 - t2)) / 2 (host minus device, equal transit both ways)
    // with the send time t0 and returns it.
    double addMeasurement(double sendTime, double deviceTime1, double deviceTime2, double receiveTime);

    // Offset in ms at the host time given in seconds: the fitted line from 200
    // measurements on, the mean below, 0 without measurements.
    double getOffset(double hostSeconds);

    // Fitted slope (ms of offset per ms of host time) from 200 measurements on, else 0;
    // span receives the whole seconds between the oldest and newest held send time.
    float getDrift(int &span);

    // Straight-line fit y = slope * x + intercept. 0 on success, 1 when n < 2, 2 when
    // every x is equal (slope and intercept 0 then). The sums are taken about the
    // means, so large clock values keep their precision.
    static int leastSquares(const double *x, const double *y, unsigned n, double &slope, double &intercept);

    unsigned measurementCount();

private:
    // Centred fit; meanX/meanY let callers evaluate the line without cancellation.
    static int _fit(const double *x, const double *y, unsigned n, double &slope, double &meanX, double &meanY);

    double *_sendTimes = nullptr;
    double *_offsets = nullptr;
    quint32 _measurementCount = 0;
    QMutex _mutex;
};
