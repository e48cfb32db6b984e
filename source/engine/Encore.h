#pragma once

#include <algorithm>
#include <array>

namespace tvr
{
// Intervals the Showstopper gives to voices that are switched off with interval 0:
// soprano an octave up down to bass an octave down.
inline constexpr std::array<int, 6> fullStack { 12, 7, 4, 0, -5, -12 };
} // namespace tvr

namespace tvr::dsp
{
// How many singers are lit ("Encore", capped by "Encore Ceiling") and what "Outro" adds.
// Pipeline, stage 10: Encore::light (encore, ceiling, on, lit) once per chunk; stage 11 and the
// crowd and room read the Outro extras.
struct Encore
{
    enum Stage { chorus1 = 0, chorus2, chorus3, outro };
    enum Ceiling { ceiling4 = 0, ceiling6, ceiling8va };

    static constexpr std::array<int, 4> encoreCount { 2, 4, 6, 6 };
    // Inner voices first: alto, tenor, mezzo, baritone, soprano, bass.
    static constexpr std::array<int, 6> order { 2, 3, 1, 4, 0, 5 };

    // Lights switched-on voices in order until the cap; off voices take no place.
    // encore and ceiling are the raw parameter values truncated to int.
    static void light (int encore, int ceiling, std::array<bool, 6> const& on, std::array<bool, 6>& lit) noexcept
    {
        auto const e = clampStage (encore);
        auto const cap = std::min (encoreCount[(size_t) e], ceiling == ceiling4 ? 4 : 6);
        lit.fill (false);
        int count = 0;
        for (auto k : order)
        {
            if (count >= cap)
                break;
            if (on[(size_t) k])
            {
                lit[(size_t) k] = true;
                ++count;
            }
        }
    }

    static int clampStage (int encore) noexcept { return encore < 0 ? 0 : (encore > 3 ? 3 : encore); }
    static bool isOutro (int encore) noexcept { return clampStage (encore) == outro; }
    static float spreadExtra (int encore) noexcept { return isOutro (encore) ? 0.15f : 0.0f; }
    static float crowdExtra (int encore) noexcept { return isOutro (encore) ? 6.0f : 0.0f; }
    static float airExtra (int encore) noexcept { return isOutro (encore) ? 0.12f : 0.0f; }
};

// The night's fatigue ("Wear & Tear", w in 0..1) as each consumer applies it.
struct WearTear
{
    float w = 0.0f;

    float humanize (float humanizeParam) const noexcept { return clamp01 (humanizeParam + 0.5f * w); }
    float glide (float glideParam) const noexcept { return clamp01 (glideParam + 0.3f * w); }
    float levelScale() const noexcept { return 1.0f - 0.2f * w; }
    // Later voices drag more: voice 0 by 0.4 of 26 ms, voice 5 by all of it.
    float delayMs (int voice) const noexcept { return (0.4f + 0.6f * (float) voice / 5.0f) * 26.0f * w; }
    float cents() const noexcept { return -14.0f * w; }
    float tone (float toneParam) const noexcept { return toneParam - 0.25f * w; }

private:
    static float clamp01 (float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
};
} // namespace tvr::dsp
