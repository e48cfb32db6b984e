#pragma once

#include "Ducker.h"
#include "SibilanceGuard.h"

namespace tvr::dsp
{
// Mixes the processed voice bus with the dry lead into the output channels: sibilance guard and
// ducking (both keyed by the lead) on the voices, the voice-bus gain, the "Stereo" side width and
// the "Lead" level. Also keeps the lead peak meter and the chunk's duck and sibilance readings.
class FinalMix
{
public:
    enum Stereo { wide = 0, narrow, monoSafe };

    struct Settings
    {
        float voiceBusGain = 1;  // from "Mix", the engine trim and the audible-voice count
        float lead = 1;          // "Lead"
        int stereo = wide;       // "Stereo" index, clamped to 0..2
        float sGuard = 0;        // "S-Guard"
        float duck = 0;          // "Duck"
    };

    // Coefficients of both side chains; clears their envelopes (the side-chain high-pass and the
    // lead peak carry on).
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // lead: the conditioned lead the side chains listen to (n samples). voiceL/voiceR: the bus.
    // dryL/dryR: the dry lead for the output (the input channels, or lead twice while the
    // soundcheck loop replays); they may alias out[0]/out[1], each is read before the same index
    // is written. numOut 1 writes the mono sum into out[0].
    void process (float const* lead, float const* voiceL, float const* voiceR,
                  float const* dryL, float const* dryR,
                  float* const* out, int numOut, int n, Settings const& settings) noexcept;

    static float sideWidth (int stereo) noexcept;

    SibilanceGuard sibilanceGuard;
    Ducker ducker;

    // Published after every chunk.
    float duckDepth = 0;   // 1 - mean ducking gain
    float sibilance = 0;   // peak sibilance envelope x "S-Guard"
    float leadPeak = 0;    // decaying peak of the lead, the lead meter
};
} // namespace tvr::dsp
