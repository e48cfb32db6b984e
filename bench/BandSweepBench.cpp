// The band on the side chain, over all 24 keys, on synthesised band recordings (tools/host/
// BandSynth.h: plucked-string and piano-like chords in several voicings and inversions, held or
// strummed, with and without drums and noise). Three measurements, each a counter table:
//  - BandSweep/chords: a progression of eight chords (two seconds each, every chord kind of the
//    table) per key and style, through the engine's band listener: the share of analysis frames
//    whose chord in force is the one played, once 0.3 s have passed since the change ("held"), and
//    the time from each change to the first frame that names the new chord (median, 95th
//    percentile, worst; a change not followed within its two seconds counts as missed);
//  - BandSweep/key: the key from the band alone (no singing) through the harmony engine in Auto:
//    right, relative or wrong after 12 s, and the time from which the key in force stays right;
//  - BandSweep/voices: a sung take over the progression with "MIDI Chord" from the band: the share
//    of sung voice notes, from 0.3 s after each change, that are tones of the chord played.
// Runs only with --band-sweep.
#include "BandSweep.h"
#include "BandSynth.h"
#include "engine/BandInput.h"
#include "engine/HarmonyEngine.h"
#include "../tests/show/SungPhrase.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
namespace band = tvr::band;
using tvr::dsp::Chord;

constexpr double rate = 48000.0;
constexpr double chordSecs = 2.0;
constexpr double settleSecs = 0.3;

struct NamedStyle
{
    char const* name;
    band::Style style;
};

std::vector<NamedStyle> styles()
{
    auto make = [] (band::Instrument i, band::Voicing v, bool strum, bool drums, float noise)
    {
        band::Style s;
        s.instrument = i;
        s.voicing = v;
        s.strummed = strum;
        s.drums = drums;
        s.noise = noise;
        return s;
    };
    using I = band::Instrument;
    using V = band::Voicing;
    return {
        { "piano_held_close", make (I::piano, V::close, false, false, 0.0f) },
        { "piano_held_inv1", make (I::piano, V::firstInversion, false, false, 0.0f) },
        { "piano_strum_inv2", make (I::piano, V::secondInversion, true, false, 0.0f) },
        { "pluck_strum_open", make (I::pluck, V::open, true, false, 0.0f) },
        { "pluck_strum_drums", make (I::pluck, V::open, true, true, 0.0f) },
        { "piano_held_noise", make (I::piano, V::close, false, false, 0.01f) },
        { "pluck_drums_noise", make (I::pluck, V::close, true, true, 0.01f) },
    };
}

// Eight chords in a key, every kind of the table among them. Inversions are asked of the voicing;
// the suspended and bare-fifth chords keep their root in the bass (turned over they are other
// chords), so they are played in close position whatever the style.
std::vector<band::ChordEvent> progression (int root, bool minor)
{
    struct Step { int offset, kind; };
    static constexpr Step major[] = { { 0, 0 }, { 9, 1 }, { 5, 0 }, { 7, 2 }, { 2, 3 }, { 7, 4 }, { 0, 5 }, { 0, 6 } };
    static constexpr Step minorKey[] = { { 0, 1 }, { 5, 3 }, { 8, 0 }, { 7, 2 }, { 10, 4 }, { 3, 5 }, { 0, 6 }, { 0, 1 } };
    std::vector<band::ChordEvent> out;
    for (int i = 0; i < 8; ++i)
    {
        auto const s = minor ? minorKey[i] : major[i];
        out.push_back ({ i * chordSecs, { (root + s.offset) % 12, s.kind, -1 } });
    }
    return out;
}

// The recording of a progression: each chord rendered in its own voicing (suspended and bare
// fifths in close position), the takes summed.
std::vector<float> record (std::vector<band::ChordEvent> const& prog, band::Style style, uint32_t seed)
{
    std::vector<float> mix;
    for (size_t i = 0; i < prog.size(); ++i)
    {
        auto s = style;
        if (prog[i].chord.quality >= 4 && (s.voicing == band::Voicing::firstInversion || s.voicing == band::Voicing::secondInversion))
            s.voicing = band::Voicing::close;
        s.drums = false; // the kit and the noise run through the whole take: added below
        s.noise = 0.0f;
        auto const part = band::render ({ { 0.0, prog[i].chord } }, i + 1 < prog.size() ? chordSecs : chordSecs + 0.5, s, rate,
                                        seed + (uint32_t) i);
        auto const at = (size_t) (prog[i].start * rate);
        if (mix.size() < at + part.size())
            mix.resize (at + part.size(), 0.0f);
        // The struck chord rings on after the change only as much as a damped one would.
        for (size_t k = 0; k < part.size(); ++k)
        {
            auto const t = (double) k / rate;
            auto const damp = t < chordSecs ? 1.0 : std::max (0.0, 1.0 - (t - chordSecs) / 0.08);
            mix[at + k] += part[k] * (float) damp;
        }
    }
    // The drums and noise of a whole take: a kit over silence, added once.
    if (style.drums || style.noise > 0.0f)
    {
        auto kitStyle = style;
        kitStyle.gain = 0.0f;
        auto const kit = band::render ({ { 0.0, prog[0].chord } }, prog.back().start + chordSecs + 0.5, kitStyle, rate, seed + 99);
        for (size_t k = 0; k < std::min (kit.size(), mix.size()); ++k)
            mix[k] += kit[k];
    }
    return mix;
}

Chord expectedAt (std::vector<band::ChordEvent> const& prog, double t)
{
    Chord c;
    for (auto const& e : prog)
        if (t >= e.start)
            c = e.chord;
    return c;
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return -1.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, (size_t) (p * (double) (v.size() - 1) + 0.5))];
}

void Chords (benchmark::State& state)
{
    auto const st = styles()[(size_t) state.range (0)];
    long held = 0, heldRight = 0, bassRight = 0, changes = 0, missed = 0;
    std::vector<double> latencies;
    for (auto _ : state)
        for (int key = 0; key < 24; ++key)
        {
            auto const prog = progression (key % 12, key >= 12);
            auto const take = record (prog, st.style, 100u + (uint32_t) key);
            tvr::dsp::BandInput listener;
            listener.prepare (rate, 512);
            long frames = 0;
            std::vector<double> firstRight (prog.size(), -1.0);
            for (size_t at = 0; at + 512 <= take.size(); at += 512)
            {
                float const* ch[1] = { take.data() + at };
                listener.process (ch, 1, 512, [&] (tvr::dsp::BandInput const& b)
                {
                    // The frame just analysed ends here.
                    auto const t = (double) (tvr::dsp::Chroma::frameSize + frames * tvr::dsp::Chroma::hopSize) / rate;
                    ++frames;
                    auto const want = expectedAt (prog, t);
                    auto const got = b.chord();
                    auto const index = std::min (prog.size() - 1, (size_t) (t / chordSecs));
                    if (got == want && firstRight[index] < 0.0)
                        firstRight[index] = t - prog[index].start;
                    if (t - prog[index].start >= settleSecs && t < prog.back().start + chordSecs)
                    {
                        ++held;
                        heldRight += got == want ? 1 : 0;
                        auto const notes = band::voiceChord (want, prog[index].chord.quality >= 4 ? band::Voicing::close : st.style.voicing);
                        bassRight += got == want && got.bass == notes[0] % 12 ? 1 : 0;
                    }
                });
            }
            for (size_t i = 1; i < prog.size(); ++i)
            {
                ++changes;
                if (firstRight[i] < 0.0)
                    ++missed;
                else
                    latencies.push_back (1000.0 * firstRight[i]);
            }
        }
    state.counters["held_right_pct"] = 100.0 * (double) heldRight / (double) std::max (1L, held);
    state.counters["bass_right_pct"] = 100.0 * (double) bassRight / (double) std::max (1L, held);
    state.counters["change_ms_median"] = percentile (latencies, 0.5);
    state.counters["change_ms_p95"] = percentile (latencies, 0.95);
    state.counters["change_ms_worst"] = percentile (latencies, 1.0);
    state.counters["changes_missed"] = (double) missed;
    state.counters["changes"] = (double) changes;
    state.SetLabel (st.name);
}

tvr::EngineSettings quietSettings()
{
    tvr::EngineSettings s;
    for (auto& v : s.voice)
        v = { false, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    s.keyMode = 1.0f;
    return s;
}

// A key-defining progression: I IV V7 I (i iv V7 i), two seconds a chord, repeated.
std::vector<band::ChordEvent> cadences (int root, bool minor, double secs)
{
    std::vector<band::ChordEvent> out;
    for (int i = 0; i * chordSecs < secs; ++i)
    {
        static constexpr int offsets[] = { 0, 5, 7, 0 };
        auto const o = offsets[i % 4];
        auto const kind = o == 7 ? 2 : (minor ? 1 : 0);
        out.push_back ({ i * chordSecs, { (root + o) % 12, kind, -1 } });
    }
    return out;
}

void Key (benchmark::State& state)
{
    auto const st = styles()[(size_t) state.range (0)];
    int right = 0, relative = 0, wrong = 0;
    std::vector<double> locks;
    for (auto _ : state)
        for (int key = 0; key < 24; ++key)
        {
            auto const root = key % 12;
            auto const minor = key >= 12;
            auto const take = record (cadences (root, minor, 12.0), st.style, 300u + (uint32_t) key);
            std::vector<float> silence (512, 0.0f);
            tvr::HarmonyEngine engine;
            auto s = quietSettings();
            s.key = (float) ((root + 6) % 12); // away from the key played: only listening finds it
            engine.prepare (rate, s);
            std::vector<float> outL (512), outR (512);
            double stableFrom = -1.0;
            bool isRight = false;
            for (size_t at = 0; at + 512 <= take.size(); at += 512)
            {
                float const* in[2] = { silence.data(), silence.data() };
                float* out[2] = { outL.data(), outR.data() };
                float const* ch[1] = { take.data() + at };
                engine.process (in, out, 1, 2, 512, s, { ch, 1 });
                auto const& k = engine.telemetry().key;
                auto const nowRight = k.root.load() == root && k.minor.load() == minor;
                if (nowRight && ! isRight)
                    stableFrom = (double) (at + 512) / rate;
                isRight = nowRight;
            }
            auto const& k = engine.telemetry().key;
            auto const isRelative = k.minor.load() != minor && k.root.load() == (minor ? (root + 3) % 12 : (root + 9) % 12);
            right += isRight ? 1 : 0;
            relative += ! isRight && isRelative ? 1 : 0;
            wrong += ! isRight && ! isRelative ? 1 : 0;
            if (isRight)
                locks.push_back (stableFrom);
        }
    state.counters["keys_right"] = right;
    state.counters["relative"] = relative;
    state.counters["wrong"] = wrong;
    state.counters["lock_s_median"] = percentile (locks, 0.5);
    state.counters["lock_s_worst"] = percentile (locks, 1.0);
    state.SetLabel (st.name);
}

void Voices (benchmark::State& state)
{
    auto const st = styles()[(size_t) state.range (0)];
    long sung = 0, onTone = 0;
    for (auto _ : state)
        for (int key = 0; key < 24; ++key)
        {
            auto const root = key % 12;
            auto const minor = key >= 12;
            auto const prog = progression (root, minor);
            auto const take = record (prog, st.style, 500u + (uint32_t) key);
            auto const lead = tvr::test::singInKey (root, minor, (double) take.size() / rate, rate, 700 + key, false);
            tvr::HarmonyEngine engine;
            tvr::EngineSettings s;
            for (int k = 0; k < 6; ++k)
                s.voice[(size_t) k] = { true, 0, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f };
            s.midiChord = true;
            s.chordFromBand = true;
            engine.prepare (rate, s);
            std::vector<float> outL (512), outR (512);
            for (size_t at = 0; at + 512 <= std::min (take.size(), lead.audio.size()); at += 512)
            {
                float const* in[2] = { lead.audio.data() + at, lead.audio.data() + at };
                float* out[2] = { outL.data(), outR.data() };
                float const* ch[1] = { take.data() + at };
                engine.process (in, out, 1, 2, 512, s, { ch, 1 });
                auto const t = (double) (at + 512) / rate;
                auto const index = std::min (prog.size() - 1, (size_t) (t / chordSecs));
                if (t - prog[index].start < settleSecs || t >= prog.back().start + chordSecs)
                    continue;
                for (auto const& n : engine.telemetry().voiceNote)
                    if (auto const note = n.load(); note >= 0)
                    {
                        ++sung;
                        onTone += tvr::dsp::isChordTone (prog[index].chord, note) ? 1 : 0;
                    }
            }
        }
    state.counters["voice_notes"] = (double) sung;
    state.counters["on_chord_tones_pct"] = 100.0 * (double) onTone / (double) std::max (1L, sung);
    state.SetLabel (st.name);
}
} // namespace

void tvr::bench::registerBandSweep()
{
    auto const n = (int) styles().size();
    auto* chords = benchmark::RegisterBenchmark ("BandSweep/chords", Chords);
    auto* key = benchmark::RegisterBenchmark ("BandSweep/key", Key);
    auto* voices = benchmark::RegisterBenchmark ("BandSweep/voices", Voices);
    for (int i = 0; i < n; ++i)
    {
        chords->Arg (i);
        key->Arg (i);
        if (i == 0 || i == 3 || i == 4)
            voices->Arg (i);
    }
    for (auto* b : { chords, key, voices })
        b->Iterations (1)->Unit (benchmark::kSecond);
}
