#pragma once
// Drives HarmonyVoice objects the way the chunk pipeline does: append the chunk to the lead
// history, fill the analytic pair, build the context and let every voice add into the bus.

#include "voice/HarmonyVoice.h"
#include "VoiceTestSupport.h"

#include <functional>

namespace tvr::test
{
struct VoiceRig
{
    explicit VoiceRig (double r) : rate (r) { history.prepareForRate (r); }

    double rate;
    dsp::History history;
    HilbertPair hilbert;
    float leadHz = 0, leadPeriod = 0;
    std::vector<float> re = std::vector<float> (512), im = std::vector<float> (512);
    std::vector<float> left, right;

    // Runs input through the voices in chunks; beforeChunk (chunk start sample) may change inputs.
    void run (std::vector<HarmonyVoice*> const& voices, std::vector<float> const& input, int chunk = 512,
              std::function<void (size_t)> const& beforeChunk = {})
    {
        left.assign (input.size(), 0.0f);
        right.assign (input.size(), 0.0f);
        for (size_t start = 0; start < input.size(); start += (size_t) chunk)
        {
            auto const n = (int) std::min<size_t> ((size_t) chunk, input.size() - start);
            if (beforeChunk)
                beforeChunk (start);
            HarmonyVoice::Context ctx;
            ctx.blockStart = history.writePos;
            history.append (input.data() + start, n);
            hilbert.process (input.data() + start, re.data(), im.data(), n);
            ctx.history = &history;
            ctx.hilbertRe = re.data();
            ctx.hilbertIm = im.data();
            ctx.leadHz = leadHz;
            ctx.leadPeriod = leadPeriod;
            for (auto* v : voices)
                v->process (ctx, left.data() + start, right.data() + start, n);
        }
    }
    void run (HarmonyVoice& v, std::vector<float> const& input, int chunk = 512, std::function<void (size_t)> const& beforeChunk = {})
    {
        run (std::vector<HarmonyVoice*> { &v }, input, chunk, beforeChunk);
    }
};

// A voice prepared at this rate on one engine, singing plainly: no drift, no delay, centre pan.
inline void plainVoice (HarmonyVoice& v, double rate, Engine e, float semitones, int index = 0)
{
    v.on = true;
    v.level = 1.0f;
    v.semitones = semitones;
    v.pan = 0.0f;
    v.humanize = 0.0f;
    v.glide = 0.3f;
    v.setEngine (e);
    v.prepare (rate, index);
}
} // namespace tvr::test
