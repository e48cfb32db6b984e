#include "voice/HarmonyVoice.h"
#include "voice/FastMath.h"
#include "voice/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvr
{
namespace
{
constexpr float twoPi = tvr::dsp::twoPi;

// The DC blocker inside the rooms' feedback loops sits lower than the bus's: the loop recirculates
// its phase shift, and at 5 Hz it moved the plates' lowest voices by up to 0.17 dB at 40-80 Hz.
constexpr float roomDcCorner = 2.0f;

inline void wrapUnit (float& phase) noexcept
{
    if (phase >= 1.0f)
        phase -= 1.0f;
}
} // namespace

HarmonyVoice::HarmonyVoice() = default; // every generator starts from a seed of its own

void HarmonyVoice::prepare (double rate, int index)
{
    sampleRate = rate;
    voiceIndex = index;

    pitchWalk.rng.setSeed (77 * (int64_t) index + 1000);
    timingWalk.rng.setSeed (131 * (int64_t) index + 2000);
    wobbleWalk.rng.setSeed (53 * (int64_t) index + 3000);

    psolaMemory.assign (dsp::Psola::memoryFor (rate), 0.0f);

    // Long enough for the longest tap of any engine at this rate, so every tap reads its full delay.
    auto const needed = std::max ({ 64.0, 0.05 * rate, (double) longestRoomTapMs() * 0.001 * rate + 2.0 });
    int len = 1;
    while ((double) len < needed)
        len <<= 1;
    roomLine.assign ((size_t) len, 0.0f);
    roomMask = len - 1;
    roomWrite = 0;
    roomDcBlock.prepare (rate, roomDcCorner);

    setEngine (engineId);

    state.semitones = semitones;
    state.level = 0.0f;
    state.pan = pan;
    state.formant = formant;
    state.timingDelay = wearDelayMs * 0.001f * (float) rate;
    state.paramDelay = delayMs * 0.001f * (float) rate;
    state.ratio = std::exp2 (semitones / 12.0f);

    clearRoom();
    tone.a.reset();
    tone.b.reset();
    formantLow.reset();
    formantHigh.reset();
    stepPhase = 0.0f;
    stepIndex = 0;
    state.meter = 0.0f;
}

// Applies the engine's row: resets what the last engine set, starts the row's shifter with its
// windows and seeds, designs the three colour filters and derives the rest at this rate.
void HarmonyVoice::setEngine (Engine e) noexcept
{
    engineId = engineFromIndex (engineIndex (e));
    auto const& r = engineRow (engineId);
    auto const sr = (float) sampleRate;

    stepPhase = 0.0f;
    holdCounter = 0;
    settings = {};
    auto& S = settings;
    S.drive = r.drive;
    S.driveAsym = r.driveAsym;
    S.wobbleCents = r.wobbleCents;
    S.humanizeScale = r.humanizeScale;
    S.crushLevels = r.crushLevels;
    if (r.holdDivisor > 0.0f)
        S.holdFactor = std::max (1, (int) std::lround (sr / r.holdDivisor));

    auto const taps = [&] (Room const& room, float gainScale)
    {
        for (size_t k = 0; k < 4; ++k)
        {
            S.tapDelay[k] = room.tapMs[k] * 0.001f * sr;
            S.tapGain[k] = room.tapGain[k] * gainScale;
        }
    };
    auto const& ownRoom = kRooms[(size_t) (voiceIndex % 6)];
    switch (r.room)
    {
        case RoomKind::sixRooms: taps (ownRoom, kSixRoomsGain); break;
        case RoomKind::pulpitPlate: taps (kPulpitPlate, 1.0f); break;
        case RoomKind::latePlate: taps (kLatePlate, 1.0f); break;
        case RoomKind::comb:
            S.tapDelay[0] = kGearboxCombMs * 0.001f * sr;
            S.tapGain[0] = kGearboxCombGain;
            break;
        case RoomKind::none: break;
    }
    S.feedback = r.feedback;
    if (r.room != RoomKind::none)
        clearRoom();

    dsp::Biquad* const filters[3] { &tone.a, &tone.b, &tone.c };
    for (size_t k = 0; k < 3; ++k)
    {
        auto& f = *filters[k];
        f.setIdentity();
        f.reset();
        auto const& cell = k == 0 && r.room == RoomKind::sixRooms ? ownRoom.colour : r.tone[k];
        if (cell.type >= 0)
            f.set (sampleRate, cell.type, cell.freq, cell.q, cell.gainDb);
    }

    startShifter (r, (int64_t) 7919 * voiceIndex + (int64_t) 104729 * (int64_t) engineId);
    state.level = 0.0f;
}

// The voice's shifter for the row, fresh: windows and seeds from the row, seeded from the voice's
// and the engine's number. Nothing here allocates (a Psola lays itself out in psolaMemory).
void HarmonyVoice::startShifter (EngineRow const& r, int64_t seed) noexcept
{
    auto const sr = (float) sampleRate;
    auto const window = [sr, seed] (dsp::DualTap& tap, TapWindow const& w)
    { tap.setup (std::max (8.0f, w.ms * 0.001f * sr), w.jitter, seed + w.seedOffset); };

    switch (r.shifterFor (voiceIndex))
    {
        case Shifter::frequency: shifterState.emplace<FrequencyShifter>(); break;
        case Shifter::splice:
            shifterState.emplace<dsp::Splicer>().setup (std::max (16.0f, r.spliceMs * 0.001f * sr),
                                                        std::max (4, (int) (r.fadeMs * 0.001f * sr)));
            break;
        case Shifter::tap: window (shifterState.emplace<dsp::DualTap>(), r.windowA); break;
        case Shifter::tapPair:
        {
            auto& pair = shifterState.emplace<TapPair>();
            window (pair.left, r.windowA);
            window (pair.right, r.windowB);
            break;
        }
        case Shifter::psola:
        {
            auto& psola = shifterState.emplace<dsp::Psola>();
            if (psolaMemory.size() >= dsp::Psola::memoryFor (sampleRate)) // else silent until prepare
                psola.prepare (sampleRate, psolaMemory.data());
            break;
        }
        case Shifter::cloud:
        {
            auto& cloud = shifterState.emplace<dsp::GrainCloud>();
            cloud.prepare (sampleRate);
            cloud.rng.setSeed (seed);
            break;
        }
        case Shifter::cloudLayered:
        {
            auto& layered = shifterState.emplace<LayeredCloud>();
            window (layered.layer, r.windowA);
            layered.cloud.prepare (sampleRate);
            layered.cloud.rng.setSeed (seed);
            break;
        }
        case Shifter::none:
        case Shifter::sameAsLower: shifterState.emplace<std::monostate>(); break;
    }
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
float HarmonyVoice::frequencyShift (FrequencyShifter& fs, Context const& ctx, int i, float r, float smoothing) noexcept
{
    auto const shift = ctx.leadHz > 0.0f ? (r - 1.0f) * ctx.leadHz : fs.shiftHz;
    fs.shiftHz += (std::clamp (shift, -900.0f, 900.0f) - fs.shiftHz) * smoothing;
    fs.phase += twoPi * fs.shiftHz / (float) sampleRate;
    if (fs.phase > twoPi)
        fs.phase -= twoPi;
    else if (fs.phase < 0.0f)
        fs.phase += twoPi;
    auto const re = ctx.hilbertRe != nullptr ? ctx.hilbertRe[i] : 0.0f;
    auto const im = ctx.hilbertIm != nullptr ? ctx.hilbertIm[i] : 0.0f;
    // The polynomial sine and cosine (within 4e-7 of the library's): the phase itself runs on
    // untouched, so the difference stays that small.
    float s = 0.0f, c = 1.0f;
    dsp::sinCos<float, int> (fs.phase, s, c);
    return c * re + s * im;
}

// The mono engines' colour after the shifter, over the chunk in place: a room or the comb, the
// three tone sections, drive, sample hold and quantiser, then the formant shelves.
void HarmonyVoice::monoPost (float* x, int n) noexcept
{
    auto const& S = settings;
    auto const room = row().room;
    if (room == RoomKind::sixRooms || room == RoomKind::pulpitPlate || room == RoomKind::latePlate)
    {
        auto const& tapDelay = S.tapDelay;
        auto const& tapGain = S.tapGain;
        auto const feedback = S.feedback;
        RoomTap const taps[4] { roomTap (tapDelay[0]), roomTap (tapDelay[1]), roomTap (tapDelay[2]), roomTap (tapDelay[3]) };
        // The small rooms keep more of the voice; the plates give more to the taps.
        auto const dry = room == RoomKind::sixRooms ? 0.9f : 0.72f;
        auto const wet = room == RoomKind::sixRooms ? 1.0f : 0.8f;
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
            x[i] = dry * m + wet * s;
        }
        dsp::Biquad::cascade<3> ({ &tone.a, &formantLow, &formantHigh }, x, n);
        return;
    }

    if (room == RoomKind::comb)
    {
        auto const comb = roomTap (S.tapDelay[0]);
        for (int i = 0; i < n; ++i)
        {
            auto const m = x[i];
            roomLine[(size_t) (roomWrite & roomMask)] = m + feedbackState * S.feedback;
            ++roomWrite;
            auto const c = S.tapGain[0] * roomRead (comb);
            feedbackState = std::clamp (c, -3.0f, 3.0f);
            x[i] = 0.78f * m + c;
        }
    }

    auto const drive = S.drive;
    auto const holdFactor = S.holdFactor;
    auto const crushLevels = S.crushLevels;
    bool const plain = drive <= 0.0f && holdFactor <= 1 && (crushLevels == 0 || ! crushOn);
    if (plain)
    {
        dsp::Biquad::cascade<5> ({ &tone.a, &tone.b, &tone.c, &formantLow, &formantHigh }, x, n);
        return;
    }

    dsp::Biquad::cascade<3> ({ &tone.a, &tone.b, &tone.c }, x, n);

    if (drive > 0.0f)
    {
        auto const d0 = drive, asym = S.driveAsym ? 0.18f : 0.0f, makeUp = S.driveAsym ? 1.12f : 1.15f;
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
    bool together = numActive > 1 && ! first.row().stereo() && first.row().shifter != Shifter::none;
    for (int k = 0; k < numActive && together; ++k)
        together = active[k]->engineId == first.engineId && active[k]->plainColour();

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
    auto const& S = settings;
    return row().room == RoomKind::none && S.drive <= 0.0f && S.holdFactor <= 1 && (S.crushLevels == 0 || ! crushOn);
}

bool HarmonyVoice::beginChunk (Context const& ctx) noexcept
{
    auto const& r = row();
    bool const choir = r.shifter == Shifter::none;

    // Gate: an idle, faded-out voice costs nothing and re-enters on its target note.
    if (! (on && level > 0.0f) && state.level < 0.0005f && ! choir)
    {
        state.level = 0.0f;
        state.semitones = semitones;
        state.meter *= 0.8f;
        return false;
    }

    if (ctx.history == nullptr)
        return false;

    auto const rate = sampleRate;
    auto const sr = (float) rate;

    // Chunk set-up: smoothing coefficients, formant shelves and drift depths.
    auto& c = chunk;
    auto const tau = glide * glide * 0.4 + 0.004 + r.glideExtraSeconds;
    c.kP = (float) (1.0 - std::exp (-1.0 / (tau * rate)));
    c.kL = (float) (1.0 - std::exp (-1.0 / (0.02 * rate)));
    c.kN = (float) (1.0 - std::exp (-1.0 / (0.05 * rate)));
    c.levelTarget = on ? level : 0.0f;

    state.formant += (formant - state.formant) * 0.2f;
    float comp = 0.0f;
    if (r.compensatesFormant)
        comp = state.semitones < -12.0f ? -4.2f : 0.35f * std::min (state.semitones, 12.0f);
    auto const E = state.formant - comp;
    formantLow.set (rate, dsp::Biquad::lowShelf, 350.0f, 0.7f, -0.9f * E);
    formantHigh.set (rate, dsp::Biquad::highShelf, 2800.0f, 0.7f, 1.4f * E);

    if (r.periodLockedWindow && ctx.leadPeriod > 8.0f)
        if (auto* tap = std::get_if<dsp::DualTap> (&shifterState))
        {
            // A whole number of lead periods, at least 18 ms: the splices then fall in phase.
            auto const P = ctx.leadPeriod;
            tap->baseLen = std::max (8.0f, std::ceil (0.018f * sr / P) * P);
            tap->jitter = 0.0f;
            tap->lockedPeriod = P;
        }

    c.pitchDepth = 12.0f * humanize * settings.humanizeScale;
    c.timingDepth = 16.0f * humanize * 0.001f * sr;
    c.wear = wearDelayMs * 0.001f * sr;
    c.delayTarget = delayMs * 0.001f * sr;
    c.minTrail = 0.003f * sr;
    c.flutter = r.flutter == Flutter::allVoices || (r.flutter == Flutter::upperVoices && voiceIndex >= 3);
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

        Quad semis = fill ([] (HarmonyVoice const& h) { return h.state.semitones; });
        Quad lvl = fill ([] (HarmonyVoice const& h) { return h.state.level; });
        Quad pn = fill ([] (HarmonyVoice const& h) { return h.state.pan; });
        Quad tDelay = fill ([] (HarmonyVoice const& h) { return h.state.timingDelay; });
        Quad pDelay = fill ([] (HarmonyVoice const& h) { return h.state.paramDelay; });
        Quad const semiTarget = fill ([] (HarmonyVoice const& h) { return h.semitones; });
        Quad const panTarget = fill ([] (HarmonyVoice const& h) { return h.pan; });
        Quad const kP = fill ([] (HarmonyVoice const& h) { return h.chunk.kP; });
        Quad const kL = fill ([] (HarmonyVoice const& h) { return h.chunk.kL; });
        Quad const kN = fill ([] (HarmonyVoice const& h) { return h.chunk.kN; });
        Quad const levelTarget = fill ([] (HarmonyVoice const& h) { return h.chunk.levelTarget; });
        Quad const pitchDepth = fill ([] (HarmonyVoice const& h) { return h.chunk.pitchDepth; });
        Quad const wobble = fill ([] (HarmonyVoice const& h) { return h.settings.wobbleCents; });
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
            h.state.semitones = semis[k];
            h.state.level = lvl[k];
            h.state.pan = pn[k];
            h.state.timingDelay = tDelay[k];
            h.state.paramDelay = pDelay[k];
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
        dsp::Biquad* const all[sections] { &h.tone.a, &h.tone.b, &h.tone.c, &h.formantLow, &h.formantHigh };
        return *all[s];
    };
    auto const numQuads = (count + 3) / 4;
    alignas (16) float coef[sections][5][maxLanes] {}, mem[sections][4][maxLanes] {};
    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < count; ++k)
        {
            auto const& f = sectionOf (*v[k], s);
            coef[s][0][k] = f.b0; coef[s][1][k] = f.b1; coef[s][2][k] = f.b2; coef[s][3][k] = f.a1; coef[s][4][k] = f.a2;
            mem[s][0][k] = f.x1; mem[s][1][k] = f.x2; mem[s][2][k] = f.y1; mem[s][3][k] = f.y2;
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
                std::memcpy (&x1, &mem[s][0][4 * q], sizeof (Quad));
                std::memcpy (&x2, &mem[s][1][4 * q], sizeof (Quad));
                std::memcpy (&y1, &mem[s][2][4 * q], sizeof (Quad));
                std::memcpy (&y2, &mem[s][3][4 * q], sizeof (Quad));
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
                std::memcpy (&mem[s][0][4 * q], &x1, sizeof (Quad));
                std::memcpy (&mem[s][1][4 * q], &x2, sizeof (Quad));
                std::memcpy (&mem[s][2][4 * q], &y1, sizeof (Quad));
                std::memcpy (&mem[s][3][4 * q], &y2, sizeof (Quad));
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
            f.x1 = mem[s][0][k]; f.x2 = mem[s][1][k]; f.y1 = mem[s][2][k]; f.y2 = mem[s][3][k];
        }
}

bool HarmonyVoice::render (Context const& ctx, int n, bool colour) noexcept
{
    auto* ratios = work.ratio.data();

    if (row().shifter == Shifter::none)
    {
        // The pipeline's choir renders this voice and reads only the chunk's last ratio.
        if (n > 0)
            state.ratio = std::exp2 (ratios[n - 1]);
        state.meter += (0.0f - state.meter) * 0.08f;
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
        state.ratio = ratios[n - 1];

    renderShifter (ctx, n);

    // The colour: stereo engines filter each channel, mono engines run the post chain (unless the
    // caller colours several voices together).
    if (row().stereo())
    {
        auto* left = work.left.data();
        auto* right = work.right.data();
        if (row().stereoCascade)
        {
            // One filter pair, fed left and right as consecutive samples.
            for (int i = 0; i < n; ++i)
            {
                left[i] = tone.b.process (tone.a.process (left[i]));
                right[i] = tone.b.process (tone.a.process (right[i]));
            }
        }
        else
        {
            tone.a.process (left, n);
            tone.b.process (right, n);
        }
    }
    else if (colour)
    {
        monoPost (work.mono.data(), n);
    }
    return true;
}

// The shifter over the chunk, reading the lead history at each sample's ratio and delay: mono
// engines into work.mono, stereo engines into work.left and work.right.
void HarmonyVoice::renderShifter (Context const& ctx, int n) noexcept
{
    auto const& h = *ctx.history;
    auto const& r = row();
    auto const sr = (float) sampleRate;
    auto const* ratios = work.ratio.data();
    auto const* delays = work.delay.data();
    auto* mono = work.mono.data();
    auto* left = work.left.data();
    auto* right = work.right.data();
    auto* taps = work.taps.data();
    auto* scaled = work.scaled.data();
    auto const start = ctx.blockStart;
    auto const shiftedDelays = [&] (float offset)
    {
        for (int i = 0; i < n; ++i)
            taps[i] = delays[i] + offset;
        return taps;
    };

    // Six Rooms sings its upper voices through the tap window its lower ones leave unused.
    if (r.shifterFor (voiceIndex) != r.shifter)
    {
        if (auto* tap = std::get_if<dsp::DualTap> (&shifterState))
            tap->process (h, start, ratios, delays, mono, n);
        return;
    }

    switch (r.shifter)
    {
        case Shifter::frequency:
        {
            auto& fs = std::get<FrequencyShifter> (shifterState);
            auto const smoothing = r.shiftSmoothing;
            if (r.tremoloHz <= 0.0f)
            {
                for (int i = 0; i < n; ++i)
                    mono[i] = frequencyShift (fs, ctx, i, ratios[i], smoothing);
                break;
            }
            auto const tremoloStep = r.tremoloHz / sr;
            for (int i = 0; i < n; ++i)
            {
                auto m = frequencyShift (fs, ctx, i, ratios[i], smoothing);
                stepPhase += tremoloStep;
                wrapUnit (stepPhase);
                mono[i] = m * (0.72f + 0.28f * dsp::fastSinCycle (stepPhase));
            }
            break;
        }
        case Shifter::splice:
        {
            auto& splicer = std::get<dsp::Splicer> (shifterState);
            auto const extra = r.readSeconds * sr;
            for (int i = 0; i < n; ++i)
                mono[i] = splicer.process (h, (double) (start + i), ratios[i], delays[i] + extra);
            break;
        }
        case Shifter::tap:
        {
            auto& tap = std::get<dsp::DualTap> (shifterState);
            tap.process (h, start, ratios, r.readSeconds > 0.0f ? shiftedDelays (r.readSeconds * sr) : delays, mono, n);
            break;
        }
        case Shifter::tapPair:
        {
            auto& pair = std::get<TapPair> (shifterState);
            auto const upBy = r.ratioLeft, downBy = r.ratioRight;
            auto const offsetLeft = r.delayLeftSeconds * sr, offsetRight = r.delayRightSeconds * sr;
            if (r.swayHz <= 0.0f)
            {
                for (int i = 0; i < n; ++i)
                    scaled[i] = ratios[i] * upBy;
                pair.left.process (h, start, scaled, shiftedDelays (offsetLeft), left, n);
                for (int i = 0; i < n; ++i)
                    scaled[i] = ratios[i] * downBy;
                pair.right.process (h, start, scaled, shiftedDelays (offsetRight), right, n);
                break;
            }
            // The two delays sway apart and back.
            auto* sway = work.sway.data();
            auto const swayStep = r.swayHz / sr, swayDepth = r.swaySeconds * sr;
            for (int i = 0; i < n; ++i)
            {
                lfoPhase[0] += swayStep;
                wrapUnit (lfoPhase[0]);
                sway[i] = swayDepth * dsp::fastSinCycle (lfoPhase[0]);
            }
            for (int i = 0; i < n; ++i)
            {
                scaled[i] = ratios[i] * upBy;
                taps[i] = delays[i] + offsetLeft + sway[i];
            }
            pair.left.process (h, start, scaled, taps, left, n);
            for (int i = 0; i < n; ++i)
            {
                scaled[i] = ratios[i] * downBy;
                taps[i] = delays[i] + offsetRight - sway[i];
            }
            pair.right.process (h, start, scaled, taps, right, n);
            break;
        }
        case Shifter::psola:
        {
            auto& psola = std::get<dsp::Psola> (shifterState);
            auto const f = std::exp2 ((state.formant + r.formantOffset) / 12.0f);
            for (int i = 0; i < n; ++i)
                mono[i] = psola.process (h, start + i, ratios[i], ctx.leadPeriod, f);
            break;
        }
        case Shifter::cloud:
        {
            auto& cloud = std::get<dsp::GrainCloud> (shifterState);
            if (r.monoSum == 0.0f)
            {
                for (int i = 0; i < n; ++i)
                    cloud.process (h, start + i, ratios[i], delays[i], left[i], right[i]);
                break;
            }
            // The read delay steps through four places on its own clock, summed to mono.
            auto const stepLength = r.stepSeconds, stepDelay = r.stepDelaySeconds, sum = r.monoSum;
            for (int i = 0; i < n; ++i)
            {
                stepPhase += 1.0f / sr;
                if (stepPhase >= stepLength)
                {
                    stepPhase -= stepLength;
                    stepIndex = (stepIndex + 1) % 4;
                }
                float cL = 0.0f, cR = 0.0f;
                cloud.process (h, start + i, ratios[i], delays[i] + (float) stepIndex * stepDelay * sr, cL, cR);
                mono[i] = sum * (cL + cR);
            }
            break;
        }
        case Shifter::cloudLayered:
        {
            auto& layered = std::get<LayeredCloud> (shifterState);
            for (int i = 0; i < n; ++i)
                layered.cloud.process (h, start + i, ratios[i], delays[i], left[i], right[i]);
            auto const layerRatio = r.layerRatio, layerMix = r.layerMix;
            for (int i = 0; i < n; ++i)
                scaled[i] = layerRatio * ratios[i];
            layered.layer.process (h, start, scaled, shiftedDelays (r.layerSeconds * sr), mono, n);
            for (int i = 0; i < n; ++i)
            {
                auto const t = layerMix * mono[i];
                left[i] = left[i] + t;
                right[i] = right[i] + t;
            }
            break;
        }
        case Shifter::none:
        case Shifter::sameAsLower:
            break;
    }
}

// Pan, level and the bus.
void HarmonyVoice::finish (float* outL, float* outR, int n) noexcept
{
    bool const stereo = row().stereo();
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
        state.meter += (peak - state.meter) * (peak > state.meter ? 0.6f : 0.08f);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (pans[i] != panAt)
        {
            panAt = pans[i];
            auto const theta = panAt < -1.0f ? 0.0f : (std::min (panAt, 1.0f) + 1.0f) * tvr::dsp::pi / 4.0f;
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

    state.meter += (peak - state.meter) * (peak > state.meter ? 0.6f : 0.08f);
}
} // namespace tvr
