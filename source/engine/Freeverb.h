#pragma once

#include <array>
#include <vector>

namespace tvr::dsp
{
// Jezar's Freeverb with JUCE's tunings and controls, sample for sample the reverb of
// juce::Reverb (eight damped feedback combs per side, the right side's 23 samples longer, into
// four allpasses in series; the same 10 ms linear ramps on every setting and the same
// anti-denormal rounding), laid out for speed: the sixteen combs of both sides run as one
// vector of lanes, and the rings wrap by comparison instead of a division.
class Freeverb
{
public:
    struct Parameters
    {
        float roomSize = 0.5f;   // 0 .. 1
        float damping = 0.5f;    // 0 .. 1
        float wetLevel = 0.33f;  // 0 .. 1
        float dryLevel = 0.4f;   // 0 .. 1
        float width = 1.0f;      // 0 .. 1
        float freezeMode = 0.0f; // >= 0.5 holds the tail
    };

    Freeverb();

    // Sizes the rings for the rate (allocates), clears them and settles every ramp.
    void prepare (double sampleRate);
    // Clears the rings (the settings and their ramps stay).
    void reset() noexcept;
    // New settings, reached over 10 ms.
    void setParameters (Parameters const& p) noexcept;
    Parameters const& getParameters() const noexcept { return parameters; }

    // In place on both channels.
    void process (float* left, float* right, int n) noexcept;

    static constexpr int numCombs = 8, numAllPasses = 4;

private:
    // One linear ramp, as juce::SmoothedValue<float> moves.
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0, steps = 0;

        void setSteps (int n) noexcept
        {
            steps = n;
            current = target;
            countdown = 0;
        }
        void setTarget (float v) noexcept;
        float next() noexcept
        {
            if (countdown <= 0)
                return target;
            --countdown;
            current = countdown > 0 ? current + step : target;
            return current;
        }
    };

    static constexpr int lanes = 2 * numCombs; // left combs, then right combs

    // parameters
    Parameters parameters;
    float gain = 0.015f;
    Ramp damping, feedback, dryGain, wetGain1, wetGain2;

    // state: every ring in one block; per comb its start, length, position and low-pass memory
    std::vector<float> memory;
    std::array<int, lanes> combStart {}, combSize {}, combPos {};
    std::array<float, lanes> combLast {};
    std::array<int, 2 * numAllPasses> passStart {}, passSize {}, passPos {};
};
} // namespace tvr::dsp
