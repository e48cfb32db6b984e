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
void KeyDetector::keyScores (float const* chroma, float weight, float const* notes, float notesTotal, float const* bass,
                             float bassSum, float* scores) const noexcept
{
    // In-scale weights: flat seventh and sharp fourth half-count in major, raised 6th/7th in minor.
    static constexpr float ownMaj[12] = { 1, 0, 1, 0.5f, 1, 1, 0, 1, 0, 1, 0.5f, 1 };
    static constexpr float ownMin[12] = { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0.5f, 1, 0.5f };

    float mean = 0.0f;
    for (int k = 0; k < 12; ++k)
        mean += chroma[k];
    mean /= 12.0f;

    auto const M = std::max (weight, 1e-6f);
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
            scores[2 * a + mode] = 0.55f * corr + 0.45f * rule;
        }
}

namespace
{
// Best and runner-up of 24 scores (index 2 root + minor), ties to the first; confidence from the
// margin, scaled by how much has been heard.
KeyResult rank (float const* scores, float heard) noexcept
{
    float best = -9.0f, second = -9.0f;
    int bestIndex = 0, secondIndex = 0;
    for (int i = 0; i < 24; ++i)
    {
        if (scores[i] > best)
        {
            second = best;
            secondIndex = bestIndex;
            best = scores[i];
            bestIndex = i;
        }
        else if (scores[i] > second)
        {
            second = scores[i];
            secondIndex = i;
        }
    }
    KeyResult r;
    r.root = bestIndex / 2;
    r.minor = (bestIndex & 1) != 0;
    r.altRoot = secondIndex / 2;
    r.altMinor = (secondIndex & 1) != 0;
    r.margin = best - second;
    r.confidence = clamp01 (4.5f * r.margin + 0.35f) * clamp01 (heard);
    return r;
}
} // namespace

KeyResult KeyDetector::estimate (float const* chroma, float weight, float norm, float const* notes, float notesTotal,
                                 float const* bass, float bassSum, float) const noexcept
{
    if (weight <= 1e-6f)
        return {};
    float scores[24];
    keyScores (chroma, weight, notes, notesTotal, bass, bassSum, scores);
    return rank (scores, weight / norm);
}

float KeyDetector::harmony() const noexcept
{
    return clamp01 ((accompaniment - loneShare) / (chordShare - loneShare));
}

KeyResult KeyDetector::blend (float const* voice, float voiceWeight, float voiceNorm, float const* inst, float instWeight,
                              float instNorm, float* out) noexcept
{
    // Each path's scores become log-odds (out), sharpened by how much it has heard: the voice's less
    // for an unsteady singer, the instruments' as far as they sound harmony (a lone voice's chroma
    // is the voice again, and its reading would outvote the sung notes it merely repeats). Summed,
    // they are one opinion (a product of the two paths' likelihoods).
    auto const unsteady = voicedSecs <= 1e-6f || voicedConf / voicedSecs < 0.92f;
    auto const v = keySource == 2 ? 0.0f : voiceSharpness * (unsteady ? 0.55f : 1.0f) * clamp01 (voiceWeight / voiceNorm);
    auto const i = keySource == 1 ? 0.0f : instSharpness * (keySource == 2 ? 1.0f : harmony()) * clamp01 (instWeight / instNorm);
    usedInstrument = keySource == 2 || (keySource == 0 && i > v);
    for (int k = 0; k < 24; ++k)
        out[k] = v * voice[k] + i * inst[k];
    if (v <= 0.0f && i <= 0.0f)
        return {};

    // The result speaks in the scores' own units (the blended score is the paths' weighted mean):
    // confidence from the margin, as estimate() gives it, scaled by how much the paths have heard.
    float mean[24];
    for (int k = 0; k < 24; ++k)
        mean[k] = out[k] / (v + i);
    auto const heard = std::max (keySource == 2 ? 0.0f : voiceWeight / voiceNorm, keySource == 1 ? 0.0f : instWeight / instNorm);
    return rank (mean, heard);
}

float KeyDetector::probability (std::array<float, 24> const& logOdds, int root, bool minor) noexcept
{
    // The key's share of the softmax over all 24: its probability under the blended opinion.
    auto const top = *std::max_element (logOdds.begin(), logOdds.end());
    float sum = 0.0f;
    for (auto x : logOdds)
        sum += std::exp (x - top);
    return std::exp (logOdds[(size_t) (2 * root + (minor ? 1 : 0))] - top) / sum;
}

// Share of the recent evidence (the short-term profiles of both paths) that lies outside a key's
// scale; minor keeps its raised 6th and 7th.
float KeyDetector::outsideShare (int root, bool minor) const noexcept
{
    static constexpr bool inMajor[12] = { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };
    static constexpr bool inMinor[12] = { 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1 };
    auto const* in = minor ? inMinor : inMajor;
    auto share = [&] (std::array<float, 12> const& v, float total)
    {
        if (total <= 1e-6f)
            return 0.0f;
        float out = 0.0f;
        for (int k = 0; k < 12; ++k)
            out += in[k] ? 0.0f : v[(size_t) ((root + k) % 12)];
        return out / total;
    };
    // The instruments count as far as they sound harmony: a lone voice's chroma carries its
    // overtones' residue, which would look like notes outside any key.
    auto const v = keySource == 2 ? 0.0f : share (voiceShort, voiceShortWeight);
    auto const i = keySource == 1 ? 0.0f : (keySource == 2 ? 1.0f : harmony()) * share (instShort, instShortWeight);
    return std::max (v, i);
}

bool KeyDetector::storedOpensPhrases() const noexcept
{
    if (storedRoot < 0 || phraseStartTotal <= 0.0f)
        return true;
    auto const third = storedMinor ? 3 : 4;
    auto const onChord = phraseStarts[(size_t) storedRoot] + phraseStarts[(size_t) ((storedRoot + third) % 12)]
                         + phraseStarts[(size_t) ((storedRoot + 7) % 12)];
    return onChord >= 0.5f * phraseStartTotal;
}

void KeyDetector::countNote (int p, float w) noexcept
{
    voiceLong[(size_t) p] += w;
    voiceShort[(size_t) p] += w;
    voiceLongWeight += w;
    voiceShortWeight += w;
    settleWeight += w;
    if (listening)
    {
        listenVoice[(size_t) p] += w;
        listenVoiceWeight += w;
    }
}

float KeyDetector::phraseMarks (float* marks) const noexcept
{
    // Phrase ends (seconds of their last notes) and phrase starts (half a second each) together.
    float total = 0.0f;
    for (int k = 0; k < 12; ++k)
    {
        marks[k] = phraseEnds[(size_t) k] + 0.5f * phraseStarts[(size_t) k];
        total += marks[k];
    }
    return total;
}

void KeyDetector::endPhrase() noexcept
{
    // The last note of a phrase, if it was held and sung firmly, hints at a cadence; the lowest
    // note of a phrase leans towards the tonic or the fifth below it.
    auto const ratio = runSecs > 1e-6f ? runWeight / runSecs : 0.0f;
    if (runSecs > 0.18f && ratio > 0.45f * smoothedWeight)
    {
        phraseEnds[(size_t) runPitchClass] += runSecs;
        phraseEndTotal += runSecs;
    }
    if (phraseLowest >= 0)
    {
        phraseLows[(size_t) (phraseLowest % 12)] += 1.0f;
        phraseLowTotal += 1.0f;
    }
    phraseLowest = -1;
    runPitchClass = runNote = -1;
    runSecs = runWeight = runPending = 0.0f;
    runCounted = false;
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
                auto const note = (int) std::lround (midi);
                p = note % 12;
                if (p == runPitchClass)
                {
                    runSecs += h;
                    runWeight += w * h;
                }
                else
                {
                    // A new note; a run too short to count (a step of a glide) is dropped.
                    runPitchClass = p;
                    runNote = note;
                    runSecs = h;
                    runWeight = w * h;
                    runPending = 0.0f;
                    runCounted = false;
                }
                runGap = 0.0f;
                if (listening)
                {
                    listenElapsed += h;
                    listenHeardSecs += h;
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

        if (runPitchClass >= 0)
        {
            runGap += h;
            if (runGap > phraseGapSecs)
                endPhrase();
        }

        if (listening)
            listenElapsed += h;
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
        if (runCounted)
        {
            countNote (p, w);
        }
        else
        {
            runPending += w;
            if (runSecs >= heldSecs)
            {
                countNote (p, runPending);
                runPending = 0.0f;
                runCounted = true;
                if (phraseLowest < 0)
                {
                    phraseStarts[(size_t) p] += 1.0f;
                    phraseStartTotal += 1.0f;
                }
                phraseLowest = phraseLowest < 0 ? runNote : std::min (phraseLowest, runNote);
            }
        }
    }
    if (listening)
        checkListenDone();

    float marks[12];
    auto const marksTotal = phraseMarks (marks);
    {
        float voice[24], inst[24];
        keyScores (voiceLong.data(), voiceLongWeight, marks, marksTotal, phraseLows.data(), phraseLowTotal, voice);
        keyScores (instLong.data(), instLongWeight, segmentVotes.data(), segmentVotesTotal, bassLong.data(), bassTotal, inst);
        longResult = blend (voice, voiceLongWeight, 6.0f, inst, instLongWeight, 5.0f, longScores.data());
    }
    {
        float voice[24], inst[24], scores[24];
        // Phrase starts and low notes are heard over the whole song; the short-term reading, which
        // proposes modulations, leaves them out so as not to hold a modulation back.
        keyScores (voiceShort.data(), voiceShortWeight, phraseEnds.data(), phraseEndTotal, nullptr, 0.0f, voice);
        keyScores (instShort.data(), instShortWeight, segmentVotes.data(), segmentVotesTotal, bassLong.data(), bassTotal, inst);
        shortResult = blend (voice, voiceShortWeight, 2.0f, inst, instShortWeight, 2.0f, scores);
    }
    updateLock();
    updateConfidence (sung);
}

void KeyDetector::updateConfidence (bool heard) noexcept
{
    // The evidence fades on every hop, so the key in force would look less sure in every rest (a
    // key found on a sung phrase fell under the page's 0.2 within a minute of silence); its
    // confidence moves only when something is heard or another key comes into force.
    auto const root = hasAnswer() ? answerRoot() : -1;
    auto const minor = hasAnswer() && answerMinor();
    if (heard || heardSinceHop || root != confidenceRoot || minor != confidenceMinor)
        inForceConfidence = root < 0 ? 0.0f : probability (longScores, root, minor);
    confidenceRoot = root;
    confidenceMinor = minor;
    heardSinceHop = false;
}

void KeyDetector::updateLock() noexcept
{
    auto const heard = voiceLongWeight > 1e-6f || instLongWeight > 1e-6f;
    if (! heard && settleWeight < settledWeight)
        return;
    if (longResult.root != leaderRoot || longResult.minor != leaderMinor)
    {
        leaderRoot = longResult.root;
        leaderMinor = longResult.minor;
        leaderSince = clock;
    }
    auto const led = clock - leaderSince;
    auto const sure = probability (longScores, longResult.root, longResult.minor);
    auto differs = [] (KeyResult const& r, int root, bool minor) { return r.root != root || r.minor != minor; };

    if (lockedRoot < 0)
    {
        // Until the lock, the voices follow the best reading; the stored key wins a close call, and
        // a reading in force is kept until another outscores it by readingMargin.
        // A song whose phrases open off the stored key's tonic chord (D sung over a stored D#) speaks
        // against it: the stored key keeps its edge only while most phrases open on that chord.
        auto const storedBonus = storedOpensPhrases() ? storedKeyBonus : 0.0f;
        auto score = [&] (int root, bool minor)
        {
            auto const bonus = root == storedRoot && minor == storedMinor ? storedBonus : 0.0f;
            return longScores[(size_t) (2 * root + (minor ? 1 : 0))] + bonus;
        };
        auto bestRoot = longResult.root;
        auto bestMinor = longResult.minor;
        if (storedRoot >= 0 && score (storedRoot, storedMinor) > score (bestRoot, bestMinor))
        {
            bestRoot = storedRoot;
            bestMinor = storedMinor;
        }
        if (provisionalRoot < 0 || score (bestRoot, bestMinor) > score (provisionalRoot, provisionalMinor) + readingMargin)
        {
            provisionalRoot = bestRoot;
            provisionalMinor = bestMinor;
        }
        // A lock needs a few notes' worth of evidence, and a melody alone must lead for longer than
        // one heard over chords.
        auto const evidence = voiceLongWeight + harmony() * instLongWeight;
        if (sure > lockConfidence && evidence >= lockEvidence && led >= lockLeadSecs + (1.0f - harmony()) * loneLeadSecs)
        {
            lock (longResult.root, longResult.minor);
            lockHarmony = harmony();
        }
        return;
    }

    if (settleWeight < settledWeight)
    {
        // Unsettled: the lock moves only to a key that has led for a while and explains notes the
        // lock cannot, or outscores it clearly.
        if (differs (longResult, lockedRoot, lockedMinor) && led >= switchLeadSecs && sure > lockConfidence)
        {
            auto const gain = outsideShare (lockedRoot, lockedMinor) - outsideShare (longResult.root, longResult.minor);
            auto const margin = longScores[(size_t) (2 * longResult.root + (longResult.minor ? 1 : 0))]
                                - longScores[(size_t) (2 * lockedRoot + (lockedMinor ? 1 : 0))];
            // Keys with other notes need those notes sung. Otherwise the new key must win clearly,
            // with none of the lock's own notes (a leading tone) lately, and never a fifth away:
            // tonic and dominant differ by one note, and only that note decides between them. A
            // lock formed over chords (harmony shows the tonic far better than a tune) gives way
            // only to a key that has led for long and almost surely.
            auto const step = (longResult.root - lockedRoot + 12) % 12;
            auto const fifth = longResult.minor == lockedMinor && (step == 5 || step == 7);
            auto const firm = lockHarmony >= firmHarmony && (led < firmLeadSecs || sure < firmConfidence);
            if (gain >= switchOutside || (! fifth && ! firm && gain > -0.02f && margin >= switchMargin))
                lock (longResult.root, longResult.minor);
        }
        return;
    }

    // Settled: a confident short-term disagreement that persists for 4 s becomes a proposal.
    if (shortResult.confidence <= 0.62f || ! differs (shortResult, lockedRoot, lockedMinor) || shortResult.root == declinedRoot)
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
    heardSinceHop = true;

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

    // How much of the sound is not the sung note and its overtones (octaves, fifths, thirds): a lone
    // voice leaves little, a backing much; with no note sung all of it is accompaniment.
    {
        float sum = 0.0f, voice = 0.0f;
        for (int k = 0; k < 12; ++k)
            sum += fullChroma[k];
        auto const p = runCounted ? runPitchClass : -1;
        if (p >= 0)
            voice = fullChroma[p] + fullChroma[(p + 7) % 12] + fullChroma[(p + 4) % 12];
        if (sum > 1e-9f)
            accompaniment += (1.0f - voice / sum - accompaniment) * std::clamp (H / accompanimentSecs, 0.0f, 1.0f);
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
    float voice[24], inst[24], scores[24], marks[12];
    auto const marksTotal = phraseMarks (marks);
    keyScores (listenVoice.data(), listenVoiceWeight, marks, marksTotal, phraseLows.data(), phraseLowTotal, voice);
    keyScores (listenInst.data(), listenInstWeight, segmentVotes.data(), segmentVotesTotal, listenBass.data(), listenBassTotal, inst);
    listenResult = blend (voice, listenVoiceWeight, 4.0f, inst, listenInstWeight, 4.0f, scores);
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
            zero (phraseLows);
            zero (phraseStarts);
            phraseLowTotal = phraseStartTotal = 0.0f;
            phraseLowest = runPitchClass = runNote = -1;
            runSecs = runWeight = runGap = runPending = 0.0f;
            runCounted = false;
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
            // Forget everything heard; the parameters' copies stay.
            auto const source = keySource;
            auto const root = storedRoot;
            auto const minor = storedMinor;
            reset();
            keySource = source;
            storedRoot = root;
            storedMinor = minor;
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
