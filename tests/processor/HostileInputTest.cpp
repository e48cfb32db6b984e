// What a misbehaving host can send: one huge input sample, and parameter values that are not a
// number, infinite or far outside their range. The plug-in must sing again within one block.
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// A processor fed one long sung vowel (A3 with a 5.5 Hz vibrato, harmonics shaped by two
// formants), a block at a time: steady enough that any block's level says whether it sounds.
struct Singer
{
    TavrinProcessor p;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    double phase = 0.0, time = 0.0;

    float nextSample()
    {
        auto const f = 220.0 * (1.0 + 0.006 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * time));
        time += 1.0 / rate;
        phase += 2.0 * juce::MathConstants<double>::pi * f / rate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
        {
            auto const fh = h * 220.0;
            auto const formant = 1.0 + 2.0 * std::exp (-std::pow ((fh - 700.0) / 250.0, 2.0))
                                 + 1.2 * std::exp (-std::pow ((fh - 1200.0) / 300.0, 2.0));
            v += formant / h * std::sin (h * phase);
        }
        return (float) (0.07 * v);
    }

    Singer() { p.prepareToPlay (rate, block); }

    // Processes one block, optionally with one sample replaced; returns the output's RMS, or NaN
    // when any output sample is not finite.
    double run (int spikeAt = -1, float spike = 0.0f)
    {
        for (int i = 0; i < block; ++i)
        {
            auto const x = nextSample();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        if (spikeAt >= 0)
            buffer.setSample (0, spikeAt, spike), buffer.setSample (1, spikeAt, spike);
        p.processBlock (buffer, midi);
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                auto const v = (double) buffer.getSample (c, i);
                if (! std::isfinite (v))
                    return std::numeric_limits<double>::quiet_NaN();
                sum += v * v;
            }
        return std::sqrt (sum / (2.0 * block));
    }

    // RMS over a stretch of blocks: the reference level of the phrase.
    double level (int blocks)
    {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            auto const r = run();
            sum += r * r;
        }
        return std::sqrt (sum / blocks);
    }
};
} // namespace

// A single sample of 1e6 or more used to turn the output, dry voice included, into digital
// silence until the next prepare (tape colour's saturator went NaN and the limiter zeroed it).
TEST (HostileInput, OneHugeSampleLeavesTheOutputSoundingWithinOneBlock)
{
    for (float spike : { 1.3e6f, -1.0e6f, 1.0e10f, 3.0e38f, -3.0e38f })
    {
        SCOPED_TRACE ("spike " + std::to_string (spike));
        Singer s;
        auto const before = s.level (94); // a second of the phrase
        ASSERT_GT (before, 1e-3);
        auto const hit = s.run (100, spike);
        EXPECT_TRUE (std::isfinite (hit));
        s.run(); // the one block of grace
        // From then on every block sounds, at the phrase's level give or take what the phrase does.
        for (int b = 0; b < 60; ++b)
        {
            auto const r = s.run();
            ASSERT_TRUE (std::isfinite (r)) << "block " << b << " after the spike";
            ASSERT_GT (r, 0.0) << "block " << b << " after the spike is digital silence";
        }
        auto const after = s.level (94);
        EXPECT_GT (after, 0.25 * before) << "before " << before << ", after " << after;
        EXPECT_LT (after, 4.0 * before) << "before " << before << ", after " << after;
    }
}

// Every parameter, set to a value that is not a number, infinite or far out of range and then back
// to a normal one: the output stays finite and sounds again within one block. Values reach the
// parameters both as a host would send them (normalised) and straight into the raw value.
TEST (HostileInput, EveryParameterRecoversFromValuesOutsideItsRange)
{
    auto const nan = std::numeric_limits<float>::quiet_NaN();
    auto const inf = std::numeric_limits<float>::infinity();
    struct Bad { char const* name; float value; bool raw; };
    Bad const bad[] = { { "NaN", nan, false }, { "+Inf", inf, false }, { "-Inf", -inf, false },
                        { "1e9", 1.0e9f, false }, { "raw NaN", nan, true }, { "raw +Inf", inf, true },
                        { "raw -Inf", -inf, true }, { "raw 1e9", 1.0e9f, true }, { "raw -1e9", -1.0e9f, true } };

    Singer s;
    auto const reference = s.level (60);
    ASSERT_GT (reference, 1e-3);
    auto const ids = tvr::parameterIds();
    for (auto const& ident : ids)
    {
        auto* param = s.p.parameters().getParameter (ident);
        auto* raw = s.p.parameters().getRawParameterValue (ident);
        ASSERT_NE (param, nullptr);
        auto const normal = param->getDefaultValue();
        for (auto const& b : bad)
        {
            SCOPED_TRACE (ident + " = " + b.name);
            if (b.raw)
                raw->store (b.value);
            else
                param->setValueNotifyingHost (b.value);
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE (std::isfinite (s.run())) << "while the value is in force";
            param->setValueNotifyingHost (normal);
            ASSERT_TRUE (std::isfinite (s.run())) << "in the block after the normal value";
            auto const r = s.level (3);
            ASSERT_TRUE (std::isfinite (r));
            EXPECT_GT (r, 0.1 * reference) << "silent after the parameter came back";
        }
    }
}
