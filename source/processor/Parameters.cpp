/*
 * Defines the parameter identifiers, the plugin's parameter layout, and SteppedParameter, a ranged
 * parameter of one of three kinds: choice, whole number or decimal. createLayout adds parameters
 * in a fixed order, which gives the host-visible indices, and parameterIds lists the global
 * identifiers in that same order after the per-voice ones. The exact-value functions keep a
 * normalised value that a host set between two steps: writeExactValues adds it to saved state, and
 * restoreExactValues re-applies it after the state has been loaded, but only when it still falls
 * on the saved step.
 */
#include "Parameters.h"
#include "Presets.h"
#include "voice/EngineCatalogue.h"

namespace tvr
{
namespace id
{
// These strings are the parameter IDs: the "id" property that the exact-value functions look up in
// saved state, and the LV2 symbols of the control ports.
const juce::String mix { "mix" }, spread { "spread" }, humanize { "humanize" }, tone { "tone" }, air { "air" },
    glide { "glide" }, duck { "duck" }, drive { "drive" }, lead { "lead" }, wear { "wear" };
const juce::String engine { "engine" }, crowd { "crowd" }, encore { "encore" }, ceiling { "ceiling" },
    loop { "loop" }, cue { "cue" }, show { "show" }, key { "key" }, scale { "scale" }, keyMode { "keymode" },
    driveType { "drivetype" }, keySrc { "keysrc" }, midiMode { "midimode" }, stereo { "stereo" },
    trim { "trim" }, autoGain { "autogain" }, sGuard { "sguard" }, seed { "seed" }, zeroLat { "zerolat" },
    noise { "noise" }, tape { "tape" }, bypass { "bypass" };
const juce::String chordSrc { "chordsrc" };
} // namespace id

juce::String vid (int voice, char const* name)
{
    // Voices are zero-based here and one-based in the ID: vid (0, "on") gives "v1_on".
    return "v" + juce::String (voice + 1) + "_" + name;
}

juce::StringArray engineNames()
{
    // One name per catalogue row, in catalogue order, so the Engine choice index is the row index.
    juce::StringArray names;
    for (auto const& row : engineCatalogue)
        names.add (row.name);
    return names;
}

juce::StringArray parameterIds()
{
    juce::StringArray ids;
    for (int v = 0; v < numVoices; ++v)
        for (auto* name : voiceParamNames)
            ids.add (vid (v, name));
    ids.addArray ({ id::mix, id::spread, id::humanize, id::tone, id::air, id::glide, id::duck, id::drive, id::lead,
                    id::wear, id::engine, id::crowd, id::encore, id::ceiling, id::loop, id::cue, id::show, id::key,
                    id::scale, id::keyMode, id::driveType, id::keySrc, id::midiMode, id::stereo, id::trim,
                    id::autoGain, id::sGuard, id::seed, id::zeroLat, id::noise, id::tape, id::bypass,
                    id::chordSrc });
    return ids;
}

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Every parameter gets version hint 1.
juce::ParameterID pid (juce::String const& s) { return { s, 1 }; }

std::unique_ptr<SteppedParameter> floatParam (juce::String const& ident, juce::String const& name,
                                              float lo, float hi, float step, float def)
{
    return SteppedParameter::decimal (ident, name, lo, hi, step, def);
}

// The ten 0..1 "knob" parameters share one shape.
std::unique_ptr<SteppedParameter> unitParam (juce::String const& ident, juce::String const& name, float def)
{
    // The step of 0.001 gives these parameters three decimal places in their text.
    return floatParam (ident, name, 0.0f, 1.0f, 0.001f, def);
}

std::unique_ptr<SteppedParameter> choiceParam (juce::String const& ident, juce::String const& name,
                                               juce::StringArray const& choices, int def)
{
    return SteppedParameter::choice (ident, name, choices, def);
}

std::unique_ptr<juce::AudioParameterBool> boolParam (juce::String const& ident, juce::String const& name, bool def)
{
    return std::make_unique<juce::AudioParameterBool> (pid (ident), name, def);
}

std::unique_ptr<SteppedParameter> intParam (juce::String const& ident, juce::String const& name, int lo, int hi, int def)
{
    return SteppedParameter::wholeNumber (ident, name, lo, hi, def);
}

// The range JUCE gives its choice and integer parameters: linear, stepped by one, rounding to the
// nearest whole value.
juce::NormalisableRange<float> wholeRange (int lo, int hi)
{
    // Conversion to and from 0..1 is linear and clamped, and snapping rounds to the nearest whole
    // value. Example: for 0..3, normalised 0.4 gives 1.2, which snaps to 1. Callers ensure that lo
    // < hi, because end − start is a divisor.
    juce::NormalisableRange<float> r { (float) lo, (float) hi,
                                       [] (float start, float end, float v) { return juce::jlimit (start, end, v * (end - start) + start); },
                                       [] (float start, float end, float v) { return juce::jlimit (0.0f, 1.0f, (v - start) / (end - start)); },
                                       [] (float start, float end, float v) { return (float) juce::roundToInt (juce::jlimit (start, end, v)); } };
    // An interval of 1 makes decimalsOf return 0.
    r.interval = 1.0f;
    return r;
}

// How many decimals JUCE's AudioParameterFloat shows for a step: as many as the step has, up to 7.
int decimalsOf (float step)
{
    // A step of 0 (continuous) shows 7 places, and a whole-number step shows none.
    if (step == 0.0f)
        return 7;
    if (std::abs (step - std::floor (step)) == 0.0f)
        return 0;
    int places = 7;
    // Scales the step by 10^7 and strips trailing zeros. Example: 0.001 gives 10000, four zeros
    // are stripped, and 3 places remain; 0.1 gives 1 place. The places > 0 guard ends the loop.
    for (auto v = std::abs (juce::roundToInt (step * std::pow (10.0, places))); v % 10 == 0 && places > 0; v /= 10)
        --places;
    return places;
}
} // namespace

// decimalPlaces comes from the range's interval. The default is converted to normalised units
// through the range and stored that way, and the current value starts at that default.
SteppedParameter::SteppedParameter (Kind k, juce::String const& ident, juce::String const& title,
                                    juce::NormalisableRange<float> r, float defaultPlain, juce::StringArray names)
    : juce::RangedAudioParameter (pid (ident), title),
      choices (std::move (names)),
      kind (k),
      range (std::move (r)),
      decimalPlaces (decimalsOf (range.interval)),
      defaultNormalised (convertTo0to1 (defaultPlain)),
      value (defaultNormalised)
{
}

std::unique_ptr<SteppedParameter> SteppedParameter::choice (juce::String const& ident, juce::String const& name,
                                                            juce::StringArray names, int defaultIndex)
{
    // A choice needs at least two names, so that the range 0..last is not empty. Four names give
    // the range 0..3.
    jassert (names.size() > 1);
    auto const last = names.size() - 1;
    return std::unique_ptr<SteppedParameter> (new SteppedParameter (Kind::choice, ident, name, wholeRange (0, last),
                                                                    (float) defaultIndex, std::move (names)));
}

std::unique_ptr<SteppedParameter> SteppedParameter::wholeNumber (juce::String const& ident, juce::String const& name,
                                                                 int lo, int hi, int defaultValue)
{
    jassert (lo < hi);
    return std::unique_ptr<SteppedParameter> (new SteppedParameter (Kind::wholeNumber, ident, name, wholeRange (lo, hi),
                                                                    (float) defaultValue, {}));
}

std::unique_ptr<SteppedParameter> SteppedParameter::decimal (juce::String const& ident, juce::String const& name,
                                                             float lo, float hi, float step, float defaultValue)
{
    // A plain linear range with the step as its interval, so that snapping lands on multiples of
    // the step from lo.
    return std::unique_ptr<SteppedParameter> (new SteppedParameter (Kind::decimal, ident, name, { lo, hi, step },
                                                                    defaultValue, {}));
}

int SteppedParameter::getNumSteps() const
{
    switch (kind)
    {
        case Kind::choice: return choices.size();
        // Counts both ends: −24..24 gives 49 steps, and 6..36 gives 31.
        case Kind::wholeNumber: return (int) range.getRange().getLength() + 1;
        case Kind::decimal: break;
    }
    return juce::RangedAudioParameter::getNumSteps(); // as a float: the default, continuous
}

juce::String SteppedParameter::getText (float normalised, int maximumLength) const
{
    auto const plain = convertFrom0to1 (normalised);
    switch (kind)
    {
        // The plain value is already snapped to a whole index, so the cast selects that choice.
        case Kind::choice: return choices[(int) plain];
        case Kind::wholeNumber: return juce::String ((int) plain);
        case Kind::decimal: break;
    }
    // Formats with the step's decimal places, so a value of 2.3 with a step of 0.1 reads "2.3".
    // The text is cut only when a positive maximum length is given.
    juce::String const text (plain, decimalPlaces);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float SteppedParameter::getValueForText (juce::String const& text) const
{
    switch (kind)
    {
        // Text that names no choice gives an index of −1, which the clamp in wholeRange turns into
        // the first choice.
        case Kind::choice: return convertTo0to1 ((float) choices.indexOf (text));
        // Non-numeric text reads as 0 and is then clamped: for Crowd (6..36), that gives 6, which
        // is normalised 0.
        case Kind::wholeNumber: return convertTo0to1 ((float) text.getIntValue());
        case Kind::decimal: break;
    }
    return convertTo0to1 (text.getFloatValue());
}

namespace
{
// Stored on each parameter's child node, alongside that node's "value" property.
juce::Identifier const exactKey { "norm" };
}

// For each ranged parameter with a child whose "id" matches its paramID, stores the normalised
// value only when it lies off a step; otherwise any earlier copy is removed. Example: a whole
// number in 0..3 at normalised 0.4 snaps to 0.333…, which differs from 0.4, so 0.4 is stored.
void writeExactValues (juce::AudioProcessor& processor, juce::ValueTree& state)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        auto child = ranged != nullptr ? state.getChildWithProperty ("id", ranged->paramID) : juce::ValueTree();
        if (! child.isValid())
            continue;
        auto const exact = ranged->getValue();
        auto const stepped = ranged->convertTo0to1 (ranged->convertFrom0to1 (exact));
        if (std::isfinite (exact) && exact != stepped)
            child.setProperty (exactKey, (double) exact, nullptr);
        else
            child.removeProperty (exactKey, nullptr);
    }
}

// Removes the property from the direct children of the state only.
void dropExactValues (juce::ValueTree& state)
{
    for (auto child : state)
        child.removeProperty (exactKey, nullptr);
}

// Meant to run after the plain "value" properties have been loaded. An exact value is applied only
// if it is finite, lies within 0..1, and snaps to the same step as "value", within 1e-6
// normalised. Example: with a range of 0..3, a value of 1 and an exact value of 0.4, both give
// 0.333…, so 0.4 is applied; if "value" is edited to 2, it gives 0.667 and the exact value is
// ignored.
void restoreExactValues (juce::AudioProcessor& processor, juce::ValueTree const& state)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        auto child = ranged != nullptr ? state.getChildWithProperty ("id", ranged->paramID) : juce::ValueTree();
        if (! child.hasProperty (exactKey))
            continue;
        auto const exact = (float) (double) child.getProperty (exactKey);
        auto const stored = (float) (double) child.getProperty ("value", std::numeric_limits<double>::quiet_NaN());
        // Only a value on the same step as "value": a state edited by hand keeps what "value" says.
        if (! std::isfinite (exact) || exact < 0.0f || exact > 1.0f || ! std::isfinite (stored)
            || std::abs (ranged->convertTo0to1 (ranged->convertFrom0to1 (exact)) - ranged->convertTo0to1 (stored)) > 1.0e-6f)
            continue;
        // The host is notified only when the value actually changes.
        if (exact != ranged->getValue())
            ranged->setValueNotifyingHost (exact);
    }
}

// Defaults come from the third factory preset, apart from Lead, Wear and the fixed defaults
// written inline. The order of the add calls sets each parameter's index: seven per voice, voice
// by voice, then the global parameters.
Layout createLayout()
{
    // A fresh instance sounds like "Saturday Night Special", apart from its wear.
    auto const& p = presets[2];
    Layout layout;

    for (int v = 0; v < numVoices; ++v)
    {
        // Display names are prefixed with the singer's name, as in "<name> Interval".
        juce::String const who = singers[(size_t) v].name;
        auto const k = (size_t) v;
        layout.add (boolParam (vid (v, "on"), who + " On", p.on[k]),
                    intParam (vid (v, "semi"), who + " Interval", -24, 24, p.semi[k]),
                    floatParam (vid (v, "level"), who + " Level", 0.0f, 1.0f, 0.001f, p.level[k]),
                    floatParam (vid (v, "pan"), who + " Pan", -1.0f, 1.0f, 0.01f, p.pan[k]),
                    floatParam (vid (v, "detune"), who + " Detune", -50.0f, 50.0f, 0.1f, p.detune[k]),
                    floatParam (vid (v, "formant"), who + " Formant", -6.0f, 6.0f, 0.1f, p.formant[k]),
                    floatParam (vid (v, "delay"), who + " Delay", 0.0f, 200.0f, 0.1f, presetDelay[2][k]));
    }

    layout.add (unitParam (id::mix, "Mix", p.mix),
                unitParam (id::spread, "Spread", p.spread),
                unitParam (id::humanize, "Humanize", p.humanize),
                unitParam (id::tone, "Tone", p.tone),
                unitParam (id::air, "Air", p.air),
                unitParam (id::glide, "Glide", p.glide),
                unitParam (id::duck, "Duck", p.duck),
                unitParam (id::drive, "Drive", p.drive),
                unitParam (id::lead, "Lead", 1.0f),
                unitParam (id::wear, "Wear & Tear", 0.0f));

    // Some inline defaults are choice indices: Key 3 is "D#", and Key Mode 1 is "Auto".
    layout.add (choiceParam (id::engine, "Engine", engineNames(), p.engine),
                intParam (id::crowd, "Crowd", 6, 36, p.crowd),
                choiceParam (id::encore, "Encore", { "Chorus 1", "Chorus 2", "Chorus 3", "Outro" }, p.encore),
                choiceParam (id::ceiling, "Encore Ceiling", { "4", "6", "8VA" }, p.ceiling),
                boolParam (id::loop, "Soundcheck Loop", false),
                choiceParam (id::cue, "Soundcheck Cue", { "Loudest", "Flattest", "Quietest" }, 0),
                boolParam (id::show, "Showstopper", false),
                choiceParam (id::key, "Key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 3),
                choiceParam (id::scale, "Scale", { "Major", "Minor", "Dorian", "Mixolydian", "Chromatic" }, 0),
                choiceParam (id::keyMode, "Key Mode", { "Manual", "Auto" }, 1),
                choiceParam (id::driveType, "Drive Character", { "Valve", "Tape", "Transistor", "Fuzz", "Transformer" }, 0),
                choiceParam (id::keySrc, "Key Source", { "Auto", "Voice / Lead", "Instrument" }, 0),
                choiceParam (id::midiMode, "Harmony Source", { "Key & Scale", "MIDI Chord" }, 0),
                choiceParam (id::stereo, "Stereo", { "Wide", "Narrow", "Mono-safe" }, p.stereo),
                floatParam (id::trim, "Input Trim", -24.0f, 24.0f, 0.1f, 0.0f),
                boolParam (id::autoGain, "Auto-Gain", false),
                unitParam (id::sGuard, "S-Guard", 0.5f),
                intParam (id::seed, "Humanize Seed", 1, 999, 1),
                boolParam (id::zeroLat, "Zero Latency", false),
                boolParam (id::noise, "Analogue Noise", true),
                unitParam (id::tape, "Tape", p.tape),
                boolParam (id::bypass, "Bypass", false));

    // Added after the original set, so every earlier parameter keeps its index and identifier.
    layout.add (choiceParam (id::chordSrc, "Chord Source", { "MIDI", "Band" }, 0));
    return layout;
}
} // namespace tvr
