/*
 * Prepares and clears the band input, and folds each chunk to mono while updating the peak meter
 * and the signal hold that carriesSignal reads; prepare sizes the buffer and hands the chroma's
 * hop to the chord recogniser before resetting.
 */
#include "BandInput.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void BandInput::prepare (double sampleRate, int maxChunk)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    peakFall = (float) std::pow (0.1, 1.0 / (0.3 * rate));
    mono.assign ((size_t) std::max (1, maxChunk), 0.0f);
    chroma.prepare (rate);
    // The chord recogniser takes the chroma's hop time, so chroma must be prepared first.
    chords.prepare (chroma.hopSeconds());
    reset();
}

void BandInput::reset() noexcept
{
    chroma.reset();
    chords.reset();
    heldSecs = 0.0f;
    peak = 0.0f;
    std::fill (mono.begin(), mono.end(), 0.0f);
}

void BandInput::foldAndMeasure (float const* const* ch, int numCh, int n) noexcept
{
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Only the first two channels are averaged; any further channels are ignored.
        auto const x = numCh >= 2 ? (ch[0][i] + ch[1][i]) * 0.5f : ch[0][i];
        mono[(size_t) i] = x;
        energy += (double) x * x;
        peak = std::max (std::abs (x), peak * peakFall);
    }
    peak = std::min (peak, 1.0f);
    auto const rms = (float) std::sqrt (energy / n);
    if (rms >= signalRms)
        heldSecs = holdSeconds;
    else
        heldSecs = std::max (0.0f, heldSecs - (float) (n / rate));
}
} // namespace tvr::dsp
