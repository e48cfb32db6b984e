#pragma once

// Generated sung phrases in a given key, for key-detection tests: a melody that leans on the
// tonic triad and ends its phrases on the tonic, sung with vibrato on a bright harmonic voice,
// optionally over a piano-like chord backing (I IV V I, or i iv v i in minor) with a bass note.
// The note list is returned with the audio so that tests can drive the key detector with ideal
// pitch analyses as well as through the real tracker.
//
// singMelody makes a harder, more song-like take: two-bar phrases over a chord progression, sung by
// the render tool's glottal-pulse voice (tools/render/SungLine.h) with vowels and glides.

#include "SungLine.h"

#include <juce_core/juce_core.h>
#include <algorithm>
#include <array>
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

// One sample of a bar's chord as the backing strikes it, age seconds after the strike: the chord's
// root an octave down and its triad, four harmonics each, decaying; raiseLeading sharpens the 7th
// in the dominant (minor's leading tone).
inline float backingChord (int chordRoot, int const* steps, int degree, bool raiseLeading, double age, double scale)
{
    int chord[4];
    chord[0] = chordRoot + steps[degree] - 12;
    for (int v = 0; v < 3; ++v)
    {
        auto const d = degree + 2 * v;
        auto const leading = raiseLeading && degree == 4 && d % 7 == 6;
        chord[v + 1] = chordRoot + steps[d % 7] + 12 * (d / 7) + (leading ? 1 : 0);
    }
    auto const twoPi = 2 * juce::MathConstants<double>::pi;
    auto const env = std::exp (-age / 1.2) * std::min (1.0, age / 0.005);
    double s = 0;
    for (auto note : chord)
    {
        auto const f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        for (int h = 1; h <= 4; ++h)
            s += std::sin (twoPi * f * h * age) / (h * h);
    }
    return (float) (scale * env * s);
}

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
            take.audio[i] += backingChord (chordRoot, steps, degree, false, age, backingLevel * 0.3);
        }
    }
    return take;
}
// A melody as a verse goes: two-bar phrases over a four-bar chord progression (I vi IV V, I IV V I,
// I V vi IV, I IV I V; in minor i VI iv V, i iv V i, i VII VI V, i iv VII III), a chord a bar.
// Strong beats take a tone of the bar's chord near the last note, the other beats step along the
// scale; a phrase ends on a tone of its last chord, so it comes to rest on the 3rd, 5th, 6th, 2nd
// or 7th as often as on the tonic. In minor the 7th over V is raised (the leading tone). The notes
// of a phrase are legato (50 ms glides), with a breath before the next phrase.
struct MelodyTake
{
    double sampleRate = 48000;
    std::vector<float> audio;
    tvr::render::SungLine line { {} };
    std::vector<int> chords;   // the chord of each bar, as a scale degree 0..6
    double barSeconds = 2.0;

    float pitchAt (double t) const { return (float) line.midiAt (t); }
};

inline MelodyTake singMelody (int root, bool minor, double seconds, double sampleRate, std::int64_t seed,
                              bool chordBacking, float voiceLevel = 0.2f, float backingLevel = 0.12f)
{
    static constexpr int majorSteps[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minorSteps[7] = { 0, 2, 3, 5, 7, 8, 10 };
    static constexpr int majorProgressions[4][4] = { { 0, 5, 3, 4 }, { 0, 3, 4, 0 }, { 0, 4, 5, 3 }, { 0, 3, 0, 4 } };
    static constexpr int minorProgressions[4][4] = { { 0, 5, 3, 4 }, { 0, 3, 4, 0 }, { 0, 6, 5, 4 }, { 0, 3, 6, 2 } };
    // Rhythms of one bar in beats; the phrase's second bar ends on a long note.
    static constexpr double firstBars[5][4] = { { 1, 1, 1, 1 }, { 1.5, 0.5, 1, 1 }, { 0.5, 0.5, 1, 2 }, { 2, 1, 1, 0 }, { 1, 0.5, 0.5, 2 } };
    static constexpr double lastBars[4][4] = { { 1, 1, 2, 0 }, { 0.5, 0.5, 1, 2 }, { 1, 3, 0, 0 }, { 1.5, 0.5, 2, 0 } };
    static constexpr char vowels[] = "aaeioouae";
    auto const* steps = minor ? minorSteps : majorSteps;
    auto const& progressions = minor ? minorProgressions : majorProgressions;

    juce::Random rng (seed);
    MelodyTake take;
    take.sampleRate = sampleRate;

    // Tonic between G3 and F#4; the melody moves between the 5th below and the 3rd above the octave.
    auto const tonic = 55 + ((root - 7 + 12) % 12);
    auto const beat = 0.40 + 0.1 * rng.nextDouble();
    take.barSeconds = 4 * beat;
    auto midiOf = [&] (int degree, int chord)
    {
        auto const octave = (degree + 70) / 7 - 10;
        auto const d = degree - 7 * octave;
        auto const leading = minor && d == 6 && chord == 4;
        return tonic + 12 * octave + steps[d] + (leading ? 1 : 0);
    };
    // The melody moves in one direction for a while (turning at random and at the range's ends):
    // a strong beat takes the next tone of the bar's chord that way, a weak beat a step.
    int direction = rng.nextBool() ? 1 : -1;
    auto isChordTone = [] (int degree, int chord)
    {
        auto const rel = ((degree - chord) % 7 + 7) % 7;
        return rel == 0 || rel == 2 || rel == 4;
    };
    auto move = [&] (int from, int chord, bool chordTone)
    {
        if (rng.nextFloat() < 0.3f)
            direction = -direction;
        direction = from >= 8 ? -1 : (from <= -2 ? 1 : direction);
        if (! chordTone)
            return from + direction * (rng.nextFloat() < 0.8f ? 1 : 2);
        if (isChordTone (from, chord) && rng.nextFloat() < 0.15f)
            return from;
        for (int step = 1;; ++step)
            if (isChordTone (from + direction * step, chord))
                return from + direction * step;
    };

    std::vector<tvr::render::SungNote> notes;
    int current = std::array<int, 4> { 0, 2, 4, -3 }[(size_t) rng.nextInt (4)];
    int progression = 0;
    double t = 0.3;
    for (int bar = 0; t + 2 * take.barSeconds < seconds - 0.5; bar += 2)
    {
        if (bar % 4 == 0 && bar > 0)
            progression = rng.nextInt (4);
        for (int half = 0; half < 2; ++half)
        {
            auto const chord = progressions[progression][(bar % 4) + half];
            take.chords.push_back (chord);
            auto const* rhythm = half == 0 ? firstBars[rng.nextInt (5)] : lastBars[rng.nextInt (4)];
            double beatInBar = 0;
            for (int i = 0; i < 4 && rhythm[i] > 0; ++i)
            {
                auto const last = half == 1 && (i == 3 || rhythm[i + 1] <= 0);
                auto const strong = std::fmod (beatInBar, 2.0) == 0.0;
                current = move (current, chord, strong || last);
                auto const start = t + beatInBar * beat;
                auto const length = rhythm[i] * beat;
                // The phrase's last note is held, then a breath; the others run into the next.
                auto const end = last ? start + length - 0.7 * beat : start + length;
                notes.push_back ({ midiOf (current, chord), start, end, vowels[rng.nextInt ((int) sizeof (vowels) - 1)] });
                beatInBar += rhythm[i];
            }
            t += take.barSeconds;
        }
    }
    // Legato within a phrase: each note ends exactly where the next one starts.
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        if (std::abs (notes[i].end - notes[i + 1].start) < 1e-6)
            notes[i].end = notes[i + 1].start;
    take.line = tvr::render::SungLine (notes);

    if (sampleRate <= 0)
        return take;
    auto const voice = take.line.render (sampleRate, seconds);
    take.audio.assign (voice.getReadPointer (0), voice.getReadPointer (0) + voice.getNumSamples());
    for (auto& x : take.audio)
        x *= 2.0f * voiceLevel; // the line peaks at 0.5

    if (chordBacking)
    {
        // A piano-like triad on each bar's chord, struck every two beats, with its root an octave down.
        auto const chordRoot = 48 + root;
        auto const strike = 2 * beat;
        for (size_t i = 0; i < take.audio.size(); ++i)
        {
            auto const time = (double) i / sampleRate - 0.3;
            if (time < 0)
                continue;
            auto const barIndex = (size_t) (time / take.barSeconds);
            if (barIndex >= take.chords.size())
                break;
            auto const degree = take.chords[barIndex];
            auto const age = std::fmod (time, strike);
            take.audio[i] += backingChord (chordRoot, steps, degree, minor, age, backingLevel * 0.3);
        }
    }
    return take;
}
} // namespace tvr::test
