// The signal path of one chunk (at most 512 samples), stage by stage, on the audio thread.
#include "processor/TavrinProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using H = tvr::ParamHandles;

constexpr float panWidthFor (int stereoMode) noexcept
{
    return stereoMode == 1 ? 0.55f : (stereoMode == 2 ? 0.35f : 1.0f);
}
} // namespace

float TavrinProcessor::stackLatencyMs() const
{
    return tvr::latencyMsFor (currentEngine);
}

void TavrinProcessor::prepareEngine()
{
    auto const size = (size_t) maxChunk;
    for (auto* b : { &leadBuffer, &voiceBusL, &voiceBusR, &hilbertRe, &hilbertIm, &showSendL, &showSendR })
        b->assign (size, 0.0f);

    leadHistory.prepareForRate (sampleRate);
    hilbert.reset();
    inputGain.prepare (sampleRate);

    lastSeed = -1;
    voiceInterval.fill (0.0f);
    lastSemiParam.fill (0.0f);
    leadMidi = -1.0f;
    leadHz = leadPeriod = leadHoldSecs = 0.0f;
    latencyWasOn = ! zeroLatency.load();
}

void TavrinProcessor::processChunk (float const* const* in, float* const* out, int numIn, int numOut, int n)
{
    auto& P = *params;
    auto* lead = leadBuffer.data();

    // 1. Mono lead: a stereo input is averaged.
    for (int i = 0; i < n; ++i)
        lead[i] = numIn >= 2 ? (in[0][i] + in[1][i]) * 0.5f : in[0][i];

    // 2. Seeding: the same "Humanize Seed" gives the same drift every time.
    auto const seed = H::getInt (P.seed);
    if (seed != lastSeed)
    {
        lastSeed = seed;
        for (int k = 0; k < tvr::numVoices; ++k)
            voices[(size_t) k].seedWalks ((juce::int64) seed * 7919 + k * 77 + 1000, (juce::int64) seed * 104729 + k * 131 + 2000);
    }

    // 3. Input trim and auto-gain.
    tvr::EngineTelemetry::put (telemetry.inGainDb, inputGain.process (lead, n, H::get (P.trim), H::getBool (P.autoGain)));

    // 4-6. Soundcheck, pitch analysis and chroma run here once their stages are in place.

    // 7. Lead hold: voices keep their last note for 0.25 s after the lead stops.
    bool const voiced = leadHz > 0.0f;
    if (! voiced)
    {
        leadHoldSecs -= (float) (n / sampleRate);
        leadPeriod = leadHz = 0.0f;
        if (leadHoldSecs <= 0.0f)
            leadMidi = -1.0f;
    }

    // 8. Key and scale in force.
    auto const root = H::getInt (P.key);
    auto const scaleIndex = std::clamp (H::getInt (P.scale), 0, 4);
    juce::ignoreUnused (root, scaleIndex);

    // 9-10. Showstopper envelope and Encore: every switched-on voice is lit until those stages land.
    std::array<bool, 6> lit {};
    for (int k = 0; k < tvr::numVoices; ++k)
        lit[(size_t) k] = H::getBool (P.voice[(size_t) k].on);

    // 11. Voice inputs.
    auto const wear = H::get (P.wear);
    auto const hum = std::clamp (H::get (P.humanize) + 0.5f * wear, 0.0f, 1.0f);
    auto const glide = std::clamp (H::get (P.glide) + 0.3f * wear, 0.0f, 1.0f);
    auto const outro = H::getInt (P.encore) == 3;
    auto const spread = std::clamp (H::get (P.spread) + (outro ? 0.15f : 0.0f), 0.0f, 1.0f);
    auto const panWidth = panWidthFor (H::getInt (P.stereo));
    int audible = 0;
    for (int k = 0; k < tvr::numVoices; ++k)
    {
        auto const& vp = P.voice[(size_t) k];
        auto& v = voices[(size_t) k];
        auto const p = (float) H::getInt (vp.semi);
        voiceInterval[(size_t) k] = p;
        lastSemiParam[(size_t) k] = p;

        tvr::VoiceInputs x;
        x.on = lit[(size_t) k];
        x.semitones = voiceInterval[(size_t) k];
        x.level = (lit[(size_t) k] ? H::get (vp.level) : 0.0f) * (1.0f - 0.2f * wear);
        x.pan = std::clamp (H::get (vp.pan) * spread * 1.4f * panWidth, -1.0f, 1.0f);
        x.detuneCents = H::get (vp.detune);
        x.formant = H::get (vp.formant);
        x.humanize = hum;
        x.glide = glide;
        x.wearDelayMs = (0.4f + 0.6f * (float) k / 5.0f) * 26.0f * wear;
        x.delayMs = H::get (vp.delay);
        x.wearCents = -14.0f * wear;
        v.setInputs (x);

        auto const isAudible = x.level > 0.001f && x.on;
        audible += isAudible ? 1 : 0;
        tvr::EngineTelemetry::put (telemetry.voiceActive[(size_t) k], isAudible);
        tvr::EngineTelemetry::put (telemetry.voiceNote[(size_t) k],
                                   isAudible && leadMidi > 0.0f ? (int) std::lround (x.semitones + leadMidi) : -1);
    }

    // 12. Noise switch.
    auto const noiseOn = H::getBool (P.noise);
    for (auto& v : voices)
        v.crushOn = noiseOn;

    // 13. Lead history, then a clean voice bus.
    tvr::HarmonyVoice::Context ctx;
    ctx.blockStart = leadHistory.writePos;
    leadHistory.append (lead, n);
    std::fill_n (voiceBusL.data(), n, 0.0f);
    std::fill_n (voiceBusR.data(), n, 0.0f);

    // 14. Analytic lead for the two frequency shifters only.
    if (currentEngine == 0 || currentEngine == 18)
        hilbert.process (lead, hilbertRe.data(), hilbertIm.data(), n);

    // 15. The six voices add into the bus.
    ctx.history = &leadHistory;
    ctx.hilbertRe = hilbertRe.data();
    ctx.hilbertIm = hilbertIm.data();
    ctx.leadHz = leadHz;
    ctx.leadPeriod = leadPeriod;
    for (auto& v : voices)
        v.process (ctx, voiceBusL.data(), voiceBusR.data(), n);

    // 16-23. Spectral choir, octave doublers, the engine's bus effect, tape transport, crowd,
    // drive and tone, room and Showstopper reverbs run here once their stages are in place.

    // 24. Final mix: voice bus and dry lead.
    auto const voiceBusGain = std::pow (H::get (P.mix), 1.12f) * tvr::trimFor (currentEngine) * 1.25f
                              / std::pow ((float) std::max (1, audible), 0.38f);
    auto const leadLevel = H::get (P.lead);
    float leadPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        leadPeak = std::max (leadPeak, std::abs (lead[i]));
        auto const dryL = in[0][i];
        auto const dryR = numIn >= 2 ? in[1][i] : dryL;
        auto const l = dryL * leadLevel + voiceBusL[(size_t) i] * voiceBusGain;
        auto const r = dryR * leadLevel + voiceBusR[(size_t) i] * voiceBusGain;
        if (numOut >= 2)
        {
            out[0][i] = l;
            out[1][i] = r;
        }
        else
        {
            out[0][i] = 0.5f * (l + r);
        }
    }

    // 25-27. Latency switch, tape colour and the output limiter run here once in place.

    // 28. Telemetry.
    tvr::EngineTelemetry::put (telemetry.leadMeter, std::max (0.9f * telemetry.leadMeter.load(), leadPeak));
    tvr::EngineTelemetry::put (telemetry.leadMidiOut, leadMidi);
    for (int k = 0; k < tvr::numVoices; ++k)
        tvr::EngineTelemetry::put (telemetry.voiceMeter[(size_t) k], std::clamp (2.0f * voiceBusGain * voices[(size_t) k].meter, 0.0f, 1.0f));
    tvr::EngineTelemetry::put (telemetry.bpm, (float) hostBpm);
    tvr::EngineTelemetry::put (telemetry.latencyMs, 8.0f * H::get (P.humanize) + stackLatencyMs());
    for (int k = 0; k < tvr::numVoices; ++k)
    {
        auto const& v = voices[(size_t) k];
        tvr::EngineTelemetry::put (telemetry.voiceGliding[(size_t) k],
                                   v.curLevel > 0.01f && std::abs (v.semitones - v.curSemitones) > 0.08f);
    }
    tvr::EngineTelemetry::put (telemetry.playing, hostPlaying);
}
