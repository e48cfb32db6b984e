/*
 * Resolves every parameter once into a pointer to its raw atomic value, together with its plain
 * range and default, then copies all of them into EngineSettings on each read. The constructor
 * fills the handles through lookUp, and read passes each one through the header's screened
 * getters, so settings never hold a NaN or an out-of-range value. Raw values are in plain units,
 * which is why lookUp stores the range ends and default in plain units too.
 */
#include "ParamHandles.h"
#include "Parameters.h"

namespace tvr
{
namespace
{
// The identifier must exist in the state; this is checked only by the debug assertion. The default
// is converted from normalised to plain so that it is in the same units as the raw value and the
// range ends.
ParamHandles::Raw lookUp (juce::AudioProcessorValueTreeState& state, juce::String const& ident)
{
    ParamHandles::Raw h;
    h.value = state.getRawParameterValue (ident);
    auto* p = state.getParameter (ident);
    jassert (h.value != nullptr && p != nullptr);
    auto const& range = p->getNormalisableRange();
    h.lo = range.start;
    h.hi = range.end;
    h.fallback = p->convertFrom0to1 (p->getDefaultValue());
    return h;
}
} // namespace

ParamHandles::ParamHandles (juce::AudioProcessorValueTreeState& s)
    : mix (lookUp (s, id::mix)), spread (lookUp (s, id::spread)), humanize (lookUp (s, id::humanize)),
      tone (lookUp (s, id::tone)), air (lookUp (s, id::air)), glide (lookUp (s, id::glide)),
      duck (lookUp (s, id::duck)), drive (lookUp (s, id::drive)), lead (lookUp (s, id::lead)),
      wear (lookUp (s, id::wear)), engine (lookUp (s, id::engine)), crowd (lookUp (s, id::crowd)),
      encore (lookUp (s, id::encore)), ceiling (lookUp (s, id::ceiling)), loop (lookUp (s, id::loop)),
      cue (lookUp (s, id::cue)), show (lookUp (s, id::show)), key (lookUp (s, id::key)),
      scale (lookUp (s, id::scale)), keyMode (lookUp (s, id::keyMode)), driveType (lookUp (s, id::driveType)),
      keySrc (lookUp (s, id::keySrc)), midiMode (lookUp (s, id::midiMode)), stereo (lookUp (s, id::stereo)),
      trim (lookUp (s, id::trim)), autoGain (lookUp (s, id::autoGain)), sGuard (lookUp (s, id::sGuard)),
      seed (lookUp (s, id::seed)), zeroLat (lookUp (s, id::zeroLat)), noise (lookUp (s, id::noise)),
      tape (lookUp (s, id::tape)), bypass (lookUp (s, id::bypass)), chordSrc (lookUp (s, id::chordSrc))
{
    // Builds the per-voice identifiers with vid, so voice 0 resolves "v1_on", "v1_semi" and so on.
    for (int v = 0; v < 6; ++v)
    {
        auto& h = voice[(size_t) v];
        h.on = lookUp (s, vid (v, "on"));
        h.semi = lookUp (s, vid (v, "semi"));
        h.level = lookUp (s, vid (v, "level"));
        h.pan = lookUp (s, vid (v, "pan"));
        h.detune = lookUp (s, vid (v, "detune"));
        h.formant = lookUp (s, vid (v, "formant"));
        h.delay = lookUp (s, vid (v, "delay"));
    }
}

// Copies every setting from the atomics with relaxed loads, so the values are not read as one
// atomic snapshot. Clamping and the NaN fallback happen inside get.
void ParamHandles::read (EngineSettings& s) const noexcept
{
    for (size_t k = 0; k < (size_t) numVoices; ++k)
    {
        auto const& h = voice[k];
        auto& v = s.voice[k];
        v.on = getBool (h.on);
        // getInt truncates toward zero, so a host value of −3.7 arrives as −3.
        v.semi = getInt (h.semi);
        v.level = get (h.level);
        v.pan = get (h.pan);
        v.detune = get (h.detune);
        v.formant = get (h.formant);
        v.delay = get (h.delay);
    }
    s.engine = getInt (engine);
    s.mix = get (mix);
    s.lead = get (lead);
    s.spread = get (spread);
    s.humanize = get (humanize);
    s.glide = get (glide);
    s.wear = get (wear);
    s.seed = getInt (seed);
    s.stereo = getInt (stereo);
    s.noise = getBool (noise);
    // keyMode, key and scale are choice parameters, but they are read as floats through get, not
    // through getInt.
    s.keyMode = get (keyMode);
    s.key = get (key);
    s.scale = get (scale);
    s.keySource = getInt (keySrc);
    s.midiChord = getBool (midiMode);
    s.chordFromBand = getBool (chordSrc);
    s.encore = getInt (encore);
    s.ceiling = getInt (ceiling);
    s.show = getBool (show);
    s.loop = getBool (loop);
    s.cue = getInt (cue);
    s.crowd = get (crowd);
    s.tone = get (tone);
    s.air = get (air);
    s.duck = get (duck);
    s.drive = get (drive);
    s.tape = get (tape);
    s.sGuard = get (sGuard);
    s.driveType = getInt (driveType);
    s.trim = get (trim);
    s.autoGain = getBool (autoGain);
    s.zeroLatency = getBool (zeroLat);
}
} // namespace tvr
