// Saving and restoring the real Tavrin.vst3 through JUCE's VST3 hosting, as a DAW saves a project.
#include "HeadlessHost.h"
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = tvr::host::loadPrepared (48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// One block of silence, so parameter changes queued by the host reach the plug-in.
void runBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (b, midi);
}
} // namespace

TEST (HostedState, ProgrammesLoadAsShows)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setCurrentProgram (38);
    runBlock (*plugin);
    tvr::host::settle (*plugin);
    EXPECT_EQ (plugin->getCurrentProgram(), 38);
    EXPECT_EQ (tvr::host::findParameter (*plugin, "engine")->getCurrentValueAsText(), "Punch Card");
    EXPECT_EQ (tvr::host::findParameter (*plugin, "crowd")->getCurrentValueAsText(), "6");
}

TEST (HostedState, ProjectRoundTripRestoresEveryParameter)
{
    auto const seed = 7731u;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    auto a = load();
    ASSERT_NE (a, nullptr);
    // Values the plug-in can hold exactly (switches and steps), worked out on a local instance.
    TavrinProcessor reference;
    auto const bypassIndex = tvr::host::parameterIndex ("bypass");
    for (int i = 0; i < tvr::numParameters; ++i)
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (reference.getParameters()[i]);
        auto const v = r->convertTo0to1 (r->convertFrom0to1 (unit (rng)));
        if (i != bypassIndex) // the host drives bypass through its own switch
            a->getParameters()[i]->setValueNotifyingHost (v);
    }
    runBlock (*a);
    tvr::host::settle (*a);

    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 100u);

    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    runBlock (*b);
    tvr::host::settle (*b);

    for (int i = 0; i < tvr::numParameters; ++i)
        EXPECT_NEAR (b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue(), 1e-6)
            << tvr::parameterIds()[i];
}

TEST (HostedState, ProgrammeNumberTravelsWithTheProject)
{
    auto a = load();
    ASSERT_NE (a, nullptr);
    a->setCurrentProgram (17);
    runBlock (*a);
    tvr::host::settle (*a);
    juce::MemoryBlock saved;
    a->getStateInformation (saved);

    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    tvr::host::settle (*b);
    EXPECT_EQ (b->getCurrentProgram(), 17);
    EXPECT_NEAR (tvr::host::findParameter (*b, "v1_semi")->getValue(),
                 tvr::host::findParameter (*a, "v1_semi")->getValue(), 1e-6);
}

// Reopening a project: Ardour 7.3 first announces the programme the project had chosen (on a fresh
// instance that loads the show and reports every value to the host), then restores the saved state.
// The values the show reported must not come back over the restored edits at the next block; and a
// host that announces the same programme again right after the restore must not reload the show.
TEST (HostedState, ReopenedProjectKeepsTheEditsMadeAfterTheProgramme)
{
    auto a = load();
    ASSERT_NE (a, nullptr);
    a->setCurrentProgram (17);
    runBlock (*a);
    tvr::host::settle (*a);
    tvr::host::findParameter (*a, "mix")->setValueNotifyingHost (0.9f);
    tvr::host::findParameter (*a, "v1_semi")->setValueNotifyingHost (17.0f / 48.0f); // -7 in -24 .. 24
    runBlock (*a);
    tvr::host::settle (*a);
    juce::MemoryBlock saved;
    a->getStateInformation (saved);

    for (bool programmeFirst : { true, false })
    {
        SCOPED_TRACE (programmeFirst ? "programme, then state" : "state, then the same programme");
        auto b = load();
        ASSERT_NE (b, nullptr);
        if (programmeFirst)
            b->setCurrentProgram (17);
        b->setStateInformation (saved.getData(), (int) saved.getSize());
        if (! programmeFirst)
            b->setCurrentProgram (17);
        for (int i = 0; i < 3; ++i)
        {
            tvr::host::settle (*b, 60);
            runBlock (*b);
        }
        EXPECT_EQ (b->getCurrentProgram(), 17);
        EXPECT_NEAR (tvr::host::findParameter (*b, "mix")->getValue(), 0.9f, 1e-3);
        EXPECT_EQ (tvr::host::findParameter (*b, "v1_semi")->getCurrentValueAsText(), "-7");
        auto const state = tvr::host::processorState (*b);
        ASSERT_NE (state, nullptr);
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
        {
            if (param->getStringAttribute ("id") == "mix")
            {
                EXPECT_NEAR (param->getDoubleAttribute ("value"), 0.9, 1e-3);
            }
        }

        // Another show after that loads over the edits.
        b->setCurrentProgram (3);
        runBlock (*b);
        tvr::host::settle (*b);
        EXPECT_EQ (b->getCurrentProgram(), 3);
        EXPECT_NEAR (tvr::host::findParameter (*b, "mix")->getValue(), 0.43f, 1e-3);
    }
}
