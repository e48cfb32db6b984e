#include "Chroma.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvr::dsp
{
Chroma::Chroma()
{
    prepare (44100.0);
}

void Chroma::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    input.assign (frameSize, 0.0f);
    fft.prepare (order);
    work.assign (frameSize, 0.0f);
    binRe.assign (numBins, 0.0f);
    binIm.assign (numBins, 0.0f);
    magnitude.assign (numBins, 0.0f);
    onset.assign (numBins, 0.0f);
    hold.assign (numBins, 0.0f);
    hann.resize (frameSize);
    for (int i = 0; i < frameSize; ++i)
        hann[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * i / (frameSize - 1)));

    // One entry per semitone; the weight favours the middle of the keyboard, where both melody
    // and accompaniment are clearest.
    entries.clear();
    entries.reserve (highestNote - lowestNote + 1);
    for (int m = lowestNote; m <= highestNote; ++m)
    {
        Entry e;
        e.note = m;
        e.pitchClass = m % 12;
        e.weight = (float) std::exp (-0.5 * std::pow ((m - 64) / 20.0, 2.0));
        entries.push_back (e);
    }
    auto const binOf = [this] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0) * frameSize / rate; };
    firstNoteBin = (float) binOf (lowestNote - 0.5);
    lastBin = std::clamp ((int) std::ceil (binOf (highestNote + 0.5)), 1, numBins - 2);
    values.assign (entries.size(), 0.0f);

    reset();
    fullChroma.fill (0.0f);
    bassChroma.fill (0.0f);
    frameRms = 0.0f;
}

void Chroma::reset() noexcept
{
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (hold.begin(), hold.end(), 0.0f);
    fill = 0;
}

bool Chroma::pushSample (float x) noexcept
{
    input[(size_t) fill++] = x;
    if (fill < frameSize)
        return false;

    analyse();
    // 75 % overlap: keep the newest 6144 samples for the next frame.
    std::memmove (input.data(), input.data() + hopSize, sizeof (float) * (frameSize - hopSize));
    fill = frameSize - hopSize;
    return true;
}

void Chroma::analyse() noexcept
{
    double energy = 0.0;
    for (int i = 0; i < frameSize; ++i)
    {
        auto const s = input[(size_t) i];
        energy += (double) s * s;
        work[(size_t) i] = s * hann[(size_t) i];
    }
    fft.forward (work.data(), binRe.data(), binIm.data(), lastBin + 2);

    // Onset weighting: a note that has just appeared counts more than one that has rung for a while,
    // so a sustained chord does not drown out the changes that carry the harmony. Bins above the
    // highest note's band are never read.
    for (int k = 0; k <= lastBin + 1; ++k)
    {
        // sqrt of the squares rather than std::hypot: no overflow is possible here, and hypot is slow.
        auto const re = binRe[(size_t) k], im = binIm[(size_t) k];
        auto const m = std::sqrt (re * re + im * im);
        magnitude[(size_t) k] = m;
        onset[(size_t) k] = 0.35f * m + 2.0f * std::max (m - hold[(size_t) k], 0.0f);
        hold[(size_t) k] = std::max (m, 0.86f * hold[(size_t) k]);
    }

    // Each spectral peak counts for one note only: its frequency, interpolated by a parabola
    // through the log magnitudes of the peak bin and its neighbours (close to exact for the Hann
    // window's main lobe), rounds to the nearest semitone. Reading every semitone's band of bins
    // instead lets a low note light its neighbours, since below about MIDI 60 a semitone is
    // narrower than the window's main lobe.
    auto const numEntries = (int) entries.size();
    std::fill (values.begin(), values.end(), 0.0f);
    auto const firstBin = std::max (1, (int) firstNoteBin);
    auto const semitonesPerLog = 12.0f / std::log (2.0f);
    for (int k = firstBin; k <= lastBin; ++k)
    {
        auto const b = magnitude[(size_t) k];
        auto const a = magnitude[(size_t) k - 1], c = magnitude[(size_t) k + 1];
        if (! (b > a && b >= c))
            continue;
        auto const la = std::log (a + 1.0e-20f), lb = std::log (b), lc = std::log (c + 1.0e-20f);
        auto const den = la - 2.0f * lb + lc;
        auto const delta = den < 0.0f ? std::clamp (0.5f * (la - lc) / den, -0.5f, 0.5f) : 0.0f;
        // Semitones above the lowest band's lower edge, which is half a semitone under its note.
        auto const above = semitonesPerLog * std::log (((float) k + delta) / firstNoteBin);
        auto const e = (int) above;
        if (above >= 0.0f && e < numEntries)
            values[(size_t) e] = std::max (values[(size_t) e], onset[(size_t) k]);
    }

    // Remove the 2nd..5th harmonics of each note from the notes they land on (+12, +19, +24, +28).
    static constexpr int offsets[4] = { 12, 19, 24, 28 };
    static constexpr float amounts[4] = { 0.5f, 0.42f, 0.3f, 0.22f };
    for (int e = 0; e < numEntries; ++e)
    {
        auto const v = values[(size_t) e];
        if (v <= 0.0f)
            continue;
        for (int h = 0; h < 4; ++h)
            if (e + offsets[h] < numEntries)
            {
                auto& t = values[(size_t) (e + offsets[h])];
                t = std::max (0.0f, t - amounts[h] * v);
            }
    }

    float maxV = 0.0f;
    for (auto v : values)
        maxV = std::max (maxV, v);
    int bassStart = -1;
    if (maxV > 0.0f)
        for (int e = 0; e < numEntries; ++e)
            if (values[(size_t) e] > 0.22f * maxV)
            {
                bassStart = e;
                break;
            }

    fullChroma.fill (0.0f);
    bassChroma.fill (0.0f);
    for (int e = 0; e < numEntries; ++e)
    {
        auto const& en = entries[(size_t) e];
        fullChroma[(size_t) en.pitchClass] += en.weight * values[(size_t) e];
        if (bassStart >= 0 && e >= bassStart && e <= bassStart + 12)
            bassChroma[(size_t) en.pitchClass] += values[(size_t) e];
    }
    auto normalise = [] (std::array<float, 12>& p)
    {
        double sum = 0.0;
        for (auto v : p)
            sum += v;
        if (sum > 1e-9)
            for (auto& v : p)
                v = (float) (v / sum);
        else
            p.fill (0.0f);
    };
    normalise (fullChroma);
    normalise (bassChroma);

    frameRms = (float) std::sqrt (energy / frameSize);
}
} // namespace tvr::dsp
