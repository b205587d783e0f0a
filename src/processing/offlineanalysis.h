#pragma once
// Signal arithmetic of the offline engine: free functions without state, callable from
// any thread.

#include "frequencyband.h"

#include <QVector>

// One-sided amplitude spectrum of an even number n of samples, through the single-
// precision real FFT: amplitude[i] = 2 |X[i]| / n and frequency[i] = i * ((fs / 2) / (n / 2)),
// both with n/2 + 1 values. Fewer than two samples give empty outputs.
void amplitudeSpectrum(const QVector<double> &signal, int samplingRate, QVector<float> &amplitude,
                       QVector<float> &frequency);

// Removes the least-squares straight line, then the mean of what is left.
void linearDetrend(const QVector<double> &signal, QVector<double> &output);

// One power per band: (high - low) * S / (C - 1), S the sum of the powers of the C bins
// within [low, high]. A band without bins gives 0; a band of one bin gives that bin's
// power times the bin spacing, the width the formula gives a band of two bins' spacing.
void computeBandPowers(const QVector<double> &power, const QVector<FrequencyBand> &bands,
                       const QVector<double> &frequency, QVector<double> &output);

// Element-wise square.
QVector<double> squared(const QVector<double> &values);

// Band-power statistics over n epochs from the sum S and the sum of squares Q: the mean
// S/n and the sample standard deviation sqrt((Q - S^2/n) / (n - 1)) with its standard
// error deviation/sqrt(n). n <= 1 gives deviation and error 0 (and mean 0 for n = 0).
struct BandStatistics
{
    double mean = 0.0;
    double deviation = 0.0;
    double standardError = 0.0;
};
BandStatistics bandStatistics(double sum, double sumOfSquares, double n);
