#include "engine/HilbertPair.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Complex amplitude of a steady sine at f in the last `len` samples (single-bin DFT).
std::complex<double> bin (std::vector<float> const& y, double f, double rate, int len)
{
    std::complex<double> acc;
    auto const start = (int) y.size() - len;
    for (int i = start; i < (int) y.size(); ++i)
        acc += (double) y[(size_t) i] * std::polar (1.0, -2.0 * M_PI * f * i / rate);
    return acc * (2.0 / len);
}
} // namespace

TEST (HilbertPair, QuadratureAcrossTheVocalBand)
{
    // The two outputs should be equal in level and 90 degrees apart from low voice to sibilance.
    double const rate = 44100.0;
    for (double f : { 100.0, 440.0, 1000.0, 4000.0, 12000.0 })
    {
        tvr::dsp::HilbertPair h;
        int const n = 44100;
        std::vector<float> x ((size_t) n), re ((size_t) n), im ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) std::sin (2.0 * M_PI * f * i / rate);
        for (int off = 0; off < n; off += 512)
            h.process (x.data() + off, re.data() + off, im.data() + off, std::min (512, n - off));

        // Whole periods of f inside the measuring window keep the single-bin DFT exact.
        int const len = (int) (std::floor (8192.0 * f / rate) * rate / f);
        auto const R = bin (re, f, rate, len);
        auto const I = bin (im, f, rate, len);
        auto const phase = std::remainder (std::arg (R) - std::arg (I), 2.0 * M_PI) * 180.0 / M_PI;
        EXPECT_NEAR (std::abs (phase), 90.0, 1.5) << f << " Hz"; // the design's ripple is well under a degree mid-band
        EXPECT_NEAR (std::abs (R), 1.0, 0.01) << f << " Hz";     // allpasses: unity gain
        EXPECT_NEAR (std::abs (I), 1.0, 0.01) << f << " Hz";
    }
}

TEST (HilbertPair, ResetGivesIdenticalOutput)
{
    tvr::dsp::HilbertPair h;
    std::vector<float> x (300), re1 (300), im1 (300), re2 (300), im2 (300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (0.1 * (double) i) * 0.5f;
    h.process (x.data(), re1.data(), im1.data(), 300);
    h.reset();
    h.process (x.data(), re2.data(), im2.data(), 300);
    EXPECT_EQ (re1, re2);
    EXPECT_EQ (im1, im2);
    EXPECT_EQ (re1[0], 0.0f); // the real branch lags one sample
}
