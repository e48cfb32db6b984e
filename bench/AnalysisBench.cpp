// Cost of the lead analysis and the output stage for one second of 48 kHz audio, run in
// pipeline-sized chunks of 512. The "x_realtime" counter is seconds of audio per second of CPU;
// 100 / x_realtime is the share of one core in percent.

#include "engine/DriveTone.h"
#include "engine/FinalMix.h"
#include "engine/OutputLimiter.h"
#include "engine/PitchTracker.h"
#include "engine/TapeColour.h"
#include "engine/TapeTransport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Times the pitch tracker and the output stage on one fixed second of synthetic lead audio, fed in
// chunks of 512 as the pipeline would. leadSignal builds the input once per benchmark, outside the
// timed loop, and OutputBlocks prepares the five blocks at the benchmark rate. Each benchmark adds
// the x_realtime counter after its loop. The stage runs once per drive character, and a template
// times each block alone so the parts can be compared with the whole.
constexpr double rate = 48000.0;
constexpr int oneSecond = 48000;
constexpr int chunk = 512;

// A sung-like lead: a 196 Hz tone with vibrato and a few harmonics, breath noise and rests.
std::vector<float> leadSignal()
{
    std::vector<float> x (oneSecond);
    // A fixed seed gives the same breath noise on every run, so timings stay comparable.
    std::mt19937 gen (42);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    double phase = 0;
    for (int i = 0; i < oneSecond; ++i)
    {
        auto const t = i / rate;
        // Vibrato of ±0.3 semitone at 5.5 Hz: at its peak 196 × 2^(0.3/12) ≈ 199.4 Hz.
        auto const hz = 196.0 * std::pow (2.0, 0.3 / 12.0 * std::sin (2.0 * M_PI * 5.5 * t));
        // The phase is accumulated rather than computed as hz × t, so the changing frequency adds
        // no jumps to the waveform.
        phase += 2.0 * M_PI * hz / rate;
        // Sound for 0.4 s of every 0.5 s, then 0.1 s of near silence, so the unvoiced path is
        // timed too.
        auto const singing = std::fmod (t, 0.5) < 0.4 ? 1.0f : 0.0f;
        x[(size_t) i] = singing * (float) (0.3 * std::sin (phase) + 0.12 * std::sin (2 * phase) + 0.06 * std::sin (3 * phase))
                      + 0.002f * u (gen);
    }
    return x;
}

// The output stage's five blocks, prepared for the benchmark rate.
struct OutputBlocks
{
    tvr::dsp::TapeTransport transport;
    tvr::dsp::DriveTone drive;
    tvr::dsp::FinalMix mix;
    tvr::dsp::TapeColour colour;
    tvr::dsp::OutputLimiter limiter;

    OutputBlocks()
    {
        transport.prepare (rate);
        drive.prepare (rate);
        mix.prepare (rate);
        colour.prepare (rate);
        limiter.prepare (rate, true);
    }
};

void addRealtimeCounter (benchmark::State& state)
{
    // The value 1.0 is multiplied by the iteration count and divided by the run's time, so 200
    // one-second iterations in 0.5 s give 400, which is 0.25 % of a core.
    state.counters["x_realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void PitchTrackerOneSecond (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    auto const lead = leadSignal();
    tvr::dsp::PitchTracker tracker;
    tracker.prepare (rate);
    int voicedCount = 0;
    for (auto _ : state)
    {
        // 48000 / 512 = 93.75, so the last chunk holds only 384 samples; the inner bound stops
        // there.
        for (int o = 0; o < oneSecond; o += chunk)
            for (int i = o; i < o + chunk && i < oneSecond; ++i)
                if (tracker.process (lead[(size_t) i]))
                    voicedCount += tracker.voiced ? 1 : 0;
        // Keeps the voiced count live so the tracker's work cannot be dropped.
        benchmark::DoNotOptimize (voicedCount);
    }
    addRealtimeCounter (state);
}
BENCHMARK (PitchTrackerOneSecond)->Unit (benchmark::kMillisecond);

// The whole output stage in pipeline order: transport, drive and tone, final mix, tape colour,
// limiter. Argument: the drive character.
void OutputStageOneSecond (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    auto const character = (int) state.range (0);
    auto const lead = leadSignal();
    std::vector<float> busSourceL (oneSecond), busSourceR (oneSecond);
    for (int i = 0; i < oneSecond; ++i)
    {
        // Offsets of 300 and 700 samples, wrapping at the end, make each bus channel differ from
        // the lead and from the other.
        busSourceL[(size_t) i] = 0.5f * lead[(size_t) ((i + 300) % oneSecond)];
        busSourceR[(size_t) i] = 0.5f * lead[(size_t) ((i + 700) % oneSecond)];
    }

    OutputBlocks blocks;
    // References into the same prepared blocks, whose state carries on from one iteration to the
    // next.
    auto& [transport, drive, mix, colour, limiter] = blocks;

    std::vector<float> busL (chunk), busR (chunk), outL (chunk), outR (chunk);
    tvr::dsp::FinalMix::Settings settings;
    settings.voiceBusGain = 0.8f;
    settings.lead = 1.0f;
    settings.sGuard = 0.5f;
    settings.duck = 0.25f;

    for (auto _ : state)
    {
        for (int o = 0; o < oneSecond; o += chunk)
        {
            // n is 512 except for the last chunk of 384.
            auto const n = std::min (chunk, oneSecond - o);
            std::copy_n (busSourceL.data() + o, n, busL.data());
            std::copy_n (busSourceR.data() + o, n, busR.data());
            transport.process (busL.data(), busR.data(), n, 0.35f);
            drive.process (busL.data(), busR.data(), n, 0.3f, character, 0.62f, 0.1f);
            float* out[2] = { outL.data(), outR.data() };
            // The lead fills the lead input and two further inputs; the mix writes into outL and
            // outR, leaving the bus buffers as input only.
            mix.process (lead.data() + o, busL.data(), busR.data(), lead.data() + o, lead.data() + o, out, 2, n, settings);
            // Colour and limiter then work in place on the mix output.
            colour.process (out, 2, n, 0.35f, true);
            limiter.process (out, 2, n);
            benchmark::DoNotOptimize (outL.data());
        }
    }
    addRealtimeCounter (state);
}
BENCHMARK (OutputStageOneSecond)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// Each output block alone, to see where the stage's time goes.
template <int which>
void OutputBlockOneSecond (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    auto const lead = leadSignal();
    OutputBlocks blocks;
    auto& [transport, drive, mix, colour, limiter] = blocks;
    std::vector<float> l (chunk), r (chunk), outL (chunk), outR (chunk);

    for (auto _ : state)
    {
        for (int o = 0; o < oneSecond; o += chunk)
        {
            auto const n = std::min (chunk, oneSecond - o);
            std::copy_n (lead.data() + o, n, l.data());
            std::copy_n (lead.data() + o, n, r.data());
            // out points at the lead copies, so blocks 3 and 4 work in place on them, while the
            // mix alone writes to outL and outR; both are therefore kept live below.
            float* out[2] = { l.data(), r.data() };
            if constexpr (which == 0)
                transport.process (l.data(), r.data(), n, 0.35f);
            else if constexpr (which == 1)
                drive.process (l.data(), r.data(), n, 0.3f, 0, 0.62f, 0.1f);
            else if constexpr (which == 2)
            {
                float* mixOut[2] = { outL.data(), outR.data() };
                // Default settings, unlike the full stage's benchmark.
                mix.process (lead.data() + o, l.data(), r.data(), lead.data() + o, lead.data() + o, mixOut, 2, n, {});
            }
            else if constexpr (which == 3)
                colour.process (out, 2, n, 0.35f, true);
            else
                limiter.process (out, 2, n);
            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (outL.data());
        }
    }
    addRealtimeCounter (state);
}
BENCHMARK_TEMPLATE (OutputBlockOneSecond, 0)->Name ("TapeTransportOneSecond")->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (OutputBlockOneSecond, 1)->Name ("DriveToneValveOneSecond")->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (OutputBlockOneSecond, 2)->Name ("FinalMixOneSecond")->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (OutputBlockOneSecond, 3)->Name ("TapeColourOneSecond")->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (OutputBlockOneSecond, 4)->Name ("OutputLimiterOneSecond")->Unit (benchmark::kMillisecond);
} // namespace
