// The DC blocker measured with sines and steps: flat where the voices sing, nothing left at DC.
#include "voice/DcBlocker.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

using tvr::dsp::DcBlocker;
using namespace tvr::test;

TEST (DcBlocker, SinesPassStepsDecay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Gain of a sine after the blocker has settled, against the first-order high-pass
        // f / sqrt (f^2 + fc^2) (the bilinear difference is far below the 0.005 dB tolerance).
        for (double f : { 5.0, 40.0, 100.0, 1000.0, 10000.0 })
        {
            DcBlocker b;
            b.prepare (rate);
            auto x = sine (rate, f, 2.0);
            b.process (x.data(), (int) x.size());
            auto const gain = std::abs (toneAt (slice (x, rate, 1.0, 2.0), rate, f));
            auto const fc = (double) DcBlocker::defaultCorner;
            EXPECT_NEAR (toDb (gain), toDb (f / std::sqrt (f * f + fc * fc)), 0.005) << f << " Hz at " << rate;
            if (f >= 40.0)
            {
                EXPECT_GT (toDb (gain), -0.1) << f << " Hz at " << rate;
            }
        }

        // A step of 0.5 decays with a time constant of 1 / (2 pi fc): under 1 % of it after five.
        DcBlocker b;
        b.prepare (rate);
        auto const tau = 1.0 / (2.0 * pi * DcBlocker::defaultCorner);
        std::vector<float> step ((size_t) (6 * tau * rate), 0.5f);
        b.process (step.data(), (int) step.size());
        EXPECT_NEAR (step[(size_t) (tau * rate)], 0.5 / std::exp (1.0), 0.002) << rate;
        EXPECT_LT (std::abs (step[(size_t) (5 * tau * rate)]), 0.005) << rate;
    }
}

TEST (DcBlocker, ZeroCornerPassesAndResetForgets)
{
    DcBlocker b;
    b.prepare (48000.0, 0.0f);
    auto x = noise (48000, 5);
    auto const y = [&] { auto v = x; b.process (v.data(), (int) v.size()); return v; }();
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-5f) << i;

    b.prepare (48000.0);
    std::vector<float> ones (100, 1.0f);
    b.process (ones.data(), (int) ones.size());
    b.reset();
    EXPECT_EQ (b.process (0.25f), 0.25f) << "no memory of the earlier input";
}
