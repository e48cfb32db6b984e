#pragma once

#include "voice/Biquad.h"

#include "voice/Random.h"

namespace tvr::dsp
{
// Tape colour on the output channels, scaled by "Tape": tanh saturation, a low head bump at
// 80 Hz (up to 1.6 dB), a one-pole top roll-off (20 kHz down to 12 kHz) and a little hiss.
// Skipped entirely while "Tape" is at or below 0.0005.
class TapeColour
{
public:
    // Clears the filter states and forces the next chunk to redesign the filters.
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // In place on out[0] and, when numOut >= 2, out[1]. hiss is the "Analogue Noise" switch.
    void process (float* const* out, int numOut, int n, float tape, bool hiss) noexcept;

    // The hiss generator is seeded at random on construction; tests pin it here.
    void seedHiss (int64_t seed) noexcept { hissRng.setSeed (seed); }

    static constexpr float activeAbove = 0.0005f;

    // Coefficients.
    double sampleRate = 44100.0;
    float lastTape = -1;
    float rollOffCoef = 1;

    // State.
    Biquad bumpL, bumpR;
    float rollOffL = 0, rollOffR = 0;
    tvr::dsp::Random hissRng;
};
} // namespace tvr::dsp
