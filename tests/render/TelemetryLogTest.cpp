// How the render tool turns the plug-in's telemetry, sampled after every block, into its summary:
// fed here from a record the test writes, as the audio thread would.
#include "Render.h"
#include "engine/EngineTelemetry.h"

#include <gtest/gtest.h>

namespace
{
void put (tvr::EngineTelemetry& t, float lead, std::array<int, 6> notes, float meter0, int keyRoot = 2, bool keyMinor = false,
          bool locked = false)
{
    t.key.root.store (keyRoot);
    t.key.minor.store (keyMinor);
    t.key.locked.store (locked);
    t.leadMidiOut.store (lead);
    for (size_t v = 0; v < 6; ++v)
        t.voiceNote[v].store (notes[v]);
    t.voiceMeter[0].store (meter0);
    t.voiceActive[0].store (notes[0] >= 0);
}
} // namespace

TEST (TelemetryLog, NotesSpansAndLevels)
{
    tvr::EngineTelemetry t;
    tvr::render::Report report;
    tvr::render::TelemetryLog log (&t, report);

    // Block by block (0.01 s each): the lead sings 62 (drifting by 0.4 of a semitone, which still
    // rounds to 62), rests, sings 62 again, then 66; voice 1 follows a third above; voice 2 never sings.
    struct Step
    {
        float lead;
        int v1;
        float meter;
    };
    std::vector<Step> const steps { { 62.0f, 66, 0.5f }, { 62.4f, 66, 0.5f }, { -1.0f, -1, 0.0f }, { 61.6f, 66, 0.25f },
                                    { 66.0f, 69, 0.25f }, { 66.2f, 69, 0.25f } };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        put (t, steps[i].lead, { steps[i].v1, -1, -1, -1, -1, -1 }, steps[i].meter);
        log.sample (0.01 * (double) i, 0.01 * (double) (i + 1));
    }
    log.finish();

    // Every span is a block long (10 ms), so with 80 ms to count as held, none is: raw spans only.
    EXPECT_TRUE (report.leadHeld.empty());
    ASSERT_EQ (report.leadSpans.size(), 3u);
    EXPECT_NEAR (report.leadSpans[0].from, 0.0, 1e-12);
    EXPECT_NEAR (report.leadSpans[0].to, 0.02, 1e-12);
    EXPECT_NEAR (report.leadSpans[1].from, 0.03, 1e-12);
    EXPECT_NEAR (report.leadSpans[2].to, 0.06, 1e-12);

    auto const& v1 = report.voices[0];
    EXPECT_EQ (v1.noteChanges, 3);
    // Meter readings 0.5, 0.5, 0, 0.25, 0.25, 0.25: RMS sqrt(0.6875 / 6) = -9.41 dB, peak -6.02 dB.
    EXPECT_NEAR (v1.levelDb, 20.0 * std::log10 (std::sqrt (0.6875 / 6.0)), 1e-6);
    EXPECT_NEAR (v1.peakDb, -6.0206, 1e-3);
    EXPECT_NEAR (v1.activeFraction, 5.0 / 6.0, 1e-12);

    auto const& v2 = report.voices[1];
    EXPECT_TRUE (v2.held.empty());
    EXPECT_TRUE (v2.spans.empty());
    EXPECT_EQ (v2.levelDb, -120.0);

    // The same, in the JSON summary.
    auto const json = tvr::render::toJson (report);
    EXPECT_EQ (json["lead"]["count"], juce::var (0));
    EXPECT_EQ (json["lead"]["spans"].size(), 3);
    EXPECT_EQ ((int) json["voices"][0]["spans"][1]["note"], 66);
    EXPECT_NEAR ((double) json["voices"][0]["spans"][2]["from"], 0.04, 1e-12);
}

TEST (TelemetryLog, WithoutARecordNothingIsInvented)
{
    tvr::render::Report report;
    tvr::render::TelemetryLog log (nullptr, report);
    log.sample (0.0, 0.01);
    log.finish();
    EXPECT_TRUE (report.leadHeld.empty());
    EXPECT_TRUE (report.keys.empty());
    for (auto const& v : report.voices)
    {
        EXPECT_TRUE (v.held.empty());
        EXPECT_EQ (v.levelDb, -120.0);
    }
}

// Held notes leave the steps of a glide out and join a note that comes back after a slip; the key in
// force is cut into spans where it changes; each held singer note is judged against the key in
// force at its middle (and against the input's own key when it is known), in the order sung.
TEST (TelemetryLog, HeldNotesInTimeOrderJudgedAgainstTheKeyInForce)
{
    tvr::EngineTelemetry t;
    tvr::render::Report report;
    report.inputKeyRoot = 2; // D major, as the demo
    tvr::render::TelemetryLog log (&t, report);

    // 10 ms a block. The lead: D4 for 0.3 s, a 30 ms glide through D#4 and E4 to F#4 held 0.3 s with
    // a 20 ms slip to G4 in its middle, a rest, then A4. Voice 1 a fifth above the lead's held notes,
    // in D# major while the key in force is D# major (0 .. 0.35 s), then in D major.
    struct Step
    {
        double until;
        float lead;
        int v1, keyRoot;
        bool locked;
    };
    std::vector<Step> const steps { { 0.30, 62, 70, 3, false }, { 0.32, 63, -1, 3, false }, { 0.33, 64, -1, 3, false },
                                    { 0.35, 66, 73, 3, false }, { 0.45, 66, 73, 2, true },  { 0.47, 67, 74, 2, true },
                                    { 0.65, 66, 73, 2, true },  { 0.90, -1, -1, 2, true },  { 1.20, 69, 76, 2, true } };
    double now = 0.0;
    for (auto const& s : steps)
        for (; now < s.until - 1e-9; now += 0.01)
        {
            put (t, s.lead, { s.v1, -1, -1, -1, -1, -1 }, 0.1f, s.keyRoot, false, s.locked);
            log.sample (now, now + 0.01);
        }
    log.finish();
    report.parameters = { { "keymode", 1.0 }, { "scale", 0.0 } };
    tvr::render::judgeKeys (report);

    ASSERT_EQ (report.keys.size(), 2u);
    EXPECT_EQ (report.keys[0].root, 3);
    EXPECT_NEAR (report.keys[0].to, 0.35, 1e-9);
    EXPECT_LT (report.keys[0].lockedFrom, 0.0);
    EXPECT_EQ (report.keys[1].root, 2);
    EXPECT_NEAR (report.keys[1].lockedFrom, 0.35, 1e-9);
    EXPECT_NEAR (report.keys[1].to, 1.20, 1e-9);
    EXPECT_EQ (tvr::render::keyName (3, false), "D# major");
    EXPECT_EQ (tvr::render::keyName (4, true), "E minor");

    auto notesOf = [] (std::vector<tvr::render::HeldNote> const& hs)
    {
        std::vector<int> n;
        for (auto const& h : hs)
            n.push_back (h.note);
        return n;
    };
    EXPECT_EQ (notesOf (report.leadHeld), (std::vector<int> { 62, 66, 69 }));
    EXPECT_NEAR (report.leadHeld[1].from, 0.33, 1e-9);
    EXPECT_NEAR (report.leadHeld[1].to, 0.65, 1e-9);

    auto const& v1 = report.voices[0];
    EXPECT_EQ (notesOf (v1.held), (std::vector<int> { 70, 73, 76 }));
    // A#4 in D# major is in the key in force but outside D major; C#5 and E5 are in D major.
    EXPECT_FALSE (v1.held[0].outsideKey);
    EXPECT_TRUE (v1.held[0].outsideInputKey);
    EXPECT_FALSE (v1.held[1].outsideKey);
    EXPECT_EQ (v1.outsideKey, 0);
    EXPECT_EQ (v1.outsideInputKey, 1);

    auto const json = tvr::render::toJson (report);
    EXPECT_EQ (json["keys"].size(), 2);
    EXPECT_EQ (json["keys"][0]["name"].toString(), "D# major");
    EXPECT_EQ ((int) json["lead"]["count"], 3);
    EXPECT_EQ ((int) json["lead"]["notes"][1], 66);
    EXPECT_EQ (json["voices"][0]["held"][1]["name"].toString(), "C#5");
    EXPECT_EQ ((int) json["voices"][0]["outsideKey"], 0);
    EXPECT_EQ ((int) json["voices"][0]["outsideInputKey"], 1);

    // In Manual mode the Scale parameter is the scale in force: D Dorian has C, not C#.
    report.parameters = { { "keymode", 0.0 }, { "scale", 2.0 } };
    tvr::render::judgeKeys (report);
    EXPECT_TRUE (report.voices[0].held[1].outsideKey);
    EXPECT_EQ (tvr::render::keyName (2, false, report.keys[1].scale), "D Dorian");
}
