#include "voice/HarmonyVoice.h"
#include "voice/FastMath.h"

#include <algorithm>
#include <cmath>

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

// Linear read behind the slot written last.
float HarmonyVoice::roomRead (float delaySamples) const noexcept
{
    auto const p = (double) (roomWrite - 1) - (double) delaySamples;
    auto const fi = std::floor (p);
    auto const i = (int64_t) fi;
    auto const f = (float) (p - fi);
    auto const a = roomLine[(size_t) (i & roomMask)];
    auto const b = roomLine[(size_t) ((i + 1) & roomMask)];
    return a + (b - a) * f;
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
    return std::cos (ssbPhase) * re + std::sin (ssbPhase) * im;
}

// The mono engines' colour after the shifter, over the chunk in place: a room or the comb, the
// three tone sections, drive, sample hold and quantiser, then the formant shelves.
void HarmonyVoice::monoPost (float* x, int n) noexcept
{
    if (engine == Engine::sixRooms || engine == Engine::pulpitPlate || engine == Engine::latePlate)
    {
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
                s += tapGain[k] * roomRead (tapDelay[k]);
            if (feedback > 0.0f)
                feedbackState = std::clamp (feedbackState + (s - feedbackState) * 0.45f, -3.0f, 3.0f);
            x[i] = engine == Engine::sixRooms ? dry * m + s : dry * m + wet * s;
        }
        dsp::Biquad::cascade<3> ({ &toneA, &formantLow, &formantHigh }, x, n);
        return;
    }

    if (combOn)
        for (int i = 0; i < n; ++i)
        {
            auto const m = x[i];
            roomLine[(size_t) (roomWrite & roomMask)] = m + feedbackState * feedback;
            ++roomWrite;
            auto const c = tapGain[0] * roomRead (tapDelay[0]);
            feedbackState = std::clamp (c, -3.0f, 3.0f);
            x[i] = 0.78f * m + c;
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
    bool const choir = engine == Engine::spectralChoir;

    // Gate: an idle, faded-out voice costs nothing and re-enters on its target note.
    if (! (on && level > 0.0f) && curLevel < 0.0005f && ! choir)
    {
        curLevel = 0.0f;
        curSemitones = semitones;
        meter *= 0.8f;
        return;
    }

    jassert (ctx.history != nullptr);
    if (ctx.history == nullptr)
        return;
    auto const& h = *ctx.history;
    jassert (n <= maxChunk);
    n = std::clamp (n, 0, maxChunk);

    auto const rate = sampleRate;
    auto const sr = (float) rate;

    // Chunk set-up: smoothing coefficients, formant shelves and drift depths.
    auto const tau = glide * glide * 0.4 + 0.004 + (engine == Engine::smartScale ? 0.022 : 0.0);
    auto const kP = (float) (1.0 - std::exp (-1.0 / (tau * rate)));
    auto const kL = (float) (1.0 - std::exp (-1.0 / (0.02 * rate)));
    auto const kN = (float) (1.0 - std::exp (-1.0 / (0.05 * rate)));
    auto const levelTarget = on ? level : 0.0f;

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

    auto const pitchDepth = 12.0f * humanize * humanizeScale;
    auto const timingDepth = 16.0f * humanize * 0.001f * sr;
    auto const wear = wearDelayMs * 0.001f * sr;
    auto const delayTarget = delayMs * 0.001f * sr;
    auto const minTrail = 0.003f * sr;
    bool const flutter = engine == Engine::adtVarispeed || (engine == Engine::sixRooms && voiceIndex >= 3);
    bool const stereo = isStereo (engine);
    auto const outGain = stereo ? 1.41f : 1.0f;

    // 1. Glide, level and pan smoothing, drift walks and delays, sample by sample; the pitch
    // ratio's exponent is kept for one pass of exp2 over the chunk.
    auto* ratios = work.ratio.data();
    auto* delays = work.delay.data();
    auto* levels = work.level.data();
    auto* pans = work.pan.data();
    {
        // The running values in locals: stores into the work arrays could otherwise alias them.
        auto semis = curSemitones, lvl = curLevel, pn = curPan, tDelay = timingDelay, pDelay = paramDelay;
        auto lfo0 = lfoPhase[0], lfo1 = lfoPhase[1];
        auto pw = pitchWalk, ww = wobbleWalk, tw = timingWalk;
        for (int i = 0; i < n; ++i)
        {
            semis += (semitones - semis) * kP;
            lvl += (levelTarget - lvl) * kL;
            pn += (pan - pn) * kN;

            float cents = pw.advance (rate, 0.12f, 0.23f) * pitchDepth;
            cents += ww.advance (rate, 0.12f, 0.18f) * wobbleCents;

            auto const lateness = (0.5f * tw.advance (rate, 0.40f, 0.80f) + 0.5f) * timingDepth + wear;
            tDelay += std::clamp (lateness - tDelay, -0.006f, 0.006f);
            pDelay += std::clamp (delayTarget - pDelay, -0.02f, 0.02f);

            cents += detuneCents + wearCents;

            if (flutter)
            {
                // Tape wow and flutter.
                lfo0 += 0.6f / sr;
                wrapUnit (lfo0);
                lfo1 += 7.0f / sr;
                wrapUnit (lfo1);
                cents += 12.0f * dsp::fastSinCycle (lfo0) + 3.0f * dsp::fastSinCycle (lfo1);
            }

            ratios[i] = (0.01f * cents + semis) / 12.0f;
            delays[i] = pDelay + tDelay + minTrail;
            levels[i] = lvl;
            pans[i] = pn;
        }
        curSemitones = semis;
        curLevel = lvl;
        curPan = pn;
        timingDelay = tDelay;
        paramDelay = pDelay;
        lfoPhase[0] = lfo0;
        lfoPhase[1] = lfo1;
        pitchWalk = pw;
        wobbleWalk = ww;
        timingWalk = tw;
    }
    if (choir)
    {
        // The pipeline's choir reads only the chunk's last ratio.
        if (n > 0)
            ratio = std::exp2 (ratios[n - 1]);
        meter += (0.0f - meter) * 0.08f; // the pipeline's spectral choir renders this voice
        return;
    }

    for (int i = 0; i < n; ++i)
        ratios[i] = std::exp2 (ratios[i]);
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
    else
    {
        monoPost (mono, n);
        left = right = mono;
    }

    // 4. Pan, level and the bus.
    float peak = 0.0f;
    auto panAt = panForGains, gainL = panGainL, gainR = panGainR;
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
