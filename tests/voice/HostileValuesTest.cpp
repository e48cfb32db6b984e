// Values a host glitch or a damaged parameter can hand the DSP building blocks.
#include "voice/FastMath.h"
#include "voice/History.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST (HostileValues, FastTanhSaturatesForEveryFiniteInput)
{
    auto const big = std::numeric_limits<float>::max();
    for (float x : { 6.0f, 20.0f, 1.3e6f, 2.0e6f, 1.0e10f, 1.0e19f, 3.0e38f, big })
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (tvr::dsp::fastTanh (x), 1.0f);
        EXPECT_EQ (tvr::dsp::fastTanh (-x), -1.0f);
    }
    // Still the smooth curve where it matters.
    for (float x : { -3.0f, -0.5f, 0.0f, 0.25f, 1.0f, 2.5f })
        EXPECT_NEAR (tvr::dsp::fastTanh (x), std::tanh (x), 1e-4) << x;
}

TEST (HostileValues, HistoryReadsSilenceAtPositionsNoIndexCanHold)
{
    tvr::dsp::History h;
    h.prepare (64);
    float ones[64];
    std::fill (std::begin (ones), std::end (ones), 1.0f);
    h.append (ones, 64);
    auto const inf = std::numeric_limits<double>::infinity();
    for (double p : { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0e300, -1.0e300, 9.3e18, -9.3e18 })
        EXPECT_EQ (h.read (p), 0.0f) << p;
    EXPECT_NEAR (h.read (40.5), 1.0f, 1e-6); // ordinary positions still read
}
