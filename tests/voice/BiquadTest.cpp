// The five filter sections, checked by running sines through them and reading the gain in dB.
#include "voice/Biquad.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

using tvr::dsp::Biquad;
using namespace tvr::test;

namespace
{
// Steady-state gain at f: a sine runs long enough for the filter to settle, then the tone's
// amplitude is read from the last stretch.
double gainDbAt (Biquad f, double rate, double hz)
{
    f.reset();
    auto const settle = std::max (0.5, 20.0 / hz);
    auto x = sine (rate, hz, settle + std::max (0.25, 40.0 / hz));
    for (auto& v : x)
        v = f.process (v);
    return toDb (std::abs (toneAt (slice (x, rate, settle, 1.0e9), rate, hz)));
}

struct Case
{
    char const* what;
    int type;
    float freq, q, gainDb;
    double probeHz, expectDb, tolDb;
};

// Expected values are properties of the cookbook sections, not their coefficients: low- and
// high-pass give Q (as dB) at the corner and unity far in the pass band; a peak gives its gain at
// the centre; shelves give their full gain far into the shelf and half of it (in dB) at the corner.
// Tolerances allow for the bilinear warp near the corners and the finite measurement window.
Case const cases[] = {
    { "LP corner, Q 0.7071", Biquad::lowPass, 1000, 0.70710678f, 0, 1000, -3.01, 0.05 },
    { "LP pass band", Biquad::lowPass, 1000, 0.70710678f, 0, 50, 0.0, 0.05 },
    { "LP stop band, 3 oct up", Biquad::lowPass, 1000, 0.70710678f, 0, 8000, -37.0, 2.0 },
    { "LP resonant corner, Q 2", Biquad::lowPass, 2000, 2.0f, 0, 2000, 6.02, 0.05 },
    { "HP corner", Biquad::highPass, 500, 0.70710678f, 0, 500, -3.01, 0.05 },
    { "HP pass band", Biquad::highPass, 500, 0.70710678f, 0, 10000, 0.0, 0.05 },
    { "HP stop band, 3 oct down", Biquad::highPass, 800, 0.70710678f, 0, 100, -36.1, 1.0 },
    { "HP ignores gain", Biquad::highPass, 500, 0.70710678f, 12, 500, -3.01, 0.05 },
    { "peak centre +6", Biquad::peak, 1150, 1.1f, 6, 1150, 6.0, 0.05 },
    { "peak centre -9", Biquad::peak, 3000, 0.9f, -9, 3000, -9.0, 0.05 },
    { "peak far away", Biquad::peak, 3000, 0.9f, -9, 60, 0.0, 0.1 },
    { "low shelf floor", Biquad::lowShelf, 350, 0.7f, -6, 20, -6.0, 0.1 },
    { "low shelf corner", Biquad::lowShelf, 350, 0.7f, -6, 350, -3.0, 0.05 },
    { "low shelf top", Biquad::lowShelf, 350, 0.7f, -6, 12000, 0.0, 0.05 },
    { "high shelf top", Biquad::highShelf, 2800, 0.7f, 8, 20000, 8.0, 0.15 },
    { "high shelf corner", Biquad::highShelf, 2800, 0.7f, 8, 2800, 4.0, 0.05 },
    { "high shelf floor", Biquad::highShelf, 2800, 0.7f, 8, 60, 0.0, 0.05 },
};
} // namespace

TEST (Biquad, SectionsMeasuredWithSines)
{
    for (double rate : { 44100.0, 48000.0 })
        for (auto const& c : cases)
        {
            Biquad f;
            f.set (rate, c.type, c.freq, c.q, c.gainDb);
            EXPECT_NEAR (gainDbAt (f, rate, c.probeHz), c.expectDb, c.tolDb) << c.what << " at " << rate << " Hz";
        }
}

TEST (Biquad, IdentityPassesUnchangedAndUnknownTypeIsIdentity)
{
    Biquad f;
    auto const x = noise (1000, 11);
    for (auto v : x)
        ASSERT_EQ (f.process (v), v);

    Biquad g;
    g.set (48000, 2, 1000, 1, 6); // a real peak first, so the fall-back must undo it
    g.set (48000, 7, 1000, 1, 6);
    g.reset();
    for (auto v : x)
        ASSERT_EQ (g.process (v), v);
}

TEST (Biquad, FrequencyBelowTenHertzDesignsAtTen)
{
    // A high-pass asked for 5 Hz must be 3 dB down at 10 Hz (designed there), not at 5 Hz.
    double const rate = 48000;
    Biquad at5, at10;
    at5.set (rate, Biquad::highPass, 5.0f, 0.70710678f, 0);
    at10.set (rate, Biquad::highPass, 10.0f, 0.70710678f, 0);
    EXPECT_NEAR (gainDbAt (at5, rate, 10.0), -3.01, 0.05);
    EXPECT_EQ (at5.b0, at10.b0);
    EXPECT_EQ (at5.a1, at10.a1);
}

TEST (Biquad, FrequencyAboveCeilingDesignsAtPoint45OfRate)
{
    // 30 kHz at 48 kHz becomes 21.6 kHz: the low-pass is 3 dB down there and passes 10 kHz.
    double const rate = 48000;
    Biquad lp;
    lp.set (rate, Biquad::lowPass, 30000.0f, 0.70710678f, 0);
    EXPECT_NEAR (gainDbAt (lp, rate, 21600.0), -3.01, 0.1);
    EXPECT_NEAR (gainDbAt (lp, rate, 1000.0), 0.0, 0.05);
    Biquad ref;
    ref.set (rate, Biquad::lowPass, 21600.0f, 0.70710678f, 0);
    EXPECT_EQ (lp.b0, ref.b0);
    EXPECT_EQ (lp.a2, ref.a2);
}

TEST (Biquad, RedesignKeepsStateAndResetClearsIt)
{
    Biquad f;
    f.set (48000, Biquad::lowPass, 1000, 0.7f, 0);
    for (int i = 0; i < 10; ++i)
        f.process (1.0f);
    auto const y1 = f.y1;
    ASSERT_NE (y1, 0.0f);
    f.set (48000, Biquad::lowPass, 2000, 0.7f, 0);
    EXPECT_EQ (f.y1, y1);
    f.reset();
    EXPECT_EQ (f.x1 + f.x2 + f.y1 + f.y2, 0.0f);
}
