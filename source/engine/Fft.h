#pragma once

#include <vector>

namespace tvr::dsp
{
// Complex FFT of 2^order points on split real and imaginary arrays: Stockham's autosort
// formulation (no bit-reversal pass), radix-4 stages and one radix-2 stage when the order is odd.
// The innermost loops run over contiguous samples with one twiddle per loop, so the compiler
// vectorises them; twiddles are tabled in prepare. No locks, no allocation after prepare, and any
// number of instances may run at once.
class Fft
{
public:
    // Sizes the twiddle tables and the scratch arrays for 2^order points (allocates).
    void prepare (int order);
    void reset() noexcept {}

    int size() const noexcept { return n; }

    // In place, unscaled: X[k] = sum_j x[j] exp (-2 pi i j k / n).
    void forward (float* re, float* im) noexcept;
    // In place, unscaled: x[j] = sum_k X[k] exp (+2 pi i j k / n). (A forward transform with the
    // real and imaginary parts trading places.)
    void inverse (float* re, float* im) noexcept { forward (im, re); }

private:
    // coefficients: per radix-4 stage, w^p, w^2p and w^3p for p < stage length / 4
    std::vector<float> twRe, twIm;
    int n = 0;
    // state: the other half of each ping-pong pass
    std::vector<float> scratchRe, scratchIm;
};

// Spectrum of a real frame of 2^order samples through a complex FFT of half the length: even
// samples as the real part, odd ones as the imaginary part, untangled afterwards. Only the bins
// asked for are untangled.
class RealFft
{
public:
    // Allocates for 2^order real samples (order >= 2).
    void prepare (int order);
    void reset() noexcept {}

    int size() const noexcept { return 2 * half.size(); }

    // Bins 0 .. numBins - 1 (at most size / 2 + 1) of x, unscaled, as real and imaginary parts.
    void forward (float const* x, float* re, float* im, int numBins) noexcept;

private:
    // coefficients: exp (-2 pi i k / size) for k <= size / 2
    std::vector<float> wRe, wIm;
    Fft half;
    // state
    std::vector<float> zRe, zIm;
};
} // namespace tvr::dsp
