#pragma once

#include "voice/History.h"

#include <cstddef>

namespace tvr::dsp
{
// Pitch-synchronous overlap-add: Hann grains of about two pitch periods are cut around the peaks
// of the lead and laid down at synthesis marks spaced period / ratio apart. Reading each grain
// `formant` times faster moves the spectral envelope independently of the pitch.
struct Psola
{
    // Floats of memory prepare needs at this rate: the overlap-add ring and the grain window table.
    static size_t memoryFor (double rate) noexcept;
    // Lays the ring and the table out in memory (memoryFor (rate) floats, owned by the caller and
    // kept while this Psola runs) and clears them. It allocates nothing, so a voice can start a
    // Psola on the audio thread when its engine changes.
    void prepare (double rate, float* memory) noexcept;
    // Clears the ring and forgets the marks.
    void reset() noexcept;

    // pos: absolute history index of this output sample; period in samples (8 or less = unvoiced).
    float process (History const& h, long long pos, float ratio, float period, float formant) noexcept;

    // How much larger than the lattice's own peak another sample of the period must be to move
    // the lattice onto it.
    static constexpr float clearlyLarger = 1.0f / 6.0f;

    double sampleRate = 44100.0;
    int maxGrain = 1300;
    int bufSize = 8192;
    float* accum = nullptr;       // bufSize samples
    float* window = nullptr;      // Hann grain window for windowLength, j = -half .. half
    float windowLength = -1.0f;
    double nextMark = -1.0;
    double lastPeak = -1.0;

private:
    long long analysisPeak (History const& h, long long pos, double centre, float period, int span) const noexcept;
};
} // namespace tvr::dsp
