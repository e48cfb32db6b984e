// A validator of our own: the built Tavrin.vst3, loaded through JUCE's VST3 hosting, put through
// what the strictest plug-in validators do, and a little more. Every random choice comes from a
// printed seed. Lengths are chosen so the whole suite takes about a minute on two cores.
#include "CountingNew.h"
#include "EditorTestSupport.h"
#include "HeadlessHost.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
using Plugin = std::unique_ptr<juce::AudioPluginInstance>;

Plugin load (double rate, int block)
{
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        tvr::host::enableMainBuses (*plugin);
        plugin->setRateAndBufferSizeDetails (rate, block);
        plugin->prepareToPlay (rate, block);
    }
    return plugin;
}

// One long sung vowel (A3, vibrato, two formants) at any rate, a sample at a time.
struct Voice
{
    double rate, phase = 0.0, time = 0.0;

    explicit Voice (double r) : rate (r) {}

    float next()
    {
        auto const f = 220.0 * (1.0 + 0.006 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * time));
        time += 1.0 / rate;
        phase += 2.0 * juce::MathConstants<double>::pi * f / rate;
        double v = 0.0;
        for (int h = 1; h <= 12 && h * 220.0 < 0.45 * rate; ++h)
        {
            auto const fh = h * 220.0;
            auto const formant = 1.0 + 2.0 * std::exp (-std::pow ((fh - 700.0) / 250.0, 2.0))
                                 + 1.2 * std::exp (-std::pow ((fh - 1200.0) / 300.0, 2.0));
            v += formant / h * std::sin (h * phase);
        }
        return (float) (0.07 * v);
    }

    void fill (juce::AudioBuffer<float>& b, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            auto const x = next();
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample (c, i, x);
        }
    }
};

// What came out of a stretch of blocks.
struct Outcome
{
    bool finite = true;
    float peak = 0.0f;
    double sumSquares = 0.0;
    juce::int64 samples = 0;

    void add (juce::AudioBuffer<float> const& b, int n)
    {
        for (int c = 0; c < 2 && c < b.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                auto const v = b.getSample (c, i);
                finite = finite && std::isfinite (v);
                peak = std::max (peak, std::abs (v));
                sumSquares += (double) v * v;
            }
        samples += n;
    }
    double rms() const { return samples > 0 ? std::sqrt (sumSquares / (2.0 * (double) samples)) : 0.0; }
};

// Runs `total` samples of the voice through the plug-in in blocks whose sizes nextBlock() gives,
// measuring the second half.
template <typename NextBlock>
Outcome sing (juce::AudioPluginInstance& plugin, Voice& voice, juce::int64 total, int maxBlock, NextBlock&& nextBlock)
{
    juce::AudioBuffer<float> b (2, maxBlock);
    juce::MidiBuffer midi;
    Outcome out;
    for (juce::int64 done = 0; done < total;)
    {
        auto const n = (int) std::min<juce::int64> (nextBlock(), total - done);
        b.setSize (2, n, false, false, true);
        voice.fill (b, n);
        plugin.processBlock (b, midi);
        if (done >= total / 2)
            out.add (b, n);
        done += n;
    }
    return out;
}

constexpr unsigned suiteSeed = 20261213u;
} // namespace

//==============================================================================
// Every rate from 22.05 to 192 kHz with blocks of 1, 7, 64, 512 and 4096 samples, and blocks of
// random sizes within one run: finite, within the limiter's ceiling, sounding, and with the latency
// the rate calls for.
TEST (Validator, EveryRateAndBlockSize)
{
    std::mt19937 rng (suiteSeed);
    SCOPED_TRACE ("seed " + std::to_string (suiteSeed));
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        auto plugin = load (rate, 4096);
        ASSERT_NE (plugin, nullptr);
        tvr::host::settle (*plugin, 60);
        EXPECT_EQ (plugin->getLatencySamples(), std::max (8, (int) std::lround (0.001 * rate))) << rate;
        Voice voice (rate);
        for (int block : { 1, 7, 64, 512, 4096, 0 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + (block == 0 ? juce::String ("varying") : juce::String (block)) + " blocks");
            // Small blocks cost a call each, so they run shorter stretches.
            auto const total = (juce::int64) (block == 1 ? 3000 : block == 7 ? 12000 : (int) (0.25 * rate));
            std::uniform_int_distribution<int> size (1, 4096);
            auto const out = sing (*plugin, voice, total, 4096, [&] { return block > 0 ? block : size (rng); });
            EXPECT_TRUE (out.finite);
            EXPECT_LE (out.peak, 1.0f);
            EXPECT_GT (out.rms(), 1e-3);
        }
        plugin->releaseResources();
    }
}

// Every layout the plug-in accepts (mono or stereo in, mono or stereo out) sings; the ones it
// refuses stay refused.
TEST (Validator, EveryBusLayout)
{
    auto const mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    for (auto const& [in, out] : std::vector<std::pair<juce::AudioChannelSet, juce::AudioChannelSet>> {
             { mono, mono }, { mono, stereo }, { stereo, mono }, { stereo, stereo } })
    {
        SCOPED_TRACE (in.getDescription() + " in, " + out.getDescription() + " out");
        juce::String error;
        auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = in;
        layout.outputBuses.getReference (0) = out;
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer midi;
        Voice voice (48000.0);
        Outcome o;
        for (int k = 0; k < 60; ++k)
        {
            voice.fill (b, 512);
            plugin->processBlock (b, midi);
            if (k >= 30)
                for (int c = 0; c < out.size(); ++c)
                    o.add (juce::AudioBuffer<float> (b.getArrayOfWritePointers() + c, 1, 512), 512);
        }
        EXPECT_TRUE (o.finite);
        EXPECT_GT (o.rms(), 1e-3);
    }
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto layout = plugin->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (plugin->setBusesLayout (layout));
}

// NaN, infinities and denormals in the input: the output stays finite and sings again within a block.
TEST (Validator, NonFiniteAndDenormalInput)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    Voice voice (48000.0);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    auto const nan = std::numeric_limits<float>::quiet_NaN();
    auto const inf = std::numeric_limits<float>::infinity();
    auto const denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    for (auto const& [name, value] : std::vector<std::pair<char const*, float>> {
             { "NaN", nan }, { "+Inf", inf }, { "-Inf", -inf }, { "denormal", denormal }, { "-denormal", -denormal } })
    {
        SCOPED_TRACE (name);
        for (int k = 0; k < 40; ++k) // sing
        {
            voice.fill (b, 512);
            plugin->processBlock (b, midi);
        }
        for (int k = 0; k < 4; ++k) // whole blocks of the value, then one value inside a block
        {
            voice.fill (b, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    if (k < 3 || i == 100)
                        b.setSample (c, i, value);
            plugin->processBlock (b, midi);
            Outcome o;
            o.add (b, 512);
            EXPECT_TRUE (o.finite) << "block " << k;
        }
        voice.fill (b, 512);
        plugin->processBlock (b, midi); // one block of grace
        Outcome after;
        for (int k = 0; k < 20; ++k)
        {
            voice.fill (b, 512);
            plugin->processBlock (b, midi);
            after.add (b, 512);
        }
        EXPECT_TRUE (after.finite);
        EXPECT_GT (after.rms(), 1e-3);
    }
}

// Every parameter automated at random, a few at a time, in 32-sample sub-blocks.
TEST (Validator, RandomAutomationIn32SampleSubBlocks)
{
    auto plugin = load (44100.0, 32);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 rng (suiteSeed + 1);
    SCOPED_TRACE ("seed " + std::to_string (suiteSeed + 1));
    std::uniform_int_distribution<int> which (0, tvr::numParameters - 1);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto const& params = plugin->getParameters();
    Voice voice (44100.0);
    juce::AudioBuffer<float> b (2, 32);
    juce::MidiBuffer midi;
    Outcome out;
    std::vector<int> touched ((size_t) tvr::numParameters, 0);
    for (int sub = 0; sub < 6000; ++sub) // 4.4 s
    {
        for (int k = 0; k < 3; ++k)
        {
            auto const i = which (rng);
            params[i]->setValueNotifyingHost (unit (rng));
            ++touched[(size_t) i];
        }
        voice.fill (b, 32);
        plugin->processBlock (b, midi);
        out.add (b, 32);
    }
    EXPECT_TRUE (out.finite);
    EXPECT_LE (out.peak, 1.0f);
    for (int i = 0; i < tvr::numParameters; ++i)
        EXPECT_GT (touched[(size_t) i], 0) << tvr::parameterIds()[i];
}

// The state a host saves, restored into a fresh instance and saved again, is the same to the byte,
// for a fresh instance and for one with every parameter moved.
TEST (Validator, StateSavedRestoredAndSavedAgainIsIdentical)
{
    std::mt19937 rng (suiteSeed + 2);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (bool moved : { false, true })
    {
        SCOPED_TRACE (moved ? "every parameter moved" : "fresh");
        auto a = load (48000.0, 512);
        ASSERT_NE (a, nullptr);
        if (moved)
        {
            a->setCurrentProgram (23);
            for (int i = 0; i < tvr::numParameters; ++i)
                a->getParameters()[i]->setValueNotifyingHost (unit (rng));
        }
        Voice voice (48000.0);
        sing (*a, voice, 2048, 512, [] { return 512; });
        tvr::host::settle (*a, 60);
        juce::MemoryBlock first, second;
        a->getStateInformation (first);

        auto b = load (48000.0, 512);
        ASSERT_NE (b, nullptr);
        b->setStateInformation (first.getData(), (int) first.getSize());
        sing (*b, voice, 2048, 512, [] { return 512; });
        tvr::host::settle (*b, 60);
        b->getStateInformation (second);
        EXPECT_EQ (first.getSize(), second.getSize());
        EXPECT_TRUE (first == second) << "the second save differs";
    }
}

// The editor opened and closed three times while another thread keeps the audio running.
TEST (Validator, EditorOpenedAndClosedWhileAudioRuns)
{
    if (tvr::test::xDisplayName().isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) could be started";
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        Voice voice (48000.0);
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            voice.fill (b, 256);
            plugin->processBlock (b, midi);
            Outcome o;
            o.add (b, 256);
            finite = finite && o.finite;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        auto const before = blocks.load();
        tvr::test::pumpUntil ([&] { return blocks.load() > before + 100; }, 5000);
        editor.reset();
        tvr::test::pumpUntil ([] { return false; }, 100);
    }
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 300);
}

// Fifty instances, one after another: created, prepared, run, released and destroyed.
TEST (Validator, FiftyInstancesInARow)
{
    for (int i = 0; i < 50; ++i)
    {
        auto plugin = load (i % 2 == 0 ? 44100.0 : 48000.0, 512);
        ASSERT_NE (plugin, nullptr) << "instance " << i;
        Voice voice (48000.0);
        auto const out = sing (*plugin, voice, 1024, 512, [] { return 512; });
        ASSERT_TRUE (out.finite) << "instance " << i;
        plugin->releaseResources();
    }
}

// Eight instances processing at once, each on its own thread: every one stays finite and sings.
TEST (Validator, EightInstancesInParallelThreads)
{
    constexpr int count = 8, block = 512, blocks = 200;
    std::vector<Plugin> plugins;
    for (int i = 0; i < count; ++i)
    {
        plugins.push_back (load (48000.0, block));
        ASSERT_NE (plugins.back(), nullptr);
        plugins.back()->setCurrentProgram (8);
    }
    for (auto& p : plugins)
        tvr::host::settle (*p, 20);
    std::vector<Outcome> outcomes ((size_t) count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&, i]
        {
            Voice voice (48000.0);
            outcomes[(size_t) i] = sing (*plugins[(size_t) i], voice, (juce::int64) block * blocks, block, [] { return 512; });
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < count; ++i)
    {
        EXPECT_TRUE (outcomes[(size_t) i].finite) << "instance " << i;
        EXPECT_GT (outcomes[(size_t) i].rms(), 1e-3) << "instance " << i;
    }
}

// A host saving and restoring the state from another thread while the audio runs.
TEST (Validator, StateFromAnotherThreadWhileProcessing)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->setCurrentProgram (31);
    tvr::host::settle (*plugin, 60);
    juce::MemoryBlock other;
    {
        auto source = load (48000.0, 256);
        ASSERT_NE (source, nullptr);
        source->setCurrentProgram (4);
        tvr::host::settle (*source, 60);
        source->getStateInformation (other);
    }
    // JUCE's host side takes the message-manager lock for state calls from other threads, so this
    // (the message) thread keeps the message loop running while the two others work.
    std::atomic<bool> running { true }, stateDone { false }, audioDone { false };
    std::atomic<int> saves { 0 };
    std::thread state ([&]
    {
        juce::MemoryBlock mine;
        while (running.load())
        {
            plugin->getStateInformation (mine);
            plugin->setStateInformation (other.getData(), (int) other.getSize());
            plugin->setStateInformation (mine.getData(), (int) mine.getSize());
            ++saves;
        }
        stateDone = true;
    });
    Outcome out;
    std::thread audio ([&]
    {
        Voice voice (48000.0);
        out = sing (*plugin, voice, 48000 * 2, 256, [] { return 256; });
        audioDone = true;
    });
    tvr::test::pumpUntil ([&] { return audioDone.load(); }, 120000);
    running = false;
    tvr::test::pumpUntil ([&] { return stateDone.load(); }, 20000);
    audio.join();
    state.join();
    EXPECT_TRUE (out.finite);
    EXPECT_GT (saves.load(), 5);
    EXPECT_NE (tvr::host::processorState (*plugin), nullptr) << "the state still reads back";
}

// The audio callback allocates nothing once running: not with notes and controllers arriving, not
// with the host moving parameters, not at any block size. Nothing but JUCE 7.0.5's VST3 wrapper: its
// buffer mapper copies each input bus's channel map, a std::vector, by value in every callback
// (ClientBufferMapperData::setUpInputChannels), which is exactly one allocation per input bus per
// callback here: the main input and the band's side chain (even while it is off). Anything of ours
// would come on top of that.
TEST (Validator, NoAllocationInTheAudioCallback)
{
    using tvr::test::heap::allocations;
    using tvr::test::heap::Counting;
    for (int block : { 64, 512, 4096 })
    {
        SCOPED_TRACE (std::to_string (block) + "-sample blocks");
        auto plugin = load (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        Voice voice (48000.0);
        juce::AudioBuffer<float> b (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto* mix = tvr::host::findParameter (*plugin, "mix");
        auto* engine = tvr::host::findParameter (*plugin, "engine");
        for (int k = 0; k < 8; ++k) // warm-up: the first blocks size what they need
        {
            voice.fill (b, block);
            plugin->processBlock (b, midi);
        }
        auto const before = allocations.load();
        constexpr int callbacks = 100, wrapperCopiesPerCallback = 2; // one per input bus
        for (int k = 0; k < callbacks; ++k)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + k % 24, 0.5f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (k + 5) % 24), 1);
            mix->setValueNotifyingHost ((float) (k % 10) / 10.0f);
            if (k % 25 == 0)
                engine->setValueNotifyingHost ((float) (k / 25) / 21.0f);
            voice.fill (b, block);
            Counting on;
            plugin->processBlock (b, midi);
        }
        EXPECT_EQ (allocations.load() - before, callbacks * wrapperCopiesPerCallback);
    }
}
