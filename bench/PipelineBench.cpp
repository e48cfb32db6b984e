// Whole-plug-in cost: one second of 48 kHz stereo input through processBlock, per engine, reported
// as percent of one core. Two settings: preset 2 as it stands (six voices on), and every show stage
// busy (Showstopper on with its doubles and reverb, Outro with the "8VA" ceiling, the largest crowd,
// Air, Wear & Tear, Analogue Noise and Key Mode Auto so the chroma analyser runs).
#include "processor/TavrinProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<char const*, float>>;

void wholePlugin (benchmark::State& state, Settings const& settings)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    TavrinProcessor p;
    auto set = [&] (char const* ident, float v)
    {
        auto* prm = p.parameters().getParameter (ident);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    };
    set ("engine", (float) state.range (0));
    for (auto const& [ident, v] : settings)
        set (ident, v);
    p.prepareToPlay (rate, block);

    // A sung-ish lead: a stepping harmonic tone with gaps, so tracking and gating both work.
    juce::AudioBuffer<float> second (2, (int) rate);
    for (int i = 0; i < second.getNumSamples(); ++i)
    {
        auto const t = i / rate;
        auto const hz = 220.0 * std::pow (2.0, std::floor (t * 4.0) / 12.0);
        auto const gate = std::fmod (t, 0.5) < 0.42 ? 1.0 : 0.0;
        auto const v = (float) (0.25 * gate * (std::sin (2 * M_PI * hz * t) + 0.4 * std::sin (4 * M_PI * hz * t)));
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
    // Seconds of CPU per second of audio, as a percentage of one core.
    state.counters["core%"] = benchmark::Counter ((double) state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void presetTwo (benchmark::State& state) { wholePlugin (state, {}); }

void everyShowStage (benchmark::State& state)
{
    wholePlugin (state, { { "show", 1.0f }, { "encore", 3.0f }, { "ceiling", 2.0f }, { "crowd", 36.0f }, { "air", 0.6f },
                          { "wear", 0.5f }, { "noise", 1.0f }, { "keymode", 1.0f } });
}
} // namespace

BENCHMARK (presetTwo)->Name ("wholePlugin")->DenseRange (0, tvr::numEngines - 1)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (everyShowStage)->Name ("wholePluginEveryShowStage")->DenseRange (0, tvr::numEngines - 1)->Unit (benchmark::kMillisecond)->MinTime (0.5);
