#pragma once

// Band recordings the tests and benchmarks own: chords played on a plucked string (Karplus-Strong)
// or a piano-like tone (inharmonic partials, each decaying faster the higher it is), in several
// voicings and inversions, held or strummed, with or without a drum kit and noise. Everything is
// made from a seed, so a failure can be replayed.

#include "engine/ChordRecogniser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tvr::band
{
enum class Instrument { pluck, piano };
enum class Voicing { close, open, firstInversion, secondInversion };

struct ChordEvent
{
    double start = 0.0;   // seconds
    dsp::Chord chord;     // root, quality, bass (the bass is set by the voicing)
};

struct Style
{
    Instrument instrument = Instrument::piano;
    Voicing voicing = Voicing::close;
    bool strummed = false;   // re-struck every beat with the strings spread, else struck once
    bool drums = false;
    float noise = 0.0f;      // white-noise level (linear)
    double bpm = 120.0;
    float gain = 0.25f;
};

// The notes a chord is played with in a voicing: the bass note first, then the chord's tones.
inline std::vector<int> voiceChord (dsp::Chord const& c, Voicing v)
{
    auto const& kind = dsp::chordKinds[(size_t) c.quality];
    std::vector<int> tones;
    for (int t = 0; t < kind.numTones; ++t)
        tones.push_back ((c.root + kind.tones[(size_t) t]) % 12);
    int bassIndex = 0;
    if (v == Voicing::firstInversion)
        bassIndex = std::min (1, kind.numTones - 1);
    else if (v == Voicing::secondInversion)
        bassIndex = std::min (2, kind.numTones - 1);
    std::vector<int> notes;
    auto const bassPc = tones[(size_t) bassIndex];
    notes.push_back (40 + ((bassPc - 4 + 12) % 12)); // E2 .. D#3
    if (v == Voicing::open)
    {
        // Guitar-like: fifth and octave over the bass, then the rest an octave up.
        auto const b = notes[0];
        for (int t = 0; t < kind.numTones; ++t)
        {
            auto n = b + ((tones[(size_t) t] - bassPc + 12) % 12);
            if (n < b + 5)
                n += 12;
            notes.push_back (n);
            if (t % 2 == 0)
                notes.push_back (n + 12);
        }
    }
    else
    {
        // Close position from the bass's octave above, upwards.
        auto n = notes[0] + 12;
        for (int t = 0; t < kind.numTones; ++t)
        {
            auto const pc = tones[(size_t) ((bassIndex + t) % kind.numTones)];
            while (n % 12 != pc)
                ++n;
            notes.push_back (n);
        }
    }
    std::sort (notes.begin() + 1, notes.end());
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
    return notes;
}

// One struck note added into out from sample `at` on.
inline void strike (std::vector<float>& out, double rate, int64_t at, int note, Instrument inst, float amp, double len,
                    std::mt19937& rng)
{
    auto const f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    auto const n = (int64_t) (len * rate);
    if (inst == Instrument::pluck)
    {
        // Karplus-Strong: a noise burst circulating in a delay line of one period, averaged. The
        // burst is smoothed first (a finger, not a pick), so the upper harmonics start lower.
        auto const period = std::max (2, (int) std::lround (rate / f));
        std::vector<float> line ((size_t) period);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        for (auto& x : line)
            x = u (rng);
        for (int pass = 0; pass < 3; ++pass)
            for (size_t i = 1; i < line.size(); ++i)
                line[i] = 0.5f * (line[i] + line[i - 1]);
        float prev = 0.0f;
        auto const decay = (float) std::pow (0.001, 1.0 / (std::max (0.8, 3.5 - 0.02 * (note - 40)) * f)); // per period
        for (int64_t i = 0; i < n && at + i < (int64_t) out.size(); ++i)
        {
            auto& x = line[(size_t) (i % period)];
            auto const y = 0.5f * (x + prev) * decay;
            prev = x;
            x = y;
            out[(size_t) (at + i)] += amp * 0.6f * y;
        }
        return;
    }
    // Piano-like: eight partials, slightly stretched, each decaying faster the higher it is.
    for (int h = 1; h <= 8; ++h)
    {
        auto const fh = f * h * std::sqrt (1.0 + 0.0004 * h * h);
        if (fh > 0.45 * rate)
            break;
        auto const a = amp * 0.5f / (float) h;
        auto const tau = 2.2 / (1.0 + 0.6 * h) * (note < 52 ? 1.4 : 1.0);
        auto const w = 2.0 * 3.14159265358979 * fh / rate;
        for (int64_t i = 0; i < n && at + i < (int64_t) out.size(); ++i)
        {
            auto const t = (double) i / rate;
            auto const attack = std::min (1.0, t / 0.004);
            out[(size_t) (at + i)] += (float) (a * attack * std::exp (-t / tau) * std::sin (w * (double) i));
        }
    }
}

// A mono band recording of a progression: each event lasts until the next (the last for `tail`
// seconds).
inline std::vector<float> render (std::vector<ChordEvent> const& events, double tail, Style const& style, double rate,
                                  uint32_t seed)
{
    if (events.empty())
        return {};
    auto const total = events.back().start + tail;
    std::vector<float> out ((size_t) (total * rate) + 1, 0.0f);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> jitter (0.85f, 1.0f);
    auto const beat = 60.0 / style.bpm;

    for (size_t e = 0; e < events.size(); ++e)
    {
        auto const from = events[e].start;
        auto const to = e + 1 < events.size() ? events[e + 1].start : total;
        auto const notes = voiceChord (events[e].chord, style.voicing);
        for (double t = from; t < to - 1e-6; t += style.strummed ? beat : (to - from))
        {
            auto const len = std::min (style.strummed ? beat * 1.6 : to - from + 0.3, total - t);
            for (size_t k = 0; k < notes.size(); ++k)
            {
                // A strum sweeps the strings over about 40 ms; a struck chord lands within 5 ms.
                auto const spread = style.strummed ? 0.012 * (double) k : 0.0015 * (double) k;
                auto const amp = style.gain * jitter (rng) * (k == 0 ? 1.0f : 0.8f);
                strike (out, rate, (int64_t) ((t + spread) * rate), notes[k], style.instrument, amp, len, rng);
            }
        }
    }

    if (style.drums)
    {
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        auto const eighth = beat / 2.0;
        int count = 0;
        for (double t = 0.0; t < total; t += eighth, ++count)
        {
            auto const at = (int64_t) (t * rate);
            auto const beatNo = count / 2;
            auto const onBeat = count % 2 == 0;
            for (int64_t i = 0; i < (int64_t) (0.25 * rate) && at + i < (int64_t) out.size(); ++i)
            {
                auto const s = (double) i / rate;
                float x = 0.0f;
                if (onBeat && beatNo % 2 == 0) // kick: a falling sine
                    x += 0.5f * (float) (std::exp (-s / 0.12) * std::sin (2.0 * 3.14159265358979 * (50.0 * s + 3.0 * (1.0 - std::exp (-s / 0.03)))));
                if (onBeat && beatNo % 2 == 1) // snare: a noise burst with a body
                    x += (float) (std::exp (-s / 0.09) * (0.3 * u (rng) + 0.2 * std::sin (2.0 * 3.14159265358979 * 190.0 * s)));
                x += (float) (0.08 * std::exp (-s / 0.02) * u (rng)); // hat
                out[(size_t) (at + i)] += 0.5f * x;
            }
        }
    }
    if (style.noise > 0.0f)
    {
        std::normal_distribution<float> g (0.0f, style.noise);
        for (auto& x : out)
            x += g (rng);
    }
    return out;
}
} // namespace tvr::band
