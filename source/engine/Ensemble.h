#pragma once

#include "voice/History.h"

#include "voice/Random.h"

#include <array>

namespace tvr::dsp
{
// Engine 4's bus effect: a bucket-brigade style chorus with three taps 120 degrees apart on a
// slow (0.63 Hz) and a fast (5.8 Hz) sine, each darkened at 6.5 kHz, mixed into a wide stereo pair.
//
// Pipeline calls: prepare (sr) in prepareToPlay; clearOnEngineChange() on every engine change;
// hiss = "Analogue Noise" at stage 12; process (voiceBusL, voiceBusR, n) at stage 18 when the
// engine is 4.
class Ensemble
{
public:
    void prepare (double sampleRate);
    void reset() noexcept;
    // Engine change: history and filters cleared, the fast LFO restarted.
    void clearOnEngineChange() noexcept;
    void process (float* busL, float* busR, int n) noexcept;

    // parameters
    double sr = 44100.0;
    float lowPassCoeff = 0.0f;
    bool hiss = false;

    // state
    History history;
    double p1 = 0.0, p2 = 0.0;
    std::array<float, 3> low {};
    tvr::dsp::Random rng; // seeded at random: the hiss need not repeat
};
} // namespace tvr::dsp
