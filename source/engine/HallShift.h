#pragma once

#include "voice/DualTap.h"
#include "voice/History.h"

#include <array>
#include <vector>

namespace tvr::dsp
{
// Engine 6's bus effect: a four-line feedback delay network (Householder matrix) behind four
// all-pass diffusers, whose lines are read through pitch-shifting taps 3 cents up (lines 0, 1)
// and 3 cents down (lines 2, 3), so the tail drifts in pitch as it decays.
//
// Pipeline calls: prepare (sr) then setDecay (1.5) in prepareToPlay; clear() on every engine
// change (block processing); process (voiceBusL, voiceBusR, n) at stage 18 when the engine is 6.
class HallShift
{
public:
    static constexpr int numLines = 4;

    void prepare (double sampleRate);
    // Decay time T (s to -60 dB) of the feedback gains.
    void setDecay (float seconds) noexcept;
    // Empties the lines and diffusers and zeroes the filter states.
    void clear() noexcept;
    void process (float* busL, float* busR, int n) noexcept;

    // parameters
    double sr = 44100.0;
    std::array<float, numLines> lineLen {};  // L_k in samples
    std::array<float, numLines> feedback {}; // g_k
    std::array<float, numLines> extraDelay {};
    float dampCoeff = 0.0f;

    // state
    std::array<History, numLines> lines;
    std::array<DualTap, numLines> readers;
    std::array<float, numLines> damp {};
    std::array<float, numLines> comb {};
    std::array<std::vector<float>, numLines> allpass;
    std::array<int, numLines> allpassLen {};
    std::array<int, numLines> allpassIdx {};
};
} // namespace tvr::dsp
