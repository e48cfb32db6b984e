#pragma once

#include <array>

namespace tvr
{
// One factory show: values for 57 of the 74 parameters (the voice delays live in presetDelay).
struct Preset
{
    char const* name;
    char const* id;
    std::array<bool, 6> on;
    std::array<int, 6> semi;
    std::array<float, 6> level;
    std::array<float, 6> pan;
    std::array<float, 6> detune;
    std::array<float, 6> formant;
    float mix, spread, humanize, tone, air, glide, duck, drive;
    int engine;
    int crowd;
    int bank;
    int encore;
    int ceiling;
    float wear;
    float tape;
    int stereo;
};

// A bank of ten shows after the fifteen base shows.
struct PresetPack
{
    char const* id;
    char const* name;
    char const* description;
    int first;
    int count;
};

constexpr int numPresets = 55;
constexpr int numPacks = 4;

extern const std::array<Preset, numPresets> presets;
extern const std::array<std::array<float, 6>, numPresets> presetDelay;
extern const std::array<PresetPack, numPacks> packs;

inline int clampPresetIndex (int index) noexcept
{
    return index < 0 ? 0 : (index >= numPresets ? numPresets - 1 : index);
}
} // namespace tvr
