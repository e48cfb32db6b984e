// What the tools read from the loaded bundle besides the VST3 interfaces: the engine telemetry
// record and the processor's own saved state.
#include "HeadlessHost.h"
#include "engine/EngineTelemetry.h"

#include <gtest/gtest.h>

TEST (HostTelemetry, ReadsTheRecordOfTheLiveInstance)
{
    auto const bundle = tvr::host::defaultBundle();
    EXPECT_TRUE (tvr::host::binaryOf (bundle).existsAsFile()) << tvr::host::binaryOf (bundle).getFullPathName();

    juce::String error;
    auto plugin = tvr::host::loadPlugin (bundle, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    tvr::host::enableMainBuses (*plugin);
    plugin->prepareToPlay (48000.0, 256);

    auto const* record = tvr::host::telemetryOf (bundle, error);
    ASSERT_NE (record, nullptr) << error;
    EXPECT_EQ (record->version.load(), tvr::EngineTelemetry::layoutVersion);

    // The record belongs to the hosted instance: it stays the same object while that instance
    // processes, and its note fields hold notes (0..127) or -1 for none.
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 256; ++i)
            b.setSample (0, i, 0.3f * std::sin (0.06f * (float) (block * 256 + i))), b.setSample (1, i, b.getSample (0, i));
        plugin->processBlock (b, midi);
        EXPECT_EQ (tvr::host::telemetryOf (bundle, error), record);
        for (auto const& n : record->voiceNote)
            EXPECT_TRUE (n.load() == -1 || (n.load() >= 0 && n.load() <= 127)) << n.load();
        EXPECT_TRUE (record->leadMidiOut.load() == -1.0f || record->leadMidiOut.load() >= 0.0f);
    }
    plugin->releaseResources();
    plugin.reset();

    // No instance left: nothing to read, and a reason why.
    EXPECT_EQ (tvr::host::telemetryOf (bundle, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
}

TEST (HostTelemetry, NothingFromABinaryThatIsNotLoaded)
{
    juce::String error;
    EXPECT_EQ (tvr::host::telemetryOf (juce::File ("/nonexistent/Tavrin.vst3"), error), nullptr);
    EXPECT_TRUE (error.contains ("not loaded")) << error;
}

// The processor's own state, unwrapped from the host-side VST3 state, and a plug-in state block
// wrapped for the host to hand back: a parameter set in one instance arrives in a fresh one.
TEST (HostTelemetry, ProcessorStateThroughTheHostWrapper)
{
    juce::String error;
    auto first = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
    ASSERT_NE (first, nullptr) << error;
    tvr::host::findParameter (*first, "mix")->setValueNotifyingHost (0.25f);
    tvr::host::settle (*first, 50);
    auto const state = tvr::host::processorState (*first);
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("STATE"));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    first.reset();

    auto second = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    EXPECT_NE (tvr::host::findParameter (*second, "mix")->getValue(), 0.25f);
    auto const host = tvr::host::hostStateFor (block);
    second->setStateInformation (host.getData(), (int) host.getSize());
    EXPECT_NEAR (tvr::host::findParameter (*second, "mix")->getValue(), 0.25f, 1e-6);
    auto const back = tvr::host::processorState (*second);
    ASSERT_NE (back, nullptr);
    auto* mix = back->getChildByAttribute ("id", "mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_NEAR (mix->getDoubleAttribute ("value"), 0.25, 1e-6);
}
