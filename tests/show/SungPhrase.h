#pragma once

// Generated sung phrases in a given key, for key-detection tests: a melody that leans on the
// tonic triad and ends its phrases on the tonic, sung with vibrato on a bright harmonic voice,
// optionally over a piano-like chord backing (I IV V I, or i iv v i in minor) with a bass note.
// The note list is returned with the audio so that tests can drive the key detector with ideal
// pitch analyses as well as through the real tracker.

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tvr::test
{
struct SungNote
{
    double start = 0, length = 0; // seconds
    float midi = 0;
};

struct SungTake
{
    double sampleRate = 48000;
    std::vector<float> audio;
    std::vector<SungNote> notes;

    // The sung pitch at time t (with vibrato), or -1 between notes.
    float pitchAt (double t) const
    {
        for (auto const& n : notes)
            if (t >= n.start && t < n.start + n.length)
            {
                auto const age = t - n.start;
                auto const depth = age > 0.15 ? 0.3 : 0.3 * age / 0.15; // vibrato grows in
                return n.midi + (float) (depth * std::sin (2 * juce::MathConstants<double>::pi * 5.5 * age));
            }
        return -1.0f;
    }
};

inline SungTake singInKey (int root, bool minor, double seconds, double sampleRate, std::int64_t seed,
                           bool chordBacking, float voiceLevel = 0.2f, float backingLevel = 0.12f)
{
    static constexpr int majorSteps[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minorSteps[7] = { 0, 2, 3, 5, 7, 8, 10 };
    // Degree choice leans on 1, 3 and 5 as real melodies do.
    static constexpr float degreeWeights[7] = { 3, 1.2f, 2.2f, 1, 2.4f, 1, 0.6f };
    auto const* steps = minor ? minorSteps : majorSteps;

    juce::Random rng (seed);
    SungTake take;
    take.sampleRate = sampleRate;
    // A sample rate of 0 gives the note list alone.
    take.audio.assign ((size_t) (seconds * std::max (0.0, sampleRate)), 0.0f);

    // Tonic placed between F3 and E4 so the melody sits in a singer's range.
    auto const tonic = 53 + ((root - 5 + 12) % 12);

    auto pickDegree = [&]
    {
        float total = 0;
        for (auto w : degreeWeights)
            total += w;
        auto u = rng.nextFloat() * total;
        for (int d = 0; d < 7; ++d)
        {
            u -= degreeWeights[d];
            if (u <= 0)
                return d;
        }
        return 0;
    };

    double t = 0.2;
    while (t < seconds - 1.0)
    {
        auto const count = 4 + rng.nextInt (5);
        for (int i = 0; i < count && t < seconds - 0.8; ++i)
        {
            auto const last = i == count - 1;
            auto const degree = last ? (rng.nextFloat() < 0.8f ? 0 : 4) : pickDegree();
            auto const octave = (! last && rng.nextFloat() < 0.25f) ? 12 : 0;
            auto const len = last ? 0.6 + 0.4 * rng.nextFloat() : 0.22 + 0.35 * rng.nextFloat();
            take.notes.push_back ({ t, len * 0.92, (float) (tonic + steps[degree] + octave) });
            t += len;
        }
        t += 0.4 + 0.5 * rng.nextFloat(); // breath
    }

    // Voice: harmonics with a vowel-like emphasis around 700 Hz and 1.2 kHz, soft attack and release.
    auto const twoPi = 2 * juce::MathConstants<double>::pi;
    double phase = 0;
    for (size_t i = 0; i < take.audio.size(); ++i)
    {
        auto const time = (double) i / sampleRate;
        auto const m = take.pitchAt (time);
        if (m <= 0)
        {
            phase = 0;
            continue;
        }
        double env = 1;
        for (auto const& n : take.notes)
            if (time >= n.start && time < n.start + n.length)
                env = std::min ({ 1.0, (time - n.start) / 0.02, (n.start + n.length - time) / 0.03 });
        auto const f = 440.0 * std::pow (2.0, (m - 69) / 12.0);
        phase += twoPi * f / sampleRate;
        double s = 0;
        for (int h = 1; h <= 12 && h * f < 0.45 * sampleRate; ++h)
        {
            auto const fh = h * f;
            auto const formant = 1.0 + 2.0 * std::exp (-std::pow ((fh - 700) / 250, 2)) + 1.2 * std::exp (-std::pow ((fh - 1200) / 300, 2));
            s += formant / h * std::sin (h * phase);
        }
        take.audio[i] += (float) (voiceLevel * 0.35 * env * s);
    }

    if (chordBacking)
    {
        // Root-position triads on degrees 1, 4, 5, 1, two seconds each, with the root an octave down.
        static constexpr int progression[4] = { 0, 3, 4, 0 };
        auto const chordRoot = 48 + root;
        auto const chordLen = 2.0;
        for (size_t i = 0; i < take.audio.size(); ++i)
        {
            auto const time = (double) i / sampleRate;
            auto const c = (int) (time / chordLen);
            auto const age = time - c * chordLen;
            auto const degree = progression[c % 4];
            int chord[4];
            chord[0] = chordRoot + steps[degree] - 12;
            for (int v = 0; v < 3; ++v)
            {
                auto const d = degree + 2 * v;
                chord[v + 1] = chordRoot + steps[d % 7] + 12 * (d / 7);
            }
            auto const env = std::exp (-age / 1.2) * std::min (1.0, age / 0.005);
            double s = 0;
            for (auto note : chord)
            {
                auto const f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                for (int h = 1; h <= 4; ++h)
                    s += std::sin (twoPi * f * h * age) / (h * h);
            }
            take.audio[i] += (float) (backingLevel * 0.3 * env * s);
        }
    }
    return take;
}
} // namespace tvr::test
