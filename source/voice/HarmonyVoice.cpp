#include "voice/HarmonyVoice.h"
#include "voice/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvr
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The stereo engines' built-in detune of their left and right taps.
float const centsUp7 = std::exp2 (7.0f / 1200.0f), centsDown7 = std::exp2 (-7.0f / 1200.0f);
float const centsUp11 = std::exp2 (11.0f / 1200.0f), centsDown11 = std::exp2 (-11.0f / 1200.0f);
float const centsUp19 = std::exp2 (19.0f / 1200.0f), centsDown17 = std::exp2 (-17.0f / 1200.0f);

// Formant correction is left off for the engines that already keep formants in place (Psola,
// frequency shifting, rooms) or render elsewhere.
bool compensatesFormant (Engine e) noexcept
{
    switch (e)
    {
        case Engine::ringShift:
        case Engine::smartScale:
        case Engine::throatModel:
        case Engine::spectralChoir:
        case Engine::sixRooms:
        case Engine::brassBell:
        case Engine::pulpitPlate:
        case Engine::servoShift:
            return false;
        default:
            return true;
    }
}

// The DC blocker inside the rooms' feedback loops sits lower than the bus's: the loop recirculates
// its phase shift, and at 5 Hz it moved the plates' lowest voices by up to 0.17 dB at 40-80 Hz.
constexpr float roomDcCorner = 2.0f;

inline void wrapUnit (float& phase) noexcept
{
    if (phase >= 1.0f)
        phase -= 1.0f;
}
} // namespace

HarmonyVoice::HarmonyVoice()
{
    for (auto* r : { &pitchWalk.rng, &timingWalk.rng, &wobbleWalk.rng, &dualTapA.rng, &dualTapB.rng, &cloud.rng })
        r->setSeedRandomly();
}

bool HarmonyVoice::isStereo (Engine e) noexcept
{
    return e == Engine::studioDouble || e == Engine::sectionFan || e == Engine::congregation
        || e == Engine::sequinGrains || e == Engine::smokeRing;
}

void HarmonyVoice::prepare (double rate, int index)
{
    sampleRate = rate;
    voiceIndex = index;

    pitchWalk.rng.setSeed (77 * (juce::int64) index + 1000);
    timingWalk.rng.setSeed (131 * (juce::int64) index + 2000);
    wobbleWalk.rng.setSeed (53 * (juce::int64) index + 3000);
    cloud.rng.setSeed ((juce::int64) index + 3000);

    psola.prepare (rate);
    cloud.prepare (rate);

    // Long enough for the longest tap of any engine at this rate, so every tap reads its full delay.
    auto const needed = std::max ({ 64.0, 0.05 * rate, (double) longestRoomTapMs() * 0.001 * rate + 2.0 });
    int len = 1;
    while ((double) len < needed)
        len <<= 1;
    roomLine.assign ((size_t) len, 0.0f);
    roomMask = len - 1;
    roomWrite = 0;
    roomDcBlock.prepare (rate, roomDcCorner);

    setEngine (engine);

    curSemitones = semitones;
    curLevel = 0.0f;
    curPan = pan;
    curFormant = formant;
    timingDelay = wearDelayMs * 0.001f * (float) rate;
    paramDelay = delayMs * 0.001f * (float) rate;
    ratio = std::exp2 (semitones / 12.0f);

    psola.reset();
    clearRoom();
    toneA.reset();
    toneB.reset();
    formantLow.reset();
    formantHigh.reset();
    ssbPhase = ssbShiftHz = 0.0f;
    stepPhase = 0.0f;
    stepIndex = 0;
    meter = 0.0f;
}

void HarmonyVoice::clearRoom() noexcept
{
    std::fill (roomLine.begin(), roomLine.end(), 0.0f);
    roomWrite = 0;
    feedbackState = 0.0f;
    roomDcBlock.reset();
}

// A delay splits into whole slots back and a fraction, found once for a chunk: the read at
// (write - 1) - d lies ceil (d) slots behind the newest, at the fraction ceil (d) - d, both exact
// for any position a session reaches (under 2^39 samples).
HarmonyVoice::RoomTap HarmonyVoice::roomTap (float delaySamples) noexcept
{
    auto const d = (double) delaySamples;
    auto back = (int64_t) d;
    back += (double) back < d ? 1 : 0;
    return { back, (float) ((double) back - d) };
}

// Linear read behind the slot written last.
float HarmonyVoice::roomRead (RoomTap tap) const noexcept
{
    auto const i = roomWrite - 1 - tap.back;
    auto const a = roomLine[(size_t) (i & roomMask)];
    auto const b = roomLine[(size_t) ((i + 1) & roomMask)];
    return a + (b - a) * tap.fraction;
}

// Single-sideband shift of the analytic lead: the fundamental lands on the target, the overtones
// move by the same number of hertz (the classic inharmonic frequency-shifter colour).
float HarmonyVoice::frequencyShift (Context const& ctx, int i, float r, float smoothing) noexcept
{
    auto const shift = ctx.leadHz > 0.0f ? (r - 1.0f) * ctx.leadHz : ssbShiftHz;
    ssbShiftHz += (std::clamp (shift, -900.0f, 900.0f) - ssbShiftHz) * smoothing;
    ssbPhase += twoPi * ssbShiftHz / (float) sampleRate;
    if (ssbPhase > twoPi)
        ssbPhase -= twoPi;
    else if (ssbPhase < 0.0f)
        ssbPhase += twoPi;
    auto const re = ctx.hilbertRe != nullptr ? ctx.hilbertRe[i] : 0.0f;
    auto const im = ctx.hilbertIm != nullptr ? ctx.hilbertIm[i] : 0.0f;
    // The polynomial sine and cosine (within 4e-7 of the library's): the phase itself runs on
    // untouched, so the difference stays that small.
    float s = 0.0f, c = 1.0f;
    dsp::sinCos<float, int> (ssbPhase, s, c);
    return c * re + s * im;
}

// The mono engines' colour after the shifter, over the chunk in place: a room or the comb, the
// three tone sections, drive, sample hold and quantiser, then the formant shelves.
void HarmonyVoice::monoPost (float* x, int n) noexcept
{
    if (engine == Engine::sixRooms || engine == Engine::pulpitPlate || engine == Engine::latePlate)
    {
        RoomTap const taps[4] { roomTap (tapDelay[0]), roomTap (tapDelay[1]), roomTap (tapDelay[2]), roomTap (tapDelay[3]) };
        auto const dry = engine == Engine::sixRooms ? 0.9f : 0.72f;
        auto const wet = engine == Engine::sixRooms ? 1.0f : 0.8f;
        for (int i = 0; i < n; ++i)
        {
            auto const m = x[i];
            // The feedback passes a DC blocker: with loop gains of 0.5 to 0.8 an offset on the
            // voice would otherwise come out of the room two to four times larger.
            auto const fed = feedback > 0.0f ? roomDcBlock.process (feedbackState) * feedback : 0.0f;
            roomLine[(size_t) (roomWrite & roomMask)] = m + fed;
            ++roomWrite;
            float s = 0.0f;
            for (size_t k = 0; k < 4; ++k)
                s += tapGain[k] * roomRead (taps[k]);
            if (feedback > 0.0f)
                feedbackState = std::clamp (feedbackState + (s - feedbackState) * 0.45f, -3.0f, 3.0f);
            x[i] = engine == Engine::sixRooms ? dry * m + s : dry * m + wet * s;
        }
        dsp::Biquad::cascade<3> ({ &toneA, &formantLow, &formantHigh }, x, n);
        return;
    }

    if (combOn)
    {
        auto const comb = roomTap (tapDelay[0]);
        for (int i = 0; i < n; ++i)
        {
            auto const m = x[i];
            roomLine[(size_t) (roomWrite & roomMask)] = m + feedbackState * feedback;
            ++roomWrite;
            auto const c = tapGain[0] * roomRead (comb);
            feedbackState = std::clamp (c, -3.0f, 3.0f);
            x[i] = 0.78f * m + c;
        }
    }

    bool const plain = drive <= 0.0f && holdFactor <= 1 && (crushLevels == 0 || ! crushOn);
    if (plain)
    {
        dsp::Biquad::cascade<5> ({ &toneA, &toneB, &toneC, &formantLow, &formantHigh }, x, n);
        return;
    }

    dsp::Biquad::cascade<3> ({ &toneA, &toneB, &toneC }, x, n);

    if (drive > 0.0f)
    {
        auto const d0 = drive, asym = driveAsym ? 0.18f : 0.0f, makeUp = driveAsym ? 1.12f : 1.15f;
        for (int i = 0; i < n; ++i)
        {
            auto const y = x[i];
            auto d = y * d0;
            if (asym > 0.0f)
                d += std::abs (y) * asym * y * d0;
            x[i] = dsp::fastTanh (d) / d0 * makeUp;
        }
    }

    if (holdFactor > 1)
        for (int i = 0; i < n; ++i)
        {
            if (holdCounter <= 0)
            {
                holdCounter = holdFactor - 1;
                heldSample = x[i];
            }
            else
            {
                --holdCounter;
                x[i] = heldSample;
            }
        }

    if (crushLevels != 0 && crushOn)
    {
        auto const steps = (float) crushLevels;
        for (int i = 0; i < n; ++i)
            x[i] = std::round (x[i] * steps) / steps;
    }

    dsp::Biquad::cascade<2> ({ &formantLow, &formantHigh }, x, n);
}

void HarmonyVoice::process (Context const& ctx, float* outL, float* outR, int n) noexcept
{
    n = std::clamp (n, 0, maxChunk);
    if (! beginChunk (ctx))
        return;
    HarmonyVoice* self[] { this };
    control (self, 1, n);
    if (render (ctx, n, true))
        finish (outL, outR, n);
}

void HarmonyVoice::processAll (HarmonyVoice* voices, int count, Context const& ctx, float* outL, float* outR, int n) noexcept
{
    n = std::clamp (n, 0, maxChunk);
    count = std::clamp (count, 0, maxLanes);
    HarmonyVoice* active[maxLanes] {};
    int numActive = 0;
    for (int k = 0; k < count; ++k)
        if (voices[k].beginChunk (ctx))
            active[numActive++] = &voices[k];
    if (numActive == 0)
        return;
    control (active, numActive, n);

    // The plain mono colour (three tone sections and the formant shelves, no room, comb, drive,
    // hold or quantiser) is the same chain on every voice of an engine: run it across the voices.
    auto const& first = *active[0];
    bool together = numActive > 1 && ! isStereo (first.engine) && first.engine != Engine::spectralChoir;
    for (int k = 0; k < numActive && together; ++k)
        together = active[k]->engine == first.engine && active[k]->plainColour();

    bool sings[maxLanes] {};
    for (int k = 0; k < numActive; ++k)
        sings[k] = active[k]->render (ctx, n, ! together);
    if (together)
        colourTogether (active, numActive, n);
    for (int k = 0; k < numActive; ++k)
        if (sings[k])
            active[k]->finish (outL, outR, n);
}

bool HarmonyVoice::plainColour() const noexcept
{
    return ! (engine == Engine::sixRooms || engine == Engine::pulpitPlate || engine == Engine::latePlate) && ! combOn
        && drive <= 0.0f && holdFactor <= 1 && (crushLevels == 0 || ! crushOn);
}

bool HarmonyVoice::beginChunk (Context const& ctx) noexcept
{
    bool const choir = engine == Engine::spectralChoir;

    // Gate: an idle, faded-out voice costs nothing and re-enters on its target note.
    if (! (on && level > 0.0f) && curLevel < 0.0005f && ! choir)
    {
        curLevel = 0.0f;
        curSemitones = semitones;
        meter *= 0.8f;
        return false;
    }

    jassert (ctx.history != nullptr);
    if (ctx.history == nullptr)
        return false;

    auto const rate = sampleRate;
    auto const sr = (float) rate;

    // Chunk set-up: smoothing coefficients, formant shelves and drift depths.
    auto& c = chunk;
    auto const tau = glide * glide * 0.4 + 0.004 + (engine == Engine::smartScale ? 0.022 : 0.0);
    c.kP = (float) (1.0 - std::exp (-1.0 / (tau * rate)));
    c.kL = (float) (1.0 - std::exp (-1.0 / (0.02 * rate)));
    c.kN = (float) (1.0 - std::exp (-1.0 / (0.05 * rate)));
    c.levelTarget = on ? level : 0.0f;

    curFormant += (formant - curFormant) * 0.2f;
    float comp = 0.0f;
    if (compensatesFormant (engine))
        comp = curSemitones < -12.0f ? -4.2f : 0.35f * std::min (curSemitones, 12.0f);
    auto const E = curFormant - comp;
    formantLow.set (rate, dsp::Biquad::lowShelf, 350.0f, 0.7f, -0.9f * E);
    formantHigh.set (rate, dsp::Biquad::highShelf, 2800.0f, 0.7f, 1.4f * E);

    if (engine == Engine::smartScale && ctx.leadPeriod > 8.0f)
    {
        // A whole number of lead periods, at least 18 ms: the splices then fall in phase.
        auto const P = ctx.leadPeriod;
        dualTapA.baseLen = std::max (8.0f, std::ceil (0.018f * sr / P) * P);
        dualTapA.jitter = 0.0f;
    }

    c.pitchDepth = 12.0f * humanize * humanizeScale;
    c.timingDepth = 16.0f * humanize * 0.001f * sr;
    c.wear = wearDelayMs * 0.001f * sr;
    c.delayTarget = delayMs * 0.001f * sr;
    c.minTrail = 0.003f * sr;
    c.flutter = engine == Engine::adtVarispeed || (engine == Engine::sixRooms && voiceIndex >= 3);
    return true;
}

// Glide, level and pan smoothing, drift walks and delays, sample by sample, for up to eight
// voices, four at a time: their running values sit side by side in the lanes of one SSE register
// (GCC's vector extension), so one instruction serves four voices, lane by lane the arithmetic of
// a single voice. The pitch ratio's exponent is kept for one pass of exp2 over the chunk.
void HarmonyVoice::control (HarmonyVoice* const* all, int count, int n) noexcept
{
    using Quad = float __attribute__ ((vector_size (16)));
    for (int first = 0; first < count; first += 4)
    {
        HarmonyVoice* const* v = all + first;
        auto const lanes = std::min (4, count - first);
        auto const fill = [lanes, v] (auto field) noexcept
        {
            Quad x {};
            for (int k = 0; k < lanes; ++k)
                x[k] = field (*v[k]);
            return x;
        };
        auto const clampLanes = [] (Quad x, float lo, float hi) noexcept
        {
            Quad const l = lo + Quad {}, h = hi + Quad {};
            return x < l ? l : (h < x ? h : x); // std::clamp, lane by lane
        };

        Quad semis = fill ([] (HarmonyVoice const& h) { return h.curSemitones; });
        Quad lvl = fill ([] (HarmonyVoice const& h) { return h.curLevel; });
        Quad pn = fill ([] (HarmonyVoice const& h) { return h.curPan; });
        Quad tDelay = fill ([] (HarmonyVoice const& h) { return h.timingDelay; });
        Quad pDelay = fill ([] (HarmonyVoice const& h) { return h.paramDelay; });
        Quad const semiTarget = fill ([] (HarmonyVoice const& h) { return h.semitones; });
        Quad const panTarget = fill ([] (HarmonyVoice const& h) { return h.pan; });
        Quad const kP = fill ([] (HarmonyVoice const& h) { return h.chunk.kP; });
        Quad const kL = fill ([] (HarmonyVoice const& h) { return h.chunk.kL; });
        Quad const kN = fill ([] (HarmonyVoice const& h) { return h.chunk.kN; });
        Quad const levelTarget = fill ([] (HarmonyVoice const& h) { return h.chunk.levelTarget; });
        Quad const pitchDepth = fill ([] (HarmonyVoice const& h) { return h.chunk.pitchDepth; });
        Quad const wobble = fill ([] (HarmonyVoice const& h) { return h.wobbleCents; });
        Quad const timingDepth = fill ([] (HarmonyVoice const& h) { return h.chunk.timingDepth; });
        Quad const wear = fill ([] (HarmonyVoice const& h) { return h.chunk.wear; });
        Quad const delayTarget = fill ([] (HarmonyVoice const& h) { return h.chunk.delayTarget; });
        Quad const detuned = fill ([] (HarmonyVoice const& h) { return h.detuneCents + h.wearCents; });
        Quad const minTrail = fill ([] (HarmonyVoice const& h) { return h.chunk.minTrail; });

        // The three drift walks: values in lanes, segment bookkeeping per voice.
        RandomWalk* walk[3][4] {};
        Quad value[3], target[3], step[3];
        int countdown[3][4] {};
        constexpr float minSecs[3] { 0.12f, 0.12f, 0.40f }, spanSecs[3] { 0.23f, 0.18f, 0.80f };
        bool anyFlutter = false;
        for (int k = 0; k < lanes; ++k)
        {
            RandomWalk* const own[3] { &v[k]->pitchWalk, &v[k]->wobbleWalk, &v[k]->timingWalk };
            for (int w = 0; w < 3; ++w)
            {
                walk[w][k] = own[w];
                countdown[w][k] = own[w]->countdown;
            }
            anyFlutter = anyFlutter || v[k]->chunk.flutter;
        }
        for (int w = 0; w < 3; ++w)
        {
            value[w] = fill ([w] (HarmonyVoice const& h) { return (w == 0 ? h.pitchWalk : w == 1 ? h.wobbleWalk : h.timingWalk).value; });
            target[w] = fill ([w] (HarmonyVoice const& h) { return (w == 0 ? h.pitchWalk : w == 1 ? h.wobbleWalk : h.timingWalk).target; });
            step[w] = fill ([w] (HarmonyVoice const& h) { return (w == 0 ? h.pitchWalk : w == 1 ? h.wobbleWalk : h.timingWalk).step; });
        }

        float* ratioOut[4] {};
        float* delayOut[4] {};
        float* levelOut[4] {};
        float* panOut[4] {};
        for (int k = 0; k < lanes; ++k)
        {
            ratioOut[k] = v[k]->work.ratio.data();
            delayOut[k] = v[k]->work.delay.data();
            levelOut[k] = v[k]->work.level.data();
            panOut[k] = v[k]->work.pan.data();
        }

        for (int i = 0; i < n; ++i)
        {
            semis += (semiTarget - semis) * kP;
            lvl += (levelTarget - lvl) * kL;
            pn += (panTarget - pn) * kN;

            for (int w = 0; w < 3; ++w)
            {
                for (int k = 0; k < lanes; ++k)
                    if (countdown[w][k]-- < 2)
                    {
                        // A new segment, as RandomWalk::advance starts one.
                        auto& rng = walk[w][k]->rng;
                        auto const len = (int) ((double) (minSecs[w] + spanSecs[w] * rng.nextFloat()) * v[k]->sampleRate);
                        countdown[w][k] = len;
                        target[w][k] = 2.0f * rng.nextFloat() - 1.0f;
                        step[w][k] = len < 2 ? 1.0f : 1.0f / (float) len;
                    }
                value[w] += 2.0f * step[w] * (target[w] - value[w]);
            }

            Quad cents = value[0] * pitchDepth;
            cents += value[1] * wobble;

            auto const lateness = (0.5f * value[2] + 0.5f) * timingDepth + wear;
            tDelay += clampLanes (lateness - tDelay, -0.006f, 0.006f);
            pDelay += clampLanes (delayTarget - pDelay, -0.02f, 0.02f);

            cents += detuned;

            if (anyFlutter)
                for (int k = 0; k < lanes; ++k)
                    if (v[k]->chunk.flutter)
                    {
                        // Tape wow and flutter.
                        auto& ph = v[k]->lfoPhase;
                        auto const sr = (float) v[k]->sampleRate;
                        ph[0] += 0.6f / sr;
                        wrapUnit (ph[0]);
                        ph[1] += 7.0f / sr;
                        wrapUnit (ph[1]);
                        cents[k] += 12.0f * dsp::fastSinCycle (ph[0]) + 3.0f * dsp::fastSinCycle (ph[1]);
                    }

            auto const expo = (0.01f * cents + semis) / 12.0f;
            auto const delay = pDelay + tDelay + minTrail;
            for (int k = 0; k < lanes; ++k)
            {
                ratioOut[k][i] = expo[k];
                delayOut[k][i] = delay[k];
                levelOut[k][i] = lvl[k];
                panOut[k][i] = pn[k];
            }
        }

        for (int k = 0; k < lanes; ++k)
        {
            auto& h = *v[k];
            h.curSemitones = semis[k];
            h.curLevel = lvl[k];
            h.curPan = pn[k];
            h.timingDelay = tDelay[k];
            h.paramDelay = pDelay[k];
            for (int w = 0; w < 3; ++w)
            {
                walk[w][k]->value = value[w][k];
                walk[w][k]->target = target[w][k];
                walk[w][k]->step = step[w][k];
                walk[w][k]->countdown = countdown[w][k];
            }
        }
    }
}

// The plain mono colour of several voices at once, each voice's five sections in its own lane.
// The voices' samples are interleaved into a block of lanes, each section then runs over the
// block four lanes at a time with its state in registers, and the block is spread back.
void HarmonyVoice::colourTogether (HarmonyVoice* const* v, int count, int n) noexcept
{
    using Quad = float __attribute__ ((vector_size (16))); // four lanes of an SSE register
    constexpr int sections = 5, span = 64;
    auto const sectionOf = [] (HarmonyVoice& h, int s) -> dsp::Biquad&
    {
        dsp::Biquad* const all[sections] { &h.toneA, &h.toneB, &h.toneC, &h.formantLow, &h.formantHigh };
        return *all[s];
    };
    auto const numQuads = (count + 3) / 4;
    alignas (16) float coef[sections][5][maxLanes] {}, state[sections][4][maxLanes] {};
    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < count; ++k)
        {
            auto const& f = sectionOf (*v[k], s);
            coef[s][0][k] = f.b0; coef[s][1][k] = f.b1; coef[s][2][k] = f.b2; coef[s][3][k] = f.a1; coef[s][4][k] = f.a2;
            state[s][0][k] = f.x1; state[s][1][k] = f.x2; state[s][2][k] = f.y1; state[s][3][k] = f.y2;
        }

    alignas (16) float block[span][maxLanes] {};
    for (int o = 0; o < n; o += span)
    {
        auto const m = std::min (span, n - o);
        for (int k = 0; k < count; ++k)
        {
            auto const* x = v[k]->work.mono.data() + o;
            for (int i = 0; i < m; ++i)
                block[i][k] = x[i];
        }
        for (int q = 0; q < numQuads; ++q)
            for (int s = 0; s < sections; ++s)
            {
                Quad b0, b1, b2, a1, a2, x1, x2, y1, y2;
                std::memcpy (&b0, &coef[s][0][4 * q], sizeof (Quad));
                std::memcpy (&b1, &coef[s][1][4 * q], sizeof (Quad));
                std::memcpy (&b2, &coef[s][2][4 * q], sizeof (Quad));
                std::memcpy (&a1, &coef[s][3][4 * q], sizeof (Quad));
                std::memcpy (&a2, &coef[s][4][4 * q], sizeof (Quad));
                std::memcpy (&x1, &state[s][0][4 * q], sizeof (Quad));
                std::memcpy (&x2, &state[s][1][4 * q], sizeof (Quad));
                std::memcpy (&y1, &state[s][2][4 * q], sizeof (Quad));
                std::memcpy (&y2, &state[s][3][4 * q], sizeof (Quad));
                for (int i = 0; i < m; ++i)
                {
                    Quad u;
                    std::memcpy (&u, &block[i][4 * q], sizeof (Quad));
                    auto const y = b0 * u + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                    x2 = x1;
                    x1 = u;
                    y2 = y1;
                    y1 = y;
                    std::memcpy (&block[i][4 * q], &y, sizeof (Quad));
                }
                std::memcpy (&state[s][0][4 * q], &x1, sizeof (Quad));
                std::memcpy (&state[s][1][4 * q], &x2, sizeof (Quad));
                std::memcpy (&state[s][2][4 * q], &y1, sizeof (Quad));
                std::memcpy (&state[s][3][4 * q], &y2, sizeof (Quad));
            }
        for (int k = 0; k < count; ++k)
        {
            auto* x = v[k]->work.mono.data() + o;
            for (int i = 0; i < m; ++i)
                x[i] = block[i][k];
        }
    }

    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < count; ++k)
        {
            auto& f = sectionOf (*v[k], s);
            f.x1 = state[s][0][k]; f.x2 = state[s][1][k]; f.y1 = state[s][2][k]; f.y2 = state[s][3][k];
        }
}

bool HarmonyVoice::render (Context const& ctx, int n, bool colour) noexcept
{
    auto const& h = *ctx.history;
    auto const sr = (float) sampleRate;
    bool const stereo = isStereo (engine);
    auto* ratios = work.ratio.data();
    auto* delays = work.delay.data();

    if (engine == Engine::spectralChoir)
    {
        // The pipeline's choir renders this voice and reads only the chunk's last ratio.
        if (n > 0)
            ratio = std::exp2 (ratios[n - 1]);
        meter += (0.0f - meter) * 0.08f;
        return false;
    }

    // The library's exp2 (a faster one rounds differently often enough to move a Psola grain),
    // called only when the exponent moved: held notes without drift repeat it.
    {
        float lastIn = 0.0f, lastOut = 1.0f;
        for (int i = 0; i < n; ++i)
        {
            if (ratios[i] != lastIn)
            {
                lastIn = ratios[i];
                lastOut = std::exp2 (lastIn);
            }
            ratios[i] = lastOut;
        }
    }
    if (n > 0)
        ratio = ratios[n - 1];

    // 2. The engine's shifter over the chunk: mono into work.mono, stereo into left and right.
    auto* mono = work.mono.data();
    auto* left = work.left.data();
    auto* right = work.right.data();
    auto* taps = work.taps.data();
    auto const start = ctx.blockStart;
    auto const shiftedDelays = [&] (float offset)
    {
        for (int i = 0; i < n; ++i)
            taps[i] = delays[i] + offset;
        return taps;
    };
    switch (engine)
    {
        case Engine::ringShift:
            for (int i = 0; i < n; ++i)
                mono[i] = frequencyShift (ctx, i, ratios[i], 0.002f);
            break;
        case Engine::servoShift:
            for (int i = 0; i < n; ++i)
            {
                auto m = frequencyShift (ctx, i, ratios[i], 0.0004f);
                stepPhase += 6.5f / sr;
                wrapUnit (stepPhase);
                mono[i] = m * (0.72f + 0.28f * dsp::fastSinCycle (stepPhase));
            }
            break;
        case Engine::splice75:
        case Engine::gearbox:
        {
            auto const extra = (engine == Engine::splice75 ? 0.004f : 0.003f) * sr;
            for (int i = 0; i < n; ++i)
                mono[i] = splicer.process (h, (double) (start + i), ratios[i], delays[i] + extra);
            break;
        }
        case Engine::studioDouble:
        case Engine::congregation:
        {
            bool const studio = engine == Engine::studioDouble;
            auto const upBy = studio ? centsUp7 : centsUp19, downBy = studio ? centsDown7 : centsDown17;
            auto* scaled = work.scaled.data();
            for (int i = 0; i < n; ++i)
                scaled[i] = ratios[i] * upBy;
            dualTapA.process (h, start, scaled, shiftedDelays ((studio ? 0.011f : 0.021f) * sr), left, n);
            for (int i = 0; i < n; ++i)
                scaled[i] = ratios[i] * downBy;
            dualTapB.process (h, start, scaled, shiftedDelays ((studio ? 0.023f : 0.034f) * sr), right, n);
            break;
        }
        case Engine::sectionFan:
        {
            auto* scaled = work.scaled.data();
            auto* sway = work.sway.data();
            for (int i = 0; i < n; ++i)
            {
                lfoPhase[0] += 0.35f / sr;
                wrapUnit (lfoPhase[0]);
                sway[i] = 0.004f * sr * dsp::fastSinCycle (lfoPhase[0]);
            }
            for (int i = 0; i < n; ++i)
            {
                scaled[i] = ratios[i] * centsUp11;
                taps[i] = delays[i] + 0.017f * sr + sway[i];
            }
            dualTapA.process (h, start, scaled, taps, left, n);
            for (int i = 0; i < n; ++i)
            {
                scaled[i] = ratios[i] * centsDown11;
                taps[i] = delays[i] + 0.029f * sr - sway[i];
            }
            dualTapB.process (h, start, scaled, taps, right, n);
            break;
        }
        case Engine::throatModel:
        case Engine::pulpitPlate:
        case Engine::brassBell:
        {
            auto const f = std::exp2 ((curFormant + (engine == Engine::brassBell ? 2.0f : 0.0f)) / 12.0f);
            for (int i = 0; i < n; ++i)
                mono[i] = psola.process (h, start + i, ratios[i], ctx.leadPeriod, f);
            break;
        }
        case Engine::sixRooms:
            if (voiceIndex < 3)
            {
                auto const f = std::exp2 (curFormant / 12.0f);
                for (int i = 0; i < n; ++i)
                    mono[i] = psola.process (h, start + i, ratios[i], ctx.leadPeriod, f);
            }
            else
            {
                dualTapA.process (h, start, ratios, delays, mono, n);
            }
            break;
        case Engine::latePlate:
            dualTapA.process (h, start, ratios, shiftedDelays (0.009f * sr), mono, n);
            break;
        case Engine::punchCard:
            for (int i = 0; i < n; ++i)
            {
                stepPhase += 1.0f / sr;
                if (stepPhase >= 0.125f)
                {
                    stepPhase -= 0.125f;
                    stepIndex = (stepIndex + 1) % 4;
                }
                float cL = 0.0f, cR = 0.0f;
                cloud.process (h, start + i, ratios[i], delays[i] + (float) stepIndex * 0.012f * sr, cL, cR);
                mono[i] = 0.7f * (cL + cR);
            }
            break;
        case Engine::sequinGrains:
            for (int i = 0; i < n; ++i)
                cloud.process (h, start + i, ratios[i], delays[i], left[i], right[i]);
            break;
        case Engine::smokeRing:
        {
            auto* scaled = work.scaled.data();
            for (int i = 0; i < n; ++i)
                cloud.process (h, start + i, ratios[i], delays[i], left[i], right[i]);
            for (int i = 0; i < n; ++i)
                scaled[i] = 0.5f * ratios[i];
            dualTapA.process (h, start, scaled, shiftedDelays (0.012f * sr), mono, n);
            for (int i = 0; i < n; ++i)
            {
                auto const t = 0.34f * mono[i];
                left[i] = left[i] + t;
                right[i] = right[i] + t;
            }
            break;
        }
        case Engine::adtVarispeed:
        case Engine::randomSplice:
        case Engine::ensembleBbd:
        case Engine::hallShift:
        case Engine::smartScale:
        case Engine::valveStack:
        default:
            dualTapA.process (h, start, ratios, delays, mono, n);
            break;
    }

    // 3. Colour.
    if (stereo)
    {
        if (engine == Engine::sequinGrains)
        {
            // One filter pair, fed left and right as consecutive samples.
            for (int i = 0; i < n; ++i)
            {
                left[i] = toneB.process (toneA.process (left[i]));
                right[i] = toneB.process (toneA.process (right[i]));
            }
        }
        else
        {
            toneA.process (left, n);
            toneB.process (right, n);
        }
    }
    else if (colour)
    {
        monoPost (mono, n);
    }
    return true;
}

// Pan, level and the bus.
void HarmonyVoice::finish (float* outL, float* outR, int n) noexcept
{
    bool const stereo = isStereo (engine);
    auto const outGain = stereo ? 1.41f : 1.0f;
    auto const* left = stereo ? work.left.data() : work.mono.data();
    auto const* right = stereo ? work.right.data() : work.mono.data();
    auto const* levels = work.level.data();
    auto const* pans = work.pan.data();

    float peak = 0.0f;
    auto panAt = panForGains, gainL = panGainL, gainR = panGainR;
    // Once the pan has settled the gains hold for the chunk, and the loop vectorises.
    bool const settled = n > 0 && pans[0] == panAt && pans[n - 1] == panAt
                         && std::all_of (pans, pans + n, [panAt] (float p) { return p == panAt; });
    if (settled)
    {
        for (int i = 0; i < n; ++i)
        {
            auto const yl = gainL * levels[i] * left[i] * outGain;
            auto const yr = gainR * levels[i] * right[i] * outGain;
            outL[i] += yl;
            outR[i] += yr;
            peak = std::max (peak, std::max (std::abs (yl), std::abs (yr)));
        }
        meter += (peak - meter) * (peak > meter ? 0.6f : 0.08f);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (pans[i] != panAt)
        {
            panAt = pans[i];
            auto const theta = panAt < -1.0f ? 0.0f : (std::min (panAt, 1.0f) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
            gainL = std::cos (theta);
            gainR = std::sin (theta);
        }
        auto const yl = gainL * levels[i] * left[i] * outGain;
        auto const yr = gainR * levels[i] * right[i] * outGain;
        outL[i] += yl;
        outR[i] += yr;
        peak = std::max (peak, std::max (std::abs (yl), std::abs (yr)));
    }
    panForGains = panAt;
    panGainL = gainL;
    panGainR = gainR;

    meter += (peak - meter) * (peak > meter ? 0.6f : 0.08f);
}
} // namespace tvr
