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
float HarmonyVoice::frequencyShift (Context const& ctx, int i, float smoothing) noexcept
{
    auto const shift = ctx.leadHz > 0.0f ? (ratio - 1.0f) * ctx.leadHz : ssbShiftHz;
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

float HarmonyVoice::monoPost (float m) noexcept
{
    float y;
    if (engine == Engine::sixRooms || engine == Engine::pulpitPlate || engine == Engine::latePlate)
    {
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
        auto const x = engine == Engine::sixRooms ? 0.9f * m + s : 0.72f * m + 0.8f * s;
        y = toneA.process (x);
    }
    else
    {
        if (combOn)
        {
            roomLine[(size_t) (roomWrite & roomMask)] = m + feedbackState * feedback;
            ++roomWrite;
            auto const c = tapGain[0] * roomRead (tapDelay[0]);
            feedbackState = std::clamp (c, -3.0f, 3.0f);
            m = 0.78f * m + c;
        }

        y = toneC.process (toneB.process (toneA.process (m)));

        if (drive > 0.0f)
        {
            auto d = y * drive;
            if (driveAsym)
                d += std::abs (y) * 0.18f * y * drive;
            y = dsp::fastTanh (d) / drive * (driveAsym ? 1.12f : 1.15f);
        }

        if (holdFactor > 1)
        {
            if (holdCounter <= 0)
            {
                holdCounter = holdFactor - 1;
                heldSample = y;
            }
            else
            {
                --holdCounter;
                y = heldSample;
            }
        }

        if (crushLevels != 0 && crushOn)
        {
            auto const steps = (float) crushLevels;
            y = std::round (y * steps) / steps;
        }
    }
    return formantHigh.process (formantLow.process (y));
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

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto const pos = ctx.blockStart + i;
        auto const dpos = (double) pos;

        curSemitones += (semitones - curSemitones) * kP;
        curLevel += (levelTarget - curLevel) * kL;
        curPan += (pan - curPan) * kN;

        float cents = pitchWalk.advance (rate, 0.12f, 0.23f) * pitchDepth;
        cents += wobbleWalk.advance (rate, 0.12f, 0.18f) * wobbleCents;

        auto const tw = timingWalk.advance (rate, 0.40f, 0.80f);
        auto const lateness = (0.5f * tw + 0.5f) * timingDepth + wear;
        timingDelay += std::clamp (lateness - timingDelay, -0.006f, 0.006f);
        paramDelay += std::clamp (delayTarget - paramDelay, -0.02f, 0.02f);

        cents += detuneCents + wearCents;

        if (flutter)
        {
            // Tape wow and flutter.
            lfoPhase[0] += 0.6f / sr;
            wrapUnit (lfoPhase[0]);
            lfoPhase[1] += 7.0f / sr;
            wrapUnit (lfoPhase[1]);
            cents += 12.0f * dsp::fastSinCycle (lfoPhase[0]) + 3.0f * dsp::fastSinCycle (lfoPhase[1]);
        }

        ratio = std::exp2 ((0.01f * cents + curSemitones) / 12.0f);
        auto const D = paramDelay + timingDelay + minTrail;

        if (choir)
            continue; // the pipeline's spectral choir renders this voice

        float m = 0.0f, L = 0.0f, R = 0.0f;
        switch (engine)
        {
            case Engine::ringShift:
                m = frequencyShift (ctx, i, 0.002f);
                break;
            case Engine::servoShift:
                m = frequencyShift (ctx, i, 0.0004f);
                stepPhase += 6.5f / sr;
                wrapUnit (stepPhase);
                m *= 0.72f + 0.28f * dsp::fastSinCycle (stepPhase);
                break;
            case Engine::splice75:
                m = splicer.process (h, dpos, ratio, D + 0.004f * sr);
                break;
            case Engine::gearbox:
                m = splicer.process (h, dpos, ratio, D + 0.003f * sr);
                break;
            case Engine::studioDouble:
                L = dualTapA.process (h, dpos, ratio * centsUp7, D + 0.011f * sr);
                R = dualTapB.process (h, dpos, ratio * centsDown7, D + 0.023f * sr);
                break;
            case Engine::sectionFan:
            {
                lfoPhase[0] += 0.35f / sr;
                wrapUnit (lfoPhase[0]);
                auto const s = 0.004f * sr * dsp::fastSinCycle (lfoPhase[0]);
                L = dualTapA.process (h, dpos, ratio * centsUp11, D + 0.017f * sr + s);
                R = dualTapB.process (h, dpos, ratio * centsDown11, D + 0.029f * sr - s);
                break;
            }
            case Engine::congregation:
                L = dualTapA.process (h, dpos, ratio * centsUp19, D + 0.021f * sr);
                R = dualTapB.process (h, dpos, ratio * centsDown17, D + 0.034f * sr);
                break;
            case Engine::throatModel:
            case Engine::pulpitPlate:
                m = psola.process (h, pos, ratio, ctx.leadPeriod, std::exp2 (curFormant / 12.0f));
                break;
            case Engine::brassBell:
                m = psola.process (h, pos, ratio, ctx.leadPeriod, std::exp2 ((curFormant + 2.0f) / 12.0f));
                break;
            case Engine::sixRooms:
                if (voiceIndex < 3)
                    m = psola.process (h, pos, ratio, ctx.leadPeriod, std::exp2 (curFormant / 12.0f));
                else
                    m = dualTapA.process (h, dpos, ratio, D);
                break;
            case Engine::latePlate:
                m = dualTapA.process (h, dpos, ratio, D + 0.009f * sr);
                break;
            case Engine::punchCard:
            {
                stepPhase += 1.0f / sr;
                if (stepPhase >= 0.125f)
                {
                    stepPhase -= 0.125f;
                    stepIndex = (stepIndex + 1) % 4;
                }
                float cL = 0.0f, cR = 0.0f;
                cloud.process (h, pos, ratio, D + (float) stepIndex * 0.012f * sr, cL, cR);
                m = 0.7f * (cL + cR);
                break;
            }
            case Engine::sequinGrains:
                cloud.process (h, pos, ratio, D, L, R);
                break;
            case Engine::smokeRing:
            {
                float cL = 0.0f, cR = 0.0f;
                cloud.process (h, pos, ratio, D, cL, cR);
                auto const t = 0.34f * dualTapA.process (h, dpos, 0.5f * ratio, D + 0.012f * sr);
                L = cL + t;
                R = cR + t;
                break;
            }
            case Engine::adtVarispeed:
            case Engine::randomSplice:
            case Engine::ensembleBbd:
            case Engine::hallShift:
            case Engine::smartScale:
            case Engine::valveStack:
            default:
                m = dualTapA.process (h, dpos, ratio, D);
                break;
        }

        if (stereo)
        {
            if (engine == Engine::sequinGrains)
            {
                // One filter pair, fed left and right as consecutive samples.
                L = toneB.process (toneA.process (L));
                R = toneB.process (toneA.process (R));
            }
            else
            {
                L = toneA.process (L);
                R = toneB.process (R);
            }
        }
        else
        {
            L = R = monoPost (m);
        }

        if (curPan != panForGains)
        {
            panForGains = curPan;
            auto const theta = curPan < -1.0f ? 0.0f : (std::min (curPan, 1.0f) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
            panGainL = std::cos (theta);
            panGainR = std::sin (theta);
        }
        auto const yl = panGainL * curLevel * L * outGain;
        auto const yr = panGainR * curLevel * R * outGain;
        outL[i] += yl;
        outR[i] += yr;
        peak = std::max (peak, std::max (std::abs (yl), std::abs (yr)));
    }

    meter += (peak - meter) * (peak > meter ? 0.6f : 0.08f);
}
} // namespace tvr
