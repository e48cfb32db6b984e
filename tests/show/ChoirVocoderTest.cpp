#include "engine/ChoirVocoder.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using tvr::dsp::SpectralChoir;

namespace
{
std::vector<float> voiceLike (size_t n, double rate, int seed)
{
    // A gliding harmonic tone plus a little noise: a lead with movement and breath.
    juce::Random rng (seed);
    std::vector<float> x (n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        auto const f = 220.0 * std::pow (2.0, 0.3 * std::sin (2 * juce::MathConstants<double>::pi * 0.7 * i / rate));
        phase += 2 * juce::MathConstants<double>::pi * f / rate;
        x[i] = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (2 * phase) + 0.05 * std::sin (3 * phase)) + 0.01f * (rng.nextFloat() - 0.5f);
    }
    return x;
}

struct Render
{
    std::vector<float> l, r;
};

Render render (SpectralChoir& choir, std::vector<float> const& lead, int chunk = 512)
{
    Render out { std::vector<float> (lead.size(), 0.0f), std::vector<float> (lead.size(), 0.0f) };
    for (size_t s = 0; s < lead.size(); s += (size_t) chunk)
    {
        auto const n = (int) std::min ((size_t) chunk, lead.size() - s);
        choir.process (lead.data() + s, out.l.data() + s, out.r.data() + s, n);
    }
    return out;
}

// Undo the +6.5 dB output shelf so the choir can be compared with the lead itself.
std::vector<float> unshelve (std::vector<float> const& y, double rate)
{
    tvr::dsp::Biquad inv;
    inv.set (rate, tvr::dsp::Biquad::highShelf, std::min (0.45f * (float) rate, 5500.0f), 0.7f, -6.5f);
    std::vector<float> out (y.size());
    for (size_t i = 0; i < y.size(); ++i)
        out[i] = inv.process (y[i]);
    return out;
}
} // namespace

TEST (SpectralChoir, UnityVoiceReconstructsTheLeadOneFrameLate)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SpectralChoir choir;
        choir.prepare (rate);
        // One voice at ratio 1, full level, centre pan: cos 45 deg into each side.
        choir.setVoice (0, 1.0f, 1.0f, 0.0f);
        auto const lead = voiceLike ((size_t) rate * 2, rate, 17);
        std::printf ("lead seed 17\n");
        auto const out = render (choir, lead);
        auto const left = unshelve (out.l, rate);
        auto const g = std::cos (juce::MathConstants<float>::pi / 4);

        // Find the lag that matches best, then the residual there, in dB below the lead.
        auto residualDb = [&] (int lag)
        {
            double e = 0, s = 0;
            for (size_t i = 8192; i < lead.size(); ++i)
            {
                auto const d = left[i] - g * lead[i - (size_t) lag];
                e += d * d;
                s += (double) g * g * lead[i - (size_t) lag] * lead[i - (size_t) lag];
            }
            return 10 * std::log10 (e / s);
        };
        int bestLag = 0;
        double best = 1e9;
        for (int lag = 2040; lag <= 2056; ++lag)
            if (residualDb (lag) < best)
            {
                best = residualDb (lag);
                bestLag = lag;
            }
        std::printf ("%.0f Hz: best lag %d, residual %.1f dB\n", rate, bestLag, best);
        // The hop is heard from the sample on which it runs: one frame minus one sample.
        EXPECT_EQ (bestLag, 2047);
        // DC and Nyquist bins are not resynthesised, and float phase accumulation; -40 dB is a small error.
        EXPECT_LT (best, -40.0);
        for (size_t i = 0; i < out.l.size(); i += 7)
            ASSERT_NEAR (out.l[i], out.r[i], 1e-6f) << "centre pan, sample " << i;
    }
}

TEST (SpectralChoir, FirstOutputAfter512Samples)
{
    SpectralChoir choir;
    choir.prepare (44100);
    choir.setVoice (2, 1.0f, 1.0f, 0.0f);
    std::vector<float> lead (4096, 0.5f);
    for (size_t i = 0; i < lead.size(); ++i)
        lead[i] = 0.5f * (float) std::sin (0.1 * (double) i);
    auto const out = render (choir, lead, 100);
    size_t first = 0;
    while (first < out.l.size() && out.l[first] == 0.0f)
        ++first;
    // The first hop runs on sample 511; its first windowed sample is zero, so sound starts at 512.
    EXPECT_EQ (first, 512u);
}

TEST (SpectralChoir, RatioIsClampedToTwoOctaves)
{
    auto const rate = 48000.0;
    auto const lead = voiceLike (24000, rate, 3);
    for (auto [given, clamped] : { std::pair { 0.1f, 0.25f }, std::pair { 9.0f, 4.0f } })
    {
        SpectralChoir a, b;
        a.prepare (rate);
        b.prepare (rate);
        a.setVoice (0, given, 0.8f, -0.3f);
        b.setVoice (0, clamped, 0.8f, -0.3f);
        auto const ra = render (a, lead), rb = render (b, lead);
        EXPECT_EQ (ra.l, rb.l) << given;
        EXPECT_EQ (ra.r, rb.r) << given;
    }
}

TEST (SpectralChoir, AnalogueNoiseOffIsRepeatableOnIsNot)
{
    auto const rate = 44100.0;
    auto const lead = voiceLike (22050, rate, 8);
    auto run = [&] (bool noise)
    {
        SpectralChoir c;
        c.prepare (rate);
        c.noise = noise;
        c.setVoice (1, 1.5f, 0.7f, 0.5f);
        c.setVoice (4, 0.75f, 0.6f, -0.5f);
        return render (c, lead);
    };
    auto const a = run (false), b = run (false);
    EXPECT_EQ (a.l, b.l);
    EXPECT_EQ (a.r, b.r);
    auto const c = run (true), d = run (true);
    EXPECT_NE (c.l, d.l) << "weak bins get fresh random phases";
}

TEST (SpectralChoir, SilentVoicesAddNothingButAnalysisRuns)
{
    SpectralChoir c;
    c.prepare (48000);
    for (int k = 0; k < 6; ++k)
        c.setVoice (k, 1.0f, 0.0f, 0.0f);
    auto const lead = voiceLike (8192, 48000, 4);
    auto const out = render (c, lead);
    for (auto v : out.l)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (c.written, 8192);
    EXPECT_GT (c.magnitude[10], 0.0f);
}

TEST (SpectralChoir, PanAndMeter)
{
    SpectralChoir c;
    c.prepare (48000);
    c.setVoice (0, 1, 1, 1);    // hard right
    c.setVoice (1, 1, 1, -1);   // hard left
    c.setVoice (2, 1, 1, -1.5f); // below -1: all left
    c.setVoice (3, 1, 0.5f, 3);  // above 1: hard right
    EXPECT_NEAR (c.gainL[0], 0.0f, 1e-6f);
    EXPECT_NEAR (c.gainR[0], 1.0f, 1e-6f);
    EXPECT_NEAR (c.gainL[1], 1.0f, 1e-6f);
    EXPECT_NEAR (c.gainL[2], 1.0f, 1e-6f);
    EXPECT_NEAR (c.gainR[3], 0.5f, 1e-6f);
    // Meter: level x (cos + sin) x 0.7 x lead meter.
    c.setVoice (4, 1, 0.5f, 0);
    EXPECT_NEAR (c.meterLevel (4, 0.8f), 0.5f * std::sqrt (2.0f) * 0.7f * 0.8f, 1e-6f);
}

TEST (SpectralChoir, ResetRestartsTheLatency)
{
    SpectralChoir c;
    c.prepare (44100);
    c.setVoice (0, 1, 1, 0);
    auto const lead = voiceLike (3000, 44100, 2);
    render (c, lead);
    c.reset();
    EXPECT_EQ (c.written, 0);
    EXPECT_EQ (c.hopCount, 0);
    auto const out = render (c, lead);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (out.l[i], 0.0f) << i;
}
