#pragma once

#include "voice/Biquad.h"
#include "voice/DcBlocker.h"
#include "voice/DualTap.h"
#include "voice/EngineCatalogue.h"
#include "voice/GrainCloud.h"
#include "voice/History.h"
#include "voice/Psola.h"
#include "voice/Random.h"
#include "voice/Splicer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

namespace tvr
{
// What the pipeline writes into a voice before every chunk; one plain copy of all fields.
struct VoiceInputs
{
    bool on = false;
    float semitones = 0.0f;   // target interval from the lead
    float level = 0.7f;       // linear gain
    float pan = 0.0f;         // -1 left .. +1 right
    float detuneCents = 0.0f;
    float formant = 0.0f;     // semitones
    float humanize = 0.3f;    // 0..1 depth of pitch and timing drift
    float glide = 0.3f;       // 0..1 portamento time
    float wearDelayMs = 0.0f;
    float delayMs = 0.0f;
    float wearCents = 0.0f;
};

// The shifters a voice can hold, one at a time: the one its engine's row names.
struct FrequencyShifter
{
    float phase = 0.0f;   // radians
    float shiftHz = 0.0f; // smoothed shift
};
struct TapPair
{
    dsp::DualTap left, right;
};
struct LayeredCloud
{
    dsp::GrainCloud cloud;
    dsp::DualTap layer;
};
using ShifterState = std::variant<std::monostate, FrequencyShifter, dsp::Splicer, dsp::DualTap, TapPair, dsp::Psola,
                                  dsp::GrainCloud, LayeredCloud>;

// One backing singer: reads the shared lead history through its engine's shifter, colours it,
// drifts, glides and pans it, and adds it into the stereo voice bus. What differs between the
// engines is the engine's catalogue row (EngineCatalogue.h); the voice asks the row, never the
// engine's number.
class HarmonyVoice : public VoiceInputs
{
public:
    using Inputs = VoiceInputs;

    // Handed unchanged to all six voices once per chunk.
    struct Context
    {
        dsp::History const* history = nullptr; // the chunk is already appended
        int64_t blockStart = 0;                // absolute history index of chunk sample 0
        float const* hilbertRe = nullptr;      // analytic lead, for rows with analyticLead only
        float const* hilbertIm = nullptr;
        float leadHz = 0.0f;                   // 0 when the lead has no pitch
        float leadPeriod = 0.0f;               // samples; 0 when the lead has no pitch
    };

    // Piecewise-linear random drift in -1..1 with segments of random length.
    struct RandomWalk
    {
        float value = 0.0f;
        float target = 0.0f;
        float step = 0.0005f;
        int countdown = 0;
        dsp::Random rng;

        // minSecs + spanSecs x u gives each segment's length.
        float advance (double rate, float minSecs, float spanSecs) noexcept
        {
            if (countdown-- < 2)
            {
                auto const len = (int) ((double) (minSecs + spanSecs * rng.nextFloat()) * rate);
                countdown = len;
                target = 2.0f * rng.nextFloat() - 1.0f;
                step = len < 2 ? 1.0f : 1.0f / (float) len;
            }
            value += 2.0f * step * (target - value);
            return value;
        }
    };

    // The engine's row at this rate: what setEngine derives from the catalogue.
    struct Settings
    {
        int holdFactor = 1;          // keep one sample in holdFactor (1 off)
        float drive = 0.0f;          // saturation drive (0 off)
        bool driveAsym = false;
        float wobbleCents = 0.0f;
        float humanizeScale = 1.0f;
        unsigned int crushLevels = 0; // quantiser steps per unit (0 off)
        std::array<float, 4> tapDelay {}; // room, plate or comb taps, samples
        std::array<float, 4> tapGain {};
        float feedback = 0.0f;
    };

    // The engine's three colour filters (designed by setEngine, state kept between chunks).
    struct Tone
    {
        dsp::Biquad a, b, c;
    };

    // Smoothed values of the inputs and the voice's output level, kept between chunks.
    struct State
    {
        float semitones = 0.0f, level = 0.0f, pan = 0.0f, formant = 0.0f;
        float timingDelay = 0.0f; // humanize plus wear lateness, samples, slew-limited
        float paramDelay = 0.0f;  // the delay setting in samples, slew-limited
        float ratio = 1.0f;       // pitch ratio of the chunk's last sample
        float meter = 0.0f;       // peak envelope of the voice's output
    };

    HarmonyVoice();

    // Sizes the Psola memory and the room line for this rate and resets the voice.
    void prepare (double sampleRate, int voiceIndex);
    // Applies the engine's catalogue row; the voice fades in on it. Allocates nothing.
    void setEngine (Engine e) noexcept;
    // The corner of the DC blocker inside the rooms' feedback loop, after prepare (0 Hz: a wire).
    void setRoomDcCorner (float hz) noexcept { roomDcBlock.prepare (sampleRate, hz); }
    static constexpr int maxChunk = 512;
    static constexpr int maxLanes = 8; // voices processed side by side in processAll

    // Renders n samples (n <= maxChunk) and ADDS them into outL and outR.
    void process (Context const& ctx, float* outL, float* outR, int n) noexcept;
    // The same for up to maxLanes voices (the pipeline's six): each voice sings exactly what its
    // own process would, but their smoothing, drift and plain colour run side by side.
    static void processAll (HarmonyVoice* voices, int count, Context const& ctx, float* outL, float* outR, int n) noexcept;

    void setInputs (Inputs const& in) noexcept { static_cast<Inputs&> (*this) = in; }
    // The pipeline's "Humanize Seed": restarts the pitch and timing drift sequences.
    void seedWalks (int64_t pitchSeed, int64_t timingSeed) noexcept
    {
        pitchWalk.rng.setSeed (pitchSeed);
        timingWalk.rng.setSeed (timingSeed);
    }

    static bool isStereo (Engine e) noexcept { return engineRow (e).stereo(); }

    Engine engine() const noexcept { return engineId; }
    EngineRow const& row() const noexcept { return engineRow (engineId); }
    int index() const noexcept { return voiceIndex; }
    ShifterState const& shifter() const noexcept { return shifterState; }
    // Where the pitch and timing drift generators stand (their seeds until they first draw).
    std::array<int64_t, 2> driftSeeds() const noexcept { return { pitchWalk.rng.getSeed(), timingWalk.rng.getSeed() }; }
    // Still moving towards a new note while audible (published for the page).
    bool gliding() const noexcept { return state.level > 0.01f && std::abs (semitones - state.semitones) > 0.08f; }

    // --- inputs beyond VoiceInputs
    bool crushOn = true; // the analogue-noise switch lets the quantiser act

    // --- the engine at this rate, its colour, the running values (tests may set them)
    Settings settings;
    Tone tone;
    State state;

private:
    void clearRoom() noexcept;
    struct RoomTap
    {
        int64_t back = 0;     // whole slots behind the newest
        float fraction = 0.0f;
    };
    static RoomTap roomTap (float delaySamples) noexcept;
    float roomRead (RoomTap tap) const noexcept;
    float frequencyShift (FrequencyShifter& s, Context const& ctx, int i, float ratio, float smoothing) noexcept;
    void monoPost (float* x, int n) noexcept;
    void startShifter (EngineRow const& row, int64_t seed) noexcept;
    void renderShifter (Context const& ctx, int n) noexcept;

    // The stages of process: the gate and the chunk's settings (false: the voice is silent this
    // chunk), the control values of several voices, the shifter and (unless `colour` is false
    // and the caller colours it) the colour, and the pan and level into the bus. render returns
    // false for the spectral choir's voices, which the pipeline renders.
    bool beginChunk (Context const& ctx) noexcept;
    static void control (HarmonyVoice* const* voices, int count, int n) noexcept;
    bool render (Context const& ctx, int n, bool colour) noexcept;
    void finish (float* outL, float* outR, int n) noexcept;
    bool plainColour() const noexcept;
    static void colourTogether (HarmonyVoice* const* voices, int count, int n) noexcept;

    // --- identity
    double sampleRate = 44100.0;
    int voiceIndex = 0;
    Engine engineId = Engine::smartScale;

    // --- running state
    RandomWalk pitchWalk, timingWalk, wobbleWalk;
    ShifterState shifterState;
    std::vector<float> psolaMemory; // lent to a Psola shifter (sized in prepare)
    std::array<float, 2> lfoPhase {}; // flutter and the tap pair's sway, cycles
    float stepPhase = 0.0f;           // the frequency shifter's tremolo and the cloud's step clock
    int stepIndex = 0;
    dsp::Biquad formantLow, formantHigh;
    int holdCounter = 0;
    float heldSample = 0.0f;
    std::vector<float> roomLine;
    int64_t roomMask = 0;
    int64_t roomWrite = 0;
    float feedbackState = 0.0f;
    dsp::DcBlocker roomDcBlock; // inside the room's feedback loop

    // Per-chunk settings from the inputs (beginChunk).
    struct ChunkSetup
    {
        float kP = 0.0f, kL = 0.0f, kN = 0.0f, levelTarget = 0.0f;
        float pitchDepth = 0.0f, timingDepth = 0.0f, wear = 0.0f, delayTarget = 0.0f, minTrail = 0.0f;
        bool flutter = false;
    };
    ChunkSetup chunk;

    // Per-chunk work: the control values per sample, then the shifter's output, coloured in place.
    struct Work
    {
        std::array<float, maxChunk> ratio, delay, level, pan, taps, scaled, sway, mono, left, right;
    };
    Work work;

    // cached pan law, recomputed only when the smoothed pan moves
    float panForGains = 1.0e9f, panGainL = 0.0f, panGainR = 0.0f;
};
} // namespace tvr
