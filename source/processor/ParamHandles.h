#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

namespace tvr
{
// Raw-value pointers for every parameter, looked up once so the audio path never searches by name.
struct ParamHandles
{
    using Raw = std::atomic<float>*;

    struct Voice
    {
        Raw on, semi, level, pan, detune, formant, delay;
    };

    std::array<Voice, 6> voice {};
    Raw mix, spread, humanize, tone, air, glide, duck, drive, lead, wear;
    Raw engine, crowd, encore, ceiling, loop, cue, show, key, scale, keyMode, driveType, keySrc, midiMode,
        stereo, trim, autoGain, sGuard, seed, zeroLat, noise, tape, bypass;

    explicit ParamHandles (juce::AudioProcessorValueTreeState& state);

    static float get (Raw p) noexcept { return p->load (std::memory_order_relaxed); }
    // Choice and int parameters are read as float and truncated toward zero.
    static int getInt (Raw p) noexcept { return (int) get (p); }
    static bool getBool (Raw p) noexcept { return get (p) > 0.5f; }
};
} // namespace tvr
