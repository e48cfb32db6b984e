#pragma once

#include "engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

namespace tvr
{
// Raw-value pointers for every parameter, looked up once so the audio path never searches by name.
// Every read is screened: a host can hand JUCE's parameters NaN (which their range clamp lets
// through) and a value outside the range through the raw value, and either would otherwise reach
// filter, envelope and delay state and stay there. Out-of-range values end at the range's edge;
// NaN reads as the parameter's default.
struct ParamHandles
{
    struct Raw
    {
        std::atomic<float>* value = nullptr;
        float lo = 0.0f, hi = 1.0f, fallback = 0.0f;
    };

    struct Voice
    {
        Raw on, semi, level, pan, detune, formant, delay;
    };

    std::array<Voice, numVoices> voice {};
    Raw mix, spread, humanize, tone, air, glide, duck, drive, lead, wear;
    Raw engine, crowd, encore, ceiling, loop, cue, show, key, scale, keyMode, driveType, keySrc, midiMode,
        stereo, trim, autoGain, sGuard, seed, zeroLat, noise, tape, bypass, chordSrc;

    explicit ParamHandles (juce::AudioProcessorValueTreeState& state);

    static float get (Raw const& p) noexcept
    {
        auto const v = p.value->load (std::memory_order_relaxed);
        if (v >= p.lo && v <= p.hi)
            return v;
        return v > p.hi ? p.hi : (v < p.lo ? p.lo : p.fallback); // NaN fails every comparison
    }
    // Choice and int parameters are read as float and truncated toward zero.
    static int getInt (Raw const& p) noexcept { return (int) get (p); }
    static bool getBool (Raw const& p) noexcept { return get (p) > 0.5f; }

    // The engine's settings for one chunk: every value read now, once.
    void read (EngineSettings& s) const noexcept;
};
} // namespace tvr
