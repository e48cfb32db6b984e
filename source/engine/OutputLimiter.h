#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvr::dsp
{
// Look-ahead peak limiter on the output channels with a soft ceiling. The gain follows the
// minimum of the gains every sample in the look-ahead window needs to stay under 0.93, attacking
// over the look-ahead (instantly without it) and releasing over 120 ms; a tanh knee above 0.8496
// then keeps every output sample at or below 0.944 in magnitude.
class OutputLimiter
{
public:
    static constexpr float peakCeilingDefault = 0.93f;
    static constexpr float kneeStart = 0.8496f;
    static constexpr float kneeRange = 0.0944f;
    static constexpr float outputCeiling = kneeStart + kneeRange; // 0.944

    OutputLimiter();

    // Look-ahead of 1 ms (at least 8 samples), sized rings, coefficients; resets; lookAheadOn is
    // false when "Zero Latency" is on. The only allocation.
    void prepare (double sampleRate, bool lookAheadOn);

    // Clears the rings and the gain.
    void reset() noexcept;

    // The latency switch: true when the look-ahead was switched by this call. Nothing is reset;
    // the limiter reads its rings at the new distance from the next sample on.
    bool setLookAheadOn (bool on) noexcept;

    // In place on out[0] and, when numOut >= 2, out[1] (a mono output leaves channel 1 alone).
    void process (float* const* out, int numOut, int n) noexcept;

    // Coefficients.
    double sampleRate = 44100.0;
    int lookahead = 48;
    int latency = 48;
    int size = 128;
    int64_t mask = 127;
    float peakCeiling = peakCeilingDefault;
    float attack = 0, release = 0;
    bool lookAheadOn = true;

    // State.
    int64_t pos = 0;
    int64_t lastReduced = -1000000; // position of the newest sample over the ceiling
    std::vector<float> delayL, delayR, gainWindow;
    float lastGain = 1, gain = 1;

    // Published after every chunk: gain reduction of the deepest sample, dB (>= 0).
    float reductionDb = 0;

private:
    void computeCoefficients() noexcept;
};
} // namespace tvr::dsp
