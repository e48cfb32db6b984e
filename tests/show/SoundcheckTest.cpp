#include "engine/Soundcheck.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using tvr::dsp::Soundcheck;

namespace
{
constexpr double rate = 48000.0;
constexpr int barLen = 96000; // 120 bpm 4/4 at 48 kHz

// Runs one chunk of a constant-level signal (a sine whose amplitude is chosen per bar by the caller).
struct Rig
{
    Soundcheck sc;
    Soundcheck::Transport transport;
    int64_t samples = 0;
    std::vector<float> chunk = std::vector<float> (512, 0.0f);

    Rig() { sc.prepare (rate); }

    bool run (float amplitude, bool loopOn = false, int cue = 0, int n = 512)
    {
        for (int i = 0; i < n; ++i)
            chunk[(size_t) i] = amplitude * (float) std::sin (0.05 * (double) (samples + i));
        auto const looped = sc.process (chunk.data(), n, transport, loopOn, cue);
        if (transport.playing)
            transport.ppq += n / rate * transport.bpm / 60.0;
        samples += n;
        return looped;
    }
};
} // namespace

TEST (Soundcheck, StoppedHostCountsBarsFromRecordedSamples)
{
    Rig rig;
    Soundcheck::Telemetry t;
    for (int k = 1; k <= 600; ++k)
    {
        rig.run (0.1f);
        ASSERT_EQ (rig.sc.barLen, barLen);
        rig.sc.publish (t);
        // The chunk's last sample is number k*512 - 1; a bar is 96,000 samples.
        EXPECT_EQ (t.bar, (int) ((k * 512 - 1) / barLen) + 1) << "chunk " << k;
    }
    EXPECT_EQ (rig.sc.bars[0].frozenCount, barLen);
    EXPECT_EQ (rig.sc.bars[1].frozenCount, barLen);
    EXPECT_EQ (rig.sc.bars[1].start, barLen);
    EXPECT_EQ (rig.sc.bars[3].count, 600 * 512 - 3 * barLen);
}

TEST (Soundcheck, PlayingHostFollowsItsBarLines)
{
    // Starting half-way through host bar 2 (ppq 10 in 4/4): the first bar line comes after 48,000 samples.
    Rig rig;
    rig.transport.playing = true;
    rig.transport.ppq = 10.0;
    Soundcheck::Telemetry t;
    int64_t barChangeAt = -1;
    for (int k = 0; k < 300; ++k)
    {
        rig.run (0.1f);
        rig.sc.publish (t);
        if (t.bar == 4 && barChangeAt < 0)
            barChangeAt = rig.samples;
        if (barChangeAt < 0)
            EXPECT_EQ (t.bar, 3);
    }
    EXPECT_EQ (rig.sc.bars[2].bar, 2);
    EXPECT_EQ (rig.sc.bars[2].frozenCount, 48000);
    EXPECT_EQ (rig.sc.bars[3].start, 48000);
    EXPECT_GE (barChangeAt, 48000);
    EXPECT_LT (barChangeAt, 48000 + 512);

    // 3/4 at 90 bpm: three quarter notes of 2/3 s, the same 96,000 samples.
    Rig waltz;
    waltz.transport = { 90.0, 3, 4, true, 0.0 };
    waltz.run (0.1f);
    EXPECT_EQ (waltz.sc.barLen, barLen);
}

TEST (Soundcheck, CueRules)
{
    Rig rig;
    struct BarPlan { float amplitude; int analyses; float cents; };
    // bar 0 loud and 30 cents flat; bar 1 at 0.002 RMS (too quiet for Quietest) and 45 cents flat;
    // bar 2 soft, 48 cents flat but only 8 analyses; bar 3 loud-ish and sharp.
    std::vector<BarPlan> plan { { 0.3f, 12, -30 }, { 0.002f * std::sqrt (2.0f), 20, -45 }, { 0.02f, 8, -48 }, { 0.1f, 12, 10 } };
    // 480-sample chunks: exactly 200 per bar, none straddling a bar line.
    for (auto const& b : plan)
        for (int c = 0; c < barLen / 480; ++c)
        {
            rig.run (b.amplitude, false, 0, 480);
            if (c < b.analyses)
                rig.sc.addPitch (60.0f + b.cents / 100.0f);
        }
    rig.run (0.1f, false, 0, 480);
    ASSERT_EQ (rig.sc.curBar, 4);

    EXPECT_EQ (rig.sc.evaluate (Soundcheck::loudest), 0);
    EXPECT_EQ (rig.sc.evaluate (Soundcheck::flattest), 1) << "bar 2 has fewer than 9 analyses";
    EXPECT_EQ (rig.sc.evaluate (Soundcheck::quietest), 2) << "bar 1 is at or below 0.003 RMS";

    Soundcheck::Telemetry t;
    rig.sc.publish (t);
    EXPECT_EQ (t.cues, (std::array<int, 3> { 1, 2, 3 }));

    // Quietest also needs 4 analyses: remove bar 2's.
    rig.sc.bars[2].centsCount = 3;
    EXPECT_EQ (rig.sc.evaluate (Soundcheck::quietest), 3);
    // A bar cut short (under 90 % of a bar) is no candidate.
    rig.sc.bars[0].count = (int) (0.89 * barLen);
    EXPECT_EQ (rig.sc.evaluate (Soundcheck::loudest), 3);
}

TEST (Soundcheck, FlatnessIsSignedCentsOfVoicedAnalyses)
{
    Rig rig;
    rig.run (0.1f);
    rig.sc.addPitch (60.2f);
    rig.sc.addPitch (61.7f);  // nearest 62: -30 cents
    rig.sc.addPitch (-1.0f);  // unvoiced: ignored
    EXPECT_EQ (rig.sc.bars[0].centsCount, 2);
    EXPECT_NEAR (rig.sc.bars[0].sumCents, 20.0 - 30.0, 1e-3);
}

TEST (Soundcheck, LoopBeforeAnyCompleteBarStartsWhenOneQualifies)
{
    Rig rig;
    Soundcheck::Telemetry t;
    int firstLoopChunk = -1;
    std::vector<float> bar0;
    for (int k = 0; k < 400 && firstLoopChunk < 0; ++k)
    {
        auto const amplitude = rig.samples < barLen ? 0.25f : 0.05f;
        auto const startedAt = rig.samples;
        auto const looped = rig.run (amplitude, true, Soundcheck::loudest);
        rig.sc.publish (t);
        if (! looped)
        {
            EXPECT_EQ (t.loopBar, 0);
            EXPECT_FALSE (t.looping);
            if (startedAt < barLen)
                bar0.insert (bar0.end(), rig.chunk.begin(), rig.chunk.end());
        }
        else
        {
            firstLoopChunk = k;
            EXPECT_EQ (t.loopBar, 1);
            EXPECT_TRUE (t.looping);
            EXPECT_GE (startedAt, barLen) << "the first chunk after bar 0 is complete and no longer current";
            EXPECT_LT (startedAt, barLen + 512);
            // The replay is bar 0 from its first sample.
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (rig.chunk[(size_t) i], bar0[(size_t) i]) << i;
        }
    }
    ASSERT_GE (firstLoopChunk, 0);
    auto const recorded = rig.sc.scRecorded;
    rig.run (0.05f, true);
    EXPECT_EQ (rig.sc.scRecorded, recorded) << "nothing is recorded while looping";
    rig.sc.publish (t);
    EXPECT_NEAR (t.phase, 1024.0 / barLen, 1e-6);
}

TEST (Soundcheck, LoopWrapsWithACrossfade)
{
    Rig rig;
    while (rig.sc.curBar < 1)
        rig.run (0.2f);
    std::vector<float> out;
    while (out.size() < (size_t) (2 * barLen + 1024))
    {
        ASSERT_TRUE (rig.run (0.0f, true));
        out.insert (out.end(), rig.chunk.begin(), rig.chunk.end());
    }
    auto const& ring = rig.sc.scRing;
    auto const fade = (int) (0.006 * rate);
    // Within the bar: the recording; in the last `fade` samples: a blend of end and beginning;
    // after the wrap: the bar continues at `fade`.
    EXPECT_EQ (out[1000], ring[1000]);
    auto const r = fade / 2;
    auto const g = (float) r / fade;
    EXPECT_FLOAT_EQ (out[(size_t) (barLen - r)], ring[(size_t) (barLen - r)] * g + (1 - g) * ring[(size_t) (fade - r)]);
    EXPECT_EQ (out[(size_t) barLen], ring[(size_t) fade]);
    EXPECT_EQ (out[(size_t) barLen + 100], ring[(size_t) fade + 100]);
    // The second pass is bar length minus the fade long.
    EXPECT_EQ (out[(size_t) (2 * barLen - fade) + 5], ring[(size_t) fade + 5]);
}

TEST (Soundcheck, LoopOfAnOverwrittenBarStops)
{
    Rig rig;
    // Record about 90 s: bar 0 has left the 2^22-sample ring (87.4 s at 48 kHz).
    while (rig.samples < (int64_t) (90 * rate))
        rig.run (0.1f);
    EXPECT_EQ (rig.sc.ringSize, 1 << 22);
    ASSERT_EQ (rig.sc.bars[0].bar, 0);
    // A loop still holding bar 0 (as if chosen before the ring moved on) stops and recording resumes.
    rig.sc.loopActive = true;
    rig.sc.loopBar = 0;
    rig.sc.loopWasOn = true;
    auto const recorded = rig.sc.scRecorded;
    EXPECT_FALSE (rig.run (0.1f, true));
    EXPECT_FALSE (rig.sc.loopActive);
    EXPECT_EQ (rig.sc.scRecorded, recorded + 512);
    // The next chunk picks a bar that is still whole.
    EXPECT_TRUE (rig.run (0.1f, true));
    EXPECT_GT (rig.sc.loopBar, 1);
    EXPECT_LE ((rig.sc.scWritePos - rig.sc.bars[(size_t) (rig.sc.loopBar & 127)].start), rig.sc.ringSize - barLen);
}

TEST (Soundcheck, CueChangeOrSwitchOffEndsTheLoop)
{
    Rig rig;
    while (rig.sc.curBar < 3)
        rig.run (rig.sc.curBar == 1 ? 0.3f : 0.1f);
    EXPECT_TRUE (rig.run (0, true, Soundcheck::loudest));
    EXPECT_EQ (rig.sc.loopBar, 1);
    EXPECT_TRUE (rig.run (0, true, Soundcheck::loudest));
    EXPECT_FALSE (rig.run (0.1f, false, Soundcheck::loudest));
    EXPECT_FALSE (rig.sc.loopActive);
    Soundcheck::Telemetry t;
    rig.sc.publish (t);
    EXPECT_EQ (t.loopBar, 2) << "the last choice stays visible";
    EXPECT_EQ (t.phase, 0.0f);
    // Cue change with the loop on: a new choice at once.
    EXPECT_TRUE (rig.run (0, true, Soundcheck::loudest));
    rig.sc.bars[0].centsCount = 10;
    rig.sc.bars[0].sumCents = -200;
    EXPECT_TRUE (rig.run (0, true, Soundcheck::flattest));
    EXPECT_EQ (rig.sc.loopBar, 0);
}

TEST (Soundcheck, PublishedLevelsWindow)
{
    Rig rig;
    Soundcheck::Telemetry t;
    // Bar b at amplitude 0.01 (b + 1): RMS 0.00707 (b + 1), shown as 4 x RMS.
    while (rig.sc.curBar < 5)
        rig.run (0.01f * (float) (std::max (rig.sc.curBar, 0) + 1 + (rig.samples % barLen == 0 && rig.samples > 0)));
    rig.sc.publish (t);
    EXPECT_EQ (t.bar, 6);
    EXPECT_EQ (t.levels[0], 0.0f) << "slot 0 stays empty before 31 bars";
    for (int b = 0; b < 5; ++b)
        EXPECT_NEAR (t.levels[(size_t) (b + 1)], 4 * 0.01 * (b + 1) / std::sqrt (2.0), 0.004) << "bar " << b;
    EXPECT_GT (t.levels[6], 0.0f) << "the current bar";
    EXPECT_EQ (t.levels[7], 0.0f);

    while (rig.sc.curBar < 40)
        rig.run (0.5f);
    rig.sc.publish (t);
    EXPECT_EQ (t.bar, 41);
    // base = 41 - 31 = 10 (one-based): slot 31 is the current bar, slot 0 bar 10.
    EXPECT_GT (t.levels[31], 0.0f);
    EXPECT_NEAR (t.levels[0], 1.0f, 1e-6f) << "capped at 1";
}
