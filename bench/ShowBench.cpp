// Per-chunk cost of the show, key and bus blocks at 48 kHz, 512-sample chunks. The "core%"
// counter is the share of one core (in percent) the block needs to keep up with real time;
// Google Benchmark prints inverted rates with a seconds suffix, so "0.42s" reads as 0.42 %.

#include "engine/Chroma.h"
#include "engine/Crowd.h"
#include "engine/Ensemble.h"
#include "engine/HallShift.h"
#include "engine/KeyDetector.h"
#include "engine/RoomReverb.h"
#include "engine/Showstopper.h"
#include "engine/Soundcheck.h"
#include "engine/ChoirVocoder.h"

#include <juce_core/juce_core.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
// Every prepare call and the core% counter use these two values; one chunk lasts 512 / 48000 s,
// about 10.67 ms of audio.
constexpr double rate = 48000.0;
constexpr int chunk = 512;

// Builds n samples of a lead whose fundamental glides between 190 and 250 Hz, with a second
// harmonic at a third of its level and a little noise. The phase is accumulated, so the glide has
// no jumps. The fixed seed gives every run the same input.
std::vector<float> leadSignal (size_t n)
{
    juce::Random rng (1);
    std::vector<float> x (n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        phase += 2 * juce::MathConstants<double>::pi * (220 + 30 * std::sin ((double) i / 20000)) / rate;
        x[i] = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (2 * phase)) + 0.01f * rng.nextFloat();
    }
    return x;
}

// Worked example: one iteration taking 44.8 µs gives 44.8 µs / 10.67 ms × 100 = 0.42, which Google
// Benchmark prints as 0.42s.
void coreShare (benchmark::State& state)
{
    // Inverted rate of (chunk seconds / 100): elapsed / (iterations x chunk seconds) x 100.
    state.counters["core%"] = benchmark::Counter (chunk / rate / 100.0,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Feeds each benchmark a moving 512-sample window of a 65,536-sample lead loop. 65,536 is a
// multiple of 512, so pos is always a multiple of 512 and never above 65,024. The window therefore
// never runs past the end of the loop.
struct Bus
{
    std::vector<float> lead = leadSignal (1 << 16);
    std::vector<float> l = std::vector<float> (chunk), r = std::vector<float> (chunk);
    size_t pos = 0;
    float const* next()
    {
        // pos advances before the copy, so the first call reads from sample 512, not 0. The mask
        // wraps 65,536 back to 0.
        pos = (pos + chunk) & ((1 << 16) - 1);
        // The stereo bus gets the window at half level and is rewritten on every call. Blocks that
        // process l and r in place therefore always start from fresh input.
        for (int i = 0; i < chunk; ++i)
            l[(size_t) i] = r[(size_t) i] = 0.5f * lead[pos + (size_t) i];
        // The returned pointer is the same window at full level, read straight from lead. It stays
        // valid as long as the Bus lives.
        return lead.data() + pos;
    }
};
} // namespace

static void BM_ChromaAndKeyDetector (benchmark::State& state)
{
    tvr::dsp::Chroma chroma;
    chroma.prepare (rate);
    tvr::dsp::KeyDetector kd;
    Bus bus;
    // Carries leftover samples from chunk to chunk. The first chunk makes one hop and leaves 80;
    // the next reaches 592, makes one hop and leaves 160. 27 chunks (13,824 samples) make exactly
    // 32 hops, one or two per chunk.
    int hopPhase = 0;
    for (auto _ : state)
    {
        auto const* x = bus.next();
        // One pitch analysis every 432 samples at 48 kHz.
        for (hopPhase += chunk; hopPhase >= 432; hopPhase -= 432)
            kd.hop (0.009f, true, 0.9f, 0.1f, 57.3f);
        // The lambda runs once for each chroma frame completed in this chunk. It feeds that frame
        // to the same KeyDetector that receives the hops above.
        chroma.process (x, chunk, [&] (tvr::dsp::Chroma const& c)
                        { kd.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });
        benchmark::DoNotOptimize (kd.lockedRoot);
    }
    coreShare (state);
}
BENCHMARK (BM_ChromaAndKeyDetector);

// Runs the same hop schedule without Chroma, so subtracting this figure from the previous one
// leaves the cost of chroma and its frames.
static void BM_KeyDetectorVoicePathOnly (benchmark::State& state)
{
    tvr::dsp::KeyDetector kd;
    int hopPhase = 0;
    for (auto _ : state)
    {
        for (hopPhase += chunk; hopPhase >= 432; hopPhase -= 432)
            kd.hop (0.009f, true, 0.9f, 0.1f, 57.3f);
        benchmark::DoNotOptimize (kd.lockedRoot);
    }
    coreShare (state);
}
BENCHMARK (BM_KeyDetectorVoicePathOnly);

static void BM_SoundcheckRecordAndPublish (benchmark::State& state)
{
    tvr::dsp::Soundcheck sc;
    sc.prepare (rate);
    Bus bus;
    tvr::dsp::Soundcheck::Transport t;
    tvr::dsp::Soundcheck::Telemetry tel;
    for (auto _ : state)
    {
        bus.next();
        sc.process (bus.l.data(), chunk, t, false, 0);
        // One pitch and one publish per chunk, so the publish cost is part of every iteration.
        sc.addPitch (57.2f);
        sc.publish (tel);
        benchmark::DoNotOptimize (tel.levels[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_SoundcheckRecordAndPublish);

static void BM_ShowstopperOn (benchmark::State& state)
{
    tvr::dsp::Showstopper s;
    s.prepare (rate);
    tvr::dsp::History history;
    history.prepare ((int) rate);
    Bus bus;
    for (auto _ : state)
    {
        auto const* x = bus.next();
        // The position is taken before the pushes, so addDoubles reads exactly this chunk's
        // samples.
        auto const start = history.writePos;
        for (int i = 0; i < chunk; ++i)
            history.push (x[i]);
        s.updateEnvelope (true, chunk, 120, 4, 4);
        s.addDoubles (history, start, 2, 3, bus.l.data(), bus.r.data(), chunk);
        // The reverb runs on l and r after the doubles have been added into them.
        s.processReverb (bus.l.data(), bus.r.data(), chunk);
        benchmark::DoNotOptimize (bus.l[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_ShowstopperOn);

static void BM_CrowdFull (benchmark::State& state)
{
    tvr::dsp::Crowd crowd;
    crowd.prepare (rate);
    crowd.reseed (4242);
    Bus bus;
    for (auto _ : state)
    {
        bus.next();
        crowd.process (bus.l.data(), bus.r.data(), chunk, 36.0f, 0);
        benchmark::DoNotOptimize (bus.l[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_CrowdFull);

static void BM_HallShift (benchmark::State& state)
{
    tvr::dsp::HallShift hall;
    hall.prepare (rate);
    hall.setDecay (1.5f);
    Bus bus;
    for (auto _ : state)
    {
        bus.next();
        hall.process (bus.l.data(), bus.r.data(), chunk);
        benchmark::DoNotOptimize (bus.l[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_HallShift);

static void BM_Ensemble (benchmark::State& state)
{
    tvr::dsp::Ensemble ens;
    ens.prepare (rate);
    ens.hiss = true;
    Bus bus;
    for (auto _ : state)
    {
        bus.next();
        ens.process (bus.l.data(), bus.r.data(), chunk);
        benchmark::DoNotOptimize (bus.l[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_Ensemble);

static void BM_RoomReverb (benchmark::State& state)
{
    tvr::dsp::RoomReverb room;
    room.prepare (rate);
    Bus bus;
    for (auto _ : state)
    {
        bus.next();
        room.process (bus.l.data(), bus.r.data(), chunk, 0.4f, 0);
        benchmark::DoNotOptimize (bus.l[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_RoomReverb);

static void BM_SpectralChoirSixVoices (benchmark::State& state)
{
    tvr::dsp::SpectralChoir choir;
    choir.prepare (rate);
    // range(0) comes from the Arg(0) and Arg(1) registrations below.
    choir.noise = state.range (0) != 0;
    float const ratios[6] = { 2.0f, 1.5f, 1.26f, 1.0f, 0.75f, 0.5f };
    // The last argument steps by 0.4 across the six voices: -1.0, -0.6, -0.2, 0.2, 0.6, 1.0.
    for (int k = 0; k < 6; ++k)
        choir.setVoice (k, ratios[k], 0.7f, -1.0f + 0.4f * (float) k);
    Bus bus;
    for (auto _ : state)
    {
        auto const* x = bus.next();
        choir.process (x, bus.l.data(), bus.r.data(), chunk);
        benchmark::DoNotOptimize (bus.l[0]);
    }
    coreShare (state);
}
BENCHMARK (BM_SpectralChoirSixVoices)->Arg (0)->Arg (1); // Analogue Noise off / on

