/*
 * Drives a key detector and a soundcheck with synthetic input, publishes each into EngineTelemetry
 * through publishKeyDetector and publishSoundcheck, and checks the published atomics. The key
 * tests cover listening progress, chroma scaling and how a locked key's confidence holds through
 * long silence. The soundcheck test covers bar counting, cue choice and the level window.
 */
#include "engine/ShowTelemetry.h"
#include "SungPhrase.h"

#include <gtest/gtest.h>
#include <vector>

TEST (ShowTelemetry, KeyDetectorFields)
{
    tvr::dsp::KeyDetector kd;
    kd.applyCommand (tvr::dsp::KeyDetector::listen, nullptr);
    // 300 voiced hops of 0.009 s give the 2.7 s of heard time checked below.
    for (int i = 0; i < 300; ++i)
        kd.hop (0.009f, true, 0.9f, 0.1f, 64.0f);
    // Bin 4 is the largest, so the bins scale as 4/4 = 1, 2/4 = 0.5 and 1/4 = 0.25.
    kd.instShort = { 0, 0, 1, 0, 4, 0, 0, 2, 0, 0, 0, 0 };
    tvr::EngineTelemetry t;
    tvr::publishKeyDetector (t, kd);
    EXPECT_TRUE (t.listen.on.load());
    EXPECT_NEAR (t.listen.heard.load(), 2.7f, 0.01f);
    EXPECT_NEAR (t.listen.progress.load(), 0.27f, 0.01f) << "2.7 s of a 10 s target";
    EXPECT_FLOAT_EQ (t.listen.limit.load(), 20.0f);
    EXPECT_NEAR (t.key.listened.load(), 2.7f, 0.01f);
    // Chroma scaled to its largest bin.
    EXPECT_FLOAT_EQ (t.key.chroma[4].load(), 1.0f);
    EXPECT_FLOAT_EQ (t.key.chroma[7].load(), 0.5f);
    EXPECT_FLOAT_EQ (t.key.chroma[2].load(), 0.25f);
    EXPECT_EQ (t.key.pendingRoot.load(), -1);
}

// The key chip shows the key in force only while the published confidence is 0.2 or more. Once a
// plainly sung phrase has locked its key, that confidence speaks of the key in force and does not
// fade while nothing more is sung.
TEST (ShowTelemetry, ConfidenceOfAFoundKeyHoldsThroughSilence)
{
    // 108 samples at 12 kHz make a hop of 9 ms.
    constexpr float hop = 108.0f / 12000.0f;
    for (auto [root, minor, seed] : { std::tuple { 3, false, 41 }, std::tuple { 9, true, 42 }, std::tuple { 7, false, 43 } })
    {
        SCOPED_TRACE (juce::String (root) + (minor ? " minor" : " major"));
        tvr::dsp::KeyDetector kd;
        // The stored root starts six semitones from the sung one, so the lock asserted below must
        // come from the phrase.
        kd.storedRoot = (root + 6) % 12;
        // A sample rate of 0 yields only the note list, so the detector is fed ideal pitches from
        // pitchAt.
        auto const take = tvr::test::singInKey (root, minor, 12.0, 0.0, seed, false);
        double t = 0;
        for (; t < 12.0; t += hop)
        {
            auto const m = take.pitchAt (t);
            kd.hop (hop, m > 0, m > 0 ? 0.95f : 0.2f, m > 0 ? 0.08f : 0.001f, m);
        }
        ASSERT_TRUE (kd.hasLock());
        ASSERT_EQ (kd.lockedRoot, root);
        ASSERT_EQ (kd.lockedMinor, minor);
        tvr::EngineTelemetry sung;
        tvr::publishKeyDetector (sung, kd);
        EXPECT_GE (sung.key.conf.load(), 0.5f) << "a locked key is shown as found";

        // Thirty more seconds of unvoiced hops with pitch -1.
        for (; t < 42.0; t += hop)
            kd.hop (hop, false, 0.0f, 0.0f, -1.0f);
        tvr::EngineTelemetry quiet;
        tvr::publishKeyDetector (quiet, kd);
        EXPECT_EQ (kd.lockedRoot, root);
        EXPECT_NEAR (quiet.key.conf.load(), sung.key.conf.load(), 0.02f) << "30 s of silence";
    }
}

TEST (ShowTelemetry, SoundcheckFields)
{
    tvr::dsp::Soundcheck sc;
    sc.prepare (48000);
    tvr::dsp::Soundcheck::Transport transport;
    std::vector<float> x (512, 0.1f);
    // Every chunk has the same level, so all bars tie in RMS and the loudest cue goes to the first
    // of them.
    for (int c = 0; c < 400; ++c)
        sc.process (x.data(), 512, transport, false, 0);
    tvr::EngineTelemetry t;
    tvr::publishSoundcheck (t, sc);
    EXPECT_EQ (t.sc.bar.load(), 3); // 204,800 samples: third bar of 96,000
    EXPECT_EQ (t.key.pendingBar.load(), 3);
    EXPECT_EQ (t.sc.loopBar.load(), 0) << "no bar chosen yet";
    EXPECT_EQ (t.sc.cues[0].load(), 1) << "bar 1 loudest (first of equals)";
    EXPECT_EQ (t.sc.levels[0].load(), 0.0f) << "slot 0 stays empty before 31 bars";
    EXPECT_NEAR (t.sc.levels[1].load(), 0.4f, 1e-4f) << "bar 1: 4 x RMS 0.1";
    EXPECT_FALSE (t.sc.looping.load());
}
