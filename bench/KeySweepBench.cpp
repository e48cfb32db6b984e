// Key detection over all 24 keys through the whole plug-in in "Auto" key mode, with the Key
// parameter a tritone away from the sung key so that a right answer can only come from listening.
// Each take is 40 s of a sung melody (tests/show/SungPhrase.h, singMelody): two-bar phrases over a
// chord progression that come to rest on the 3rd, 5th, 6th, 2nd or 7th as often as on the tonic,
// sung by the render tool's glottal-pulse voice with vowels and glides. It is heard alone and over
// a piano-like backing of the same progression at three levels: about 10 dB under the voice, as
// loud, and 6 dB over it.
//
// Per key it prints when the key in force was first right, when the detector first locked and on
// what, the lock time (from when the key in force is the right one, locked, to the end of the take)
// and how often the key in force left the right key after the first right lock. The counters sum
// up: keys right at the end, relative-key answers, keys locked within 5 s (voice alone) or 3 s (with
// a backing), flips, and the median and worst lock time. Runs only with --key-sweep (several minutes).
#include "KeySweep.h"
#include "processor/TavrinProcessor.h"
#include "../tests/show/SungPhrase.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double takeSecs = 40.0;
constexpr std::int64_t noBacking = -100;

char const* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

juce::String keyName (int root, bool minor)
{
    return root < 0 ? juce::String ("none") : juce::String (names[root % 12]) + (minor ? "m" : "");
}

struct Outcome
{
    int root = -1;          // the key in force at the end
    bool minor = false;
    double firstRight = -1; // the key in force first right
    double firstLock = -1;  // the detector first held a lock ...
    int firstLockRoot = -1; // ... on this key
    bool firstLockMinor = false;
    double lockSecs = -1;   // locked on the right key from here to the end; -1 if not
    int flips = 0;          // the key in force left the right key after the first right lock
};

// The generator's backing level for a benchmark argument of -10, 0 or +6 dB: the backing's RMS
// against the voice's, as measured on the generated takes.
float backingLevel (int dbOverVoice) noexcept
{
    return dbOverVoice == 0 ? 0.36f : (dbOverVoice > 0 ? 0.72f : 0.12f);
}

Outcome listen (int root, bool minor, std::int64_t backing)
{
    auto const take = tvr::test::singMelody (root, minor, takeSecs, rate, 5000 + root * 2 + (minor ? 1 : 0),
                                             backing != noBacking, 0.2f, backingLevel ((int) backing));
    TavrinProcessor p;
    auto set = [&] (juce::String const& ident, float v)
    {
        auto* prm = p.parameters().getParameter (ident);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    };
    set ("keymode", 1.0f);
    set ("keysrc", 0.0f);
    set ("key", (float) ((root + 6) % 12));
    // The voices play no part in the detection and are switched off to save time.
    for (int k = 0; k < tvr::numVoices; ++k)
        set (tvr::vid (k, "on"), 0.0f);
    p.prepareToPlay (rate, block);

    Outcome o;
    juce::AudioBuffer<float> b (2, block);
    juce::MidiBuffer none;
    bool wasRight = false, lockedRight = false;
    for (size_t off = 0; off + block <= take.audio.size(); off += block)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (take.audio.data() + off, block, b.getWritePointer (c));
        p.processBlock (b, none);
        auto const& key = p.telemetry().key;
        o.root = key.root.load();
        o.minor = key.minor.load();
        auto const locked = key.locked.load();
        auto const now = (double) (off + block) / rate;
        auto const right = o.root == root && o.minor == minor;
        if (right && o.firstRight < 0)
            o.firstRight = now;
        if (locked && o.firstLock < 0)
        {
            o.firstLock = now;
            o.firstLockRoot = o.root;
            o.firstLockMinor = o.minor;
        }
        if (! right && wasRight && lockedRight)
            ++o.flips;
        if (right && locked && (o.lockSecs < 0 || ! wasRight))
            o.lockSecs = now;
        lockedRight = lockedRight || (right && locked);
        wasRight = right;
    }
    if (! wasRight || ! lockedRight)
        o.lockSecs = -1;
    return o;
}

void KeySweep (benchmark::State& state)
{
    auto const backing = state.range (0);
    auto const goal = backing == noBacking ? 5.0 : 3.0;
    int right = 0, relative = 0, inTime = 0, flips = 0;
    std::vector<double> lockTimes;
    for (auto _ : state)
    {
        right = relative = inTime = flips = 0;
        lockTimes.clear();
        std::printf ("%s\nkey  heard  first right  first lock      locked from  flips\n",
                     backing == noBacking ? "voice alone" : juce::String::formatted ("chord backing at %+d dB", (int) backing).toRawUTF8());
        for (int minor = 0; minor < 2; ++minor)
            for (int root = 0; root < 12; ++root)
            {
                auto const o = listen (root, minor == 1, backing);
                auto const ok = o.lockSecs >= 0;
                // The relative key: A minor for C major, E-flat major for C minor.
                auto const isRelative = o.minor != (minor == 1) && o.root == (minor ? (root + 3) % 12 : (root + 9) % 12);
                right += ok ? 1 : 0;
                relative += isRelative ? 1 : 0;
                flips += o.flips;
                if (ok)
                {
                    lockTimes.push_back (o.lockSecs);
                    inTime += o.lockSecs <= goal ? 1 : 0;
                }
                std::printf ("%-4s %-5s  %9.2f s  %5.2f s %-4s  %9.2f s  %d%s\n", keyName (root, minor == 1).toRawUTF8(),
                             keyName (o.root, o.minor).toRawUTF8(), o.firstRight, o.firstLock,
                             keyName (o.firstLockRoot, o.firstLockMinor).toRawUTF8(), o.lockSecs, o.flips,
                             ok ? "" : (isRelative ? "  RELATIVE" : "  WRONG"));
            }
    }
    std::sort (lockTimes.begin(), lockTimes.end());
    state.counters["keys_right"] = right;
    state.counters["relative"] = relative;
    state.counters[backing == noBacking ? "locked_within_5s" : "locked_within_3s"] = inTime;
    state.counters["flips"] = flips;
    state.counters["median_lock_s"] = lockTimes.empty() ? -1.0 : lockTimes[lockTimes.size() / 2];
    state.counters["worst_lock_s"] = lockTimes.empty() ? -1.0 : lockTimes.back();
}
} // namespace

void tvr::bench::registerKeySweep()
{
    benchmark::RegisterBenchmark ("KeySweep/voice_alone", KeySweep)->Arg (noBacking)->Iterations (1)->Unit (benchmark::kSecond);
    benchmark::RegisterBenchmark ("KeySweep/chord_backing_dB", KeySweep)->Arg (-10)->Arg (0)->Arg (6)->Iterations (1)->Unit (benchmark::kSecond);
}
