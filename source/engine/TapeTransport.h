#pragma once

#include "voice/History.h"

#include "voice/Random.h"
#include <cstdint>

namespace tvr::dsp
{
// Tape transport on the voice bus: a fixed 3 ms delay read at a position wobbled by wow (0.5 Hz),
// flutter (6.3 Hz) and a slow random drift, the depth scaled by "Tape". At "Tape" 0 it is a
// clean 3 ms delay.
class TapeTransport
{
public:
    TapeTransport() = default;

    // Sizes and clears both histories (at least 20 ms) and resets; the only allocation.
    void prepare (double sampleRate);

    // Clears the histories, zeroes the LFO phases and reseeds the drift generator. The drift
    // segment itself carries on, so a re-prepare does not restart the wander from the centre.
    void reset() noexcept;

    // Delays left and right in place by 3 ms plus the modulation; tape is the "Tape" value 0..1.
    void process (float* left, float* right, int n, float tape) noexcept;

    // Coefficients.
    double sampleRate = 44100.0;

    // State.
    History historyL, historyR;
    float wowPhase = 0, flutterPhase = 0;
    float drift = 0, driftTarget = 0, driftStep = 0.0005f;
    int driftCountdown = 0;
    tvr::dsp::Random rng;

    static constexpr int64_t driftSeed = 77;
};
} // namespace tvr::dsp
