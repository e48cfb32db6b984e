// Loading factory shows into the parameter tree: clamping, locks, gestures and the programme notice.
#include "processor/TavrinProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using tvr::test::GestureLog;

namespace
{
// Looks the parameter up by ident and maps its normalised 0..1 value back through the parameter's
// range, so the result is in the units the shows list, such as semitones for v1_semi.
float plain (TavrinProcessor& p, juce::String const& ident)
{
    auto* r = p.parameters().getParameter (ident);
    return r->convertFrom0to1 (r->getValue());
}

// Writes a plain-unit value the way a host would, by converting it to 0..1 and sending it with
// setValueNotifyingHost, so both listeners and the stored value see the change.
void setPlain (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

// This is the position in the processor's parameter list, which is the index that
// AudioProcessorListener callbacks and GestureLog events carry.
int indexOf (TavrinProcessor& p, juce::String const& ident)
{
    return p.parameters().getParameter (ident)->getParameterIndex();
}

// Values are stored through the parameter's step, so compare within half the finest step.
constexpr float stepTolerance = 5.0e-4f;

// Compares every ident/value pair that presetValues lists for the show against the tree. Idents in
// except are skipped, which lets the lock tests leave out parameters that were meant to keep their
// old values.
void expectShowLoaded (TavrinProcessor& p, int index, juce::StringArray const& except = {})
{
    for (auto const& [ident, value] : p.presetValues (index))
    {
        if (! except.contains (ident))
        {
            EXPECT_NEAR (plain (p, ident), value, stepTolerance) << ident << " of show " << index;
        }
    }
}
} // namespace

// Requests outside the list load its nearest end, so -5 loads 0 and 70 loads 54, which makes 54
// the last show. loadPreset still returns true for a clamped request, and the shell's record and
// the host-visible programme number both follow the show actually loaded.
TEST (PresetLoad, IndicesAreClampedAndRecordedAsTheCurrentProgramme)
{
    struct Case { int requested, loaded; };
    for (auto const c : { Case { -5, 0 }, Case { 70, 54 }, Case { 12, 12 }, Case { 0, 0 }, Case { 54, 54 } })
    {
        // Each case gets a fresh processor, so a case never starts from an earlier case's show.
        TavrinProcessor p;
        EXPECT_TRUE (p.loadPreset (c.requested));
        EXPECT_EQ (p.shell().currentPreset(), c.loaded) << c.requested;
        EXPECT_EQ (p.getCurrentProgram(), c.loaded);
        expectShowLoaded (p, c.loaded);
    }
}

// The host's route, setCurrentProgram, loads the show as loadPreset does; show 38's engine choice
// reads back as its text.
TEST (PresetLoad, HostProgrammeChangeLoadsTheShow)
{
    TavrinProcessor p;
    p.setCurrentProgram (38);
    EXPECT_EQ (p.getCurrentProgram(), 38);
    expectShowLoaded (p, 38);
    EXPECT_EQ (p.parameters().getParameter ("engine")->getCurrentValueAsText(), "Punch Card");
}

// Locked idents keep their values and get no gesture or change event. The lock list also holds an
// ident that names no parameter and a duplicate of mix, and neither may disturb the load.
TEST (PresetLoad, LockedParametersAreSkipped)
{
    TavrinProcessor p;
    setPlain (p, "mix", 0.9f);
    setPlain (p, "v1_semi", -7.0f);
    p.shell().setLocks (juce::StringArray { "mix", "v1_semi", "not_a_parameter", "mix" });

    GestureLog log;
    p.addListener (&log);
    p.loadPreset (1);
    p.removeListener (&log);

    EXPECT_NEAR (plain (p, "mix"), 0.9f, stepTolerance);
    EXPECT_EQ (plain (p, "v1_semi"), -7.0f);
    expectShowLoaded (p, 1, { "mix", "v1_semi" });
    // No event of any kind, whether begin, value or end, may carry the index of either locked
    // parameter.
    for (auto const& e : log.events)
        EXPECT_TRUE (e.index != indexOf (p, "mix") && e.index != indexOf (p, "v1_semi")) << e.kind << " " << e.index;
}

// Locks match idents character for character. Case and surrounding spaces make a different name,
// so mix is overwritten with show 0's 0.38.
TEST (PresetLoad, LockComparisonIsExact)
{
    TavrinProcessor p;
    setPlain (p, "mix", 0.9f);
    p.shell().setLocks (juce::StringArray { "MIX", " mix", "mix " });
    p.loadPreset (0);
    EXPECT_NEAR (plain (p, "mix"), 0.38f, stepTolerance);
}

TEST (PresetLoad, ParametersOutsideTheShowsAreUntouched)
{
    TavrinProcessor p;
    struct Setting { char const* ident; float value; };
    // Each value differs from that parameter's default in the layout table, so a load that reset
    // any of them would show up here.
    Setting const settings[] = { { "lead", 0.4f }, { "loop", 1 }, { "cue", 2 }, { "show", 1 }, { "key", 7 }, { "scale", 4 },
                                 { "keymode", 0 }, { "drivetype", 3 }, { "keysrc", 2 }, { "midimode", 1 }, { "trim", -6.5f },
                                 { "autogain", 1 }, { "sguard", 0.8f }, { "seed", 321 }, { "zerolat", 1 }, { "noise", 0 },
                                 { "bypass", 1 } };
    for (auto const& s : settings)
        setPlain (p, s.ident, s.value);

    // The shows are spread from the first, 0, to the last, 54.
    for (int show : { 0, 13, 27, 44, 54 })
    {
        p.loadPreset (show);
        for (auto const& s : settings)
            EXPECT_NEAR (plain (p, s.ident), s.value, stepTolerance) << s.ident << " after show " << show;
    }
}

// Each unlocked entry in show 8 must produce begin 'b', value 'v' and end 'e' for its own index,
// without interleaving and in presetValues order. The locked v3_pan produces nothing, and exactly
// one programme-change notice is counted.
TEST (PresetLoad, EveryWriteSitsInsideAGestureInListOrder)
{
    TavrinProcessor p;
    p.shell().setLocks (juce::StringArray { "v3_pan" });
    GestureLog log;
    p.addListener (&log);
    p.loadPreset (8);
    p.removeListener (&log);

    std::vector<int> expectedOrder;
    for (auto const& [ident, value] : p.presetValues (8))
        if (ident != "v3_pan")
            expectedOrder.push_back (indexOf (p, ident));

    // With n entries in show 8 and one of them locked, the log must hold exactly 3(n-1) events.
    // Checking this first means any stray event fails before the per-index checks run.
    ASSERT_EQ (log.events.size(), expectedOrder.size() * 3);
    for (size_t k = 0; k < expectedOrder.size(); ++k)
    {
        auto const& b = log.events[k * 3];
        auto const& v = log.events[k * 3 + 1];
        auto const& e = log.events[k * 3 + 2];
        EXPECT_EQ (b.kind, 'b');
        EXPECT_EQ (v.kind, 'v');
        EXPECT_EQ (e.kind, 'e');
        EXPECT_EQ (b.index, expectedOrder[k]);
        EXPECT_EQ (v.index, expectedOrder[k]);
        EXPECT_EQ (e.index, expectedOrder[k]);
    }
    EXPECT_EQ (log.programChanges, 1);
}

// Even with every listed ident locked, the load returns true, records programme 30 and sends
// exactly one programme-change notice, while no parameter event appears.
TEST (PresetLoad, ProgrammeChangeIsAnnouncedEvenWhenEverythingIsLocked)
{
    TavrinProcessor p;
    juce::StringArray everything;
    for (auto const& [ident, value] : p.presetValues (30))
        everything.add (ident);
    p.shell().setLocks (everything);
    GestureLog log;
    p.addListener (&log);
    EXPECT_TRUE (p.loadPreset (30));
    p.removeListener (&log);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (log.programChanges, 1);
    EXPECT_EQ (p.getCurrentProgram(), 30);
}

TEST (PresetLoad, CurrentPresetIsSetBeforeTheFirstValue)
{
    // A listener reacting to the first parameter change already sees the new programme number.
    struct Probe : juce::AudioProcessorListener
    {
        TavrinProcessor& p;
        // -1 means no change has been seen yet, so only the first callback records a value and
        // later ones cannot overwrite it.
        int seenAtFirstChange = -1;
        explicit Probe (TavrinProcessor& proc) : p (proc) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            if (seenAtFirstChange < 0)
                seenAtFirstChange = p.shell().currentPreset();
        }
        // This override is required by the interface; the test looks only at parameter changes.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    TavrinProcessor p;
    Probe probe (p);
    p.addListener (&probe);
    p.loadPreset (45);
    p.removeListener (&probe);
    EXPECT_EQ (probe.seenAtFirstChange, 45);
}

TEST (PresetLoad, SpotValuesOfTheDefaultShow)
{
    TavrinProcessor p;
    // Show 2's list begins with voice 1's on and interval and ends with stereo, and the spot
    // checks pin a handful of entries in between.
    auto const values = p.presetValues (2);
    auto const find = [&] (char const* ident)
    {
        for (auto const& [i, v] : values)
            if (i == ident)
                return v;
        // The lambda records a failure and returns -999, so a missing ident also fails the
        // comparison that follows.
        ADD_FAILURE() << ident << " missing";
        return -999.0f;
    };
    EXPECT_EQ (values.front().first, "v1_on");
    EXPECT_EQ (values.front().second, 1.0f);
    EXPECT_EQ (values[1].first, "v1_semi");
    EXPECT_EQ (values[1].second, 12.0f);
    EXPECT_EQ (values.back().first, "stereo");
    struct Spot { char const* ident; float value; };
    for (auto const s : { Spot { "mix", 0.5f }, Spot { "engine", 7 }, Spot { "crowd", 18 }, Spot { "encore", 2 },
                          Spot { "ceiling", 1 }, Spot { "wear", 0.1f }, Spot { "tape", 0.35f }, Spot { "stereo", 0 } })
        EXPECT_FLOAT_EQ (find (s.ident), s.value) << s.ident;
}
