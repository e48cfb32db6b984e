#pragma once

#include "voice/History.h"

#include <array>
#include <vector>

namespace tvr::dsp
{
// Up to 30 extra singers: each a slowly wandering delayed copy of one side of the voice bus,
// panned towards that side, all through a 7 kHz low-pass.
//
// Pipeline calls: prepare (sr) and reseed (4242) in prepareToPlay; reseed (seed * 17 + 4242) when
// "Humanize Seed" changes (stage 2); process (voiceBusL, voiceBusR, n, crowdParam, encore) at
// stage 20, every chunk whatever the engine.
class Crowd
{
public:
    static constexpr int maxMembers = 30;

    struct Member
    {
        float baseDelayMs = 0, rateHz = 0, phase = 0, depthMs = 0;
        float gainL = 0, gainR = 0;
        bool left = false;
    };

    void prepare (double sampleRate);
    // Clears the histories and output filters (the layout stays).
    void reset() noexcept;
    // Rebuilds the 30 members from a generator seeded with seed.
    void reseed (int seed) noexcept;

    // How many members sing for a "Crowd" value (and Encore stage), the gain of the last
    // one and the output gain.
    struct Size
    {
        float t = 0;
        int count = 0;
        float lastGain = 0;
        float outputGain = 0;
    };
    static Size size (float crowdParam, int encore) noexcept;

    void process (float* busL, float* busR, int n, float crowdParam, int encore) noexcept;

    // parameters
    double sr = 44100.0;
    float lowPassCoeff = 0.0f;
    std::array<Member, maxMembers> members {};

    // state
    History historyL, historyR;
    std::vector<float> sumL, sumR; // per-chunk member sums
    struct Work
    {
        std::vector<float> phase, fraction; // one member's wander and read fraction per sample
        std::vector<int> slot;              // and the ring slot it reads
    };
    Work work;
    float lowL = 0.0f, lowR = 0.0f;
};
} // namespace tvr::dsp
