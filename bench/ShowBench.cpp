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
#include "engine/SpectralChoir.h"
#include "processor/TavrinProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 512;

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

void coreShare (benchmark::State& state)
{
    // Inverted rate of (chunk seconds / 100): elapsed / (iterations x chunk seconds) x 100.
    state.counters["core%"] = benchmark::Counter (chunk / rate / 100.0,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Bus
{
    std::vector<float> lead = leadSignal (1 << 16);
    std::vector<float> l = std::vector<float> (chunk), r = std::vector<float> (chunk);
    size_t pos = 0;
    float const* next()
    {
        pos = (pos + chunk) & ((1 << 16) - 1);
        for (int i = 0; i < chunk; ++i)
            l[(size_t) i] = r[(size_t) i] = 0.5f * lead[pos + (size_t) i];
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
    int hopPhase = 0;
    for (auto _ : state)
    {
        auto const* x = bus.next();
        // One pitch analysis every 432 samples at 48 kHz.
        for (hopPhase += chunk; hopPhase >= 432; hopPhase -= 432)
            kd.hop (0.009f, true, 0.9f, 0.1f, 57.3f);
        chroma.process (x, chunk, [&] (tvr::dsp::Chroma const& c)
                        { kd.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });
        benchmark::DoNotOptimize (kd.lockedRoot);
    }
    coreShare (state);
}
BENCHMARK (BM_ChromaAndKeyDetector);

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
        auto const start = history.writePos;
        for (int i = 0; i < chunk; ++i)
            history.push (x[i]);
        s.updateEnvelope (true, chunk, 120, 4, 4);
        s.addDoubles (history, start, 2, 3, bus.l.data(), bus.r.data(), chunk);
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
    choir.noise = state.range (0) != 0;
    float const ratios[6] = { 2.0f, 1.5f, 1.26f, 1.0f, 0.75f, 0.5f };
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

// The whole plug-in per engine with every show stage busy: Showstopper on (full stack, octave
// doubles, big reverb), Outro with the "8VA" ceiling, the largest crowd, Air, Wear & Tear,
// Analogue Noise, and Key Mode Auto so the chroma analyser runs. One second of 48 kHz stereo
// per iteration, reported as percent of one core like the pipeline benchmark.
static void BM_WholePluginShowstopper (benchmark::State& state)
{
    auto const engine = (int) state.range (0);
    constexpr int block = 512;
    TavrinProcessor p;
    auto set = [&] (char const* id, float v)
    {
        auto* prm = p.apvts.getParameter (id);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    };
    set ("engine", (float) engine);
    set ("show", 1.0f);
    set ("encore", 3.0f);
    set ("ceiling", 2.0f);
    set ("crowd", 36.0f);
    set ("air", 0.6f);
    set ("wear", 0.5f);
    set ("noise", 1.0f);
    set ("keymode", 1.0f);
    p.prepareToPlay (rate, block);

    juce::AudioBuffer<float> second (2, (int) rate);
    for (int i = 0; i < second.getNumSamples(); ++i)
    {
        auto const t = i / rate;
        auto const hz = 220.0 * std::pow (2.0, std::floor (t * 4.0) / 12.0);
        auto const gate = std::fmod (t, 0.5) < 0.42 ? 1.0 : 0.0;
        auto const v = (float) (0.25 * gate * (std::sin (2 * juce::MathConstants<double>::pi * hz * t)
                                               + 0.4 * std::sin (4 * juce::MathConstants<double>::pi * hz * t)));
        second.setSample (0, i, v);
        second.setSample (1, i, v);
    }
    juce::AudioBuffer<float> work (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int off = 0; off < second.getNumSamples(); off += block)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, second, c, off, block);
            p.processBlock (work, midi);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.counters["core%"] = benchmark::Counter ((double) state.iterations() / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_WholePluginShowstopper)->DenseRange (0, 21)->Unit (benchmark::kMillisecond)->MinTime (0.5);
