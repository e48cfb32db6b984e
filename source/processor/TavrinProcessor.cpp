#include "TavrinProcessor.h"
#include "HostBusAdaptor.h"
#include "UserFiles.h"
#include "editor/TavrinEditor.h"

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
                          .withInput ("Band", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "STATE", tvr::createLayout()),
      timer ([this] { tick(); })
{
    dryDelayL.assign (64, 0.0f); // enough for the default look-ahead until prepareToPlay sizes it
    dryDelayR.assign (64, 0.0f);
    dryDelayMask = 63;
    params = std::make_unique<tvr::ParamHandles> (apvts);
    bypassParameter = apvts.getParameter (tvr::id::bypass);

    for (auto& v : ccValues)
        v.store (-1);

    // The latency at the rate hosts start from; no host listens yet, so nothing is sent. From here
    // on a host hears of the latency when it prepares the plug-in (HostBusAdaptor.h for VST3).
    reportedLatency.store (latencyAt (44100.0));
    setLatencySamples (reportedLatency.load());

    timer.start (33);
    tvr::registerInstance (this);
    auto favourites = tvr::readFavouritesFile();
    if (! favourites.isEmpty())
        shellState.setFavourites (favourites);
}

TavrinProcessor::~TavrinProcessor()
{
    timer.stop(); // waits for a tick running on the message thread; none comes after
    tvr::unregisterInstance (this);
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
    // A disabled input shows up as an empty set, which neither test accepts. The band's side chain
    // may be off, mono or stereo.
    auto const band = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet::disabled();
    return monoOrStereo (in) && monoOrStereo (out) && (band.isDisabled() || monoOrStereo (band));
}

int32_t TavrinProcessor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    return tvr::queryBusTolerantProcessor (*this, [this] (double rate) { return latencyAt (rate); }, iid, obj);
}

int TavrinProcessor::latencyAt (double sampleRate) const noexcept
{
    return tvr::ParamHandles::getBool (params->zeroLat) ? 0 : tvr::HarmonyEngine::lookAheadFor (sampleRate);
}

//==============================================================================
void TavrinProcessor::prepareToPlay (double newRate, int samplesPerBlock)
{
    auto const rate = newRate > 0.0 ? newRate : 44100.0;
    params->read (settings);
    harmonyEngine.prepare (rate, settings);

    // The latency is settled here, where the host expects it to change. A VST3 host reads it
    // through HostBusAdaptor after setting up and after activating, so nothing is announced
    // (JUCE's wrapper would restart the component from its own message thread); the other formats
    // read JUCE's record.
    auto const latency = latencyAt (rate);
    reportedLatency.store (latency);
    if (wrapperType != wrapperType_VST3)
        setLatencySamples (latency);

    int ring = 1;
    while (ring < tvr::HarmonyEngine::lookAheadFor (rate) + 1)
        ring <<= 1;
    dryDelayL.assign ((size_t) ring, 0.0f);
    dryDelayR.assign ((size_t) ring, 0.0f);
    dryDelayMask = ring - 1;
    dryDelayWrite = 0;
    // The dry copies take each block's size in processBlock; room for the announced block here
    // keeps that from allocating on the audio thread.
    dryLeft.reserve ((size_t) std::max (1, samplesPerBlock));
    dryRight.reserve ((size_t) std::max (1, samplesPerBlock));
}

//==============================================================================
// Notes go to the engine, controllers to the learn capture and the timer's hand-over slots. Raw
// bytes are inspected in place so system-exclusive data is never copied.
void TavrinProcessor::takeMidi (juce::MidiBuffer const& midi) noexcept
{
    for (auto const meta : midi)
    {
        if (meta.numBytes < 3)
            continue;
        auto const status = meta.data[0] & 0xf0;
        int const d1 = meta.data[1] & 0x7f;
        int const d2 = meta.data[2] & 0x7f;

        if (status == 0x90 && d2 > 0)
            harmonyEngine.noteOn (d1);
        else if (status == 0x80 || status == 0x90)
            harmonyEngine.noteOff (d1);
        else if (status == 0xb0)
        {
            if (d1 == 123 || d1 == 120)
            {
                harmonyEngine.allNotesOff();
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
}

// Items the host leaves out keep their previous values.
void TavrinProcessor::readTransport() noexcept
{
    auto t = harmonyEngine.hostTransport();
    t.playing = false;
    if (auto* head = getPlayHead())
    {
        if (auto pos = head->getPosition())
        {
            if (auto bpm = pos->getBpm())
                t.bpm = *bpm;
            if (auto sig = pos->getTimeSignature())
                t.timeSig = { sig->numerator, sig->denominator };
            if (auto ppq = pos->getPpqPosition())
                t.ppq = *ppq;
            t.playing = pos->getIsPlaying();
        }
    }
    harmonyEngine.setTransport (t);
}

void TavrinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    takeMidi (midi);
    readTransport();
    harmonyEngine.applyKeyCommand (keyCommand.exchange (0));
    harmonyEngine.setEngine (tvr::ParamHandles::getInt (params->engine));

    auto const numSamples = buffer.getNumSamples();
    auto const numIn = getMainBusNumInputChannels();
    auto const numOut = getTotalNumOutputChannels();
    auto const numCh = buffer.getNumChannels();
    if (numSamples <= 0 || numCh <= 0)
        return;

    // The band's side chain, when the host has switched it on: its channels follow the main input's.
    auto const numBand = getChannelCountOfBus (true, 1);
    auto const bandFirst = numBand > 0 ? getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    auto const bandCh = (numBand > 0 && bandFirst + numBand <= numCh) ? std::min (numBand, 2) : 0;

    // One NaN or Inf from upstream would poison every filter, history and reverb until the next
    // prepare, so non-finite input becomes silence before anything reads it; and a huge finite
    // sample (a host glitch) is held to 24 dB over full scale, so no state can overflow from it.
    for (int ch = 0; ch < std::min (getTotalNumInputChannels(), numCh); ++ch)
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
        auto const delay = harmonyEngine.zeroLatencyInForce() ? 0 : harmonyEngine.lookAheadSamples();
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
    forEachSlice (numSamples, tvr::HarmonyEngine::maxChunk, [&] (int offset, int len)
    {
        float const* ins[2] = { buffer.getReadPointer (0, offset), buffer.getReadPointer (inCh1, offset) };
        float* outs[2] = { buffer.getWritePointer (0, offset), buffer.getWritePointer (outCh1, offset) };
        // The band is read before the chunk's output is written, so a band channel the host shares
        // with an output (a mono main input) is heard by the engine and then overwritten.
        float const* band[2] = { buffer.getReadPointer (bandFirst, offset),
                                 buffer.getReadPointer (bandFirst + std::max (0, bandCh - 1), offset) };
        params->read (settings);
        harmonyEngine.process (ins, outs, std::max (1, numIn), numOut, len, settings, { band, bandCh });
    });

    // Bypass crossfade over 20 ms; processing never stops, so un-bypassing is seamless.
    auto const target = tvr::ParamHandles::getBool (params->bypass) ? 1.0f : 0.0f;
    if (! (bypassMix == 0.0f && target == 0.0f))
    {
        auto const step = (float) (1.0 / std::max (1.0, 0.02 * harmonyEngine.sampleRate()));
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

int TavrinProcessor::keyCommandCode (juce::String const& action)
{
    static char const* const names[] = { "follow", "stay", "relisten", "listen", "finish", "accept", "cancel" };
    for (int i = 0; i < 7; ++i)
        if (action == names[i])
            return i + 1;
    return tvr::HarmonyEngine::keyNone;
}

//==============================================================================
void TavrinProcessor::armMidiLearn (juce::String const& paramId)
{
    learnedCC.store (-1);
    auto const known = apvts.getParameter (paramId) != nullptr;
    shellState.setLearnTarget (known ? paramId : juce::String());
    learnArmed.store (known);
}

// Whether a notice to the host may go out from this thread. JUCE's VST3 wrapper hands a notice
// made off its message thread to that thread, and on Linux the message thread is the plug-in's
// own (a JUCE thread) until the host attaches its run loop; a host then hears from a thread it
// does not expect. So a VST3 notice goes out only from the message thread when that thread is the
// host's. The other formats take notices on any thread (LV2 reads the latency every block).
bool TavrinProcessor::hostTakesNoticesHere() const
{
    if (wrapperType != wrapperType_VST3)
        return true;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread() && ! isOnPluginsOwnThread();
}

// A thread JUCE started: its plug-in message thread, never one of the host's.
bool TavrinProcessor::isOnPluginsOwnThread() noexcept
{
    return juce::Thread::getCurrentThread() != nullptr;
}

// A change of "Zero Latency" while playing: the host is told when it can hear it on its own
// thread; otherwise it reads the new latency when it next activates the plug-in.
void TavrinProcessor::announceLatency()
{
    auto const wanted = harmonyEngine.zeroLatencyInForce() ? 0 : harmonyEngine.lookAheadSamples();
    if (wanted == reportedLatency.load() || ! hostTakesNoticesHere())
        return;
    reportedLatency.store (wanted);
    if (wrapperType == wrapperType_VST3)
        tvr::restartForLatency (componentHandler.load());
    else
        setLatencySamples (wanted);
}

// Learning completes with the controller the audio thread captured; then every bound controller's
// newest value goes to its parameter, once.
void TavrinProcessor::applyControllers()
{
    auto const captured = learnedCC.exchange (-1);
    if (captured >= 0 && shellState.completeLearn (captured))
        ccValues[(size_t) captured].store (-1); // the value that triggered learning is not applied

    for (auto const& [ident, cc] : shellState.midiMap())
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

void TavrinProcessor::tick()
{
    reannounceRestoredValues();
    announceLatency();
    applyControllers();
}

//==============================================================================
std::vector<std::pair<juce::String, float>> TavrinProcessor::presetValues (int index)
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
    auto const changed = applyPreset (index);

    // The host chose the programme and hears of its values in reply, on its own thread. JUCE's VST3
    // wrapper tells it only from its message thread, which on Linux is the plug-in's own until the
    // host attaches its run loop; there the values go out as the edits the wrapper would send.
    if (hostTakesNoticesHere())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    else if (wrapperType == wrapperType_VST3 && ! isOnPluginsOwnThread())
        tvr::announceEdits (componentHandler.load(), *this, changed);
}

bool TavrinProcessor::loadPreset (int index)
{
    applyPreset (index);
    if (hostTakesNoticesHere())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    return true;
}

std::vector<juce::String> TavrinProcessor::applyPreset (int index)
{
    auto const i = tvr::clampPresetIndex (index);
    shellState.setCurrentPreset (i);
    shellState.setUserShow ({});
    programmeSinceLastBlock.store (true);
    programmeRestored.store (-1);

    auto const locks = shellState.locks();
    std::vector<juce::String> changed;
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
        changed.push_back (ident);
    }
    return changed;
}
