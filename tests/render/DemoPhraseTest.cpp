// The built-in demo phrase sings what it claims: its notes, its vibrato, its rests, its key.
#include "DemoPhrase.h"
#include "PitchEstimate.h"
#include "engine/PitchTracker.h"

#include <gtest/gtest.h>
#include <set>

using tvr::render::DemoPhrase;

namespace
{
double rmsDb (float const* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 && s > 0.0 ? 10.0 * std::log10 (s / n) : -200.0;
}

// The claimed pitch averaged over a window, in MIDI units; -1 if any of it is silent.
double claimedMidi (double from, double to)
{
    double sum = 0.0;
    int count = 0;
    for (double t = from; t < to; t += 0.0005, ++count)
    {
        auto const m = DemoPhrase::midiAt (t);
        if (m < 0.0)
            return -1.0;
        sum += m;
    }
    return sum / count;
}
} // namespace

TEST (DemoPhrase, ShapeAndKey)
{
    auto const& notes = DemoPhrase::notes();
    ASSERT_FALSE (notes.empty());
    EXPECT_GE (DemoPhrase::lengthSeconds(), 8.0);
    EXPECT_LE (DemoPhrase::lengthSeconds(), 10.0);

    std::set<int> const dMajor { 1, 2, 4, 6, 7, 9, 11 }; // pitch classes C#, D, E, F#, G, A, B
    int rests = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_TRUE (dMajor.count (notes[i].midi % 12)) << "note " << notes[i].midi << " is not in D major";
        EXPECT_GE (notes[i].end - notes[i].start, 0.3) << "note " << i << " too short to hold a steady pitch";
        if (i > 0 && notes[i].start > notes[i - 1].end + 0.3)
            ++rests;
    }
    EXPECT_GE (rests, 2) << "the phrase needs rests between its phrases";
    EXPECT_EQ (notes.front().midi % 12, 2) << "starts on the tonic";
    EXPECT_EQ (notes.back().midi % 12, 2) << "ends on the tonic";
}

class DemoPhrasePitch : public ::testing::TestWithParam<double>
{
};

// Every 10 ms frame of a note's steady part (from 150 ms in: the 50 ms glide and the 30 ms vowel
// smoothing have settled by then), measured by YIN over 20 ms (searching 200-800 Hz, the
// phrase's range), matches the pitch the generator claims for that frame, averaged over the same
// window, within 8 cents: at its steepest the vibrato sweeps 24 cents through one window, and the
// estimator weighs that sweep a little differently from a plain average.
TEST_P (DemoPhrasePitch, EstimatedPitchMatchesTheClaim)
{
    auto const rate = GetParam();
    auto const audio = DemoPhrase::render (rate);
    ASSERT_EQ (audio.getNumSamples(), (int) std::lround (DemoPhrase::lengthSeconds() * rate));
    auto const* x = audio.getReadPointer (0);
    auto const window = (int) (0.02 * rate);

    int frames = 0;
    double worst = 0.0;
    for (auto const& note : DemoPhrase::notes())
    {
        double noteSum = 0.0;
        int noteFrames = 0;
        for (double t = note.start + 0.15; t + 0.02 < note.end - 0.07; t += 0.01)
        {
            auto const claim = claimedMidi (t, t + 0.02);
            ASSERT_GE (claim, 0.0);
            auto const hz = tvr::test::estimatePitch (x + (int) (t * rate), window, rate, 200.0, 800.0);
            ASSERT_GT (hz, 0.0) << "no pitch found at " << t << " s";
            auto const cents = 100.0 * (tvr::test::hzToMidi (hz) - claim);
            worst = std::max (worst, std::abs (cents));
            EXPECT_LT (std::abs (cents), 8.0) << "at " << t << " s, note " << note.midi;
            noteSum += tvr::test::hzToMidi (hz);
            ++noteFrames;
            ++frames;
        }
        // Over the note, the vibrato averages out around the note itself (a partial vibrato cycle
        // at the end of the window leaves up to ~12 cents of bias on the shortest notes).
        ASSERT_GT (noteFrames, 3);
        EXPECT_NEAR (noteSum / noteFrames, note.midi, 0.15) << "note starting at " << note.start << " s";
    }
    std::cout << "demo phrase at " << rate << " Hz: " << frames << " frames, worst deviation " << worst << " cents\n";
}

INSTANTIATE_TEST_SUITE_P (Rates, DemoPhrasePitch, ::testing::Values (44100.0, 48000.0, 96000.0));

// The plug-in's pitch tracker on the demo: every analysis whose frame lies inside a held note (after
// its 50 ms glide and 30 ms of vowel smoothing) reads that note within a semitone (the vibrato
// swings 35 cents), at three rates. The open "a" vowels put their odd harmonics 13-15 dB under the
// even ones and were read an octave up for a quarter of the sung time; the bright C#5 an octave down.
TEST_P (DemoPhrasePitch, TrackerReadsEveryHeldNoteInItsOctave)
{
    auto const rate = GetParam();
    auto const audio = DemoPhrase::render (rate);
    tvr::dsp::PitchTracker tracker;
    tracker.prepare (rate);
    auto const frameSecs = (tracker.window + tracker.maxLag) / tracker.analysisRate;
    auto const* x = audio.getReadPointer (0);
    int held = 0, octaveErrors = 0, offNote = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (! tracker.process (x[i]))
            continue;
        auto const end = (i + 1) / rate, start = end - frameSecs;
        for (auto const& note : DemoPhrase::notes())
        {
            if (start < note.start + 0.08 || end > note.end)
                continue;
            ++held;
            ASSERT_TRUE (tracker.voiced) << "at " << end << " s, note " << note.midi;
            auto const error = tracker.midi - DemoPhrase::midiAt (0.5 * (start + end));
            octaveErrors += std::abs (error) > 6.0 ? 1 : 0;
            offNote += std::abs (error) > 1.0 ? 1 : 0;
            EXPECT_LT (std::abs (error), 1.0) << "at " << end << " s, note " << note.midi << " read as " << tracker.midi;
        }
    }
    std::cout << "demo phrase at " << rate << " Hz through the tracker: " << held << " analyses inside held notes, "
              << octaveErrors << " an octave off, " << offNote << " off the note\n";
    EXPECT_GT (held, 500);
}

// The vibrato of the longest note: the measured pitch crosses its mean at twice 5.5 Hz, and swings by
// the claimed depth (35 cents peak, within 5 cents).
TEST (DemoPhrase, Vibrato)
{
    auto const rate = 48000.0;
    auto const audio = DemoPhrase::render (rate);
    auto const& notes = DemoPhrase::notes();
    auto const longest = *std::max_element (notes.begin(), notes.end(), [] (auto const& a, auto const& b)
                                            { return a.end - a.start < b.end - b.start; });
    std::vector<double> contour;
    auto const hop = 0.0025;
    auto const from = longest.start + 0.4, to = longest.end - 0.2;
    for (double t = from; t < to; t += hop)
        contour.push_back (tvr::test::hzToMidi (tvr::test::estimatePitch (audio.getReadPointer (0) + (int) (t * rate),
                                                                           (int) (0.02 * rate), rate, 200.0, 800.0)));
    ASSERT_GT (contour.size(), 40u);
    double mean = 0.0;
    for (auto m : contour)
        mean += m;
    mean /= (double) contour.size();
    int crossings = 0;
    double swing = 0.0;
    for (size_t i = 1; i < contour.size(); ++i)
    {
        crossings += (contour[i - 1] - mean) * (contour[i] - mean) < 0.0 ? 1 : 0;
        swing = std::max (swing, std::abs (contour[i] - mean));
    }
    auto const measuredHz = crossings / 2.0 / (to - from);
    EXPECT_NEAR (measuredHz, DemoPhrase::vibratoHz, 0.8);
    EXPECT_NEAR (swing * 100.0, DemoPhrase::vibratoCents, 5.0);
}

// Between phrases and around the phrase the generator is silent; while it sings it is loud enough to
// track (the closed vowels i and u sit some 10 dB under the open a), and it never clips.
TEST (DemoPhrase, RestsAreSilentAndSingingIsLoud)
{
    auto const rate = 44100.0;
    auto const audio = DemoPhrase::render (rate);
    auto const* x = audio.getReadPointer (0);
    auto const& notes = DemoPhrase::notes();
    EXPECT_LE (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.5f + 1e-6f);

    for (size_t i = 1; i < notes.size(); ++i)
    {
        if (notes[i].start - notes[i - 1].end < 0.3)
            continue;
        // Skip the first 50 ms of the rest: the formant resonators ring out there.
        auto const a = (int) ((notes[i - 1].end + 0.05) * rate), b = (int) (notes[i].start * rate);
        EXPECT_LT (rmsDb (x + a, b - a), -100.0) << "rest before note " << i;
        EXPECT_LT (DemoPhrase::midiAt ((notes[i - 1].end + notes[i].start) / 2), 0.0);
    }
    for (auto const& n : notes)
    {
        auto const a = (int) ((n.start + 0.1) * rate), b = (int) ((n.end - 0.1) * rate);
        EXPECT_GT (rmsDb (x + a, b - a), -40.0) << "note at " << n.start << " s";
    }
}

TEST (DemoPhrase, SameRateSameSamples)
{
    auto const a = DemoPhrase::render (22050.0), b = DemoPhrase::render (22050.0);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}
