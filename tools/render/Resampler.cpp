/*
 * Converts sample rates by convolving the input with a Kaiser-windowed sinc, read from a one-sided
 * table with linear interpolation. Kernel derives the step, cut-off scale and half-length from the
 * two rates. inputSpan gives the input range a stretch of output needs, resampleStretch computes
 * that stretch from a window of input, and resample runs it over a whole buffer at once. The table
 * is built on first use and shared by every call.
 */
#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvr::render
{
namespace
{
constexpr int zeroCrossings = 24;
constexpr int tableSteps = 512; // table entries per zero crossing, read with linear interpolation
constexpr double beta = 9.0;

// Power series sum of ((x/2)^k / k!)^2, stopping once a term drops below 1e-12 of the sum or after
// 49 terms.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

// One side of the windowed sinc, indexed in zero crossings: entry i is at i / tableSteps crossings.
std::vector<double> kernelTable()
{
    // Two spare entries let the interpolation read table[i + 1]; entries at or past zeroCrossings
    // stay zero.
    std::vector<double> table ((size_t) (zeroCrossings * tableSteps + 2), 0.0);
    auto const norm = besselI0 (beta);
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto const x = (double) i / tableSteps;
        if (x >= zeroCrossings)
            break;
        auto const sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        // w runs 0 to 1 across the half-length, so the window falls from 1 to 1 / I0(beta) at the
        // edge.
        auto const w = x / zeroCrossings;
        table[i] = sinc * besselI0 (beta * std::sqrt (1.0 - w * w)) / norm;
    }
    return table;
}
} // namespace

namespace
{
struct Kernel
{
    double step, scale, half;

    Kernel (double fromRate, double toRate)
        : step (fromRate / toRate),                          // input samples per output sample
          scale (2.0 * 0.97 * 0.5 * std::min (1.0, toRate / fromRate)), // zero crossings per input sample
          half (zeroCrossings / scale)                       // kernel half-length in input samples
    {
    }
};
} // namespace

InputSpan inputSpan (juce::int64 first, int count, double fromRate, double toRate, juce::int64 inLength)
{
    Kernel const k (fromRate, toRate);
    InputSpan span;
    // Same ceil and floor as the tap range in resampleStretch, so the span covers exactly the taps
    // read.
    span.start = std::max<juce::int64> (0, (juce::int64) std::ceil ((double) first * k.step - k.half));
    span.end = std::min<juce::int64> (inLength, (juce::int64) std::floor ((double) (first + count - 1) * k.step + k.half) + 1);
    // Keeps the span empty rather than inverted when the taps lie wholly past the input.
    span.end = std::max (span.end, span.start);
    return span;
}

void resampleStretch (juce::AudioBuffer<float> const& window, juce::int64 windowStart, juce::int64 inLength,
                      double fromRate, double toRate, juce::int64 first, juce::AudioBuffer<float>& out, int count)
{
    static std::vector<double> const table = kernelTable();
    Kernel const kernel (fromRate, toRate);
    auto const channels = std::min (window.getNumChannels(), out.getNumChannels());

    std::vector<double> weights;
    for (int j = 0; j < count; ++j)
    {
        auto const n = first + j;
        auto const centre = (double) n * kernel.step;
        auto const from = std::max<juce::int64> (0, (juce::int64) std::ceil (centre - kernel.half));
        // Taps outside the input are skipped, which is what treats them as silence.
        auto const to = std::min<juce::int64> (inLength - 1, (juce::int64) std::floor (centre + kernel.half));
        weights.clear();
        for (auto k = from; k <= to; ++k)
        {
            auto const pos = std::abs (centre - (double) k) * kernel.scale * tableSteps;
            auto const i = (size_t) pos;
            auto const frac = pos - (double) i;
            // Scaling by kernel.scale keeps unity gain when the cut-off is lowered.
            weights.push_back (i + 1 < table.size() ? kernel.scale * (table[i] + (table[i + 1] - table[i]) * frac) : 0.0);
        }
        for (int c = 0; c < channels; ++c)
        {
            auto const* x = window.getReadPointer (c);
            double acc = 0.0;
            for (auto k = from; k <= to; ++k)
                acc += x[k - windowStart] * weights[(size_t) (k - from)];
            out.setSample (c, j, (float) acc);
        }
    }
}

juce::AudioBuffer<float> resample (juce::AudioBuffer<float> const& input, double fromRate, double toRate)
{
    auto const channels = input.getNumChannels();
    auto const inLength = input.getNumSamples();
    // Non-positive or equal rates give the input back unconverted.
    if (fromRate <= 0.0 || toRate <= 0.0 || fromRate == toRate)
        return input;

    // E.g. 1000 samples from 44100 to 48000: llround (1088.4) = 1088.
    auto const outLength = (int) std::llround ((double) inLength * toRate / fromRate);
    juce::AudioBuffer<float> out (channels, outLength);
    out.clear();
    if (outLength > 0)
        resampleStretch (input, 0, inLength, fromRate, toRate, 0, out, outLength);
    return out;
}
} // namespace tvr::render
