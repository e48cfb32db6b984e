#include "Chroma.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvr::dsp
{
Chroma::Chroma()
    : fft (std::make_unique<juce::dsp::FFT> (order))
{
    prepare (44100.0);
}

void Chroma::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    input.assign (frameSize, 0.0f);
    work.assign (2 * frameSize, 0.0f);
    onset.assign (numBins, 0.0f);
    hold.assign (numBins, 0.0f);
    hann.resize (frameSize);
    for (int i = 0; i < frameSize; ++i)
        hann[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (frameSize - 1)));

    // One band per semitone, a quarter-tone either side of the note; the weight favours the
    // middle of the keyboard, where both melody and accompaniment are clearest.
    entries.clear();
    entries.reserve (60);
    auto const binsPerHz = frameSize / rate;
    for (int m = 36; m <= 95; ++m)
    {
        auto const f = 440.0 * std::pow (2.0, (m - 69) / 12.0);
        auto const loEdge = std::floor (f * std::pow (2.0, -1.0 / 24.0) * binsPerHz);
        auto const hiEdge = std::ceil (f * std::pow (2.0, 1.0 / 24.0) * binsPerHz);
        Entry e;
        e.note = m;
        e.pitchClass = m % 12;
        e.weight = (float) std::exp (-0.5 * std::pow ((m - 64) / 20.0, 2.0));
        e.lo = std::max (1, (int) loEdge);
        e.hi = std::min (std::max ((int) loEdge + 1, (int) hiEdge), numBins - 1);
        if (e.lo < e.hi)
            entries.push_back (e);
    }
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
    std::fill (work.begin() + frameSize, work.end(), 0.0f);

    fft->performRealOnlyForwardTransform (work.data(), false);

    // Onset weighting: a note that has just appeared counts more than one that has rung for a while,
    // so a sustained chord does not drown out the changes that carry the harmony.
    for (int k = 0; k < numBins; ++k)
    {
        auto const m = std::hypot (work[(size_t) (2 * k)], work[(size_t) (2 * k + 1)]);
        onset[(size_t) k] = 0.35f * m + 2.0f * std::max (m - hold[(size_t) k], 0.0f);
        hold[(size_t) k] = std::max (m, 0.86f * hold[(size_t) k]);
    }

    auto const numEntries = (int) entries.size();
    for (int e = 0; e < numEntries; ++e)
    {
        float peak = 0.0f;
        for (int k = entries[(size_t) e].lo; k <= entries[(size_t) e].hi; ++k)
            peak = std::max (peak, onset[(size_t) k]);
        values[(size_t) e] = peak;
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
