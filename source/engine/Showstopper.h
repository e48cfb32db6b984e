#pragma once

#include "Encore.h"
#include "Freeverb.h"
#include "voice/Biquad.h"
#include "voice/DualTap.h"
#include "voice/History.h"

#include <cstdint>
#include <vector>

namespace tvr::dsp
{
// The Showstopper: a 50 ms swell to the full stack that falls back over one bar, octave doubles
// (also the "8VA" ceiling's octave-up double), and a big reverb that rings 6 s past the envelope.
//
// Pipeline calls, once per chunk of n samples:
//  - stage 9:  updateEnvelope (showOn, n, hostBpm, timeSigNum, timeSigDen);
//  - stage 11: voice (k, lit, switchedOn, intervalParam) gives forced and the interval to use;
//              a forced voice's level is forcedLevel (level) before Wear & Tear;
//  - stage 17: addDoubles (leadHistory, blockStart, ceiling, encore, voiceBusL, voiceBusR, n)
//              after the voices (and the spectral choir);
//  - stage 23: processReverb (voiceBusL, voiceBusR, n) after the room reverb;
//  - stage 28: showLevel is published.
class Showstopper
{
public:
    void prepare (double sampleRate, int maxChunk = 512);
    // Envelope, taps, shelves and reverb back to the prepared state.
    void reset();

    void updateEnvelope (bool showOn, int n, double hostBpm, int timeSigNum, int timeSigDen) noexcept;

    struct VoiceChoice
    {
        bool forced = false;
        int interval = 0; // the interval parameter to use
    };
    VoiceChoice voice (int k, bool lit, bool switchedOn, int intervalParam) const noexcept;
    float forcedLevel (float level) const noexcept { return std::max (level, 0.65f * showLevel); }

    void addDoubles (History const& lead, int64_t blockStart, int ceiling, int encore, float* busL, float* busR,
                     int n) noexcept;
    void processReverb (float* busL, float* busR, int n) noexcept;

    // parameters
    double sr = 44100.0;

    // state
    float showLevel = 0.0f;
    float octaveUpLevel = 0.0f, octaveDownLevel = 0.0f;
    int showTail = 0;
    DualTap octaveUpTap, octaveDownTap;
    Biquad octaveUpShelf, octaveDownShelf;
    Freeverb showReverb;
    std::vector<float> showSendL, showSendR;

private:
    float levelCoeff = 0.0f; // 30 ms one-pole for the doubles' levels
};
} // namespace tvr::dsp
