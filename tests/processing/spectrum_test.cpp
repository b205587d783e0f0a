/*
 * Checks the real FFT plan against a direct double-precision DFT over even, odd, one-point and
 * zero-padded lengths, then its refusals, moves and per-thread cache. It then checks the window
 * builder's values and returned sums, the least-squares line fit's statuses and outputs, and the
 * magnitude routine's bin counts, clearing and zero-padding. Each test builds its input in place
 * and compares with values worked out by hand or by naiveDft.
 */
#include "realfft.h"
#include "spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Computes bins 0..n/2 of the DFT of x straight from the definition, in double. Samples past
// x.size() count as zero, so a shorter x stands for an input zero-padded to length n.
std::vector<std::complex<double>> naiveDft(const std::vector<float> &x, int n)
{
    std::vector<std::complex<double>> out(size_t(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> s;
        // The t < x.size() bound is what lets the {30, 64} and {0, 16} cases act as padded inputs
        // instead of reading past the vector.
        for (int t = 0; t < n && t < int(x.size()); ++t)
            s += double(x[size_t(t)]) * std::polar(1.0, -2.0 * Pi * k * t / n);
        out[size_t(k)] = s;
    }
    return out;
}

} // namespace

TEST(RealFft, MatchesDirectTransformForEvenOddAndPaddedLengths)
{
    struct Case { int count; int length; };
    // Each pair is {samples given, transform length}. Equal pairs cover power-of-two, even, odd,
    // one- and two-point lengths; {30, 64} and {0, 16} pass fewer samples than the length.
    const Case cases[] = {{64, 64}, {500, 500}, {7, 7}, {45, 45}, {30, 64}, {1, 1}, {2, 2}, {0, 16}};
    for (const Case &c : cases) {
        std::vector<float> x(size_t(c.count));
        for (int t = 0; t < c.count; ++t)
            x[size_t(t)] = float(std::sin(0.37 * t) + 0.25 * std::cos(1.3 * t) + 0.1 * t);
        RealFft fft(c.length);
        ASSERT_TRUE(fft.isValid()) << c.length;
        ASSERT_EQ(fft.bins(), c.length / 2 + 1);
        std::vector<std::complex<float>> out(size_t(fft.bins()));
        ASSERT_TRUE(fft.forward(x.data(), c.count, out.data()));
        const auto ref = naiveDft(x, c.length);
        for (int k = 0; k < fft.bins(); ++k) {
            // The tolerance grows with the bin's magnitude because float output is compared with a
            // double reference: a bin of magnitude 1000 allows about 1.0 of error.
            EXPECT_NEAR(out[size_t(k)].real(), ref[size_t(k)].real(), 1e-3 * (1 + std::abs(ref[size_t(k)])))
                << "length " << c.length << " bin " << k;
            EXPECT_NEAR(out[size_t(k)].imag(), ref[size_t(k)].imag(), 1e-3 * (1 + std::abs(ref[size_t(k)])))
                << "length " << c.length << " bin " << k;
        }
    }
}

TEST(RealFft, InvalidLengthsAndArgumentsAreRefused)
{
    RealFft none(0), negative(-4);
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(negative.isValid());
    EXPECT_EQ(none.bins(), 0);
    std::complex<float> out[4];
    float in[4] = {1, 2, 3, 4};
    EXPECT_FALSE(none.forward(in, out));
    RealFft four(4);
    EXPECT_FALSE(four.forward(nullptr, 4, out));
    EXPECT_FALSE(four.forward(in, 4, nullptr));
    // A moved-from plan is invalid, the target works.
    RealFft moved(std::move(four));
    EXPECT_FALSE(four.isValid());
    EXPECT_TRUE(moved.forward(in, out));
    // Bin 0 of a DFT is the sum of the inputs, 1 + 2 + 3 + 4 = 10, so the moved plan kept its
    // length of 4.
    EXPECT_FLOAT_EQ(out[0].real(), 10.0f);
    // The same length on one thread gives the same plan object.
    EXPECT_EQ(&RealFft::forThread(256), &RealFft::forThread(256));
}

TEST(Spectrum, WindowTypesAndSums)
{
    const int n = 8;
    float w[n];
    // type, value at i = 0, value at i = 3, sum
    struct Case { int type; float at0; float at3; };
    // Expected values for n = 8. The cosine windows use n - 1 = 7 as denominator, and Hamming at i
    // = 0 is 0.54 - 0.46 = 0.08. Triangular at i = 3 is 3/4 = 0.75 with half-length h = 4.
    const Case cases[] = {
        {Spectrum::Rectangular, 1.0f, 1.0f},
        {Spectrum::Triangular, 0.0f, 0.75f},
        {Spectrum::Hann, 0.0f, float(0.5 * (1 - std::cos(2 * Pi * 3 / 7)))},
        {Spectrum::Hamming, 0.08f, float(0.54 - 0.46 * std::cos(2 * Pi * 3 / 7))},
        {Spectrum::Sine, 0.0f, float(std::sin(Pi * 3 / 7))},
    };
    for (const Case &c : cases) {
        const float sum = Spectrum::window(n, c.type, w);
        EXPECT_NEAR(w[0], c.at0, 1e-6) << c.type;
        EXPECT_NEAR(w[3], c.at3, 1e-6) << c.type;
        float expected = 0;
        for (float v : w)
            expected += v;
        // window returns the sum of the values it wrote, checked here against a fresh sum over w.
        EXPECT_FLOAT_EQ(sum, expected) << c.type;
    }
    // Triangular second half: w[h + t] = 1 - t/h.
    Spectrum::window(n, Spectrum::Triangular, w);
    EXPECT_FLOAT_EQ(w[4], 1.0f);
    EXPECT_FLOAT_EQ(w[7], 0.25f);
    // Unknown type leaves the values alone.
    for (float &v : w)
        v = 2.0f;
    // With type 9 nothing is written, yet the return is still the sum of the eight 2.0 values: 16.
    EXPECT_FLOAT_EQ(Spectrum::window(n, 9, w), 16.0f);
    EXPECT_FLOAT_EQ(w[5], 2.0f);
    // Degenerate lengths never divide by zero.
    float one = -1.0f;
    // Length 1 gives the single value 1 even for Hamming, whose n - 1 would be 0; length 0 writes
    // nothing and sums to 0.
    EXPECT_FLOAT_EQ(Spectrum::window(1, Spectrum::Hamming, &one), 1.0f);
    EXPECT_FLOAT_EQ(Spectrum::window(0, Spectrum::Hamming, &one), 0.0f);
    // The overload without an output buffer returns a container, which is empty for a negative
    // length.
    EXPECT_TRUE(Spectrum::window(-3, Spectrum::Hann).isEmpty());
}

TEST(Spectrum, LineFitStatusesAndValues)
{
    float x[5] = {0, 1, 2, 3, 4};
    float y[5];
    for (int i = 0; i < 5; ++i)
        y[i] = 2.5f * x[i] - 1.0f;
    float slope = 9, intercept = 9;
    EXPECT_EQ(Spectrum::lineFit(x, y, 5, slope, intercept), Spectrum::Fitted);
    EXPECT_NEAR(slope, 2.5f, 1e-6);
    EXPECT_NEAR(intercept, -1.0f, 1e-6);
    // The overload without x takes the indices 0, 1, 2, ... as abscissas, which equal x here, so
    // the same line comes out.
    EXPECT_EQ(Spectrum::lineFit(y, 5, slope, intercept), Spectrum::Fitted);
    EXPECT_NEAR(slope, 2.5f, 1e-6);
    EXPECT_NEAR(intercept, -1.0f, 1e-6);

    // With fewer than two points the status is TooFewPoints, and both outputs are reset to 0
    // instead of keeping the earlier 2.5 and -1.
    EXPECT_EQ(Spectrum::lineFit(x, y, 1, slope, intercept), Spectrum::TooFewPoints);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(intercept, 0.0f);
    float same[3] = {2, 2, 2};
    slope = intercept = 9;
    // When all x are equal the slope's denominator is zero: NoSpread is returned, with both
    // outputs zeroed.
    EXPECT_EQ(Spectrum::lineFit(same, y, 3, slope, intercept), Spectrum::NoSpread);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(intercept, 0.0f);
}

TEST(Spectrum, MagnitudesOfASineAndShortOrInvalidRequests)
{
    const int n = 64;
    std::vector<float> x(n);
    for (int t = 0; t < n; ++t)
        x[size_t(t)] = float(3.0 * std::cos(2 * Pi * 5 * t / n));
    std::vector<float> m(40, -1.0f);
    // 40 bins asked of a 64-point transform: 33 computed, the rest 0.
    EXPECT_EQ(Spectrum::magnitudes(x.data(), n, n, 40, m.data()), 33);
    EXPECT_NEAR(m[5], 3.0 * n / 2, 1e-3);
    EXPECT_NEAR(m[4], 0.0, 1e-3);
    // m[35] lies past the 33 computed bins and is cleared from its -1 start.
    EXPECT_EQ(m[35], 0.0f);
    // Impossible transform: all zeros, nothing computed.
    EXPECT_EQ(Spectrum::magnitudes(x.data(), n, 0, 4, m.data()), 0);
    EXPECT_EQ(m[0], 0.0f);
    // A window shorter than its transform is zero-padded.
    EXPECT_EQ(Spectrum::magnitudes(x.data(), 10, n, 33, m.data()), 33);
    float sum = 0;
    for (int t = 0; t < 10; ++t)
        sum += x[size_t(t)];
    EXPECT_NEAR(m[0], std::abs(sum), 1e-4);
}
