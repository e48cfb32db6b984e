#include "Fft.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
}

void Fft::prepare (int order)
{
    order = std::clamp (order, 1, 20);
    n = 1 << order;
    twRe.clear();
    twIm.clear();
    // Twiddles in double, rounded once: the tables then carry no accumulated error.
    for (int len = n; len >= 4; len /= 4)
        for (int k = 1; k <= 3; ++k)
            for (int p = 0; p < len / 4; ++p)
            {
                auto const a = -twoPi * (double) (k * p) / (double) len;
                twRe.push_back ((float) std::cos (a));
                twIm.push_back ((float) std::sin (a));
            }
    scratchRe.assign ((size_t) n, 0.0f);
    scratchIm.assign ((size_t) n, 0.0f);
}

void Fft::forward (float* re, float* im) noexcept
{
    if (n < 2)
        return;
    float* xr = re;
    float* xi = im;
    float* yr = scratchRe.data();
    float* yi = scratchIm.data();
    auto const* tr = twRe.data();
    auto const* ti = twIm.data();

    int len = n, s = 1;
    for (; len >= 4; len /= 4, s *= 4)
    {
        auto const q4 = len / 4;
        auto const* w1r = tr;
        auto const* w1i = ti;
        auto const* w2r = tr + q4;
        auto const* w2i = ti + q4;
        auto const* w3r = tr + 2 * q4;
        auto const* w3i = ti + 2 * q4;
        tr += 3 * q4;
        ti += 3 * q4;

        // One radix-4 butterfly of Stockham's decimation in frequency (a, b, c, d a quarter of
        // the stage apart, the results written next to each other, rotated by w^0 .. w^3p).
        auto const butterfly = [&] (int p, int q, float c1r, float c1i, float c2r, float c2i, float c3r, float c3i)
        {
            auto const ia = q + s * p, ib = ia + s * q4, ic = ib + s * q4, id = ic + s * q4;
            auto const ar = xr[ia], ai = xi[ia], br = xr[ib], bi = xi[ib];
            auto const cr = xr[ic], ci = xi[ic], dr = xr[id], di = xi[id];
            auto const apcR = ar + cr, apcI = ai + ci, amcR = ar - cr, amcI = ai - ci;
            auto const bpdR = br + dr, bpdI = bi + di, bmdR = br - dr, bmdI = bi - di;
            // amc - i (b - d) and amc + i (b - d)
            auto const uR = amcR + bmdI, uI = amcI - bmdR;
            auto const vR = amcR - bmdI, vI = amcI + bmdR;
            auto const sR = apcR - bpdR, sI = apcI - bpdI;
            auto const o = q + s * 4 * p;
            yr[o] = apcR + bpdR;
            yi[o] = apcI + bpdI;
            yr[o + s] = uR * c1r - uI * c1i;
            yi[o + s] = uR * c1i + uI * c1r;
            yr[o + 2 * s] = sR * c2r - sI * c2i;
            yi[o + 2 * s] = sR * c2i + sI * c2r;
            yr[o + 3 * s] = vR * c3r - vI * c3i;
            yi[o + 3 * s] = vR * c3i + vI * c3r;
        };

        if (s == 1)
        {
            for (int p = 0; p < q4; ++p)
                butterfly (p, 0, w1r[p], w1i[p], w2r[p], w2i[p], w3r[p], w3i[p]);
        }
        else
        {
            for (int p = 0; p < q4; ++p)
            {
                auto const c1r = w1r[p], c1i = w1i[p], c2r = w2r[p], c2i = w2i[p], c3r = w3r[p], c3i = w3i[p];
                for (int q = 0; q < s; ++q)
                    butterfly (p, q, c1r, c1i, c2r, c2i, c3r, c3i);
            }
        }
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    if (len == 2)
    {
        for (int q = 0; q < s; ++q)
        {
            auto const ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
            yr[q] = ar + br;
            yi[q] = ai + bi;
            yr[q + s] = ar - br;
            yi[q + s] = ai - bi;
        }
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    if (xr != re)
    {
        std::copy_n (xr, n, re);
        std::copy_n (xi, n, im);
    }
}

void RealFft::prepare (int order)
{
    order = std::clamp (order, 2, 21);
    half.prepare (order - 1);
    auto const m = half.size();
    zRe.assign ((size_t) m, 0.0f);
    zIm.assign ((size_t) m, 0.0f);
    wRe.resize ((size_t) m + 1);
    wIm.resize ((size_t) m + 1);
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
