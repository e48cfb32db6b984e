#pragma once

#include <cstddef>

namespace tvr::dsp
{
// Second-order section in direct form I with the audio-EQ cookbook designs (RBJ).
struct Biquad
{
    enum Type { lowPass = 0, highPass = 1, peak = 2, lowShelf = 3, highShelf = 4 };

    // Designs the section; the running state is left alone so a redesign does not click.
    // Frequencies below 10 Hz design at 10 Hz and above 0.45 x rate at 0.45 x rate; an unknown
    // type gives the identity.
    void set (double sampleRate, int type, float freq, float q, float gainDb);
    void setIdentity() noexcept;
    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    float process (float x) noexcept
    {
        auto const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // The same over a buffer in place, the state held in registers for the loop.
    void process (float* x, int n) noexcept { cascade<1> ({ this }, x, n); }

    // Up to a few sections in series over a buffer in place, sample by sample in one loop: the
    // sections' recursions are independent within a sample, so they overlap instead of each
    // waiting on its own feedback in a loop of its own. The same arithmetic as process (float).
    template <size_t N>
    static void cascade (Biquad* const (&s)[N], float* x, int n) noexcept
    {
        float c0[N], c1[N], c2[N], d1[N], d2[N], xa[N], xb[N], ya[N], yb[N];
        for (size_t k = 0; k < N; ++k)
        {
            c0[k] = s[k]->b0; c1[k] = s[k]->b1; c2[k] = s[k]->b2; d1[k] = s[k]->a1; d2[k] = s[k]->a2;
            xa[k] = s[k]->x1; xb[k] = s[k]->x2; ya[k] = s[k]->y1; yb[k] = s[k]->y2;
        }
        for (int i = 0; i < n; ++i)
        {
            auto v = x[i];
            for (size_t k = 0; k < N; ++k)
            {
                auto const y = c0[k] * v + c1[k] * xa[k] + c2[k] * xb[k] - d1[k] * ya[k] - d2[k] * yb[k];
                xb[k] = xa[k];
                xa[k] = v;
                yb[k] = ya[k];
                ya[k] = y;
                v = y;
            }
            x[i] = v;
        }
        for (size_t k = 0; k < N; ++k)
        {
            s[k]->x1 = xa[k]; s[k]->x2 = xb[k]; s[k]->y1 = ya[k]; s[k]->y2 = yb[k];
        }
    }

    // coefficients, normalised by a0
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    // state: previous inputs and outputs
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
} // namespace tvr::dsp
