#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tvr::dsp
{
// A power-of-two ring of past mono samples addressed by absolute sample index. The writer counts
// every sample it ever appended, so readers can hold 64-bit positions that never wrap.
class History
{
public:
    History() { prepare (64); }

    // Sizes the ring to the smallest power of two not below minSlots and clears it.
    void prepare (int minSlots);
    // The lead history: at least one second at this rate, never under 64 slots.
    void prepareForRate (double sampleRate) { prepare (std::max (64, (int) sampleRate)); }
    // Zeroes the ring and restarts the write position.
    void reset();

    void append (float const* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            data[(size_t) ((writePos + i) & mask)] = x[i];
        writePos += n;
    }
    void push (float x) noexcept { data[(size_t) (writePos++ & mask)] = x; }

    float at (int64_t k) const noexcept { return data[(size_t) (k & mask)]; }

    // Catmull-Rom cubic through the four samples around p; p is an absolute position. A position
    // that is not a number, or beyond what a 64-bit index holds, reads silence rather than
    // overflowing the conversion.
    float read (double p) const noexcept
    {
        if (! (p > -4.0e18 && p < 4.0e18))
            return 0.0f;
        // Floor by truncation and correction: std::floor is a long sequence on baseline x86-64.
        auto i = (int64_t) p;
        if ((double) i > p)
            --i;
        auto const t = (float) (p - (double) i);
        return interpolate (i, t);
    }

    // The cubic between slots i and i + 1 at fraction t.
    float interpolate (int64_t i, float t) const noexcept { return cubic (at (i - 1), at (i), at (i + 1), at (i + 2), t); }

    // Catmull-Rom through a, b, c, d at fraction t between b and c.
    static float cubic (float a, float b, float c, float d, float t) noexcept
    {
        auto const c1 = 0.5f * (c - a);
        auto const c2 = a - 2.5f * b + 2.0f * c - 0.5f * d;
        auto const c3 = 0.5f * (d - a) + 1.5f * (b - c);
        return ((c3 * t + c2) * t + c1) * t + b;
    }

    std::vector<float> data;
    int size = 0;
    int64_t mask = 0;
    int64_t writePos = 0;
};
} // namespace tvr::dsp
