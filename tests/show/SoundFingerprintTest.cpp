// The engines sing as they did before the performance work: six singers on every engine
// ("Saturday Night Special"), and two show-heavy presets (with and without the Showstopper), sing
// six seconds of the demo phrase, and what comes out is held against fingerprints of the renders
// made by the code before that work (SoundFingerprints.h).
//
// A fingerprint keeps, per output channel, the energy, the energy in seven octave bands and 64
// projections onto fixed random +-1 sequences. For a difference e between two renders, each
// projection of e has a mean square of |e|^2, so the mean square of the 128 projection differences
// estimates the energy of the difference (within about half a dB) without keeping the renders.
//
// One last bit of one gain anywhere in the chain already moves the output by about -82 dB, through
// the rounding of the recursive stages after it (DC blockers, tape, rooms); the rewritten voices
// differ from the old ones by that much (-80 to -84 dB), the rest not at all with this compiler.
// Another compiler or other flags round differently everywhere, so the guard sits at -60 dB: well
// clear of rounding, and still far under any change a listener could hear. The spectral choir is
// held to its octave bands instead: a last-bit change of a weak bin's phase advance near half a
// turn picks the other side of the wrap, and the running phases keep that difference, so after a
// few seconds it sings a different waveform with the same spectrum (any change of rounding in the
// choir does that, not only this work's).
//
// TAVRIN_WRITE_FINGERPRINTS=FILE writes the fingerprints of the build under test to FILE (the
// header's format) instead of comparing, for a reference build.
#include "processor/TavrinProcessor.h"
#include "DemoPhrase.h"
#include "SoundFingerprints.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double seconds = 6.0;

struct Case
{
    std::string name;
    int engine; // -1: the preset's own
    int preset;
    bool show;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    for (int e = 0; e < tvr::numEngines; ++e)
        c.push_back ({ "engine" + std::to_string (e), e, 2, false });
    c.push_back ({ "preset29", -1, 29, false });       // Organ Swell: Encore 3, "8VA", crowd 24
    c.push_back ({ "preset31", -1, 31, false });       // Full Congregation: crowd 36, Outro
    c.push_back ({ "preset31show", -1, 31, true });    // and the Showstopper's doubles and reverb
    return c;
}

void setParam (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

// 64 signs per sample from one SplitMix64 hash of its index.
uint64_t signsFor (uint64_t i) noexcept
{
    auto z = i + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

tvr::test::Fingerprint sing (Case const& c)
{
    static auto const phrase = tvr::render::DemoPhrase::render (rate);
    TavrinProcessor p;
    p.loadPreset (c.preset);
    if (c.engine >= 0)
        setParam (p, "engine", (float) c.engine);
    setParam (p, "noise", 0.0f); // the choir's scatter and the hiss are seeded at random
    setParam (p, "show", c.show ? 1.0f : 0.0f);
    p.prepareToPlay (rate, block);

    tvr::test::Fingerprint f {};
    // Octave bands from 100 Hz: a high-pass at the band's lower edge and a low-pass at its upper.
    tvr::dsp::Biquad bands[2][tvr::test::numBands][2];
    for (auto& side : bands)
        for (int b = 0; b < tvr::test::numBands; ++b)
        {
            auto const lo = 100.0f * std::pow (2.0f, (float) b);
            side[b][0].set (rate, tvr::dsp::Biquad::highPass, lo, 0.707f, 0.0f);
            side[b][1].set (rate, tvr::dsp::Biquad::lowPass, 2.0f * lo, 0.707f, 0.0f);
        }

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    auto const total = (int) (seconds * rate) / block * block;
    auto const* x = phrase.getReadPointer (0);
    uint64_t index = 0;
    for (int off = 0; off < total; off += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, off + i < phrase.getNumSamples() ? x[off + i] : 0.0f);
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i, ++index)
        {
            auto const signs = signsFor (index);
            for (int ch = 0; ch < 2; ++ch)
            {
                auto const y = (double) buffer.getSample (ch, i);
                f.energy[ch] += y * y;
                for (int k = 0; k < tvr::test::numProjections; ++k)
                    f.projection[ch][k] += ((signs >> k) & 1) != 0 ? y : -y;
                for (int b = 0; b < tvr::test::numBands; ++b)
                {
                    auto const v = (double) bands[ch][b][1].process (bands[ch][b][0].process ((float) y));
                    f.band[ch][b] += v * v;
                }
            }
        }
    }
    return f;
}

double dB (double energyRatio) { return 10.0 * std::log10 (std::max (energyRatio, 1.0e-30)); }

void write (char const* path)
{
    auto* file = std::fopen (path, "w");
    ASSERT_NE (file, nullptr) << path;
    auto const list = [file] (double const* v, int n)
    {
        std::fprintf (file, "{");
        for (int k = 0; k < n; ++k)
            std::fprintf (file, " %.17g,", v[k]);
        std::fprintf (file, " }");
    };
    std::fprintf (file, "// Written by tavrin_tests_show with TAVRIN_WRITE_FINGERPRINTS set (see SoundFingerprintTest.cpp).\n"
                        "#pragma once\n\n#include \"SoundFingerprint.h\"\n\nnamespace tvr::test\n{\n"
                        "inline constexpr Fingerprint referenceFingerprints[] {\n");
    using tvr::test::numBands, tvr::test::numProjections;
    for (auto const& c : cases())
    {
        auto const f = sing (c);
        std::fprintf (file, "    { \"%s\",\n      ", c.name.c_str());
        list (f.energy, 2);
        std::fprintf (file, ",\n      { ");
        list (f.band[0], numBands);
        std::fprintf (file, ", ");
        list (f.band[1], numBands);
        std::fprintf (file, " },\n      { ");
        list (f.projection[0], numProjections);
        std::fprintf (file, ",\n        ");
        list (f.projection[1], numProjections);
        std::fprintf (file, " } },\n");
    }
    std::fprintf (file, "};\n} // namespace tvr::test\n");
    std::fclose (file);
}
} // namespace

TEST (SoundFingerprint, EveryEngineSingsAsBeforeButForRounding)
{
    if (auto const* path = std::getenv ("TAVRIN_WRITE_FINGERPRINTS"))
    {
        write (path);
        GTEST_SKIP() << "wrote " << path;
    }

    auto const all = cases();
    ASSERT_EQ (std::size (tvr::test::referenceFingerprints), all.size());
    for (size_t i = 0; i < all.size(); ++i)
    {
        auto const& c = all[i];
        auto const& ref = tvr::test::referenceFingerprints[i];
        ASSERT_EQ (c.name, ref.name);
        auto const f = sing (c);
        auto const signal = 0.5 * (ref.energy[0] + ref.energy[1]);
        ASSERT_GT (signal, 1.0) << c.name << ": the reference sings";

        if (c.engine == (int) tvr::Engine::spectralChoir)
        {
            // Octave bands within 0.5 dB where they are within 40 dB of the loudest.
            double loudest = 0.0;
            for (auto const& side : ref.band)
                for (auto v : side)
                    loudest = std::max (loudest, v);
            for (int ch = 0; ch < 2; ++ch)
                for (int b = 0; b < tvr::test::numBands; ++b)
                {
                    if (ref.band[ch][b] > 1.0e-4 * loudest)
                    {
                        EXPECT_NEAR (dB (f.band[ch][b] / ref.band[ch][b]), 0.0, 0.5) << c.name << " channel " << ch << " band " << b;
                    }
                }
            continue;
        }

        double diff = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < tvr::test::numProjections; ++k)
            {
                auto const d = f.projection[ch][k] - ref.projection[ch][k];
                diff += d * d;
            }
        diff /= 2.0 * tvr::test::numProjections;
        auto const level = dB (diff / signal);
        std::printf ("%-14s difference %7.1f dB under the signal\n", c.name.c_str(), -level);
        EXPECT_LT (level, -60.0) << c.name;
    }
}
