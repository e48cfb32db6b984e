/*
 * Saturates each channel in place in one of five characters, then applies a tilt EQ that splits
 * each sample around 1200 Hz and scales the two bands in opposite directions. prepare derives the
 * one-pole coefficients from the sample rate. process computes the per-chunk shape values once
 * into a Shape and runs it over the left and then the right Channel, so both channels share
 * settings but keep their own filter memories.
 */
#include "DriveTone.h"
#include "voice/FastMath.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
namespace
{
    float onePoleCoef (double sampleRate, double corner) noexcept
    {
        constexpr double twoPi = 6.28318530717958647692;
        // One-pole smoothing coefficient 1 - exp(-2*pi*fc/fs), with the corner capped at 0.49 x
        // rate; for example, 1200 Hz at 48 kHz gives about 0.145.
        return (float) (1.0 - std::exp (-twoPi * std::min (0.49 * sampleRate, corner) / sampleRate));
    }

    // The fuzz transfer curve: a cubic soft clip with a little square term for even harmonics.
    inline float fuzzCurve (float f) noexcept { return f - 0.18f * f * f * f + 0.11f * f * f; }
} // namespace

// Per-chunk values shared by both channels.
struct DriveTone::Shape
{
    bool bypassShape = true;
    float d = 0, k = 1, norm = 1, bias = 0, tanhBias = 0, fuzzRest = 0;
    float lowGain = 1, highGain = 1, envCoef = 0, c220 = 0, c9000 = 0, c1200 = 0;
};

void DriveTone::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    c1200 = onePoleCoef (sampleRate, 1200.0);
    c220 = onePoleCoef (sampleRate, 220.0);
    c9000 = onePoleCoef (sampleRate, 9000.0);
    envCoef = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    left.tapeEnv = right.tapeEnv = 0;
}

void DriveTone::reset() noexcept
{
    left = {};
    right = {};
}

void DriveTone::process (float* l, float* r, int n, float drive, int character, float tone, float wear) noexcept
{
    if (n < 1)
        return;

    Shape s;
    // Tone 0.5 with no wear gives tb 0 and both gains 1, a flat tilt; tone 1 gives lows about 0.5
    // (-6 dB) and highs about 2.24 (+7 dB).
    auto const tonePrime = tone - 0.25f * wear;
    auto const tb = std::clamp (2.0f * tonePrime - 1.0f, -1.0f, 1.0f);
    s.lowGain = std::pow (10.0f, -6.0f * tb / 20.0f);
    s.highGain = std::pow (10.0f, 7.0f * tb / 20.0f);

    s.d = std::clamp (drive, 0.0f, 1.0f);
    // Drive 1 gives k 27 and norm 27^-0.62, about 0.13, so the added gain is roughly cancelled at
    // the output.
    s.k = 1.0f + 26.0f * s.d * s.d;
    s.norm = 1.0f / std::pow (s.k, 0.62f);
    s.bias = 0.14f * s.d;
    s.tanhBias = fastTanh (s.bias);
    s.fuzzRest = fuzzCurve (std::clamp (2.0f * s.bias, -1.0f, 1.0f));
    // Near-zero drive skips the shaper entirely, so only the tilt touches the signal.
    s.bypassShape = s.d <= 0.001f;
    s.envCoef = envCoef;
    s.c220 = c220;
    s.c9000 = c9000;
    s.c1200 = c1200;

    // Clamping sends any out-of-range index to a valid case.
    auto const ch = std::clamp (character, 0, numCharacters - 1);
    processChannel (l, n, left, s, ch);
    processChannel (r, n, right, s, ch);
}

void DriveTone::processChannel (float* x, int n, Channel& st, Shape const& s, int character) noexcept
{
    auto const d = s.d, k = s.k, norm = s.norm;

    for (int j = 0; j < n; ++j)
    {
        auto const in = finiteOrZero (x[j]);
        auto y = in;

        if (! s.bypassShape)
        {
            switch (character)
            {
                case valve:
                    // Biased tanh for a touch of even harmonics; the bias's own output is removed
                    // so silence stays silent.
                    y = (fastTanh (k * in + s.bias) - s.tanhBias) * norm * 1.15f;
                    break;

                case tape:
                {
                    // Level-dependent compression into tanh, then a softened top.
                    st.tapeEnv += (std::abs (k * in) - st.tapeEnv) * s.envCoef;
                    // The louder the recent input, the less it is pushed into the tanh.
                    auto const g = 1.0f / (1.0f + 0.35f * d * st.tapeEnv);
                    auto const v = fastTanh (0.9f * g * k * in) * norm * 1.42f;
                    st.tapeTop += (v - st.tapeTop) * s.c9000;
                    y = v + 0.55f * d * (st.tapeTop - v);
                    break;
                }

                case transistor:
                {
                    // Algebraic soft clip: harder knee than tanh.
                    auto const m = 1.3f * k * in;
                    y = m / std::sqrt (1.0f + 0.85f * m * m) * norm * 1.18f;
                    break;
                }

                case fuzz:
                {
                    // fuzzRest is the curve's output for silence, subtracted below so zero in
                    // gives zero out.
                    auto const f = std::clamp (2.6f * k * in + 2.0f * s.bias, -1.0f, 1.0f);
                    y = (fuzzCurve (f) - s.fuzzRest) * norm * 1.18f;
                    break;
                }

                case transformer:
                default:
                {
                    // Saturates the band below 220 Hz, the way an iron core does.
                    st.core += (in - st.core) * s.c220;
                    auto const sat = fastTanh (1.6f * k * st.core) / std::max (0.55f * k, 1.0f);
                    auto const z = (in - st.core) + (1.0f - d) * st.core + (1.0f + 1.5f * d) * sat;
                    y = fastTanh ((1.0f + 1.2f * d) * z) * 0.72f / (1.0f + 0.5f * d);
                    break;
                }
            }
        }

        // Tilt around 1200 Hz: lows and highs scaled in opposite directions.
        st.toneLow += (y - st.toneLow) * s.c1200;
        // Low band plus the remainder; with both gains 1 this sums back to y exactly.
        x[j] = st.toneLow * s.lowGain + (y - st.toneLow) * s.highGain;
    }
}
} // namespace tvr::dsp
