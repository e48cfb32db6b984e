/*
 * Tests how each harmony voice's interval is chosen: snapToScale bends off-scale notes into the
 * scale, keyInForce picks the key from the parameters or from a locked detected key, and
 * HarmonySource::decide turns a Request into an on flag and a semitone shift, in key-and-scale or
 * MIDI-chord mode. Expected notes are checked against scale sets written out here rather than
 * against the implementation's own table. HarmonySource keeps per-voice memory in voiceInterval
 * and lastSemiParam between calls, so several tests call decide in sequence on one object and
 * inspect that memory. The free function chooseInterval is checked against the class step by step,
 * and reset is checked to clear the memory.
 */
#include "engine/HarmonySource.h"

#include <gtest/gtest.h>
#include <array>
#include <set>

using tvr::HarmonySource;
using tvr::KeyInForce;
using tvr::snapToScale;

namespace
{
// The scales written out independently of the implementation's table.
std::set<int> const scaleSteps[] = {
    { 0, 2, 4, 5, 7, 9, 11 },   // Major
    { 0, 2, 3, 5, 7, 8, 10 },   // Minor
    { 0, 2, 3, 5, 7, 9, 10 },   // Dorian
    { 0, 2, 4, 5, 7, 9, 10 },   // Mixolydian
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
};

// The double modulo maps a negative difference into 0..11; for example, note -1 and root 0 give -1
// % 12 = -1, then +12 = 11, which is B and so in C major.
bool inScale (int note, int root, int scale) { return scaleSteps[scale].count ((((note - root) % 12) + 12) % 12) > 0; }

// Only the interval, lead pitch, key and lit flag are set; every other Request field keeps its
// default. Because lit defaults to true, voices are on unless a test turns them off.
HarmonySource::Request keyScale (int interval, float leadMidi, KeyInForce key, bool lit = true)
{
    HarmonySource::Request r;
    r.interval = interval;
    r.leadMidi = leadMidi;
    r.key = key;
    r.lit = lit;
    return r;
}

// D major is root 2 with the major steps, giving D E F# G A B C#.
KeyInForce const dMajor { 2, tvr::scaleMajor };
} // namespace

TEST (SnapToScale, NamedCases)
{
    // Each case gives a note, root, scale index and the expected snapped note. The cases show
    // off-scale notes moving down a semitone, negative notes wrapping, the root taken modulo 12,
    // and scale indices clamped into 0..4 (9 becomes chromatic, -3 becomes major).
    struct Case { int note, root, scale, expected; const char* what; };
    Case const cases[] = {
        { 60, 0, 0, 60, "C in C major stays" },
        { 61, 0, 0, 60, "C# in C major goes down to C" },
        { 66, 0, 0, 65, "F# in C major goes down to F" },
        { 70, 0, 0, 69, "A# in C major goes down to A" },
        { 64, 0, 1, 63, "E in C minor goes down to Eb" },
        { 69, 0, 1, 68, "A in C minor goes down to Ab" },
        { 71, 0, 1, 70, "B in C minor goes down to Bb" },
        { 63, 2, 2, 62, "D# in D dorian goes down to D" },
        { 71, 2, 2, 71, "B (major sixth) stays in D dorian" },
        { 66, 7, 3, 65, "F# in G mixolydian goes down to F" },
        { 61, 5, 4, 61, "anything stays in chromatic" },
        { -1, 0, 0, -1, "negative notes wrap: B in C major" },
        { -2, 0, 0, -3, "negative notes wrap: A# in C major goes to A" },
        { 70, 14, 0, 69, "root taken modulo 12 (14 = D)" },
        { 70, 2, 9, 70, "scale index clamped to chromatic" },
        { 61, 0, -3, 60, "scale index clamped to major" },
    };
    for (auto const& c : cases)
        EXPECT_EQ (snapToScale (c.note, c.root, c.scale), c.expected) << c.what;
}

TEST (SnapToScale, EveryNoteLandsInScaleWithinASemitoneLowerNeighbourFirst)
{
    // The sweep covers 5 scales by 12 roots by 170 notes, including negatives and notes above 127.
    // The result must be in the scale, and must be the note itself if it already is, otherwise the
    // lower neighbour if that is in the scale, otherwise the upper one.
    for (int scale = 0; scale < 5; ++scale)
        for (int root = 0; root < 12; ++root)
            for (int note = -30; note < 140; ++note)
            {
                auto const s = snapToScale (note, root, scale);
                SCOPED_TRACE (testing::Message() << "note " << note << " root " << root << " scale " << scale);
                ASSERT_TRUE (inScale (s, root, scale));
                if (inScale (note, root, scale))
                    ASSERT_EQ (s, note);
                else if (inScale (note - 1, root, scale))
                    ASSERT_EQ (s, note - 1);
                else
                    ASSERT_EQ (s, note + 1);
            }
}

// Leads of 65.8 and 66.3 round to 66 (F#4), so each case expects the same result. For example, +3
// lands on A and stays; +4 lands on A#, which is bent to A, giving 3; +2 lands on G#, which is
// bent to G, giving 1.
TEST (HarmonySource, DMajorWithTheLeadOnFSharp)
{
    // Lead on F#4, slightly flat: the interval is reckoned from the rounded note.
    for (float lead : { 66.0f, 65.8f, 66.3f })
    {
        struct Case { int p; float expected; };
        for (auto c : { Case { 3, 3 }, Case { 4, 3 }, Case { -5, -5 }, Case { 12, 12 }, Case { 1, 1 }, Case { 2, 1 } })
        {
            HarmonySource h;
            auto const d = h.decide (1, keyScale (c.p, lead, dMajor));
            EXPECT_TRUE (d.on);
            EXPECT_EQ (d.semitones, c.expected) << "interval " << c.p << " lead " << lead;
            // decide stores the bent interval in voiceInterval and the raw parameter in
            // lastSemiParam for that voice only.
            EXPECT_EQ (h.voiceInterval[1], c.expected);
            EXPECT_EQ (h.lastSemiParam[1], (float) c.p);
        }
    }
}

TEST (HarmonySource, ChromaticAndOctavesPassUnbent)
{
    // Lead on D#4 (63), outside D major, so octaves of it are outside too and would be bent.
    for (int p : { -24, -12, 0, 12, 24 })
    {
        HarmonySource h;
        EXPECT_EQ (h.decide (0, keyScale (p, 63.0f, dMajor)).semitones, (float) p) << p;
    }
    // With the chromatic scale nothing is outside the key, so every interval from -24 to +24 comes
    // back exactly as asked.
    for (int p = -24; p <= 24; ++p)
    {
        HarmonySource h;
        EXPECT_EQ (h.decide (2, keyScale (p, 63.0f, { 2, tvr::scaleChromatic })).semitones, (float) p) << p;
    }
}

TEST (HarmonySource, KeyInForceFromParametersOrTheLockedKey)
{
    // Each case holds the raw keyMode, key and scale parameters, the lock state, and the expected
    // root and scale index q.
    struct Case
    {
        const char* what;
        float keyMode, key, scale;
        bool locked; int lockedRoot; bool lockedMinor;
        int root, q;
    };
    // In auto mode with a lock, the locked root wins and the scale follows the lock's major or
    // minor, unless the parameter is chromatic. Manual mode ignores the lock. Raw values are
    // truncated, so 5.9 becomes 5 and 1.7 becomes 1.
    Case const cases[] = {
        { "manual ignores a lock", 0, 3, 2, true, 9, true, 3, 2 },
        { "auto without a lock uses the parameters", 1, 3, 3, false, 9, true, 3, 3 },
        { "auto, locked minor, dorian gives way to minor", 1, 0, 2, true, 9, true, 9, 1 },
        { "auto, locked major, mixolydian gives way to major", 1, 0, 3, true, 7, false, 7, 0 },
        { "auto, locked minor, minor parameter", 1, 0, 1, true, 4, true, 4, 1 },
        { "auto, locked major, minor parameter gives way to major", 1, 0, 1, true, 4, false, 4, 0 },
        { "auto, locked, chromatic stays chromatic", 1, 0, 4, true, 9, true, 9, 4 },
        { "truncates raw values", 0, 5.9f, 1.7f, false, 0, false, 5, 1 },
    };
    for (auto const& c : cases)
    {
        auto const k = tvr::keyInForce (c.keyMode, c.key, c.scale, c.locked, c.lockedRoot, c.lockedMinor);
        EXPECT_EQ (k.root, c.root) << c.what;
        EXPECT_EQ (k.scale, c.q) << c.what;
        // isMinor must hold exactly when the scale index is 1.
        EXPECT_EQ (k.isMinor(), c.q == 1) << c.what;
    }
}

TEST (HarmonySource, AutoModeWithALockedMinorKeySnapsToNaturalMinor)
{
    // Lead on A4; +9 targets F#5, in A dorian but not in A minor.
    auto const manualDorian = tvr::keyInForce (0, 9, tvr::scaleDorian, true, 9, true);
    auto const autoLocked = tvr::keyInForce (1, 0, tvr::scaleDorian, true, 9, true);
    HarmonySource h;
    // With the lead on A4 (69), +9 reaches 78 (F#5). F# is in A dorian, so the interval stays 9.
    // Under the locked A minor it is bent to F (77), giving 8.
    EXPECT_EQ (h.decide (0, keyScale (9, 69.0f, manualDorian)).semitones, 9.0f);
    EXPECT_EQ (h.decide (0, keyScale (9, 69.0f, autoLocked)).semitones, 8.0f);

    // The Chromatic parameter wins over a locked key.
    auto const autoChromatic = tvr::keyInForce (1, 0, tvr::scaleChromatic, true, 9, true);
    EXPECT_EQ (h.decide (0, keyScale (9, 69.0f, autoChromatic)).semitones, 9.0f);
    EXPECT_EQ (h.decide (0, keyScale (1, 69.0f, autoChromatic)).semitones, 1.0f);
}

TEST (HarmonySource, OnFollowsLitOrForcedInKeyAndScale)
{
    HarmonySource h;
    auto r = keyScale (4, 66.0f, dMajor, false);
    EXPECT_FALSE (h.decide (3, r).on);
    r.forced = true;
    EXPECT_TRUE (h.decide (3, r).on);
    r.lit = true;
    r.forced = false;
    EXPECT_TRUE (h.decide (3, r).on);
}

// Lead values of -1 and 0 both count as no lead here. While silent, an unchanged parameter keeps
// the last bent interval, and a changed one is taken raw.
TEST (HarmonySource, SilentLeadKeepsTheIntervalUntilTheParameterMoves)
{
    HarmonySource h;
    // Singing: +4 from F# is bent to +3.
    EXPECT_EQ (h.decide (0, keyScale (4, 66.0f, dMajor)).semitones, 3.0f);
    // Lead gone, parameter unchanged: the bent interval is kept.
    EXPECT_EQ (h.decide (0, keyScale (4, -1.0f, dMajor)).semitones, 3.0f);
    EXPECT_EQ (h.decide (0, keyScale (4, 0.0f, dMajor)).semitones, 3.0f);
    // Parameter moved to +7 while silent: taken at once, unchecked.
    EXPECT_EQ (h.decide (0, keyScale (7, -1.0f, dMajor)).semitones, 7.0f);
    // Moved to +6 (a value the key would bend): still taken as is while silent.
    EXPECT_EQ (h.decide (0, keyScale (6, -1.0f, dMajor)).semitones, 6.0f);
    EXPECT_EQ (h.decide (0, keyScale (6, -1.0f, dMajor)).semitones, 6.0f);
    // Lead back on F#: +6 targets C5 (72), bent down to B (71).
    EXPECT_EQ (h.decide (0, keyScale (6, 66.0f, dMajor)).semitones, 5.0f);
    // Other voices are independent.
    EXPECT_EQ (h.voiceInterval[1], 0.0f);
}

TEST (HarmonySource, MidiChordLandsVoicesOnTheHeldNotes)
{
    int const held[] = { 60, 64 };
    HarmonySource h;
    h.voiceInterval[3] = 5.0f; // an interval voice 3 held from before

    HarmonySource::Request r;
    r.midiChord = true;
    r.leadMidi = 62.3f;
    r.heldNotes = held;
    r.numHeld = 2;
    r.interval = 4;
    r.lit = true;

    // Voices take the held notes in order, and the shift is held note minus the exact lead. For
    // example, 60 - 62.3 = -2.3 and 64 - 62.3 = 1.7.
    auto const d0 = h.decide (0, r);
    auto const d1 = h.decide (1, r);
    EXPECT_TRUE (d0.on);
    EXPECT_TRUE (d1.on);
    // Lands on the exact note: lead + interval = held note, within float rounding.
    EXPECT_NEAR (d0.semitones, -2.3f, 1e-5f);
    EXPECT_NEAR (d1.semitones, 1.7f, 1e-5f);

    for (int k = 2; k < 6; ++k)
        EXPECT_FALSE (h.decide (k, r).on) << "voice " << k << " has no note";

    // Forced by the Showstopper: on, with the interval it had.
    r.forced = true;
    // The forced voice has no held note, so it sounds with the interval already stored for it, 5.
    auto const d3 = h.decide (3, r);
    EXPECT_TRUE (d3.on);
    EXPECT_EQ (d3.semitones, 5.0f);
}

TEST (HarmonySource, MidiChordWithoutALeadPitchKeepsTheLastInterval)
{
    int const held[] = { 67 };
    HarmonySource h;
    HarmonySource::Request r;
    r.midiChord = true;
    r.heldNotes = held;
    r.numHeld = 1;
    r.leadMidi = 60.0f;
    // 67 - 60 = 7 is remembered. When the lead goes to -1 the voice stays on with that 7.
    EXPECT_EQ (h.decide (0, r).semitones, 7.0f);
    r.leadMidi = -1.0f;
    auto const d = h.decide (0, r);
    EXPECT_TRUE (d.on);
    EXPECT_EQ (d.semitones, 7.0f);
}

TEST (HarmonySource, MidiChordWithNoNotesHeldSilencesUnforcedVoices)
{
    HarmonySource h;
    for (int k = 0; k < 6; ++k)
        h.voiceInterval[k] = (float) k;

    HarmonySource::Request r;
    r.midiChord = true;
    r.leadMidi = 62.0f;
    r.lit = true;
    // With nothing held, only forced voice 4 sounds. Every voice still reports its stored interval
    // k, unchanged.
    for (int k = 0; k < 6; ++k)
    {
        r.forced = (k == 4);
        auto const d = h.decide (k, r);
        EXPECT_EQ (d.on, k == 4) << "voice " << k;
        EXPECT_EQ (d.semitones, (float) k) << "voice " << k;
    }
}

TEST (HarmonySource, MoreThanSixNotesDropTheHighest)
{
    int const held[] = { 48, 52, 55, 60, 64, 67, 72, 76 };
    HarmonySource h;
    HarmonySource::Request r;
    r.midiChord = true;
    r.leadMidi = 60.0f;
    r.heldNotes = held;
    r.numHeld = 8;
    // Eight notes for six voices: voice k takes held[k], so the six lowest are used and 72 and 76
    // are dropped. Each interval is relative to the lead at 60.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (h.decide (k, r).semitones, (float) (held[k] - 60));
}

TEST (HarmonySource, ResetClearsTheIntervalMemory)
{
    HarmonySource h;
    h.decide (2, keyScale (7, 60.0f, dMajor));
    h.reset();
    // After reset, both memories must be zero for all six voices, not only voice 2, the one decide
    // touched.
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (h.voiceInterval[k], 0.0f);
        EXPECT_EQ (h.lastSemiParam[k], 0.0f);
    }
}

TEST (HarmonySource, FreeFunctionWorksOnTheCallersIntervalMemory)
{
    // The pipeline may keep voiceInterval / lastSemiParam itself; the free function and the
    // class give the same answers.
    std::array<float, 6> interval {}, lastSemi {};
    HarmonySource h;
    float const leads[] = { 66.0f, 66.0f, -1.0f, -1.0f, 64.2f };
    int const params[] = { 4, 4, 4, 6, 6 };
    // The steps cover singing, silence with an unchanged parameter, silence with a moved one, and
    // the lead returning. Each voice is offset by k so their intervals differ. interval and
    // lastSemi are updated through the reference arguments and must match the class's arrays after
    // every call.
    for (int step = 0; step < 5; ++step)
        for (int k = 0; k < 6; ++k)
        {
            auto const r = keyScale (params[step] + k, leads[step], dMajor);
            auto const viaFunction = tvr::chooseInterval (k, r, interval[(size_t) k], lastSemi[(size_t) k]);
            auto const viaClass = h.decide (k, r);
            EXPECT_EQ (viaFunction.semitones, viaClass.semitones) << "step " << step << " voice " << k;
            EXPECT_EQ (interval[(size_t) k], h.voiceInterval[k]);
            EXPECT_EQ (lastSemi[(size_t) k], h.lastSemiParam[k]);
        }
}
