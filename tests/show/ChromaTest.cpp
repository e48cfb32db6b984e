#include "engine/Chroma.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using tvr::dsp::Chroma;

namespace
{
constexpr double twoPi = 2 * juce::MathConstants<double>::pi;

double hzOf (int midi) { return 440.0 * std::pow (2.0, (midi - 69) / 12.0); }

// Feeds a signal and returns the number of frames and the profiles of the last one.
int feed (Chroma& c, std::vector<float> const& x)
{
    int frames = 0;
    c.process (x.data(), (int) x.size(), [&] (Chroma const&) { ++frames; });
    return frames;
}

std::vector<int> strongestThree (std::array<float, 12> const& p)
{
    std::vector<int> idx (12);
    std::iota (idx.begin(), idx.end(), 0);
    std::sort (idx.begin(), idx.end(), [&] (int a, int b) { return p[(size_t) a] > p[(size_t) b]; });
    idx.resize (3);
    std::sort (idx.begin(), idx.end());
    return idx;
}
} // namespace

TEST (Chroma, NoteTable)
{
    Chroma c;
    c.prepare (44100.0);
    ASSERT_EQ (c.entries.size(), 60u);
    for (size_t i = 0; i < c.entries.size(); ++i)
    {
        EXPECT_EQ (c.entries[i].note, 36 + (int) i);
        EXPECT_EQ (c.entries[i].pitchClass, (36 + (int) i) % 12);
    }

    // Weights are a Gaussian over MIDI notes centred on E4; 3 decimals as quoted for the table.
    struct Case { int note; float weight; };
    for (auto const& k : { Case { 64, 1.0f }, Case { 36, 0.375f }, Case { 95, 0.301f } })
        EXPECT_NEAR (c.entries[(size_t) (k.note - 36)].weight, k.weight, 0.001f) << "MIDI " << k.note;
}

// A steady sine anywhere from C2 to B6 counts for its own note and no other: its spectral peak
// lands on one semitone however close the neighbours' frequencies are (at C2 a semitone is 0.7 of
// a bin at 44.1 kHz, narrower than the window's main lobe). Detuned by 40 cents it still counts
// for its note; by 60 cents it counts for the neighbour it is nearer to.
TEST (Chroma, EachPeakCountsForTheNearestSemitoneOnly)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int note = 36; note <= 95; note += 1)
            for (double cents : { 0.0, -40.0, 40.0, 60.0 })
            {
                if (note == 95 && cents > 50)
                    continue; // nearer to MIDI 96, above the range
                Chroma c;
                c.prepare (rate);
                auto const x = [&]
                {
                    std::vector<float> s (9000);
                    auto const f = hzOf (note) * std::exp2 (cents / 1200.0);
                    for (size_t i = 0; i < s.size(); ++i)
                        s[i] = (float) (0.2 * std::sin (twoPi * f * (double) i / rate));
                    return s;
                }();
                ASSERT_EQ (feed (c, x), 1);
                auto const want = (note + (cents > 50 ? 1 : 0)) % 12;
                EXPECT_NEAR (c.fullChroma[(size_t) want], 1.0f, 1e-5f) << "MIDI " << note << " " << cents << " cents at " << rate;
                EXPECT_NEAR (c.bassChroma[(size_t) want], 1.0f, 1e-5f) << "MIDI " << note << " " << cents << " cents at " << rate;
            }
}

TEST (Chroma, BandsExistAtEveryCommonRate)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 0.0 })
    {
        Chroma c;
        c.prepare (rate);
        EXPECT_EQ (c.entries.size(), 60u) << rate;
        EXPECT_DOUBLE_EQ (c.hopSeconds(), 2048.0 / (rate > 0 ? rate : 44100.0));
    }
}

TEST (Chroma, SilenceGivesZeroProfilesAndFramesEvery2048)
{
    Chroma c;
    c.prepare (48000.0);
    std::vector<float> silence (8191, 0.0f);
    EXPECT_EQ (feed (c, silence), 0) << "the first frame needs 8192 samples";
    EXPECT_TRUE (c.pushSample (0.0f));
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (c.fullChroma[(size_t) i], 0.0f);
        EXPECT_EQ (c.bassChroma[(size_t) i], 0.0f);
    }
    EXPECT_EQ (c.frameRms, 0.0f);
    silence.assign (2047, 0.0f);
    EXPECT_EQ (feed (c, silence), 0);
    EXPECT_TRUE (c.pushSample (0.0f)) << "later frames come every 2048 samples";
}

// A C3 triad with its harmonics: the chord tones are the three largest pitch classes, the other
// nine hold only the traces of the window's side lobes.
TEST (Chroma, MajorTriadOnC3)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        Chroma c;
        c.prepare (rate);
        std::vector<float> x ((size_t) rate);
        for (size_t i = 0; i < x.size(); ++i)
        {
            double s = 0;
            for (int note : { 48, 52, 55 }) // C3 E3 G3, each with three decaying harmonics
                for (int h = 1; h <= 3; ++h)
                    s += std::sin (twoPi * hzOf (note) * h * (double) i / rate) / h;
            x[i] = (float) (0.1 * s);
        }
        EXPECT_GT (feed (c, x), 0);
        EXPECT_EQ (strongestThree (c.fullChroma), (std::vector<int> { 0, 4, 7 })) << rate;
        for (int pc = 0; pc < 12; ++pc)
            if (pc != 0 && pc != 4 && pc != 7)
            {
                EXPECT_LT (c.fullChroma[(size_t) pc], 0.03f) << rate << " pc " << pc;
            }
        // The three notes are equally loud and within an octave, so all three lead the bass.
        EXPECT_GT (c.bassChroma[0], 0.3f) << rate;
        EXPECT_GT (c.bassChroma[0] + c.bassChroma[4] + c.bassChroma[7], 0.97f) << rate;
        EXPECT_NEAR (std::accumulate (c.fullChroma.begin(), c.fullChroma.end(), 0.0f), 1.0f, 1e-5f);
        EXPECT_NEAR (std::accumulate (c.bassChroma.begin(), c.bassChroma.end(), 0.0f), 1.0f, 1e-5f);
        // Unwindowed RMS of three notes with harmonics 1, 1/2, 1/3; 2 % for the frame edges.
        EXPECT_NEAR (c.frameRms, 0.1 * std::sqrt (3 * (1 + 0.25 + 1.0 / 9) / 2), 0.01);
    }
}

TEST (Chroma, MajorTriadOnC4AtFortyFourK)
{
    // An octave higher the bands separate at 44.1 kHz: the chord tones are the three largest bins.
    Chroma c;
    c.prepare (44100.0);
    std::vector<float> x (44100);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double s = 0;
        for (int note : { 60, 64, 67 })
            for (int h = 1; h <= 3; ++h)
                s += std::sin (twoPi * hzOf (note) * h * (double) i / 44100.0) / h;
        x[i] = (float) (0.1 * s);
    }
    feed (c, x);
    EXPECT_EQ (strongestThree (c.fullChroma), (std::vector<int> { 0, 4, 7 }));
    EXPECT_GT (c.bassChroma[0], 0.15f);
}

TEST (Chroma, SawtoothOvertonesAreRemoved)
{
    // A band-limited sawtooth on A2, harmonics at 1/h. Its 3rd harmonic (E4) sits at the
    // profile's weight peak and its 5th is C#; both are subtracted before the profile is built.
    for (double rate : { 44100.0, 48000.0 })
    {
        Chroma c;
        c.prepare (rate);
        std::vector<float> x ((size_t) rate);
        auto const f = hzOf (45);
        for (size_t i = 0; i < x.size(); ++i)
        {
            double s = 0;
            for (int h = 1; h * f < 0.45 * rate; ++h)
                s += std::sin (twoPi * f * h * (double) i / rate) / h;
            x[i] = (float) (0.1 * s);
        }
        feed (c, x);
        auto const top = std::max_element (c.fullChroma.begin(), c.fullChroma.end()) - c.fullChroma.begin();
        EXPECT_EQ (top, 9) << "A at " << rate;
        EXPECT_GT (c.fullChroma[9], 0.55f) << rate;
        EXPECT_LT (c.fullChroma[8] + c.fullChroma[10], 0.05f) << "the semitones either side of A at " << rate;
        EXPECT_LT (c.fullChroma[4], 0.25f * c.fullChroma[9]) << "E at " << rate;
        EXPECT_LT (c.fullChroma[1], 0.25f * c.fullChroma[9]) << "C# at " << rate;
        EXPECT_GT (c.bassChroma[9], 0.2f);
    }
}

TEST (Chroma, ResetClearsInputAndHold)
{
    Chroma c;
    c.prepare (44100.0);
    std::vector<float> x (10000, 0.3f);
    feed (c, x);
    c.reset();
    EXPECT_EQ (c.fill, 0);
    for (auto h : c.hold)
        ASSERT_EQ (h, 0.0f);
}
