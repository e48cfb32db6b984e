// The FFT against a direct DFT in double precision: random frames (fixed seed), every order the
// analysers use and the odd ones that take the radix-2 stage, forward, inverse and the real path.
#include "engine/Fft.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using C = std::complex<double>;

std::vector<C> directDft (std::vector<C> const& x, int sign)
{
    auto const n = x.size();
    std::vector<C> y (n);
    for (size_t k = 0; k < n; ++k)
    {
        C sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * std::polar (1.0, sign * 2.0 * M_PI * (double) ((j * k) % n) / (double) n);
        y[k] = sum;
    }
    return y;
}

// Largest error over the largest magnitude: float FFTs stay near 1e-7 x log2 (n).
double relativeError (std::vector<C> const& want, float const* re, float const* im, size_t count)
{
    double err = 0.0, peak = 0.0;
    for (size_t k = 0; k < count; ++k)
    {
        err = std::max (err, std::abs (want[k] - C (re[k], im[k])));
        peak = std::max (peak, std::abs (want[k]));
    }
    return err / peak;
}

TEST (Fft, ComplexTransformsMatchTheDirectDft)
{
    std::mt19937 gen (2024);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int order = 1; order <= 11; ++order)
    {
        auto const n = (size_t) 1 << order;
        std::vector<float> re (n), im (n);
        std::vector<C> x (n);
        for (size_t j = 0; j < n; ++j)
        {
            re[j] = u (gen);
            im[j] = u (gen);
            x[j] = C (re[j], im[j]);
        }
        tvr::dsp::Fft fft;
        fft.prepare (order);
        auto fr = re, fi = im;
        fft.forward (fr.data(), fi.data());
        EXPECT_LT (relativeError (directDft (x, -1), fr.data(), fi.data(), n), 2.0e-6) << "forward, order " << order;
        auto ir = re, ii = im;
        fft.inverse (ir.data(), ii.data());
        EXPECT_LT (relativeError (directDft (x, 1), ir.data(), ii.data(), n), 2.0e-6) << "inverse, order " << order;
    }
}

TEST (Fft, RealTransformGivesTheBinsAskedFor)
{
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int order : { 2, 3, 8, 11 })
    {
        auto const n = (size_t) 1 << order;
        std::vector<float> x (n);
        std::vector<C> xc (n);
        for (size_t j = 0; j < n; ++j)
            xc[j] = x[j] = u (gen);
        tvr::dsp::RealFft fft;
        fft.prepare (order);
        ASSERT_EQ (fft.size(), (int) n);
        auto const bins = n / 2 + 1;
        std::vector<float> re (bins, 9.0f), im (bins, 9.0f);
        fft.forward (x.data(), re.data(), im.data(), (int) bins);
        EXPECT_LT (relativeError (directDft (xc, -1), re.data(), im.data(), bins), 2.0e-6) << "order " << order;

        // Asked for fewer bins, it leaves the rest alone.
        std::fill (re.begin(), re.end(), 9.0f);
        fft.forward (x.data(), re.data(), im.data(), 2);
        EXPECT_EQ (re[2], 9.0f);
        EXPECT_NE (re[1], 9.0f);
    }
}
} // namespace
