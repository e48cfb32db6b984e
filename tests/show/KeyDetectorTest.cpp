#include "SungPhrase.h"
#include "DemoPhrase.h"
#include "engine/Chroma.h"
#include "engine/KeyDetector.h"
#include "engine/PitchTracker.h"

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

// A profile with only the notes of the major scale on root left.
std::array<float, 12> diatonic (std::array<float, 12> p, int root)
{
    static constexpr bool inMajor[12] = { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };
    for (int k = 0; k < 12; ++k)
        if (! inMajor[k])
            p[(size_t) ((root + k) % 12)] = 0.0f;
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

// Ideal analyses of a generated C major take, voice path only: a reading is in force from the first
// held note, the lock waits for a confident leader with a few notes' worth of evidence, and it is
// the sung key.
TEST (KeyDetector, FirstLockWaitsForAConfidentLeader)
{
    KeyDetector kd;
    kd.keySource = 1;
    kd.storedRoot = 6; // F#, far from the sung key
    auto const take = tvr::test::singInKey (0, false, 60, 0, 11, false);
    double answerAt = -1, t = 0;
    while (kd.lockedRoot < 0 && t < 60)
    {
        singTake (kd, take, t, t + hopSecs);
        t += hopSecs;
        if (kd.hasAnswer() && answerAt < 0)
            answerAt = t;
        ASSERT_TRUE (kd.hasLock() || kd.hasAnswer() || kd.voiceLongWeight == 0.0f) << "at " << t << " s";
    }
    ASSERT_EQ (kd.lockedRoot, 0) << "locked after " << t << " s";
    EXPECT_FALSE (kd.lockedMinor);
    EXPECT_GT (answerAt, take.notes.front().start + KeyDetector::heldSecs - 2 * hopSecs) << "no reading before a held note";
    EXPECT_LT (answerAt, take.notes.front().start + KeyDetector::heldSecs + 2 * hopSecs);
    EXPECT_GT (KeyDetector::probability (kd.longScores, 0, false), KeyDetector::lockConfidence);
    EXPECT_GE (kd.voiceLongWeight, KeyDetector::lockEvidence);
    EXPECT_GE (kd.clock - kd.leaderSince, KeyDetector::lockLeadSecs + KeyDetector::loneLeadSecs - 1e-3);
    EXPECT_LT (kd.settleWeight, KeyDetector::settledWeight);
    EXPECT_EQ (kd.answerRoot(), 0);
}

// Held notes only: the steps of a 60 ms glide are left out of the evidence; a phrase's first, last
// and lowest held notes are counted once it ends.
TEST (KeyDetector, HeldNotesAndPhraseMarks)
{
    KeyDetector kd;
    sing (kd, 62, 0.4f);   // D4
    sing (kd, 63, 0.03f);  // glide through D#4 and E4
    sing (kd, 64, 0.03f);
    sing (kd, 57, 0.3f);   // A3, the lowest
    sing (kd, 66, 0.5f);   // F#4, the last
    EXPECT_EQ (kd.voiceLong[3], 0.0f);
    EXPECT_EQ (kd.voiceLong[4], 0.0f);
    EXPECT_GT (kd.voiceLong[2], 0.0f);
    EXPECT_GT (kd.voiceLong[9], 0.0f);
    EXPECT_EQ (kd.phraseEndTotal, 0.0f) << "the phrase is still going";
    rest (kd, 0.5f);
    EXPECT_EQ (kd.phraseStarts[2], 1.0f);
    EXPECT_EQ (kd.phraseLows[9], 1.0f);
    EXPECT_NEAR (kd.phraseEnds[6], 0.5f, 2 * hopSecs);
    EXPECT_EQ (kd.phraseStartTotal, 1.0f);
    EXPECT_EQ (kd.phraseLowTotal, 1.0f);
}

// Before a lock the key in force is the reading so far; the stored key (the Key and Scale
// parameters) is in force until a note is held, and wins a close call after.
TEST (KeyDetector, StoredKeyHoldsUntilANoteAndWinsACloseCall)
{
    for (auto [root, minor] : { std::pair { 9, true }, std::pair { 0, false } })
    {
        KeyDetector kd;
        kd.keySource = 1;
        kd.storedRoot = root;
        kd.storedMinor = minor;
        rest (kd, 1.0f);
        EXPECT_FALSE (kd.hasAnswer());
        // C and E alone: C major and A minor read almost alike.
        sing (kd, 60, 0.5f);
        sing (kd, 64, 0.5f);
        ASSERT_TRUE (kd.hasAnswer());
        EXPECT_FALSE (kd.hasLock());
        EXPECT_EQ (kd.answerRoot(), root) << names[root] << (minor ? "m" : "");
        EXPECT_EQ (kd.answerMinor(), minor) << names[root] << (minor ? "m" : "");
    }
}

// An unsettled lock on the tonic does not give way to the dominant for emphasis alone: the lock
// moves only once the notes that tell them apart (here F#, which C major lacks) are sung.
TEST (KeyDetector, UnsettledLockLeavesTheTonicOnlyForNotesItCannotExplain)
{
    KeyDetector kd;
    kd.keySource = 1;
    kd.lockedRoot = 0;
    kd.settleWeight = 10.0f;
    kd.voicedConf = kd.voicedSecs = 1.0f; // a steady singer
    // G major's scale notes without its 4th and 7th (C and F#), its phrases ending on G: it leans
    // to G but sings nothing C major cannot explain.
    auto g = diatonic (keyProfile (7, false, 6.0f), 7);
    g[0] = g[6] = 0.0f;
    kd.phraseEnds[7] = kd.phraseEndTotal = 3.0f;
    auto hold = [&] (std::array<float, 12> const& p, float seconds)
    {
        for (float t = 0; t < seconds; t += hopSecs)
        {
            kd.voiceLong = kd.voiceShort = p;
            kd.voiceLongWeight = kd.voiceShortWeight = 0.0f;
            for (auto v : p)
                kd.voiceLongWeight += v;
            kd.voiceShortWeight = kd.voiceLongWeight;
            kd.hop (hopSecs, false, 0.0f, 0.0f, -1.0f);
        }
    };
    hold (g, 10.0f);
    ASSERT_EQ (kd.longResult.root, 7);
    EXPECT_EQ (kd.lockedRoot, 0) << "the dominant leads, but nothing contradicts the tonic";

    // Now with F# sung: G explains what C cannot; after leading for switchLeadSecs the lock moves.
    auto withLeadingTone = diatonic (keyProfile (7, false, 6.0f), 7);
    withLeadingTone[0] = 0.0f;
    double movedAfter = -1;
    for (double t = 0; t < 6.0 && movedAfter < 0; t += hopSecs)
    {
        hold (withLeadingTone, hopSecs);
        if (kd.lockedRoot == 7)
            movedAfter = t;
    }
    EXPECT_FALSE (kd.lockedMinor);
    EXPECT_GE (movedAfter, 0.0) << "the lock stayed on C";
    EXPECT_LE (movedAfter, KeyDetector::switchLeadSecs + 0.1);

    // Settled, the lock no longer moves by itself (a modulation is proposed instead).
    kd.settleWeight = 30.0f;
    hold (keyProfile (2, false, 6.0f), 10.0f);
    EXPECT_EQ (kd.lockedRoot, 7);
}

// The relative key (the same notes) takes over an unsettled lock formed on a melody alone when its
// tonic wins clearly; a lock formed over chords holds until the relative has led for long and
// almost surely.
TEST (KeyDetector, RelativeKeyTakesOverOnlyALockFormedOnAMelody)
{
    for (bool overChords : { false, true })
    {
        SCOPED_TRACE (overChords ? "formed over chords" : "formed on a melody");
        KeyDetector kd;
        kd.keySource = 1;
        kd.lockedRoot = 9;
        kd.lockedMinor = true;
        kd.lockHarmony = overChords ? 1.0f : 0.0f;
        kd.settleWeight = 10.0f;
        kd.voicedConf = kd.voicedSecs = 1.0f;
        kd.phraseEnds[0] = kd.phraseEndTotal = 3.0f;
        double movedAfter = -1;
        for (double t = 0; t < 20.0 && movedAfter < 0; t += hopSecs)
        {
            kd.voiceLong = kd.voiceShort = diatonic (keyProfile (0, false, 6.0f), 0);
            kd.voiceLongWeight = kd.voiceShortWeight = 6.0f;
            kd.hop (hopSecs, false, 0.0f, 0.0f, -1.0f);
            if (kd.lockedRoot == 0)
                movedAfter = t;
        }
        ASSERT_GE (movedAfter, 0.0);
        EXPECT_FALSE (kd.lockedMinor);
        if (overChords)
            EXPECT_GE (movedAfter, KeyDetector::firmLeadSecs - 0.1);
        else
            EXPECT_LE (movedAfter, KeyDetector::switchLeadSecs + 0.1);
    }
}

// The instruments count as far as the input sounds more than the sung line: a lone voice's chroma
// (its note with the fifth and third of its overtones) leaves little accompaniment, a triad on
// other notes a lot.
TEST (KeyDetector, AccompanimentShareTellsALoneVoiceFromChords)
{
    auto const frameSecs = 2048.0f / 48000.0f;
    struct Case { std::array<float, 12> chroma; float atMost, atLeast; };
    std::array<float, 12> lone {}, chords {};
    lone[2] = 0.7f; lone[9] = 0.2f; lone[6] = 0.1f;     // D with its fifth and third
    chords[2] = 0.3f; chords[7] = 0.25f; chords[11] = 0.25f; chords[4] = 0.2f; // D over G major and E
    for (auto const& c : { Case { lone, 0.1f, 0.0f }, Case { chords, 1.0f, 0.6f } })
    {
        KeyDetector kd;
        sing (kd, 62, 0.3f); // D held
        std::array<float, 12> bass {};
        for (int i = 0; i < 60; ++i)
        {
            kd.frame (c.chroma.data(), bass.data(), 0.05f, frameSecs);
            sing (kd, 62, frameSecs);
        }
        EXPECT_LE (kd.accompaniment, c.atMost);
        EXPECT_GE (kd.accompaniment, c.atLeast);
    }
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

// The built-in demo (D major) through the real tracker and chroma, in Auto with the stored key D#
// major of "Saturday Night Special": the first held D already speaks against D# (its phrase opens
// off D#'s tonic chord), so D major is in force within a fifth of a second of the first note and
// stays; the lock follows within a few seconds on the same key.
TEST (KeyDetector, DemoIsInItsKeyFromTheFirstNote)
{
    constexpr double rate = 48000.0;
    auto const audio = tvr::render::DemoPhrase::render (rate);
    auto const firstNote = tvr::render::DemoPhrase::notes().front().start;
    tvr::dsp::PitchTracker tracker;
    tracker.prepare (rate);
    tvr::dsp::Chroma chroma;
    chroma.prepare (rate);
    KeyDetector kd;
    kd.storedRoot = 3;
    auto const h = (float) (tracker.hop / tracker.analysisRate);
    double rightFrom = -1, lockedAt = -1;
    auto const* x = audio.getReadPointer (0);
    for (int off = 0; off + 512 <= audio.getNumSamples(); off += 512)
    {
        for (int i = 0; i < 512; ++i)
            if (tracker.process (x[off + i]))
                kd.hop (h, tracker.voiced, tracker.confidence, tracker.rms, tracker.midi);
        chroma.process (x + off, 512, [&] (tvr::dsp::Chroma const& c)
                        { kd.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });
        auto const now = (off + 512) / rate;
        auto const right = kd.hasAnswer() && kd.answerRoot() == 2 && ! kd.answerMinor();
        if (! right)
            rightFrom = -1;
        else if (rightFrom < 0)
            rightFrom = now;
        if (kd.hasLock() && lockedAt < 0)
            lockedAt = now;
    }
    ASSERT_GE (rightFrom, 0.0) << "not in D major at the end";
    EXPECT_LT (rightFrom, firstNote + 0.25) << "D major in force only from " << rightFrom << " s";
    ASSERT_GE (lockedAt, 0.0);
    EXPECT_LT (lockedAt, 4.0);
    EXPECT_EQ (kd.lockedRoot, 2);
    EXPECT_FALSE (kd.lockedMinor);
}
