#include "AnalysisSignals.h"
#include "engine/PitchTracker.h"

#include <gtest/gtest.h>

using tvr::dsp::PitchTracker;
namespace sig = tvr::test::signals;

namespace
{
struct Analysis
{
    int sampleIndex;
    float hz, midi, confidence, rms;
    bool voiced;
};

// Runs the tracker over a signal and records every analysis.
std::vector<Analysis> track (PitchTracker& t, std::vector<float> const& x)
{
    std::vector<Analysis> out;
    for (size_t i = 0; i < x.size(); ++i)
        if (t.process (x[i]))
            out.push_back ({ (int) i, t.hz, t.midi, t.confidence, t.rms, t.voiced });
    return out;
}

struct Geometry
{
    double rate;
    int decimation;
    double analysisRate;
    int window, minLag, maxLag, hop;
};

class TrackerAtRate : public ::testing::TestWithParam<Geometry> {};
} // namespace

TEST_P (TrackerAtRate, DerivesItsAnalysisGeometryFromTheRate)
{
    auto const g = GetParam();
    PitchTracker t;
    t.prepare (g.rate);
    EXPECT_EQ (t.decimation, g.decimation);
    EXPECT_NEAR (t.analysisRate, g.analysisRate, 0.01);
    EXPECT_EQ (t.window, g.window);
    EXPECT_EQ (t.minLag, g.minLag);
    EXPECT_EQ (t.maxLag, g.maxLag);
    EXPECT_EQ (t.hop, g.hop);
    EXPECT_EQ (t.cmnd.size(), (size_t) g.maxLag + 2);
    EXPECT_EQ (t.frame.size(), (size_t) (g.window + g.maxLag + 2));
}

TEST_P (TrackerAtRate, FirstAnalysisWaitsForAFullFrameThenRunsEveryHop)
{
    auto const g = GetParam();
    PitchTracker t;
    t.prepare (g.rate);
    auto const a = track (t, sig::sine (220, g.rate, (int) (0.3 * g.rate), 0.1f));
    ASSERT_GE (a.size(), 3u);

    // window + maxLag + 1 decimated samples (509 at 44.1 kHz), the last one completed on the
    // full-rate sample with index count x decimation - 1.
    auto const firstDecimated = g.window + g.maxLag + 1;
    EXPECT_EQ (a[0].sampleIndex, firstDecimated * g.decimation - 1);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_EQ (a[i].sampleIndex - a[i - 1].sampleIndex, g.hop * g.decimation);
}

TEST_P (TrackerAtRate, ReadsA220HzSineFromTheFirstAnalysis)
{
    auto const g = GetParam();
    PitchTracker t;
    t.prepare (g.rate);
    auto const a = track (t, sig::sine (220, g.rate, (int) g.rate, 0.1f));
    ASSERT_FALSE (a.empty());
    for (auto const& r : a)
    {
        ASSERT_TRUE (r.voiced) << "analysis at sample " << r.sampleIndex;
        // Parabolic refinement of a 50-lag period at ~11 kHz is good to about half a cent;
        // the first frame also carries the 60 Hz high-pass's start-up transient.
        EXPECT_NEAR (sig::cents (r.hz, 220.0), 0.0, 1.0) << "at sample " << r.sampleIndex;
        EXPECT_NEAR (r.midi, 57.0f, 0.01f);
        EXPECT_GT (r.confidence, 0.97f);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, TrackerAtRate,
    ::testing::Values (Geometry { 22050, 2, 11025, 331, 10, 177, 99 },
                       Geometry { 44100, 4, 11025, 331, 10, 177, 99 },
                       Geometry { 48000, 4, 12000, 360, 10, 193, 108 },
                       Geometry { 88200, 8, 11025, 331, 10, 177, 99 },
                       Geometry { 96000, 9, 96000.0 / 9.0, 320, 9, 172, 96 }),
    [] (auto const& test) { return std::to_string ((int) test.param.rate); });

TEST (PitchTracker, TracksSungRangeWithinTwoCents)
{
    for (double rate : { 44100.0, 48000.0 })
        for (double hz : { 70.0, 110.0, 196.0, 329.6, 523.3, 880.0 })
        {
            PitchTracker t;
            t.prepare (rate);
            auto const a = track (t, sig::sine (hz, rate, (int) (0.5 * rate), 0.2f));
            ASSERT_FALSE (a.empty());
            // Steady state: the last analysis.
            EXPECT_TRUE (a.back().voiced) << hz << " Hz at " << rate;
            // Above ~500 Hz the period is only ~20 lags, so the parabola's error grows.
            EXPECT_NEAR (sig::cents (a.back().hz, hz), 0.0, hz > 500 ? 4.0 : 2.0) << hz << " Hz at " << rate;
        }
}

TEST (PitchTracker, QuietSineBelowTheLevelGateIsUnvoicedAboveItVoiced)
{
    struct Case { float amplitude; bool voiced; };
    for (auto c : { Case { 0.004f, false }, Case { 0.006f, true } })
    {
        PitchTracker t;
        t.prepare (44100);
        auto const a = track (t, sig::sine (220, 44100, 44100, c.amplitude));
        ASSERT_FALSE (a.empty());
        for (auto const& r : a)
        {
            EXPECT_EQ (r.voiced, c.voiced) << "amplitude " << c.amplitude << " at " << r.sampleIndex;
            // The window RMS is what gates: amplitude / sqrt 2 within 3 % (window not a whole
            // number of cycles).
            EXPECT_NEAR (r.rms, c.amplitude / std::sqrt (2.0f), 0.03f * c.amplitude);
        }
        // The quiet one is perfectly periodic: only the level keeps it unvoiced.
        EXPECT_GT (a.back().confidence, 0.95f);
    }
}

TEST (PitchTracker, WhiteNoiseIsUnvoiced)
{
    for (uint32_t seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE ("noise seed " + std::to_string (seed));
        PitchTracker t;
        t.prepare (44100);
        auto const a = track (t, sig::noise (seed, 2 * 44100, 0.3f));
        ASSERT_FALSE (a.empty());
        for (auto const& r : a)
        {
            EXPECT_FALSE (r.voiced) << "at " << r.sampleIndex << " confidence " << r.confidence;
            EXPECT_EQ (r.hz, 0.0f);
            EXPECT_EQ (r.midi, -1.0f);
        }
    }
}

TEST (PitchTracker, ToneBelowTheSearchRangeIsNotReadAtItsOwnPeriod)
{
    // 50 Hz is a period of 220 analysis samples at 44.1 kHz, beyond the longest lag (177).
    PitchTracker t;
    t.prepare (44100);
    auto const x = sig::sine (50, 44100, 44100, 0.2f);
    int analyses = 0;
    for (auto v : x)
    {
        if (! t.process (v))
            continue;
        ++analyses;
        // The search ends at maxLag - 1; refinement moves at most one lag beyond it.
        EXPECT_GE (t.lastLag(), (float) t.maxLag - 2.0f);
        EXPECT_LE (t.lastLag(), (float) t.maxLag);
        if (t.voiced)
        {
            EXPECT_GT (std::abs (sig::cents (t.hz, 50.0)), 100.0);
        }
    }
    EXPECT_GT (analyses, 100);
}

TEST (PitchTracker, SilenceAfterVoicingClearsTheOutputs)
{
    PitchTracker t;
    t.prepare (44100);
    auto x = sig::sine (220, 44100, 22050, 0.1f);
    x.resize (44100, 0.0f);
    auto const a = track (t, x);
    EXPECT_TRUE (a.front().voiced);
    EXPECT_FALSE (a.back().voiced);
    EXPECT_EQ (t.hz, 0.0f);
    EXPECT_EQ (t.midi, -1.0f);
}

TEST (PitchTracker, MedianVotesOutOneOctaveSlipButNotTwo)
{
    struct Case
    {
        const char* name;
        std::vector<float> raw;       // raw estimates, 0 = an unvoiced analysis
        std::vector<float> expected;  // published hz after each
    };
    Case const cases[] = {
        { "one octave-low slip between good estimates", { 220, 220, 110, 220 }, { 220, 220, 220, 220 } },
        { "one octave-high slip", { 220, 220, 440, 220 }, { 220, 220, 220, 220 } },
        { "two slips in a row win", { 220, 220, 110, 110, 220 }, { 220, 220, 220, 110, 110 } },
        { "the first two after silence pass raw", { 220, 0, 110, 220, 220 }, { 220, 0, 110, 220, 220 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        PitchTracker t;
        t.prepare (44100);
        for (size_t i = 0; i < c.raw.size(); ++i)
        {
            auto const voiced = c.raw[i] > 0;
            t.conclude (voiced ? c.raw[i] : 220.0f, voiced ? 0.05f : 0.9f, 0.1f);
            EXPECT_EQ (t.voiced, voiced) << "step " << i;
            EXPECT_FLOAT_EQ (t.hz, c.expected[i]) << "step " << i;
        }
    }
}

TEST (PitchTracker, ResetForgetsEverythingAndRepeatsExactly)
{
    PitchTracker t;
    t.prepare (48000);
    auto const x = sig::noise (7, 48000, 0.05f);
    std::vector<float> withTone (x);
    auto const s = sig::sine (330, 48000, 48000, 0.2f);
    for (size_t i = 0; i < x.size(); ++i)
        withTone[i] += s[i];

    auto const first = track (t, withTone);
    t.reset();
    auto const second = track (t, withTone);
    ASSERT_EQ (first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].sampleIndex, second[i].sampleIndex);
        EXPECT_EQ (first[i].hz, second[i].hz);
    }
    EXPECT_TRUE (first.back().voiced);
    EXPECT_NEAR (sig::cents (first.back().hz, 330.0), 0.0, 5.0);
}

TEST (PitchTracker, TonesOutsideTheRangeGiveFiniteReadingsNearItsEdges)
{
    // Below 62 Hz the lag search ends on a slope at its longest lag and above 1.1 kHz at its
    // shortest; the refined period must stay within a lag of the range, never run off to a
    // huge or negative period.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double hz : { 25.0, 31.0, 40.0, 46.0, 55.0, 1200.0, 1400.0, 2000.0 })
        {
            PitchTracker t;
            t.prepare (rate);
            auto const x = sig::sine (hz, rate, (int) (0.3 * rate), 0.3f);
            auto const lowest = (float) (t.analysisRate / t.maxLag) * 0.999f;
            auto const highest = (float) (t.analysisRate / (t.minLag - 1)) * 1.001f;
            for (auto v : x)
            {
                if (! t.process (v))
                    continue;
                ASSERT_TRUE (std::isfinite (t.hz) && std::isfinite (t.midi)) << hz << " Hz at " << rate;
                if (t.voiced)
                {
                    EXPECT_GE (t.hz, lowest) << hz << " Hz at " << rate;
                    EXPECT_LE (t.hz, highest) << hz << " Hz at " << rate;
                }
            }
        }
}

// Open vowels sung high put their first formant near the second harmonic, so the odd harmonics
// sit well under the even ones and the signal nearly repeats at half its period: plain YIN then
// takes the first dip, an octave up. Every voiced analysis must read the sung octave (within a
// semitone: the vibrato swings 30 cents) once the first 0.1 s has passed, at every level of the
// odd harmonics from 10 to 20 dB under the even ones, on the notes where the demo slipped and
// across a singer's range, at two rates.
TEST (PitchTracker, WeakOddHarmonicsDoNotLiftTheOctave)
{
    struct Note { double hz; double f1, f2; };
    Note const notes[] = { { 440.0, 800, 1150 },  { 493.9, 800, 1150 }, { 587.3, 1150, 1500 }, { 554.4, 1100, 1600 },
                           { 349.2, 700, 1100 },  { 261.6, 550, 1000 }, { 196.0, 400, 900 },   { 146.8, 300, 800 } };
    int analyses = 0, errors = 0;
    for (double rate : { 44100.0, 48000.0 })
        for (auto const& note : notes)
            for (double oddDb : { 10.0, 13.0, 16.0, 20.0 })
            {
                PitchTracker t;
                t.prepare (rate);
                auto const x = sig::vowel (note.hz, rate, (int) (0.8 * rate), 0.3f, oddDb, note.f1, note.f2);
                int wrong = 0;
                for (auto const& r : track (t, x))
                {
                    if (r.sampleIndex < (int) (0.1 * rate))
                        continue;
                    EXPECT_TRUE (r.voiced) << note.hz << " Hz at " << rate;
                    ++analyses;
                    if (std::abs (sig::cents (r.hz, note.hz)) > 100.0)
                        ++wrong;
                }
                errors += wrong;
                EXPECT_EQ (wrong, 0) << note.hz << " Hz, odd harmonics " << oddDb << " dB under, at " << rate;
            }
    std::printf ("weak odd harmonics: %d of %d analyses off the sung note\n", errors, analyses);
}

// The other way: a bright high note (formants at 2.2 and 3 kHz) has a dip so narrow that, when its
// period falls between two lags of the analysis grid (C#5 at 11 or 12 kHz is 19.9 or 21.6 lags),
// no lag near it dips under the threshold while twice the period, nearer a whole lag, does. It
// must not be read an octave down.
TEST (PitchTracker, BrightHighNotesAreNotReadAnOctaveDown)
{
    int errors = 0;
    for (double rate : { 44100.0, 48000.0 })
        for (double hz : { 523.3, 554.4, 587.3, 659.3, 698.5, 784.0 })
        {
            PitchTracker t;
            t.prepare (rate);
            auto const x = sig::vowel (hz, rate, (int) (0.8 * rate), 0.3f, 0.0, 2200, 3000);
            int wrong = 0;
            for (auto const& r : track (t, x))
                if (r.sampleIndex >= (int) (0.1 * rate) && (! r.voiced || std::abs (sig::cents (r.hz, hz)) > 100.0))
                    ++wrong;
            errors += wrong;
            EXPECT_EQ (wrong, 0) << hz << " Hz at " << rate;
        }
    std::printf ("bright high notes: %d analyses off the sung note\n", errors);
}
