#pragma once

#include "engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cmath>

namespace tvr
{
namespace id
{
extern const juce::String mix, spread, humanize, tone, air, glide, duck, drive, lead, wear;
extern const juce::String engine, crowd, encore, ceiling, loop, cue, show, key, scale, keyMode,
    driveType, keySrc, midiMode, stereo, trim, autoGain, sGuard, seed, zeroLat, noise, tape, bypass;
// Where "MIDI Chord" takes its notes: 0 the MIDI input, 1 the band's chord on the side chain.
extern const juce::String chordSrc;
} // namespace id

constexpr int numParameters = 75; // numVoices comes with the engine's settings

// The seven per-voice parameter names, in registration order.
inline constexpr std::array<char const*, 7> voiceParamNames { "on", "semi", "level", "pan", "detune", "formant", "delay" };

struct Singer
{
    char const* name;
    char const* role;
};

inline constexpr std::array<Singer, numVoices> singers { {
    { "DOTTIE", "SOPRANO" },
    { "RONNIE", "MEZZO" },
    { "BEV", "ALTO" },
    { "EARL", "TENOR" },
    { "CURTIS", "BARITONE" },
    { "BIG LOU", "BASS" },
} };

// "v" + (voice + 1) + "_" + name, e.g. vid (0, "on") == "v1_on".
juce::String vid (int voice, char const* name);

// A parameter with steps (a choice, a whole number, a float with a step) that gives back exactly
// the normalised value it was given. JUCE's AudioParameterChoice, AudioParameterInt and
// AudioParameterFloat keep only the nearest step, so a host that set a value between two steps read
// one value before a save and another after the restore (its own copy still held what it set). This
// keeps the host's value; the stepping stays with the range (RangedAudioParameter::convertFrom0to1),
// which is what the audio thread's raw value, the saved "value" and the page read, as before.
// Ranges, texts, step counts and the discrete flag are those of the JUCE class each one replaces.
// (JUCE's AudioParameterBool already keeps what it is given.)
class SteppedParameter : public juce::RangedAudioParameter
{
public:
    static std::unique_ptr<SteppedParameter> choice (juce::String const& ident, juce::String const& name,
                                                     juce::StringArray names, int defaultIndex);
    static std::unique_ptr<SteppedParameter> wholeNumber (juce::String const& ident, juce::String const& name,
                                                          int lo, int hi, int defaultValue);
    static std::unique_ptr<SteppedParameter> decimal (juce::String const& ident, juce::String const& name,
                                                      float lo, float hi, float step, float defaultValue);

    juce::StringArray const choices; // empty unless a choice
    bool isChoice() const noexcept { return kind == Kind::choice; }
    bool isWholeNumber() const noexcept { return kind == Kind::wholeNumber; }
    float getPlain() const noexcept { return convertFrom0to1 (getValue()); } // the nearest step

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    // Kept as given within 0..1; a value outside is held at the edge, and NaN is kept (as JUCE's
    // classes keep it), for the audio thread's screened reads to catch.
    void setValue (float newValue) override
    {
        value.store (std::isnan (newValue) ? newValue : juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed);
    }
    float getDefaultValue() const override { return defaultNormalised; }
    int getNumSteps() const override;
    bool isDiscrete() const override { return isChoice(); }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (juce::String const& text) const override;
    juce::NormalisableRange<float> const& getNormalisableRange() const override { return range; }

private:
    enum class Kind { choice, wholeNumber, decimal };
    SteppedParameter (Kind, juce::String const& ident, juce::String const& title, juce::NormalisableRange<float>,
                      float defaultPlain, juce::StringArray names);

    Kind const kind;
    juce::NormalisableRange<float> const range;
    int const decimalPlaces; // for the text of a decimal
    float const defaultNormalised;
    std::atomic<float> value;
};

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Saved states keep each parameter's stepped plain value under "value", the form every reader
// knows. Where the normalised value a host set lies between steps (any parameter with a step: on/off,
// choice, whole number, a knob's 0.001), the exact normalised value goes beside it under "norm", so
// the host reads back after a restore what it read before the save. Written into the tree about to
// be saved; on a restore they are dropped from the tree that becomes the live one (before it is
// handed over) and applied from a private copy of the restored state.
void writeExactValues (juce::AudioProcessor& processor, juce::ValueTree& state);
void dropExactValues (juce::ValueTree& state);
void restoreExactValues (juce::AudioProcessor& processor, juce::ValueTree const& state);

// Every identifier in registration order (the host's parameter order).
juce::StringArray parameterIds();

// Choice lists shared by the layout and anyone who shows or parses choice texts.
juce::StringArray engineNames();
} // namespace tvr
