#pragma once

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
// Second-order section of the audio-EQ cookbook, direct form I, float coefficients divided by a0.
// The output stage's own copy (side-chain high-pass, tape head bump); same design formulas as the
// voices' filters.
struct CookbookSection
{
    enum Type { lowPass = 0, highPass, peak, lowShelf, highShelf };

    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Coefficients only; the state is left alone. Frequencies below 10 Hz design at 10 Hz and
    // the corner never goes above 0.45 x rate.
    void set (double sampleRate, int type, float freq, float q, float gainDb) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        auto const ceiling = 0.45f * (float) sampleRate;
        auto const f = freq < 10.0f ? 10.0 : (double) std::min (freq, ceiling);
        auto const w = 2.0 * pi * f / sampleRate;
        auto const c = std::cos (w), s = std::sin (w);
        auto const alpha = s / (2.0 * q);
        auto const A = std::pow (10.0, gainDb / 40.0);
        auto const beta = 2.0 * std::sqrt (A) * alpha;

        double n0 = 1, n1 = 0, n2 = 0, d0 = 1, d1 = 0, d2 = 0;
        switch (type)
        {
            case lowPass:   n0 = (1 - c) / 2; n1 = 1 - c; n2 = n0; d0 = 1 + alpha; d1 = -2 * c; d2 = 1 - alpha; break;
            case highPass:  n0 = (1 + c) / 2; n1 = -(1 + c); n2 = n0; d0 = 1 + alpha; d1 = -2 * c; d2 = 1 - alpha; break;
            case peak:      n0 = 1 + alpha * A; n1 = -2 * c; n2 = 1 - alpha * A; d0 = 1 + alpha / A; d1 = -2 * c; d2 = 1 - alpha / A; break;
            case lowShelf:
                n0 = A * ((A + 1) - (A - 1) * c + beta); n1 = 2 * A * ((A - 1) - (A + 1) * c); n2 = A * ((A + 1) - (A - 1) * c - beta);
                d0 = (A + 1) + (A - 1) * c + beta; d1 = -2 * ((A - 1) + (A + 1) * c); d2 = (A + 1) + (A - 1) * c - beta;
                break;
            case highShelf:
                n0 = A * ((A + 1) + (A - 1) * c + beta); n1 = -2 * A * ((A - 1) + (A + 1) * c); n2 = A * ((A + 1) + (A - 1) * c - beta);
                d0 = (A + 1) - (A - 1) * c + beta; d1 = 2 * ((A - 1) - (A + 1) * c); d2 = (A + 1) - (A - 1) * c - beta;
                break;
            default: break;
        }
        b0 = (float) (n0 / d0); b1 = (float) (n1 / d0); b2 = (float) (n2 / d0);
        a1 = (float) (d1 / d0); a2 = (float) (d2 / d0);
    }

    float process (float x) noexcept
    {
        auto const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    void clear() noexcept { x1 = x2 = y1 = y2 = 0; }
};
} // namespace tvr::dsp
