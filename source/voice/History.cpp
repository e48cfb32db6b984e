/*
 * Sizes the sample ring to a power of two and clears it.
 */
#include "voice/History.h"

#include <algorithm>

namespace tvr::dsp
{
void History::prepare (int minSlots)
{
    int n = 1;
    while (n < minSlots)
        n <<= 1;
    size = n;
    // minSlots 100 gives n 128, mask 127.
    mask = (int64_t) n - 1;
    data.assign ((size_t) n, 0.0f);
    writePos = 0;
}

void History::reset()
{
    std::fill (data.begin(), data.end(), 0.0f);
    writePos = 0;
}
} // namespace tvr::dsp
