#pragma once

#include <array>

namespace tvr::dsp
{
// Eight-section polyphase IIR Hilbert transformer: two chains of four second-order allpasses in z^-2
// whose outputs stay about 90 degrees apart over most of the audio band. Feeds the frequency shifters.
class HilbertPair
{
public:
    void reset() noexcept;
    // re[i] and im[i] form the analytic signal of x[i] (re lags one sample to line the chains up).
    void process (float const* x, float* re, float* im, int n) noexcept;

private:
    struct Section
    {
        float a = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float tick (float x) noexcept
        {
            auto const y = a * (x + y2) - x2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // state
    std::array<Section, 4> chainA { { { 0.4794009f }, { 0.8762185f }, { 0.97659755f }, { 0.9974992f } } };
    std::array<Section, 4> chainB { { { 0.1617585f }, { 0.7330289f }, { 0.94534963f }, { 0.99059916f } } };
    float delayedA = 0.0f;
};
} // namespace tvr::dsp
