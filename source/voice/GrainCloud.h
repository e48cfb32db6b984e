#pragma once

#include "voice/History.h"

#include "voice/Random.h"
#include <array>

namespace tvr::dsp
{
// Granular shifter: up to eight Hann grains of 18 to 34 ms, each read at the pitch ratio with a
// few cents of scatter and panned on its own, spawned every 9 to 17 ms.
struct GrainCloud
{
    struct Grain
    {
        bool active = false;
        double readPos = 0.0;
        float rate = 1.0f;
        float length = 0.0f;
        float age = 0.0f;
        float gainL = 0.0f, gainR = 0.0f;
        float last = 0.0f;
    };

    void prepare (double rate) noexcept { sampleRate = rate; reset(); }
    // Silences every grain and spawns on the next sample.
    void reset() noexcept;

    void process (History const& h, long long pos, float ratio, float extraDelay, float& outL, float& outR) noexcept;

    std::array<Grain, 8> grains {};
    double sampleRate = 44100.0;
    float countdown = 0.0f;
    tvr::dsp::Random rng;

private:
    void spawn (long long pos, float ratio, float extraDelay) noexcept;
};
} // namespace tvr::dsp
