#include "KeyDetector.h"
#include "Chroma.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
namespace
{
// Kostka-Payne key profiles (as used by Temperley), semitones above the root.
constexpr float majorProfile[12] = { 5, 2, 3.5f, 2, 4.5f, 4, 2, 4.5f, 2, 3.5f, 1.5f, 4 };
constexpr float minorProfile[12] = { 5, 2, 3.5f, 4.5f, 2, 4, 2, 4.5f, 3.5f, 2, 1.5f, 4 };
constexpr float profileMean = 3.2083333f;

// Argmax over twelve bins: the first of equals, -1 unless some value is above 0.
int strongest (float const* v) noexcept
{
    int best = -1;
    float bestV = 0.0f;
    for (int i = 0; i < 12; ++i)
        if (v[i] > bestV)
        {
            bestV = v[i];
            best = i;
        }
    return best;
}

template <typename A>
void zero (A& a) noexcept { a.fill (0.0f); }

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
} // namespace

void KeyDetector::reset() noexcept
{
    *this = KeyDetector();
}

//==============================================================================
KeyResult KeyDetector::estimate (float const* chroma, float weight, float norm, float const* notes, float notesTotal,
                                 float const* bass, float bassSum, float) const noexcept
{
    // In-scale weights: flat seventh and sharp fourth half-count in major, raised 6th/7th in minor.
    static constexpr float ownMaj[12] = { 1, 0, 1, 0.5f, 1, 1, 0, 1, 0, 1, 0.5f, 1 };
    static constexpr float ownMin[12] = { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0.5f, 1, 0.5f };

    KeyResult r;
    if (weight <= 1e-6f)
        return r;

    float mean = 0.0f;
    for (int k = 0; k < 12; ++k)
        mean += chroma[k];
    mean /= 12.0f;

    auto const M = std::max (weight, 1e-6f);
    float best = -9.0f, second = -9.0f;
    int bestRoot = 0, secondRoot = 0;
    bool bestMinor = false, secondMinor = false;

    for (int a = 0; a < 12; ++a)
        for (int mode = 0; mode < 2; ++mode)
        {
            auto const* profile = mode == 0 ? majorProfile : minorProfile;
            auto const* own = mode == 0 ? ownMaj : ownMin;
            auto at = [a] (float const* v, int k) { return v[(a + k) % 12]; };

            // Pearson correlation of the rotated profile with the key profile (Krumhansl-Schmuckler).
            float sxy = 0, sxx = 0, syy = 0;
            for (int k = 0; k < 12; ++k)
            {
                auto const x = at (chroma, k) - mean;
                auto const q = profile[k] - profileMean;
                sxy += x * q;
                sxx += x * x;
                syy += q * q;
            }
            auto const corr = (sxx == 0.0f || syy == 0.0f) ? 0.0f : sxy / std::sqrt (sxx * syy);

            // Rules: in-scale energy, a strong tonic and fifth, phrase endings and bass on the tonic.
            float fit = 0.0f;
            for (int k = 0; k < 12; ++k)
                fit += (own[k] - 1.6f * (1.0f - own[k])) * at (chroma, k) / M;
            fit = std::clamp (fit, -1.0f, 1.0f);
            auto const tonic = (at (chroma, 0) + 0.6f * at (chroma, 7)) / M;
            auto const cadence = notesTotal > 1e-6f ? (at (notes, 0) + 0.5f * at (notes, 7)) / notesTotal : 0.0f;
            auto const bassTerm = (bass != nullptr && bassSum > 1e-6f)
                                      ? 0.9f * ((at (bass, 0) + 0.3f * at (bass, 7)) / bassSum - 0.10833333f)
                                      : 0.0f;
            auto const rule = 0.85f * fit + 0.35f * tonic + 0.45f * cadence + bassTerm;
            auto const score = 0.55f * corr + 0.45f * rule;

            if (score > best)
            {
                second = best;
                secondRoot = bestRoot;
                secondMinor = bestMinor;
                best = score;
                bestRoot = a;
                bestMinor = mode == 1;
            }
            else if (score > second)
            {
                second = score;
                secondRoot = a;
                secondMinor = mode == 1;
            }
        }

    r.root = bestRoot;
    r.minor = bestMinor;
    r.altRoot = secondRoot;
    r.altMinor = secondMinor;
    r.margin = best - second;
    r.confidence = clamp01 (4.5f * r.margin + 0.35f) * clamp01 (weight / norm);
    return r;
}

KeyResult KeyDetector::choose (KeyResult const& v, KeyResult const& i, float voiceWeight, float divisor) noexcept
{
    if (keySource == 2)
    {
        usedInstrument = true;
        return i;
    }
    if (keySource == 1)
    {
        usedInstrument = false;
        return v;
    }
    // A steady singer is believed over the instruments, the more so the more has been sung.
    auto const unsteady = voicedSecs <= 1e-6f || voicedConf / voicedSecs < 0.92f;
    auto const m = unsteady ? 0.55f : 0.9f + 0.8f * clamp01 (voiceWeight / divisor);
    usedInstrument = i.confidence > m * v.confidence;
    return usedInstrument ? i : v;
}

//==============================================================================
void KeyDetector::hop (float h, bool voiced, float confidence, float rms, float midi) noexcept
{
    auto const e30 = std::exp (-h / 30.0f);
    auto const e45 = std::exp (-h / 45.0f);
    auto const e7 = std::exp (-h / 7.0f);

    clock += h;
    bool sung = false, decayVoicing = true;
    int p = -1;
    float w = 0.0f;

    if (voiced)
    {
        w = confidence * h * std::min (1.0f, 25.0f * rms);
        if (w > 0.0f)
        {
            voicedConf += confidence * h;
            voicedSecs += h;
            if (midi > 0.0f)
            {
                sung = true;
                smoothedWeight += (w - smoothedWeight) * std::clamp (0.25f * h, 0.0f, 1.0f);
                p = (int) (std::lround (midi) % 12);
                if (p == runPitchClass)
                {
                    runSecs += h;
                    runWeight += w * h;
                }
                else
                {
                    runPitchClass = p;
                    runSecs = h;
                    runWeight = w * h;
                }
                runGap = 0.0f;
                if (listening)
                {
                    listenElapsed += h;
                    listenVoice[(size_t) p] += w;
                    listenVoiceWeight += w;
                    listenHeardSecs += h;
                    checkListenDone();
                }
            }
            else
            {
                decayVoicing = false;
            }
        }
    }

    if (! sung)
    {
        // The voicing measure ages only while nothing is sung.
        if (decayVoicing && voicedSecs > 0.0f)
        {
            voicedConf *= e30;
            voicedSecs *= e30;
        }

        // A firm note followed by a gap is the last note of a phrase: a cadence hint.
        if (runPitchClass >= 0)
        {
            runGap += h;
            if (runGap > 0.22f)
            {
                auto const ratio = runSecs > 1e-6f ? runWeight / runSecs : 0.0f;
                if (runSecs > 0.18f && ratio > 0.45f * smoothedWeight)
                {
                    phraseEnds[(size_t) runPitchClass] += runSecs;
                    phraseEndTotal += runSecs;
                }
                runPitchClass = -1;
                runSecs = runWeight = 0.0f;
            }
        }

        if (listening)
        {
            listenElapsed += h;
            checkListenDone();
        }
    }

    // The evidence fades with its 45 s and 7 s time constants on every hop, sung or not: were it
    // held while notes are sung, a singer who changes key would be heard in the old one for as
    // long as the new one is sung.
    for (auto* a : { &voiceLong, &instLong })
        for (auto& v : *a)
            v *= e45;
    for (auto* a : { &voiceShort, &instShort })
        for (auto& v : *a)
            v *= e7;
    voiceLongWeight *= e45;
    instLongWeight *= e45;
    voiceShortWeight *= e7;
    instShortWeight *= e7;

    if (sung)
    {
        voiceLong[(size_t) p] += w;
        voiceShort[(size_t) p] += w;
        voiceLongWeight += w;
        voiceShortWeight += w;
        settleWeight += w;
    }

    {
        auto const v = estimate (voiceLong.data(), voiceLongWeight, 6.0f, phraseEnds.data(), phraseEndTotal, nullptr, 0.0f);
        auto const i = estimate (instLong.data(), instLongWeight, 5.0f, segmentVotes.data(), segmentVotesTotal,
                                 bassLong.data(), bassTotal);
        longResult = choose (v, i, voiceLongWeight, 2.7f);
    }
    {
        auto const v = estimate (voiceShort.data(), voiceShortWeight, 2.0f, phraseEnds.data(), phraseEndTotal, nullptr, 0.0f);
        auto const i = estimate (instShort.data(), instShortWeight, 2.0f, segmentVotes.data(), segmentVotesTotal,
                                 bassLong.data(), bassTotal);
        shortResult = choose (v, i, voiceShortWeight, 0.9f);
    }
    updateLock();
}

void KeyDetector::updateLock() noexcept
{
    auto differs = [] (KeyResult const& r, int root, bool minor) { return r.root != root || r.minor != minor; };

    // Until enough has been sung the lock follows the long-term answer.
    if (longResult.confidence > 0.45f)
    {
        if (lockedRoot < 0 || (settleWeight < settledWeight && differs (longResult, lockedRoot, lockedMinor)))
        {
            lock (longResult.root, longResult.minor);
            return;
        }
    }
    if (settleWeight < settledWeight)
        return;

    // Settled: a confident short-term disagreement that persists for 4 s becomes a proposal.
    if (lockedRoot < 0 || shortResult.confidence <= 0.62f || ! differs (shortResult, lockedRoot, lockedMinor)
        || shortResult.root == declinedRoot)
    {
        candidateRoot = -1;
        return;
    }
    if (candidateRoot >= 0 && ! differs (shortResult, candidateRoot, candidateMinor))
    {
        if (pendingRoot < 0 && clock - candidateSince > 4.0)
        {
            pendingRoot = shortResult.root;
            pendingMinor = shortResult.minor;
            pendingSince = clock;
        }
    }
    else
    {
        candidateRoot = shortResult.root;
        candidateMinor = shortResult.minor;
        candidateSince = clock;
    }
}

//==============================================================================
void KeyDetector::frame (float const* fullChroma, float const* bassChroma, float rms, float H) noexcept
{
    auto const silent = rms < 0.0016f;
    if (listening)
    {
        if (silent)
        {
            listenSilenceSecs += H;
            endStretch();
            return;
        }
        listenSilenceSecs = 0.0f;
        listenInstSecs += H;
    }
    else if (silent)
    {
        endStretch();
        return;
    }

    // The bass note at the start of a stretch of sound votes for the tonic.
    if (segmentSecs <= 0.0f)
        segmentVoteSecs = 0.0f;
    segmentSecs += H;
    if (segmentVoteSecs < 1.1f)
    {
        segmentVoteSecs += H;
        auto const i = strongest (bassChroma);
        if (i >= 0 && bassChroma[i] > 0.18f)
        {
            segmentVotes[(size_t) i] += 0.5f * H;
            segmentVotesTotal += 0.5f * H;
        }
    }

    auto const f = std::max (0.15f, std::min (1.0f, 24.0f * rms)) * H;
    for (int k = 0; k < 12; ++k)
    {
        instLong[(size_t) k] += f * fullChroma[k];
        instShort[(size_t) k] += f * fullChroma[k];
        bassLong[(size_t) k] += f * bassChroma[k];
        if (listening)
        {
            listenInst[(size_t) k] += f * fullChroma[k];
            listenBass[(size_t) k] += f * bassChroma[k];
        }
    }
    auto const a = std::clamp (H / 1.2f, 0.0f, 1.0f);
    for (int k = 0; k < 12; ++k)
        segmentChroma[(size_t) k] += (0.35f * fullChroma[k] + 0.65f * bassChroma[k] - segmentChroma[(size_t) k]) * a;

    instLongWeight += f;
    instShortWeight += f;
    if (listening)
    {
        listenInstWeight += f;
        listenBassTotal += f;
    }
    auto const e = std::exp (-H / 45.0f);
    bassTotal = (bassTotal + f) * e;
    for (auto& v : bassLong)
        v *= e;
}

void KeyDetector::endStretch() noexcept
{
    if (segmentSecs > 0.6f)
        bankRest();
    segmentSecs = 0.0f;
}

void KeyDetector::bankRest() noexcept
{
    auto const i = strongest (segmentChroma.data());
    float total = 0.0f;
    for (auto v : segmentChroma)
        total += v;
    if (i >= 0 && total > 1e-9f && segmentChroma[(size_t) i] >= 0.16f * total)
    {
        auto const v = std::min (0.5f * segmentSecs, 1.5f);
        segmentVotes[(size_t) i] += v;
        segmentVotesTotal += v;
        zero (segmentChroma);
    }
}

//==============================================================================
void KeyDetector::checkListenDone() noexcept
{
    auto done = listenHeardSecs >= listenTargetSecs || listenInstSecs >= 1.4f * listenTargetSecs;
    if (listenSilenceSecs > 1.6f)
    {
        if (listenHeardSecs > 2.0f)
        {
            finishListen();
            return;
        }
        done = done || listenInstSecs > 3.0f;
    }
    if (done || listenElapsed >= listenLimitSecs)
        finishListen();
}

void KeyDetector::finishListen() noexcept
{
    if (segmentSecs > 0.6f)
        bankRest();
    listening = false;
    if (listenVoiceWeight < 1e-5f && listenInstWeight < 1e-5f)
    {
        listenReady = false;
        listenFailed = true;
        return;
    }
    auto const v = estimate (listenVoice.data(), listenVoiceWeight, 4.0f, phraseEnds.data(), phraseEndTotal, nullptr, 0.0f);
    auto const i = estimate (listenInst.data(), listenInstWeight, 4.0f, segmentVotes.data(), segmentVotesTotal,
                             listenBass.data(), listenBassTotal);
    listenResult = choose (v, i, listenVoiceWeight, 1.8f);
    listenReady = true;
    listenFailed = false;
}

void KeyDetector::applyCommand (int code, Chroma* chroma) noexcept
{
    switch (code)
    {
        case listen:
            listening = true;
            listenReady = listenFailed = false;
            listenTargetSecs = 10.0f;
            listenLimitSecs = 20.0f;
            listenBassTotal = segmentSecs = phraseEndTotal = 0.0f;
            zero (phraseEnds);
            zero (listenVoice);
            zero (listenInst);
            zero (listenBass);
            zero (segmentChroma);
            listenInstWeight = listenVoiceWeight = listenHeardSecs = listenInstSecs = listenSilenceSecs = 0.0f;
            listenElapsed = 0.0;
            runPitchClass = -1;
            runSecs = runWeight = runGap = 0.0f;
            if (chroma != nullptr)
                chroma->reset();
            break;

        case finish:
            if (listening && (listenHeardSecs > 1.0f || listenInstSecs > 1.5f))
                finishListen();
            else
                listening = listenReady = listenFailed = false;
            break;

        case accept:
            if (listenReady)
            {
                lock (listenResult.root, listenResult.minor);
                pendingRoot = -1;
                candidateRoot = -1;
                listenReady = false;
                voiceLong = listenVoice;
                instLong = listenInst;
                voiceLongWeight = listenVoiceWeight;
                instLongWeight = listenInstWeight;
                settleWeight = settledWeight + 1.0f;
            }
            break;

        case cancel:
            listening = listenReady = listenFailed = false;
            break;

        case follow:
            if (pendingRoot >= 0)
                lock (pendingRoot, pendingMinor);
            pendingRoot = -1;
            candidateRoot = -1;
            break;

        case stay:
            // A second "stay" with nothing pending must not forget the root declined before.
            if (pendingRoot >= 0)
                declinedRoot = pendingRoot;
            pendingRoot = -1;
            candidateRoot = -1;
            break;

        case relisten:
        {
            auto const source = keySource;
            reset();
            keySource = source;
            break;
        }

        default:
            break;
    }
}

//==============================================================================
float KeyDetector::listenProgress() const noexcept
{
    if (listening)
        return clamp01 (std::max ({ listenHeardSecs / std::max (listenTargetSecs, 0.01f),
                                    listenInstSecs / std::max (1.4f * listenTargetSecs, 0.01f),
                                    (float) listenElapsed / std::max (listenLimitSecs, 0.01f) }));
    return listenReady ? 1.0f : 0.0f;
}

void KeyDetector::chromaDisplay (float* out) const noexcept
{
    float peak = 1e-6f;
    for (auto v : instShort)
        peak = std::max (peak, v);
    for (int k = 0; k < 12; ++k)
        out[k] = clamp01 (instShort[(size_t) k] / peak);
}
} // namespace tvr::dsp
