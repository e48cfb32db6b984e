#pragma once

// Small stand-ins for the voice engine's History, DualTap and Biquad, used by the bus effects and
// the Showstopper doubles until those blocks are shared. Same arithmetic: a power-of-two ring
// with a 64-bit write position, Catmull-Rom reads, a two-window crossfading tap, and the
// audio-EQ-cookbook second-order sections in direct form I.

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tvr::dsp::local
{
// Catmull-Rom cubic read of a power-of-two ring at a fractional absolute position.
inline float readCubic (float const* data, int64_t mask, double p) noexcept
{
    auto const i = (int64_t) std::floor (p);
    auto const t = (float) (p - (double) i);
    auto const a = data[(i - 1) & mask], b = data[i & mask], c = data[(i + 1) & mask], d = data[(i + 2) & mask];
    auto const c1 = 0.5f * (c - a);
    auto const c2 = a - 2.5f * b + 2.0f * c - 0.5f * d;
    auto const c3 = 0.5f * (d - a) + 1.5f * (b - c);
    return ((c3 * t + c2) * t + c1) * t + b;
}

struct Ring
{
    std::vector<float> data;
    int size = 0;
    int64_t mask = 0;
    int64_t writePos = 0;

    // Smallest power of two at least minSize (and 64).
    void prepare (int minSize)
    {
        size = 64;
        while (size < minSize)
            size <<= 1;
        mask = size - 1;
        data.assign ((size_t) size, 0.0f);
        writePos = 0;
    }
    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        writePos = 0;
    }
    void push (float x) noexcept { data[(size_t) (writePos++ & mask)] = x; }
    float at (int64_t i) const noexcept { return data[(size_t) (i & mask)]; }
    int64_t newest() const noexcept { return writePos - 1; }

    float read (double p) const noexcept;
    // Linear interpolation at a fractional absolute position.
    float readLinear (double p) const noexcept
    {
        auto const i = (int64_t) std::floor (p);
        auto const t = (float) (p - (double) i);
        auto const a = at (i);
        return a + (at (i + 1) - a) * t;
    }
};

inline float Ring::read (double p) const noexcept { return readCubic (data.data(), mask, p); }

// Two read taps drifting through windows half a window apart, each faded by sin^2 over its window.
struct DualReader
{
    float delayA = 0, delayB = 0;
    float lenA = 2000, lenB = 2000, baseLen = 2000;
    float jitter = 0;
    juce::Random rng;

    void setup (float windowLen, float jitterAmount, juce::int64 seed)
    {
        baseLen = lenA = lenB = windowLen;
        delayA = 0.0f;
        delayB = windowLen / 2.0f;
        jitter = jitterAmount;
        rng.setSeed (seed);
    }

    // Reads any power-of-two history (data, mask); pos is the absolute index of the output sample.
    float process (float const* data, int64_t mask, double pos, float ratio, float extraDelay) noexcept
    {
        auto const step = ratio - 1.0f;
        auto const a = advance (delayA, lenA, step, data, mask, pos, extraDelay);
        auto const b = advance (delayB, lenB, step, data, mask, pos, extraDelay);
        auto const pi = juce::MathConstants<float>::pi;
        auto const wA = std::pow (std::sin (pi * delayA / lenA), 2.0f);
        auto const wB = std::pow (std::sin (pi * delayB / lenB), 2.0f);
        auto const s = wA + wB;
        if (s <= 0.001f)
            return 0.0f;
        return (wA * a + wB * b) / std::max (s, 0.6f);
    }

private:
    float newLength() noexcept { return (1.0f + (2.0f * rng.nextFloat() - 1.0f) * jitter) * baseLen; }

    float advance (float& delay, float& len, float step, float const* data, int64_t mask, double pos, float extraDelay) noexcept
    {
        delay -= step;
        if (delay < 0.0f)
        {
            len = newLength();
            delay += len;
        }
        else if (delay >= len)
        {
            auto const l = newLength();
            delay = std::min (l - 1.0f, delay - len);
            len = l;
        }
        return readCubic (data, mask, pos - extraDelay - delay);
    }
};

struct Section
{
    enum Type { lowPass = 0, highPass, peak, lowShelf, highShelf };
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void set (double rate, int type, float freq, float q, float gainDb) noexcept
    {
        auto const f = freq < 10.0f ? 10.0f : std::min (freq, 0.45f * (float) rate);
        auto const w = 2.0 * juce::MathConstants<double>::pi * f / rate;
        auto const c = std::cos (w), s = std::sin (w);
        auto const alpha = s / (2.0 * q);
        auto const A = std::pow (10.0, gainDb / 40.0);
        auto const beta = 2.0 * std::sqrt (A) * alpha;
        double nb0 = 1, nb1 = 0, nb2 = 0, na0 = 1, na1 = 0, na2 = 0;
        switch (type)
        {
            case lowPass: nb0 = (1 - c) / 2; nb1 = 1 - c; nb2 = (1 - c) / 2; na0 = 1 + alpha; na1 = -2 * c; na2 = 1 - alpha; break;
            case highPass: nb0 = (1 + c) / 2; nb1 = -(1 + c); nb2 = (1 + c) / 2; na0 = 1 + alpha; na1 = -2 * c; na2 = 1 - alpha; break;
            case peak: nb0 = 1 + alpha * A; nb1 = -2 * c; nb2 = 1 - alpha * A; na0 = 1 + alpha / A; na1 = -2 * c; na2 = 1 - alpha / A; break;
            case lowShelf:
                nb0 = A * ((A + 1) - (A - 1) * c + beta); nb1 = 2 * A * ((A - 1) - (A + 1) * c); nb2 = A * ((A + 1) - (A - 1) * c - beta);
                na0 = (A + 1) + (A - 1) * c + beta; na1 = -2 * ((A - 1) + (A + 1) * c); na2 = (A + 1) + (A - 1) * c - beta;
                break;
            case highShelf:
                nb0 = A * ((A + 1) + (A - 1) * c + beta); nb1 = -2 * A * ((A - 1) + (A + 1) * c); nb2 = A * ((A + 1) + (A - 1) * c - beta);
                na0 = (A + 1) - (A - 1) * c + beta; na1 = 2 * ((A - 1) - (A + 1) * c); na2 = (A + 1) - (A - 1) * c - beta;
                break;
            default: break;
        }
        b0 = (float) (nb0 / na0); b1 = (float) (nb1 / na0); b2 = (float) (nb2 / na0);
        a1 = (float) (na1 / na0); a2 = (float) (na2 / na0);
    }
    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
    float process (float x) noexcept
    {
        auto const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// One-pole low-pass with coefficient 1 - exp(-2 pi fc / rate), fc capped at 0.49 rate.
inline float onePoleCoeff (double rate, double fc) noexcept
{
    return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * std::min (0.49 * rate, fc) / rate));
}
} // namespace tvr::dsp::local
