/*
 * Google Test checks of TavrinProcessor as a host sees it: identity, programme names, bus layouts,
 * latency, block slicing, MIDI notes and controllers, transport, key commands, the bypass
 * crossfade and extra channels. Most tests build a fresh processor, call prepareToPlay, drive
 * processBlock with cleared or ramp buffers and MIDI from midiOf, then read results through
 * parameters(), engine() and shell(). Some work the audio thread only queues, such as controller
 * values, learned bindings and latency changes, becomes visible only after tick(). Those tests
 * call processBlock first and tick second. setParam and ramp are the shared helpers.
 */
#include "processor/TavrinProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using tvr::test::FakePlayHead;
using tvr::test::GestureLog;
using tvr::test::midiOf;

namespace
{
// Converts a plain value to the normalised 0..1 range and sets it through setValueNotifyingHost,
// so listeners see it as a host change; the identifier must name an existing parameter.
void setParam (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

// A sawtooth repeating every 500 samples, with channel 1 the negative of channel 0. For example,
// sample 750 is 0.25 on channel 0 and -0.25 on channel 1. It is deterministic, so outputs can be
// compared bit for bit.
juce::AudioBuffer<float> ramp (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.001f * (float) (i % 500) * (c == 0 ? 1.0f : -1.0f));
    return b;
}
} // namespace

TEST (Processor, Identity)
{
    TavrinProcessor p;
    EXPECT_EQ (p.getName(), "Tavrin");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 4.0);
    // The host's bypass and the "bypass" parameter are one object, so both switch the same
    // crossfade.
    EXPECT_EQ (p.getBypassParameter(), p.parameters().getParameter ("bypass"));
    EXPECT_EQ (p.getNumPrograms(), 55);
    // Of 55 programmes, a new instance starts on index 2.
    EXPECT_EQ (p.getCurrentProgram(), 2);
}

TEST (Processor, ProgrammeNamesClampTheIndex)
{
    TavrinProcessor p;
    EXPECT_EQ (p.getProgramName (-3), "Velvet Lounge");
    EXPECT_EQ (p.getProgramName (2), "Saturday Night Special");
    EXPECT_EQ (p.getProgramName (99), "Daylight");
}

TEST (Processor, BusLayouts)
{
    TavrinProcessor p;
    using Set = juce::AudioChannelSet;
    // band defaults to disabled, so the first seven cases check the main buses with the side chain
    // off.
    struct Case { Set in, out; bool ok; Set band = Set::disabled(); };
    Case const cases[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },   { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::create5point1(), false }, { Set::disabled(), Set::stereo(), false },
        { Set::quadraphonic(), Set::stereo(), false },
        // The band's side chain: off (above), mono or stereo, nothing wider.
        { Set::mono(), Set::stereo(), true, Set::stereo() }, { Set::stereo(), Set::stereo(), true, Set::mono() },
        { Set::stereo(), Set::stereo(), false, Set::quadraphonic() },
    };
    // Each layout carries two input buses in this order, main then band side chain, plus one
    // output.
    for (auto const& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.band);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " + band " << c.band.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, LatencyFollowsTheRateAndZeroLatency)
{
    struct Case { double rate; int latency; };
    // The look-ahead is about one millisecond at each rate: 8000 gives 8, and 44100 gives 44.
    for (auto const& c : { Case { 8000, 8 }, Case { 44100, 44 }, Case { 48000, 48 }, Case { 96000, 96 } })
    {
        TavrinProcessor p;
        p.prepareToPlay (c.rate, 256);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (p.latencyAt (c.rate), c.latency) << c.rate;
    }
    TavrinProcessor p;
    // Set before prepareToPlay, zerolat makes the reported latency 0 from the start.
    setParam (p, "zerolat", 1);
    p.prepareToPlay (48000, 256);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // Switched off while playing: the next block takes the look-ahead back, the timer reports it.
    setParam (p, "zerolat", 0);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    juce::MidiBuffer none;
    p.processBlock (b, none);
    EXPECT_EQ (p.getLatencySamples(), 0) << "not before the timer";
    // The latency change queued by processBlock is published only here.
    p.tick();
    EXPECT_EQ (p.getLatencySamples(), 48);
}

TEST (Processor, TheHostBlockSizeChangesNothingHeard)
{
    // Chunks are 512 samples whatever block size the host announces or sends: one 4096-sample block
    // sounds exactly like eight of 512. (The hiss is random from instance to instance: off.)
    auto const in = ramp (2, 4096);
    std::vector<juce::AudioBuffer<float>> outs;
    // Four runs, announced 64 or 4096 crossed with blocks of 512 or 4096. outs[0] (announced 64,
    // blocks of 512) is the reference.
    for (int announced : { 64, 4096 })
        for (int block : { 512, 4096 })
        {
            TavrinProcessor p;
            setParam (p, "noise", 0);
            p.prepareToPlay (48000, announced);
            juce::AudioBuffer<float> b (in);
            juce::MidiBuffer none;
            for (int off = 0; off < 4096; off += block)
            {
                // view aliases b's channel pointers from off, so processing writes into b in
                // place; both block sizes divide 4096, leaving no remainder.
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, off, block);
                p.processBlock (view, none);
            }
            outs.push_back (b);
        }
    // Exact float equality; ASSERT stops at the first differing sample.
    for (size_t k = 1; k < outs.size(); ++k)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (outs[k].getSample (c, i), outs[0].getSample (c, i)) << "case " << k << " sample " << i;
}

TEST (Processor, BlocksAreCutIntoChunksOfAtMost512)
{
    std::vector<std::pair<int, int>> slices;
    TavrinProcessor::forEachSlice (1300, 512, [&] (int o, int n) { slices.emplace_back (o, n); });
    // 1300 = 512 + 512 + 276: full chunks first, the remainder last.
    EXPECT_EQ (slices, (std::vector<std::pair<int, int>> { { 0, 512 }, { 512, 512 }, { 1024, 276 } }));
    slices.clear();
    // A zero-length block produces no callback.
    TavrinProcessor::forEachSlice (0, 512, [&] (int o, int n) { slices.emplace_back (o, n); });
    EXPECT_TRUE (slices.empty());
}

TEST (Processor, HeldNotesAndAllNotesOff)
{
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    // Taken once by reference and reread after each block, so it shows the engine's live set.
    auto const& held = p.engine().notesHeld();
    // A repeated note-on for 60 leaves one entry, and the set ignores channels: 64 on channel 2 is
    // both added and removed.
    auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 60, 0.5f), juce::MidiMessage::noteOn (2, 64, 0.5f),
                          juce::MidiMessage::noteOn (1, 60, 0.7f), juce::MidiMessage::noteOff (2, 64) });
    p.processBlock (b, midi);
    EXPECT_EQ (held, std::vector<int> { 60 });

    // Velocity 0 counts as note-off; controller 123 on any channel empties the set.
    midi = midiOf ({ juce::MidiMessage::noteOn (1, 67, 0.5f), juce::MidiMessage::noteOn (1, 62, 0.5f),
                     juce::MidiMessage::noteOn (1, 67, (juce::uint8) 0) });
    p.processBlock (b, midi);
    EXPECT_EQ (held, (std::vector<int> { 60, 62 }));
    midi = midiOf ({ juce::MidiMessage::controllerEvent (9, 123, 0) });
    p.processBlock (b, midi);
    EXPECT_TRUE (held.empty());

    // Controller 120 also empties the set, even when a note-on came earlier in the same block.
    midi = midiOf ({ juce::MidiMessage::noteOn (1, 50, 0.5f), juce::MidiMessage::controllerEvent (3, 120, 0) });
    p.processBlock (b, midi);
    EXPECT_TRUE (held.empty());
}

TEST (Processor, ControllersAndLearnCapture)
{
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> b (2, 32);
    b.clear();
    // Reads the atomic plain value, not the normalised one.
    auto const raw = [&p] (char const* ident) { return p.parameters().getRawParameterValue (ident)->load(); };

    // A bound controller's value reaches its parameter at the timer's next tick, once.
    p.shell().bind ("tone", 20);
    auto midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 20, 127) });
    p.processBlock (b, midi);
    EXPECT_FALSE (p.isLearning());
    p.tick();
    EXPECT_FLOAT_EQ (raw ("tone"), 1.0f);
    setParam (p, "tone", 0.3f);
    // The pending 127 was consumed at the last tick, so this tick leaves the manual 0.3 alone.
    p.tick();
    EXPECT_FLOAT_EQ (raw ("tone"), 0.3f) << "a value is applied at most once";

    // Arming learn bumps midiMapVersion, so watchers of the version can notice the change.
    auto const version = p.shell().midiMapVersion();
    p.armMidiLearn ("mix");
    EXPECT_GT (p.shell().midiMapVersion(), version);
    EXPECT_TRUE (p.isLearning());
    EXPECT_EQ (p.shell().learnTarget(), "mix");

    // 120 neither binds nor disarms; 7 is captured, and bound at the next tick.
    midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 120, 0) });
    p.processBlock (b, midi);
    EXPECT_TRUE (p.isLearning());
    midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 127) });
    p.processBlock (b, midi);
    EXPECT_FALSE (p.isLearning());

    // Captured before the binding tick, to show the capturing value 127 is not applied.
    auto const mixBefore = raw ("mix");
    p.tick();
    // midiMap is a std::map, so the entries compare in name order.
    EXPECT_EQ (p.shell().midiMap(), (std::map<juce::String, int> { { "mix", 7 }, { "tone", 20 } }));
    EXPECT_TRUE (p.shell().learnTarget().isEmpty());
    EXPECT_FLOAT_EQ (raw ("mix"), mixBefore) << "the triggering value is not applied";

    // Afterwards the controller drives "mix" as a normalised position.
    midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 0), juce::MidiMessage::controllerEvent (1, 7, 127) });
    p.processBlock (b, midi);
    p.tick();
    EXPECT_FLOAT_EQ (raw ("mix"), 1.0f) << "only the last value between ticks";

    // An unknown identifier leaves learning off.
    p.armMidiLearn ("nope");
    EXPECT_FALSE (p.isLearning());
    EXPECT_TRUE (p.shell().learnTarget().isEmpty());
}

TEST (Processor, LearningReplacesAnotherBindingOfTheController)
{
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> b (2, 32);
    b.clear();
    p.shell().bind ("tone", 7);
    p.shell().bind ("drive", 9);
    p.armMidiLearn ("mix");
    auto midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 64) });
    p.processBlock (b, midi);
    p.tick();
    // Capturing controller 7 for "mix" drops tone's binding to 7; drive's binding to 9 is
    // untouched.
    EXPECT_EQ (p.shell().midiMap(), (std::map<juce::String, int> { { "drive", 9 }, { "mix", 7 } }));
}

TEST (Processor, SharedControllerFeedsOnlyTheFirstIdentifierWithGestures)
{
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    p.shell().bind ("tone", 5); // as a restored state could leave it
    // Two names on controller 5. The map is ordered by name, so "air" comes before "tone" and is
    // the one driven.
    p.shell().bind ("air", 5);
    auto const toneBefore = p.parameters().getRawParameterValue ("tone")->load();
    juce::AudioBuffer<float> b (2, 32);
    b.clear();
    auto midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 5, 127) });
    p.processBlock (b, midi);
    GestureLog log;
    // The listener is attached after processBlock and before tick, so it records only what the
    // tick does: a begin, value, end gesture for air alone.
    p.addListener (&log);
    p.tick();
    p.removeListener (&log);
    EXPECT_FLOAT_EQ (p.parameters().getRawParameterValue ("air")->load(), 1.0f);
    EXPECT_FLOAT_EQ (p.parameters().getRawParameterValue ("tone")->load(), toneBefore);

    auto const airIndex = tvr::parameterIds().indexOf ("air");
    ASSERT_EQ (log.events.size(), 3u);
    EXPECT_EQ (log.events[0].kind, 'b');
    EXPECT_EQ (log.events[1].kind, 'v');
    EXPECT_EQ (log.events[2].kind, 'e');
    for (auto const& e : log.events)
        EXPECT_EQ (e.index, airIndex);
}

TEST (Processor, TransportKeepsWhatTheHostLeavesOut)
{
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    FakePlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> b (2, 480);
    b.clear();
    juce::MidiBuffer none;
    auto const& t = p.engine().hostTransport();

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (90.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    info.setPpqPosition (8.0);
    info.setIsPlaying (true);
    head.info = info;
    p.processBlock (b, none);
    EXPECT_DOUBLE_EQ (t.bpm, 90.0);
    EXPECT_EQ (t.timeSig, (std::array<int, 2> { 3, 4 }));
    EXPECT_TRUE (t.playing);
    // 480 samples at 48 kHz and 90 bpm advance 0.015 quarter notes.
    EXPECT_NEAR (t.ppq, 8.015, 1e-9);

    // With fields absent, bpm and signature keep their last values, playing falls to false, and
    // ppq stays at 8.015 because nothing advances while stopped.
    juce::AudioPlayHead::PositionInfo sparse; // no tempo, signature or position
    head.info = sparse;
    p.processBlock (b, none);
    EXPECT_DOUBLE_EQ (t.bpm, 90.0);
    EXPECT_EQ (t.timeSig, (std::array<int, 2> { 3, 4 }));
    EXPECT_FALSE (t.playing);
    EXPECT_NEAR (t.ppq, 8.015, 1e-9);

    // An empty optional makes the play head report no position at all; the last tempo still holds.
    head.info.reset(); // a host with no position at all
    p.processBlock (b, none);
    EXPECT_FALSE (t.playing);
    EXPECT_DOUBLE_EQ (t.bpm, 90.0);
    // head is destroyed before p, so the pointer is cleared first to keep p from holding a
    // dangling play head.
    p.setPlayHead (nullptr);
}

TEST (Processor, KeyCommandMailboxHoldsOneCommand)
{
    EXPECT_EQ (TavrinProcessor::keyCommandCode ("follow"), 1);
    EXPECT_EQ (TavrinProcessor::keyCommandCode ("cancel"), 7);
    // Lookup is case-sensitive, and unknown words give 0.
    EXPECT_EQ (TavrinProcessor::keyCommandCode ("Follow"), 0);
    EXPECT_EQ (TavrinProcessor::keyCommandCode ("dance"), 0);

    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> b (2, 16);
    b.clear();
    juce::MidiBuffer none;
    auto const listening = [&p] { return p.engine().keyDetector().listening; };
    // A posted command is carried out at the next processBlock, not at the post.
    p.postKeyCommand (tvr::HarmonyEngine::keyListen);
    p.processBlock (b, none);
    EXPECT_TRUE (listening());
    p.postKeyCommand (tvr::HarmonyEngine::keyCancel);
    p.processBlock (b, none);
    EXPECT_FALSE (listening());

    // A second post before the block overwrites the first: "follow" with nothing pending does
    // nothing, so had "listen" been carried out too, a pass would be running.
    p.postKeyCommand (tvr::HarmonyEngine::keyListen);
    p.postKeyCommand (tvr::HarmonyEngine::keyFollow);
    p.processBlock (b, none);
    EXPECT_FALSE (listening());
}

TEST (Processor, BypassRampsOver20msAndIsExactAtRest)
{
    TavrinProcessor p;
    p.prepareToPlay (44100, 512);
    juce::MidiBuffer none;

    // At rest the output is the engine's output, bit for bit, and the crossfade never runs.
    auto in = ramp (2, 1300);
    juce::AudioBuffer<float> engineOut (in);
    p.processBlock (engineOut, none);
    EXPECT_EQ (p.bypassAmount(), 0.0f);

    // An empty block leaves the crossfade where it was.
    setParam (p, "bypass", 1);
    // Zero samples: the bypass target changed, but no ramp step is taken.
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, none);
    EXPECT_EQ (p.bypassAmount(), 0.0f);

    // Switching on reaches the dry input after 882 samples at 44.1 kHz and not before.
    juce::AudioBuffer<float> b (2, 881);
    b.clear();
    p.processBlock (b, none);
    EXPECT_LT (p.bypassAmount(), 1.0f);
    // After 881 of 882 steps the linear ramp stands at 881/882, just short of full bypass.
    EXPECT_NEAR (p.bypassAmount(), 881.0f / 882.0f, 1e-4);
    juce::AudioBuffer<float> b2 (2, 1);
    b2.clear();
    p.processBlock (b2, none);
    EXPECT_FLOAT_EQ (p.bypassAmount(), 1.0f);

    setParam (p, "bypass", 0);
    // 2000 samples exceed the 882-sample ramp, so the amount returns fully to 0.
    juce::AudioBuffer<float> b3 (2, 2000);
    b3.clear();
    p.processBlock (b3, none);
    EXPECT_EQ (p.bypassAmount(), 0.0f);
}

TEST (Processor, MonoInStereoOutCrossfadesBothSidesToChannelZero)
{
    TavrinProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000, 512);
    setParam (p, "bypass", 1);

    juce::MidiBuffer none;
    // 4096 samples exceed the 960-sample (20 ms at 48 kHz) ramp, so bypass is complete before the
    // measured block.
    juce::AudioBuffer<float> warm (2, 4096);
    warm.clear();
    p.processBlock (warm, none);
    ASSERT_FLOAT_EQ (p.bypassAmount(), 1.0f);

    // Bypassed output is input channel 0 on both sides, delayed by the reported latency so a
    // delay-compensating host keeps it aligned.
    auto const latency = p.getLatencySamples();
    ASSERT_EQ (latency, 48);
    auto b = ramp (2, 300);
    juce::AudioBuffer<float> copy (b);
    p.processBlock (b, none);
    // The first latency samples come from the delay line's earlier contents, so the comparison
    // starts at the delay.
    for (int i = latency; i < 300; ++i)
    {
        EXPECT_FLOAT_EQ (b.getSample (0, i), copy.getSample (0, i - latency));
        EXPECT_FLOAT_EQ (b.getSample (1, i), copy.getSample (0, i - latency));
    }
}

TEST (Processor, ChannelsBeyondTheSecondAreCleared)
{
    TavrinProcessor p;
    p.prepareToPlay (48000, 512);
    // Four channels of constant 0.5: channels 2 and 3 must be zeroed, not passed through.
    juce::AudioBuffer<float> b (4, 256);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, 256);
    juce::MidiBuffer none;
    p.processBlock (b, none);
    EXPECT_EQ (b.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (b.getMagnitude (3, 0, 256), 0.0f);
}
