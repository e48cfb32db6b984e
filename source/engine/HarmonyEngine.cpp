// The signal path of one chunk (at most 512 samples), step by step, on the audio thread.
#include "HarmonyEngine.h"
#include "Encore.h"
#include "ShowTelemetry.h"

#include <algorithm>
#include <cmath>

namespace tvr
{
namespace
{
using T = EngineTelemetry;

constexpr float panWidthFor (int stereoMode) noexcept
{
    return stereoMode == 1 ? 0.55f : (stereoMode == 2 ? 0.35f : 1.0f);
}
} // namespace

HarmonyEngine::HarmonyEngine()
{
    heldNotes.reserve (128);
}

int HarmonyEngine::lookAheadFor (double sampleRate) noexcept
{
    return std::max (8, (int) std::lround (0.001 * sampleRate));
}

void HarmonyEngine::prepare (double sampleRate, EngineSettings const& s, EngineOptions opts)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    options = opts;

    engine = engineIndex (engineFromIndex (s.engine));
    for (int k = 0; k < numVoices; ++k)
    {
        auto& v = voices[(size_t) k];
        v.setEngine (engineFromIndex (engine));
        v.prepare (rate, k);
    }

    for (auto* b : { &leadBuffer, &pitchInput, &busL, &busR, &hilbertRe, &hilbertIm })
        b->assign ((size_t) maxChunk, 0.0f);

    leadHistory.prepareForRate (rate);
    hilbert.reset();
    inputGain.prepare (rate);

    soundcheck.prepare (rate);
    pitchTracker.prepare (rate);
    keys.reset();
    chroma.prepare (rate);
    bandInput.prepare (rate, maxChunk);
    showstopper.prepare (rate, maxChunk);
    spectralChoir.prepare (rate);
    ensemble.prepare (rate);
    hallShift.prepare (rate);
    hallShift.setDecay (1.5f);
    crowd.prepare (rate);
    crowd.reseed (4242);
    room.prepare (rate);
    for (auto& b : busDcBlock)
        b.prepare (rate);
    tapeTransport.prepare (rate);
    driveTone.prepare (rate);
    finalMix.prepare (rate);
    tapeColour.prepare (rate);
    limiter.prepare (rate, ! s.zeroLatency);
    lookAhead.store (limiter.lookahead);
    zeroLatency.store (s.zeroLatency);
    latencyWasOn = ! s.zeroLatency;

    if (! options.dcBlockers)
    {
        for (auto& b : busDcBlock)
            b.prepare (rate, 0.0f);
        for (auto& v : voices)
            v.setRoomDcCorner (0.0f);
    }

    lastSeed = -1;
    harmony.reset();
    leadState = {};
    leadHoldSecs = 0.0f;
    keyFromBand = false;
    keyFrom = EngineTelemetry::keyFromNone;
    seenLockRoot = -1;
    seenLockMinor = false;
    chordCentre = 60;
}

//==============================================================================
void HarmonyEngine::noteOn (int note) noexcept
{
    auto it = std::lower_bound (heldNotes.begin(), heldNotes.end(), note);
    if (it == heldNotes.end() || *it != note)
        heldNotes.insert (it, note);
}

void HarmonyEngine::noteOff (int note) noexcept
{
    auto it = std::lower_bound (heldNotes.begin(), heldNotes.end(), note);
    if (it != heldNotes.end() && *it == note)
        heldNotes.erase (it);
}

void HarmonyEngine::applyKeyCommand (int code) noexcept
{
    if (code >= keyFollow && code <= keyCancel)
        keys.applyCommand (code, &chroma);
    // A capture starts from fresh audio on whichever path the instruments are heard from.
    if (code == keyListen)
        bandInput.chroma.reset();
}

void HarmonyEngine::setEngine (int index) noexcept
{
    index = engineIndex (engineFromIndex (index));
    if (index == engine)
        return;
    engine = index;
    for (auto& v : voices)
        v.setEngine (engineFromIndex (index));
    // Bus effects start clean so the old engine's tail never leaks into the new one.
    spectralChoir.reset();
    hallShift.clear();
    ensemble.clearOnEngineChange();
}

float HarmonyEngine::stackLatencyMs (float humanize) const noexcept
{
    return 8.0f * humanize + engineRow (engine).latencyMs;
}

//==============================================================================
void HarmonyEngine::process (float const* const* in, float* const* out, int numIn, int numOut, int n,
                             EngineSettings const& s, BandChunk band) noexcept
{
    n = std::clamp (n, 0, maxChunk);
    monoLead (in, numIn, n);
    reseed (s.seed);
    auto const looping = conditionLead (n, s);
    analyseLead (n, s, band);
    decideVoices (n, s);
    renderVoices (n, s);
    busEffects (n, s);
    mixOutput (in, out, numIn, numOut, n, looping, s);
    publish (n, s);

    if (transport.playing)
        transport.ppq += n / rate * transport.bpm / 60.0;
}

// The lead the engine hears: a stereo input is averaged.
void HarmonyEngine::monoLead (float const* const* in, int numIn, int n) noexcept
{
    auto* lead = leadBuffer.data();
    for (int i = 0; i < n; ++i)
        lead[i] = numIn >= 2 ? (in[0][i] + in[1][i]) * 0.5f : in[0][i];
}

// The same "Humanize Seed" gives the same drift and crowd every time.
void HarmonyEngine::reseed (int seed) noexcept
{
    if (seed == lastSeed)
        return;
    lastSeed = seed;
    for (int k = 0; k < numVoices; ++k)
        voices[(size_t) k].seedWalks ((int64_t) seed * 7919 + k * 77 + 1000, (int64_t) seed * 104729 + k * 131 + 2000);
    crowd.reseed (seed * 17 + 4242);
}

// Input trim and auto-gain; then the soundcheck records the bar, and while it loops the looped bar
// becomes the lead. True while looping.
bool HarmonyEngine::conditionLead (int n, EngineSettings const& s) noexcept
{
    auto* lead = leadBuffer.data();
    T::put (published.inGainDb, inputGain.process (lead, n, s.trim, s.autoGain));

    dsp::Soundcheck::Transport const t { transport.bpm, transport.timeSig[0], transport.timeSig[1], transport.playing,
                                         transport.ppq };
    return soundcheck.process (lead, n, t, s.loop, s.cue);
}

// Pitch (feeding the key detector's voice path), the chroma for its instrument path while someone
// listens (of the band while it plays, else of the whole input), the band's chord, the lead hold,
// and the key in force.
void HarmonyEngine::analyseLead (int n, EngineSettings const& s, BandChunk band) noexcept
{
    auto const* lead = leadBuffer.data();
    keys.keySource = std::clamp (s.keySource, 0, 2);
    keys.storedRoot = (((int) s.key % 12) + 12) % 12;
    keys.storedMinor = (int) s.scale == scaleMinor || (int) s.scale == scaleDorian;
    auto const hopSecs = (float) (pitchTracker.hop / pitchTracker.analysisRate);
    auto* filtered = pitchInput.data();
    pitchTracker.filter (lead, filtered, n);
    for (int i = 0; i < n; ++i)
    {
        if (! pitchTracker.processFiltered (filtered[i]))
            continue;
        auto const& t = pitchTracker;
        keys.hop (hopSecs, t.voiced, t.confidence, t.rms, t.midi);
        if (t.voiced)
        {
            leadState.midi = t.midi;
            leadState.hz = t.hz;
            leadState.period = (float) (rate / t.hz);
            leadHoldSecs = 0.25f;
            soundcheck.addPitch (t.midi);
        }
    }

    auto const listening = s.keyMode > 0.5f || keys.listening;
    bandInput.process (band.ch, band.numCh, n, [this, listening] (dsp::BandInput const& b)
    {
        if (listening && b.carriesSignal())
            keys.frame (b.chroma.fullChroma.data(), b.chroma.bassChroma.data(), b.chroma.frameRms,
                        (float) b.chroma.hopSeconds());
    });
    keyFromBand = bandInput.carriesSignal();
    if (listening && ! keyFromBand)
        chroma.process (lead, n, [this] (dsp::Chroma const& c)
                        { keys.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });

    // Voices keep their last note for 0.25 s after the lead stops; the period goes at once.
    if (! pitchTracker.voiced)
    {
        leadHoldSecs -= (float) (n / rate);
        leadState.period = leadState.hz = 0.0f;
        if (leadHoldSecs <= 0.0f)
            leadState.midi = -1.0f;
    }

    key = keyInForce (s.keyMode, s.key, s.scale, keys.hasAnswer(), keys.answerRoot(), keys.answerMinor());
    noteKeySource();
}

// Where the key in force came from (locked, or the reading the voices follow before a lock): the
// detector's last choice between the sung notes and the instrument path, and what the instrument
// path was listening to.
void HarmonyEngine::noteKeySource() noexcept
{
    auto const root = keys.hasAnswer() ? keys.answerRoot() : -1;
    auto const minor = keys.hasAnswer() && keys.answerMinor();
    if (root == seenLockRoot && minor == seenLockMinor)
        return;
    seenLockRoot = root;
    seenLockMinor = minor;
    if (root < 0)
        keyFrom = EngineTelemetry::keyFromNone;
    else if (! keys.usedInstrument)
        keyFrom = EngineTelemetry::keyFromVoice;
    else
        keyFrom = keyFromBand ? EngineTelemetry::keyFromBand : EngineTelemetry::keyFromInput;
}

// The Showstopper's envelope, the singers Encore lights, and what each voice sings: on, interval,
// level, pan and the rest of its inputs.
void HarmonyEngine::decideVoices (int n, EngineSettings const& s) noexcept
{
    showstopper.updateEnvelope (s.show, n, transport.bpm, transport.timeSig[0], transport.timeSig[1]);
    encoreStage = s.encore;
    std::array<bool, numVoices> switchedOn {}, lit {};
    for (int k = 0; k < numVoices; ++k)
        switchedOn[(size_t) k] = s.voice[(size_t) k].on;
    dsp::Encore::light (s.encore, s.ceiling, switchedOn, lit);

    dsp::WearTear const wear { s.wear };
    auto const hum = wear.humanize (s.humanize);
    auto const glide = wear.glide (s.glide);
    auto const spread = std::clamp (s.spread + dsp::Encore::spreadExtra (s.encore), 0.0f, 1.0f);
    auto const panWidth = panWidthFor (s.stereo);
    auto const showing = showstopper.showLevel > 0.01f;

    VoiceRequest request;
    request.midiChord = s.midiChord;
    request.leadMidi = leadState.midi;
    request.key = key;
    request.heldNotes = heldNotes.data();
    request.numHeld = (int) heldNotes.size();
    // The band's chord in place of held notes: its tones around the lead, as a held chord would be.
    std::array<int, 4> bandNotes {};
    if (s.midiChord && s.chordFromBand)
    {
        // The centre follows the lead only when it moves on by more than a couple of semitones, so
        // a melody's steps and a vibrato do not throw the chord's tones from octave to octave.
        if (leadState.midi > 0.0f && std::abs (leadState.midi - (float) chordCentre) > 2.5f)
            chordCentre = (int) std::lround (leadState.midi);
        request.heldNotes = bandNotes.data();
        request.numHeld = dsp::chordNotesAround (bandInput.chord(), chordCentre, bandNotes.data());
    }

    audible = 0;
    for (int k = 0; k < numVoices; ++k)
    {
        auto const kk = (size_t) k;
        auto const& vp = s.voice[kk];

        auto p = vp.semi;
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
        auto const decision = harmony.decide (k, request);

        VoiceInputs x;
        x.on = decision.on;
        x.semitones = decision.semitones;
        auto level = lit[kk] ? vp.level : 0.0f;
        if (forced)
            level = showstopper.forcedLevel (level);
        x.level = level * wear.levelScale();
        x.pan = std::clamp (vp.pan * spread * 1.4f * panWidth, -1.0f, 1.0f);
        x.detuneCents = vp.detune;
        x.formant = vp.formant;
        x.humanize = hum;
        x.glide = glide;
        x.wearDelayMs = wear.delayMs (k);
        x.delayMs = vp.delay;
        x.wearCents = wear.cents();
        voices[kk].setInputs (x);

        auto const isAudible = x.level > 0.001f && x.on;
        audible += isAudible ? 1 : 0;
        T::put (published.voiceActive[kk], isAudible);
        T::put (published.voiceNote[kk], isAudible && leadState.midi > 0.0f ? (int) std::lround (x.semitones + leadState.midi) : -1);
    }

    // The analogue-noise switch.
    for (auto& v : voices)
        v.crushOn = s.noise;
    spectralChoir.noise = s.noise;
    ensemble.hiss = s.noise;
}

// The lead joins its history, the analytic pair is made for the engines that need it, and the six
// voices (or the spectral choir) sing into a clean bus.
void HarmonyEngine::renderVoices (int n, EngineSettings const&) noexcept
{
    auto const* lead = leadBuffer.data();
    auto const& row = engineRow (engine);

    blockStart = leadHistory.writePos;
    leadHistory.append (lead, n);
    std::fill_n (busL.data(), n, 0.0f);
    std::fill_n (busR.data(), n, 0.0f);

    if (row.analyticLead)
        hilbert.process (lead, hilbertRe.data(), hilbertIm.data(), n);

    HarmonyVoice::Context ctx;
    ctx.blockStart = blockStart;
    ctx.history = &leadHistory;
    ctx.hilbertRe = hilbertRe.data();
    ctx.hilbertIm = hilbertIm.data();
    ctx.leadHz = leadState.hz;
    ctx.leadPeriod = leadState.period;
    HarmonyVoice::processAll (voices.data(), (int) voices.size(), ctx, busL.data(), busR.data(), n);

    // One phase vocoder sings all six voices from their smoothed ratios, levels and pans.
    if (row.busEffect == BusEffect::spectralChoir)
    {
        for (int k = 0; k < numVoices; ++k)
        {
            auto const& st = voices[(size_t) k].state;
            spectralChoir.setVoice (k, st.ratio, st.level, st.pan);
        }
        spectralChoir.process (lead, busL.data(), busR.data(), n);
    }
}

// The Showstopper's octave doublers, the engine's own bus effect, tape transport, crowd, drive and
// tone, the "Air" room, the Showstopper's reverb, and the bus DC blockers.
void HarmonyEngine::busEffects (int n, EngineSettings const& s) noexcept
{
    auto* l = busL.data();
    auto* r = busR.data();
    showstopper.addDoubles (leadHistory, blockStart, s.ceiling, s.encore, l, r, n);

    auto const effect = engineRow (engine).busEffect;
    if (effect == BusEffect::ensemble)
        ensemble.process (l, r, n);
    else if (effect == BusEffect::hall)
        hallShift.process (l, r, n);

    tapeTransport.process (l, r, n, s.tape);
    crowd.process (l, r, n, s.crowd, s.encore);
    driveTone.process (l, r, n, s.drive, s.driveType, s.tone, dsp::WearTear { s.wear }.w);
    room.process (l, r, n, s.air, s.encore);
    showstopper.processReverb (l, r, n);

    // No offset goes into the mix: Psola grains centred on positive peaks, the one-sided drives
    // and the rooms' feedback all leave some on the bus.
    busDcBlock[0].process (l, n);
    busDcBlock[1].process (r, n);
}

// Guard, duck, gain and width on the bus plus the dry lead into the outputs; the latency switch;
// tape colour and the limiter on the outputs.
void HarmonyEngine::mixOutput (float const* const* in, float* const* out, int numIn, int numOut, int n, bool looping,
                               EngineSettings const& s) noexcept
{
    auto const* lead = leadBuffer.data();
    voiceBusGain = std::pow (s.mix, 1.12f) * engineRow (engine).trim * 1.25f / std::pow ((float) std::max (1, audible), 0.38f);
    dsp::FinalMix::Settings mix;
    mix.voiceBusGain = voiceBusGain;
    mix.lead = s.lead;
    mix.stereo = std::clamp (s.stereo, 0, 2);
    mix.sGuard = s.sGuard;
    mix.duck = s.duck;
    // While looping the dry lead is the looped bar; otherwise the untrimmed input.
    auto const* dryL = looping ? lead : in[0];
    auto const* dryR = looping ? lead : (numIn >= 2 ? in[1] : in[0]);
    finalMix.process (lead, busL.data(), busR.data(), dryL, dryR, out, numOut, n, mix);

    if (s.zeroLatency == latencyWasOn)
    {
        latencyWasOn = ! s.zeroLatency;
        limiter.setLookAheadOn (! s.zeroLatency);
        zeroLatency.exchange (s.zeroLatency);
    }

    if (s.tape > dsp::TapeColour::activeAbove)
        tapeColour.process (out, numOut, n, s.tape, s.noise);
    limiter.process (out, numOut, n);
}

// Everything the editor and the tools read, after the chunk.
void HarmonyEngine::publish (int, EngineSettings const& s) noexcept
{
    auto& t = published;
    auto const choir = engineRow (engine).busEffect == BusEffect::spectralChoir;
    T::put (t.limiterReductionDb, limiter.reductionDb);
    auto const leadMeter = finalMix.leadPeak; // the final mix already follows the lead's decaying peak
    T::put (t.leadMeter, leadMeter);
    T::put (t.leadMidiOut, leadState.midi);
    T::put (t.showLevel, showstopper.showLevel);
    for (int k = 0; k < numVoices; ++k)
    {
        auto const level = choir ? spectralChoir.meterLevel (k, leadMeter) : voices[(size_t) k].state.meter;
        T::put (t.voiceMeter[(size_t) k], std::clamp (2.0f * voiceBusGain * level, 0.0f, 1.0f));
    }
    T::put (t.key.root, key.root);
    T::put (t.key.minor, key.isMinor());
    T::put (t.key.autoMode, s.keyMode > 0.5f);
    publishKeyDetector (t, keys);
    publishSoundcheck (t, soundcheck);
    T::put (t.bpm, (float) transport.bpm);
    T::put (t.duckDepth, finalMix.duckDepth);
    T::put (t.sibilance, finalMix.sibilance);
    T::put (t.latencyMs, stackLatencyMs (s.humanize));
    for (int k = 0; k < numVoices; ++k)
        T::put (t.voiceGliding[(size_t) k], voices[(size_t) k].gliding());
    T::put (t.playing, transport.playing);

    auto const chord = bandInput.chord();
    T::put (t.band.connected, bandInput.isConnected());
    T::put (t.band.playing, bandInput.carriesSignal());
    T::put (t.band.level, bandInput.level());
    T::put (t.band.chordRoot, chord.root);
    T::put (t.band.chordQuality, chord.quality);
    T::put (t.band.chordBass, chord.bass);
    T::put (t.band.keyFrom, keyFrom);
}
} // namespace tvr
