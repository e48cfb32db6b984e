#pragma once

namespace tvr::dsp
{
// First-order DC blocker, one pole-zero pair: y = x - x1 + R y1, a zero at DC and a pole at R just
// inside it (the classic leaky differentiator). R = exp (-2 pi corner / rate) puts the -3 dB point
// at `corner`; a corner of 0 passes the signal through (to float rounding).
struct DcBlocker
{
    // The voice bus's: within 0.07 dB of flat from 40 Hz up, and an offset decays with a time
    // constant of 32 ms.
    static constexpr float defaultCorner = 5.0f;

    void prepare (double sampleRate, float cornerHz = defaultCorner) noexcept;
    void reset() noexcept { x1 = y1 = 0.0f; }

    float process (float x) noexcept
    {
        auto const y = x - x1 + R * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void process (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = process (x[i]);
    }

    // coefficients
    float R = 1.0f;
    // state
    float x1 = 0.0f, y1 = 0.0f;
};
} // namespace tvr::dsp
