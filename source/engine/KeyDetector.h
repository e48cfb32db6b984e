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
// Pipeline calls:
//  - block processing, before the chunks: applyCommand (code, chroma) for a pending key command
//    (1 follow .. 7 cancel);
//  - stage 5, before the analysis loop: keySource = clamp ((int) "Key Source", 0, 2);
//  - stage 5, after every pitch analysis: hop (hop / analysisRate, voiced, confidence, rms, midi);
//  - stage 6, after every chroma frame: frame (fullChroma, bassChroma, frameRms, hopSeconds);
//  - stage 8: hasLock(), lockedRoot, lockedMinor give the key in force in Auto mode;
//  - stage 28: the telemetry (longResult.confidence, clock, pendingRoot/Minor, listen fields,
//    listenProgress(), chromaDisplay()).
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

    // Scores all 24 keys against a pitch-class profile (see the .cpp); the last argument is unused.
    KeyResult estimate (float const* chroma, float weight, float norm, float const* notes, float notesTotal,
                        float const* bass, float bassTotal, float unused = 0.0f) const noexcept;
    void finishListen() noexcept;
    void bankRest() noexcept;

    bool hasLock() const noexcept { return lockedRoot >= 0; }
    // 0..1 progress of the running capture (1 when a result is ready, else 0).
    float listenProgress() const noexcept;
    // instShort scaled so its largest value is 1.
    void chromaDisplay (float* out12) const noexcept;

    static constexpr float settledWeight = 25.0f;

    // parameters
    int keySource = 0; // 0 Auto, 1 Voice / Lead, 2 Instrument

    // voice path
    std::array<float, 12> voiceLong {}, voiceShort {};
    float voiceLongWeight = 0, voiceShortWeight = 0;
    std::array<float, 12> phraseEnds {};
    float phraseEndTotal = 0;
    int runPitchClass = -1;
    float runSecs = 0, runWeight = 0, runGap = 0;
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
    int lockedRoot = -1;
    bool lockedMinor = false;
    int candidateRoot = -1;
    bool candidateMinor = false;
    double candidateSince = 0;
    int pendingRoot = -1;
    bool pendingMinor = false;
    double pendingSince = 0;
    int declinedRoot = -1;
    bool usedInstrument = false;

private:
    KeyResult choose (KeyResult const& v, KeyResult const& i, float voiceWeight, float divisor) noexcept;
    void checkListenDone() noexcept;
    void endStretch() noexcept;
    void updateLock() noexcept;
    void lock (int root, bool minor) noexcept { lockedRoot = root; lockedMinor = minor; }
};
} // namespace tvr::dsp
