/*
 * Computes complex FFTs by Stockham passes that ping-pong between the caller's arrays and two
 * scratch arrays, and real-input spectra on top of a half-size complex FFT. Fft::prepare fills one
 * flat twiddle table, stage after stage, and forward walks it in the same order, so prepare must
 * run before either transform. RealFft packs the even and odd samples into one complex frame and
 * transforms it with its inner Fft. It then untangles only the requested bins, using its own
 * twiddle table.
 */
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvr::dsp
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
}

void Fft::prepare (int order)
{
    // Orders outside 1..20 are clamped, so n runs from 2 to 2^20.
    order = std::clamp (order, 1, 20);
    n = 1 << order;
    twRe.clear();
    twIm.clear();
    // Twiddles in double, rounded once: the tables then carry no accumulated error.
    for (int len = n; len >= 4; len /= 4)
        for (int k = 1; k <= 3; ++k)
            for (int p = 0; p < len / 4; ++p)
            {
                // Each stage of length len stores three blocks of len / 4 entries: w^p, w^2p and
                // w^3p with w = exp (-2 pi i / len). For n = 8 that is one stage of 6 entries, and
                // forward steps through the table 3 * len / 4 entries at a time.
                auto const a = -twoPi * (double) (k * p) / (double) len;
                twRe.push_back ((float) std::cos (a));
                twIm.push_back ((float) std::sin (a));
            }
    scratchRe.assign ((size_t) n, 0.0f);
    scratchIm.assign ((size_t) n, 0.0f);
}

namespace
{
using Vec = float __attribute__ ((vector_size (16))); // four lanes of an SSE register

inline Vec load (float const* p) noexcept
{
    Vec v;
    // memcpy reads the four floats from any address, aligned or not, without breaking the aliasing
    // rules.
    std::memcpy (&v, p, sizeof (Vec));
    return v;
}

inline void store (float* p, Vec v) noexcept { std::memcpy (p, &v, sizeof (Vec)); }

// One radix-4 stage of Stockham's decimation in frequency: for each p, the butterflies of the
// four inputs a quarter of the stage apart (q running over the stride s, four at a time), written
// next to each other and rotated by w^0, w^p, w^2p, w^3p. Strides past the first stage are
// multiples of four.
void radix4Stage (float const* xr, float const* xi, float* yr, float* yi, int s, int q4, float const* w1r,
                  float const* w1i, float const* w2r, float const* w2i, float const* w3r, float const* w3i) noexcept
{
    // quarter is always n / 4, since stride times stage length is n. The q loop steps by 4 with no
    // remainder because s is a power of four.
    auto const quarter = s * q4;
    for (int p = 0; p < q4; ++p)
    {
        auto const c1r = w1r[p], c1i = w1i[p], c2r = w2r[p], c2i = w2i[p], c3r = w3r[p], c3i = w3i[p];
        auto const* ar = xr + s * p;
        auto const* ai = xi + s * p;
        auto* y0r = yr + 4 * s * p;
        auto* y0i = yi + 4 * s * p;
        for (int q = 0; q < s; q += 4)
        {
            auto const a0 = load (ar + q), a1 = load (ai + q);
            auto const b0 = load (ar + q + quarter), b1 = load (ai + q + quarter);
            auto const c0 = load (ar + q + 2 * quarter), c1 = load (ai + q + 2 * quarter);
            auto const d0 = load (ar + q + 3 * quarter), d1 = load (ai + q + 3 * quarter);
            auto const apcR = a0 + c0, apcI = a1 + c1, amcR = a0 - c0, amcI = a1 - c1;
            auto const bpdR = b0 + d0, bpdI = b1 + d1, bmdR = b0 - d0, bmdI = b1 - d1;
            // amc - i (b - d) and amc + i (b - d)
            auto const uR = amcR + bmdI, uI = amcI - bmdR;
            auto const vR = amcR - bmdI, vI = amcI + bmdR;
            auto const sR = apcR - bpdR, sI = apcI - bpdI;
            // Output 0 needs no twiddle; outputs 1 to 3 are complex products with w^p, w^2p and
            // w^3p.
            store (y0r + q, apcR + bpdR);
            store (y0i + q, apcI + bpdI);
            store (y0r + q + s, uR * c1r - uI * c1i);
            store (y0i + q + s, uR * c1i + uI * c1r);
            store (y0r + q + 2 * s, sR * c2r - sI * c2i);
            store (y0i + q + 2 * s, sR * c2i + sI * c2r);
            store (y0r + q + 3 * s, vR * c3r - vI * c3i);
            store (y0i + q + 3 * s, vR * c3i + vI * c3r);
        }
    }
}

// The first stage (stride 1): the p loop carries the twiddles and runs over contiguous inputs.
void firstRadix4Stage (float const* __restrict xr, float const* __restrict xi, float* __restrict yr, float* __restrict yi,
                       int q4, float const* w1r, float const* w1i, float const* w2r, float const* w2i,
                       float const* w3r, float const* w3i) noexcept
{
    // With a stride of 1 the q loop would hold one sample, too few for four lanes, so this version
    // loops over p and reads the twiddles per p.
    for (int p = 0; p < q4; ++p)
    {
        auto const a0 = xr[p], a1 = xi[p];
        auto const b0 = xr[p + q4], b1 = xi[p + q4];
        auto const c0 = xr[p + 2 * q4], c1 = xi[p + 2 * q4];
        auto const d0 = xr[p + 3 * q4], d1 = xi[p + 3 * q4];
        auto const apcR = a0 + c0, apcI = a1 + c1, amcR = a0 - c0, amcI = a1 - c1;
        auto const bpdR = b0 + d0, bpdI = b1 + d1, bmdR = b0 - d0, bmdI = b1 - d1;
        auto const uR = amcR + bmdI, uI = amcI - bmdR;
        auto const vR = amcR - bmdI, vI = amcI + bmdR;
        auto const sR = apcR - bpdR, sI = apcI - bpdI;
        yr[4 * p] = apcR + bpdR;
        yi[4 * p] = apcI + bpdI;
        yr[4 * p + 1] = uR * w1r[p] - uI * w1i[p];
        yi[4 * p + 1] = uR * w1i[p] + uI * w1r[p];
        yr[4 * p + 2] = sR * w2r[p] - sI * w2i[p];
        yi[4 * p + 2] = sR * w2i[p] + sI * w2r[p];
        yr[4 * p + 3] = vR * w3r[p] - vI * w3i[p];
        yi[4 * p + 3] = vR * w3i[p] + vI * w3r[p];
    }
}

void radix2Stage (float const* __restrict xr, float const* __restrict xi, float* __restrict yr, float* __restrict yi, int s) noexcept
{
    // Only the last pass can be radix 2, and its stage length 2 has the single twiddle w^0 = 1, so
    // no multiplies are needed.
    for (int q = 0; q < s; ++q)
    {
        auto const ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + s] = ar - br;
        yi[q + s] = ai - bi;
    }
}
} // namespace

void Fft::forward (float* re, float* im) noexcept
{
    // An unprepared transform (n of 0) returns without touching the data.
    if (n < 2)
        return;
    float* xr = re;
    float* xi = im;
    float* yr = scratchRe.data();
    float* yi = scratchIm.data();
    auto const* tr = twRe.data();
    auto const* ti = twIm.data();

    int len = n, s = 1;
    // Each pass quarters the stage length and quadruples the stride. Order 3 (n = 8) runs one
    // radix-4 pass (len 8, s 1) and leaves len 2 with s 4 for the radix-2 pass.
    for (; len >= 4; len /= 4, s *= 4)
    {
        auto const q4 = len / 4;
        if (s == 1)
            firstRadix4Stage (xr, xi, yr, yi, q4, tr, ti, tr + q4, ti + q4, tr + 2 * q4, ti + 2 * q4);
        else
            radix4Stage (xr, xi, yr, yi, s, q4, tr, ti, tr + q4, ti + q4, tr + 2 * q4, ti + 2 * q4);
        tr += 3 * q4;
        ti += 3 * q4;
        // After the swap, xr and xi point at the latest pass's output, and yr and yi at the array
        // free for the next pass.
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    if (len == 2)
    {
        radix2Stage (xr, xi, yr, yi, s);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    // An odd number of passes leaves the result in scratch. n = 4 takes one pass and is copied
    // back; n = 16 takes two and is not.
    if (xr != re)
    {
        std::copy_n (xr, n, re);
        std::copy_n (xi, n, im);
    }
}

void RealFft::prepare (int order)
{
    // The real length 2^order is clamped to 4 .. 2^21, so the inner complex FFT has 2 .. 2^20
    // points, the range Fft::prepare accepts.
    order = std::clamp (order, 2, 21);
    half.prepare (order - 1);
    auto const m = half.size();
    zRe.assign ((size_t) m, 0.0f);
    zIm.assign ((size_t) m, 0.0f);
    wRe.resize ((size_t) m + 1);
    wIm.resize ((size_t) m + 1);
    // The m + 1 twiddles exp (-2 pi i k / 2m), for k = 0 .. m, cover every bin forward can
    // untangle; the last one is -1.
    for (int k = 0; k <= m; ++k)
    {
        auto const a = -twoPi * (double) k / (double) (2 * m);
        wRe[(size_t) k] = (float) std::cos (a);
        wIm[(size_t) k] = (float) std::sin (a);
    }
}

void RealFft::forward (float const* x, float* re, float* im, int numBins) noexcept
{
    auto const m = half.size();
    auto* zr = zRe.data();
    auto* zi = zIm.data();
    // x must hold 2m samples, and re and im must hold numBins values each.
    for (int j = 0; j < m; ++j)
    {
        zr[j] = x[2 * j];
        zi[j] = x[2 * j + 1];
    }
    half.forward (zr, zi);

    // With Z the transform of even + i odd: E = (Z[k] + conj Z[m-k]) / 2, O = (Z[k] - conj Z[m-k]) / 2i,
    // X[k] = E + w^k O.
    numBins = std::clamp (numBins, 0, m + 1);
    for (int k = 0; k < numBins; ++k)
    {
        // Z repeats every m points, so bin m reads Z[0], and the mirror index m - k becomes 0 when
        // k is 0. For k = 0 this gives E = Re Z[0] and O = Im Z[0], so X[0] is the sum of all
        // samples. For k = m the twiddle -1 gives Re Z[0] - Im Z[0].
        auto const a = k == m ? 0 : k, b = k == 0 ? 0 : m - k;
        auto const pr = zr[a], pi = zi[a], cr = zr[b], ci = -zi[b];
        auto const er = 0.5f * (pr + cr), ei = 0.5f * (pi + ci);
        // (p - c) / 2i = (pi - ci) / 2 - i (pr - cr) / 2
        auto const orr = 0.5f * (pi - ci), oi = -0.5f * (pr - cr);
        auto const wr = wRe[(size_t) k], wi = wIm[(size_t) k];
        re[k] = er + (orr * wr - oi * wi);
        im[k] = ei + (orr * wi + oi * wr);
    }
}
} // namespace tvr::dsp
