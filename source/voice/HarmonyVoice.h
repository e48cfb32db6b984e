#pragma once

#include "voice/Biquad.h"
#include "voice/DcBlocker.h"
#include "voice/DualTap.h"
#include "voice/EngineTables.h"
#include "voice/GrainCloud.h"
#include "voice/History.h"
#include "voice/Psola.h"
#include "voice/Splicer.h"

#include <juce_core/juce_core.h>
#include <array>
#include <cstdint>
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

// One backing singer: reads the shared lead history through its engine's shifter, colours it,
// drifts, glides and pans it, and adds it into the stereo voice bus.
class HarmonyVoice : public VoiceInputs
{
public:
    using Inputs = VoiceInputs;

    // Handed unchanged to all six voices once per chunk.
    struct Context
    {
        dsp::History const* history = nullptr; // the chunk is already appended
        int64_t blockStart = 0;                // absolute history index of chunk sample 0
        float const* hilbertRe = nullptr;      // analytic lead, Ring Shift and Servo Shift only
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
        juce::Random rng;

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

    HarmonyVoice();

    // Allocates the Psola ring and the room line for this rate and resets the voice.
    void prepare (double sampleRate, int voiceIndex);
    // Applies one engine's settings; the voice fades in on it.
    void setEngine (Engine e);
    static constexpr int maxChunk = 512;
    static constexpr int maxLanes = 8; // voices processed side by side in processAll

    // Renders n samples (n <= maxChunk) and ADDS them into outL and outR.
    void process (Context const& ctx, float* outL, float* outR, int n) noexcept;
    // The same for up to maxLanes voices (the pipeline's six): each voice sings exactly what its
    // own process would, but their smoothing, drift and plain colour run side by side.
    static void processAll (HarmonyVoice* voices, int count, Context const& ctx, float* outL, float* outR, int n) noexcept;

    void setInputs (Inputs const& in) noexcept { static_cast<Inputs&> (*this) = in; }
    // The pipeline's "Humanize Seed": restarts the pitch and timing drift sequences.
    void seedWalks (juce::int64 pitchSeed, juce::int64 timingSeed) noexcept
    {
        pitchWalk.rng.setSeed (pitchSeed);
        timingWalk.rng.setSeed (timingSeed);
    }

    static bool isStereo (Engine e) noexcept;

    // --- inputs beyond VoiceInputs
    bool crushOn = true; // the analogue-noise switch lets the quantiser act

    // --- engine settings (setEngine)
    dsp::Biquad toneA, toneB, toneC;
    int holdFactor = 1;
    float drive = 0.0f;
    bool driveAsym = false;
    float wobbleCents = 0.0f;
    float humanizeScale = 1.0f;
    unsigned int crushLevels = 0;
    std::array<float, 4> tapDelay {};
    std::array<float, 4> tapGain {};
    float feedback = 0.0f;
    bool combOn = false;

    // --- running state
    double sampleRate = 44100.0;
    int voiceIndex = 0;
    Engine engine = Engine::smartScale;
    float curSemitones = 0.0f, curLevel = 0.0f, curPan = 0.0f, curFormant = 0.0f;
    float timingDelay = 0.0f;
    float paramDelay = 0.0f;
    float ratio = 1.0f;
    RandomWalk pitchWalk, timingWalk, wobbleWalk;
    dsp::Splicer splicer;
    dsp::DualTap dualTapA, dualTapB;
    dsp::Psola psola;
    dsp::GrainCloud cloud;
    float ssbPhase = 0.0f, ssbShiftHz = 0.0f;
    std::array<float, 2> lfoPhase {};
    float stepPhase = 0.0f;
    int stepIndex = 0;
    dsp::Biquad formantLow, formantHigh;
    int holdCounter = 0;
    float heldSample = 0.0f;
    std::vector<float> roomLine;
    int64_t roomMask = 0;
    int64_t roomWrite = 0;
    float feedbackState = 0.0f;
    dsp::DcBlocker roomDcBlock; // inside the room's feedback loop
    float meter = 0.0f;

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

private:
    void clearRoom() noexcept;
    struct RoomTap
    {
        int64_t back = 0;     // whole slots behind the newest
        float fraction = 0.0f;
    };
    static RoomTap roomTap (float delaySamples) noexcept;
    float roomRead (RoomTap tap) const noexcept;
    float frequencyShift (Context const& ctx, int i, float ratio, float smoothing) noexcept;
    void monoPost (float* x, int n) noexcept;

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
    void tapWindow (dsp::DualTap& tap, float ms, float jitterAmount, juce::int64 seed) noexcept;
    void spliceWindow (float ms, float fadeMs) noexcept;
    void design (dsp::Biquad& f, int type, float freq, float q, float gainDb = 0.0f);

    // cached pan law, recomputed only when the smoothed pan moves
    float panForGains = 1.0e9f, panGainL = 0.0f, panGainR = 0.0f;
};
} // namespace tvr
