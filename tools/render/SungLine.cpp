#include "SungLine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvr::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Soprano vowel formants (centre Hz, bandwidth Hz), first four; the higher ones are fixed.
struct Vowel
{
    std::array<double, 4> f, bw;
};

Vowel vowelOf (char v)
{
    switch (v)
    {
        case 'e': return { { 350, 2000, 2800, 3600 }, { 60, 100, 120, 150 } };
        case 'i': return { { 270, 2140, 2950, 3900 }, { 60, 90, 100, 120 } };
        case 'o': return { { 450, 800, 2830, 3800 }, { 70, 80, 100, 130 } };
        case 'u': return { { 325, 700, 2700, 3800 }, { 50, 60, 170, 180 } };
        default: return { { 800, 1150, 2900, 3900 }, { 80, 90, 120, 130 } };
    }
}

double smoothStep (double x)
{
    x = std::clamp (x, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos (pi * x);
}

// One Klatt-style two-pole resonator with unity gain at DC.
struct Resonator
{
    double a = 1, b = 0, c = 0, y1 = 0, y2 = 0;

    void set (double f, double bw, double rate)
    {
        auto const r = std::exp (-pi * bw / rate);
        b = 2.0 * r * std::cos (2.0 * pi * std::min (f, 0.45 * rate) / rate);
        c = -r * r;
        a = 1.0 - b - c;
    }

    double process (double x)
    {
        auto const y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// PolyBLEP residual of a unit step at phase 0 (Välimäki's two-sample polynomial), dt = phase step.
double polyBlep (double t, double dt)
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}
} // namespace

SungLine::SungLine (std::vector<SungNote> notes) : line (std::move (notes)) {}

int SungLine::noteIndexAt (double t) const
{
    // The last note starting at or before t; the one before it wins while it still sounds, as the
    // first note holding t would.
    auto const after = std::upper_bound (line.begin(), line.end(), t, [] (double x, SungNote const& n) { return x < n.start; });
    auto i = (int) (after - line.begin()) - 1;
    if (i < 0)
        return -1;
    if (i > 0 && t < line[(size_t) i - 1].end)
        return i - 1;
    return t < line[(size_t) i].end ? i : -1;
}

bool SungLine::continuesPhrase (size_t i) const
{
    return i > 0 && std::abs (line[i - 1].end - line[i].start) < 1e-9;
}

bool SungLine::phraseGoesOn (size_t i) const
{
    return i + 1 < line.size() && continuesPhrase (i + 1);
}

// Loudness envelope of the phrase around note i: fade in at a phrase's first note, out at its last.
double SungLine::envelopeAt (double t) const
{
    auto const i = noteIndexAt (t);
    if (i < 0)
        return 0.0;
    auto const k = (size_t) i;
    double g = 1.0;
    if (! continuesPhrase (k))
        g *= smoothStep ((t - line[k].start) / 0.06);
    if (! phraseGoesOn (k))
        g *= smoothStep ((line[k].end - t) / 0.12);
    return g;
}

double SungLine::midiAt (double t) const
{
    auto const i = noteIndexAt (t);
    if (i < 0 || envelopeAt (t) <= 0.0)
        return -1.0;
    auto const k = (size_t) i;
    auto const& n = line[k];
    double m = n.midi;
    auto const since = t - n.start;
    if (continuesPhrase (k) && since < glideSeconds)
        m = line[k - 1].midi + (n.midi - line[k - 1].midi) * smoothStep (since / glideSeconds);

    // Vibrato grows in after the onset and fades before a legato change so the glides stay clean.
    auto depth = smoothStep ((since - 0.12) / 0.25);
    if (phraseGoesOn (k))
        depth *= smoothStep ((n.end - t) / 0.06);
    return m + depth * vibratoCents / 100.0 * std::sin (2.0 * pi * vibratoHz * t);
}

double SungLine::hzAt (double t) const
{
    auto const m = midiAt (t);
    return m < 0.0 ? 0.0 : 440.0 * std::pow (2.0, (m - 69.0) / 12.0);
}
juce::AudioBuffer<float> SungLine::render (double sampleRate, double seconds) const
{
    auto const length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> out (1, length);
    out.clear();
    auto* y = out.getWritePointer (0);

    // Rosenberg pulse: opening over 40 % of the period, closing over 16 %, closed for the rest.
    constexpr double tp = 0.40, tn = 0.16, closure = tp + tn;
    constexpr double closingStep = pi / (2.0 * tn); // the flow derivative jumps by this at closure

    std::array<Resonator, 8> formants;
    Vowel current = vowelOf ('a');
    juce::Random noise (20240611); // aspiration noise; fixed so every render is identical
    auto const smooth = 1.0 - std::exp (-1.0 / (0.03 * sampleRate));
    juce::Random breath (77);
    double phase = 0.0, peak = 0.0, lastVoiced = 0.0, breathHp = 0.0, breathPrev = 0.0, flowNow = 0.0;

    for (int s = 0; s < length; ++s)
    {
        auto const t = s / sampleRate;
        auto const hz = hzAt (t);
        auto const env = envelopeAt (t);
        if (auto const i = noteIndexAt (t); i >= 0)
        {
            auto const target = vowelOf (line[(size_t) i].vowel);
            for (size_t k = 0; k < 4; ++k)
            {
                current.f[k] += (target.f[k] - current.f[k]) * smooth;
                current.bw[k] += (target.bw[k] - current.bw[k]) * smooth;
            }
        }
        if ((s & 15) == 0)
        {
            for (size_t k = 0; k < 4; ++k)
                formants[k].set (current.f[k], current.bw[k], sampleRate);
            // Fixed upper resonances stand in for the tract's higher formants, so the spectrum does
            // not fall off a cliff above the fourth.
            formants[4].set (4950.0, 200.0, sampleRate);
            formants[5].set (6200.0, 350.0, sampleRate);
            formants[6].set (7600.0, 450.0, sampleRate);
            formants[7].set (9000.0, 600.0, sampleRate);
        }

        double source = 0.0;
        if (hz > 0.0)
        {
            auto const dt = hz / sampleRate;
            phase += dt;
            phase -= std::floor (phase);
            if (phase < tp)
                source = 0.5 * pi / tp * std::sin (pi * phase / tp);
            else if (phase < closure)
                source = -closingStep * std::sin (pi * (phase - tp) / (2.0 * tn));
            // Band-limit the step at closure so high notes do not alias.
            auto rel = phase - closure;
            rel -= std::floor (rel);
            source += 0.5 * closingStep * polyBlep (rel, dt);
            auto const flow = phase < tp ? 0.5 - 0.5 * std::cos (pi * phase / tp)
                                         : phase < closure ? std::cos (pi * (phase - tp) / (2.0 * tn)) : 0.0;
            source += 0.15 * flow * (noise.nextDouble() * 2.0 - 1.0);
            flowNow = flow;
            source *= env;
        }
        else
        {
            phase = 0.0;
        }

        double v = source;
        for (auto& f : formants)
            v = f.process (v);
        // Resonators in cascade roll the top off more steeply than a voice does; a first difference
        // (+6 dB per octave) lifts it back, and breath noise, high-passed, rides on the glottal flow
        // above the formants.
        auto const bright = v - 0.95 * lastVoiced;
        lastVoiced = v;
        auto const hiss = breath.nextDouble() * 2.0 - 1.0;
        breathHp = hiss - breathPrev + 0.9 * breathHp;
        breathPrev = hiss;
        v = bright + (hz > 0.0 ? 0.004 * env * flowNow * breathHp : 0.0);
        y[s] = (float) v;
        peak = std::max (peak, std::abs (v));
    }

    if (peak > 0.0)
        out.applyGain ((float) (0.5 / peak));
    return out;
}
} // namespace tvr::render
