#pragma once

#include <complex>
#include <vector>

// Single-precision forward FFT of real samples over KISS FFT.
//
// One object holds the plan of one transform length and its scratch memory, so a
// caller that transforms many windows of the same length creates the plan once.
// Even lengths use KISS FFT's real transform; odd lengths fall back to its complex
// transform, so every length of 1 or more is accepted. The output has n/2 + 1 bins
// (integer division), bin k at k * sampleRate / n, not scaled.
//
// An object is used by one thread at a time. `forThread` hands out a plan per length
// kept for the calling thread, which is what stateless helpers use.
class RealFft
{
public:
    explicit RealFft(int n = 0);
    ~RealFft();
    RealFft(RealFft &&other) noexcept;
    RealFft &operator=(RealFft &&other) noexcept;
    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    bool isValid() const { return plan != nullptr; }
    int size() const { return length; }
    int bins() const { return length > 0 ? length / 2 + 1 : 0; }

    // Transforms `count` samples, zero-padded up to the transform length; a count above
    // the length uses the first `length` samples. `out` receives bins() values.
    // Returns false (and writes nothing) when the plan is invalid or an argument is null.
    bool forward(const float *in, int count, std::complex<float> *out);
    bool forward(const float *in, std::complex<float> *out) { return forward(in, length, out); }

    // The plan of length n kept for the calling thread (created on first use).
    static RealFft &forThread(int n);

private:
    void release();

    int length = 0;
    bool complexPlan = false;             // odd length: complex transform
    void *plan = nullptr;                 // kiss_fftr_cfg or kiss_fft_cfg
    std::vector<float> padded;            // zero-padded input (short windows)
    std::vector<std::complex<float>> complexIn;
    std::vector<std::complex<float>> complexOut;
};
