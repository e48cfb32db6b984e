/*
 * Checks the show features piece by piece: which harmony voices Encore lights and in what order,
 * the Encore extras and WearTear scalars, the Showstopper envelope's rise and bar-long fall, the
 * voices it forces, its octave doubling and its reverb tail. The helpers in the anonymous
 * namespace turn raw output into comparable values: litVoices lists lit voices in visiting order,
 * rmsOf measures level and toneLevel measures one frequency. Each Showstopper test builds its own
 * instance and calls prepare before updateEnvelope, since showLevel, which that call advances,
 * drives forcing, doubling and the reverb.
 */
#include "engine/Encore.h"
#include "engine/Showstopper.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using tvr::dsp::Encore;
using tvr::dsp::Showstopper;

namespace
{
// Starts from an all-false array so every voice Encore::light leaves alone reads as unlit, then
// lists lit voices by Encore::order, so the expectations check order as well as membership.
std::vector<int> litVoices (int encore, int ceiling, std::array<bool, 6> on)
{
    std::array<bool, 6> lit {};
    Encore::light (encore, ceiling, on, lit);
    std::vector<int> v;
    // Report in the order the voices are visited, so the expectation reads as that order.
    for (auto k : Encore::order)
        if (lit[(size_t) k])
            v.push_back (k);
    return v;
}

double rmsOf (std::vector<float> const& x, size_t from, size_t to)
{
    double s = 0;
    for (auto i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    // The range is half-open, and an empty range divides by 1, giving 0 rather than NaN.
    return std::sqrt (s / (double) std::max<size_t> (1, to - from));
}

// Goertzel power of a frequency over a stretch of samples (relative units).
double toneLevel (std::vector<float> const& x, size_t from, size_t to, double hz, double rate)
{
    // Radians per sample, e.g. 440 Hz at 48000 Hz is about 0.0576.
    auto const w = 2 * juce::MathConstants<double>::pi * hz / rate;
    double s1 = 0, s2 = 0;
    for (auto i = from; i < to; ++i)
    {
        auto const s = x[i] + 2 * std::cos (w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    auto const power = s1 * s1 + s2 * s2 - 2 * std::cos (w) * s1 * s2;
    // Rounding can make the power slightly negative, hence the clamp; dividing by the length lets
    // windows of any size compare.
    return 2 * std::sqrt (std::max (0.0, power)) / (double) (to - from);
}
} // namespace

TEST (Encore, OrderAndCaps)
{
    std::array<bool, 6> all { true, true, true, true, true, true };
    std::array<bool, 6> no3 { true, true, true, false, true, true };
    struct Case { int encore, ceiling; std::array<bool, 6> on; std::vector<int> lit; };
    // Switching voice 3 off lets the next voice in order fill its place, so chorus3 under ceiling4
    // still lights four: 2, 3, 1, 4 becomes 2, 1, 4, 0. An encore of -2 lights the same as
    // chorus1, and an empty mask lights nothing.
    std::vector<Case> cases {
        { Encore::chorus3, Encore::ceiling4, all, { 2, 3, 1, 4 } },
        { Encore::chorus3, Encore::ceiling4, no3, { 2, 1, 4, 0 } },
        { Encore::chorus1, Encore::ceiling6, all, { 2, 3 } },
        { Encore::chorus1, Encore::ceiling6, { true, true, false, false, true, true }, { 1, 4 } },
        { Encore::chorus2, Encore::ceiling8va, all, { 2, 3, 1, 4 } },
        { Encore::chorus3, Encore::ceiling6, all, { 2, 3, 1, 4, 0, 5 } },
        { Encore::outro, Encore::ceiling6, all, { 2, 3, 1, 4, 0, 5 } },
        { Encore::outro, Encore::ceiling8va, no3, { 2, 1, 4, 0, 5 } },
        { Encore::outro, Encore::ceiling4, all, { 2, 3, 1, 4 } },
        { 7, Encore::ceiling6, all, { 2, 3, 1, 4, 0, 5 } }, // out of range: Outro
        { -2, Encore::ceiling6, all, { 2, 3 } },
        { Encore::outro, Encore::ceiling6, {}, {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ (litVoices (c.encore, c.ceiling, c.on), c.lit) << "encore " << c.encore << " ceiling " << c.ceiling;
}

TEST (Encore, OutroExtrasAndWearAndTear)
{
    for (int e = 0; e < 4; ++e)
    {
        // Only the encore equal to Encore::outro should report nonzero extras; every other value
        // in 0 to 3 expects zero.
        auto const outro = e == Encore::outro;
        EXPECT_FLOAT_EQ (Encore::spreadExtra (e), outro ? 0.15f : 0.0f);
        EXPECT_FLOAT_EQ (Encore::crowdExtra (e), outro ? 6.0f : 0.0f);
        EXPECT_FLOAT_EQ (Encore::airExtra (e), outro ? 0.12f : 0.0f);
    }
    tvr::dsp::WearTear w { 1.0f };
    EXPECT_FLOAT_EQ (w.levelScale(), 0.8f);
    EXPECT_FLOAT_EQ (w.humanize (0.7f), 1.0f);
    EXPECT_FLOAT_EQ (w.glide (0.1f), 0.4f);
    // The delay depends on the voice index: voice 0 gets 0.4 of 26 ms and voice 5 the full 26 ms.
    EXPECT_FLOAT_EQ (w.delayMs (0), 0.4f * 26.0f);
    EXPECT_FLOAT_EQ (w.delayMs (5), 26.0f);
    EXPECT_FLOAT_EQ (w.cents(), -14.0f);
    EXPECT_FLOAT_EQ (w.tone (0.1f), -0.15f);
    // A default WearTear leaves the level at 1 and adds no delay.
    tvr::dsp::WearTear none;
    EXPECT_FLOAT_EQ (none.levelScale(), 1.0f);
    EXPECT_FLOAT_EQ (none.delayMs (3), 0.0f);
}

TEST (Showstopper, RisesToSixtyThreePercentIn50ms)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int chunk : { 512, 64, 37, 1 })
        {
            Showstopper s;
            s.prepare (rate);
            // 50 ms is 2205 samples at 44.1 kHz and 2400 at 48 kHz; chunks of 37 do not divide
            // either, so the final short chunk is exercised.
            auto const total = (int) (0.05 * rate);
            int done = 0;
            while (done < total)
            {
                auto const n = std::min (chunk, total - done);
                s.updateEnvelope (true, n, 120, 4, 4);
                done += n;
            }
            // 1 - 1/e, whatever the chunking.
            EXPECT_NEAR (s.showLevel, 0.632f, 0.001f) << rate << " Hz, chunks of " << chunk;
        }
}

TEST (Showstopper, FallsOverOneBarAtHostTempo)
{
    struct Case { double bpm; int num, den; double barSeconds; };
    // A bar is num x 4 / den beats of 60 / bpm seconds, e.g. 6/8 at 120 gives 1.5 s; the 20 and
    // 600 bpm cases expect 8 s and 0.8 s, the bars of 30 and 300 bpm.
    for (auto const& c : { Case { 120, 4, 4, 2.0 }, Case { 120, 6, 8, 1.5 }, Case { 90, 3, 4, 2.0 },
                           Case { 20, 4, 4, 8.0 }, Case { 600, 4, 4, 0.8 } })
    {
        Showstopper s;
        s.prepare (48000.0);
        s.showLevel = 1.0f;
        int samples = 0;
        // The 20-second cap ends the loop even if the level never reaches zero.
        while (s.showLevel > 0.0f && samples < 48000 * 20)
        {
            s.updateEnvelope (false, 480, c.bpm, c.num, c.den);
            samples += 480;
        }
        // Linear fall: zero within one chunk after one bar.
        EXPECT_GE (samples / 48000.0, c.barSeconds) << c.bpm << " bpm " << c.num << "/" << c.den;
        // One 480-sample chunk at 48 kHz is 0.01 s, and 1e-9 absorbs floating-point error in the
        // division.
        EXPECT_LE (samples / 48000.0, c.barSeconds + 0.01 + 1e-9) << c.bpm << " bpm " << c.num << "/" << c.den;
    }
}

TEST (Showstopper, ForcedVoicesSingTheFullStack)
{
    Showstopper s;
    s.prepare (48000.0);
    s.showLevel = 0.8f;
    // Chorus 1 lights voices 2 and 3; the rest join because of the Showstopper.
    std::array<bool, 6> on { false, true, true, true, true, false };
    std::array<bool, 6> lit {};
    Encore::light (Encore::chorus1, Encore::ceiling6, on, lit);
    std::array<int, 6> params { 0, 5, 3, 0, 0, 7 };
    struct Expect { bool forced; int interval; };
    // Voice 4 is on with interval 0 and keeps 0, while voice 0 is off with interval 0 and takes
    // the table's 12; voice 5 is off but keeps its own 7, and lit voices 2 and 3 are never forced.
    std::array<Expect, 6> want { { { true, 12 }, { true, 5 }, { false, 3 }, { false, 0 }, { true, 0 }, { true, 7 } } };
    for (int k = 0; k < 6; ++k)
    {
        auto const c = s.voice (k, lit[(size_t) k], on[(size_t) k], params[(size_t) k]);
        EXPECT_EQ (c.forced, want[(size_t) k].forced) << "voice " << k;
        EXPECT_EQ (c.interval, want[(size_t) k].interval) << "voice " << k;
    }
    EXPECT_FLOAT_EQ (s.forcedLevel (0.0f), 0.65f * 0.8f);
    // With showLevel 0.8 a zero level becomes 0.65 x 0.8 = 0.52, while 0.9 passes through
    // unchanged.
    EXPECT_FLOAT_EQ (s.forcedLevel (0.9f), 0.9f);

    // Voices switched off with interval 0 take the table: voice 2 +4, voice 5 -12.
    EXPECT_EQ (s.voice (2, false, false, 0).interval, 4);
    EXPECT_EQ (s.voice (5, false, false, 0).interval, -12);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (s.voice (k, false, false, 0).interval, tvr::fullStack[(size_t) k]);

    // At or below 0.01 nobody is forced and the parameter stands.
    s.showLevel = 0.01f;
    EXPECT_FALSE (s.voice (0, false, false, 0).forced);
    EXPECT_EQ (s.voice (0, false, false, 0).interval, 0);
}

TEST (Showstopper, EightVaCeilingDoublesAnOctaveUpFromChorusThree)
{
    auto const rate = 48000.0;
    tvr::dsp::History lead;
    // The history holds one second, the whole signal this test writes.
    lead.prepare ((int) rate);
    for (auto [encore, expectDouble] : { std::pair { Encore::chorus3, true }, std::pair { Encore::outro, true },
                                         std::pair { Encore::chorus2, false } })
    {
        Showstopper s;
        s.prepare (rate);
        lead.reset();
        std::vector<float> bus ((size_t) rate, 0.0f), busR ((size_t) rate, 0.0f);
        for (int start = 0; start < (int) rate; start += 512)
        {
            // The write position is taken before pushing so addDoubles reads the block just
            // written.
            auto const blockStart = lead.writePos;
            for (int i = 0; i < 512; ++i)
                lead.push ((float) (0.5 * std::sin (2 * juce::MathConstants<double>::pi * 220.0 * (start + i) / rate)));
            s.updateEnvelope (false, 512, 120, 4, 4);
            s.addDoubles (lead, blockStart, Encore::ceiling8va, encore, bus.data() + start,
                          busR.data() + start, std::min (512, (int) rate - start));
        }
        // The taps splice every window, so tone levels are read over 20 ms windows and averaged.
        double octave = 0, fundamental = 0;
        // Skips the first half second and averages 25 windows of 960 samples, 20 ms each, over the
        // second half.
        for (size_t w = 24000; w + 960 <= 48000; w += 960)
        {
            octave += toneLevel (bus, w, w + 960, 440.0, rate) / 25;
            fundamental += toneLevel (bus, w, w + 960, 220.0, rate) / 25;
        }
        if (expectDouble)
        {
            EXPECT_NEAR (s.octaveUpLevel, 0.35f, 0.001f);
            EXPECT_NEAR (s.octaveDownLevel, 0.0f, 1e-6f);
            // A 0.5 sine doubled at 0.35 x 0.707; 1.5 dB for the dips where the two windows crossfade.
            auto const expected = 0.5 * 0.35 * 0.707;
            // RMS times root two gives the sine's peak, compared in dB against 0.5 x 0.35 x 0.707,
            // about 0.124.
            EXPECT_NEAR (20 * std::log10 (rmsOf (bus, 24000, 48000) * std::sqrt (2.0) / expected), 0.0, 1.5) << "encore " << encore;
            EXPECT_LT (fundamental, 0.1 * octave) << "encore " << encore;
            // Both sides receive the same doubling, sample for sample.
            EXPECT_EQ (bus, busR);
        }
        else
        {
            // Below chorus3 nothing is added, so the bus stays exactly zero.
            EXPECT_EQ (rmsOf (bus, 0, bus.size()), 0.0) << "encore " << encore;
        }
    }
}

TEST (Showstopper, ReverbRingsSixSecondsAfterTheEnvelope)
{
    auto const rate = 48000.0;
    Showstopper s;
    s.prepare (rate);
    juce::Random rng (7);
    std::printf ("noise seed 7\n");
    int envelopeGoneAt = -1, chunkIndex = 0;
    std::vector<float> added;
    // 1 s with the Showstopper on, then off; the voices keep singing noise throughout.
    for (int done = 0; done < (int) (10 * rate); done += 480, ++chunkIndex)
    {
        std::array<float, 480> l {}, r {}, dryL {};
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = dryL[i] = 0.2f * (rng.nextFloat() - 0.5f);
        s.updateEnvelope (done < (int) rate, 480, 120, 4, 4);
        // 0.0005 marks where the envelope counts as gone, e.g. 1 s on plus a 2 s bar at 120 bpm
        // gives about 3 s.
        if (s.showLevel <= 0.0005f && envelopeGoneAt < 0)
            envelopeGoneAt = done;
        s.processReverb (l.data(), r.data(), 480);
        for (size_t i = 0; i < l.size(); ++i)
            added.push_back (l[i] - dryL[i]);
    }
    ASSERT_GT (envelopeGoneAt, 0);
    EXPECT_NEAR (envelopeGoneAt / rate, 3.0, 0.02) << "1 s on, then a 2 s bar to fall";
    // Six seconds after that, e.g. gone at sample 144000 gives a tail end at 432000 of the 480000
    // samples.
    auto const tailEnd = (size_t) envelopeGoneAt + (size_t) (6 * rate);
    EXPECT_GT (rmsOf (added, (size_t) envelopeGoneAt, (size_t) envelopeGoneAt + 48000), 1e-3) << "tail right after";
    EXPECT_GT (rmsOf (added, tailEnd - 48000, tailEnd - 960), 0.0) << "tail still processed near 6 s";
    // The 960-sample margins keep each window 20 ms clear of the tail end on either side.
    EXPECT_EQ (rmsOf (added, tailEnd + 960, added.size()), 0.0) << "bus untouched once the tail is over";
}
