#include "../processor/TavrinProcessor.h"

// The signal path of one chunk (at most 512 samples). Until the harmony engine is in place the
// lead passes through unchanged.
void TavrinProcessor::processChunk (float const* const* in, float* const* out, int numIn, int numOut, int n)
{
    for (int i = 0; i < n; ++i)
    {
        auto const l = in[0][i];
        auto const r = numIn >= 2 ? in[1][i] : l;
        out[0][i] = l;
        if (numOut >= 2)
            out[1][i] = r;
    }
}
