/*
 * Exercises the stereo bus effects (Crowd, HallShift, Ensemble and RoomReverb) by feeding them
 * impulses, tones, silence or seeded noise through a shared chunked runner and then measuring the
 * buffers they rewrite in place. Echo times come from the positions of peaks, levels from RMS in
 * dB, and pitch drift from a windowed spectrum. Every effect is prepared with a sample rate before
 * it processes. Crowd is also reseeded first, because its member layout depends on the seed.
 */
#include "engine/Crowd.h"
#include "engine/Encore.h"
#include "engine/Ensemble.h"
#include "engine/HallShift.h"
#include "engine/RoomReverb.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace tvr::dsp;

namespace
{
// Divides by the requested span, not by the number of samples actually summed; the max with 1
// makes an empty span return 0 instead of dividing by zero.
double rmsOf (std::vector<float> const& x, size_t from, size_t to)
{
    double s = 0;
    for (auto i = from; i < to && i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) std::max<size_t> (1, to - from));
}

// Uniform values in [-level, level) from a seeded juce::Random, so every run of a test hears the
// same input.
std::vector<float> noise (size_t n, int seed, float level)
{
    juce::Random r (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = level * (r.nextFloat() * 2 - 1);
    return x;
}

// Steps through l in blocks of at most chunk samples and hands the shorter remainder over last:
// 48000 samples at 512 makes 93 full blocks and one of 384. r must be at least as long as l.
template <typename Fx>
void runChunks (Fx&& fx, std::vector<float>& l, std::vector<float>& r, int chunk = 512)
{
    for (size_t s = 0; s < l.size(); s += (size_t) chunk)
        fx (l.data() + s, r.data() + s, (int) std::min ((size_t) chunk, l.size() - s));
}
} // namespace

TEST (Crowd, CountsAndGain)
{
    // In these cases count is crowd minus 6 (18 gives 12, 36 gives 30), but Encore::outro keeps
    // the full crowd (30 stays 30). A fractional crowd adds a partial member: 18.5 gives 13
    // members, the last at gain 0.5.
    struct Case { float crowd; int encore; int count; float lastGain; };
    for (auto const& c : { Case { 6, 0, 0, 0 }, Case { 18, 0, 12, 1 }, Case { 36, 0, 30, 1 }, Case { 30, Encore::outro, 30, 1 },
                           Case { 6, Encore::outro, 6, 1 }, Case { 18.5f, 0, 13, 0.5f }, Case { 7, 2, 1, 1 } })
    {
        auto const s = Crowd::size (c.crowd, c.encore);
        EXPECT_EQ (s.count, c.count) << "crowd " << c.crowd << " encore " << c.encore;
        if (c.count > 0)
        {
            EXPECT_NEAR (s.lastGain, c.lastGain, 1e-4f) << "crowd " << c.crowd;
        }
        EXPECT_NEAR (s.outputGain, 0.7f / std::pow (std::max (s.t, 1.0f), 0.28f), 1e-6f);
    }
    // 0.7 / t^0.28 = 0.35 needs t of about 11.9, close to the 12 members at crowd 18.
    EXPECT_NEAR (Crowd::size (18, 0).outputGain, 0.35f, 0.005f);
}

TEST (Crowd, MinimumAddsNothing)
{
    Crowd crowd;
    crowd.prepare (48000);
    crowd.reseed (4242);
    auto l = noise (48000, 1, 0.3f), r = noise (48000, 2, 0.3f);
    auto const l0 = l, r0 = r;
    // Crowd 6 means zero members, so both channels must come back bit-identical to the input.
    runChunks ([&] (float* a, float* b, int n) { crowd.process (a, b, n, 6.0f, 0); }, l, r);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST (Crowd, SameSeedSameLayoutAndSound)
{
    Crowd a, b, c;
    for (auto* x : { &a, &b, &c })
        x->prepare (44100);
    // a and b share a seed and c does not, so a and b must lay out identical members.
    a.reseed (5 * 17 + 4242);
    b.reseed (5 * 17 + 4242);
    c.reseed (6 * 17 + 4242);
    for (int i = 0; i < Crowd::maxMembers; ++i)
    {
        EXPECT_EQ (a.members[(size_t) i].baseDelayMs, b.members[(size_t) i].baseDelayMs);
        EXPECT_EQ (a.members[(size_t) i].phase, b.members[(size_t) i].phase);
        // Members alternate sides, left first, each 0.55..1 of the way over.
        EXPECT_EQ (a.members[(size_t) i].left, i % 2 == 0);
        auto const m = a.members[(size_t) i];
        // Each member's delay window moves up 2.6 ms per index: member 3 must lie in [18.8, 22.8)
        // ms.
        EXPECT_GE (m.baseDelayMs, 11.0f + 2.6f * i);
        EXPECT_LT (m.baseDelayMs, 15.0f + 2.6f * i);
        // Constant-power panning: the squared gains always add up to one.
        EXPECT_NEAR (m.gainL * m.gainL + m.gainR * m.gainR, 1.0f, 1e-5f);
        EXPECT_EQ (m.left, m.gainL > m.gainR);
    }
    EXPECT_NE (a.members[0].baseDelayMs, c.members[0].baseDelayMs);

    auto l1 = noise (44100, 3, 0.3f), r1 = noise (44100, 4, 0.3f);
    auto l2 = l1, r2 = r1;
    runChunks ([&] (float* x, float* y, int n) { a.process (x, y, n, 36.0f, 0); }, l1, r1);
    // b runs in 100-sample blocks and a in 512-sample blocks; exact equality shows the output does
    // not depend on where the block boundaries fall.
    runChunks ([&] (float* x, float* y, int n) { b.process (x, y, n, 36.0f, 0); }, l2, r2, 100);
    EXPECT_EQ (l1, l2) << "same seed, any chunking";
    EXPECT_EQ (r1, r2);
}

TEST (Crowd, FirstMemberEchoesAtItsDelay)
{
    auto const rate = 48000.0;
    Crowd crowd;
    crowd.prepare (rate);
    crowd.reseed (4242);
    std::vector<float> l (9600, 0.0f), r (9600, 0.0f);
    l[0] = 1.0f;
    // Only the left channel gets the impulse, so any energy on the right comes from the member's
    // panning.
    runChunks ([&] (float* a, float* b, int n) { crowd.process (a, b, n, 7.0f, 0); }, l, r); // one member
    auto const m = crowd.members[0];
    // The search starts at 1 so that the dry impulse at sample 0 is never taken as the echo.
    size_t peak = 1;
    for (size_t i = 1; i < l.size(); ++i)
        if (std::abs (l[i]) > std::abs (l[peak]))
            peak = i;
    // Member 0 sits left; its delay wanders base +- depth; 7 kHz smoothing adds a few samples.
    auto const ms = peak / rate * 1000.0;
    // The window allows 0.2 ms late but only 0.1 ms early, to leave room for the smoothing delay.
    EXPECT_GE (ms, m.baseDelayMs - m.depthMs - 0.1);
    EXPECT_LE (ms, m.baseDelayMs + m.depthMs + 0.2);
    EXPECT_GT (std::abs (l[peak]), std::abs (r[peak]));
}

TEST (HallShift, TailRingsForSecondsAndDriftsInPitch)
{
    auto const rate = 48000.0;
    HallShift hall;
    hall.prepare (rate);
    hall.setDecay (1.5f);
    auto const len = (size_t) (5 * rate);
    std::vector<float> l (len, 0.0f), r (len, 0.0f);
    auto const burst = (size_t) (0.5 * rate);
    for (size_t i = 0; i < burst; ++i)
        l[i] = r[i] = (float) (0.3 * std::sin (2 * juce::MathConstants<double>::pi * 440.0 * i / rate));
    runChunks ([&] (float* a, float* b, int n) { hall.process (a, b, n); }, l, r);

    // RMS of a sine with amplitude 0.3, about 0.212; the tail levels are given in dB relative to
    // it.
    auto const dry = 0.3 / std::sqrt (2.0);
    auto db = [&] (double from, double to) { return 20 * std::log10 (rmsOf (l, (size_t) (from * rate), (size_t) (to * rate)) / dry); };
    auto const at1 = db (1.0, 1.5), at2 = db (2.0, 2.5), at3 = db (3.0, 3.5);
    std::printf ("hall tail: %.1f dB at 1 s, %.1f dB at 2 s, %.1f dB at 3 s\n", at1, at2, at3);
    // Rings for seconds after the voices stop, decaying.
    EXPECT_GT (at1, -45.0);
    EXPECT_GT (at2, -90.0); // 1.5 s to -60 dB: about 40 dB per second
    EXPECT_LT (at2, at1);
    EXPECT_LT (at3, at2);

    // Drift: energy-weighted spread of the tail's spectrum around 440 Hz, in cents, over 1 s.
    auto spreadCents = [&] (size_t from)
    {
        double wsum = 0, dev = 0;
        for (double f = 400; f <= 480; f += 0.5)
        {
            double re = 0, im = 0;
            for (size_t i = 0; i < (size_t) rate; ++i)
            {
                auto const w = 0.5 - 0.5 * std::cos (2 * juce::MathConstants<double>::pi * i / rate);
                auto const ph = 2 * juce::MathConstants<double>::pi * f * i / rate;
                re += l[from + i] * w * std::cos (ph);
                im += l[from + i] * w * std::sin (ph);
            }
            auto const p = re * re + im * im;
            auto const c = 1200 * std::log2 (f / 440.0);
            wsum += p;
            dev += p * c * c;
        }
        return std::sqrt (dev / wsum);
    };
    auto const tailSpread = spreadCents ((size_t) (1.0 * rate));
    std::printf ("hall tail spread around 440 Hz: %.1f cents\n", tailSpread);
    EXPECT_GT (tailSpread, 8.0) << "each pass through the loop moves the tail by 3 cents";
}

TEST (HallShift, ClearSilencesTheTail)
{
    HallShift hall;
    hall.prepare (44100);
    hall.setDecay (1.5f);
    auto l = noise (4410, 9, 0.3f), r = l;
    runChunks ([&] (float* a, float* b, int n) { hall.process (a, b, n); }, l, r);
    // Silence fed in after clear must come out as exactly zero, so clear has to empty every delay
    // line and tail.
    hall.clear();
    std::vector<float> z (4410, 0.0f), z2 (4410, 0.0f);
    runChunks ([&] (float* a, float* b, int n) { hall.process (a, b, n); }, z, z2);
    EXPECT_EQ (rmsOf (z, 0, z.size()), 0.0);
}

TEST (Ensemble, ThreeTapsAtTheirDelays)
{
    auto const rate = 48000.0;
    Ensemble ens;
    ens.prepare (rate);
    std::vector<float> l (2400, 0.0f), r (2400, 0.0f);
    l[0] = r[0] = 1.0f;
    runChunks ([&] (float* a, float* b, int n) { ens.process (a, b, n); }, l, r);
    // At sample 0 no tap has arrived yet, so only the 0.55 direct share of the impulse is present.
    EXPECT_FLOAT_EQ (l[0], 0.55f + 0.95f * 0.0f);

    // Returns, in ms, the sample with the largest value in the window, or the most negative one
    // when positive is false. Tap b is subtracted on the left, so its peak there is negative.
    auto peakIn = [&] (std::vector<float> const& x, double fromMs, double toMs, bool positive)
    {
        size_t best = (size_t) (fromMs * rate / 1000);
        for (auto i = best; i < (size_t) (toMs * rate / 1000); ++i)
            if ((positive ? x[i] : -x[i]) > (positive ? x[best] : -x[best]))
                best = i;
        return best * 1000.0 / rate;
    };
    // Taps start at 9 ms + 5 sin (0, 120, 240 degrees): 9, 13.3 and 4.7 ms (+- 0.4 ms fast LFO).
    // Left: a - 0.35 b; right: 0.35 b + c.
    EXPECT_NEAR (peakIn (l, 7, 11, true), 9.0, 0.6);
    EXPECT_NEAR (peakIn (l, 11, 16, false), 13.33, 0.7);
    EXPECT_NEAR (peakIn (r, 2, 7, true), 4.67, 0.7);
    EXPECT_NEAR (peakIn (r, 11, 16, true), 13.33, 0.7);
    // The middle tap is heard at 0.35 of the outer ones (same smoothing on both).
    auto const a = *std::max_element (l.begin() + 300, l.begin() + 520);
    auto const b = -*std::min_element (l.begin() + 540, l.begin() + 770);
    EXPECT_NEAR (b / a, 0.35, 0.08);
}

TEST (Ensemble, HissOnlyWhenSwitchedOn)
{
    Ensemble ens;
    ens.prepare (44100);
    std::vector<float> l (4410, 0.0f), r (4410, 0.0f);
    runChunks ([&] (float* a, float* b, int n) { ens.process (a, b, n); }, l, r);
    EXPECT_EQ (rmsOf (l, 0, l.size()), 0.0);
    // The input is still silence, since the first pass left l at zero, so whatever appears now is
    // the hiss alone.
    ens.hiss = true;
    runChunks ([&] (float* a, float* b, int n) { ens.process (a, b, n); }, l, r);
    // The first 2000 samples are skipped before the level is taken.
    auto const hissDb = 20 * std::log10 (rmsOf (l, 2000, l.size()));
    EXPECT_GT (hissDb, -90.0);
    EXPECT_LT (hissDb, -65.0);
}

TEST (RoomReverb, AirSettingsAndOutro)
{
    auto const p = RoomReverb::settingsFor (0.5f);
    EXPECT_FLOAT_EQ (p.roomSize, 0.27f);
    EXPECT_FLOAT_EQ (p.damping, 0.72f);
    EXPECT_FLOAT_EQ (p.wetLevel, 0.11f);
    EXPECT_FLOAT_EQ (p.dryLevel, 0.96f);
    EXPECT_FLOAT_EQ (p.width, 0.75f);
    EXPECT_FLOAT_EQ (p.freezeMode, 0.0f);

    RoomReverb room;
    room.prepare (48000);
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    // With Encore::outro, an Air of 0.5 is recorded as 0.62; the later 0.501 differs by only
    // 0.001, so lastAir stays where it is.
    room.process (l.data(), r.data(), 512, 0.5f, Encore::outro);
    EXPECT_FLOAT_EQ (room.lastAir, 0.62f);
    room.process (l.data(), r.data(), 512, 0.501f, Encore::outro);
    EXPECT_FLOAT_EQ (room.lastAir, 0.62f) << "moves under 0.002 are ignored";
    room.process (l.data(), r.data(), 512, 0.95f, Encore::outro);
    EXPECT_FLOAT_EQ (room.lastAir, 1.0f) << "clamped";
}

TEST (RoomReverb, AirZeroIsDryOnly)
{
    // JUCE's reverb scales its dry level by 2: at Air 0 the bus comes out 6 dB up and unsmeared.
    RoomReverb room;
    room.prepare (48000);
    auto l = noise (48000, 5, 0.2f), r = noise (48000, 6, 0.2f);
    auto const l0 = l;
    runChunks ([&] (float* a, float* b, int n) { room.process (a, b, n, 0.0f, 0); }, l, r);
    // Skips the first 0.1 s and checks every 97th sample after that against twice the input.
    for (size_t i = 4800; i < l.size(); i += 97)
        ASSERT_NEAR (l[i], 2.0f * l0[i], 1e-5f) << i;
}

TEST (Crowd, NeverReadsAheadOfTheNewestSample)
{
    // Member 0 at its shortest delay with base 11 ms and depth 12 ms would sit 1 ms in the future.
    auto const rate = 48000.0;
    Crowd crowd;
    crowd.prepare (rate);
    crowd.reseed (4242);
    auto& m = crowd.members[0];
    m.baseDelayMs = 11.0f;
    m.depthMs = 12.0f;
    // A phase of 0.5 with rateHz 0 fixes the delay at base minus depth, -1 ms. The read must land
    // one sample late instead of ahead of the write position.
    m.phase = 0.5f;
    m.rateHz = 0.0f;
    std::vector<float> l (40000, 0.0f), r (40000, 0.0f);
    l[0] = 1.0f;
    runChunks ([&] (float* a, float* b, int n) { crowd.process (a, b, n, 7.0f, 0); }, l, r);
    // Right after the impulse the echo is there (one sample late); a ring later nothing returns.
    EXPECT_GT (rmsOf (l, 1, 200), 0.0);
    // From sample 4800 on the output must be silent; a read that wrapped into old buffer contents
    // would bring the impulse back here.
    EXPECT_LT (rmsOf (l, 4800, l.size()), 1e-9) << "no stale audio from a ring ago";
}
