#pragma once

#include <array>

namespace tvr::dsp
{
class Chroma;

// One key estimate: best and runner-up key and how far apart they scored.
struct KeyResult
{
    int root = 0;
    bool minor = false;
    float confidence = 0.0f;
    int altRoot = 0;
    bool altMinor = false;
    float margin = 0.0f;
};

// Works out the song's key from the sung notes (voice path, every pitch analysis) and from the
// input's chroma (instrument path, every chroma frame), keeps a locked key, proposes modulations
// and runs the LISTEN capture.
//
// The voice path counts held notes only (a pitch class sung for 0.1 s; the steps of a glide are
// left out), the last note of each phrase and the lowest note of each phrase. Both paths score all
// 24 keys; in "Auto" the two scores are blended by how much each path has heard. Before a lock the
// key in force is the best reading so far (the stored key, the Key and Scale parameters, wins a
// close call); a lock needs a confident reading that has led for a moment; an unsettled lock moves
// only to a key that has led for a while and explains notes the lock cannot (or beats it clearly),
// so a tonic once found is not left for its dominant or relative on emphasis alone.
//
// Pipeline calls:
//  - block processing, before the chunks: applyCommand (code, chroma) for a pending key command
//    (1 follow .. 7 cancel);
//  - stage 5, before the analysis loop: keySource = clamp ((int) "Key Source", 0, 2), and
//    storedRoot / storedMinor from "Key" and "Scale";
//  - stage 5, after every pitch analysis: hop (hop / analysisRate, voiced, confidence, rms, midi);
//  - stage 6, after every chroma frame: frame (fullChroma, bassChroma, frameRms, hopSeconds);
//  - stage 8: hasAnswer(), answerRoot(), answerMinor() give the key in force in Auto mode;
//  - stage 28: the telemetry (keyConfidence(), clock, pendingRoot/Minor, listen fields,
//    listenProgress(), chromaDisplay(); key.locked is hasLock()).
// Every member is plain state; nothing allocates.
class KeyDetector
{
public:
    enum Command { follow = 1, stay, relisten, listen, finish, accept, cancel };

    KeyDetector() = default;

    // Everything back to its prepared state: no evidence, no lock, no capture.
    void reset() noexcept;

    // One pitch-tracker analysis; h is the analysis hop in seconds.
    void hop (float h, bool voiced, float confidence, float rms, float midi) noexcept;
    // One chroma frame; hopSecs is the frame hop in seconds.
    void frame (float const* fullChroma, float const* bassChroma, float rms, float hopSecs) noexcept;
    // A key command from the page (codes of Command); "listen" also clears the chroma analyser.
    void applyCommand (int code, Chroma* chroma) noexcept;

    // Scores all 24 keys against a pitch-class profile (see the .cpp); index 2 root + (minor ? 1 : 0).
    void keyScores (float const* chroma, float weight, float const* notes, float notesTotal, float const* bass, float bassSum,
                    float* scores) const noexcept;
    // The best and runner-up of keyScores; the last argument is unused.
    KeyResult estimate (float const* chroma, float weight, float norm, float const* notes, float notesTotal,
                        float const* bass, float bassSum, float unused = 0.0f) const noexcept;
    void finishListen() noexcept;
    void bankRest() noexcept;

    // A key's probability under 24 log-odds (longScores): its share of their softmax.
    static float probability (std::array<float, 24> const& logOdds, int root, bool minor) noexcept;

    bool hasLock() const noexcept { return lockedRoot >= 0; }
    // The key the voices follow in Auto mode: the lock, or before one the reading so far; none
    // until a note has been held (the stored key is then in force).
    bool hasAnswer() const noexcept { return lockedRoot >= 0 || provisionalRoot >= 0; }
    int answerRoot() const noexcept { return lockedRoot >= 0 ? lockedRoot : provisionalRoot; }
    bool answerMinor() const noexcept { return lockedRoot >= 0 ? lockedMinor : provisionalMinor; }
    // 0..1: how sure the detector is of the key in force (its probability under longScores), as
    // the page shows it; it moves only when something is heard or the key in force changes.
    float keyConfidence() const noexcept { return inForceConfidence; }
    // 0..1 progress of the running capture (1 when a result is ready, else 0).
    float listenProgress() const noexcept;
    // instShort scaled so its largest value is 1.
    void chromaDisplay (float* out12) const noexcept;

    static constexpr float settledWeight = 25.0f;
    static constexpr float heldSecs = 0.1f;          // a pitch class held this long is a note
    static constexpr float phraseGapSecs = 0.22f;    // a rest this long ends a phrase
    static constexpr float voiceSharpness = 20.0f;   // voice scores to log-odds, at full weight ...
    static constexpr float instSharpness = 25.0f;    // ... and instrument scores, with full harmony
    static constexpr float loneShare = 0.28f;        // accompaniment share of a lone voice's chroma ...
    static constexpr float chordShare = 0.42f;       // ... and over a chord backing
    static constexpr float accompanimentSecs = 0.5f; // smoothing of that share
    static constexpr float lockConfidence = 0.9f;    // a first lock needs this long-term probability ...
    static constexpr float lockEvidence = 2.0f;      // ... on this much evidence (about 2 s of held notes) ...
    static constexpr float lockLeadSecs = 1.0f;      // ... from a key that has led this long over chords,
    static constexpr float loneLeadSecs = 2.0f;      // and this much longer on a melody alone
    static constexpr float switchLeadSecs = 2.0f;    // an unsettled lock moves to a key that has led this long ...
    static constexpr float switchOutside = 0.1f;     // ... and explains this much more of the recent notes,
    static constexpr float switchMargin = 3.0f;      // or to one not a fifth away that outscores it by this (log-odds)
    static constexpr float firmHarmony = 0.5f;       // a lock formed with this much harmony is firm:
    static constexpr float firmLeadSecs = 12.0f;     // it moves only to a key that has led this long
    static constexpr float firmConfidence = 0.99f;   // with this probability
    static constexpr float storedKeyBonus = 1.0f;    // the stored key's edge in a reading before the lock (log-odds)
    static constexpr float readingMargin = 0.2f;     // a reading before the lock gives way to one this much better

    // parameters
    int keySource = 0;      // 0 Auto, 1 Voice / Lead, 2 Instrument
    int storedRoot = -1;    // the Key parameter (-1 none)
    bool storedMinor = false;

    // voice path
    std::array<float, 12> voiceLong {}, voiceShort {};
    float voiceLongWeight = 0, voiceShortWeight = 0;
    std::array<float, 12> phraseEnds {};
    float phraseEndTotal = 0;
    std::array<float, 12> phraseLows {};   // the lowest held note of each phrase, counted per phrase
    float phraseLowTotal = 0;
    std::array<float, 12> phraseStarts {}; // the first held note of each phrase, counted per phrase
    float phraseStartTotal = 0;
    int runPitchClass = -1;
    int runNote = -1;           // the run's MIDI note
    float runSecs = 0, runWeight = 0, runGap = 0;
    float runPending = 0;       // weight of a run not yet held long enough to count
    bool runCounted = false;
    int phraseLowest = -1;      // lowest held MIDI note of the phrase so far
    float smoothedWeight = 0;
    float voicedConf = 0, voicedSecs = 0;
    float settleWeight = 0;
    double clock = 0;

    // instrument path
    std::array<float, 12> instLong {}, instShort {};
    float instLongWeight = 0, instShortWeight = 0;
    std::array<float, 12> bassLong {};
    float bassTotal = 0;
    std::array<float, 12> segmentChroma {};
    float segmentSecs = 0, segmentVoteSecs = 0;
    std::array<float, 12> segmentVotes {};
    float segmentVotesTotal = 0;
    float accompaniment = 0;    // smoothed share of the chroma that is not the sung note or its overtones

    // LISTEN capture
    bool listening = false, listenReady = false, listenFailed = false;
    std::array<float, 12> listenVoice {};
    float listenVoiceWeight = 0, listenHeardSecs = 0;
    std::array<float, 12> listenInst {}, listenBass {};
    float listenInstWeight = 0, listenBassTotal = 0;
    float listenInstSecs = 0, listenSilenceSecs = 0;
    double listenElapsed = 0;
    float listenTargetSecs = 10, listenLimitSecs = 20;
    KeyResult listenResult;

    // decision
    KeyResult longResult, shortResult;
    std::array<float, 24> longScores {};   // the blended long-term log-odds of every key
    int leaderRoot = -1;                   // the long-term best key ...
    bool leaderMinor = false;
    double leaderSince = 0;                // ... and since when it has led
    int provisionalRoot = -1;              // before a lock: the reading the voices follow
    bool provisionalMinor = false;
    int lockedRoot = -1;
    bool lockedMinor = false;
    float lockHarmony = 0;                 // harmony() when the lock was formed
    int candidateRoot = -1;
    bool candidateMinor = false;
    double candidateSince = 0;
    int pendingRoot = -1;
    bool pendingMinor = false;
    double pendingSince = 0;
    int declinedRoot = -1;
    bool usedInstrument = false;
    float inForceConfidence = 0;           // keyConfidence() ...
    int confidenceRoot = -1;               // ... and the key it speaks of
    bool confidenceMinor = false;
    bool heardSinceHop = false;            // a chroma frame with sound since the last hop

private:
    KeyResult blend (float const* voice, float voiceWeight, float voiceNorm, float const* inst, float instWeight, float instNorm,
                     float* scores) noexcept;
    // 0..1: how far the input sounds more than the sung line (a chord backing), from accompaniment.
    float harmony() const noexcept;
    // Phrase ends and starts as one profile for the cadence term; returns its total.
    float phraseMarks (float* marks) const noexcept;
    // Whether most phrases so far open on a note of the stored key's tonic chord (true before any).
    bool storedOpensPhrases() const noexcept;
    void countNote (int pitchClass, float w) noexcept;
    void endPhrase() noexcept;
    float outsideShare (int root, bool minor) const noexcept;
    void checkListenDone() noexcept;
    void endStretch() noexcept;
    void updateLock() noexcept;
    void updateConfidence (bool heard) noexcept;
    void lock (int root, bool minor) noexcept { lockedRoot = root; lockedMinor = minor; }
};
} // namespace tvr::dsp
