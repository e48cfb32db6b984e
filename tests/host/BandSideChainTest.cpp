// The band's side chain as a host sees it: the built VST3, loaded through JUCE's VST3 hosting.
#include "BandSynth.h"
#include "HeadlessHost.h"
#include "engine/EngineTelemetry.h"

#include <gtest/gtest.h>
#include <cmath>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void setChoice (juce::AudioPluginInstance& p, char const* ident, float normalised)
{
    auto* param = tvr::host::findParameter (p, ident);
    ASSERT_NE (param, nullptr) << ident;
    param->setValueNotifyingHost (normalised);
}
} // namespace

// Off by default, so every existing layout stays as it was; mono and stereo accepted when a host
// switches it on.
TEST (BandSideChain, OffByDefaultMonoOrStereoWhenAsked)
{
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Band");
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_TRUE (tvr::host::setBandChannels (*plugin, 1));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 3);
    EXPECT_TRUE (tvr::host::setBandChannels (*plugin, 2));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    EXPECT_TRUE (tvr::host::setBandChannels (*plugin, 0));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
}

// A sung A3 on the main input, a band strumming C major and then F major on the side chain,
// "Harmony Source" MIDI Chord with "Chord Source" Band: the singers sing C major's tones around
// the lead, then F major's, and the band itself is never in the output.
TEST (BandSideChain, VoicesFollowAChordChangeInTheBand)
{
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    tvr::host::enableMainBuses (*plugin);
    ASSERT_TRUE (tvr::host::setBandChannels (*plugin, 2));
    plugin->prepareToPlay (rate, block);
    setChoice (*plugin, "midimode", 1.0f);
    setChoice (*plugin, "chordsrc", 1.0f);
    tvr::host::settle (*plugin, 50);

    tvr::band::Style style;
    style.strummed = true;
    auto const bandTake = tvr::band::render ({ { 0.0, { 0, 0, -1 } }, { 3.0, { 5, 0, -1 } } }, 3.0, style, rate, 21u);

    auto const* record = tvr::host::telemetryOf (tvr::host::defaultBundle(), error);
    ASSERT_NE (record, nullptr) << error;

    juce::AudioBuffer<float> b (4, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    std::set<int> first, second;
    double followedAt = -1.0;
    for (int at = 0; at + block <= (int) bandTake.size(); at += block)
    {
        for (int i = 0; i < block; ++i)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
            auto const sung = (float) (0.2 * (std::sin (phase) + 0.5 * std::sin (2 * phase) + 0.3 * std::sin (3 * phase)));
            b.setSample (0, i, sung);
            b.setSample (1, i, sung);
            b.setSample (2, i, bandTake[(size_t) (at + i)]);
            b.setSample (3, i, bandTake[(size_t) (at + i)]);
        }
        plugin->processBlock (b, midi);
        auto const t = (at + block) / rate;
        std::set<int> now;
        for (auto const& n : record->voiceNote)
            if (n.load() >= 0)
                now.insert (n.load());
        if (t > 1.0 && t < 3.0)
            first.insert (now.begin(), now.end());
        if (t > 3.0 && followedAt < 0.0 && now == std::set<int> { 45, 53, 60 })
            followedAt = t - 3.0;
        if (t > 3.5)
            second.insert (now.begin(), now.end());
    }
    EXPECT_EQ (first, (std::set<int> { 52, 55, 60 }));  // E3 G3 C4 around A3
    EXPECT_EQ (second, (std::set<int> { 45, 53, 60 })); // A2 F3 C4
    EXPECT_GE (followedAt, 0.0);
    EXPECT_LT (followedAt, 0.3);
    EXPECT_EQ (record->band.chordRoot.load(), 5);
    EXPECT_TRUE (record->band.connected.load());
    plugin->releaseResources();
}

// The same sung input with and without a loud band on the side chain (Key & Scale, Manual key):
// the outputs are identical to the bit, so nothing of the band is heard.
TEST (BandSideChain, TheBandIsNeverHeard)
{
    tvr::band::Style style;
    style.drums = true;
    style.gain = 0.7f;
    auto const bandTake = tvr::band::render ({ { 0.0, { 2, 0, -1 } }, { 1.0, { 9, 0, -1 } } }, 1.0, style, rate, 8u);

    auto renderWith = [&] (bool bandOn)
    {
        std::vector<float> out;
        juce::String error;
        auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), rate, block, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return out;
        tvr::host::enableMainBuses (*plugin);
        EXPECT_TRUE (tvr::host::setBandChannels (*plugin, 2));
        plugin->prepareToPlay (rate, block);
        setChoice (*plugin, "keymode", 0.0f);
        // Hiss and tape flutter come from generators seeded afresh per instance: off, so two
        // instances given the same input give the same output.
        setChoice (*plugin, "noise", 0.0f);
        setChoice (*plugin, "tape", 0.0f);
        tvr::host::settle (*plugin, 50);
        juce::AudioBuffer<float> b (4, block);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int at = 0; at + block <= (int) bandTake.size(); at += block)
        {
            for (int i = 0; i < block; ++i)
            {
                phase += 2.0 * juce::MathConstants<double>::pi * 196.0 / rate;
                auto const sung = (float) (0.2 * (std::sin (phase) + 0.4 * std::sin (2 * phase)));
                b.setSample (0, i, sung);
                b.setSample (1, i, sung);
                b.setSample (2, i, bandOn ? bandTake[(size_t) (at + i)] : 0.0f);
                b.setSample (3, i, bandOn ? bandTake[(size_t) (at + i)] : 0.0f);
            }
            plugin->processBlock (b, midi);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
            out.insert (out.end(), b.getReadPointer (1), b.getReadPointer (1) + block);
        }
        plugin->releaseResources();
        return out;
    };
    auto const with = renderWith (true);
    auto const without = renderWith (false);
    ASSERT_FALSE (with.empty());
    EXPECT_TRUE (with == without);
}
