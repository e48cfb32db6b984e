#pragma once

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

    // coefficients, normalised by a0
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    // state: previous inputs and outputs
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
} // namespace tvr::dsp
