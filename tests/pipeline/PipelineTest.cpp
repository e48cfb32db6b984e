/*
 * End-to-end tests that drive a TavrinProcessor only through its parameter tree and processBlock,
 * then read back telemetry and engine internals. Each test sets parameters first, then calls
 * prepareToPlay, then feeds audio. setParam takes values in each parameter's own units. tone
 * builds a stereo harmonic test signal. render pushes a buffer through in blocks and returns the
 * processed copy. identical compares two renders sample for sample.
 */
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
// Converts the plain value through the parameter's own range, so callers pass units such as -6 dB
// of trim or an engine index rather than a 0..1 position.
void setParam (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

// A steady, voiced test tone with a few harmonics (a crude sung vowel).
juce::AudioBuffer<float> tone (double rate, int n, float hz = 220.0f, float amp = 0.3f)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        double const t = i / rate;
        // Partials of weight 1, 0.5 and 0.25 sum to at most 1.75, so dividing by 1.75 keeps the
        // peak at or below amp.
        auto const v = amp * (float) (std::sin (2 * M_PI * hz * t) + 0.5 * std::sin (4 * M_PI * hz * t)
                                      + 0.25 * std::sin (6 * M_PI * hz * t)) / 1.75f;
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

// `in` is taken by value, so the caller's buffer is left as it was and the returned copy holds the
// output. With a 9600-sample input the loop runs 18 full blocks and one of 384 samples.
juce::AudioBuffer<float> render (TavrinProcessor& p, juce::AudioBuffer<float> in, int block = 512)
{
    juce::MidiBuffer none;
    for (int off = 0; off < in.getNumSamples(); off += block)
    {
        auto const len = std::min (block, in.getNumSamples() - off);
        // The view points into `in`'s own channel data starting at off, so processBlock writes its
        // output straight into the copy that is returned.
        juce::AudioBuffer<float> view (in.getArrayOfWritePointers(), in.getNumChannels(), off, len);
        p.processBlock (view, none);
    }
    return in;
}

// Exact float equality with no tolerance. The loop bounds come from `a` alone, so `b` must be at
// least as large.
bool identical (juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

// An impulse of 0.8 on the right channel alone averages to (0 + 0.8) / 2 = 0.4 on a stereo input.
// On a mono input, channel 0 alone gives the full 0.8.
TEST (Pipeline, StereoLeadIsAveragedMonoUsesChannelZero)
{
    // Right channel only: the lead the engine hears is half as loud, which the lead meter shows.
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    for (int i = 0; i < 512; ++i)
        b.setSample (1, i, i == 100 ? 0.8f : 0.0f);
    juce::MidiBuffer none;
    p.processBlock (b, none);
    EXPECT_NEAR (p.telemetry().leadMeter.load(), 0.4f, 1e-6);

    TavrinProcessor mono;
    auto layout = mono.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    // The mono-in, stereo-out layout must be accepted before prepareToPlay, or the rest of the
    // check means nothing.
    ASSERT_TRUE (mono.setBusesLayout (layout));
    mono.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> m (2, 512);
    m.clear();
    m.setSample (0, 100, 0.8f);
    m.setSample (1, 200, 0.9f); // whatever sits in the unused second channel is ignored
    mono.processBlock (m, none);
    EXPECT_NEAR (mono.telemetry().leadMeter.load(), 0.8f, 1e-6);
}

TEST (Pipeline, SameSeedRendersTheSameDrift)
{
    // Two instances whose generators were seeded randomly at construction render identically.
    // Tape hiss is meant to differ from run to run, so the noise switch is off here.
    auto const in = tone (48000, 48000);
    TavrinProcessor a, b;
    for (auto* p : { &a, &b })
    {
        setParam (*p, "noise", 0.0f);
        setParam (*p, "humanize", 1.0f);
        setParam (*p, "seed", 7);
        p->prepareToPlay (48000, 512);
    }
    EXPECT_TRUE (identical (render (a, in), render (b, in)));

    TavrinProcessor c;
    setParam (c, "noise", 0.0f);
    setParam (c, "humanize", 1.0f);
    setParam (c, "seed", 8);
    c.prepareToPlay (48000, 512);
    EXPECT_FALSE (identical (render (a, in), render (c, in)));
}

// Seeds follow seed × 7919 + k × 77 + 1000 and seed × 104729 + k × 131 + 2000. For seed 1 and
// voice 0 that is 8919 and 106729. Going 1, 2, 1 checks that returning to a seed restarts the
// sequence.
TEST (Pipeline, SeedChangesRestartTheDriftSequences)
{
    // With every voice silent no random number is drawn, so the generators show their fresh seeds.
    TavrinProcessor p;
    for (int k = 0; k < 6; ++k)
        setParam (p, tvr::vid (k, "level"), 0.0f);
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> silence (2, 512);
    for (int seed : { 1, 2, 1 })
    {
        setParam (p, "seed", (float) seed);
        silence.clear();
        render (p, silence);
        for (int k = 0; k < 6; ++k)
        {
            auto const seeds = p.engine().voice (k).driftSeeds();
            EXPECT_EQ (seeds[0], (int64_t) seed * 7919 + k * 77 + 1000);
            EXPECT_EQ (seeds[1], (int64_t) seed * 104729 + k * 131 + 2000);
        }
    }
}

// Engines 0 and 18 must write the analytic-signal buffers during a render, while 6 and 7 must
// leave the first maxChunk samples of both at zero.
TEST (Pipeline, HilbertBuffersOnlyForTheFrequencyShifters)
{
    struct Case { int engine; bool written; };
    for (auto c : { Case { 0, true }, Case { 18, true }, Case { 6, false }, Case { 7, false } })
    {
        TavrinProcessor p;
        setParam (p, "engine", (float) c.engine);
        p.prepareToPlay (44100, 512); // clears the pair's buffers
        render (p, tone (44100, 2048));
        auto const* re = p.engine().analyticReal();
        auto const* im = p.engine().analyticImaginary();
        auto const n = tvr::HarmonyEngine::maxChunk;
        auto const untouched = std::all_of (re, re + n, [] (float v) { return v == 0.0f; })
                               && std::all_of (im, im + n, [] (float v) { return v == 0.0f; });
        EXPECT_EQ (! untouched, c.written) << "engine " << c.engine;
    }
}

// At 44.1 kHz: engine 7 at humanize 0.25 gives 2 + 13 = 15 ms. Engine 12 gives 2 + 32.5. Engine 9
// at humanize 0 gives 38. Engine 0 at humanize 1 gives 8 + 4 = 12.
TEST (Pipeline, PublishedStackLatency)
{
    struct Case { int engine; float humanize; float ms; };
    // 8 ms x humanize plus the engine's heard delay.
    for (auto c : { Case { 7, 0.25f, 15.0f }, Case { 12, 0.25f, 34.5f }, Case { 9, 0.0f, 38.0f }, Case { 0, 1.0f, 12.0f } })
    {
        TavrinProcessor p;
        setParam (p, "engine", (float) c.engine);
        setParam (p, "humanize", c.humanize);
        p.prepareToPlay (44100, 512);
        render (p, tone (44100, 512));
        EXPECT_NEAR (p.telemetry().latencyMs.load(), c.ms, 1e-4) << "engine " << c.engine;
    }
}

TEST (Pipeline, InputGainIsPublished)
{
    TavrinProcessor p;
    setParam (p, "trim", -6.0f);
    p.prepareToPlay (48000, 512);
    render (p, tone (48000, 1024));
    EXPECT_NEAR (p.telemetry().inGainDb.load(), -6.0f, 1e-5);
}

TEST (Pipeline, NonFiniteInputIsSilencedAndOutputRecoversAtOnce)
{
    for (int engine : { 0, 6, 7, 9, 11, 15 })
    {
        TavrinProcessor p;
        setParam (p, "engine", (float) engine);
        p.prepareToPlay (48000, 512);
        // 9600 samples (0.2 s) of clean tone first, so every engine is running when the bad
        // samples arrive.
        render (p, tone (48000, 9600));

        auto burst = tone (48000, 2048);
        for (int i = 300; i < 700; ++i)
            for (int c = 0; c < 2; ++c)
                burst.setSample (c, i, (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                                    : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity()));
        auto const out = render (p, burst);
        // 24000 samples (0.5 s). The RMS check reads its second half, samples 12000 to 23999.
        auto const after = render (p, tone (48000, 24000));
        for (auto const* b : { &out, &after })
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b->getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (b->getSample (c, i))) << "engine " << engine << " sample " << i;
        // The harmony keeps sounding after the burst: the stack is not left silent.
        EXPECT_GT (after.getRMSLevel (0, 12000, 12000), 0.01f) << "engine " << engine;
    }
}

// 220 Hz is MIDI 57. In A major, +4 gives 61 and +7 gives 64. The loop stops once voice 2 drops
// its note, or after 100 chunks (about 1.07 s).
TEST (Pipeline, VoicesHoldTheirNotesForAQuarterSecondAfterTheLeadStops)
{
    // 220 Hz (MIDI 57) then silence, in 512-sample chunks at 48 kHz (10.67 ms each).
    constexpr double rate = 48000.0;
    TavrinProcessor p;
    setParam (p, "keymode", 0.0f);
    setParam (p, "key", 9.0f); // A major: 57 + 4 and 57 + 7 are in the key, nothing bends
    p.prepareToPlay (rate, 512);
    render (p, tone (rate, 48000));
    ASSERT_NEAR (p.telemetry().leadMidiOut.load(), 57.0f, 0.1f);
    EXPECT_EQ (p.telemetry().voiceNote[2].load(), 61); // BEV at +4
    EXPECT_EQ (p.telemetry().voiceNote[1].load(), 64); // RONNIE at +7
    EXPECT_GT (p.engine().lead().hz, 200.0f);

    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer none;
    int chunks = 0;
    bool periodDroppedAtFirstUnvoicedChunk = false;
    while (p.telemetry().voiceNote[2].load() != -1 && chunks < 100)
    {
        silence.clear();
        p.processBlock (silence, none);
        ++chunks;
        auto const lead = p.engine().lead();
        // The flag marks a chunk where the tracker has cleared hz and period while the held MIDI
        // note is still positive.
        if (! p.engine().leadVoiced() && lead.hz == 0.0f && lead.period == 0.0f && lead.midi > 0.0f)
            periodDroppedAtFirstUnvoicedChunk = true;
    }
    EXPECT_TRUE (periodDroppedAtFirstUnvoicedChunk) << "the period disappears while the note is still held";
    // The tracker notices the silence within its analysis window (about 40 ms), then 0.25 s of hold.
    auto const heldSecs = chunks * 512 / rate;
    // At 512 samples per chunk, 0.25 s to 0.31 s is 24 to 29 chunks of silence.
    EXPECT_GE (heldSecs, 0.25);
    EXPECT_LE (heldSecs, 0.25 + 0.06);
    EXPECT_EQ (p.telemetry().leadMidiOut.load(), -1.0f);
}
