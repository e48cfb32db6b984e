// Key detection over all 24 keys through the whole plug-in in "Auto" key mode: a generated sung
// take of 40 s per key (tests/show/SungPhrase.h), alone and over a simple chord backing (I IV V I
// or i iv v i, piano-like, two seconds a chord, root an octave below) at three levels: about
// 10 dB under the voice, as loud, and 6 dB over it. Reports keys right at the end of the take,
// relative-key confusions, locks that came after 15 s and the median and worst time to lock: the
// moment from which the key in force stays the right one to the end. Runs only with --key-sweep
// (about three minutes).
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

struct Outcome
{
    int root = -1;
    bool minor = false;
    double lockSecs = -1; // -1 when the key in force is wrong at the end
    double firstLockSecs = -1;
};

// The generator's backing level for a benchmark argument of -10, 0 or +6 dB: the backing's RMS
// against the voice's, as measured on the generated takes.
float backingLevel (int dbOverVoice) noexcept
{
    return dbOverVoice == 0 ? 0.36f : (dbOverVoice > 0 ? 0.72f : 0.12f);
}

Outcome listen (int root, bool minor, std::int64_t backing)
{
    auto const take = tvr::test::singInKey (root, minor, takeSecs, rate, 5000 + root * 2 + (minor ? 1 : 0), backing != noBacking,
                                            0.2f, backingLevel ((int) backing));
    TavrinProcessor p;
    auto set = [&] (juce::String const& ident, float v)
    {
        auto* prm = p.parameters().getParameter (ident);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    };
    set ("keymode", 1.0f);
    set ("keysrc", 0.0f);
    // The key parameter starts away from the sung key, so a right answer can only come from
    // listening. The voices play no part in the detection and are switched off to save time.
    set ("key", (float) ((root + 6) % 12));
    for (int k = 0; k < tvr::numVoices; ++k)
        set (tvr::vid (k, "on"), 0.0f);
    p.prepareToPlay (rate, block);

    Outcome o;
    juce::AudioBuffer<float> b (2, block);
    juce::MidiBuffer none;
    bool wasRight = false;
    for (size_t off = 0; off + block <= take.audio.size(); off += block)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (take.audio.data() + off, block, b.getWritePointer (c));
        p.processBlock (b, none);
        o.root = p.telemetry().key.root.load();
        o.minor = p.telemetry().key.minor.load();
        auto const right = o.root == root && o.minor == minor;
        auto const now = (double) (off + block) / rate;
        if (right && ! wasRight)
            o.lockSecs = now;
        if (right && o.firstLockSecs < 0)
            o.firstLockSecs = now;
        wasRight = right;
    }
    if (! wasRight)
        o.lockSecs = -1;
    return o;
}

void KeySweep (benchmark::State& state)
{
    auto const backing = state.range (0);
    int right = 0, relative = 0, lateLocks = 0;
    std::vector<double> lockTimes;
    for (auto _ : state)
    {
        right = relative = lateLocks = 0;
        lockTimes.clear();
        for (int minor = 0; minor < 2; ++minor)
            for (int root = 0; root < 12; ++root)
            {
                auto const o = listen (root, minor == 1, backing);
                auto const ok = o.lockSecs >= 0;
                // The relative key: A minor for C major, E-flat major for C minor.
                auto const isRelative = o.minor != (minor == 1) && o.root == (minor ? (root + 3) % 12 : (root + 9) % 12);
                right += ok ? 1 : 0;
                relative += isRelative ? 1 : 0;
                if (ok)
                {
                    lockTimes.push_back (o.lockSecs);
                    lateLocks += o.lockSecs > 15.0 ? 1 : 0;
                }
                std::printf ("%s %-3s%s: heard %s%s, %s, first right at %5.1f s, locked from %5.1f s\n",
                             backing == noBacking ? "voice alone          " : juce::String::formatted ("backing at %+3d dB", (int) backing).toRawUTF8(), names[root], minor ? "m" : " ", names[o.root], o.minor ? "m" : "",
                             ok ? "right" : (isRelative ? "RELATIVE" : "WRONG"), o.firstLockSecs, o.lockSecs);
            }
    }
    std::sort (lockTimes.begin(), lockTimes.end());
    state.counters["keys_right"] = right;
    state.counters["relative"] = relative;
    state.counters["locks_after_15s"] = lateLocks;
    state.counters["median_lock_s"] = lockTimes.empty() ? -1.0 : lockTimes[lockTimes.size() / 2];
    state.counters["worst_lock_s"] = lockTimes.empty() ? -1.0 : lockTimes.back();
}
} // namespace

void tvr::bench::registerKeySweep()
{
    benchmark::RegisterBenchmark ("KeySweep/voice_alone", KeySweep)->Arg (noBacking)->Iterations (1)->Unit (benchmark::kSecond);
    benchmark::RegisterBenchmark ("KeySweep/chord_backing_dB", KeySweep)->Arg (-10)->Arg (0)->Arg (6)->Iterations (1)->Unit (benchmark::kSecond);
}
