/*
 * Runs a stereo Freeverb. prepare lays every comb and allpass ring out in one block scaled to the
 * rate, and setParameters turns the controls into ramp targets. process feeds the summed input
 * through all sixteen combs at once as four-lane vectors, then each side's comb sum through its
 * four allpasses, and mixes dry and both wet sides back in place. Comb positions and damping
 * memory are copied into locals for the chunk and written back at its end.
 */
#include "Freeverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvr::dsp
{
namespace
{
// Freeverb's tunings at 44.1 kHz and the right side's spread.
constexpr int combTunings[Freeverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[Freeverb::numAllPasses] = { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

// Rounds a value to the grid of 0.1f's last bit, which flushes anything denormal to zero; the
// rounding is part of the sound, so it stays even where the processor does not need it.
inline float undenormalise (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}
} // namespace

void Freeverb::Ramp::setTarget (float v) noexcept
{
    // An unchanged target leaves a running ramp alone; with no steps set, the value jumps straight
    // to the target.
    if (v == target)
        return;
    if (steps <= 0)
    {
        current = target = v;
        countdown = 0;
        return;
    }
    target = v;
    countdown = steps;
    // The step is taken from where the ramp is now, so retargeting midway stays continuous. At
    // 44.1 kHz, 441 steps move 0 to 0.8 by 0.8 / 441 per sample.
    step = (target - current) / (float) countdown;
}

Freeverb::Freeverb()
{
    // setParameters runs while no steps are set, so every ramp jumps to its default; prepare then
    // sizes the rings.
    setParameters (Parameters());
    prepare (44100.0);
}

void Freeverb::prepare (double sampleRate)
{
    auto const sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    auto const rate = (int) sr;
    int total = 0;
    // Lays each ring after the previous one in memory. Its length is the tuning scaled by the
    // whole-number rate over 44100, floored, and at least 1. At 48 kHz the first left comb gets
    // 1116 * 48000 / 44100 = 1214 samples.
    auto place = [&] (int tuning)
    {
        auto const size = std::max (1, (rate * tuning) / 44100);
        auto const start = total;
        total += size;
        return std::pair { start, size };
    };
    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < numCombs; ++j)
        {
            auto const [start, size] = place (combTunings[j] + side * stereoSpread);
            combStart[(size_t) (side * numCombs + j)] = start;
            combSize[(size_t) (side * numCombs + j)] = size;
        }
    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < numAllPasses; ++j)
        {
            auto const [start, size] = place (allPassTunings[j] + side * stereoSpread);
            passStart[(size_t) (side * numAllPasses + j)] = start;
            passSize[(size_t) (side * numAllPasses + j)] = size;
        }
    memory.assign ((size_t) total, 0.0f);
    combPos.fill (0);
    passPos.fill (0);
    combLast.fill (0.0f);

    // 10 ms of steps (441 at 44.1 kHz). setSteps also lands each ramp on its target, so no ramp is
    // mid-move after prepare.
    auto const steps = (int) std::floor (0.01 * sr);
    for (auto* r : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        r->setSteps (steps);
}

void Freeverb::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    combLast.fill (0.0f);
}

void Freeverb::setParameters (Parameters const& p) noexcept
{
    // Width splits the wet level between same-side and cross-side paths: width 1 gives no
    // crosstalk, and width 0 sends the same sum to both sides.
    auto const wet = p.wetLevel * 3.0f;
    dryGain.setTarget (p.dryLevel * 2.0f);
    wetGain1.setTarget (0.5f * wet * (1.0f + p.width));
    wetGain2.setTarget (0.5f * wet * (1.0f - p.width));
    // Freeze cuts the input and sets damping to 0 and feedback to 1, so the combs hold what they
    // have. Otherwise feedback runs from 0.7 to 0.98 over roomSize.
    auto const frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTarget (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTarget (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void Freeverb::process (float* left, float* right, int n) noexcept
{
    if (memory.empty())
        return;
    // Four lanes of one SSE register (GCC's vector extension); the sixteen combs are four of them.
    using Vec = float __attribute__ ((vector_size (16)));
    constexpr int numVecs = lanes / 4;

    auto* mem = memory.data();
    float* ring[lanes];
    std::array<int, lanes> pos = combPos;
    for (size_t j = 0; j < (size_t) lanes; ++j)
        ring[j] = mem + combStart[j];
    Vec last[numVecs];
    std::memcpy (last, combLast.data(), sizeof (last));
    alignas (16) float out[lanes], in[lanes];

    for (int i = 0; i < n; ++i)
    {
        auto const input = (left[i] + right[i]) * gain;
        auto const damp = damping.next();
        auto const fb = feedback.next();
        auto const keep = 1.0f - damp;

        // All sixteen outputs are read before any ring is written, and out keeps them for the side
        // sums below.
        for (size_t j = 0; j < (size_t) lanes; ++j)
            out[j] = ring[j][pos[j]];
        for (int v = 0; v < numVecs; ++v)
        {
            Vec o;
            std::memcpy (&o, out + 4 * v, sizeof (Vec));
            // One-pole damping per comb; the damped value times feedback, plus the input, then
            // goes back into the ring.
            auto l = o * keep + last[v] * damp;
            l += 0.1f; // the anti-denormal rounding, lane by lane
            l -= 0.1f;
            last[v] = l;
            auto t = input + l * fb;
            t += 0.1f;
            t -= 0.1f;
            std::memcpy (in + 4 * v, &t, sizeof (Vec));
        }
        for (size_t j = 0; j < (size_t) lanes; ++j)
        {
            ring[j][pos[j]] = in[j];
            pos[j] = pos[j] + 1 == combSize[j] ? 0 : pos[j] + 1;
        }

        // The combs summed in order, then the allpasses in series, one side after the other.
        float side[2];
        for (size_t s = 0; s < 2; ++s)
        {
            float acc = 0.0f;
            for (size_t j = 0; j < (size_t) numCombs; ++j)
                acc += out[s * numCombs + j];
            // Each allpass stores the input plus half its delayed value, and outputs the delayed
            // value minus the input.
            for (size_t j = 0; j < (size_t) numAllPasses; ++j)
            {
                auto const k = s * numAllPasses + j;
                auto& slot = mem[passStart[k] + passPos[k]];
                auto const buffered = slot;
                slot = undenormalise (acc + buffered * 0.5f);
                passPos[k] = passPos[k] + 1 == passSize[k] ? 0 : passPos[k] + 1;
                acc = buffered - acc;
            }
            side[s] = acc;
        }

        auto const dry = dryGain.next();
        auto const wet1 = wetGain1.next();
        auto const wet2 = wetGain2.next();
        // wet1 weighs a side's own path and wet2 the other side's.
        left[i] = side[0] * wet1 + side[1] * wet2 + left[i] * dry;
        right[i] = side[1] * wet1 + side[0] * wet2 + right[i] * dry;
    }
    combPos = pos;
    std::memcpy (combLast.data(), last, sizeof (last));
}
} // namespace tvr::dsp
