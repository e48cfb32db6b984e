// A host that keeps the plug-in's shell state busy from its own thread while the plug-in's timer
// runs on the plug-in's message thread, as in a Linux VST3 host: JUCE's wrapper serves timers on a
// message thread of its own until the host attaches its run loop (an editor opens), and the host
// restores, saves and changes programmes on its thread. The sessions carry MIDI bindings, so the
// timer walks the controller map at every tick while the restores replace it, and controller
// messages arrive for it to apply. Instances are also destroyed while their timer runs.
//
// Under `make race-check` the same test runs in a ThreadSanitizer build.
#include "HeadlessHost.h"
#include "processor/Presets.h"

#include <gtest/gtest.h>
#include <array>

namespace
{
// A saved session of the plug-in: its "VC2!" block with the given shell attributes and no
// parameter children (the parameters keep their values).
juce::MemoryBlock session (juce::String const& midimap, juce::String const& locks, juce::String const& ui, int preset)
{
    juce::XmlElement state ("STATE");
    state.setAttribute ("preset", preset);
    state.setAttribute ("uiFilmGrain", "1");
    state.setAttribute ("ui_skin", ui);
    state.setAttribute ("favs", "3,1,4");
    state.setAttribute ("midimap", midimap);
    state.setAttribute ("locks", locks);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return tvr::host::hostStateFor (block);
}

struct Session
{
    juce::String midimap, locks, ui;
    int preset;
    juce::MemoryBlock block;
};

std::array<Session, 3> sessions()
{
    std::array<Session, 3> s { { { "air:9,mix:7,tone:8", "mix", "amber", 4, {} },
                                 { "crowd:21,drive:20,lead:22,spread:23,wear:24", "tone,air", "neon", 31, {} },
                                 { "", "", "plain", 12, {} } } };
    for (auto& x : s)
        x.block = session (x.midimap, x.locks, x.ui, x.preset);
    return s;
}

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = tvr::host::loadPrepared (48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// One block of a quiet tone, with controller messages for the bindings of the sessions now and then.
void runBlock (juce::AudioPluginInstance& plugin, int round)
{
    static juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.1f * std::sin (0.03f * (float) (round * 512 + i)));
    juce::MidiBuffer midi;
    if (round % 3 == 0)
        for (int cc : { 7, 8, 9, 20, 21, 22 })
            midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, (round * 7 + cc) & 127), 0);
    plugin.processBlock (buffer, midi);
}
} // namespace

TEST (ShellRace, RestoresSavesAndProgrammesWhileTheTimerRuns)
{
    auto const all = sessions();
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Each round restores a session, checks that a save gives back its map, locks and UI property,
    // changes the programme and runs a block; the timer ticks every 33 ms meanwhile.
    int mismatches = 0;
    auto const started = juce::Time::getMillisecondCounter();
    int rounds = 0;
    for (; rounds < 4000 || juce::Time::getMillisecondCounter() - started < 2000; ++rounds)
    {
        auto const& s = all[(size_t) (rounds % 3)];
        plugin->setStateInformation (s.block.getData(), (int) s.block.getSize());
        if (rounds % 4 == 1)
            plugin->setCurrentProgram ((rounds / 4) % tvr::numPresets);
        runBlock (*plugin, rounds);

        auto const saved = tvr::host::processorState (*plugin);
        ASSERT_NE (saved, nullptr);
        if (saved->getStringAttribute ("midimap") != s.midimap || saved->getStringAttribute ("locks") != s.locks
            || saved->getStringAttribute ("ui_skin") != s.ui)
            ++mismatches;
        if (rounds > 20000)
            break;
    }
    EXPECT_EQ (mismatches, 0) << "of " << rounds << " rounds";
    std::printf ("%d rounds of restore, save, programme and block\n", rounds);
}

TEST (ShellRace, InstancesGoWhileTheirTimerRuns)
{
    auto const all = sessions();
    for (int instance = 0; instance < 24; ++instance)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        // Long enough for some timer ticks to come due; the last restore is fresh when it goes.
        auto const until = juce::Time::getMillisecondCounter() + 40u + (juce::uint32) (instance % 4) * 11u;
        for (int round = 0; juce::Time::getMillisecondCounter() < until; ++round)
        {
            auto const& s = all[(size_t) ((instance + round) % 2)];
            plugin->setStateInformation (s.block.getData(), (int) s.block.getSize());
            runBlock (*plugin, round);
        }
        plugin.reset();
    }
    SUCCEED();
}
