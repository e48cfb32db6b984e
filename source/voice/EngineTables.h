#pragma once

#include <algorithm>
#include <array>

namespace tvr
{
// The harmony engines in their stored order: the "engine" parameter, presets and automation keep
// these indices, so the order never changes.
enum class Engine : int
{
    ringShift = 0,
    adtVarispeed,
    splice75,
    randomSplice,
    ensembleBbd,
    studioDouble,
    hallShift,
    smartScale,
    throatModel,
    spectralChoir,
    sequinGrains,
    sixRooms,
    brassBell,
    sectionFan,
    valveStack,
    pulpitPlate,
    congregation,
    gearbox,
    servoShift,
    punchCard,
    latePlate,
    smokeRing
};

inline constexpr int numEngines = 22;

// Engine index from a stored or automated value: out-of-range values are clamped, never refused.
constexpr Engine engineFromIndex (int index) noexcept { return (Engine) std::clamp (index, 0, numEngines - 1); }
constexpr int engineIndex (Engine e) noexcept { return (int) e; }

// Loudness trim per engine, multiplied into the voice-bus gain so the engines sit at a similar level.
inline constexpr std::array<float, numEngines> engineTrim {
    0.80f, 0.95f, 0.72f, 0.87f, 0.92f, 0.66f, 1.45f, 0.96f, 1.81f, 1.28f, 1.41f,
    1.80f, 0.79f, 0.49f, 0.66f, 2.22f, 0.78f, 0.59f, 0.89f, 1.39f, 0.98f, 1.30f
};

// How far behind the lead each engine's voices are heard, in ms, published (plus 8 ms x humanize,
// the mean humanize lateness) as the stack latency. Measured at humanize 0 from tone-burst onsets
// (six voices at +7 on a 220 Hz tone; the moment the envelope reaches half its steady amplitude,
// voices against lead, averaged over eight bursts and over 44.1 and 48 kHz), rounded to 0.5 ms.
// It includes the voice bus's fixed 3 ms tape delay; the limiter's look-ahead delays lead and
// voices alike and is not part of it.
inline constexpr std::array<float, numEngines> engineLatencyMs {
    4.0f, 34.0f, 26.5f, 19.0f, 25.5f, 34.5f, 24.0f, 13.0f, 30.5f, 38.0f, 13.5f,
    28.5f, 32.5f, 44.0f, 16.5f, 31.5f, 54.0f, 16.5f, 4.0f, 30.0f, 36.5f, 14.0f
};

inline constexpr float trimFor (int engine) noexcept { return engineTrim[(size_t) std::clamp (engine, 0, numEngines - 1)]; }
inline constexpr float latencyMsFor (int engine) noexcept { return engineLatencyMs[(size_t) std::clamp (engine, 0, numEngines - 1)]; }

// Six Rooms: each voice (index mod 6) sings into its own small room.
struct Room
{
    std::array<float, 4> tapMs;
    std::array<float, 4> tapGain;
    int colour; // 0 high shelf 9 kHz +3 dB, 1 peak 3.2 kHz +3 dB, 2 low-pass 7 kHz
};

inline constexpr std::array<Room, 6> kRooms { {
    { { 11.0f, 17.5f, 23.0f, 29.0f }, { 0.34f, 0.22f, 0.16f, 0.10f }, 0 },
    { { 12.5f, 16.0f, 21.5f, 27.0f }, { 0.30f, 0.24f, 0.15f, 0.11f }, 0 },
    { { 13.0f, 19.0f, 24.5f, 28.0f }, { 0.32f, 0.20f, 0.17f, 0.09f }, 1 },
    { { 11.5f, 15.0f, 22.0f, 26.5f }, { 0.28f, 0.25f, 0.14f, 0.12f }, 1 },
    { { 14.0f, 18.5f, 25.0f, 29.0f }, { 0.33f, 0.19f, 0.16f, 0.10f }, 2 },
    { { 12.0f, 20.0f, 23.5f, 28.5f }, { 0.31f, 0.21f, 0.15f, 0.12f }, 2 },
} };

// The two plates' tap lines and the Gearbox comb.
inline constexpr Room kPulpitPlate { { 19.0f, 31.0f, 47.0f, 67.0f }, { 0.50f, 0.42f, 0.34f, 0.26f }, 0 };
inline constexpr float kPulpitFeedback = 0.34f;
inline constexpr Room kLatePlate { { 29.0f, 53.0f, 79.0f, 113.0f }, { 0.46f, 0.40f, 0.34f, 0.28f }, 0 };
inline constexpr float kLateFeedback = 0.52f;
inline constexpr float kGearboxCombMs = 3.7f;

// The longest tap any engine reads from a voice's room line; the line is sized from it.
constexpr float longestRoomTapMs() noexcept
{
    float m = kGearboxCombMs;
    for (auto const& r : kRooms)
        for (auto t : r.tapMs)
            m = std::max (m, t);
    for (auto t : kPulpitPlate.tapMs)
        m = std::max (m, t);
    for (auto t : kLatePlate.tapMs)
        m = std::max (m, t);
    return m;
}
} // namespace tvr
