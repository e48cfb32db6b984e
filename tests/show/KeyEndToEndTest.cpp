// Key detection through the whole plug-in: generated sung phrases in a key go through
// processBlock in Auto key mode, and the detector must lock that key. The compact subset runs
// every time; the 24-key sweep (with accuracy and median time to lock) runs on request:
//   tavrin_tests_show --gtest_also_run_disabled_tests --gtest_filter='KeyEndToEnd.*'
#include "SungPhrase.h"
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Note names indexed by root 0 to 11, so a detector root maps straight to its name in keyName.
const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

struct Outcome
{
    bool right = false;
    double lockedAt = -1; // seconds into the take from which the right key stayed locked
    int root = -1;
    bool minor = false;
};

// Builds a fresh processor per take so no detector state leaks between keys; parameters are given
// in plain units and convertTo0to1 maps them to the normalised range setValueNotifyingHost takes.
Outcome runTake (int root, bool minor, double seconds, double rate, int seed, bool backing)
{
    TavrinProcessor p;
    auto set = [&] (char const* id, float v)
    {
        auto* prm = p.apvts.getParameter (id);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    };
    set ("keymode", 1.0f);
    set ("keysrc", 0.0f);
    p.prepareToPlay (rate, 512);

    auto const take = tvr::test::singInKey (root, minor, seconds, rate, seed, backing);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    Outcome o;
    // Only whole 512-sample blocks are fed, so a tail shorter than one block is never processed.
    for (size_t start = 0; start + 512 <= take.audio.size(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, take.audio.data() + start, 512);
        p.processBlock (block, midi);
        auto const& kd = p.keyDetector;
        auto const right = kd.lockedRoot == root && kd.lockedMinor == minor;
        // lockedAt is the end time of the first right block in the current run, e.g. at 44100 Hz a
        // run starting with the block ending at sample 44544 gives about 1.01 s.
        if (right && o.lockedAt < 0)
            o.lockedAt = (double) (start + 512) / rate;
        // Any wrong block clears the time, so only the final unbroken run of the right key counts.
        if (! right)
            o.lockedAt = -1;
    }
    // The reported key is whatever the detector holds after the last block.
    o.root = p.keyDetector.lockedRoot;
    o.minor = p.keyDetector.lockedMinor;
    o.right = o.root == root && o.minor == minor;
    return o;
}

std::string keyName (int root, bool minor)
{
    // A negative root prints as "none", which covers a detector that has locked nothing.
    return root < 0 ? std::string ("none") : std::string (names[root]) + (minor ? "m" : "");
}
} // namespace

TEST (KeyEndToEnd, CompactSubsetLocksInAutoMode)
{
    struct Case { int root; bool minor; bool backing; };
    for (auto const& c : { Case { 2, false, false }, Case { 9, true, false }, Case { 10, false, true }, Case { 4, true, true } })
    {
        // Seeds differ per case, e.g. A minor gives 500 + 9 + 12 = 521 and A# major with chords
        // gives 500 + 10 + 100 = 610.
        auto const seed = 500 + c.root + (c.minor ? 12 : 0) + (c.backing ? 100 : 0);
        auto const o = runTake (c.root, c.minor, 30.0, 44100.0, seed, c.backing);
        EXPECT_TRUE (o.right) << "seed " << seed << ": " << keyName (c.root, c.minor) << (c.backing ? " with chords" : "")
                              << " locked as " << keyName (o.root, o.minor);
        std::printf ("%s%s: %s after %.1f s\n", keyName (c.root, c.minor).c_str(), c.backing ? " + chords" : "",
                     o.right ? "locked" : "WRONG", o.lockedAt);
    }
}

TEST (KeyEndToEnd, DISABLED_AllTwentyFourKeys)
{
    int right = 0, rightBacked = 0, backedRuns = 0;
    std::vector<double> times;
    for (int minor = 0; minor < 2; ++minor)
        for (int root = 0; root < 12; ++root)
        {
            // Unbacked seeds run 700 to 723, one per key; backed runs add 1000 so they never reuse
            // an unbacked take.
            auto const seed = 700 + root + 12 * minor;
            auto const o = runTake (root, minor == 1, 40.0, 44100.0, seed, false);
            // The bool adds as 0 or 1, and only right takes feed the timing median.
            right += o.right;
            if (o.right)
                times.push_back (o.lockedAt);
            std::printf ("%-3s %s %s (%.1f s)\n", keyName (root, minor == 1).c_str(), o.right ? "ok   " : "WRONG",
                         keyName (o.root, o.minor).c_str(), o.lockedAt);
            // Roots 0, 4 and 8 in both modes get a chord-backed run, six in all, and those are
            // only printed, not asserted.
            if (root % 4 == 0)
            {
                ++backedRuns;
                auto const b = runTake (root, minor == 1, 40.0, 44100.0, seed + 1000, true);
                rightBacked += b.right;
                std::printf ("%-3s + chords %s %s (%.1f s)\n", keyName (root, minor == 1).c_str(), b.right ? "ok   " : "WRONG",
                             keyName (b.root, b.minor).c_str(), b.lockedAt);
            }
        }
    std::sort (times.begin(), times.end());
    // Index size / 2 takes the upper of the two middle values for an even count, e.g. 22 right
    // takes give times[11].
    auto const median = times.empty() ? -1.0 : times[times.size() / 2];
    std::printf ("sung phrases, Auto: %d/24 keys right, median time to lock %.1f s; with chord backing %d/%d\n", right,
                 median, rightBacked, backedRuns);
    EXPECT_GE (right, 22);
}
