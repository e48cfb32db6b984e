#pragma once

#include "engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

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

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Every identifier in registration order (the host's parameter order).
juce::StringArray parameterIds();

// Choice lists shared by the layout and anyone who shows or parses choice texts.
juce::StringArray engineNames();
} // namespace tvr
