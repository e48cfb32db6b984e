/*
 * Checks the processor's 75 parameters against tables typed by hand. For each index it checks the
 * ident, display name, range, step, linear skew, default and version hint, then the class behind
 * certain parameters and the texts of the choice parameters. The first 42 parameters are six
 * voices of seven kinds each; their names come from singerNames and voiceSuffix, their ranges from
 * voiceRanges and their defaults from voiceDefaults, and the 33 globals follow in the order
 * listed. Further tests tie the defaults to show 2 and check that values set beyond a range are
 * stored at its edge.
 */
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Holds one global parameter's expected ident, display name, range lo..hi, step and default, all
// in plain units.
struct Expected
{
    char const* ident;
    char const* name;
    float lo, hi, step, def;
};

// Typed from the parameter table, not derived from the code under test.
const Expected globals[] = {
    { "mix", "Mix", 0, 1, 0.001f, 0.5f },
    { "spread", "Spread", 0, 1, 0.001f, 0.7f },
    { "humanize", "Humanize", 0, 1, 0.001f, 0.25f },
    { "tone", "Tone", 0, 1, 0.001f, 0.62f },
    { "air", "Air", 0, 1, 0.001f, 0.3f },
    { "glide", "Glide", 0, 1, 0.001f, 0.25f },
    { "duck", "Duck", 0, 1, 0.001f, 0.25f },
    { "drive", "Drive", 0, 1, 0.001f, 0.3f },
    { "lead", "Lead", 0, 1, 0.001f, 1.0f },
    { "wear", "Wear & Tear", 0, 1, 0.001f, 0.0f },
    { "engine", "Engine", 0, 21, 1, 7 },
    { "crowd", "Crowd", 6, 36, 1, 18 },
    { "encore", "Encore", 0, 3, 1, 2 },
    { "ceiling", "Encore Ceiling", 0, 2, 1, 1 },
    { "loop", "Soundcheck Loop", 0, 1, 1, 0 },
    { "cue", "Soundcheck Cue", 0, 2, 1, 0 },
    { "show", "Showstopper", 0, 1, 1, 0 },
    { "key", "Key", 0, 11, 1, 3 },
    { "scale", "Scale", 0, 4, 1, 0 },
    { "keymode", "Key Mode", 0, 1, 1, 1 },
    { "drivetype", "Drive Character", 0, 4, 1, 0 },
    { "keysrc", "Key Source", 0, 2, 1, 0 },
    { "midimode", "Harmony Source", 0, 1, 1, 0 },
    { "stereo", "Stereo", 0, 2, 1, 0 },
    { "trim", "Input Trim", -24, 24, 0.1f, 0 },
    { "autogain", "Auto-Gain", 0, 1, 1, 0 },
    { "sguard", "S-Guard", 0, 1, 0.001f, 0.5f },
    { "seed", "Humanize Seed", 1, 999, 1, 1 },
    { "zerolat", "Zero Latency", 0, 1, 1, 0 },
    { "noise", "Analogue Noise", 0, 1, 1, 1 },
    { "tape", "Tape", 0, 1, 0.001f, 0.35f },
    { "bypass", "Bypass", 0, 1, 1, 0 },
    { "chordsrc", "Chord Source", 0, 1, 1, 0 }, // added after the original 74, which keep their places
};

// Voice defaults of "Saturday Night Special": on, semi, level, pan, detune, formant, delay.
const float voiceDefaults[6][7] = {
    { 1, 12, 0.8f, -0.7f, 4, 0, 0 },   { 1, 7, 0.8f, 0.5f, -4, 0, 0 },   { 1, 4, 0.75f, -0.3f, 3, 0, 0 },
    { 1, 0, 0.7f, 0.25f, -3, 0, 0 },   { 1, -5, 0.7f, -0.5f, 5, 0, 0 },  { 1, -12, 0.8f, 0.6f, -5, -1, 0 },
};
// Gives the range and step shared by all six voices for each kind, in the same order as
// voiceSuffix. For example, pan runs from -1 to 1 in steps of 0.01 and delay from 0 to 200 in
// steps of 0.1.
const float voiceRanges[7][3] = { { 0, 1, 1 }, { -24, 24, 1 }, { 0, 1, 0.001f }, { -1, 1, 0.01f },
                                  { -50, 50, 0.1f }, { -6, 6, 0.1f }, { 0, 200, 0.1f } };
// A voice parameter's display name is the singer name followed by this suffix, so voice 0's first
// parameter is "DOTTIE On", which matches all[0].
const char* const voiceSuffix[7] = { " On", " Interval", " Level", " Pan", " Detune", " Formant", " Delay" };
const char* const singerNames[6] = { "DOTTIE", "RONNIE", "BEV", "EARL", "CURTIS", "BIG LOU" };

// Throws instead of returning a pointer, so a missing ident ends the test with the ident named in
// the message.
juce::RangedAudioParameter& param (TavrinProcessor& p, juce::String const& ident)
{
    auto* r = p.parameters().getParameter (ident);
    if (r == nullptr)
        throw std::runtime_error (("no parameter " + ident).toStdString());
    return *r;
}

// Every check here is non-fatal, so one parameter reports all of its mismatches. The skew must be
// 1, meaning the range is linear, and the version hint must be 1.
void expectShape (juce::RangedAudioParameter& p, juce::String const& name, float lo, float hi, float step, float def)
{
    SCOPED_TRACE (p.paramID.toStdString());
    EXPECT_EQ (p.getName (100), name);
    auto const& range = p.getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, lo);
    EXPECT_FLOAT_EQ (range.end, hi);
    EXPECT_FLOAT_EQ (range.interval, step);
    EXPECT_FLOAT_EQ (range.skew, 1.0f);
    // Normalising to 0..1 and back costs a few float ulps of the range.
    EXPECT_NEAR (range.convertFrom0to1 (p.getDefaultValue()), def, 1e-6 * (hi - lo) + 1e-6);
    EXPECT_EQ (p.getVersionHint(), 1);
}
} // namespace

TEST (ParameterLayout, VoiceIdentifiers)
{
    // vid takes a 0-based voice index but writes 1-based names, so 0 gives the prefix v1_ and 5
    // gives v6_.
    EXPECT_EQ (tvr::vid (0, "on"), "v1_on");
    EXPECT_EQ (tvr::vid (5, "delay"), "v6_delay");
    EXPECT_EQ (tvr::vid (2, "semi"), "v3_semi");
}

TEST (ParameterLayout, OrderNamesRangesAndDefaults)
{
    TavrinProcessor p;
    auto const& all = p.getParameters();
    ASSERT_EQ (all.size(), 75);
    EXPECT_EQ (all[0]->getName (100), "DOTTIE On");
    EXPECT_EQ (all[42]->getName (100), "Mix");
    EXPECT_EQ (all[73]->getName (100), "Bypass");
    EXPECT_EQ (all[74]->getName (100), "Chord Source");

    // index runs through the 6 × 7 = 42 voice parameters and then continues into the globals, so
    // the first global must sit at 42.
    int index = 0;
    for (int v = 0; v < 6; ++v)
        for (int k = 0; k < 7; ++k, ++index)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[index]);
            ASSERT_NE (ranged, nullptr);
            // voiceParamNames supplies the part after vN_ for each of the seven kinds, in
            // voiceSuffix order.
            EXPECT_EQ (ranged->paramID, tvr::vid (v, tvr::voiceParamNames[(size_t) k]));
            expectShape (*ranged, juce::String (singerNames[v]) + voiceSuffix[k], voiceRanges[k][0], voiceRanges[k][1],
                         voiceRanges[k][2], voiceDefaults[v][k]);
        }
    for (auto const& g : globals)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[index++]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, g.ident);
        expectShape (*ranged, g.name, g.lo, g.hi, g.step, g.def);
    }
    // parameterIds must list the same 75 idents in the same order as the processor's parameter
    // list.
    EXPECT_EQ (tvr::parameterIds().size(), 75);
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (all[i])->paramID, tvr::parameterIds()[i]);
}

TEST (ParameterLayout, ClassesAndChoiceTexts)
{
    TavrinProcessor p;
    // The default texts are engine 7 giving "Smart Scale", key 3 giving "D#", and ceiling 1 giving
    // the second of "4", "6" and "8VA".
    EXPECT_EQ (param (p, "engine").getCurrentValueAsText(), "Smart Scale");
    EXPECT_EQ (param (p, "key").getCurrentValueAsText(), "D#");
    EXPECT_EQ (param (p, "ceiling").getCurrentValueAsText(), "6");

    // Engine's range of 0 to 21 matches 22 choice texts, numbered 0 to 21.
    auto* engine = dynamic_cast<tvr::SteppedParameter*> (&param (p, "engine"));
    ASSERT_NE (engine, nullptr);
    EXPECT_TRUE (engine->isDiscrete());
    EXPECT_EQ (engine->choices[0], "Ring Shift");
    EXPECT_EQ (engine->choices[2], "Splice '75");
    EXPECT_EQ (engine->choices[21], "Smoke Ring");

    struct ChoiceCase { char const* ident; juce::StringArray texts; };
    ChoiceCase const cases[] = {
        { "encore", { "Chorus 1", "Chorus 2", "Chorus 3", "Outro" } },
        { "ceiling", { "4", "6", "8VA" } },
        { "cue", { "Loudest", "Flattest", "Quietest" } },
        { "scale", { "Major", "Minor", "Dorian", "Mixolydian", "Chromatic" } },
        { "keymode", { "Manual", "Auto" } },
        { "drivetype", { "Valve", "Tape", "Transistor", "Fuzz", "Transformer" } },
        { "keysrc", { "Auto", "Voice / Lead", "Instrument" } },
        { "midimode", { "Key & Scale", "MIDI Chord" } },
        { "chordsrc", { "MIDI", "Band" } },
        { "stereo", { "Wide", "Narrow", "Mono-safe" } },
    };
    for (auto const& c : cases)
    {
        auto* choice = dynamic_cast<tvr::SteppedParameter*> (&param (p, c.ident));
        ASSERT_NE (choice, nullptr) << c.ident;
        // A choice parameter's step count must equal its number of texts.
        EXPECT_EQ (choice->getNumSteps(), c.texts.size()) << c.ident;
        EXPECT_EQ (choice->choices, c.texts) << c.ident;
    }

    // Bools: only "Analogue Noise" starts on.
    int boolsOn = 0;
    // Ids starting with "v" are skipped here because voiceDefaults turns every voice on.
    for (auto* raw : p.getParameters())
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (raw))
            if (b->get() && ! b->paramID.startsWith ("v"))
            {
                ++boolsOn;
                EXPECT_EQ (b->paramID, "noise");
            }
    EXPECT_EQ (boolsOn, 1);
    // These are whole-number SteppedParameters that have no choice texts.
    for (auto const* whole : { "crowd", "v1_semi", "seed" })
    {
        auto* number = dynamic_cast<tvr::SteppedParameter*> (&param (p, whole));
        ASSERT_NE (number, nullptr) << whole;
        EXPECT_FALSE (number->isChoice()) << whole;
        EXPECT_FALSE (number->isDiscrete()) << whole; // as JUCE's AudioParameterInt: hosts see a continuous control
    }
}

// The defaults match show 2's list within 1e-6, and wear is the one exception: show 2 sets it to
// 0.1, while its default is 0.
TEST (ParameterLayout, DefaultsEqualPresetTwoExceptWear)
{
    TavrinProcessor p;
    for (auto const& [ident, value] : p.presetValues (2))
    {
        // The raw value is already in plain units, so it compares directly with the show's value.
        auto const actual = p.parameters().getRawParameterValue (ident)->load();
        if (ident == "wear")
            EXPECT_FLOAT_EQ (actual, 0.0f);
        else
            EXPECT_NEAR (actual, value, 1e-6) << ident;
    }
}

// A plain value beyond the range is stored at the nearest end. For example, crowd 2 becomes 6,
// seed 5000 becomes 999 and v3_delay -5 becomes 0.
TEST (ParameterLayout, OutOfRangeValuesEndAtTheEdge)
{
    TavrinProcessor p;
    struct Case { char const* ident; float in, out; };
    Case const cases[] = { { "crowd", 2, 6 }, { "crowd", 99, 36 }, { "seed", 0, 1 }, { "seed", 5000, 999 },
                           { "v1_semi", -40, -24 }, { "trim", 30, 24 }, { "v3_delay", -5, 0 } };
    for (auto const& c : cases)
    {
        auto& r = param (p, c.ident);
        r.setValueNotifyingHost (r.convertTo0to1 (c.in));
        EXPECT_FLOAT_EQ (p.parameters().getRawParameterValue (c.ident)->load(), c.out) << c.ident << " " << c.in;
    }
}
