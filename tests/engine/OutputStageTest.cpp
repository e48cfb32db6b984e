#include "AnalysisSignals.h"
#include "engine/DriveTone.h"
#include "engine/FinalMix.h"
#include "engine/OutputLimiter.h"
#include "engine/TapeColour.h"
#include "engine/TapeTransport.h"

#include <gtest/gtest.h>
#include <complex>
#include <limits>

using namespace tvr::dsp;
namespace sig = tvr::test::signals;

namespace
{
constexpr int chunk = 512;

// Runs fn (offset, n) over a length in pipeline-sized chunks.
template <typename Fn>
void inChunks (int length, Fn&& fn, int size = chunk)
{
    for (int o = 0; o < length; o += size)
        fn (o, std::min (size, length - o));
}

std::vector<float> runTransport (TapeTransport& t, std::vector<float> x, float tape)
{
    auto y = x;
    inChunks ((int) x.size(), [&] (int o, int n) { t.process (y.data() + o, x.data() + o, n, tape); });
    return y;
}

// Delay of the transport in samples at every output sample, read off a ramp: Catmull-Rom
// reproduces a straight line exactly, so output = input position - delay.
std::vector<double> transportDelay (double rate, float tape, double seconds)
{
    TapeTransport t;
    t.prepare (rate);
    auto const N = (int) (seconds * rate);
    std::vector<float> ramp ((size_t) N), other ((size_t) N, 0.0f);
    // Ramp in small steps so float keeps ~1e-3 sample resolution over the whole run.
    constexpr float step = 1.0f / 1024.0f;
    for (int i = 0; i < N; ++i)
        ramp[(size_t) i] = (float) i * step;
    auto y = ramp;
    inChunks (N, [&] (int o, int n) { t.process (y.data() + o, other.data() + o, n, tape); });
    std::vector<double> d;
    for (int i = (int) (0.01 * rate); i < N; ++i)
        d.push_back ((double) i - (double) y[(size_t) i] / step);
    return d;
}

double msOf (double samples, double rate) { return samples * 1000.0 / rate; }
} // namespace

//==============================================================================
TEST (TapeTransport, TapeAtZeroIsAnExact3msDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // Impulse response centroid: Catmull-Rom weights sum to 1 and reproduce linear ramps,
        // so the centroid is the fractional delay itself (132.3 samples at 44.1 kHz).
        TapeTransport t;
        t.prepare (rate);
        std::vector<float> x ((size_t) (0.01 * rate), 0.0f);
        x[0] = 1.0f;
        auto const y = runTransport (t, x, 0.0f);
        double sum = 0, moment = 0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            sum += y[i];
            moment += (double) i * y[i];
        }
        EXPECT_NEAR (sum, 1.0, 1e-5);
        EXPECT_NEAR (msOf (moment / sum, rate), 3.0, 1e-4);

        // A 200 Hz sine comes out as the same sine 3 ms later (interpolation error of a cubic
        // at 200 Hz is far below -80 dB).
        TapeTransport u;
        u.prepare (rate);
        auto const N = (int) (0.2 * rate);
        auto const out = runTransport (u, sig::sine (200, rate, N, 0.5f), 0.0f);
        auto const expected = sig::sine (200, rate, N, 0.5f, -2.0 * sig::pi * 200 * 0.003);
        double worst = 0;
        for (int i = (int) (0.005 * rate); i < N; ++i)
            worst = std::max (worst, (double) std::abs (out[(size_t) i] - expected[(size_t) i]));
        EXPECT_LT (worst, 1e-4);
    }
}

TEST (TapeTransport, TapeDepthScalesTheWanderAroundThe3msCentre)
{
    auto const rate = 44100.0;
    auto const still = transportDelay (rate, 0.0f, 4.0);
    auto const half = transportDelay (rate, 0.5f, 4.0);
    auto const full = transportDelay (rate, 1.0f, 4.0);

    double stillDev = 0, fullMin = 1e9, fullMax = -1e9, ratioErr = 0;
    for (size_t i = 0; i < full.size(); ++i)
    {
        stillDev = std::max (stillDev, std::abs (still[i] - 132.3));
        fullMin = std::min (fullMin, full[i]);
        fullMax = std::max (fullMax, full[i]);
        // Same seed, same LFO phases: the wander is exactly proportional to "Tape".
        ratioErr = std::max (ratioErr, std::abs ((half[i] - 132.3) - 0.5 * (full[i] - 132.3)));
    }
    // Ramp read-back resolution is about 0.01 samples.
    EXPECT_LT (stillDev, 0.02);
    EXPECT_LT (ratioErr, 0.03);

    // Wow 0.16 ms + flutter 0.014 ms + drift up to 0.05 ms around 3 ms.
    EXPECT_GE (msOf (fullMin, rate), 3.0 - 0.224);
    EXPECT_LE (msOf (fullMax, rate), 3.0 + 0.224);
    // Over four seconds the 0.5 Hz wow swings through both extremes: at least 0.2 ms peak to peak.
    EXPECT_GT (msOf (fullMax - fullMin, rate), 0.2);
}

TEST (TapeTransport, PrepareRestartsTheSameWobble)
{
    TapeTransport t;
    t.prepare (48000);
    auto const x = sig::noise (11, 48000, 0.5f);
    auto const first = runTransport (t, x, 0.8f);
    // The drift segment carries across preparations, so compare two fresh instances instead
    // and check that a re-prepared one restarts the generator and phases.
    TapeTransport fresh;
    fresh.prepare (48000);
    EXPECT_EQ (runTransport (fresh, x, 0.8f), first);

    TapeTransport again;
    again.prepare (48000);
    runTransport (again, x, 0.8f);
    again.prepare (48000);
    EXPECT_EQ (again.wowPhase, 0.0f);
    EXPECT_EQ (again.historyL.writePos, 0);
}

//==============================================================================
namespace
{
// Gain in dB of the drive/tone stage for a small sine at hz on the left channel.
double driveToneGainDb (double rate, double hz, float drive, int character, float tone, float wear, float amplitude = 0.05f)
{
    DriveTone d;
    d.prepare (rate);
    auto const N = (int) (0.5 * rate);
    auto l = sig::sine (hz, rate, N, amplitude);
    std::vector<float> r ((size_t) N, 0.0f);
    inChunks (N, [&] (int o, int n) { d.process (l.data() + o, r.data() + o, n, drive, character, tone, wear); });
    auto const len = sig::wholeCycles (hz, rate, 0.2);
    return sig::toDb (sig::amplitudeAt (l, hz, rate, N - len, len) / amplitude);
}

// The tilt's response from its own definition: lows through a one-pole at 1200 Hz scaled by
// lowGain, the rest scaled by highGain.
double tiltDb (double rate, double hz, float tone, float wear)
{
    auto const tb = std::clamp (2.0 * (tone - 0.25 * wear) - 1.0, -1.0, 1.0);
    auto const lg = std::pow (10.0, -6.0 * tb / 20.0), hg = std::pow (10.0, 7.0 * tb / 20.0);
    auto const c = 1.0 - std::exp (-2.0 * sig::pi * 1200.0 / rate);
    auto const z1 = std::polar (1.0, -2.0 * sig::pi * hz / rate);
    auto const P = c / (1.0 - (1.0 - c) * z1);
    return sig::toDb (std::abs (lg * P + hg * (1.0 - P)));
}
} // namespace

TEST (DriveTone, NoDriveFlatToneNoWearLeavesTheBusAlone)
{
    auto const seed = 20240611u;
    SCOPED_TRACE ("noise seed " + std::to_string (seed));
    for (int character = 0; character < DriveTone::numCharacters; ++character)
    {
        DriveTone d;
        d.prepare (44100);
        auto const x = sig::noise (seed + (uint32_t) character, 44100, 0.9f);
        auto l = x, r = x;
        inChunks (44100, [&] (int o, int n) { d.process (l.data() + o, r.data() + o, n, 0.0f, character, 0.5f, 0.0f); });
        for (size_t i = 0; i < x.size(); ++i)
        {
            // lo + (y - lo) may differ from y in the last bit.
            ASSERT_NEAR (l[i], x[i], 1e-6f) << "character " << character << " sample " << i;
            ASSERT_NEAR (r[i], x[i], 1e-6f);
        }
    }
}

TEST (DriveTone, ToneTiltMatchesItsShelvesAndWearDarkens)
{
    auto const rate = 44100.0;
    struct Case { float tone, wear; };
    for (auto c : { Case { 1, 0 }, Case { 0, 0 }, Case { 0.62f, 0 }, Case { 0.62f, 1 }, Case { 0.37f, 0 }, Case { 0.8f, 0.4f } })
        for (double hz : { 40.0, 150.0, 1200.0, 5000.0, 12000.0 })
            EXPECT_NEAR (driveToneGainDb (rate, hz, 0, 0, c.tone, c.wear), tiltDb (rate, hz, c.tone, c.wear), 0.05)
                << "tone " << c.tone << " wear " << c.wear << " at " << hz << " Hz";

    // What a user hears: "Tone" 1 drops the lows by 6 dB, "Tone" 0 lifts them by 6 dB (40 Hz is
    // far enough below the 1200 Hz split to be within 0.2 dB of the shelf).
    EXPECT_NEAR (driveToneGainDb (rate, 40, 0, 0, 1.0f, 0), -6.0, 0.2);
    EXPECT_NEAR (driveToneGainDb (rate, 40, 0, 0, 0.0f, 0), 6.0, 0.2);
    // Highs rise towards +7 dB; the one-pole split still leaks some low path near Nyquist.
    EXPECT_GT (driveToneGainDb (rate, 12000, 0, 0, 1.0f, 0), 6.0);

    // Full wear at "Tone" 0.62 sounds like "Tone" 0.37.
    for (double hz : { 100.0, 8000.0 })
        EXPECT_NEAR (driveToneGainDb (rate, hz, 0, 0, 0.62f, 1), driveToneGainDb (rate, hz, 0, 0, 0.37f, 0), 0.01) << hz;
    EXPECT_LT (driveToneGainDb (rate, 8000, 0, 0, 0.62f, 1), driveToneGainDb (rate, 8000, 0, 0, 0.62f, 0) - 2.0);
}

TEST (DriveTone, EveryCharacterKeepsSilenceSilentAndStaysBounded)
{
    for (int character = 0; character < DriveTone::numCharacters; ++character)
        for (float drive : { 0.3f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "character " << character << " drive " << drive);
            DriveTone d;
            d.prepare (48000);
            std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
            inChunks (4096, [&] (int o, int n) { d.process (l.data() + o, r.data() + o, n, drive, character, 0.5f, 0); });
            // Biased curves subtract their bias's own output.
            EXPECT_LT (sig::peakOf (l.data(), 4096), 1e-7f);

            auto big = sig::sine (100, 48000, 48000, 1.0f);
            auto bigR = sig::sine (3000, 48000, 48000, 1.0f);
            inChunks (48000, [&] (int o, int n) { d.process (big.data() + o, bigR.data() + o, n, drive, character, 0.5f, 0); });
            // Saturators: a full-scale input stays within about +3 dB whatever the drive, and the
            // level compensation (1 / k^0.62) never pushes it below -20 dB.
            EXPECT_LT (sig::peakOf (big.data(), 48000), 1.42f);
            EXPECT_LT (sig::peakOf (bigR.data(), 48000), 1.42f);
            EXPECT_GT (sig::peakOf (big.data() + 24000, 24000), 0.1f);
        }
}

TEST (DriveTone, MoreDriveMeansMoreHarmonics)
{
    // Harmonic level of a 100 Hz sine at -20 dBFS relative to its fundamental, "Tone" flat.
    auto distortionDb = [] (int character, float drive) {
        auto const rate = 48000.0;
        DriveTone d;
        d.prepare (rate);
        auto const N = 48000;
        auto l = sig::sine (100, rate, N, 0.1f);
        std::vector<float> r ((size_t) N, 0.0f);
        inChunks (N, [&] (int o, int n) { d.process (l.data() + o, r.data() + o, n, drive, character, 0.5f, 0); });
        auto const len = 24000;
        double harmonics = 0;
        for (int h = 2; h <= 7; ++h)
            harmonics += std::pow (sig::amplitudeAt (l, 100.0 * h, rate, N - len, len), 2.0);
        return sig::toDb (std::sqrt (harmonics) / sig::amplitudeAt (l, 100, rate, N - len, len));
    };
    for (int character = 0; character < DriveTone::numCharacters; ++character)
    {
        auto const low = distortionDb (character, 0.1f), high = distortionDb (character, 0.9f);
        EXPECT_GT (high, low + 6.0) << "character " << character << ": " << low << " dB -> " << high << " dB";
        EXPECT_GT (high, -30.0) << "character " << character;
    }
}

//==============================================================================
namespace
{
struct MixRun
{
    std::vector<float> left, right;
    std::vector<float> duckDepth, sibilance, leadMeter;
};

// Runs the final mix on a lead with a constant voice bus of 1 in both channels and the lead
// level at 0, so the output is the gain applied to the voices.
MixRun voiceGainUnder (std::vector<float> const& lead, FinalMix::Settings s, double rate = 44100)
{
    FinalMix m;
    m.prepare (rate);
    auto const N = (int) lead.size();
    std::vector<float> ones ((size_t) N, 1.0f), zero ((size_t) N, 0.0f);
    MixRun run;
    run.left.resize ((size_t) N);
    run.right.resize ((size_t) N);
    s.lead = 0;
    inChunks (N, [&] (int o, int n) {
        float* out[2] = { run.left.data() + o, run.right.data() + o };
        m.process (lead.data() + o, ones.data() + o, ones.data() + o, zero.data() + o, zero.data() + o, out, 2, n, s);
        run.duckDepth.push_back (m.duckDepth);
        run.sibilance.push_back (m.sibilance);
        run.leadMeter.push_back (m.leadPeak);
    });
    return run;
}

int firstIndex (std::vector<float> const& x, int from, std::function<bool (float)> const& p)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (p (x[(size_t) i]))
            return i;
    return -1;
}
} // namespace

TEST (FinalMix, DuckingPullsTheVoicesDownAtALeadEntryAndRecovers)
{
    auto const rate = 44100.0;
    for (float amplitude : { 0.1f, 0.3f, 0.5f })
    {
        SCOPED_TRACE (amplitude);
        auto const entry = (int) (0.5 * rate);
        auto lead = sig::sine (220, rate, (int) (2.5 * rate), amplitude);
        std::fill (lead.begin(), lead.begin() + entry, 0.0f);

        FinalMix::Settings s;
        s.duck = 1;
        auto const run = voiceGainUnder (lead, s, rate);

        // Untouched before the entry.
        EXPECT_FLOAT_EQ (run.left[(size_t) entry - 1], 1.0f);
        // Down to 1 - 0.85 = 0.15 while the quarter-second average is still catching up; the
        // 30 ms smoother gets within 1 % of it in about 140 ms.
        auto const low = firstIndex (run.left, entry, [] (float g) { return g < 0.16f; });
        ASSERT_GE (low, 0);
        EXPECT_LT (msOf (low - entry, rate), 150.0);
        EXPECT_GE (*std::min_element (run.left.begin(), run.left.end()), 0.149f);
        // Steady lead: back to about 0.86 within a second (the 250 ms average is then within a
        // few percent of settled, hence the tolerance).
        EXPECT_NEAR (run.left[(size_t) (entry + rate)], 0.86f, 0.03f);
        EXPECT_EQ (run.left, run.right);
    }

    // "Duck" scales the depth: at 0.5 the entry dip is 1 - 0.425.
    auto lead = sig::sine (220, rate, (int) rate, 0.3f);
    std::fill (lead.begin(), lead.begin() + 4410, 0.0f);
    FinalMix::Settings half;
    half.duck = 0.5f;
    auto const run = voiceGainUnder (lead, half, rate);
    EXPECT_NEAR (*std::min_element (run.left.begin(), run.left.end()), 0.575f, 0.005f);
    // Published depth: the chunk's mean pull-down.
    EXPECT_GT (*std::max_element (run.duckDepth.begin(), run.duckDepth.end()), 0.35f);
    EXPECT_EQ (run.duckDepth.front(), 0.0f);

    FinalMix::Settings none;
    none.duck = 0;
    auto const flat = voiceGainUnder (lead, none, rate);
    EXPECT_FLOAT_EQ (*std::min_element (flat.left.begin(), flat.left.end()), 1.0f);
}

TEST (FinalMix, SibilanceGuardOnlyActsOnHighShares)
{
    // Lead = 300 Hz + 12 kHz with a chosen share of its power in the 12 kHz part. The guard's
    // 5 kHz high-pass passes 12 kHz at close to unity and 300 Hz at about -50 dB.
    auto const rate = 44100.0;
    struct Case { double share; float gainMin, gainMax; };
    for (auto c : { Case { 0.0, 0.999f, 1.0f }, Case { 0.4, 0.999f, 1.0f }, Case { 0.6, 0.45f, 0.65f },
                    Case { 0.8, 0.099f, 0.101f }, Case { 1.0, 0.099f, 0.101f } })
    {
        auto const N = (int) (0.5 * rate);
        auto const lo = sig::sine (300, rate, N, (float) std::sqrt (2.0 * 0.1 * (1 - c.share)));
        auto const hi = sig::sine (12000, rate, N, (float) std::sqrt (2.0 * 0.1 * c.share));
        std::vector<float> lead ((size_t) N);
        for (int i = 0; i < N; ++i)
            lead[(size_t) i] = lo[(size_t) i] + hi[(size_t) i];
        FinalMix::Settings s;
        s.sGuard = 1;
        auto const run = voiceGainUnder (lead, s, rate);
        auto const g = run.left.back();
        EXPECT_GE (g, c.gainMin) << "share " << c.share;
        EXPECT_LE (g, c.gainMax) << "share " << c.share;
    }
}

TEST (FinalMix, SibilanceGuardAttacksInMillisecondsAndReleasesOver60ms)
{
    auto const rate = 48000.0;
    auto const vowel = sig::sine (300, rate, (int) rate, 0.3f);
    auto const ess = sig::noise (5, (int) rate, 0.5f);
    auto const sStart = (int) (0.2 * rate), sEnd = (int) (0.35 * rate);
    std::vector<float> lead ((size_t) rate);
    for (int i = 0; i < (int) rate; ++i)
    {
        // "s": white noise high-passed by differencing (mostly above 5 kHz).
        auto const hiss = i > 0 ? 0.5f * (ess[(size_t) i] - ess[(size_t) i - 1]) : 0.0f;
        lead[(size_t) i] = (i >= sStart && i < sEnd) ? hiss : vowel[(size_t) i];
    }

    for (float sg : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (sg);
        FinalMix::Settings s;
        s.sGuard = sg;
        auto const run = voiceGainUnder (lead, s, rate);
        EXPECT_FLOAT_EQ (run.left[(size_t) sStart - 1], 1.0f);

        // Down within a few milliseconds (power followers ~5 ms, envelope attack 2 ms).
        auto const floor = 1.0f - 0.9f * sg;
        auto const down = firstIndex (run.left, sStart, [&] (float g) { return g < floor + 0.02f; });
        ASSERT_GE (down, 0);
        EXPECT_LT (msOf (down - sStart, rate), 15.0);

        // Back: the envelope falls by 1/e in 60 ms once the high share drops under 45 %, which
        // takes a few ms of the power followers.
        auto const oneOverE = 1.0f - 0.9f * sg / std::exp (1.0f);
        auto const back = firstIndex (run.left, sEnd, [&] (float g) { return g > oneOverE; });
        ASSERT_GE (back, 0);
        EXPECT_NEAR (msOf (back - sEnd, rate), 62.0, 6.0);
        EXPECT_GT (run.left[(size_t) (sEnd + 0.4 * rate)], 0.99f);

        // Published: the peak envelope x "S-Guard".
        EXPECT_NEAR (*std::max_element (run.sibilance.begin(), run.sibilance.end()), sg, 0.01f);
    }
}

TEST (FinalMix, VoiceGainStereoWidthAndLeadLevel)
{
    FinalMix m;
    m.prepare (44100);
    float const lead[1] = { 0.0f };
    float const vl[1] = { 0.8f }, vr[1] = { 0.2f };
    float const dl[1] = { 0.5f }, dr[1] = { -0.25f };

    struct Case { int stereo; float sideWidth; };
    for (auto c : { Case { 0, 1.0f }, Case { 1, 0.55f }, Case { 2, 0.2f } })
    {
        float l, r;
        float* out[2] = { &l, &r };
        FinalMix::Settings s;
        s.voiceBusGain = 0.5f;
        s.lead = 0.6f;
        s.stereo = c.stereo;
        m.process (lead, vl, vr, dl, dr, out, 2, 1, s);
        // Voices 0.4 / 0.1 after the gain: mid 0.25, side 0.15 x width.
        EXPECT_FLOAT_EQ (l, 0.5f * 0.6f + 0.25f + 0.15f * c.sideWidth) << c.stereo;
        EXPECT_FLOAT_EQ (r, -0.25f * 0.6f + 0.25f - 0.15f * c.sideWidth) << c.stereo;
    }
}

TEST (FinalMix, MonoOutputIsTheHalvedSumOfLeadAndVoices)
{
    auto const N = 2048;
    auto const vl = sig::sine (440, 44100, N, 0.3f), vr = sig::sine (660, 44100, N, 0.2f);
    auto const dl = sig::sine (220, 44100, N, 0.5f), dr = sig::sine (330, 44100, N, 0.4f);
    std::vector<float> silent ((size_t) N, 0.0f), mono ((size_t) N), ref ((size_t) N);

    FinalMix::Settings s;
    s.voiceBusGain = 0.7f;
    s.lead = 0.9f;
    FinalMix m;
    m.prepare (44100);
    inChunks (N, [&] (int o, int n) {
        float* out[1] = { mono.data() + o };
        m.process (silent.data() + o, vl.data() + o, vr.data() + o, dl.data() + o, dr.data() + o, out, 1, n, s);
    });
    for (int i = 0; i < N; ++i)
        EXPECT_NEAR (mono[(size_t) i], (dl[(size_t) i] + dr[(size_t) i]) / 2 * 0.9f + (vl[(size_t) i] + vr[(size_t) i]) / 2 * 0.7f, 1e-6f);
}

TEST (FinalMix, OutputMayAliasTheDryInput)
{
    auto const N = 1500;
    auto const dry = sig::sine (220, 44100, N, 0.5f);
    auto const dryR = sig::sine (330, 44100, N, 0.5f);
    auto const voices = sig::noise (3, N, 0.2f);
    FinalMix::Settings s;
    s.lead = 0.8f;
    s.duck = 0.7f;

    FinalMix a, b;
    a.prepare (44100);
    b.prepare (44100);
    std::vector<float> sepL ((size_t) N), sepR ((size_t) N);
    auto inPlaceL = dry, inPlaceR = dryR;
    inChunks (N, [&] (int o, int n) {
        float* outSep[2] = { sepL.data() + o, sepR.data() + o };
        a.process (dry.data() + o, voices.data() + o, voices.data() + o, dry.data() + o, dryR.data() + o, outSep, 2, n, s);
        float* outIn[2] = { inPlaceL.data() + o, inPlaceR.data() + o };
        b.process (dry.data() + o, voices.data() + o, voices.data() + o, inPlaceL.data() + o, inPlaceR.data() + o, outIn, 2, n, s);
    });
    EXPECT_EQ (sepL, inPlaceL);
    EXPECT_EQ (sepR, inPlaceR);
}

TEST (FinalMix, LeadMeterHoldsThePeakAndDecaysPerChunk)
{
    std::vector<float> lead (4 * chunk, 0.0f);
    lead[100] = -0.8f;
    auto const run = voiceGainUnder (lead, {});
    EXPECT_FLOAT_EQ (run.leadMeter[0], 0.8f);
    EXPECT_FLOAT_EQ (run.leadMeter[1], 0.72f);
    EXPECT_FLOAT_EQ (run.leadMeter[3], 0.8f * 0.9f * 0.9f * 0.9f);
}

//==============================================================================
namespace
{
double colourGainDb (double rate, double hz, float tape)
{
    TapeColour c;
    c.prepare (rate);
    auto const N = (int) (0.5 * rate);
    // Small enough that the tanh stage is linear to better than 0.001 dB.
    auto l = sig::sine (hz, rate, N, 0.001f);
    auto r = l;
    inChunks (N, [&] (int o, int n) { float* out[2] = { l.data() + o, r.data() + o }; c.process (out, 2, n, tape, false); });
    auto const len = sig::wholeCycles (hz, rate, 0.2);
    return sig::toDb (sig::amplitudeAt (l, hz, rate, N - len, len) / 0.001);
}

double rollOffDb (double rate, double hz, float tape)
{
    auto const fc = 20000.0 - 8000.0 * tape;
    auto const c = 1.0 - std::exp (-2.0 * sig::pi * fc / rate);
    return sig::toDb (std::abs (c / (1.0 - (1.0 - c) * std::polar (1.0, -2.0 * sig::pi * hz / rate))));
}
} // namespace

TEST (TapeColour, SkippedAtTapeZero)
{
    auto const x = sig::noise (9, 4096, 1.0f);
    auto l = x, r = x;
    TapeColour c;
    c.prepare (44100);
    float* out[2] = { l.data(), r.data() };
    c.process (out, 2, 4096, 0.0f, true);
    c.process (out, 2, 4096, 0.0005f, true);
    EXPECT_EQ (l, x);
    EXPECT_EQ (r, x);
}

TEST (TapeColour, HeadBumpAndRollOff)
{
    for (double rate : { 44100.0, 96000.0 })
        for (float tape : { 0.35f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, tape " << tape);
            // Bump: a peaking section of 1.6 x "Tape" dB at 80 Hz (0.56 dB at the default 0.35).
            EXPECT_NEAR (colourGainDb (rate, 80, tape), 1.6 * tape, 0.03);
            // Midrange untouched, within the bump's skirt.
            EXPECT_NEAR (colourGainDb (rate, 1000, tape), 0.0, 0.05);
            // Top: the one-pole at 20 kHz - 8 kHz x "Tape".
            EXPECT_NEAR (colourGainDb (rate, 10000, tape), rollOffDb (rate, 10000, tape), 0.05);
        }
    EXPECT_LT (colourGainDb (44100, 12000, 1.0f), colourGainDb (44100, 12000, 0.35f) - 1.0);
}

TEST (TapeColour, SaturatesLoudPeaksAndHissesOnlyWhenSwitchedOn)
{
    TapeColour c;
    c.prepare (44100);
    c.seedHiss (1);
    std::vector<float> l (44100, 0.0f), r (44100, 0.0f);
    float* out[2] = { l.data(), r.data() };
    c.process (out, 2, 44100, 1.0f, false);
    EXPECT_EQ (sig::peakOf (l.data(), 44100), 0.0f);

    c.process (out, 2, 44100, 1.0f, true);
    // Hiss of 0.00006 x "Tape" peak to peak, different in the two channels.
    auto const peak = sig::peakOf (l.data(), 44100);
    EXPECT_GT (peak, 0.00002f);
    EXPECT_LE (peak, 0.00003f);
    EXPECT_NE (l, r);

    // tanh(k x) / k: a full-scale sine comes out softened, under 1 / 2.6 x tanh(2.6) ~ 0.38 plus
    // the bump's small lift.
    auto big = sig::sine (1000, 44100, 44100, 1.0f);
    float* bigOut[1] = { big.data() };
    c.process (bigOut, 1, 44100, 1.0f, false);
    EXPECT_LT (sig::peakOf (big.data() + 22050, 22050), 0.40f);
    EXPECT_GT (sig::peakOf (big.data() + 22050, 22050), 0.36f);
}

//==============================================================================
namespace
{
std::vector<float> limit (OutputLimiter& lim, std::vector<float> x, std::vector<float>* right = nullptr)
{
    inChunks ((int) x.size(), [&] (int o, int n) {
        float* out[2] = { x.data() + o, right != nullptr ? right->data() + o : nullptr };
        lim.process (out, right != nullptr ? 2 : 1, n);
    });
    return x;
}
} // namespace

TEST (OutputLimiter, LookAheadIsOneMillisecondAtLeastEightSamples)
{
    struct Case { double rate; int lookahead, size; };
    for (auto c : { Case { 8000, 8, 32 }, Case { 44100, 44, 128 }, Case { 48000, 48, 128 }, Case { 96000, 96, 256 } })
    {
        OutputLimiter lim;
        lim.prepare (c.rate, true);
        EXPECT_EQ (lim.lookahead, c.lookahead) << c.rate;
        EXPECT_EQ (lim.latency, c.lookahead) << c.rate;
        EXPECT_EQ (lim.size, c.size) << c.rate;

        // A quiet impulse comes out unchanged, lookahead samples later.
        std::vector<float> x (1024, 0.0f);
        x[10] = 0.5f;
        auto const y = limit (lim, x);
        EXPECT_EQ (y[(size_t) (10 + c.lookahead)], 0.5f) << c.rate;
        EXPECT_NEAR (sig::peakOf (y.data(), 1024), 0.5f, 0.0f);

        OutputLimiter zero;
        zero.prepare (c.rate, false);
        EXPECT_EQ (zero.latency, 0);
        EXPECT_EQ (limit (zero, x)[10], 0.5f);
    }
}

TEST (OutputLimiter, FullScaleSineSettlesAtTheCeiling)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        OutputLimiter lim;
        lim.prepare (rate, true);
        auto l = sig::sine (1000, rate, (int) rate, 1.0f);
        auto r = l;
        std::vector<float> reduction;
        inChunks ((int) rate, [&] (int o, int n) {
            float* out[2] = { l.data() + o, r.data() + o };
            lim.process (out, 2, n);
            reduction.push_back (lim.reductionDb);
        });
        // 20 log10 (1 / 0.93) = 0.63 dB; the sampled peak of a 1 kHz sine is within 0.01 dB of 1.
        EXPECT_NEAR (reduction.back(), 0.63f, 0.01f);
        // 0.93 peaks through the soft knee: 0.8496 + 0.0944 tanh ((0.93 - 0.8496) / 0.0944) = 0.915.
        auto const settled = (int) (0.5 * rate);
        EXPECT_NEAR (sig::peakOf (l.data() + settled, (int) rate - settled), 0.915f, 0.002f);
        EXPECT_EQ (l, r);
    }
}

TEST (OutputLimiter, ZeroLatencyActsOnTheCurrentSampleWithAnInstantAttack)
{
    OutputLimiter lim;
    lim.prepare (44100, false);
    std::vector<float> x (2048, 0.1f);
    std::fill (x.begin() + 1000, x.end(), 2.0f);
    auto const y = limit (lim, x);
    // No delay, and the first loud sample is already held to the 0.93 ceiling, then softened.
    EXPECT_FLOAT_EQ (y[999], 0.1f);
    auto const knee = 0.8496f + 0.0944f * std::tanh ((0.93f - 0.8496f) / 0.0944f);
    EXPECT_NEAR (y[1000], knee, 1e-5f);
    EXPECT_NEAR (lim.reductionDb, 20.0f * std::log10 (2.0f / 0.93f), 0.01f);

    // With look-ahead the same step is met by a gain already falling before it arrives.
    OutputLimiter ahead;
    ahead.prepare (44100, true);
    auto const z = limit (ahead, x);
    EXPECT_LT (z[999 + 44], 0.1f);
    EXPECT_LE (z[1000 + 44], 0.944f);
}

TEST (OutputLimiter, NothingEverExceedsTheSoftCeiling)
{
    for (uint32_t seed : { 1u, 2u, 3u, 4u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        std::uniform_int_distribution<int> len (1, 512);

        OutputLimiter lim;
        lim.prepare (44100, true);
        std::vector<float> l (512), r (512);
        float worst = 0;
        for (int block = 0; block < 2000; ++block)
        {
            // Bursts from silence to +60 dB, switching the look-ahead now and then.
            auto const scale = std::pow (10.0f, 3.0f * (u (gen) + 1.0f) - 3.0f);
            auto const n = len (gen);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = u (gen) * scale;
                r[(size_t) i] = u (gen) * scale;
            }
            if (block % 97 == 0)
                lim.setLookAheadOn (! lim.lookAheadOn);
            float* out[2] = { l.data(), r.data() };
            lim.process (out, 2, n);
            worst = std::max ({ worst, sig::peakOf (l.data(), n), sig::peakOf (r.data(), n) });
        }
        EXPECT_LE (worst, OutputLimiter::outputCeiling);
        EXPECT_LE (worst, 0.944f);
        EXPECT_GT (worst, 0.93f);
    }
}

TEST (OutputLimiter, LatencySwitchChangesOnlyTheReadDistance)
{
    OutputLimiter lim;
    lim.prepare (48000, true);
    EXPECT_FALSE (lim.setLookAheadOn (true));
    EXPECT_TRUE (lim.setLookAheadOn (false));
    EXPECT_EQ (lim.latency, 0);
    EXPECT_FALSE (lim.setLookAheadOn (false));
    EXPECT_TRUE (lim.setLookAheadOn (true));
    EXPECT_EQ (lim.latency, 48);

    // Continuous ramp: after switching, the output is the input from 48 samples ago at once.
    std::vector<float> x (512);
    for (int i = 0; i < 512; ++i)
        x[(size_t) i] = 0.001f * (float) i;
    lim.setLookAheadOn (false);
    limit (lim, x);
    lim.setLookAheadOn (true);
    std::vector<float> next (512);
    for (int i = 0; i < 512; ++i)
        next[(size_t) i] = 0.001f * (float) (512 + i);
    auto const y = limit (lim, next);
    EXPECT_FLOAT_EQ (y[0], 0.001f * (512 - 48));
}

TEST (OutputLimiter, MonoOutputLeavesChannelOneAlone)
{
    OutputLimiter lim;
    lim.prepare (44100, false);
    std::vector<float> l (256, 3.0f), r (256, 7.0f);
    float* out[2] = { l.data(), r.data() };
    lim.process (out, 1, 256);
    EXPECT_LE (sig::peakOf (l.data(), 256), 0.944f);
    EXPECT_EQ (r, std::vector<float> (256, 7.0f));
}

//==============================================================================
// Non-finite samples reaching a stage (a misbehaving voice, a host bug) are taken as silence:
// every stage stays finite through a burst of NaN and Inf and afterwards produces exactly what
// it would have after real silence.
TEST (OutputStage, EveryStageRecoversAtOnceFromNonFiniteBursts)
{
    auto const rate = 48000.0;
    auto const N = 8 * chunk;
    auto const burstFrom = 1000, burstTo = 1300;
    auto const nan = std::numeric_limits<float>::quiet_NaN();
    auto const inf = std::numeric_limits<float>::infinity();

    auto const clean = sig::sine (330, rate, N, 0.6f);
    auto dirty = clean, silenced = clean;
    for (int i = burstFrom; i < burstTo; ++i)
    {
        dirty[(size_t) i] = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
        silenced[(size_t) i] = 0.0f;
    }

    // Each stage as (input) -> stereo output, run on a fresh instance.
    struct Stage { const char* name; std::function<std::vector<float> (std::vector<float>)> run; };
    std::vector<Stage> stages {
        { "tape transport", [&] (std::vector<float> x) {
              TapeTransport t; t.prepare (rate);
              auto r = x;
              inChunks (N, [&] (int o, int n) { t.process (x.data() + o, r.data() + o, n, 0.7f); });
              return x; } },
        { "final mix, lead", [&] (std::vector<float> x) {
              FinalMix m; m.prepare (rate);
              std::vector<float> l ((size_t) N), r ((size_t) N);
              FinalMix::Settings s; s.duck = 1; s.sGuard = 1;
              inChunks (N, [&] (int o, int n) {
                  float* out[2] = { l.data() + o, r.data() + o };
                  m.process (x.data() + o, clean.data() + o, clean.data() + o, x.data() + o, x.data() + o, out, 2, n, s); });
              return l; } },
        { "final mix, voices", [&] (std::vector<float> x) {
              FinalMix m; m.prepare (rate);
              std::vector<float> l ((size_t) N), r ((size_t) N);
              inChunks (N, [&] (int o, int n) {
                  float* out[2] = { l.data() + o, r.data() + o };
                  m.process (clean.data() + o, x.data() + o, x.data() + o, clean.data() + o, clean.data() + o, out, 2, n, {}); });
              return r; } },
        { "tape colour", [&] (std::vector<float> x) {
              TapeColour c; c.prepare (rate); c.seedHiss (3);
              auto r = x;
              inChunks (N, [&] (int o, int n) { float* out[2] = { x.data() + o, r.data() + o }; c.process (out, 2, n, 0.8f, true); });
              return x; } },
        { "limiter", [&] (std::vector<float> x) {
              OutputLimiter lim; lim.prepare (rate, true);
              auto r = x;
              inChunks (N, [&] (int o, int n) { float* out[2] = { x.data() + o, r.data() + o }; lim.process (out, 2, n); });
              return x; } },
    };
    for (int character = 0; character < DriveTone::numCharacters; ++character)
        stages.push_back ({ "drive", [&, character] (std::vector<float> x) {
            DriveTone d; d.prepare (rate);
            auto r = x;
            inChunks (N, [&] (int o, int n) { d.process (x.data() + o, r.data() + o, n, 0.6f, character, 0.3f, 0.5f); });
            return x; } });

    for (auto const& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        auto const got = stage.run (dirty);
        auto const want = stage.run (silenced);
        for (int i = 0; i < N; ++i)
        {
            ASSERT_TRUE (std::isfinite (got[(size_t) i])) << "sample " << i;
            ASSERT_EQ (got[(size_t) i], want[(size_t) i]) << "sample " << i;
        }
    }
}

// The stages in pipeline order as the chunk pipeline calls them, with "Tape" 0 and "Mix" 0: a
// full-scale 1 kHz lead passes the mix untouched, the tape colour is skipped, and the limiter
// settles at 0.63 dB of reduction with 0.915 peaks.
TEST (OutputStage, FullScaleLeadThroughTheChainAtTapeZeroAndMixZero)
{
    auto const rate = 44100.0;
    TapeTransport transport;
    DriveTone drive;
    FinalMix mix;
    TapeColour colour;
    OutputLimiter limiter;
    transport.prepare (rate);
    drive.prepare (rate);
    mix.prepare (rate);
    colour.prepare (rate);
    limiter.prepare (rate, true);

    auto const N = (int) rate;
    auto const lead = sig::sine (1000, rate, N, 1.0f);
    auto inL = lead, inR = lead; // the host's buffers, overwritten in place like a real block
    std::vector<float> busL (chunk), busR (chunk);
    float reduction = 0;
    inChunks (N, [&] (int o, int n) {
        auto const voices = sig::noise ((uint32_t) o, n, 0.5f);
        std::copy (voices.begin(), voices.end(), busL.begin());
        std::copy (voices.begin(), voices.end(), busR.begin());
        transport.process (busL.data(), busR.data(), n, 0.0f);
        drive.process (busL.data(), busR.data(), n, 0.3f, DriveTone::valve, 0.62f, 0.0f);
        FinalMix::Settings s;
        s.voiceBusGain = 0.0f; // "Mix" 0
        s.lead = 1.0f;
        s.sGuard = 0.5f;
        s.duck = 0.25f;
        float* out[2] = { inL.data() + o, inR.data() + o };
        mix.process (lead.data() + o, busL.data(), busR.data(), inL.data() + o, inR.data() + o, out, 2, n, s);
        limiter.setLookAheadOn (true);
        colour.process (out, 2, n, 0.0f, true);
        limiter.process (out, 2, n);
        reduction = limiter.reductionDb;
    });
    EXPECT_NEAR (reduction, 0.63f, 0.01f);
    EXPECT_NEAR (sig::peakOf (inL.data() + N / 2, N / 2), 0.915f, 0.002f);
    EXPECT_LE (sig::peakOf (inL.data(), N), 0.944f);
}
