// Whole-plug-in cost: one second of 48 kHz stereo input through processBlock, per engine, with
// preset 2's settings (six voices on). Reported as percent of one core.
#include "processor/TavrinProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
void wholePlugin (benchmark::State& state)
{
    auto const engine = (int) state.range (0);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    TavrinProcessor p;
    auto* e = p.apvts.getParameter ("engine");
    e->setValueNotifyingHost (e->convertTo0to1 ((float) engine));
    p.prepareToPlay (rate, block);

    // A sung-ish lead: a gliding harmonic tone with gaps, so tracking and gating both work.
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
} // namespace

BENCHMARK (wholePlugin)->DenseRange (0, 21)->Unit (benchmark::kMillisecond)->MinTime (1.0);
