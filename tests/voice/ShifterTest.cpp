// The history ring and the four pitch shifters, measured on their output sound.
#include "engine/PitchTracker.h"
#include "voice/DualTap.h"
#include "voice/GrainCloud.h"
#include "voice/History.h"
#include "voice/Psola.h"
#include "voice/Splicer.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>
#include <functional>

using namespace tvr::dsp;
using namespace tvr::test;

namespace
{
// A Psola with memory of its own, as the tests use it alone (a voice lends it the voice's).
struct OwnedPsola : Psola
{
    explicit OwnedPsola (double rate) : memory (Psola::memoryFor (rate)) { prepare (rate, memory.data()); }
    std::vector<float> memory;
};

// Appends the input in 512-sample chunks, as the pipeline does, and asks the shifter for every
// sample of the chunk after the append.
std::vector<float> runShifter (double rate, std::vector<float> const& input, std::function<float (History const&, long long)> const& shifter)
{
    History h;
    h.prepareForRate (rate);
    std::vector<float> out (input.size());
    for (size_t start = 0; start < input.size(); start += 512)
    {
        auto const n = (int) std::min<size_t> (512, input.size() - start);
        auto const blockStart = h.writePos;
        h.append (input.data() + start, n);
        for (int i = 0; i < n; ++i)
            out[start + (size_t) i] = shifter (h, blockStart + i);
    }
    return out;
}

enum class Kind { splicer, dualTap, psola, cloud };
char const* nameOf (Kind k)
{
    switch (k)
    {
        case Kind::splicer: return "Splicer";
        case Kind::dualTap: return "DualTap";
        case Kind::psola: return "Psola";
        case Kind::cloud: return "GrainCloud";
    }
    return "?";
}

std::vector<float> shift (Kind kind, double rate, std::vector<float> const& input, float ratio, float period)
{
    auto const extra = (float) (0.003 * rate);
    switch (kind)
    {
        case Kind::splicer:
        {
            Splicer s;
            s.setup ((float) (0.048 * rate), (int) (0.0003 * rate));
            return runShifter (rate, input, [&] (History const& h, long long p) { return s.process (h, (double) p, ratio, extra); });
        }
        case Kind::dualTap:
        {
            DualTap t;
            t.setup ((float) (0.05 * rate), 0.0f, 1);
            return runShifter (rate, input, [&] (History const& h, long long p) { return t.process (h, (double) p, ratio, extra); });
        }
        case Kind::psola:
        {
            OwnedPsola ps (rate);
            return runShifter (rate, input, [&] (History const& h, long long p) { return ps.process (h, p, ratio, period, 1.0f); });
        }
        case Kind::cloud:
        {
            GrainCloud c;
            c.prepare (rate);
            c.rng.setSeed (99);
            return runShifter (rate, input, [&] (History const& h, long long p)
            {
                float l = 0, r = 0;
                c.process (h, p, ratio, extra, l, r);
                return l + r;
            });
        }
    }
    return {};
}
} // namespace

TEST (History, SizesAndAbsoluteIndexing)
{
    struct { double rate; int size; } const sizes[] = { { 44100, 65536 }, { 48000, 65536 }, { 96000, 131072 }, { 8000, 8192 }, { 20, 64 } };
    for (auto const& s : sizes)
    {
        History h;
        h.prepareForRate (s.rate);
        EXPECT_EQ (h.size, s.size) << s.rate;
        EXPECT_EQ (h.mask, s.size - 1);
        EXPECT_EQ (h.writePos, 0);
    }

    // After more than a full ring the newest samples are where their absolute index says.
    History h;
    h.prepare (64);
    std::vector<float> ramp (200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    h.append (ramp.data(), 150);
    h.append (ramp.data() + 150, 50);
    EXPECT_EQ (h.writePos, 200);
    for (int64_t k = 140; k < 200; ++k)
        EXPECT_EQ (h.at (k), (float) k);
    // The cubic read passes through the samples and is exact on a straight line.
    EXPECT_EQ (h.read (170.0), 170.0f);
    EXPECT_NEAR (h.read (170.25), 170.25f, 1.0e-4f);
}

TEST (Shifters, RatioOneIsAPureDelay)
{
    // A low sine (one period longer than any delay here) gives the delay from its phase.
    for (double rate : { 44100.0, 48000.0 })
    {
        auto const x = sine (rate, 15.0, 2.0, 0.5);
        auto const extra = (float) (0.003 * rate) + 0.37f;

        Splicer s;
        s.setup (2000.0f, 96);
        auto const ys = runShifter (rate, x, [&] (History const& h, long long p) { return s.process (h, (double) p, 1.0f, extra); });
        EXPECT_NEAR (phaseDelaySamples (slice (x, rate, 0.5, 2.0), slice (ys, rate, 0.5, 2.0), rate, 15.0), extra + 1000.0, 0.05)
            << "Splicer at " << rate;
        EXPECT_EQ (s.delay, 1000.0f); // the tap never moved
        EXPECT_EQ (s.fadeRemaining, 0);

        DualTap t;
        t.setup (1800.0f, 0.3f, 5);
        auto const yt = runShifter (rate, x, [&] (History const& h, long long p) { return t.process (h, (double) p, 1.0f, extra); });
        // Tap A sits at its window edge (weight 0), tap B mid-window carries everything.
        EXPECT_NEAR (phaseDelaySamples (slice (x, rate, 0.5, 2.0), slice (yt, rate, 0.5, 2.0), rate, 15.0), extra + 900.0, 0.05)
            << "DualTap at " << rate;
        EXPECT_NEAR (rms (slice (yt, rate, 0.5, 2.0)), rms (slice (x, rate, 0.5, 2.0)), 1.0e-3);
        EXPECT_EQ (t.delayA, 0.0f);
        EXPECT_EQ (t.delayB, 900.0f);
    }
}

TEST (Shifters, ShiftedPitchLandsOnTarget)
{
    // A 330 Hz harmonic tone shifted by an octave up and down and by a fifth (+7 semitones); the
    // pitch is the median of 43 ms frame estimates over 3.5 s once the shifter has settled.
    // Tolerances: Psola is pitch-synchronous, 1 cent. The splicer's segments sit exactly on the
    // target between rare splices, 3 cents. The two-tap shifter crossfades between taps that are
    // not a whole number of periods apart, which walks the phase and biases the pitch by a few
    // cents depending on the tone, 7 cents. The cloud scatters each grain by up to 9 cents and its
    // brightening lowers it by about 2 cents, 5 cents.
    double const f0 = 330.0;
    for (double rate : { 44100.0, 48000.0 })
    {
        auto const x = harmonicTone (rate, f0, 4.0);
        for (auto kind : { Kind::splicer, Kind::dualTap, Kind::psola, Kind::cloud })
            for (float ratio : { 2.0f, 0.5f, std::exp2 (7.0f / 12.0f) })
            {
                auto const y = slice (shift (kind, rate, x, ratio, (float) (rate / f0)), rate, 0.5, 4.0);
                auto const target = f0 * ratio;
                EXPECT_GT (rms (y), 0.25 * rms (x)) << nameOf (kind) << " ratio " << ratio;
                auto const track = trackPitch (y, rate);
                auto const tol = kind == Kind::psola ? 1.0 : kind == Kind::splicer ? 3.0 : kind == Kind::dualTap ? 7.0 : 5.0;
                EXPECT_NEAR (centsBetween (track.medianHz, target), 0.0, tol) << nameOf (kind) << " ratio " << ratio << " at " << rate << " Hz";
                EXPECT_GT (track.voicedShare, kind == Kind::cloud ? 0.4 : 0.6) << nameOf (kind) << " ratio " << ratio;
                std::printf ("%-10s ratio %.4f at %.0f Hz: %+.2f cents, %.0f%% of frames clear\n", nameOf (kind), ratio, rate,
                             centsBetween (track.medianHz, target), 100.0 * track.voicedShare);
            }
    }
}

TEST (Splicer, SplicesOncePerWindowWithAFadeAfterEach)
{
    // Ratio 2 moves the tap one sample per sample: a splice every 2000 samples, each followed by
    // exactly fadeLen samples of crossfade.
    Splicer s;
    s.setup (2000.0f, 96);
    History h;
    h.prepare (65536);
    auto const x = noise (20000, 3);
    std::vector<long long> splices;
    int fading = 0, maxFadeRun = 0;
    for (long long p = 0; p < (long long) x.size(); ++p)
    {
        h.push (x[(size_t) p]);
        auto const before = s.fadeRemaining;
        s.process (h, (double) p, 2.0f, 200.0f);
        if (s.fadeRemaining == 95 && before <= 1)
            splices.push_back (p);
        fading = s.fadeRemaining > 0 || (before > 0) ? fading + 1 : 0;
        maxFadeRun = std::max (maxFadeRun, fading);
    }
    ASSERT_GE (splices.size(), 8u);
    for (size_t k = 1; k < splices.size(); ++k)
        EXPECT_EQ (splices[k] - splices[k - 1], 2000) << "splice " << k;
    EXPECT_EQ (maxFadeRun, 96);

    // During the fade the output moves linearly from the old tap to the new one.
    Splicer a;
    a.setup (100.0f, 10);
    History ramp;
    ramp.prepare (1024);
    for (int i = 0; i < 1000; ++i)
        ramp.push ((float) i);
    // Tap at delay 50 drifting down by 1 per sample: after 51 calls it jumps to delay 99.
    float y = 0;
    for (int i = 0; i < 51; ++i)
        y = a.process (ramp, 900.0, 2.0f, 0.0f);
    // First faded sample: w = 1, all old tap, whose delay is now -1 (reads 901 on the ramp).
    EXPECT_EQ (a.fadeRemaining, 9);
    EXPECT_NEAR (y, 901.0f, 1.0e-3f);
    y = a.process (ramp, 900.0, 2.0f, 0.0f);
    // w = 0.9: 0.1 x new tap (900 - 98) + 0.9 x old tap (900 + 2).
    EXPECT_NEAR (y, 0.1f * 802.0f + 0.9f * 902.0f, 1.0e-2f);
}

TEST (DualTap, BothWindowsAtTheirEdgesGiveExactlyZero)
{
    History h;
    h.prepare (4096);
    for (int i = 0; i < 4096; ++i)
        h.push (0.5f);
    // sin^2 (pi d / 2000) = 0.00045 per tap: the sum 0.0009 is under 0.001, so the output is 0.
    auto const under = 2000.0f / 3.14159265f * std::asin (std::sqrt (0.00045f));
    DualTap t;
    t.setup (2000.0f, 0.0f, 1);
    t.delayA = t.delayB = under;
    EXPECT_EQ (t.process (h, 3000.0, 1.0f, 10.0f), 0.0f);
    // Just above the threshold the taps are heard, normalised by the 0.6 floor.
    auto const over = 2000.0f / 3.14159265f * std::asin (std::sqrt (0.0006f));
    t.delayA = t.delayB = over;
    auto const y = t.process (h, 3000.0, 1.0f, 10.0f);
    EXPECT_NEAR (y, 0.5f * 0.0012f / 0.6f, 1.0e-5f);
}

// Held to whole periods as a voice holds it (the window re-measured every chunk), the two taps
// find their way back to half a window apart and in phase on a sung note with vibrato, shifted a
// fifth up and a fourth down. They start where the demo phrase left Smart Scale's taps before its
// last note: 141 samples apart in a 981-sample window, under a period off a whole number. Before,
// they stayed there: +3.8 and -3.2 cents, the level down to 0.76 and 0.72 of the input's.
TEST (DualTap, PeriodLockedTapsStayInPhaseThroughVibrato)
{
    double const rate = 48000.0, f0 = 293.66, vibratoHz = 5.5, depthCents = 30.0;
    auto const hzAt = [&] (double secs) { return f0 * std::exp2 (depthCents / 1200.0 * std::sin (2.0 * pi * vibratoHz * secs)); };
    std::vector<float> x ((size_t) (6.0 * rate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        for (int k = 1; k <= 10; ++k)
            x[i] += (float) (0.3 / k * std::sin (k * phase + k));
        phase += 2.0 * pi * hzAt ((double) i / rate) / rate;
    }
    for (float ratio : { std::exp2 (7.0f / 12.0f), std::exp2 (-5.0f / 12.0f) })
    {
        DualTap t;
        t.setup ((float) (0.02 * rate), 0.0f, 3);
        t.delayA = 800.0f;
        t.delayB = 941.0f;
        t.lenA = t.lenB = 981.0f;
        auto const y = runShifter (rate, x, [&] (History const& h, long long p)
        {
            if (p % 512 == 0)
            {
                // Every chunk, as the voice does: a whole number of periods, at least 18 ms.
                auto const P = (float) (rate / hzAt ((double) p / rate));
                t.baseLen = std::ceil (0.018f * (float) rate / P) * P;
                t.lockedPeriod = P;
            }
            return t.process (h, (double) p, ratio, (float) (0.003 * rate));
        });
        auto const held = slice (y, rate, 1.0, 6.0);
        auto const track = trackPitch (held, rate);
        ASSERT_GT (track.frames.size(), 50u) << ratio;
        double cents = 0.0;
        for (auto f : track.frames)
            cents += centsBetween (f, f0 * ratio);
        cents /= (double) track.frames.size();
        EXPECT_NEAR (cents, 0.0, 2.0) << "ratio " << ratio;
        EXPECT_GT (rms (held), 0.9 * rms (slice (x, rate, 1.0, 6.0))) << "ratio " << ratio;
        std::printf ("period-locked ratio %.4f: %+.2f cents, rms %.3f of the input's\n", ratio, cents, rms (held) / rms (slice (x, rate, 1.0, 6.0)));
    }
}

TEST (Psola, UnvoicedMarksEveryEightMsWithoutPeakSearch)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        OwnedPsola ps (rate);
        auto const x = noise ((size_t) rate, 21);
        std::vector<double> marks;
        runShifter (rate, x, [&] (History const& h, long long p)
        {
            auto const before = ps.nextMark;
            auto const y = ps.process (h, p, 1.5f, 0.0f, 1.0f);
            if (ps.nextMark != before && before >= 0)
                marks.push_back (ps.nextMark - before);
            return y;
        });
        ASSERT_GT (marks.size(), 50u);
        for (auto m : marks)
            EXPECT_NEAR (m, 0.008 * rate, 1.0e-3) << rate; // whole hops only, ratio ignored
        EXPECT_EQ (ps.lastPeak, -1.0);
        EXPECT_EQ (ps.maxGrain, (int) std::lround (0.03 * rate));
        EXPECT_EQ (ps.bufSize, 8192);
    }
}

TEST (Psola, FormantIsClampedToItsRange)
{
    double const rate = 48000;
    auto const x = harmonicTone (rate, 180.0, 0.5);
    auto run = [&] (float formant)
    {
        OwnedPsola ps (rate);
        return runShifter (rate, x, [&] (History const& h, long long p) { return ps.process (h, p, 1.25f, (float) (rate / 180.0), formant); });
    };
    EXPECT_EQ (run (3.0f), run (1.7f));
    EXPECT_EQ (run (0.2f), run (0.6f));
    EXPECT_NE (run (1.5f), run (1.7f)); // the comparison can tell formants apart
}

TEST (Psola, FormantMovesTheSpectralPeakWhileThePitchStays)
{
    // A 150 Hz tone whose harmonics peak around 1 kHz; a formant factor of 1.3 at ratio 1 should
    // move the power centroid of the harmonics up by about 1.3 and leave the pitch alone.
    double const rate = 48000, f0 = 150.0;
    std::vector<float> x ((size_t) (1.5 * rate), 0.0f);
    for (int k = 1; k * f0 < 5000; ++k)
    {
        auto const a = 0.05 * std::exp (-std::pow ((k * f0 - 1000.0) / 350.0, 2.0)) + 0.005;
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (a * std::sin (2 * pi * k * f0 * (double) i / rate + 0.3 * k));
    }
    auto centroidAndPitch = [&] (float formant)
    {
        OwnedPsola ps (rate);
        auto const y = slice (runShifter (rate, x, [&] (History const& h, long long p) { return ps.process (h, p, 1.0f, (float) (rate / f0), formant); }), rate, 0.4, 1.5);
        double num = 0, den = 0;
        for (int k = 1; k * f0 < 5000; ++k)
        {
            auto const a = std::abs (toneAt (y, rate, k * f0));
            num += k * f0 * a * a;
            den += a * a;
        }
        return std::pair { num / den, trackPitch (y, rate).medianHz };
    };
    auto const [c1, p1] = centroidAndPitch (1.0f);
    auto const [c2, p2] = centroidAndPitch (1.3f);
    double num = 0, den = 0;
    for (int k = 1; k * f0 < 5000; ++k)
    {
        auto const a = std::abs (toneAt (slice (x, rate, 0.4, 1.5), rate, k * f0));
        num += k * f0 * a * a;
        den += a * a;
    }
    EXPECT_NEAR (c1 / (num / den), 1.0, 0.08) << "formant 1 keeps the envelope";
    EXPECT_NEAR (c2 / c1, 1.3, 0.1);
    EXPECT_NEAR (centsBetween (p1, f0), 0.0, 3.0);
    EXPECT_NEAR (centsBetween (p2, f0), 0.0, 3.0);
}

TEST (GrainCloud, AllSlotsBusySpawnsNothingButRestartsCountdown)
{
    double const rate = 48000;
    History h;
    h.prepareForRate (rate);
    auto const x = noise (4096, 8);
    h.append (x.data(), (int) x.size());

    GrainCloud c;
    c.prepare (rate);
    c.rng.setSeed (42);
    for (auto& g : c.grains)
    {
        g.active = true;
        g.length = 5000.0f;
        g.age = 10.0f;
        g.readPos = 1000.0;
        g.rate = 1.0f;
    }
    auto const before = c.grains;
    c.countdown = 1.0f;
    float l = 0, r = 0;
    c.process (h, 4000, 1.5f, 100.0f, l, r);

    Random ref (42);
    auto const u1 = ref.nextFloat();
    EXPECT_FLOAT_EQ (c.countdown, (float) rate / (60.0f + 50.0f * u1));
    EXPECT_EQ (c.rng.nextFloat(), ref.nextFloat()) << "exactly one draw was taken";
    for (size_t k = 0; k < 8; ++k)
    {
        EXPECT_TRUE (c.grains[k].active);
        EXPECT_EQ (c.grains[k].rate, before[k].rate) << "slot " << k << " was not respawned";
        EXPECT_EQ (c.grains[k].age, before[k].age + 1.0f);
    }
}

TEST (GrainCloud, SameSeedSameSound)
{
    double const rate = 44100;
    auto const x = harmonicTone (rate, 200.0, 1.0);
    auto render = [&] (int64_t seed)
    {
        GrainCloud c;
        c.prepare (rate);
        c.rng.setSeed (seed);
        return runShifter (rate, x, [&] (History const& h, long long p)
        {
            float l = 0, r = 0;
            c.process (h, p, 1.3f, 200.0f, l, r);
            return l - 0.5f * r;
        });
    };
    auto const a = render (1234), b = render (1234), c = render (1235);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    EXPECT_GT (rms (a), 0.05);
}

// A voiced tone whose period holds a strong secondary peak a third of a period after the main
// one, sung in bursts so that the lattice is seeded afresh at every onset. The period reaches the
// Psola as the pipeline hands it on: from the lead's pitch tracker, once per 512-sample chunk, 0
// while unvoiced. A lattice seeded on the secondary peak centres every grain between two pitch
// pulses; at +7 the odd harmonics of the shifted tone then cancel and it is heard an octave up.
// Cases: secondary peaks of 0.6 and 0.8 of the main one, onsets that start at full level and
// onsets with a 5 ms attack (during which a secondary pulse can be the largest sample around).
TEST (Psola, EveryOnsetLocksOnThePeriodsMainPeak)
{
    double const rate = 44100, f0 = 220;
    auto const ratio = std::exp2 (7.0f / 12.0f);
    auto const f1 = f0 * ratio;
    auto const P = rate / f0;
    struct Case { double secondary, attackMs; };
    for (auto const c : { Case { 0.6, 0 }, Case { 0.6, 5 }, Case { 0.8, 0 }, Case { 0.8, 5 } })
    {
        // Narrow pulse trains: the main pulse at phase 0, the secondary one at phase 1/3.
        auto pulses = [&] (double t)
        {
            double s = 0;
            for (int k = 1; k <= 16; ++k)
            {
                auto const a = std::exp (-std::pow (k / 9.0, 2.0));
                s += a * (std::cos (2 * pi * k * f0 * t) + c.secondary * std::cos (2 * pi * k * (f0 * t - 1.0 / 3.0)));
            }
            return 0.05 * s;
        };

        // Twelve bursts of 0.5 s after rests of 0.25 s + k x 2.7 ms, so the onsets fall at twelve
        // different phases of the mark grid and of the chunk grid.
        std::vector<float> x;
        std::vector<size_t> onsets;
        for (int k = 0; k < 12; ++k)
        {
            x.resize (x.size() + (size_t) ((0.25 + 0.0027 * k) * rate), 0.0f);
            onsets.push_back (x.size());
            for (int i = 0; i < (int) (0.5 * rate); ++i)
            {
                auto const env = c.attackMs > 0 ? std::min (1.0, i / (0.001 * c.attackMs * rate)) : 1.0;
                x.push_back ((float) (env * pulses (i / rate)));
            }
        }
        x.resize (x.size() + (size_t) (0.25 * rate), 0.0f);

        tvr::dsp::PitchTracker tracker;
        tracker.prepare (rate);
        OwnedPsola ps (rate);
        History h;
        h.prepareForRate (rate);
        std::vector<float> y (x.size());
        std::vector<std::pair<long long, double>> latticeMoves; // (output position, off-lattice samples)
        for (size_t start = 0; start < x.size(); start += 512)
        {
            auto const n = (int) std::min<size_t> (512, x.size() - start);
            for (int i = 0; i < n; ++i)
                tracker.process (x[start + (size_t) i]);
            auto const period = tracker.voiced ? (float) (rate / tracker.hz) : 0.0f;
            auto const blockStart = h.writePos;
            h.append (x.data() + start, n);
            for (int i = 0; i < n; ++i)
            {
                auto const before = ps.lastPeak;
                y[start + (size_t) i] = ps.process (h, blockStart + i, ratio, period, 1.0f);
                if (before > 0 && ps.lastPeak != before)
                {
                    auto const d = (ps.lastPeak - before) / P;
                    latticeMoves.push_back ({ blockStart + i, std::abs (d - std::round (d)) * P });
                }
            }
        }

        int trapped = 0;
        for (size_t k = 0; k < onsets.size(); ++k)
        {
            // The steady part of the burst, once the trailing analysis point is inside it.
            auto const from = (double) onsets[k] / rate + 0.1;
            auto const burst = slice (y, rate, from, from + 0.35);
            double odd = 0, even = 0;
            for (int m = 1; m <= 8; ++m)
                (m % 2 ? odd : even) += std::norm (toneAt (burst, rate, m * f1));
            auto const oddOverEvenDb = 10 * std::log10 (odd / even);
            auto const cents = centsBetween (trackPitch (burst, rate).medianHz, f1);
            SCOPED_TRACE (::testing::Message() << "secondary " << c.secondary << ", attack " << c.attackMs << " ms, onset " << k);
            // Centred on the main pulse the shifted tone's odd harmonics sit 6 to 10 dB under its
            // even ones; centred on the secondary pulse 14 to 22 dB under.
            trapped += oddOverEvenDb < -12 ? 1 : 0;
            EXPECT_GT (oddOverEvenDb, -12.0) << "heard an octave up";
            EXPECT_NEAR (cents, 0.0, 2.0);

            // Once the tone is steady the lattice moves by whole periods only (2 samples for the
            // tracker's period estimate).
            for (auto const& [at, off] : latticeMoves)
            {
                if (at >= (long long) (from * rate) && at < (long long) ((from + 0.35) * rate))
                {
                    EXPECT_LT (off, 2.0) << "lattice jumped at output sample " << at;
                }
            }
        }
        std::printf ("secondary peak %.1f, attack %.0f ms: %d of 12 onsets heard an octave up\n", c.secondary, c.attackMs, trapped);
    }
}
