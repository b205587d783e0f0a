/*
 * Detects movement from three-axis accelerometer samples. For each axis, onAccelData stores the
 * absolute truncated change from the previous sample into a ring buffer whose oldest slot sits at
 * head. It then sums the per-axis means into an activity value and switches the movement state
 * with hysteresis between the lower and upper thresholds. setBufferLength rebuilds the rings in
 * oldest-first order so head can restart at 0.
 */
#include "movementdetector.h"

#include <QDebug>

#include <cmath>

movementDetector::movementDetector(QObject *parent) : QObject(parent)
{
    for (QVector<double> &buffer : buffers)
        buffer.fill(0.0, length);
}

movementDetector::~movementDetector() = default;

QVector<double> movementDetector::differences(int axis) const
{
    // Entries come out oldest first, because the walk starts at head and wraps; an axis outside
    // 0..2 gives an empty vector.
    QVector<double> out;
    if (axis < 0 || axis > 2)
        return out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(buffers[axis][(head + i) % length]);
    return out;
}

double movementDetector::activity() const
{
    // Sum over the axes of each buffer's mean difference; e.g. a buffer of four holding {2,0,2,0}
    // adds 1.
    double total = 0.0;
    for (const QVector<double> &buffer : buffers) {
        double sum = 0.0;
        for (double d : buffer)
            sum += d;
        total += sum / buffer.size();
    }
    return total;
}

void movementDetector::onAccelData(ChannelData data)
{
    for (int axis = 0; axis < 3; ++axis) {
        const double v = double(data.data[axis]);
        // The slot at `head` holds the oldest entry: it is dropped and the newest takes it.
        buffers[axis][head] = std::fabs(std::trunc(v - last[axis]));
        last[axis] = v;
    }
    head = head + 1 == length ? 0 : head + 1;

    const double value = activity();
    // Hysteresis: with upper 10 and lower 5, a value of 12 sets movement, 7 keeps the state and 4
    // clears it; each change is signalled once.
    if (value > upper) {
        if (!movement) {
            qDebug() << "Movement Detected! " << value;
            movement = true;
            emit movementDetected(true);
        }
    } else if (value < lower && movement) {
        qDebug() << "Movement Not Detected! " << value;
        movement = false;
        emit movementDetected(false);
    }
    // Emitted on every sample, whatever the state.
    emit movementDetecteValue(value, lower, upper);
}

void movementDetector::setThreshold(double UpperThreshold, double LowerThreshold)
{
    upper = UpperThreshold;
    lower = LowerThreshold;
}

void movementDetector::setUThreshold(double UpperThreshold) { upper = UpperThreshold; }

void movementDetector::setLThreshold(double LowerThreshold) { lower = LowerThreshold; }

void movementDetector::setBufferLength(int BufferLength)
{
    if (BufferLength < 1 || BufferLength > MaxBufferLength) {
        qWarning().noquote() << QStringLiteral("movementDetector: buffer length %1 refused, keeping %2")
                                    .arg(BufferLength)
                                    .arg(length);
        return;
    }
    // Each ring is unrolled oldest first, so the new buffer starts at slot 0 and head can be
    // reset.
    for (int axis = 0; axis < 3; ++axis) {
        QVector<double> ordered = differences(axis);
        ordered.resize(BufferLength); // growing appends zeros as the newest entries
        buffers[axis] = ordered;
    }
    head = 0;
    length = BufferLength;
}
