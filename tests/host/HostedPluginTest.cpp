// The built Tavrin.vst3, loaded through JUCE's VST3 hosting exactly as a DAW would load it.
#include "HeadlessHost.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}
} // namespace

TEST (HostedPlugin, IdentityAsAHostSeesIt)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto const d = plugin->getPluginDescription();
    EXPECT_EQ (d.name, "Tavrin");
    EXPECT_EQ (d.manufacturerName, "Orlomar");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST (HostedPlugin, ParametersAndProgrammes)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto const& params = plugin->getParameters();
    ASSERT_GE (params.size(), 74);
    EXPECT_EQ (params[0]->getName (64), "DOTTIE On");
    EXPECT_EQ (params[42]->getName (64), "Mix");
    EXPECT_EQ (params[73]->getName (64), "Bypass");
    EXPECT_EQ (tvr::host::findParameter (*plugin, "engine")->getCurrentValueAsText(), "Smart Scale");
    EXPECT_EQ (tvr::host::findParameter (*plugin, "nope"), nullptr);

    EXPECT_EQ (plugin->getNumPrograms(), 55);
    EXPECT_EQ (plugin->getProgramName (0), "Velvet Lounge");
    EXPECT_EQ (plugin->getProgramName (54), "Daylight");
    EXPECT_EQ (plugin->getCurrentProgram(), 2);
}

TEST (HostedPlugin, ProcessesFiniteAudioWithReportedLatency)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        tvr::host::enableMainBuses (*plugin);
        plugin->prepareToPlay (rate, 256);
        // The plug-in announces its latency through an asynchronous component restart.
        tvr::host::settle (*plugin);
        EXPECT_EQ (plugin->getLatencySamples(), rate == 44100.0 ? 44 : 96);

        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 50; ++block)
        {
            for (int i = 0; i < 256; ++i)
                b.setSample (0, i, 0.3f * std::sin (0.05f * (float) (block * 256 + i))), b.setSample (1, i, b.getSample (0, i));
            plugin->processBlock (b, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (b.getSample (c, i)));
        }
        plugin->releaseResources();
    }
}

// A host that only inspects the plug-in (a scan, a browser) never prepares it. Such an instance
// must not restart its component on its own: the restart reaches JUCE's host from the plug-in's
// message thread, is delivered later on the host's, and JUCE's host context then refers to an
// instance that may already be gone.
TEST (HostedPlugin, AnUnpreparedInstanceAnnouncesNothingByItself)
{
    struct LatencyWatch : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, ChangeDetails const& d) override { latencyChanges += d.latencyChanged ? 1 : 0; }
    } watch;

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->addListener (&watch);
    // Several of the plug-in's 33 ms timer ticks, with the host's messages delivered meanwhile.
    tvr::host::settle (*plugin, 400);
    EXPECT_EQ (watch.latencyChanges, 0);

    tvr::host::enableMainBuses (*plugin);
    plugin->prepareToPlay (48000.0, 512);
    tvr::host::settle (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), 48) << "the latency still reaches the host once it prepares";
    plugin->removeListener (&watch);
    plugin->releaseResources();
}
