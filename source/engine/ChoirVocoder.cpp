#include "ChoirVocoder.h"
#include "voice/FastMath.h"
#include "voice/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tvr::dsp
{
namespace
{

using Vec = dsp::Vec4;
using VecI = dsp::Vec4i;

inline void accumulate (float* p, Vec v) noexcept
{
    Vec a;
    std::memcpy (&a, p, sizeof (Vec));
    a += v;
    std::memcpy (p, &a, sizeof (Vec));
}
} // namespace

SpectralChoir::SpectralChoir()
{
    prepare (44100.0);
}

void SpectralChoir::prepare (double sampleRate)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    window.resize (frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * tvr::dsp::piDouble * i / frameSize));
    input.assign (frameSize, 0.0f);
    outL.assign (2 * frameSize, 0.0f);
    outR.assign (2 * frameSize, 0.0f);
    analysis.prepare (order);
    synthesis.prepare (order);
    work.assign (frameSize, 0.0f);
    specRe.assign (numBins, 0.0f);
    specIm.assign (numBins, 0.0f);
    stereoRe.assign (frameSize, 0.0f);
    stereoIm.assign (frameSize, 0.0f);
    magnitude.assign (numBins, 0.0f);
    frequency.assign (numBins, 0.0f);
    lastPhase.assign (numBins, 0.0f);
    for (auto& v : voicePhase)
        v.assign (numBins, 0.0f);

    // Whatever the FFT's own scaling, a forward and inverse pass must have unit gain; the 1.5 is
    // the sum of squared periodic Hann windows at a quarter-frame hop.
    for (auto* v : { &binMag, &binPhase, &leftRe, &leftIm, &rightRe, &rightIm })
        v->assign (numBins, 0.0f);
    std::fill (work.begin(), work.end(), 0.0f);
    work[0] = 1.0f;
    analysis.forward (work.data(), specRe.data(), specIm.data(), numBins);
    std::copy (specRe.begin(), specRe.end(), leftRe.begin());
    std::copy (specIm.begin(), specIm.end(), leftIm.begin());
    inverseStereo();
    auto const x0 = stereoRe[0];
    ioGain = std::abs (x0) <= 1e-9f ? 1.0f : 1.0f / x0;
    olaGain = ioGain / 1.5f;

    shelfL.set (sr, Biquad::highShelf, std::min (0.45f * (float) sr, 5500.0f), 0.7f, 6.5f);
    shelfR = shelfL;
    reset();
}

void SpectralChoir::reset() noexcept
{
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (outL.begin(), outL.end(), 0.0f);
    std::fill (outR.begin(), outR.end(), 0.0f);
    std::fill (lastPhase.begin(), lastPhase.end(), 0.0f);
    for (auto& v : voicePhase)
        std::fill (v.begin(), v.end(), 0.0f);
    written = readPos = 0;
    hopCount = 0;
    // Otherwise the shelves would replay the last sample heard before an engine change as a click.
    shelfL.reset();
    shelfR.reset();
}

void SpectralChoir::setVoice (int k, float r, float level, float pan) noexcept
{
    if (k < 0 || k >= numVoices)
        return;
    auto const theta = pan < -1.0f ? 0.0f : (std::min (pan, 1.0f) + 1.0f) * pi / 4.0f;
    ratio[(size_t) k] = r;
    gainL[(size_t) k] = level * std::cos (theta);
    gainR[(size_t) k] = level * std::sin (theta);
}

float SpectralChoir::meterLevel (int k, float leadMeter) const noexcept
{
    if (k < 0 || k >= numVoices)
        return 0.0f;
    return (gainL[(size_t) k] + gainR[(size_t) k]) * 0.7f * leadMeter;
}

void SpectralChoir::process (float const* lead, float* busL, float* busR, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        input[(size_t) (written & (frameSize - 1))] = lead[j];
        ++written;
        auto const due = hopCount >= hop - 1;
        ++hopCount;
        if (due)
        {
            hopCount = 0;
            runHop();
        }
        auto const idx = (size_t) (readPos & (2 * frameSize - 1));
        auto const l = outL[idx], r = outR[idx];
        outL[idx] = outR[idx] = 0.0f;
        ++readPos;
        busL[j] += shelfL.process (l);
        busR[j] += shelfR.process (r);
    }
}

void SpectralChoir::runHop() noexcept
{
    for (int i = 0; i < frameSize; ++i)
        work[(size_t) i] = input[(size_t) ((written - frameSize + i) & (frameSize - 1))] * window[(size_t) i];
    analysis.forward (work.data(), specRe.data(), specIm.data(), numBins);

    // Phase vocoder analysis: the true frequency of each bin from its phase advance over one hop.
    float maxMag = 0.0f;
    auto const expected = pi / 2.0f; // 2 pi * hop / frameSize per bin index
    for (int k = 0; k < numBins; ++k)
    {
        auto const re = specRe[(size_t) k], im = specIm[(size_t) k];
        auto const m = std::sqrt (re * re + im * im);
        auto const ph = std::atan2 (im, re);
        auto d = ph - lastPhase[(size_t) k] - (float) k * expected;
        lastPhase[(size_t) k] = ph;
        auto const turns = d * (1.0f / twoPi);
        d -= twoPi * (float) (int) (turns + (turns >= 0.0f ? 0.5f : -0.5f)); // nearest, halves away from zero
        magnitude[(size_t) k] = m;
        frequency[(size_t) k] = ((float) k * expected + d) / (float) hop;
        maxMag = std::max (maxMag, m);
    }
    auto const scatterBelow = 0.01f * maxMag;

    for (auto* a : { &leftRe, &leftIm, &rightRe, &rightIm })
        std::fill (a->begin(), a->end(), 0.0f);

    for (int v = 0; v < numVoices; ++v)
    {
        auto const gL = gainL[(size_t) v], gR = gainR[(size_t) v];
        if (gL + gR < 0.0001f)
            continue;
        auto const rt = std::clamp (ratio[(size_t) v], 0.25f, 4.0f);
        auto const advance = rt * (float) hop;
        auto& phases = voicePhase[(size_t) v];
        // First the running phases, then the breath (the generator, bin by bin), then sine,
        // cosine and the stereo sums four bins at a time. The bins from `end` on would read past
        // the top of the analysis: their source, b / ratio, reaches the last bin. The source
        // only grows with b, so the first of them is found by halving.
        int end = 1, beyond = numBins - 1;
        while (end < beyond)
        {
            auto const mid = (end + beyond) / 2;
            if ((int) ((float) mid / rt) >= numBins - 1)
                beyond = mid;
            else
                end = mid + 1;
        }
        for (int b = 1; b < end; ++b)
        {
            auto const s = (float) b / rt;
            auto const i = (int) s;
            auto const f = s - (float) i;
            auto const mag = magnitude[(size_t) i] + f * (magnitude[(size_t) i + 1] - magnitude[(size_t) i]);
            auto const fr = f < 0.5f ? frequency[(size_t) i] : frequency[(size_t) i + 1];
            auto phase = phases[(size_t) b] + fr * advance;
            if (std::abs (phase) > 10000.0f)
                phase -= twoPi * (float) (int) (phase * (1.0f / twoPi)); // fmod by 2 pi
            phases[(size_t) b] = phase;
            binMag[(size_t) b] = mag;
            binPhase[(size_t) b] = phase;
        }
        // Weak bins get random phases: the quiet part of the spectrum turns into breath.
        if (noise)
            for (int b = 1; b < end; ++b)
                if (binMag[(size_t) b] < scatterBelow)
                    binPhase[(size_t) b] += twoPi * rng.nextFloat();
        auto const* bm = binMag.data();
        auto const* bp = binPhase.data();
        auto* lre = leftRe.data();
        auto* lim = leftIm.data();
        auto* rre = rightRe.data();
        auto* rim = rightIm.data();
        int b = 1;
        for (; b + 4 <= end; b += 4)
        {
            Vec phase, mag, sinP, cosP;
            std::memcpy (&phase, bp + b, sizeof (Vec));
            std::memcpy (&mag, bm + b, sizeof (Vec));
            dsp::sinCos<Vec, VecI> (phase, sinP, cosP);
            auto const c = mag * cosP, sn = mag * sinP;
            accumulate (lre + b, gL * c);
            accumulate (lim + b, gL * sn);
            accumulate (rre + b, gR * c);
            accumulate (rim + b, gR * sn);
        }
        for (; b < end; ++b)
        {
            float sinP, cosP;
            dsp::sinCos<float, int> (bp[b], sinP, cosP);
            auto const c = bm[b] * cosP, sn = bm[b] * sinP;
            lre[b] += gL * c;
            lim[b] += gL * sn;
            rre[b] += gR * c;
            rim[b] += gR * sn;
        }
    }
    inverseStereo();

    for (int i = 0; i < frameSize; ++i)
    {
        auto const idx = (size_t) ((readPos + i) & (2 * frameSize - 1));
        auto const w = window[(size_t) i] * olaGain;
        outL[idx] += stereoRe[(size_t) i] * w;
        outR[idx] += stereoIm[(size_t) i] * w;
    }
}

// Two real signals from one complex inverse FFT: with Z = L + iR (each spectrum extended with
// its conjugate mirror), the real part of the result is the left signal and the imaginary the right.
void SpectralChoir::inverseStereo() noexcept
{
    auto const half = frameSize / 2;
    auto* zr = stereoRe.data();
    auto* zi = stereoIm.data();
    for (int k = 0; k <= half; ++k)
    {
        auto const lr = leftRe[(size_t) k], li = leftIm[(size_t) k];
        auto const rr = rightRe[(size_t) k], ri = rightIm[(size_t) k];
        // l + i r, and conj (l) + i conj (r) at the mirrored bin
        zr[k] = lr - ri;
        zi[k] = li + rr;
        if (k > 0 && k < half)
        {
            zr[frameSize - k] = lr + ri;
            zi[frameSize - k] = rr - li;
        }
    }
    synthesis.inverse (zr, zi);
}
} // namespace tvr::dsp
