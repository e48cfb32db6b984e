#pragma once

#include "voice/History.h"

namespace tvr::dsp
{
// Delay-line pitch shifter with one read tap: the tap drifts through a window of spliceLen
// samples and jumps by one window when it leaves it, crossfading linearly from the old tap.
struct Splicer
{
    // Window and crossfade in samples; puts the tap in the middle of the window.
    void setup (float windowSamples, int fadeSamples) noexcept;
    void reset() noexcept;

    float process (History const& h, double pos, float ratio, float extraDelay) noexcept;

    // parameters
    float spliceLen = 2000.0f;
    int fadeLen = 96;
    // state
    float delay = 0.0f;
    float oldDelay = 0.0f;
    int fadeRemaining = 0;
};
} // namespace tvr::dsp
