// The band on the side chain: the chords it plays, the key it gives, the voices that follow it, and
// that none of it is heard.
#include "BandSynth.h"
#include "engine/BandInput.h"
#include "engine/HarmonyEngine.h"

#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <string>

namespace
{
using tvr::dsp::Chord;
using tvr::dsp::chordKinds;
namespace band = tvr::band;

constexpr double rate = 48000.0;

std::string nameOf (Chord c)
{
    static char const* const names[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return c.valid() ? std::string (names[c.root]) + chordKinds[(size_t) c.quality].suffix : "none";
}

// The chord in force after every chunk of 512 samples, from a mono recording.
std::vector<Chord> listen (std::vector<float> const& x)
{
    tvr::dsp::BandInput b;
    b.prepare (rate, 512);
    std::vector<Chord> seen;
    for (size_t at = 0; at < x.size(); at += 512)
    {
        auto const n = (int) std::min<size_t> (512, x.size() - at);
        float const* ch[1] = { x.data() + at };
        b.process (ch, 1, n, [] (tvr::dsp::BandInput const&) {});
        seen.push_back (b.chord());
    }
    return seen;
}

Chord chordAt (std::vector<Chord> const& seen, double secs) { return seen[std::min (seen.size() - 1, (size_t) (secs * rate / 512))]; }
} // namespace

// Every kind of chord on both instruments, in the voicings that name it unambiguously (a sus2 or a
// bare fifth turned upside down is another chord), held or strummed: the chord in force one second
// in is the one played, with the voicing's lowest tone as its bass. Piano-like chords in close
// root position are named every time; plucked strings (bright 3rd and 7th harmonics that pass for
// sevenths), open voicings (a seventh or a suspension voiced once over doubled roots and fifths)
// and inversions (a seventh's inversion is often a sixth chord of another root) most of the time,
// as the band sweep measures in detail.
TEST (BandChords, NamesEveryKindInItsVoicings)
{
    struct Tally { int right = 0, all = 0; };
    Tally rootPositionPiano, rest;
    int seedNo = 0;
    for (int q = 0; q < tvr::dsp::numChordKinds; ++q)
        for (auto voicing : { band::Voicing::close, band::Voicing::open, band::Voicing::firstInversion, band::Voicing::secondInversion })
        {
            auto const inversion = voicing == band::Voicing::firstInversion || voicing == band::Voicing::secondInversion;
            if (inversion && q >= 4)
                continue;
            for (auto inst : { band::Instrument::piano, band::Instrument::pluck })
                for (bool strum : { false, true })
                {
                    auto const root = (q * 5 + (int) voicing * 7 + (strum ? 3 : 0)) % 12; // roots all round the circle
                    Chord const want { root, q, -1 };
                    band::Style style;
                    style.instrument = inst;
                    style.voicing = voicing;
                    style.strummed = strum;
                    auto const x = band::render ({ { 0.0, want } }, 1.5, style, rate, 7u + (uint32_t) seedNo++);
                    auto const seen = chordAt (listen (x), 1.2);
                    auto const ok = nameOf (seen) == nameOf (want) && seen.bass == band::voiceChord (want, voicing)[0] % 12;
                    auto const strict = inst == band::Instrument::piano && voicing == band::Voicing::close;
                    auto& tally = strict ? rootPositionPiano : rest;
                    tally.right += ok ? 1 : 0;
                    tally.all += 1;
                    if (strict)
                    {
                        EXPECT_TRUE (ok) << nameOf (want) << " voicing " << (int) voicing << (strum ? " strummed" : " held")
                                         << ": heard " << nameOf (seen) << " bass " << seen.bass;
                    }
                }
        }
    EXPECT_EQ (rootPositionPiano.all, 14);
    EXPECT_GE (rest.right * 100, 60 * rest.all) << rest.right << " of " << rest.all;
}

// Hysteresis: a held chord decaying for four seconds stays that chord, and so does a strummed one
// with a loud passing note between two strums; a real change is followed within 150 ms.
TEST (BandChords, DecayAndPassingNotesDoNotFlipIt)
{
    band::Style held;
    held.instrument = band::Instrument::piano;
    auto const decaying = listen (band::render ({ { 0.0, { 9, 1, -1 } } }, 4.0, held, rate, 3u)); // A minor
    for (size_t i = (size_t) (0.4 * rate / 512); i < decaying.size(); ++i)
        ASSERT_EQ (nameOf (decaying[i]), "Am") << "at " << i * 512 / rate << " s";

    band::Style strum;
    strum.strummed = true;
    strum.instrument = band::Instrument::piano;
    auto x = band::render ({ { 0.0, { 0, 0, -1 } }, { 3.0, { 5, 0, -1 } } }, 2.0, strum, rate, 5u); // C then F
    std::mt19937 rng (1);
    for (double t : { 0.75, 1.75 }) // a D and a B between two strums, half as loud as one string of them
        band::strike (x, rate, (int64_t) (t * rate), t < 1.0 ? 62 : 71, band::Instrument::piano, 0.1f, 0.25, rng);
    auto const seen = listen (x);
    for (size_t i = (size_t) (0.4 * rate / 512); i < (size_t) (3.0 * rate / 512); ++i)
        ASSERT_EQ (nameOf (seen[i]), "C") << "at " << i * 512 / rate << " s";
    size_t changedAt = 0;
    for (size_t i = (size_t) (3.0 * rate / 512); i < seen.size() && changedAt == 0; ++i)
        if (nameOf (seen[i]) == "F")
            changedAt = i;
    ASSERT_GT (changedAt, 0u);
    EXPECT_LE ((changedAt + 1) * 512 / rate - 3.0, 0.150);
}

TEST (BandChords, TonesAroundTheLead)
{
    int notes[4];
    // C major around A3 (57): E3, G3, C4; the lead's own pitch class goes an octave down.
    ASSERT_EQ (tvr::dsp::chordNotesAround ({ 0, 0, 0 }, 57, notes), 3);
    EXPECT_EQ (std::vector<int> (notes, notes + 3), (std::vector<int> { 52, 55, 60 }));
    ASSERT_EQ (tvr::dsp::chordNotesAround ({ 0, 0, 0 }, 60, notes), 3);
    EXPECT_EQ (std::vector<int> (notes, notes + 3), (std::vector<int> { 48, 55, 64 }));
    // G7 around D4 (62): every tone within a tritone; F# is never there.
    ASSERT_EQ (tvr::dsp::chordNotesAround ({ 7, 2, 7 }, 62, notes), 4);
    EXPECT_EQ (std::vector<int> (notes, notes + 4), (std::vector<int> { 50, 59, 65, 67 }));
    EXPECT_EQ (tvr::dsp::chordNotesAround ({}, 62, notes), 0);
}

namespace
{
struct EngineRun
{
    tvr::HarmonyEngine engine;
    tvr::EngineSettings s;
    std::vector<float> outL, outR;

    EngineRun()
    {
        for (int k = 0; k < 6; ++k)
            s.voice[(size_t) k] = { true, k * 2 - 5, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f };
        s.mix = 0.8f;
    }

    // The lead (mono) and the band (mono, or none when empty) chunk by chunk; after each chunk, check (seconds).
    template <typename Check>
    void run (std::vector<float> const& lead, std::vector<float> const* bandMono, Check&& check)
    {
        engine.prepare (rate, s);
        outL.assign (lead.size(), 0.0f);
        outR.assign (lead.size(), 0.0f);
        for (size_t at = 0; at + 512 <= lead.size(); at += 512)
        {
            float const* in[2] = { lead.data() + at, lead.data() + at };
            float* out[2] = { outL.data() + at, outR.data() + at };
            tvr::HarmonyEngine::BandChunk b;
            float const* bandCh[1] = { bandMono != nullptr ? bandMono->data() + at : nullptr };
            if (bandMono != nullptr)
                b = { bandCh, 1 };
            engine.process (in, out, 1, 2, 512, s, b);
            check ((double) (at + 512) / rate);
        }
    }
};

std::vector<float> sungNote (double secs, double hz)
{
    std::vector<float> x ((size_t) (secs * rate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        auto const t = (double) i / rate;
        phase += 2.0 * 3.14159265358979 * hz * (1.0 + 0.004 * std::sin (2.0 * 3.14159265358979 * 5.0 * t)) / rate;
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (h * phase) / h;
        x[i] = (float) (0.2 * v * std::min (1.0, t / 0.05));
    }
    return x;
}
} // namespace

// "MIDI Chord" from the band: the voices sing the band chord's tones around the lead and change
// with it; with the band chosen but no band connected, nobody sings (as with no MIDI notes held).
TEST (BandChords, VoicesFollowTheBandsChord)
{
    band::Style style;
    style.strummed = true;
    auto const bandTake = band::render ({ { 0.0, { 0, 0, -1 } }, { 3.0, { 5, 0, -1 } } }, 3.0, style, rate, 11u); // C, F
    auto const lead = sungNote (6.0, 220.0);                                                                   // A3
    EngineRun r;
    r.s.midiChord = true;
    r.s.chordFromBand = true;
    std::set<int> early, late;
    r.run (lead, &bandTake, [&] (double t)
    {
        // Each chord once it has settled: from 1 s into the first, from 0.4 s into the second.
        auto* into = t > 1.0 && t < 3.0 ? &early : (t > 3.4 ? &late : nullptr);
        for (int k = 0; k < 6 && into != nullptr; ++k)
            if (auto const n = r.engine.telemetry().voiceNote[(size_t) k].load(); n >= 0)
                into->insert (n);
    });
    EXPECT_EQ (early, (std::set<int> { 52, 55, 60 })); // C major around A3
    EXPECT_EQ (late, (std::set<int> { 45, 53, 60 }));  // F major around A3
    EXPECT_EQ (r.engine.telemetry().band.chordRoot.load(), 5);
    EXPECT_TRUE (r.engine.telemetry().band.playing.load());

    EngineRun none;
    none.s.midiChord = true;
    none.s.chordFromBand = true;
    int singing = 0;
    none.run (lead, nullptr, [&] (double)
    {
        for (auto const& a : none.engine.telemetry().voiceActive)
            singing += a.load() ? 1 : 0;
    });
    EXPECT_EQ (singing, 0);
    EXPECT_FALSE (none.engine.telemetry().band.connected.load());
}

// The band is heard only by the analysers: in Manual key with Key & Scale the output is the same to
// the bit whether a loud band is connected or not.
TEST (BandChords, NothingOfTheBandReachesTheOutput)
{
    band::Style style;
    style.drums = true;
    style.gain = 0.6f;
    auto const bandTake = band::render ({ { 0.0, { 2, 1, -1 } }, { 1.5, { 7, 0, -1 } } }, 1.5, style, rate, 2u);
    auto const lead = sungNote (3.0, 196.0);
    EngineRun with, without;
    with.s.keyMode = without.s.keyMode = 0.0f;
    with.run (lead, &bandTake, [] (double) {});
    without.run (lead, nullptr, [] (double) {});
    ASSERT_EQ (with.outL.size(), without.outL.size());
    EXPECT_TRUE (with.outL == without.outL && with.outR == without.outR);
    EXPECT_GT (with.engine.telemetry().band.level.load(), 0.1f);
}

// Auto key with no singing: the key in force comes from the band (and says so); E minor from
// i-iv-V-i, in force within 8 s and kept to the end. (A lock on chords alone may take longer than
// this take: the voices follow the key in force either way.)
TEST (BandChords, KeyFromTheBandAlone)
{
    band::Style style;
    style.instrument = band::Instrument::pluck;
    style.voicing = band::Voicing::open;
    style.strummed = true;
    std::vector<band::ChordEvent> prog;
    for (int bar = 0; bar < 6; ++bar)
    {
        Chord const seq[] = { { 4, 1, -1 }, { 9, 1, -1 }, { 11, 2, -1 }, { 4, 1, -1 } }; // Em Am B7 Em
        prog.push_back ({ bar * 2.0, seq[bar % 4] });
    }
    auto const bandTake = band::render (prog, 2.0, style, rate, 4u);
    std::vector<float> silence (bandTake.size(), 0.0f);
    EngineRun r;
    r.s.keyMode = 1.0f;
    double eMinorSince = -1.0;
    r.run (silence, &bandTake, [&] (double t)
    {
        auto const& k = r.engine.keyDetector();
        auto const eMinor = k.hasAnswer() && k.answerRoot() == 4 && k.answerMinor();
        if (! eMinor)
            eMinorSince = -1.0;
        else if (eMinorSince < 0.0)
            eMinorSince = t;
    });
    ASSERT_GE (eMinorSince, 0.0) << "E minor is not the key in force at the end";
    EXPECT_LT (eMinorSince, 8.0);
    EXPECT_EQ (r.engine.telemetry().band.keyFrom.load(), tvr::EngineTelemetry::keyFromBand);
}
