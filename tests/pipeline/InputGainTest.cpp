#include "engine/InputGain.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
std::vector<float> sine (float amp, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amp * (float) std::sin (0.0628 * i);
    return x;
}
} // namespace

TEST (InputGain, UnityLeavesTheLeadUntouched)
{
    tvr::dsp::InputGain g;
    g.prepare (44100);
    auto x = sine (0.3f, 512);
    auto const orig = x;
    EXPECT_EQ (g.process (x.data(), 512, 0.0f, false), 0.0f);
    EXPECT_EQ (x, orig); // bit for bit: a gain within 0.0001 of 1 is not applied
}

TEST (InputGain, TrimScalesByDecibels)
{
    tvr::dsp::InputGain g;
    g.prepare (48000);
    auto x = sine (0.1f, 512);
    auto const orig = x;
    EXPECT_FLOAT_EQ (g.process (x.data(), 512, 6.0f, false), 6.0f);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (x[i], orig[i] * 1.99526f, 1e-6);
}

TEST (InputGain, CorrectionDecaysWhenOffAndHoldsWhenQuiet)
{
    tvr::dsp::InputGain g;
    g.prepare (44100);
    std::vector<float> quiet (512, 0.001f);

    g.setCorrectionDb (6.0f);
    g.process (quiet.data(), 512, 0.0f, false);
    EXPECT_NEAR (g.correctionDb(), 5.4f, 1e-5); // x 0.9 per chunk
    for (int k = 0; k < 3; ++k)
        g.process (quiet.data(), 512, 0.0f, false);
    EXPECT_NEAR (g.correctionDb(), 6.0f * std::pow (0.9f, 4.0f), 1e-4);

    g.setCorrectionDb (6.0f);
    for (int k = 0; k < 20; ++k)
    {
        std::vector<float> q (512, 0.001f);
        g.process (q.data(), 512, 0.0f, true);
    }
    EXPECT_FLOAT_EQ (g.correctionDb(), 6.0f); // RMS at or below 0.003: held
}

TEST (InputGain, AutoGainAimsAtMinus20dBRms)
{
    // A -40 dB RMS lead is pulled up to the +12 dB limit; a -8 dB lead is pulled down by 12 dB.
    struct Case { float rms; float expectDb; };
    for (auto c : { Case { 0.01f, 12.0f }, Case { 0.4f, -12.0f }, Case { 0.05f, 6.0206f } })
    {
        tvr::dsp::InputGain g;
        g.prepare (48000);
        auto const amp = c.rms * std::sqrt (2.0f);
        for (int k = 0; k < 48000 * 12 / 512; ++k) // 12 s: many time constants of both smoothers
        {
            auto x = sine (amp, 512);
            g.process (x.data(), 512, 0.0f, true);
        }
        EXPECT_NEAR (g.correctionDb(), c.expectDb, 0.15) << c.rms;
    }
}
