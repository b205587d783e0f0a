#pragma once

#include "stimulationregisters.h"

#include <QString>
#include <QVector>

class ProtocolSessionConfiguration;

// Design of the stimulator's own FIR filter for the tRNS noise: a 101-tap low-, band- or
// high-pass kernel at 1000 samples/s, quantised to signed 8-bit taps, with an energy
// normalisation factor from the magnitude spectrum of the quantised kernel, and the
// register blocks that carry it. Pure functions; nothing here talks to a device.
namespace TrnsFilter {

enum Type { None = 0, LowPass = 1, BandPass = 2, HighPass = 3 };

constexpr int Taps = 101;
constexpr int SampleRate = 1000;
constexpr int DeviceTaps = 51;          // taps 0 to 50 reach the device (50 is the centre)
constexpr int MaxCutOff = 500;          // cut-offs lie strictly between 0 and 500 Hz
constexpr int SpectrumLength = 1000;
constexpr int SpectrumBins = 501;
constexpr int QuantisedPeak = 127;

// Checks the cut-offs the type uses: fc1 for low-pass, fc2 for high-pass, both for
// band-pass with fc1 below fc2; each strictly between 0 and 500 Hz. Type 0 needs none.
// An unknown type fails. On failure `reason` (when given) gets a short text.
bool cutOffsValid(int type, int fc1, int fc2, QString *reason = nullptr);

// The 101-tap kernel of the type (FirFilter's designers at 1000 samples/s); empty for
// type 0 and unknown types. Callers check the cut-offs first.
QVector<double> designKernel(int type, int fc1, int fc2);

// q[i] = h[i] / m x 127 rounded to the nearest integer, halves away from zero, with m the
// largest tap; clamped to -127 ... 127. Empty when the largest tap is not positive (or
// not a number), since such a kernel cannot be scaled.
QVector<int> quantise(const QVector<double> &kernel);

// The taps placed in a zeroed buffer of 1000 samples; the largest magnitude of its
// 501-bin spectrum, each bin truncated toward zero. 0 for no taps.
int normalisationFactor(const QVector<int> &taps);

struct Design
{
    bool ok = false;
    QString error;             // why the design was refused
    QVector<double> kernel;    // 101 values
    QVector<int> taps;         // 101 quantised values
    int normalisation = 0;
};

// Checks, designs, quantises and normalises. Type 0 and refusals give ok false; type 0
// leaves `error` empty (there is nothing to design, the filter is to be switched off).
Design design(int type, int fc1, int fc2);

// ---- Register blocks -------------------------------------------------------------

// True when the list holds the 51 taps the device needs.
bool hasDeviceTaps(const QVector<int> &coefficients);
// Taps 0 to 50, each as its low byte, at 200. Empty bytes when fewer than 51 values.
StimulationRegisters::RegisterBlock coefficientBlock(const QVector<int> &coefficients);
// The factor at 253 as low byte, high byte.
StimulationRegisters::RegisterBlock normalisationBlock(int normalisation);
// Mask at 251: bit i for every electrode with a non-zero Atrns.
unsigned char channelMask(const ProtocolSessionConfiguration &session);
StimulationRegisters::RegisterBlock maskBlock(const ProtocolSessionConfiguration &session);
// 251: 0, the filter off.
StimulationRegisters::RegisterBlock offBlock();

} // namespace TrnsFilter
