// A host may set any normalised value, also one between a parameter's steps (an on/off switch at
// 0.894, a choice at 0.515). What it reads back after saving and restoring must be what it read
// before the save, while the audio thread, the saved "value" and the page keep seeing the step.
#include "HeadlessHost.h"
#include "StateSupport.h"

#include <random>

using namespace tvr::test;

namespace
{
// A normalised value between steps for every kind of parameter (on/off, choice, whole number,
// float with a step), from a printed seed.
std::vector<float> offStepValues (TavrinProcessor& p, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> values;
    for (auto* param : p.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (param);
        float v = 0.0f;
        do
            v = unit (rng);
        while (r->convertTo0to1 (r->convertFrom0to1 (v)) == v);
        values.push_back (v);
    }
    return values;
}
} // namespace

TEST (ExactValues, ValuesBetweenStepsSurviveASaveAndRestore)
{
    constexpr unsigned seed = 894515;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    TavrinProcessor a;
    auto const values = offStepValues (a, seed);
    auto const& params = a.getParameters();
    for (size_t i = 0; i < values.size(); ++i)
        params[(int) i]->setValueNotifyingHost (values[i]);

    // The audio thread still reads the nearest step, as with JUCE's own parameter classes.
    for (auto const& ident : tvr::parameterIds())
    {
        auto* r = a.parameters().getParameter (ident);
        EXPECT_EQ (a.parameters().getRawParameterValue (ident)->load(), r->convertFrom0to1 (r->getValue())) << ident;
        EXPECT_EQ (r->convertFrom0to1 (r->getValue()), r->getNormalisableRange().snapToLegalValue (r->convertFrom0to1 (r->getValue()))) << ident;
    }

    juce::MemoryBlock saved;
    a.getStateInformation (saved);

    // The saved "value" is the stepped plain value every reader expects.
    auto const xml = juce::parseXML (textOfBlock (saved));
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        auto* r = a.parameters().getParameter (child->getStringAttribute ("id"));
        ASSERT_NE (r, nullptr);
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), r->convertFrom0to1 (r->getValue())) << r->paramID;
    }

    // Into this instance after other edits, and into a fresh one.
    for (size_t i = 0; i < values.size(); ++i)
        params[(int) i]->setValueNotifyingHost (1.0f - values[i]);
    a.setStateInformation (saved.getData(), (int) saved.getSize());
    TavrinProcessor b;
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto const ident = tvr::parameterIds()[(int) i];
        EXPECT_NEAR (a.getParameters()[(int) i]->getValue(), values[i], 1e-6) << ident;
        EXPECT_NEAR (b.getParameters()[(int) i]->getValue(), values[i], 1e-6) << ident;
    }

    // A later save of values on their steps carries no trace of the exact ones.
    TavrinProcessor c;
    juce::MemoryBlock plain;
    c.getStateInformation (plain);
    b.setStateInformation (plain.getData(), (int) plain.getSize());
    juce::MemoryBlock again;
    b.getStateInformation (again);
    EXPECT_FALSE (textOfBlock (again).contains ("norm=")) << textOfBlock (again);
}

// A state edited by hand, whose exact value no longer lies on the step its "value" names, follows
// "value"; a damaged exact value is ignored.
TEST (ExactValues, TheSteppedValueWinsOverAnExactOneThatDisagrees)
{
    auto const withParam = [] (char const* attributes)
    {
        return blockFromText (juce::String ("<STATE preset=\"2\"><PARAM id=\"v1_on\" ") + attributes + "/><PARAM id=\"engine\" value=\"3\" norm=\"nan\"/></STATE>");
    };
    struct Case { char const* attributes; float expected; };
    Case const cases[] = {
        { "value=\"1.0\" norm=\"0.894\"", 0.894f },
        { "value=\"0.0\" norm=\"0.894\"", 0.0f },
        { "value=\"1.0\" norm=\"7\"", 1.0f },
        { "value=\"1.0\" norm=\"-0.5\"", 1.0f },
    };
    for (auto const& c : cases)
    {
        TavrinProcessor p;
        auto const block = withParam (c.attributes);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (p.parameters().getParameter ("v1_on")->getValue(), c.expected) << c.attributes;
        EXPECT_FLOAT_EQ (plain (p, "engine"), 3.0f) << c.attributes;
        EXPECT_FALSE (p.parameters().state.toXmlString().contains ("norm=")) << "the exact values are not kept in the live tree";
    }
}

// Through JUCE's VST3 hosting, as the plug-in validator does it: the host sets values between
// steps, saves, sets others, restores, and reads back what it set.
TEST (ExactValues, AHostReadsBackWhatItSetAfterARestore)
{
    constexpr unsigned seed = 600525;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 512);

    TavrinProcessor reference;
    auto const values = offStepValues (reference, seed);
    auto const bypassIndex = tvr::host::parameterIndex ("bypass");
    auto const& params = plugin->getParameters();
    for (int i = 0; i < tvr::numParameters; ++i)
        if (i != bypassIndex) // the host drives bypass through its own switch
            params[i]->setValue (values[(size_t) i]);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    for (int i = 0; i < tvr::numParameters; ++i)
    {
        if (i != bypassIndex)
            params[i]->setValue (1.0f - values[(size_t) i]);
    }
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    tvr::host::settle (*plugin);

    for (int i = 0; i < tvr::numParameters; ++i)
    {
        if (i == bypassIndex)
            continue;
        EXPECT_NEAR (params[i]->getValue(), values[(size_t) i], 1e-6) << tvr::parameterIds()[i];
    }
}
