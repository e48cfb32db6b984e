// Rate conversion of the render tool's input: a tone keeps its frequency, level and timing, and
// nothing above the new Nyquist frequency folds back.
#include "Resampler.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
juce::AudioBuffer<float> tone (double hz, double rate, double seconds, int channels = 1)
{
    juce::AudioBuffer<float> b (channels, (int) std::lround (seconds * rate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + c)));
    return b;
}
} // namespace

struct RateCase
{
    double from, to, hz;
};

class ResamplerTone : public ::testing::TestWithParam<RateCase>
{
};

// Away from the edges (where the kernel runs off the input), the output matches the ideal tone at
// the new rate within -80 dB of its level: the pass band is flat to well under 0.01 dB there.
TEST_P (ResamplerTone, MatchesTheIdealToneAtTheNewRate)
{
    auto const c = GetParam();
    auto const in = tone (c.hz, c.from, 0.5, 2);
    auto const out = tvr::render::resample (in, c.from, c.to);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), (int) std::llround (in.getNumSamples() * c.to / c.from));
    auto const ideal = tone (c.hz, c.to, 0.5, 2);
    auto const edge = (int) (0.01 * c.to);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = edge; i < out.getNumSamples() - edge; ++i)
            worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - ideal.getSample (ch, i)));
    EXPECT_LT (20.0 * std::log10 (worst / 0.5), -80.0) << c.from << " -> " << c.to << " at " << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, ResamplerTone,
                          ::testing::Values (RateCase { 44100.0, 48000.0, 1000.0 }, RateCase { 48000.0, 44100.0, 1000.0 },
                                             RateCase { 22050.0, 96000.0, 5000.0 }, RateCase { 96000.0, 22050.0, 3000.0 },
                                             RateCase { 44100.0, 48000.0, 15000.0 }));

// Converting 48 kHz down to 22.05 kHz: a 15 kHz tone lies above the new Nyquist frequency and must
// vanish (below -80 dB) instead of folding back to 7.05 kHz.
TEST (Resampler, NoAliasesWhenConvertingDown)
{
    auto const in = tone (15000.0, 48000.0, 0.5);
    auto const out = tvr::render::resample (in, 48000.0, 22050.0);
    auto const edge = (int) (0.01 * 22050.0);
    auto const peak = out.getMagnitude (0, edge, out.getNumSamples() - 2 * edge);
    EXPECT_LT (20.0 * std::log10 (std::max (1e-12f, peak) / 0.5), -80.0);
}

TEST (Resampler, SameRateIsUntouched)
{
    auto const in = tone (440.0, 44100.0, 0.1);
    auto const out = tvr::render::resample (in, 44100.0, 44100.0);
    ASSERT_EQ (out.getNumSamples(), in.getNumSamples());
    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i));
}

// A long input is converted a stretch at a time from windows of it; stitched together, the stretches
// are exactly the whole-buffer conversion, whatever the stretch length.
TEST (Resampler, StretchesFromWindowsMatchTheWholeConversion)
{
    for (auto const& [from, to] : std::vector<std::pair<double, double>> { { 44100.0, 48000.0 }, { 96000.0, 22050.0 } })
    {
        auto const in = tone (1000.0, from, 0.3, 2);
        auto const whole = tvr::render::resample (in, from, to);
        for (int stretch : { 1, 7, 512, 4096 })
        {
            SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to) + ", stretches of " + std::to_string (stretch));
            juce::AudioBuffer<float> piece (2, stretch), window;
            for (juce::int64 first = 0; first < whole.getNumSamples(); first += stretch)
            {
                auto const n = (int) std::min<juce::int64> (stretch, whole.getNumSamples() - first);
                auto const span = tvr::render::inputSpan (first, n, from, to, in.getNumSamples());
                window.setSize (2, std::max (1, (int) (span.end - span.start)));
                for (int c = 0; c < 2; ++c)
                    window.copyFrom (c, 0, in, c, (int) span.start, (int) (span.end - span.start));
                tvr::render::resampleStretch (window, span.start, in.getNumSamples(), from, to, first, piece, n);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (piece.getSample (c, i), whole.getSample (c, (int) first + i)) << "at " << first + i;
            }
        }
    }
}
