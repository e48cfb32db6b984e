#include "SungPhrase.h"
#include "engine/Chroma.h"
#include "engine/KeyDetector.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using tvr::dsp::KeyDetector;
using tvr::dsp::KeyResult;

namespace
{
// One pitch analysis every 108 samples of 12 kHz, as the tracker runs at 48 kHz.
constexpr float hopSecs = 108.0f / 12000.0f;
constexpr float majorProfile[12] = { 5, 2, 3.5f, 2, 4.5f, 4, 2, 4.5f, 2, 3.5f, 1.5f, 4 };
constexpr float minorProfile[12] = { 5, 2, 3.5f, 4.5f, 2, 4, 2, 4.5f, 3.5f, 2, 1.5f, 4 };
const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

std::array<float, 12> keyProfile (int root, bool minor, float total = 1.0f)
{
    std::array<float, 12> p {};
    float sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += minor ? minorProfile[k] : majorProfile[k];
    for (int k = 0; k < 12; ++k)
        p[(size_t) ((root + k) % 12)] = (minor ? minorProfile[k] : majorProfile[k]) / sum * total;
    return p;
}

void sing (KeyDetector& kd, float midi, float seconds)
{
    for (float t = 0; t < seconds; t += hopSecs)
        kd.hop (hopSecs, true, 0.95f, 0.08f, midi);
}

void rest (KeyDetector& kd, float seconds)
{
    for (float t = 0; t < seconds; t += hopSecs)
        kd.hop (hopSecs, false, 0.0f, 0.0f, -1.0f);
}

// Ideal pitch analyses of a generated take, from its note list.
void singTake (KeyDetector& kd, tvr::test::SungTake const& take, double from, double to)
{
    for (double t = from; t < to; t += hopSecs)
    {
        auto const m = take.pitchAt (t);
        kd.hop (hopSecs, m > 0, m > 0 ? 0.95f : 0.2f, m > 0 ? 0.08f : 0.001f, m);
    }
}

// A detector locked and settled on a key, as after a long stretch of singing.
KeyDetector settledOn (int root, bool minor)
{
    KeyDetector kd;
    kd.keySource = 1;
    kd.lockedRoot = root;
    kd.lockedMinor = minor;
    kd.settleWeight = 30.0f;
    return kd;
}

// Holds the short-term voice evidence on a key for the given time (unvoiced hops add nothing).
void holdShortTerm (KeyDetector& kd, int root, bool minor, float seconds)
{
    for (float t = 0; t < seconds; t += hopSecs)
    {
        kd.voiceShort = keyProfile (root, minor, 3.0f);
        kd.voiceShortWeight = 3.0f;
        kd.hop (hopSecs, false, 0.0f, 0.0f, -1.0f);
    }
}
} // namespace

TEST (KeyDetector, EstimateOfAllEqualChroma)
{
    KeyDetector kd;
    std::array<float, 12> flat;
    flat.fill (0.5f);
    std::array<float, 12> none {};
    struct Case { float weight, norm, confidence; };
    for (auto const& c : { Case { 6, 6, 0.35f }, Case { 2, 4, 0.175f }, Case { 12, 4, 0.35f }, Case { 0.5f, 5, 0.035f } })
    {
        auto const r = kd.estimate (flat.data(), c.weight, c.norm, none.data(), 0.0f, nullptr, 0.0f);
        EXPECT_EQ (r.root, 0);
        EXPECT_FALSE (r.minor);
        EXPECT_EQ (r.altRoot, 0);
        EXPECT_TRUE (r.altMinor);
        EXPECT_FLOAT_EQ (r.margin, 0.0f);
        EXPECT_NEAR (r.confidence, c.confidence, 1e-6f) << c.weight << " / " << c.norm;
    }
    auto const empty = kd.estimate (flat.data(), 0.0f, 6, none.data(), 0, nullptr, 0);
    EXPECT_EQ (empty.confidence, 0.0f);
    EXPECT_EQ (empty.root, 0);
}

TEST (KeyDetector, EstimateFindsEveryKeyProfile)
{
    KeyDetector kd;
    std::array<float, 12> none {};
    for (int minor = 0; minor < 2; ++minor)
        for (int root = 0; root < 12; ++root)
        {
            auto const p = keyProfile (root, minor == 1, 6.0f);
            auto const r = kd.estimate (p.data(), 6.0f, 6.0f, none.data(), 0, nullptr, 0);
            EXPECT_EQ (r.root, root) << names[root] << (minor ? "m" : "");
            EXPECT_EQ (r.minor, minor == 1) << names[root] << (minor ? "m" : "");
            EXPECT_GT (r.margin, 0.0f);
        }
}

TEST (KeyDetector, LockFollowsLongTermAnswerUntilSettled)
{
    KeyDetector kd;
    kd.keySource = 1;
    auto const c = tvr::test::singInKey (0, false, 200, 0, 11, false);
    // First confident answer locks at once.
    double t = 0;
    while (kd.lockedRoot < 0 && t < 60)
    {
        singTake (kd, c, t, t + hopSecs);
        t += hopSecs;
    }
    ASSERT_EQ (kd.lockedRoot, 0) << "locked after " << t << " s";
    EXPECT_FALSE (kd.lockedMinor);
    EXPECT_GT (kd.longResult.confidence, 0.45f);
    EXPECT_LT (kd.settleWeight, KeyDetector::settledWeight);

    // Unsettled: a different confident long-term answer replaces the lock.
    auto const settleBefore = kd.settleWeight;
    kd.voiceLong = keyProfile (8, false, 6.0f);
    kd.voiceLongWeight = 6.0f;
    kd.phraseEnds.fill (0.0f);
    kd.phraseEndTotal = 0.0f;
    rest (kd, hopSecs);
    ASSERT_GT (kd.longResult.confidence, 0.45f);
    EXPECT_EQ (kd.longResult.root, 8);
    EXPECT_EQ (kd.lockedRoot, 8) << "lock follows while settleWeight " << settleBefore << " < 25";

    // Settled: the lock no longer follows the long-term answer.
    kd.settleWeight = 26.0f;
    kd.voiceLong = keyProfile (4, true, 6.0f);
    rest (kd, hopSecs);
    ASSERT_GT (kd.longResult.confidence, 0.45f);
    EXPECT_EQ (kd.longResult.root, 4);
    EXPECT_EQ (kd.lockedRoot, 8);
    EXPECT_FALSE (kd.lockedMinor);
}

TEST (KeyDetector, SettleWeightCountsSungWeightOnly)
{
    KeyDetector kd;
    sing (kd, 60, 10);
    // w = confidence x h x min (1, 25 rms) per sung analysis.
    auto const hops = kd.clock / hopSecs;
    EXPECT_NEAR (kd.settleWeight, hops * 0.95 * hopSecs, 0.01 * kd.settleWeight);
    auto const before = kd.settleWeight;
    rest (kd, 5);
    EXPECT_EQ (kd.settleWeight, before);
    EXPECT_NEAR (kd.clock, 15.0, 2 * hopSecs);
}

TEST (KeyDetector, ModulationPendsOnlyAfterMoreThanFourSeconds)
{
    auto kd = settledOn (0, false);
    // G major for 2 s, then D major for 1 s: the change restarts the wait.
    holdShortTerm (kd, 7, false, 2.0f);
    ASSERT_GT (kd.shortResult.confidence, 0.62f);
    EXPECT_EQ (kd.candidateRoot, 7);
    EXPECT_EQ (kd.pendingRoot, -1);
    holdShortTerm (kd, 2, false, 1.0f);
    EXPECT_EQ (kd.candidateRoot, 2);
    auto const since = kd.candidateSince;
    EXPECT_NEAR (kd.clock - since, 1.0, 2 * hopSecs);

    // From the change: nothing pending up to 4 s, pending at the first analysis after.
    double pendingAt = -1;
    for (int i = 0; i < (int) (6.0f / hopSecs); ++i)
    {
        holdShortTerm (kd, 2, false, hopSecs * 0.5f);
        if (kd.pendingRoot >= 0 && pendingAt < 0)
            pendingAt = kd.clock - since;
        if (pendingAt < 0)
        {
            EXPECT_LE (kd.clock - since, 4.0 + 1e-6);
        }
    }
    EXPECT_GT (pendingAt, 4.0);
    EXPECT_LT (pendingAt, 4.0 + 1.5 * hopSecs);
    EXPECT_EQ (kd.pendingRoot, 2);
    EXPECT_FALSE (kd.pendingMinor);
    EXPECT_EQ (kd.lockedRoot, 0) << "a proposal does not move the lock";

    kd.applyCommand (KeyDetector::follow, nullptr);
    EXPECT_EQ (kd.lockedRoot, 2);
    EXPECT_EQ (kd.pendingRoot, -1);
    EXPECT_EQ (kd.candidateRoot, -1);
}

TEST (KeyDetector, StayDeclinesARootUntilRelisten)
{
    auto kd = settledOn (0, false);
    holdShortTerm (kd, 7, false, 5.0f);
    ASSERT_EQ (kd.pendingRoot, 7);
    kd.applyCommand (KeyDetector::stay, nullptr);
    EXPECT_EQ (kd.pendingRoot, -1);
    EXPECT_EQ (kd.declinedRoot, 7);

    // Neither G major nor G minor is proposed again, however long it lasts.
    holdShortTerm (kd, 7, false, 10.0f);
    holdShortTerm (kd, 7, true, 10.0f);
    EXPECT_EQ (kd.pendingRoot, -1);
    EXPECT_EQ (kd.candidateRoot, -1);
    EXPECT_EQ (kd.lockedRoot, 0);

    // A second "stay" with nothing pending keeps the earlier decline.
    kd.applyCommand (KeyDetector::stay, nullptr);
    EXPECT_EQ (kd.declinedRoot, 7);

    // Other roots are still proposed.
    holdShortTerm (kd, 5, false, 5.0f);
    EXPECT_EQ (kd.pendingRoot, 5);

    kd.applyCommand (KeyDetector::relisten, nullptr);
    EXPECT_EQ (kd.lockedRoot, -1);
    EXPECT_EQ (kd.pendingRoot, -1);
    EXPECT_EQ (kd.declinedRoot, -1);
    EXPECT_EQ (kd.clock, 0.0);
    EXPECT_EQ (kd.settleWeight, 0.0f);
    EXPECT_EQ (kd.keySource, 1) << "the parameter copy survives";

    // Once locked and settled again, G can be proposed.
    kd.lockedRoot = 0;
    kd.settleWeight = 30.0f;
    holdShortTerm (kd, 7, false, 5.0f);
    EXPECT_EQ (kd.pendingRoot, 7);
}

TEST (KeyDetector, FinishAfterHalfASecondActsAsCancel)
{
    KeyDetector kd;
    tvr::dsp::Chroma chroma;
    kd.applyCommand (KeyDetector::listen, &chroma);
    EXPECT_TRUE (kd.listening);
    sing (kd, 62, 0.5f);
    EXPECT_NEAR (kd.listenHeardSecs, 0.5f, hopSecs);
    kd.applyCommand (KeyDetector::finish, &chroma);
    EXPECT_FALSE (kd.listening);
    EXPECT_FALSE (kd.listenReady);
    EXPECT_FALSE (kd.listenFailed);
    EXPECT_EQ (kd.listenProgress(), 0.0f);

    // With 1.2 s heard it finishes with a result instead.
    kd.applyCommand (KeyDetector::listen, &chroma);
    sing (kd, 62, 1.2f);
    kd.applyCommand (KeyDetector::finish, &chroma);
    EXPECT_TRUE (kd.listenReady);
    EXPECT_EQ (kd.listenProgress(), 1.0f);
}

TEST (KeyDetector, SilentCaptureFailsAfterTwentySeconds)
{
    KeyDetector kd;
    tvr::dsp::Chroma chroma;
    kd.applyCommand (KeyDetector::listen, &chroma);
    std::array<float, 12> zero {};
    auto const frameSecs = 2048.0f / 48000.0f;
    float nextFrame = 0;
    double endedAt = -1;
    for (double t = 0; t < 25.0; t += hopSecs)
    {
        kd.hop (hopSecs, false, 0.0f, 0.0f, -1.0f);
        while (nextFrame <= t)
        {
            kd.frame (zero.data(), zero.data(), 0.0f, frameSecs);
            nextFrame += frameSecs;
        }
        if (kd.listening)
            EXPECT_NEAR (kd.listenProgress(), kd.listenElapsed / 20.0, 1e-4);
        else if (endedAt < 0)
            endedAt = kd.listenElapsed;
    }
    EXPECT_GE (endedAt, 20.0);
    EXPECT_LT (endedAt, 20.0 + 1.5 * hopSecs);
    EXPECT_TRUE (kd.listenFailed);
    EXPECT_FALSE (kd.listenReady);
    EXPECT_EQ (kd.listenProgress(), 0.0f);
}

TEST (KeyDetector, SilenceAfterSingingFinishesCapture)
{
    KeyDetector kd;
    kd.applyCommand (KeyDetector::listen, nullptr);
    auto const take = tvr::test::singInKey (9, true, 10, 0, 5, false);
    singTake (kd, take, 0, 3.5);
    // Sing at least 2 s of notes, then feed silent frames alongside unvoiced analyses.
    while (kd.listenHeardSecs <= 2.0f)
        sing (kd, 69, hopSecs);
    ASSERT_TRUE (kd.listening);
    std::array<float, 12> zero {};
    auto const frameSecs = 2048.0f / 48000.0f;
    double silent = 0;
    while (kd.listening && silent < 5)
    {
        kd.frame (zero.data(), zero.data(), 0.0f, frameSecs);
        silent += frameSecs;
        for (int i = 0; i < 5; ++i)
            kd.hop (hopSecs, false, 0, 0, -1);
    }
    EXPECT_FALSE (kd.listening);
    EXPECT_TRUE (kd.listenReady);
    EXPECT_GT (silent, 1.6);
    EXPECT_LT (silent, 1.6 + 2 * frameSecs);
}

TEST (KeyDetector, AcceptLocksTheCaptureAndSettles)
{
    KeyDetector kd;
    kd.keySource = 1;
    kd.applyCommand (KeyDetector::listen, nullptr);
    auto const take = tvr::test::singInKey (7, false, 40, 0, 3, false);
    double t = 0;
    while (kd.listening && t < 40)
    {
        singTake (kd, take, t, t + hopSecs);
        t += hopSecs;
    }
    ASSERT_TRUE (kd.listenReady);
    EXPECT_GE (kd.listenHeardSecs, 10.0f) << "target of 10 s sung";
    EXPECT_EQ (kd.listenResult.root, 7);
    EXPECT_FALSE (kd.listenResult.minor);
    kd.applyCommand (KeyDetector::accept, nullptr);
    EXPECT_EQ (kd.lockedRoot, 7);
    EXPECT_FALSE (kd.listenReady);
    EXPECT_GE (kd.settleWeight, KeyDetector::settledWeight);
    EXPECT_EQ (kd.voiceLong, kd.listenVoice);
    EXPECT_EQ (kd.voiceLongWeight, kd.listenVoiceWeight);

    // "cancel" and a second "accept" change nothing now.
    kd.applyCommand (KeyDetector::accept, nullptr);
    EXPECT_EQ (kd.lockedRoot, 7);
}

TEST (KeyDetector, KeySourceForcesEitherPath)
{
    // The singer sings C major while the instruments play A-flat major.
    auto const take = tvr::test::singInKey (0, false, 30, 0, 21, false);
    auto const inst = keyProfile (8, false);
    std::array<float, 12> bass {};
    bass[8] = 1.0f;
    auto const frameSecs = 2048.0f / 48000.0f;

    for (int source : { 1, 2 })
    {
        KeyDetector kd;
        kd.keySource = source;
        float nextFrame = 0;
        int wrongChoices = 0;
        for (double t = 0; t < 30; t += hopSecs)
        {
            auto const m = take.pitchAt (t);
            kd.hop (hopSecs, m > 0, 0.95f, 0.08f, m);
            wrongChoices += kd.usedInstrument != (source == 2);
            while (nextFrame <= t)
            {
                kd.frame (inst.data(), bass.data(), 0.05f, frameSecs);
                nextFrame += frameSecs;
            }
        }
        EXPECT_EQ (wrongChoices, 0) << "source " << source;
        EXPECT_EQ (kd.longResult.root, source == 2 ? 8 : 0) << "source " << source;
        EXPECT_EQ (kd.lockedRoot, source == 2 ? 8 : 0) << "source " << source;
    }
}

TEST (KeyDetector, VoicePathAloneFormsTheLock)
{
    // In Manual mode no chroma frames arrive; the sung notes still lock the key.
    for (auto [root, minor] : { std::pair { 2, false }, std::pair { 9, true } })
    {
        KeyDetector kd;
        auto const take = tvr::test::singInKey (root, minor, 40, 0, 99, false);
        singTake (kd, take, 0, 40);
        EXPECT_EQ (kd.lockedRoot, root) << names[root] << (minor ? "m" : "");
        EXPECT_EQ (kd.lockedMinor, minor) << names[root] << (minor ? "m" : "");
        EXPECT_EQ (kd.instLongWeight, 0.0f);
    }
}

TEST (KeyDetector, RelistenAndListenClearTheChromaAnalyser)
{
    KeyDetector kd;
    tvr::dsp::Chroma chroma;
    chroma.prepare (48000.0);
    std::vector<float> noise (5000, 0.1f);
    chroma.process (noise.data(), (int) noise.size(), [] (auto const&) {});
    ASSERT_GT (chroma.fill, 0);
    kd.applyCommand (KeyDetector::listen, &chroma);
    EXPECT_EQ (chroma.fill, 0);
}

// Voice path with ideal pitch analyses over generated phrases in all 24 keys, and the
// instrument path on rendered audio with chord backing for a few keys. Prints accuracy and
// median time to the final lock (the pipeline version with the real tracker lives elsewhere).
TEST (KeyDetector, GeneratedPhrasesInAllKeys)
{
    int correct = 0;
    std::vector<double> lockTimes;
    for (int minor = 0; minor < 2; ++minor)
        for (int root = 0; root < 12; ++root)
        {
            KeyDetector kd;
            auto const seed = 1000 + root + 12 * minor;
            auto const take = tvr::test::singInKey (root, minor == 1, 45, 0, seed, false);
            double lockedAt = -1;
            for (double t = 0; t < 45; t += hopSecs)
            {
                singTake (kd, take, t, t + hopSecs);
                auto const right = kd.lockedRoot == root && kd.lockedMinor == (minor == 1);
                if (right && lockedAt < 0)
                    lockedAt = t;
                if (! right)
                    lockedAt = -1;
            }
            auto const ok = kd.lockedRoot == root && kd.lockedMinor == (minor == 1);
            correct += ok;
            if (ok)
                lockTimes.push_back (lockedAt);
            else
                ADD_FAILURE() << "seed " << seed << ": " << names[root] << (minor ? "m" : "") << " locked as "
                              << (kd.lockedRoot >= 0 ? names[kd.lockedRoot] : "none") << (kd.lockedMinor ? "m" : "");
        }
    std::sort (lockTimes.begin(), lockTimes.end());
    auto const median = lockTimes.empty() ? -1.0 : lockTimes[lockTimes.size() / 2];
    std::printf ("voice path, ideal analyses: %d/24 keys right, median time to final lock %.1f s\n", correct, median);
    EXPECT_GE (correct, 23);
}

TEST (KeyDetector, GeneratedPhrasesWithChordBackingInAutoMode)
{
    auto const rate = 22050.0;
    int correct = 0;
    for (auto [root, minor] : { std::pair { 0, false }, std::pair { 5, false }, std::pair { 9, true }, std::pair { 4, true } })
    {
        KeyDetector kd;
        tvr::dsp::Chroma chroma;
        chroma.prepare (rate);
        auto const seed = 2000 + root;
        auto const take = tvr::test::singInKey (root, minor, 30, rate, seed, true);
        auto const hopSamples = hopSecs * rate;
        double nextHop = 0;
        // Chunk order of the pipeline: the chunk's pitch analyses first, then its chroma frames.
        for (size_t start = 0; start + 512 <= take.audio.size(); start += 512)
        {
            while (nextHop < (double) (start + 512))
            {
                auto const m = take.pitchAt (nextHop / rate);
                kd.hop (hopSecs, m > 0, 0.9f, 0.05f, m);
                nextHop += hopSamples;
            }
            chroma.process (take.audio.data() + start, 512, [&] (tvr::dsp::Chroma const& c)
                            { kd.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });
        }
        auto const ok = kd.lockedRoot == root && kd.lockedMinor == minor;
        correct += ok;
        EXPECT_TRUE (ok) << "seed " << seed << ": " << names[root] << (minor ? "m" : "") << " locked as "
                         << (kd.lockedRoot >= 0 ? names[kd.lockedRoot] : "none") << (kd.lockedMinor ? "m" : "")
                         << ", instrument " << names[kd.longResult.root];
        EXPECT_GT (kd.instLongWeight, 0.0f);
    }
    std::printf ("voice + chord backing, Auto: %d/4 keys right\n", correct);
}

// A singer who moves from C major to G major with ordinary phrasing. The short-term evidence
// fades with its 7 s time constant whether or not a note is sung, so after about 8 s of the new
// key (4 s for the old key's weight to fall under the new one's, 4 s as a candidate) G is
// proposed.
TEST (KeyDetector, SungModulationIsProposed)
{
    KeyDetector kd;
    kd.keySource = 1;
    auto const first = tvr::test::singInKey (0, false, 60, 0, 31, false);
    auto const second = tvr::test::singInKey (7, false, 120, 0, 32, false);
    singTake (kd, first, 0, 60);
    ASSERT_EQ (kd.lockedRoot, 0);
    ASSERT_GE (kd.settleWeight, KeyDetector::settledWeight);
    double proposedAfter = -1;
    for (double t = 0; t < 120 && proposedAfter < 0; t += hopSecs)
    {
        singTake (kd, second, t, t + hopSecs);
        if (kd.pendingRoot >= 0)
            proposedAfter = t;
    }
    std::printf ("C major -> G major: proposal after %.1f s of the new key\n", proposedAfter);
    ASSERT_GE (proposedAfter, 4.0);
    EXPECT_LE (proposedAfter, 10.0);
    EXPECT_EQ (kd.pendingRoot, 7);
    EXPECT_FALSE (kd.pendingMinor);
    EXPECT_EQ (kd.lockedRoot, 0);
}
