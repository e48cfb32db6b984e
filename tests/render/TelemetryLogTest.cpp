// How the render tool turns the plug-in's telemetry, sampled after every block, into its summary:
// fed here from a record the test writes, as the audio thread would.
#include "Render.h"
#include "engine/EngineTelemetry.h"

#include <gtest/gtest.h>

namespace
{
void put (tvr::EngineTelemetry& t, float lead, std::array<int, 6> notes, float meter0)
{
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

    EXPECT_EQ (report.leadNotes, (std::vector<int> { 62, 62, 66 }));
    ASSERT_EQ (report.leadSpans.size(), 3u);
    EXPECT_NEAR (report.leadSpans[0].from, 0.0, 1e-12);
    EXPECT_NEAR (report.leadSpans[0].to, 0.02, 1e-12);
    EXPECT_NEAR (report.leadSpans[1].from, 0.03, 1e-12);
    EXPECT_NEAR (report.leadSpans[2].to, 0.06, 1e-12);

    auto const& v1 = report.voices[0];
    EXPECT_EQ (v1.notes, (std::vector<int> { 66, 69 }));
    EXPECT_EQ (v1.noteChanges, 3);
    // Meter readings 0.5, 0.5, 0, 0.25, 0.25, 0.25: RMS sqrt(0.6875 / 6) = -9.41 dB, peak -6.02 dB.
    EXPECT_NEAR (v1.levelDb, 20.0 * std::log10 (std::sqrt (0.6875 / 6.0)), 1e-6);
    EXPECT_NEAR (v1.peakDb, -6.0206, 1e-3);
    EXPECT_NEAR (v1.activeFraction, 5.0 / 6.0, 1e-12);

    auto const& v2 = report.voices[1];
    EXPECT_TRUE (v2.notes.empty());
    EXPECT_TRUE (v2.spans.empty());
    EXPECT_EQ (v2.levelDb, -120.0);

    // The same, in the JSON summary.
    auto const json = tvr::render::toJson (report);
    EXPECT_EQ (json["lead"]["count"], juce::var (3));
    EXPECT_EQ ((int) json["voices"][0]["spans"][1]["note"], 66);
    EXPECT_NEAR ((double) json["voices"][0]["spans"][2]["from"], 0.04, 1e-12);
}

TEST (TelemetryLog, WithoutARecordNothingIsInvented)
{
    tvr::render::Report report;
    tvr::render::TelemetryLog log (nullptr, report);
    log.sample (0.0, 0.01);
    log.finish();
    EXPECT_TRUE (report.leadNotes.empty());
    for (auto const& v : report.voices)
    {
        EXPECT_TRUE (v.notes.empty());
        EXPECT_EQ (v.levelDb, -120.0);
    }
}
