/*
 * Sends each sample through both allpass chains; chain A's output leaves one sample later as the
 * real part, and chain B's leaves at once as the imaginary part.
 */
#include "HilbertPair.h"

namespace tvr::dsp
{
void HilbertPair::reset() noexcept
{
    for (auto* chain : { &chainA, &chainB })
        for (auto& s : *chain)
            s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
    delayedA = 0.0f;
}

void HilbertPair::process (float const* x, float* re, float* im, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        auto a = x[i];
        auto b = x[i];
        for (auto& s : chainA)
            a = s.tick (a);
        for (auto& s : chainB)
            b = s.tick (b);
        // This is read before the update, so the first re after reset is 0.
        re[i] = delayedA;
        delayedA = a;
        im[i] = b;
    }
}
} // namespace tvr::dsp
