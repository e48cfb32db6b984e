// The signal path of one chunk (at most 512 samples), stage by stage, on the audio thread.
#include "TavrinProcessor.h"
#include "engine/ShowTelemetry.h"

#include <algorithm>
#include <cmath>

namespace
{
using H = tvr::ParamHandles;
using T = tvr::EngineTelemetry;

constexpr float panWidthFor (int stereoMode) noexcept
{
    return stereoMode == 1 ? 0.55f : (stereoMode == 2 ? 0.35f : 1.0f);
}
} // namespace

float TavrinProcessor::stackLatencyMs() const
{
    return tvr::engineRow (currentEngine).latencyMs;
}

void TavrinProcessor::prepareEngine()
{
    auto const size = (size_t) maxChunk;
    for (auto* b : { &leadBuffer, &pitchInput, &voiceBusL, &voiceBusR, &hilbertRe, &hilbertIm, &showSendL, &showSendR })
        b->assign (size, 0.0f);

    leadHistory.prepareForRate (sampleRate);
    hilbert.reset();
    inputGain.prepare (sampleRate);

    soundcheck.prepare (sampleRate);
    pitchTracker.prepare (sampleRate);
    keyDetector.reset();
    chroma.prepare (sampleRate);
    showstopper.prepare (sampleRate, maxChunk);
    spectralChoir.prepare (sampleRate);
    ensemble.prepare (sampleRate);
    hallShift.prepare (sampleRate);
    hallShift.setDecay (1.5f);
    crowd.prepare (sampleRate);
    crowd.reseed (4242);
    room.prepare (sampleRate);
    for (auto& b : busDcBlock)
        b.prepare (sampleRate);
    tapeTransport.prepare (sampleRate);
    driveTone.prepare (sampleRate);
    finalMix.prepare (sampleRate);
    tapeColour.prepare (sampleRate);
    limiter.prepare (sampleRate, ! zeroLatency.load());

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
    auto* busL = voiceBusL.data();
    auto* busR = voiceBusR.data();

    // 1. Mono lead: a stereo input is averaged.
    for (int i = 0; i < n; ++i)
        lead[i] = numIn >= 2 ? (in[0][i] + in[1][i]) * 0.5f : in[0][i];

    // 2. Seeding: the same "Humanize Seed" gives the same drift and crowd every time.
    auto const seed = H::getInt (P.seed);
    if (seed != lastSeed)
    {
        lastSeed = seed;
        for (int k = 0; k < tvr::numVoices; ++k)
            voices[(size_t) k].seedWalks ((int64_t) seed * 7919 + k * 77 + 1000, (int64_t) seed * 104729 + k * 131 + 2000);
        crowd.reseed (seed * 17 + 4242);
    }

    // 3. Input trim and auto-gain.
    T::put (telemetry.inGainDb, inputGain.process (lead, n, H::get (P.trim), H::getBool (P.autoGain)));

    // 4. Soundcheck: record the bar, and while looping the looped bar becomes the lead.
    tvr::dsp::Soundcheck::Transport transport { hostBpm, hostTimeSig[0], hostTimeSig[1], hostPlaying, hostPpq };
    auto const looping = soundcheck.process (lead, n, transport, H::getBool (P.loop), H::getInt (P.cue));

    // 5. Pitch analysis, feeding the key detector's voice path.
    keyDetector.keySource = std::clamp (H::getInt (P.keySrc), 0, 2);
    auto const hopSecs = (float) (pitchTracker.hop / pitchTracker.analysisRate);
    auto* filtered = pitchInput.data();
    pitchTracker.filter (lead, filtered, n);
    for (int i = 0; i < n; ++i)
    {
        if (! pitchTracker.processFiltered (filtered[i]))
            continue;
        auto const& t = pitchTracker;
        keyDetector.hop (hopSecs, t.voiced, t.confidence, t.rms, t.midi);
        if (t.voiced)
        {
            leadMidi = t.midi;
            leadHz = t.hz;
            leadPeriod = (float) (sampleRate / t.hz);
            leadHoldSecs = 0.25f;
            soundcheck.addPitch (t.midi);
        }
    }

    // 6. Chroma of the whole input for the instrument path, only while someone is listening.
    auto const autoKey = H::getBool (P.keyMode);
    if (autoKey || keyDetector.listening)
        chroma.process (lead, n, [this] (tvr::dsp::Chroma const& c)
                        { keyDetector.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });

    // 7. Lead hold: voices keep their last note for 0.25 s after the lead stops.
    if (! pitchTracker.voiced)
    {
        leadHoldSecs -= (float) (n / sampleRate);
        leadPeriod = leadHz = 0.0f;
        if (leadHoldSecs <= 0.0f)
            leadMidi = -1.0f;
    }

    // 8. Key and scale in force.
    auto const key = tvr::keyInForce (H::get (P.keyMode), H::get (P.key), H::get (P.scale), keyDetector.hasLock(),
                                      keyDetector.lockedRoot, keyDetector.lockedMinor);

    // 9-10. Showstopper envelope, then which singers Encore lights.
    showstopper.updateEnvelope (H::getBool (P.show), n, hostBpm, hostTimeSig[0], hostTimeSig[1]);
    auto const encore = H::getInt (P.encore);
    std::array<bool, 6> switchedOn {}, lit {};
    for (int k = 0; k < tvr::numVoices; ++k)
        switchedOn[(size_t) k] = H::getBool (P.voice[(size_t) k].on);
    tvr::dsp::Encore::light (encore, H::getInt (P.ceiling), switchedOn, lit);

    // 11. Voice inputs.
    tvr::dsp::WearTear const wear { H::get (P.wear) };
    auto const hum = wear.humanize (H::get (P.humanize));
    auto const glide = wear.glide (H::get (P.glide));
    auto const spread = std::clamp (H::get (P.spread) + tvr::dsp::Encore::spreadExtra (encore), 0.0f, 1.0f);
    auto const panWidth = panWidthFor (H::getInt (P.stereo));
    auto const showing = showstopper.showLevel > 0.01f;

    tvr::VoiceRequest request;
    request.midiChord = H::getBool (P.midiMode);
    request.leadMidi = leadMidi;
    request.key = key;
    request.heldNotes = heldNotes.data();
    request.numHeld = (int) heldNotes.size();

    int audible = 0;
    for (int k = 0; k < tvr::numVoices; ++k)
    {
        auto const kk = (size_t) k;
        auto const& vp = P.voice[kk];
        auto& v = voices[kk];

        auto p = H::getInt (vp.semi);
        bool forced = false;
        if (showing)
        {
            auto const choice = showstopper.voice (k, lit[kk], switchedOn[kk], p);
            forced = choice.forced;
            p = choice.interval;
        }
        request.interval = p;
        request.lit = lit[kk];
        request.forced = forced;
        auto const decision = tvr::chooseInterval (k, request, voiceInterval[kk], lastSemiParam[kk]);

        tvr::VoiceInputs x;
        x.on = decision.on;
        x.semitones = decision.semitones;
        auto level = lit[kk] ? H::get (vp.level) : 0.0f;
        if (forced)
            level = showstopper.forcedLevel (level);
        x.level = level * wear.levelScale();
        x.pan = std::clamp (H::get (vp.pan) * spread * 1.4f * panWidth, -1.0f, 1.0f);
        x.detuneCents = H::get (vp.detune);
        x.formant = H::get (vp.formant);
        x.humanize = hum;
        x.glide = glide;
        x.wearDelayMs = wear.delayMs (k);
        x.delayMs = H::get (vp.delay);
        x.wearCents = wear.cents();
        v.setInputs (x);

        auto const isAudible = x.level > 0.001f && x.on;
        audible += isAudible ? 1 : 0;
        T::put (telemetry.voiceActive[kk], isAudible);
        T::put (telemetry.voiceNote[kk], isAudible && leadMidi > 0.0f ? (int) std::lround (x.semitones + leadMidi) : -1);
    }

    // 12. Noise switch.
    auto const noiseOn = H::getBool (P.noise);
    for (auto& v : voices)
        v.crushOn = noiseOn;
    spectralChoir.noise = noiseOn;
    ensemble.hiss = noiseOn;

    // 13. Lead history, then a clean voice bus.
    tvr::HarmonyVoice::Context ctx;
    ctx.blockStart = leadHistory.writePos;
    leadHistory.append (lead, n);
    std::fill_n (busL, n, 0.0f);
    std::fill_n (busR, n, 0.0f);

    // 14. Analytic lead for the two frequency shifters only.
    if (tvr::engineRow (currentEngine).analyticLead)
        hilbert.process (lead, hilbertRe.data(), hilbertIm.data(), n);

    // 15. The six voices add into the bus.
    ctx.history = &leadHistory;
    ctx.hilbertRe = hilbertRe.data();
    ctx.hilbertIm = hilbertIm.data();
    ctx.leadHz = leadHz;
    ctx.leadPeriod = leadPeriod;
    tvr::HarmonyVoice::processAll (voices.data(), (int) voices.size(), ctx, busL, busR, n);

    // 16. Spectral choir: engine 9 sings all six voices from one phase vocoder.
    if (tvr::engineRow (currentEngine).busEffect == tvr::BusEffect::spectralChoir)
    {
        for (int k = 0; k < tvr::numVoices; ++k)
        {
            auto const& v = voices[(size_t) k];
            spectralChoir.setVoice (k, v.state.ratio, v.state.level, v.state.pan);
        }
        spectralChoir.process (lead, busL, busR, n);
    }

    // 17. Octave doublers of the Showstopper and the "8VA" ceiling.
    showstopper.addDoubles (leadHistory, ctx.blockStart, H::getInt (P.ceiling), encore, busL, busR, n);

    // 18. The engine's own bus effect.
    if (tvr::engineRow (currentEngine).busEffect == tvr::BusEffect::ensemble)
        ensemble.process (busL, busR, n);
    else if (tvr::engineRow (currentEngine).busEffect == tvr::BusEffect::hall)
        hallShift.process (busL, busR, n);

    // 19-23. Tape transport, crowd, drive and tone, the "Air" room, the Showstopper reverb.
    auto const tape = H::get (P.tape);
    tapeTransport.process (busL, busR, n, tape);
    crowd.process (busL, busR, n, H::get (P.crowd), encore);
    driveTone.process (busL, busR, n, H::get (P.drive), H::getInt (P.driveType), H::get (P.tone), wear.w);
    room.process (busL, busR, n, H::get (P.air), encore);
    showstopper.processReverb (busL, busR, n);

    // No offset goes into the mix: Psola grains centred on positive peaks, the one-sided drives
    // and the rooms' feedback all leave some on the bus.
    busDcBlock[0].process (busL, n);
    busDcBlock[1].process (busR, n);

    // 24. Final mix: guard, duck, gain and width on the bus, plus the dry lead.
    auto const voiceBusGain = std::pow (H::get (P.mix), 1.12f) * tvr::engineRow (currentEngine).trim * 1.25f
                              / std::pow ((float) std::max (1, audible), 0.38f);
    tvr::dsp::FinalMix::Settings mix;
    mix.voiceBusGain = voiceBusGain;
    mix.lead = H::get (P.lead);
    mix.stereo = std::clamp (H::getInt (P.stereo), 0, 2);
    mix.sGuard = H::get (P.sGuard);
    mix.duck = H::get (P.duck);
    // While looping the dry lead is the looped bar; otherwise the untrimmed input.
    auto const* dryL = looping ? lead : in[0];
    auto const* dryR = looping ? lead : (numIn >= 2 ? in[1] : in[0]);
    finalMix.process (lead, busL, busR, dryL, dryR, out, numOut, n, mix);

    // 25. Latency switch.
    auto const zero = H::getBool (P.zeroLat);
    if (zero == latencyWasOn)
    {
        latencyWasOn = ! zero;
        limiter.setLookAheadOn (! zero);
        zeroLatency.exchange (zero);
    }

    // 26-27. Tape colour and the output limiter.
    if (tape > tvr::dsp::TapeColour::activeAbove)
        tapeColour.process (out, numOut, n, tape, noiseOn);
    limiter.process (out, numOut, n);

    // 28. Telemetry.
    T::put (telemetry.limiterReductionDb, limiter.reductionDb);
    auto const leadMeter = finalMix.leadPeak; // the final mix already follows the lead's decaying peak
    T::put (telemetry.leadMeter, leadMeter);
    T::put (telemetry.leadMidiOut, leadMidi);
    T::put (telemetry.showLevel, showstopper.showLevel);
    for (int k = 0; k < tvr::numVoices; ++k)
    {
        auto const level = tvr::engineRow (currentEngine).busEffect == tvr::BusEffect::spectralChoir ? spectralChoir.meterLevel (k, leadMeter) : voices[(size_t) k].state.meter;
        T::put (telemetry.voiceMeter[(size_t) k], std::clamp (2.0f * voiceBusGain * level, 0.0f, 1.0f));
    }
    T::put (telemetry.key.root, key.root);
    T::put (telemetry.key.minor, key.isMinor());
    T::put (telemetry.key.autoMode, autoKey);
    tvr::publishKeyDetector (telemetry, keyDetector);
    tvr::publishSoundcheck (telemetry, soundcheck);
    T::put (telemetry.bpm, (float) hostBpm);
    T::put (telemetry.duckDepth, finalMix.duckDepth);
    T::put (telemetry.sibilance, finalMix.sibilance);
    T::put (telemetry.latencyMs, 8.0f * H::get (P.humanize) + stackLatencyMs());
    for (int k = 0; k < tvr::numVoices; ++k)
    {
        auto const& v = voices[(size_t) k];
        T::put (telemetry.voiceGliding[(size_t) k], v.gliding());
    }
    T::put (telemetry.playing, hostPlaying);
}
