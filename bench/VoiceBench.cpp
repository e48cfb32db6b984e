// Cost of one harmony voice per output sample, per engine, at 48 kHz with humanize 0.25.
#include "voice/HarmonyVoice.h"

#include <juce_core/juce_core.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
void voicePerSample (benchmark::State& state)
{
    double const rate = 48000;
    auto const engine = tvr::engineFromIndex ((int) state.range (0));

    tvr::dsp::History history;
    history.prepareForRate (rate);
    std::vector<float> busL (512), busR (512);
    tvr::HarmonyVoice voice;
    voice.on = true;
    voice.level = 0.8f;
    voice.semitones = 7.0f;
    voice.humanize = 0.25f;
    voice.setEngine (engine);
    voice.prepare (rate, 0);

    // One second of a 220 Hz voiced lead (a whole number of periods) and its quadrature pair,
    // precomputed so the timed loop only appends and renders.
    std::vector<float> srcLead (48000), srcRe (48000), srcIm (48000);
    for (size_t i = 0; i < srcLead.size(); ++i)
    {
        auto const ph = 2.0 * 3.14159265358979 * 220.0 * (double) i / rate;
        srcLead[i] = srcRe[i] = (float) (0.3 * std::sin (ph) + 0.1 * std::sin (2 * ph) + 0.05 * std::sin (3 * ph));
        srcIm[i] = (float) (-0.3 * std::cos (ph) - 0.1 * std::cos (2 * ph) - 0.05 * std::cos (3 * ph));
    }
    size_t offset = 0;
    auto chunk = [&]
    {
        if (offset + 512 > srcLead.size())
            offset = 0;
        auto const start = history.writePos;
        history.append (srcLead.data() + offset, 512);
        tvr::HarmonyVoice::Context ctx { &history, start, srcRe.data() + offset, srcIm.data() + offset, 220.0f, (float) rate / 220.0f };
        offset += 512;
        voice.process (ctx, busL.data(), busR.data(), 512);
    };
    for (int c = 0; c < 200; ++c) // past the fade-in, history filled
        chunk();

    for (auto _ : state)
    {
        chunk();
        benchmark::DoNotOptimize (busL.data());
        benchmark::ClobberMemory();
    }
    // items_per_second counts voice-samples: ns per voice-sample = 1e9 / items_per_second.
    state.SetItemsProcessed (state.iterations() * 512);
    state.SetLabel (juce::String (tvr::engineIndex (engine)).toStdString());
}
} // namespace

BENCHMARK (voicePerSample)->DenseRange (0, tvr::numEngines - 1)->Unit (benchmark::kMicrosecond);
