#include "TavrinProcessor.h"
#include "HostBusAdaptor.h"
#include "../editor/TavrinEditor.h"

#include <algorithm>
#include <cmath>

namespace tvr
{
void registerInstance (TavrinProcessor*);
void unregisterInstance (TavrinProcessor*);
} // namespace tvr

TavrinProcessor::TavrinProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "STATE", tvr::createLayout())
{
    heldNotes.reserve (128);
    dryDelayL.assign (64, 0.0f); // enough for the default look-ahead until prepareToPlay sizes it
    dryDelayR.assign (64, 0.0f);
    dryDelayMask = 63;
    params = std::make_unique<tvr::ParamHandles> (apvts);
    bypassParameter = apvts.getParameter (tvr::id::bypass);

    for (auto& v : ccValues)
        v.store (-1);

    startTimer (33);
    tvr::registerInstance (this);
    readFavourites();
}

TavrinProcessor::~TavrinProcessor()
{
    stopTimer();
    tvr::unregisterInstance (this);
    delete learnTarget.exchange (nullptr);
}

juce::AudioProcessorParameter* TavrinProcessor::getBypassParameter() const
{
    // JUCE's VST3 wrapper asks for it in every audio callback; the name lookup is done once.
    return bypassParameter;
}

juce::AudioProcessorEditor* TavrinProcessor::createEditor()
{
    return new TavrinEditor (*this);
}

const juce::String TavrinProcessor::getProgramName (int index)
{
    return tvr::presets[(size_t) tvr::clampPresetIndex (index)].name;
}

bool TavrinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto const in = layouts.getMainInputChannelSet();
    auto const out = layouts.getMainOutputChannelSet();
    auto const monoOrStereo = [] (juce::AudioChannelSet const& s)
    { return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo(); };
    // A disabled input shows up as an empty set, which neither test accepts.
    return monoOrStereo (in) && monoOrStereo (out);
}

int32_t TavrinProcessor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    return tvr::queryBusTolerantProcessor (*this, iid, obj);
}

void TavrinProcessor::prepareToPlay (double newRate, int)
{
    sampleRate = newRate > 0.0 ? newRate : 44100.0;
    maxChunk = 512; // the host's block size never sizes anything

    lookAhead = std::max (8, (int) std::lround (0.001 * sampleRate));
    zeroLatency.store (tvr::ParamHandles::getBool (params->zeroLat));
    reportedLatency = zeroLatency.load() ? 0 : lookAhead;
    setLatencySamples (reportedLatency);

    int ring = 1;
    while (ring < lookAhead + 1)
        ring <<= 1;
    dryDelayL.assign ((size_t) ring, 0.0f);
    dryDelayR.assign ((size_t) ring, 0.0f);
    dryDelayMask = ring - 1;
    dryDelayWrite = 0;

    currentEngine = juce::jlimit (0, 21, tvr::ParamHandles::getInt (params->engine));
    for (int k = 0; k < tvr::numVoices; ++k)
    {
        auto& v = voices[(size_t) k];
        v.setEngine (tvr::engineFromIndex (currentEngine));
        v.prepare (sampleRate, k);
    }

    prepareEngine();
}

//==============================================================================
void TavrinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // MIDI intake. Raw bytes are inspected in place so system-exclusive data is never copied.
    for (auto const meta : midi)
    {
        if (meta.numBytes < 3)
            continue;
        auto const status = meta.data[0] & 0xf0;
        int const d1 = meta.data[1] & 0x7f;
        int const d2 = meta.data[2] & 0x7f;

        if (status == 0x90 && d2 > 0)
        {
            auto it = std::lower_bound (heldNotes.begin(), heldNotes.end(), d1);
            if (it == heldNotes.end() || *it != d1)
                heldNotes.insert (it, d1);
        }
        else if (status == 0x80 || status == 0x90)
        {
            auto it = std::lower_bound (heldNotes.begin(), heldNotes.end(), d1);
            if (it != heldNotes.end() && *it == d1)
                heldNotes.erase (it);
        }
        else if (status == 0xb0)
        {
            if (d1 == 123 || d1 == 120)
            {
                heldNotes.clear();
                continue;
            }
            if (learnArmed.load())
            {
                learnedCC.store (d1);
                learnArmed.store (false);
            }
            ccValues[(size_t) d1].store (d2);
        }
    }

    // Transport: items the host leaves out keep their previous values.
    hostPlaying = false;
    if (auto* head = getPlayHead())
    {
        if (auto pos = head->getPosition())
        {
            if (auto bpm = pos->getBpm())
                hostBpm = *bpm;
            if (auto sig = pos->getTimeSignature())
                hostTimeSig = { sig->numerator, sig->denominator };
            if (auto ppq = pos->getPpqPosition())
                hostPpq = *ppq;
            hostPlaying = pos->getIsPlaying();
        }
    }

    applyKeyCommand (keyCommand.exchange (0));

    auto const engine = juce::jlimit (0, 21, tvr::ParamHandles::getInt (params->engine));
    if (engine != currentEngine)
        switchEngine (engine);

    auto const numSamples = buffer.getNumSamples();
    auto const numIn = getTotalNumInputChannels();
    auto const numOut = getTotalNumOutputChannels();
    auto const numCh = buffer.getNumChannels();
    if (numSamples <= 0 || numCh <= 0)
        return;

    // One NaN or Inf from upstream would poison every filter, history and reverb until the next
    // prepare, so non-finite input becomes silence before anything reads it; and a huge finite
    // sample (a host glitch) is held to 24 dB over full scale, so no state can overflow from it.
    for (int ch = 0; ch < std::min (numIn, numCh); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::isfinite (x[i]) ? std::clamp (x[i], -inputCeiling, inputCeiling) : 0.0f;
    }

    auto const inCh1 = (numIn >= 2 && numCh >= 2) ? 1 : 0;
    dryLeft.resize ((size_t) numSamples);
    dryRight.resize ((size_t) numSamples);
    {
        auto const* l = buffer.getReadPointer (0);
        auto const* r = buffer.getReadPointer (inCh1);
        auto const delay = zeroLatency.load() ? 0 : lookAhead;
        for (int i = 0; i < numSamples; ++i)
        {
            dryDelayL[(size_t) dryDelayWrite] = l[i];
            dryDelayR[(size_t) dryDelayWrite] = r[i];
            auto const readAt = (size_t) ((dryDelayWrite - delay) & dryDelayMask);
            dryLeft[(size_t) i] = dryDelayL[readAt];
            dryRight[(size_t) i] = dryDelayR[readAt];
            dryDelayWrite = (dryDelayWrite + 1) & dryDelayMask;
        }
    }

    auto const outCh1 = (numOut >= 2 && numCh >= 2) ? 1 : 0;
    forEachSlice (numSamples, maxChunk, [&] (int offset, int len)
    {
        float const* ins[2] = { buffer.getReadPointer (0, offset), buffer.getReadPointer (inCh1, offset) };
        float* outs[2] = { buffer.getWritePointer (0, offset), buffer.getWritePointer (outCh1, offset) };
        processChunk (ins, outs, std::max (1, numIn), numOut, len);
        if (hostPlaying)
            hostPpq += len / sampleRate * hostBpm / 60.0;
    });

    // Bypass crossfade over 20 ms; processing never stops, so un-bypassing is seamless.
    auto const target = tvr::ParamHandles::getBool (params->bypass) ? 1.0f : 0.0f;
    if (! (bypassMix == 0.0f && target == 0.0f))
    {
        auto const step = (float) (1.0 / std::max (1.0, 0.02 * sampleRate));
        auto* l = buffer.getWritePointer (0);
        auto* r = (numOut >= 2 && numCh >= 2) ? buffer.getWritePointer (1) : nullptr;
        for (int i = 0; i < numSamples; ++i)
        {
            bypassMix = target > bypassMix ? std::min (target, bypassMix + step) : std::max (target, bypassMix - step);
            l[i] += (dryLeft[(size_t) i] - l[i]) * bypassMix;
            if (r != nullptr)
                r[i] += (dryRight[(size_t) i] - r[i]) * bypassMix;
        }
    }

    for (int ch = 2; ch < numCh; ++ch)
        buffer.clear (ch, 0, numSamples);
    programmeSinceLastBlock.store (false, std::memory_order_relaxed);
    blockSinceRestore.store (true, std::memory_order_relaxed);
}

void TavrinProcessor::switchEngine (int engine)
{
    currentEngine = engine;
    for (auto& v : voices)
        v.setEngine (tvr::engineFromIndex (engine));
    // Bus effects start clean so the old engine's tail never leaks into the new one.
    spectralChoir.reset();
    hallShift.clear();
    ensemble.clearOnEngineChange();
}

int TavrinProcessor::keyCommandCode (juce::String const& action)
{
    static char const* const names[] = { "follow", "stay", "relisten", "listen", "finish", "accept", "cancel" };
    for (int i = 0; i < 7; ++i)
        if (action == names[i])
            return i + 1;
    return keyNone;
}

void TavrinProcessor::applyKeyCommand (int code)
{
    if (code >= keyFollow && code <= keyCancel)
        keyDetector.applyCommand (code, &chroma);
}

//==============================================================================
void TavrinProcessor::replaceLearnTarget (juce::String* next)
{
    delete learnTarget.exchange (next);
}

juce::String TavrinProcessor::getLearnTarget() const
{
    auto* t = learnTarget.load();
    return t != nullptr ? *t : juce::String();
}

void TavrinProcessor::armMidiLearn (juce::String const& paramId)
{
    learnedCC.store (-1);
    if (apvts.getParameter (paramId) != nullptr)
    {
        replaceLearnTarget (new juce::String (paramId));
        learnArmed.store (true);
    }
    else
    {
        replaceLearnTarget (nullptr);
        learnArmed.store (false);
    }
    ++midiMapVersion;
}

void TavrinProcessor::timerCallback()
{
    reannounceRestoredValues();

    auto const wanted = zeroLatency.load() ? 0 : lookAhead;
    if (wanted != reportedLatency)
    {
        reportedLatency = wanted;
        setLatencySamples (wanted);
    }

    auto const captured = learnedCC.exchange (-1);
    auto const target = getLearnTarget();
    if (captured >= 0 && target.isNotEmpty())
    {
        // One controller drives at most one parameter.
        for (auto it = midiMap.begin(); it != midiMap.end();)
            it = it->second == captured ? midiMap.erase (it) : std::next (it);
        midiMap[target] = captured;
        replaceLearnTarget (nullptr);
        ccValues[(size_t) captured].store (-1); // the value that triggered learning is not applied
        ++midiMapVersion;
    }

    for (auto const& [ident, cc] : midiMap)
    {
        if (cc < 0 || cc > 127)
            continue;
        auto const v = ccValues[(size_t) cc].exchange (-1);
        if (v < 0)
            continue;
        if (auto* p = apvts.getParameter (ident))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost ((float) v / 127.0f);
            p->endChangeGesture();
        }
    }
}

//==============================================================================
std::vector<std::pair<juce::String, float>> TavrinProcessor::presetValues (int index) const
{
    auto const i = (size_t) tvr::clampPresetIndex (index);
    auto const& p = tvr::presets[i];
    std::vector<std::pair<juce::String, float>> out;
    out.reserve (57);
    for (int v = 0; v < tvr::numVoices; ++v)
    {
        auto const k = (size_t) v;
        out.emplace_back (tvr::vid (v, "on"), p.on[k] ? 1.0f : 0.0f);
        out.emplace_back (tvr::vid (v, "semi"), (float) p.semi[k]);
        out.emplace_back (tvr::vid (v, "level"), p.level[k]);
        out.emplace_back (tvr::vid (v, "pan"), p.pan[k]);
        out.emplace_back (tvr::vid (v, "detune"), p.detune[k]);
        out.emplace_back (tvr::vid (v, "formant"), p.formant[k]);
        out.emplace_back (tvr::vid (v, "delay"), tvr::presetDelay[i][k]);
    }
    namespace id = tvr::id;
    out.emplace_back (id::mix, p.mix);
    out.emplace_back (id::spread, p.spread);
    out.emplace_back (id::humanize, p.humanize);
    out.emplace_back (id::tone, p.tone);
    out.emplace_back (id::air, p.air);
    out.emplace_back (id::glide, p.glide);
    out.emplace_back (id::duck, p.duck);
    out.emplace_back (id::drive, p.drive);
    out.emplace_back (id::engine, (float) p.engine);
    out.emplace_back (id::crowd, (float) p.crowd);
    out.emplace_back (id::encore, (float) p.encore);
    out.emplace_back (id::ceiling, (float) p.ceiling);
    out.emplace_back (id::wear, p.wear);
    out.emplace_back (id::tape, p.tape);
    out.emplace_back (id::stereo, (float) p.stereo);
    return out;
}

void TavrinProcessor::setCurrentProgram (int index)
{
    auto const restored = programmeRestored.exchange (-1);
    if (restored >= 0 && tvr::clampPresetIndex (index) == restored)
        return; // the host naming the show the restored state is already in
    loadPreset (index);
}

bool TavrinProcessor::loadPreset (int index)
{
    auto const i = tvr::clampPresetIndex (index);
    currentPreset.store (i);
    programmeSinceLastBlock.store (true);
    programmeRestored.store (-1);

    for (auto const& [ident, value] : presetValues (i))
    {
        if (locks.contains (ident))
            continue;
        auto* p = apvts.getParameter (ident);
        if (p == nullptr)
            continue;
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    return true;
}
