/*
 * Turns a filter type, frequency, Q and gain into a Biquad's five coefficients with the audio-EQ
 * cookbook formulas. set checks its inputs, clamps frequency and Q, and derives the shared angle,
 * bandwidth and amplitude terms. It then picks the type's six raw coefficients and divides them by
 * a0. Only coefficients change, so set can be called while a section runs.
 */
#include "voice/Biquad.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void Biquad::setIdentity() noexcept
{
    b0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
}

void Biquad::set (double sampleRate, int type, float freq, float q, float gainDb)
{
    // A type outside lowPass..highShelf, or a rate that is zero, negative or NaN, gives the
    // pass-through section instead.
    if (type < lowPass || type > highShelf || ! (sampleRate > 0.0))
    {
        setIdentity();
        return;
    }

    // "! (freq >= 10)" also catches NaN; a zero or negative Q would divide by zero.
    auto const ceiling = 0.45f * (float) sampleRate;
    // At 48 kHz the ceiling is 21600 Hz, so a request of 30000 Hz designs at 21600 and 5 Hz
    // designs at 10.
    auto const f = ! (freq >= 10.0f) ? 10.0f : std::min (freq, ceiling);
    auto const qq = std::max (q, 1.0e-3f);

    double const w = 2.0 * M_PI * f / sampleRate;
    double const c = std::cos (w), s = std::sin (w);
    double const alpha = s / (2.0 * qq);
    // A is the square root of the linear gain: 6 dB gives 10^(6/40) ≈ 1.41. Only the peak and
    // shelf cases use it; low- and high-pass ignore gainDb.
    double const A = std::pow (10.0, gainDb / 40.0);
    double const beta = 2.0 * std::sqrt (A) * alpha;

    double nb0 = 1, nb1 = 0, nb2 = 0, na0 = 1, na1 = 0, na2 = 0;
    switch (type)
    {
        case lowPass:
            nb0 = (1 - c) / 2; nb1 = 1 - c; nb2 = (1 - c) / 2;
            na0 = 1 + alpha; na1 = -2 * c; na2 = 1 - alpha;
            break;
        case highPass:
            nb0 = (1 + c) / 2; nb1 = -(1 + c); nb2 = (1 + c) / 2;
            na0 = 1 + alpha; na1 = -2 * c; na2 = 1 - alpha;
            break;
        case peak:
            nb0 = 1 + alpha * A; nb1 = -2 * c; nb2 = 1 - alpha * A;
            na0 = 1 + alpha / A; na1 = -2 * c; na2 = 1 - alpha / A;
            break;
        case lowShelf:
            nb0 = A * ((A + 1) - (A - 1) * c + beta);
            nb1 = 2 * A * ((A - 1) - (A + 1) * c);
            nb2 = A * ((A + 1) - (A - 1) * c - beta);
            na0 = (A + 1) + (A - 1) * c + beta;
            na1 = -2 * ((A - 1) + (A + 1) * c);
            na2 = (A + 1) + (A - 1) * c - beta;
            break;
        case highShelf:
        // Only highShelf arrives here, since the check at the top turns every other type away.
        default:
            nb0 = A * ((A + 1) + (A - 1) * c + beta);
            nb1 = -2 * A * ((A - 1) + (A + 1) * c);
            nb2 = A * ((A + 1) + (A - 1) * c - beta);
            na0 = (A + 1) - (A - 1) * c + beta;
            na1 = 2 * ((A - 1) - (A + 1) * c);
            na2 = (A + 1) - (A - 1) * c - beta;
            break;
    }

    // Dividing through by a0 leaves process with a leading output coefficient of 1.
    b0 = (float) (nb0 / na0);
    b1 = (float) (nb1 / na0);
    b2 = (float) (nb2 / na0);
    a1 = (float) (na1 / na0);
    a2 = (float) (na2 / na0);
}
} // namespace tvr::dsp
