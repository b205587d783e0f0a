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
    const int blocks = raw.count() / BlockLength;
    for (int b = 0; b < blocks; ++b) {
        const int first = b * BlockLength;
        bool spoiled = sweepIndex >= first && sweepIndex < first + BlockLength;
        double sum = 0.0;
        for (int i = first; i < first + BlockLength; ++i) {
            const double x = raw.at(i);
            if (x == EmptySample) {
                spoiled = true;
                if (markerSeen)
                    *markerSeen = true;
            }
            sum += x;
        }
        if (spoiled)
            continue;
        const double mean = sum / BlockLength;
        for (int i = first; i < first + BlockLength; ++i)
            excursion = std::max(excursion, std::fabs(raw.at(i) - mean));
    }
    return excursion;
}

double scaleForSteps(long long k, const Limits &limits)
{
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
    if (!(excursion >= 0.0))
        return 0.2;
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
