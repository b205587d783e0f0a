#pragma once

class SampleRing;

// Amplitude-scale estimation shared by the time plots: the scale (microvolts per
// display unit) that makes the largest excursion in the window span about
// twenty display units, quantised to 0.2 / 2 / 20 steps.
namespace PlotScale
{
constexpr double EmptySample = 1000000.0; // marker for a missing point
constexpr int BlockLength = 50;

struct Limits
{
    int maxQ;        // q above this saturates ...
    double topScale; // ... at this scale
};
constexpr Limits EegLimits{400000, 8000.0};
constexpr Limits ChannelLimits{1000000, 20000.0};

// Largest |x - block mean| over the whole 50-point blocks of the window, skipping
// blocks that hold the empty-sample marker (sets *markerSeen) or whose position
// equals sweepIndex.
double blockExcursion(const SampleRing &raw, int sweepIndex, bool *markerSeen);

// The scale for k whole 0.2 steps of excursion / 20 (k = floor(E / 4)).
double scaleForSteps(long long k, const Limits &limits);

// The scale for the excursion E in microvolts.
double scaleForExcursion(double excursion, const Limits &limits);

// Microvolts per channel spacing (50 display units) as the label shows it.
int microVoltsForScale(double scale);
} // namespace PlotScale
