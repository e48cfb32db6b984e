#include "voice/Psola.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
namespace
{
int grainFor (double rate) noexcept { return (int) std::lround (0.03 * rate); }

int ringFor (int maxGrain) noexcept
{
    int n = 1;
    while (n < 4 * maxGrain + 64)
        n <<= 1;
    return n;
}
} // namespace

size_t Psola::memoryFor (double rate) noexcept
{
    auto const grain = grainFor (rate);
    return (size_t) ringFor (grain) + (size_t) (2 * grain + 3);
}

void Psola::prepare (double rate, float* memory) noexcept
{
    sampleRate = rate;
    maxGrain = grainFor (rate);
    bufSize = ringFor (maxGrain);
    accum = memory;
    window = memory + bufSize;
    std::fill_n (window, 2 * maxGrain + 3, 0.0f);
    windowLength = -1.0f;
    reset();
}

void Psola::reset() noexcept
{
    if (accum != nullptr)
        std::fill_n (accum, bufSize, 0.0f);
    nextMark = lastPeak = -1.0;
}

// Pitch marks on the lead: grains are centred on the period's main pulse, found as its largest
// sample. Following a lattice (a peak within four periods) the grain snaps to the largest sample
// within a quarter period of the lattice point, so two similar pulses in one period cannot make
// it jump back and forth. The rest of the period is watched too: a sample clearly larger than
// that (by more than a sixth) moves the lattice onto it. That is how a lattice seeded on a
// secondary pulse, during an attack or with the first voiced grain, finds the main pulse within
// a grain or two; left there, every grain would sit between two pulses and, shifted, the voice
// would be heard an octave up. With no lattice the whole period is searched. Only candidates
// whose grain lies wholly in the past count; the earliest of equal samples wins.
long long Psola::analysisPeak (History const& h, long long pos, double centre, float P, int span) const noexcept
{
    auto const following = lastPeak > 0.0 && std::abs (centre - lastPeak) < 4.0 * (double) P;
    if (following)
        centre = std::round ((centre - lastPeak) / (double) P) * (double) P + lastPeak;

    auto const k0 = (long long) std::llround (centre);
    auto const nearRadius = std::max (1, (int) (0.25f * P));
    auto const wholeRadius = std::max (1, (int) (0.5f * P));
    long long nearBest = -1, wholeBest = -1;
    float nearValue = 0.0f, wholeValue = 0.0f;
    for (long long k = k0 - wholeRadius; k <= k0 + wholeRadius; ++k)
    {
        if (k + span >= pos)
            break; // later candidates reach even further
        auto const v = h.at (k);
        if (wholeBest < 0 || v > wholeValue)
        {
            wholeBest = k;
            wholeValue = v;
        }
        if (std::abs (k - k0) <= nearRadius && (nearBest < 0 || v > nearValue))
        {
            nearBest = k;
            nearValue = v;
        }
    }

    if (wholeBest < 0)
        return k0;
    if (! following || nearBest < 0)
        return wholeBest;
    return wholeValue > nearValue + clearlyLarger * std::abs (nearValue) ? wholeBest : nearBest;
}

float Psola::process (History const& h, long long pos, float ratio, float period, float formant) noexcept
{
    if (accum == nullptr)
        return 0.0f;

    auto const ringMask = (long long) bufSize - 1;
    auto const p = (double) pos;
    if (nextMark < 0.0)
        nextMark = p;

    bool const voiced = period > 8.0f;
    float const P = voiced ? period : 0.008f * (float) sampleRate;
    float const F = std::clamp (formant, 0.6f, 1.7f);
    float const L = std::min ((float) maxGrain / (1.0f + F) - 4.0f, P);

    while (p >= nextMark - (double) L)
    {
        float const hop = voiced ? P / std::max (ratio, 0.25f) : P;
        int const half = (int) L;
        int const span = (int) (F * L);
        float const gain = voiced ? std::min (hop / L, 1.0f) : 1.0f;

        // The analysis point trails the synthesis mark by maxGrain samples.
        double centre = nextMark - (double) maxGrain;

        if (voiced)
            centre = lastPeak = (double) analysisPeak (h, pos, centre, P, span);

        auto const D = (long long) std::llround (nextMark);
        // The Hann window is tabled while the grain length holds (a steady pitch keeps it for
        // several grains): the same values, a cosine per grain sample fewer.
        // half < maxGrain, so the table (2 maxGrain + 3 long) always holds the grain.
        if (L != windowLength)
        {
            windowLength = L;
            float const piOverL = 3.14159265358979f / L;
            for (int j = -half; j <= half; ++j)
                window[(size_t) (j + half)] = 0.5f + 0.5f * std::cos (piOverL * (float) j);
        }
        auto const* w = window + half;
        auto const first = (int) std::max ((long long) -half, pos - D);
        // On whole samples (formant 1, a grain centred on a peak) the cubic read is the sample.
        auto const whole = (long long) centre;
        if (F == 1.0f && (double) whole == centre)
            for (int j = first; j <= half; ++j)
                accum[(size_t) ((D + j) & ringMask)] += h.at (whole + j) * w[j] * gain;
        else
            for (int j = first; j <= half; ++j)
                accum[(size_t) ((D + j) & ringMask)] += h.read (centre + (double) j * (double) F) * w[j] * gain;

        nextMark += (double) hop;
    }

    auto& slot = accum[(size_t) (pos & ringMask)];
    auto const y = slot;
    slot = 0.0f;
    return y;
}
} // namespace tvr::dsp
