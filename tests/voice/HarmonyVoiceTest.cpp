// One backing voice: its gate, fades, glides, delays, pan law, stereo gain and engine specifics.
#include "VoiceRig.h"
#include "voice/Constants.h"

#include <gtest/gtest.h>

using namespace tvr;
using namespace tvr::test;

TEST (HarmonyVoice, SilentChunksRenderNothingAndDecayTheMeter)
{
    double const rate = 48000;
    VoiceRig rig (rate);
    HarmonyVoice v;
    plainVoice (v, rate, Engine::smartScale, 4.0f);
    v.on = false;
    v.semitones = 5.0f;
    v.state.meter = 1.0f;
    auto const x = harmonicTone (rate, 220, 3 * 512 / rate);
    std::vector<float> busL (x.size(), 0.25f), busR (x.size(), -0.25f);
    for (int c = 0; c < 3; ++c)
    {
        HarmonyVoice::Context ctx;
        ctx.blockStart = rig.history.writePos;
        rig.history.append (x.data() + c * 512, 512);
        ctx.history = &rig.history;
        v.process (ctx, busL.data() + c * 512, busR.data() + c * 512, 512);
    }
    for (size_t i = 0; i < busL.size(); ++i)
        ASSERT_TRUE (busL[i] == 0.25f && busR[i] == -0.25f) << "sample " << i << " was touched";
    EXPECT_NEAR (v.state.meter, 0.8f * 0.8f * 0.8f, 1.0e-6f);
    EXPECT_EQ (v.state.level, 0.0f);
    EXPECT_EQ (v.state.semitones, 5.0f); // ready to enter on its target note
}

TEST (HarmonyVoice, FadesInAndOutOverAboutTwentyMs)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        VoiceRig rig (rate);
        HarmonyVoice v;
        plainVoice (v, rate, Engine::throatModel, 0.0f);
        rig.leadPeriod = (float) (rate / 220.0);
        auto const x = sine (rate, 220, 1.0, 0.3);
        std::vector<float> level;
        bool switchedOff = false;
        size_t offAt = 0;
        rig.run (v, x, 64, [&] (size_t start)
        {
            level.push_back (v.state.level);
            if (start >= (size_t) (0.5 * rate) && ! switchedOff)
            {
                v.on = false;
                switchedOff = true;
                offAt = start;
            }
        });
        // Level after 20 ms of fade-in is 1 - 1/e of the target (one-pole, 20 ms).
        auto const at20 = level[(size_t) std::lround (0.02 * rate / 64)];
        EXPECT_NEAR (at20, 1.0 - std::exp (-std::lround (0.02 * rate / 64) * 64 / (0.02 * rate)), 0.01) << rate;
        // After switching off the output dies away and then stops exactly: the gate closes once
        // the level is under 0.0005, about 7.6 time constants (152 ms) later.
        auto const tail = slice (rig.left, rate, offAt / rate + 0.2, 1.0);
        EXPECT_EQ (peakAbs (tail), 0.0) << "voice still sounding 200 ms after switch-off";
        auto const early = slice (rig.left, rate, offAt / rate + 0.01, offAt / rate + 0.03);
        EXPECT_GT (rms (early), 0.01) << "voice must fade, not cut";
        size_t lastSound = 0;
        for (size_t i = 0; i < rig.left.size(); ++i)
            if (rig.left[i] != 0.0f)
                lastSound = i;
        EXPECT_NEAR ((double) (lastSound - offAt) / rate, -0.02 * std::log (0.0005), 0.004) << rate;
    }
}

TEST (HarmonyVoice, SilentVoiceStartsOnItsTargetNote)
{
    // A voice that sang +3, fell silent and is then asked for +7 starts on +7 at once, even with
    // a slow glide (a glide from +3 would still be 2.5 semitones away after 50 ms).
    double const rate = 48000, f0 = 220;
    VoiceRig rig (rate);
    rig.leadPeriod = (float) (rate / f0);
    HarmonyVoice v;
    plainVoice (v, rate, Engine::throatModel, 3.0f);
    v.glide = 0.5f;
    auto const x = harmonicTone (rate, f0, 2.0);
    rig.run (v, x, 512, [&] (size_t start)
    {
        if (start >= (size_t) (0.5 * rate))
            v.on = false;
        if (start >= (size_t) (1.0 * rate))
            v.semitones = 7.0f;
        if (start >= (size_t) (1.2 * rate))
            v.on = true;
    });
    auto const onAt = std::ceil (1.2 * rate / 512) * 512 / rate;
    auto const track = trackPitch (slice (rig.left, rate, onAt + 0.035, onAt + 0.15), rate);
    EXPECT_NEAR (centsBetween (track.medianHz, f0 * std::exp2 (7.0 / 12.0)), 0.0, 5.0);
}

TEST (HarmonyVoice, GlideTimeConstants)
{
    // After a step of the target interval the smoothed interval covers 1 - 1/e of the step in
    // tau = glide^2 x 0.4 + 0.004 s, plus 22 ms for Smart Scale.
    struct Case { Engine e; float glide; double tau; };
    Case const cases[] = { { Engine::throatModel, 0.0f, 0.004 }, { Engine::throatModel, 0.5f, 0.104 },
                           { Engine::throatModel, 1.0f, 0.404 }, { Engine::smartScale, 0.5f, 0.126 } };
    double const rate = 44100;
    for (auto const& c : cases)
    {
        VoiceRig rig (rate);
        rig.leadPeriod = (float) (rate / 200);
        HarmonyVoice v;
        plainVoice (v, rate, c.e, 0.0f);
        v.glide = c.glide;
        auto const x = harmonicTone (rate, 200, 1.5);
        size_t stepAt = (size_t) (0.2 * rate) / 16 * 16;
        double crossed = -1;
        rig.run (v, x, 16, [&] (size_t start)
        {
            if (start == stepAt)
                v.semitones = 5.0f;
            if (start > stepAt && crossed < 0 && v.state.semitones >= 5.0f * (1.0f - std::exp (-1.0f)))
                crossed = (double) (start - stepAt) / rate;
        });
        EXPECT_NEAR (crossed, c.tau, 16 / rate + 0.01 * c.tau) << "glide " << c.glide;
    }
}

TEST (HarmonyVoice, TrailsTheLeadByThreeMsPlusTheTapDelay)
{
    // Ensemble BBD at ratio 1 with its colour filters made transparent: the voice trails the lead
    // by 3 ms plus half its 40 ms window, and the delay setting adds its milliseconds after its
    // slew. Read from the phase of a 12 Hz sine; at 48 kHz both delays are whole samples, so an
    // impulse comes out exactly there at the centre-pan gain cos(pi/4).
    for (double rate : { 44100.0, 48000.0 })
        for (float delayMs : { 0.0f, 10.0f })
        {
            VoiceRig rig (rate);
            HarmonyVoice v;
            plainVoice (v, rate, Engine::ensembleBbd, 0.0f);
            for (auto* f : { &v.tone.a, &v.tone.b, &v.tone.c })
                f->setIdentity();
            v.delayMs = delayMs; // paramDelay starts at 0 and slews 0.02 samples per sample
            auto const s = sine (rate, 12.0, 2.0, 0.3);
            rig.run (v, s);
            auto const d = phaseDelaySamples (slice (s, rate, 1.0, 2.0), slice (rig.left, rate, 1.0, 2.0), rate, 12.0);
            EXPECT_NEAR (d / rate * 1000.0, 3.0 + 20.0 + delayMs, 0.01) << rate << " Hz, delay " << delayMs;
        }

    double const rate = 48000;
    VoiceRig rig (rate);
    HarmonyVoice v;
    plainVoice (v, rate, Engine::ensembleBbd, 0.0f);
    v.state.level = 1.0f; // skip the fade so the impulse height is exact
    for (auto* f : { &v.tone.a, &v.tone.b, &v.tone.c })
        f->setIdentity();
    std::vector<float> x ((size_t) (0.1 * rate), 0.0f);
    x[1000] = 1.0f;
    rig.run (v, x);
    auto const peakAt = (size_t) (std::max_element (rig.left.begin(), rig.left.end()) - rig.left.begin());
    EXPECT_EQ (peakAt, 1000u + 144u + 960u);
    EXPECT_NEAR (rig.left[peakAt], std::cos (dsp::pi / 4), 1.0e-4f);
}

TEST (HarmonyVoice, PanBeyondRangeIsFullySided)
{
    double const rate = 48000;
    auto const x = harmonicTone (rate, 220, 0.5);
    for (float pan : { -1.5f, -1.0f, 1.0f, 1.5f })
    {
        VoiceRig rig (rate);
        HarmonyVoice v;
        v.pan = pan;
        plainVoice (v, rate, Engine::smartScale, 0.0f);
        v.pan = pan;
        v.state.pan = pan;
        rig.run (v, x);
        auto const l = rms (rig.left), r = rms (rig.right);
        if (pan < 0)
        {
            EXPECT_EQ (r, 0.0) << pan;
            EXPECT_GT (l, 0.05) << pan;
        }
        else
        {
            EXPECT_LT (toDb (l / r), -120.0) << pan;
            EXPECT_GT (r, 0.05) << pan;
        }
    }
}

TEST (HarmonyVoice, StereoEnginesAreLouderByOnePointFourOneAndSkipFormantShelves)
{
    // Studio Double detunes its left tap by +7 cents; a -7 cent voice detune puts that tap at
    // ratio 1, so its output is the input sine delayed. With transparent filters its level is
    // 1.41 x cos(pi/4) against the mono path's cos(pi/4) (Ensemble BBD, same ratio).
    double const rate = 48000;
    auto const x = sine (rate, 500, 1.0, 0.2);
    auto render = [&] (Engine e, float formant, float detune)
    {
        VoiceRig rig (rate);
        HarmonyVoice v;
        v.formant = formant;
        plainVoice (v, rate, e, 0.0f);
        v.detuneCents = detune;
        for (auto* f : { &v.tone.a, &v.tone.b, &v.tone.c })
            f->setIdentity();
        rig.run (v, x);
        return slice (rig.left, rate, 0.3, 1.0);
    };
    auto const stereo = std::abs (toneAt (render (Engine::studioDouble, 0, -7), rate, 500));
    auto const mono = std::abs (toneAt (render (Engine::ensembleBbd, 0, 0), rate, 500));
    EXPECT_NEAR (stereo / mono, 1.41, 0.01);
    EXPECT_NEAR (mono, 0.2 * std::cos (pi / 4), 0.002);

    // A formant setting changes a mono engine's sound (its shelves) but not a stereo engine's.
    EXPECT_EQ (render (Engine::studioDouble, 0, -7), render (Engine::studioDouble, 6, -7));
    auto const monoShelved = std::abs (toneAt (render (Engine::ensembleBbd, 6, 0), rate, 500));
    EXPECT_GT (std::abs (toDb (monoShelved / mono)), 1.0);
}

TEST (HarmonyVoice, SpectralChoirVoiceAddsNothingButFollowsItsInputs)
{
    double const rate = 44100;
    VoiceRig rig (rate);
    HarmonyVoice v;
    plainVoice (v, rate, Engine::spectralChoir, 0.0f);
    v.level = 0.8f;
    v.semitones = 7.0f;
    v.pan = -0.6f;
    v.glide = 0.0f;
    auto const x = harmonicTone (rate, 220, 0.5);
    rig.run (v, x);
    EXPECT_EQ (peakAbs (rig.left), 0.0);
    EXPECT_EQ (peakAbs (rig.right), 0.0);
    EXPECT_NEAR (v.state.ratio, std::exp2 (7.0f / 12.0f), 1.0e-4f);
    EXPECT_NEAR (v.state.level, 0.8f, 1.0e-3f);
    EXPECT_NEAR (v.state.pan, -0.6f, 1.0e-3f);
    EXPECT_EQ (v.state.meter, 0.0f);

    // Even switched off it keeps running so the choir can fade it: its level follows to 0.
    v.on = false;
    rig.run (v, x);
    EXPECT_LT (v.state.level, 1.0e-3f);
}

TEST (HarmonyVoice, PunchCardStepsItsGrainDelayByTwelveMs)
{
    // Ratio 1 on noise: in the middle of each 125 ms step the output correlates best with the
    // input at 3 ms + step x 12 ms + the grain's own 0..6 ms scatter.
    double const rate = 48000;
    VoiceRig rig (rate);
    HarmonyVoice v;
    plainVoice (v, rate, Engine::punchCard, 0.0f);
    for (auto* f : { &v.tone.a, &v.tone.b, &v.tone.c })
        f->setIdentity();
    v.settings.crushLevels = 0;
    auto const x = noise ((size_t) (1.3 * rate), 77, 0.3f);
    rig.run (v, x);
    auto const stepLen = 0.125 * rate;
    for (int k = 1; k < 9; ++k)
    {
        auto const from = (size_t) (k * stepLen + 0.045 * rate), to = (size_t) ((k + 1) * stepLen - 0.005 * rate);
        int bestLag = 0;
        double best = -1;
        for (int lag = 0; lag < (int) (0.05 * rate); ++lag)
        {
            double c = 0;
            for (size_t i = from; i < to; ++i)
                c += (double) rig.left[i] * x[i - (size_t) lag];
            if (c > best)
            {
                best = c;
                bestLag = lag;
            }
        }
        // The step index moves on once per 125 ms from 0 at the start.
        auto const step = k % 4;
        auto const ms = bestLag / rate * 1000.0 - 3.0 - 12.0 * step;
        EXPECT_GE (ms, -0.5) << "step window " << k;
        EXPECT_LE (ms, 6.5) << "step window " << k;
    }
}

TEST (HarmonyVoice, SameSeedsSameSound)
{
    double const rate = 44100;
    auto const x = harmonicTone (rate, 200, 1.0);
    auto render = [&] (int64_t pitchSeed)
    {
        VoiceRig rig (rate);
        HarmonyVoice v;
        plainVoice (v, rate, Engine::congregation, 4.0f, 2);
        v.humanize = 0.6f;
        v.seedWalks (pitchSeed, 99);
        rig.run (v, x);
        return rig.left;
    };
    EXPECT_EQ (render (5), render (5));
    EXPECT_NE (render (5), render (6));
}

TEST (HarmonyVoice, RingShiftClampsItsShiftAndHoldsItWithoutPitch)
{
    // An octave up on a 2 kHz lead asks for a 2 kHz shift; it is held at 900 Hz, and kept when the
    // lead loses its pitch.
    double const rate = 48000;
    VoiceRig rig (rate);
    rig.leadHz = 2000;
    HarmonyVoice v;
    plainVoice (v, rate, Engine::ringShift, 12.0f);
    auto const x = sine (rate, 2000, 4.0, 0.3);
    rig.run (v, x, 512, [&] (size_t start) { rig.leadHz = start < (size_t) (3 * rate) ? 2000.0f : 0.0f; });
    EXPECT_NEAR (std::get<FrequencyShifter> (v.shifter()).shiftHz, 900.0f, 0.5f);
    auto const before = strongestPartial (slice (rig.left, rate, 2.0, 3.0), rate, 2900);
    auto const after = strongestPartial (slice (rig.left, rate, 3.05, 4.0), rate, 2900);
    EXPECT_NEAR (before.hz, 2900, 1.0);
    EXPECT_NEAR (after.hz, 2900, 1.0);
}

TEST (HarmonyVoice, MeterFollowsTheOutputPeak)
{
    double const rate = 48000;
    VoiceRig rig (rate);
    rig.leadPeriod = (float) (rate / 220);
    HarmonyVoice v;
    plainVoice (v, rate, Engine::throatModel, 0.0f);
    auto const x = harmonicTone (rate, 220, 1.0);
    rig.run (v, x);
    auto const tailPeak = peakAbs (slice (rig.left, rate, 1.0 - 512 / rate, 1.0));
    EXPECT_NEAR (v.state.meter, tailPeak, 0.25 * tailPeak);
    EXPECT_GT (v.state.meter, 0.05f);
}
