// Key detection through the whole pipeline: generated sung phrases in every key, in Auto mode.
#include "processor/TavrinProcessor.h"
#include "../show/SungPhrase.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{
struct Outcome
{
    bool locked = false;
    int root = -1;
    bool minor = false;
    double lockSecs = -1;
};

Outcome detect (int root, bool minor, bool backing, std::int64_t seed)
{
    constexpr double rate = 48000.0;
    auto const take = tvr::test::singInKey (root, minor, 24.0, rate, seed, backing);
    TavrinProcessor p;
    // The key parameter starts away from the sung key, so a right answer can only come from listening.
    auto* key = p.parameters().getParameter ("key");
    key->setValueNotifyingHost (key->convertTo0to1 ((float) ((root + 6) % 12)));
    p.prepareToPlay (rate, 512);

    Outcome o;
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer none;
    for (size_t off = 0; off + 512 <= take.audio.size(); off += 512)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (take.audio.data() + off, 512, b.getWritePointer (c));
        p.processBlock (b, none);
        if (o.lockSecs < 0 && p.engine().keyDetector().hasLock())
            o.lockSecs = (double) (off + 512) / rate;
    }
    o.locked = p.telemetry().key.locked.load();
    o.root = p.telemetry().key.root.load();
    o.minor = p.telemetry().key.minor.load();
    return o;
}
} // namespace

TEST (KeyEndToEnd, SungPhrasesLockTheirKey)
{
    // A compact spread of the 24 keys (the full sweep is in the issue note): both modes, sharps and
    // flats, with and without a chord backing on the same input.
    struct Case { int root; bool minor; bool backing; };
    Case const cases[] = { { 2, false, false }, { 9, true, false }, { 7, false, true }, { 4, true, true },
                           { 10, false, false }, { 1, true, false } };
    std::vector<double> lockTimes;
    for (auto c : cases)
    {
        auto const o = detect (c.root, c.minor, c.backing, 1000 + c.root * 2 + (c.minor ? 1 : 0));
        SCOPED_TRACE (juce::String (c.root) + (c.minor ? " minor" : " major") + (c.backing ? " with backing" : ""));
        EXPECT_TRUE (o.locked);
        EXPECT_EQ (o.root, c.root);
        EXPECT_EQ (o.minor, c.minor);
        lockTimes.push_back (o.lockSecs);
    }
    std::sort (lockTimes.begin(), lockTimes.end());
    std::printf ("median time to lock: %.2f s\n", lockTimes[lockTimes.size() / 2]);
}

// The full sweep behind the accuracy figures: all 24 keys, bare and with a chord backing.
// Slow, so it runs only on request: --gtest_also_run_disabled_tests --gtest_filter='*FullSweep*'.
TEST (KeyEndToEnd, DISABLED_FullSweep)
{
    for (bool backing : { false, true })
    {
        int right = 0, total = 0;
        std::vector<double> lockTimes;
        for (int root = 0; root < 12; ++root)
            for (bool minor : { false, true })
            {
                auto const o = detect (root, minor, backing, 5000 + root * 2 + (minor ? 1 : 0));
                ++total;
                auto const ok = o.locked && o.root == root && o.minor == minor;
                right += ok ? 1 : 0;
                if (o.lockSecs >= 0)
                    lockTimes.push_back (o.lockSecs);
                std::printf ("%2d %s %s: %s (locked %d root %d minor %d at %.2f s)\n", root, minor ? "min" : "maj",
                             backing ? "backing" : "bare", ok ? "right" : "WRONG", o.locked, o.root, o.minor, o.lockSecs);
            }
        std::sort (lockTimes.begin(), lockTimes.end());
        std::printf ("%s: %d of %d right, median time to lock %.2f s\n", backing ? "with backing" : "bare", right, total,
                     lockTimes.empty() ? -1.0 : lockTimes[lockTimes.size() / 2]);
        EXPECT_GE (right, total * 9 / 10);
    }
}
