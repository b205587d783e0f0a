/*
 * Owns a KISS FFT plan and its scratch buffers. The constructor picks the real plan for even
 * lengths and the complex one for odd lengths. forward pads short input with zeros, then either
 * writes kiss_fftr's output straight into the caller's buffer or widens the input to complex and
 * copies the first bins. forThread caches one object per length for each thread.
 */
#include "realfft.h"

#include <kissfft/kiss_fft.h>
#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <map>
#include <memory>

// The reinterpret_casts in forward depend on the two types having the same layout.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>),
              "kiss_fft_cpx must be single precision");

RealFft::RealFft(int n)
{
    if (n < 1)
        return;
    length = n;
    if (n % 2 == 0) {
        plan = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    } else {
        complexPlan = true;
        plan = kiss_fft_alloc(n, 0, nullptr, nullptr);
        complexIn.resize(size_t(n));
        complexOut.resize(size_t(n));
    }
    // A failed allocation leaves the object invalid, with length 0 and bins() at 0.
    if (!plan) {
        length = 0;
        complexPlan = false;
        complexIn.clear();
        complexOut.clear();
    }
}

RealFft::~RealFft() { release(); }

// The members start at their defaults, so the release inside the assignment frees nothing.
RealFft::RealFft(RealFft &&other) noexcept { *this = std::move(other); }

RealFft &RealFft::operator=(RealFft &&other) noexcept
{
    if (this != &other) {
        release();
        length = other.length;
        complexPlan = other.complexPlan;
        plan = other.plan;
        padded = std::move(other.padded);
        complexIn = std::move(other.complexIn);
        complexOut = std::move(other.complexOut);
        // The source is left empty, and its destructor then frees nothing.
        other.plan = nullptr;
        other.length = 0;
        other.complexPlan = false;
    }
    return *this;
}

void RealFft::release()
{
    if (plan)
        kiss_fft_free(plan); // both configurations are single allocations
    plan = nullptr;
}

bool RealFft::forward(const float *in, int count, std::complex<float> *out)
{
    if (!plan || !out || (count > 0 && !in))
        return false;
    // A negative count becomes 0, which transforms an all-zero window.
    count = std::max(0, std::min(count, length));
    const float *src = in;
    if (count < length) {
        padded.assign(size_t(length), 0.0f);
        if (count > 0)
            std::copy(in, in + count, padded.begin());
        src = padded.data();
    }
    if (!complexPlan) {
        kiss_fftr(static_cast<kiss_fftr_cfg>(plan), src, reinterpret_cast<kiss_fft_cpx *>(out));
        return true;
    }
    for (int i = 0; i < length; ++i)
        complexIn[size_t(i)] = std::complex<float>(src[i], 0.0f);
    kiss_fft(static_cast<kiss_fft_cfg>(plan), reinterpret_cast<const kiss_fft_cpx *>(complexIn.data()),
             reinterpret_cast<kiss_fft_cpx *>(complexOut.data()));
    // The complex transform yields n values, of which only the first n/2 + 1 are copied; n = 5
    // gives 3 bins.
    std::copy(complexOut.begin(), complexOut.begin() + bins(), out);
    return true;
}

RealFft &RealFft::forThread(int n)
{
    thread_local std::map<int, std::unique_ptr<RealFft>> plans;
    // Any requested length gets an entry, including 0, whose object is invalid. The reference
    // stays valid because the object lives behind unique_ptr until the thread ends.
    std::unique_ptr<RealFft> &slot = plans[n];
    if (!slot)
        slot.reset(new RealFft(n));
    return *slot;
}
