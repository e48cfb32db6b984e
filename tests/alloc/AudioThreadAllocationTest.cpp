// Counts heap allocations made by the processing thread while it runs processBlock.
#include "processor/TavrinProcessor.h"
#include "CountingNew.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using tvr::test::heap::allocations;
using tvr::test::heap::Counting;

TEST (AudioThread, NoAllocationAfterTheFirstBlock)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        TavrinProcessor p;
        p.prepareToPlay (rate, 1024);
        tvr::test::FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (0.0);
        head.info = info;
        p.setPlayHead (&head);

        juce::AudioBuffer<float> b (2, 1024);
        juce::Random rng (42);
        auto fill = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (c, i, rng.nextFloat() * 0.4f - 0.2f);
        };

        juce::MidiBuffer midi;
        fill();
        p.processBlock (b, midi); // warm-up: dry copies take their size

        // Notes, controllers, bypass flips and engine switches while counting.
        auto* bypass = p.parameters().getParameter ("bypass");
        auto* engine = p.parameters().getParameter ("engine");
        auto* show = p.parameters().getParameter ("show");
        long before = allocations.load();
        for (int block = 0; block < 400; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.5f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block + 7) % 24), 3);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + block % 100, block % 128), 5);
            if (block % 50 == 0)
                bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);
            if (block % 18 == 0) // every engine in turn
                engine->setValueNotifyingHost (engine->convertTo0to1 ((float) ((block / 18) % 22)));
            if (block == 200) // the Showstopper's doubles and reverb for the second half
                show->setValueNotifyingHost (1.0f);
            fill();
            Counting on;
            p.processBlock (b, midi);
        }
        EXPECT_EQ (allocations.load() - before, 0) << "at " << rate << " Hz";
        p.setPlayHead (nullptr);
    }
}

// The band's side chain switched on (stereo), chords followed from it in Auto key: its listener,
// chroma, chord recogniser and the chord's notes for the voices allocate nothing either.
TEST (AudioThread, NoAllocationWithTheBandConnected)
{
    TavrinProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 1024);
    p.parameters().getParameter ("midimode")->setValueNotifyingHost (1.0f);
    p.parameters().getParameter ("chordsrc")->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> b (4, 1024);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto fill = [&] (int block)
    {
        // A sung line on the main input, a chord that changes every 40 blocks on the band.
        static constexpr float roots[] = { 130.81f, 174.61f, 196.0f, 110.0f };
        auto const f = roots[(block / 40) % 4];
        for (int i = 0; i < 1024; ++i)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
            auto const t = (float) (block * 1024 + i) / 48000.0f;
            auto const chord = 0.1f * (std::sin (6.2831853f * f * t) + std::sin (6.2831853f * f * 1.26f * t) + std::sin (6.2831853f * f * 1.5f * t));
            b.setSample (0, i, 0.2f * (float) std::sin (phase));
            b.setSample (1, i, 0.2f * (float) std::sin (phase));
            b.setSample (2, i, chord);
            b.setSample (3, i, chord);
        }
    };
    fill (0);
    p.processBlock (b, midi);
    long before = allocations.load();
    for (int block = 1; block < 300; ++block)
    {
        fill (block);
        Counting on;
        p.processBlock (b, midi);
    }
    EXPECT_EQ (allocations.load() - before, 0);
    EXPECT_TRUE (p.telemetry().band.connected.load());
}
