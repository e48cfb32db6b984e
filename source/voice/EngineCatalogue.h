#pragma once

#include "voice/Biquad.h"

#include <algorithm>
#include <array>
#include <cmath>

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

//==============================================================================
// How a voice reads the lead history.
enum class Shifter
{
    none,         // the pipeline's spectral choir sings for the voice
    frequency,    // single-sideband shift of the analytic lead
    splice,       // one read tap jumping by a window, crossfaded (Splicer)
    tap,          // two taps through sin^2 windows (DualTap)
    tapPair,      // a two-tap shifter per channel, detuned apart
    psola,        // pitch-synchronous overlap-add with formant control
    cloud,        // grains (GrainCloud)
    cloudLayered, // grains over a two-tap layer an octave down
    sameAsLower   // upperShifter only: the voices 3..5 use `shifter` too
};

// A filter cell: one of the Biquad designs, or the identity (type -1).
struct Tone
{
    int type = -1;
    float freq = 0.0f, q = 0.0f, gainDb = 0.0f;
};
constexpr Tone lowPass (float f, float q) noexcept { return { dsp::Biquad::lowPass, f, q, 0.0f }; }
constexpr Tone highPass (float f, float q) noexcept { return { dsp::Biquad::highPass, f, q, 0.0f }; }
constexpr Tone peak (float f, float q, float g) noexcept { return { dsp::Biquad::peak, f, q, g }; }
constexpr Tone lowShelf (float f, float q, float g) noexcept { return { dsp::Biquad::lowShelf, f, q, g }; }
constexpr Tone highShelf (float f, float q, float g) noexcept { return { dsp::Biquad::highShelf, f, q, g }; }

// A DualTap window: nominal length, relative jitter, and the offset added to the voice's seed.
struct TapWindow
{
    float ms = 0.0f;
    float jitter = 0.0f;
    int seedOffset = 0;
};

// What the mono post chain adds before the tone filters.
enum class RoomKind
{
    none,
    sixRooms,    // four taps from the voice's row of kRooms, no feedback
    pulpitPlate, // four taps with feedback, plate mix
    latePlate,
    comb         // one tap with feedback (Gearbox)
};

enum class Flutter
{
    none,
    allVoices,  // tape wow and flutter in the pitch
    upperVoices // the same on voices 3..5 only
};

// The stage the pipeline runs on the voice bus for this engine only.
enum class BusEffect
{
    none,
    ensemble,     // chorus after the voices
    hall,         // pitch-shifting hall after the voices
    spectralChoir // one phase vocoder sings all six voices
};

// One engine, everything that sets it apart: read by HarmonyVoice::setEngine and render, and by
// the pipeline. Times are stored as the voices multiply them by the rate (ms, or seconds where
// the read offsets are seconds), so every derived value is the one the engines were tuned with.
struct EngineRow
{
    char const* name;

    // --- the shifter
    Shifter shifter = Shifter::tap;
    Shifter upperShifter = Shifter::sameAsLower;
    TapWindow windowA {}, windowB {};
    float spliceMs = 0.0f, fadeMs = 0.0f;
    float readSeconds = 0.0f;      // added to the read delay of the splice or the single tap
    float shiftSmoothing = 0.0f;   // frequency shifter: per-sample approach to the wanted shift
    float tremoloHz = 0.0f;        // frequency shifter: amplitude sway 0.72 + 0.28 sin
    float ratioLeft = 1.0f, ratioRight = 1.0f;       // tap pair: fixed detune of each channel
    float delayLeftSeconds = 0.0f, delayRightSeconds = 0.0f;
    float swayHz = 0.0f, swaySeconds = 0.0f;         // tap pair: the delays move apart and back
    float formantOffset = 0.0f;    // Psola: semitones added to the voice's formant
    float stepSeconds = 0.0f, stepDelaySeconds = 0.0f; // cloud: the read delay steps 0..3 times
    float monoSum = 0.0f;          // cloud: left and right summed to mono by this gain (0 stereo)
    float layerRatio = 0.0f, layerSeconds = 0.0f, layerMix = 0.0f; // cloudLayered: the tap layer

    // --- the colour
    std::array<Tone, 3> tone {};
    bool stereoCascade = false;    // stereo: both channels through A then B in turn, one state
    float drive = 0.0f;
    bool driveAsym = false;
    float holdDivisor = 0.0f;      // sample hold: rate / divisor samples held (0 off)
    unsigned int crushLevels = 0;
    float wobbleCents = 0.0f;
    float humanizeScale = 1.0f;
    RoomKind room = RoomKind::none;
    float feedback = 0.0f;
    bool compensatesFormant = true; // formant shelves follow the interval
    double glideExtraSeconds = 0.0;
    bool periodLockedWindow = false; // tap window A held to whole lead periods
    Flutter flutter = Flutter::none;

    // --- the pipeline
    bool analyticLead = false;     // needs the Hilbert pair's output
    BusEffect busEffect = BusEffect::none;
    float trim = 1.0f;             // loudness trim into the voice-bus gain
    float latencyMs = 0.0f;        // heard delay behind the lead, published as the stack latency

    // Whether the voice renders left and right apart (louder by 1.41, no mono post chain).
    constexpr bool stereo() const noexcept
    {
        return shifter == Shifter::tapPair || shifter == Shifter::cloudLayered || (shifter == Shifter::cloud && monoSum == 0.0f);
    }
    // The shifter of a voice (Six Rooms splits its voices between two).
    constexpr Shifter shifterFor (int voiceIndex) const noexcept
    {
        return voiceIndex >= 3 && upperShifter != Shifter::sameAsLower ? upperShifter : shifter;
    }
};

//==============================================================================
// Six Rooms: each voice (index mod 6) sings into its own small room.
struct Room
{
    std::array<float, 4> tapMs;
    std::array<float, 4> tapGain;
    Tone colour; // the voice's first filter
};

inline constexpr std::array<Room, 6> kRooms { {
    { { 11.0f, 17.5f, 23.0f, 29.0f }, { 0.34f, 0.22f, 0.16f, 0.10f }, highShelf (9000, 0.7f, 3) },
    { { 12.5f, 16.0f, 21.5f, 27.0f }, { 0.30f, 0.24f, 0.15f, 0.11f }, highShelf (9000, 0.7f, 3) },
    { { 13.0f, 19.0f, 24.5f, 28.0f }, { 0.32f, 0.20f, 0.17f, 0.09f }, peak (3200, 0.9f, 3) },
    { { 11.5f, 15.0f, 22.0f, 26.5f }, { 0.28f, 0.25f, 0.14f, 0.12f }, peak (3200, 0.9f, 3) },
    { { 14.0f, 18.5f, 25.0f, 29.0f }, { 0.33f, 0.19f, 0.16f, 0.10f }, lowPass (7000, 0.6f) },
    { { 12.0f, 20.0f, 23.5f, 28.5f }, { 0.31f, 0.21f, 0.15f, 0.12f }, lowPass (7000, 0.6f) },
} };
inline constexpr float kSixRoomsGain = 0.55f; // scales every tap gain of kRooms

// The two plates' tap lines and the Gearbox comb.
inline constexpr Room kPulpitPlate { { 19.0f, 31.0f, 47.0f, 67.0f }, { 0.50f, 0.42f, 0.34f, 0.26f }, {} };
inline constexpr Room kLatePlate { { 29.0f, 53.0f, 79.0f, 113.0f }, { 0.46f, 0.40f, 0.34f, 0.28f }, {} };
inline constexpr float kGearboxCombMs = 3.7f;
inline constexpr float kGearboxCombGain = 0.55f;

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

//==============================================================================
// The catalogue, one row per engine in stored order.
//
// Trims sit the engines at a similar level. Latencies are how far behind the lead each engine's
// voices are heard, in ms, measured at humanize 0 from tone-burst onsets (six voices at +7 on a
// 220 Hz tone; the moment the envelope reaches half its steady amplitude, voices against lead,
// averaged over eight bursts and over 44.1 and 48 kHz), rounded to 0.5 ms. They include the
// voice bus's fixed 3 ms trail; the limiter's look-ahead delays lead and voices alike and is not
// part of them. The pipeline publishes them plus 8 ms x humanize, the mean humanize lateness.
inline constexpr std::array<EngineRow, numEngines> engineCatalogue { {
    { .name = "Ring Shift", .shifter = Shifter::frequency, .shiftSmoothing = 0.002f,
      .tone = { highPass (220, 0.7f), peak (2800, 1.2f, 4) }, .compensatesFormant = false,
      .analyticLead = true, .trim = 0.80f, .latencyMs = 4.0f },
    { .name = "ADT Varispeed", .windowA = { 80, 0 },
      .tone = { peak (110, 0.7f, 4.5f), lowPass (5500, 0.6f), peak (2600, 0.8f, -3) }, .drive = 2.6f,
      .flutter = Flutter::allVoices, .trim = 0.95f, .latencyMs = 34.0f },
    { .name = "Splice '75", .shifter = Shifter::splice, .spliceMs = 48, .fadeMs = 0.3f, .readSeconds = 0.004f,
      .tone = { highPass (320, 0.7f), lowPass (6500, 0.8f), peak (1800, 1.0f, 4) }, .holdDivisor = 16000,
      .crushLevels = 1024, .trim = 0.72f, .latencyMs = 26.5f },
    { .name = "Random Splice", .windowA = { 45, 0.35f },
      .tone = { lowPass (10000, 0.6f), peak (700, 0.8f, 1.5f) }, .wobbleCents = 13, .trim = 0.87f, .latencyMs = 19.0f },
    { .name = "Ensemble BBD", .windowA = { 40, 0.05f },
      .tone = { lowPass (7000, 0.6f), lowShelf (220, 0.7f, -2.5f) }, .busEffect = BusEffect::ensemble,
      .trim = 0.92f, .latencyMs = 25.5f },
    { .name = "Studio Double", .shifter = Shifter::tapPair, .windowA = { 35, 0.02f }, .windowB = { 37, 0.02f, 1 },
      .ratioLeft = std::exp2 (7.0f / 1200.0f), .ratioRight = std::exp2 (-7.0f / 1200.0f),
      .delayLeftSeconds = 0.011f, .delayRightSeconds = 0.023f,
      .tone = { highShelf (6000, 0.7f, 4.5f), highShelf (6000, 0.7f, 4.5f) }, .humanizeScale = 0.5f,
      .trim = 0.66f, .latencyMs = 34.5f },
    { .name = "Hall Shift", .windowA = { 50, 0.10f }, .tone = { lowPass (8500, 0.6f) }, .wobbleCents = 3,
      .busEffect = BusEffect::hall, .trim = 1.45f, .latencyMs = 24.0f },
    { .name = "Smart Scale", .windowA = { 20, 0 }, .tone = { peak (3200, 0.9f, 5.5f), highPass (260, 0.7f) },
      .humanizeScale = 0.3f, .compensatesFormant = false, .glideExtraSeconds = 0.022, .periodLockedWindow = true,
      .trim = 0.96f, .latencyMs = 13.0f },
    { .name = "Throat Model", .shifter = Shifter::psola,
      .tone = { lowShelf (200, 0.7f, 3), lowPass (11000, 0.7f), peak (4500, 1.0f, -2) },
      .compensatesFormant = false, .trim = 1.81f, .latencyMs = 30.5f },
    { .name = "Spectral Choir", .shifter = Shifter::none, .compensatesFormant = false,
      .busEffect = BusEffect::spectralChoir, .trim = 1.28f, .latencyMs = 38.0f },
    { .name = "Sequin Grains", .shifter = Shifter::cloud, .tone = { highPass (220, 0.7f), highShelf (6000, 0.7f, 4) },
      .stereoCascade = true, .trim = 1.41f, .latencyMs = 13.5f },
    { .name = "Six Rooms", .shifter = Shifter::psola, .upperShifter = Shifter::tap, .windowA = { 70, 0 },
      .room = RoomKind::sixRooms, .compensatesFormant = false, .flutter = Flutter::upperVoices,
      .trim = 1.80f, .latencyMs = 28.5f },
    { .name = "Brass Bell", .shifter = Shifter::psola, .formantOffset = 2.0f,
      .tone = { peak (1150, 1.1f, 6), peak (3300, 1.5f, 5), highShelf (9000, 0.7f, -3.5f) }, .drive = 1.8f,
      .humanizeScale = 0.6f, .compensatesFormant = false, .trim = 0.79f, .latencyMs = 32.5f },
    { .name = "Section Fan", .shifter = Shifter::tapPair, .windowA = { 45, 0.04f }, .windowB = { 47, 0.04f, 1 },
      .ratioLeft = std::exp2 (11.0f / 1200.0f), .ratioRight = std::exp2 (-11.0f / 1200.0f),
      .delayLeftSeconds = 0.017f, .delayRightSeconds = 0.029f, .swayHz = 0.35f, .swaySeconds = 0.004f,
      .tone = { peak (900, 0.9f, 3.5f), peak (900, 0.9f, 3.5f) }, .wobbleCents = 6, .humanizeScale = 0.8f,
      .trim = 0.49f, .latencyMs = 44.0f },
    { .name = "Valve Stack", .windowA = { 30, 0 },
      .tone = { peak (240, 0.8f, 4.5f), lowPass (7200, 0.7f), peak (1500, 1.0f, 2.5f) }, .drive = 3.4f,
      .driveAsym = true, .wobbleCents = 2, .trim = 0.66f, .latencyMs = 16.5f },
    { .name = "Pulpit Plate", .shifter = Shifter::psola, .tone = { highShelf (8000, 0.7f, 3.5f) },
      .room = RoomKind::pulpitPlate, .feedback = 0.34f, .compensatesFormant = false, .trim = 2.22f, .latencyMs = 31.5f },
    { .name = "Congregation", .shifter = Shifter::tapPair, .windowA = { 55, 0.5f }, .windowB = { 58, 0.5f, 7 },
      .ratioLeft = std::exp2 (19.0f / 1200.0f), .ratioRight = std::exp2 (-17.0f / 1200.0f),
      .delayLeftSeconds = 0.021f, .delayRightSeconds = 0.034f,
      .tone = { lowPass (6000, 0.6f), lowPass (6000, 0.6f) }, .wobbleCents = 22, .humanizeScale = 1.6f,
      .trim = 0.78f, .latencyMs = 54.0f },
    { .name = "Gearbox", .shifter = Shifter::splice, .spliceMs = 26, .fadeMs = 0.2f, .readSeconds = 0.003f,
      .tone = { highPass (400, 0.8f), peak (2400, 2.0f, 6), lowPass (7000, 0.8f) }, .holdDivisor = 11025,
      .crushLevels = 256, .room = RoomKind::comb, .feedback = 0.55f, .trim = 0.59f, .latencyMs = 16.5f },
    { .name = "Servo Shift", .shifter = Shifter::frequency, .shiftSmoothing = 0.0004f, .tremoloHz = 6.5f,
      .tone = { highPass (300, 0.8f), peak (1700, 1.8f, 5), lowPass (6000, 0.7f) }, .drive = 1.4f,
      .compensatesFormant = false, .analyticLead = true, .trim = 0.89f, .latencyMs = 4.0f },
    { .name = "Punch Card", .shifter = Shifter::cloud, .stepSeconds = 0.125f, .stepDelaySeconds = 0.012f, .monoSum = 0.7f,
      .tone = { highPass (260, 0.8f), lowPass (5200, 0.8f), peak (1900, 1.4f, 3.5f) }, .crushLevels = 512,
      .trim = 1.39f, .latencyMs = 30.0f },
    { .name = "Late Plate", .windowA = { 60, 0.08f }, .readSeconds = 0.009f, .tone = { lowPass (4500, 0.6f) },
      .wobbleCents = 5, .room = RoomKind::latePlate, .feedback = 0.52f, .trim = 0.98f, .latencyMs = 36.5f },
    { .name = "Smoke Ring", .shifter = Shifter::cloudLayered, .windowA = { 70, 0.12f, 3 },
      .layerRatio = 0.5f, .layerSeconds = 0.012f, .layerMix = 0.34f,
      .tone = { lowPass (9000, 0.6f), lowPass (9000, 0.6f) }, .wobbleCents = 18, .humanizeScale = 1.3f,
      .trim = 1.30f, .latencyMs = 14.0f },
} };

// The row of an engine index (clamped).
constexpr EngineRow const& engineRow (int engine) noexcept { return engineCatalogue[(size_t) std::clamp (engine, 0, numEngines - 1)]; }
constexpr EngineRow const& engineRow (Engine e) noexcept { return engineRow (engineIndex (e)); }
} // namespace tvr
