/*
 * Turns the raw window into a display scale. blockExcursion finds the largest deviation from a
 * block mean, scaleForExcursion turns it into a whole step count, and scaleForSteps turns that
 * into a quantised scale, which microVoltsForScale converts for the label.
 */
#include "plotscale.h"

#include "samplering.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace PlotScale
{
double blockExcursion(const SampleRing &raw, int sweepIndex, bool *markerSeen)
{
    double excursion = 0.0;
    // A trailing part-block shorter than BlockLength is not measured, so a window of under 50
    // points gives 0.
    const int blocks = raw.count() / BlockLength;
    const double *first, *second;
    int firstCount, secondCount;
    raw.segments(&first, &firstCount, &second, &secondCount);
    double block[BlockLength];
    for (int b = 0; b < blocks; ++b) {
        const int start = b * BlockLength;
        // The block's points, contiguous unless the window wraps inside it.
        const double *x;
        if (start + BlockLength <= firstCount) {
            x = first + start;
        } else if (start >= firstCount) {
            x = second + (start - firstCount);
        } else {
            for (int i = 0; i < BlockLength; ++i)
                block[i] = raw.at(start + i);
            x = block;
        }
        bool marker = false;
        double sum = 0.0;
        double lowest = x[0];
        double highest = x[0];
        for (int i = 0; i < BlockLength; ++i) {
            const double v = x[i];
            marker |= v == EmptySample;
            sum += v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        if (marker && markerSeen)
            *markerSeen = true;
        // Blocks with a marker, and the block that holds the sweep position, add nothing to the
        // excursion.
        if (marker || (sweepIndex >= start && sweepIndex < start + BlockLength))
            continue;
        // The largest |x - mean| lies at the block's smallest or largest point.
        const double mean = sum / BlockLength;
        excursion = std::max(excursion, std::max(std::fabs(highest - mean), std::fabs(lowest - mean)));
    }
    return excursion;
}

double scaleForSteps(long long k, const Limits &limits)
{
    // Examples with EegLimits: k 3 gives 0.6, k 25 gives 4, k 250 gives 40, and any k above 40000
    // saturates at 8000.
    const long long q = 10 * k;
    if (q > limits.maxQ)
        return limits.topScale;
    if (k < 1)
        return 0.2;
    if (k <= 10)
        return double(k) / 5.0;
    if (k <= 100)
        return 2.0 * double(k / 10);
    return 20.0 * double(k / 100);
}

double scaleForExcursion(double excursion, const Limits &limits)
{
    // Negative and NaN excursions take the smallest scale.
    if (!(excursion >= 0.0))
        return 0.2;
    // An excursion of 13 gives 3 steps and a scale of 0.6, which microVoltsForScale reports as 30.
    const double steps = std::floor(excursion / 4.0);
    // Anything past the top needs no exact step count.
    const long long k = steps > 1e15 ? (long long)1e15 : (long long)steps;
    return scaleForSteps(k, limits);
}

int microVoltsForScale(double scale)
{
    return qRound(scale * 50.0);
}
} // namespace PlotScale
