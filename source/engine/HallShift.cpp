/*
 * Runs a four-line feedback delay network on the voice bus. Each sample, the mono bus passes four
 * all-pass diffusers. Each line is then fed its own damped output, minus half the sum of all four,
 * plus half the input, and is read back through a pitch-shifting tap. prepare scales the lengths
 * to the rate and sets a 3.2 s decay, which setDecay may replace.
 */
#include "HallShift.h"
#include "OnePole.h"

#include <cmath>

namespace tvr::dsp
{
namespace
{
constexpr float lens[4] = { 3217, 3571, 3923, 4441 };
constexpr float allpassLens[4] = { 142, 107, 379, 277 };
// 3 cents up for lines 0 and 1, 3 cents down for lines 2 and 3.
constexpr float ratios[4] = { 1.0017344f, 1.0017344f, 0.9982686f, 0.9982686f };
} // namespace

void HallShift::prepare (double sampleRate)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    auto const srf = (float) sr;
    auto const window = std::max (8.0f, 0.05f * srf);
    for (int k = 0; k < numLines; ++k)
    {
        lineLen[(size_t) k] = lens[k] * srf / 44100.0f;
        // Each line holds its length plus 80 ms plus 16 samples, and never fewer than 64 samples.
        lines[(size_t) k].prepare ((int) std::max (48.0f, lineLen[(size_t) k] + 0.08f * srf) + 16);
        readers[(size_t) k].setup (window, 0.0f, 11 + k);
        // The tap reads 25 ms short of the line length, and never less than 4 samples.
        extraDelay[(size_t) k] = std::max (4.0f, lineLen[(size_t) k] - 0.025f * srf);
        allpassLen[(size_t) k] = std::max (1, (int) (allpassLens[k] * srf / 44100.0f));
        allpass[(size_t) k].assign ((size_t) allpassLen[(size_t) k] + 1, 0.0f);
    }
    dampCoeff = onePoleCoeff (sr, 6000.0);
    setDecay (3.2f);
    clear();
}

void HallShift::setDecay (float seconds) noexcept
{
    for (int k = 0; k < numLines; ++k)
        feedback[(size_t) k] = std::pow (10.0f, -3.0f * (lineLen[(size_t) k] / (float) sr) / seconds);
}

void HallShift::clear() noexcept
{
    for (int k = 0; k < numLines; ++k)
    {
        lines[(size_t) k].reset();
        std::fill (allpass[(size_t) k].begin(), allpass[(size_t) k].end(), 0.0f);
        allpassIdx[(size_t) k] = 0;
    }
    damp.fill (0.0f);
    comb.fill (0.0f);
}

void HallShift::process (float* busL, float* busR, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        // Schroeder all-pass diffusion of the mono bus.
        auto y = 0.5f * (busL[j] + busR[j]);
        for (int k = 0; k < numLines; ++k)
        {
            auto& buf = allpass[(size_t) k];
            auto& idx = allpassIdx[(size_t) k];
            auto const v = buf[(size_t) idx];
            auto const w = y + 0.62f * v;
            buf[(size_t) idx] = w;
            idx = (idx + 1) % allpassLen[(size_t) k];
            y = v - 0.62f * w;
        }

        // Householder feedback: each line gets its own output minus half the sum, plus the input.
        auto const s = 0.5f * (comb[0] + comb[1] + comb[2] + comb[3]);
        auto const d = 0.5f * y;
        std::array<float, numLines> r {};
        for (int k = 0; k < numLines; ++k)
        {
            auto& line = lines[(size_t) k];
            line.push (comb[(size_t) k] - s + d);
            r[(size_t) k] = readers[(size_t) k].process (line, (double) (line.writePos - 1), ratios[k], extraDelay[(size_t) k]);
        }
        // Damping and feedback are applied only after all four lines are fed, so the comb values
        // pushed this sample come from the previous one.
        for (int k = 0; k < numLines; ++k)
        {
            damp[(size_t) k] += (r[(size_t) k] - damp[(size_t) k]) * dampCoeff;
            comb[(size_t) k] = feedback[(size_t) k] * damp[(size_t) k];
        }

        busL[j] = 0.85f * busL[j] + 0.55f * 0.38f * (r[0] + r[2]);
        busR[j] = 0.85f * busR[j] + 0.55f * 0.38f * (r[1] + r[3]);
    }
}
} // namespace tvr::dsp
