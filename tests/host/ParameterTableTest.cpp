// The tools' view of Tavrin's parameters: values typed in each parameter's own range and words.
#include "ParameterTable.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table-driven parse test: a parameter identifier, the text a user types, and the
// value expected back.
struct ParseCase
{
    char const* ident;
    char const* text;
    float plain; // expected value in the parameter's own range; NAN: rejected
};
} // namespace

TEST (ParameterTable, ParsesValuesInTheirOwnRange)
{
    tvr::host::ParameterTable const table;
    // A table whose identifier count differs from tvr::numParameters stops the test before any
    // case runs.
    ASSERT_EQ (table.identifiers().size(), tvr::numParameters);

    // The cases cover bounds (mix 1 is accepted, 1.01 is rejected), trailing junk such as "0.5x",
    // empty text, whole-number steps (v1_semi rejects 7.5), switch words ("off" gives 0, "true"
    // gives 1), and choice names that match case-sensitively, with or without quotes.
    std::vector<ParseCase> const cases {
        { "mix", "0.6", 0.6f },           { "mix", "0", 0.0f },          { "mix", "1", 1.0f },
        { "mix", "1.01", NAN },           { "mix", "-0.1", NAN },        { "mix", "half", NAN },
        { "mix", "0.5x", NAN },           { "mix", "", NAN },            { "mix", "nan", NAN },
        { "trim", "-24", -24.0f },        { "trim", "+6.5", 6.5f },      { "trim", "25", NAN },
        { "v1_semi", "7", 7.0f },         { "v1_semi", "-24", -24.0f },  { "v1_semi", "7.5", NAN },
        { "v1_semi", "25", NAN },         { "crowd", "6", 6.0f },        { "crowd", "5", NAN },
        { "v2_on", "1", 1.0f },           { "v2_on", "off", 0.0f },      { "v2_on", "true", 1.0f },
        { "v2_on", "2", NAN },            { "engine", "7", 7.0f },       { "engine", "Smart Scale", 7.0f },
        { "engine", "\"Smart Scale\"", 7.0f }, { "engine", "Ring Shift", 0.0f }, { "engine", "Smoke Ring", 21.0f },
        { "engine", "smart scale", NAN }, { "engine", "22", NAN },       { "engine", "-1", NAN },
        { "midimode", "MIDI Chord", 1.0f }, { "scale", "Chromatic", 4.0f }, { "key", "F#", 6.0f },
        // "ceiling" has choices named by numbers: the text wins, a bare number is an index otherwise.
        { "ceiling", "8VA", 2.0f },       { "ceiling", "4", 0.0f },      { "ceiling", "6", 1.0f },
        { "ceiling", "2", 2.0f },         { "ceiling", "3", NAN },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ident) + "=" + c.text);
        juce::String error;
        // parse leaves its result empty and fills error on rejection.
        auto const v = table.parse (c.ident, c.text, error);
        if (std::isnan (c.plain))
        {
            EXPECT_FALSE (v.has_value());
            // Every rejected value must produce a message that starts with "bad value" and names
            // what was expected.
            EXPECT_TRUE (error.startsWith ("bad value")) << error;
            EXPECT_TRUE (error.contains ("expected")) << error;
        }
        else
        {
            // The ASSERT keeps *v from being read when parse returned nothing.
            ASSERT_TRUE (v.has_value()) << error;
            // The parsed value is compared only after toPlain converts it to the parameter's own
            // range, within 1e-4.
            EXPECT_NEAR (table.toPlain (c.ident, *v), c.plain, 1e-4);
        }
    }
}

TEST (ParameterTable, UnknownIdentifiersAreNamed)
{
    tvr::host::ParameterTable const table;
    juce::String error;
    EXPECT_FALSE (table.parse ("volume", "1", error).has_value());
    // An unknown identifier gets an exact message that quotes the name.
    EXPECT_EQ (error, "unknown parameter 'volume'");
    EXPECT_EQ (table.find ("volume"), nullptr);
    EXPECT_NE (table.find ("v6_delay"), nullptr);
    // For choices, describeRange lists each index with its quoted name, separated by commas; for
    // continuous ranges it gives "lo .. hi".
    EXPECT_EQ (table.describeRange ("stereo"), "0 \"Wide\", 1 \"Narrow\", 2 \"Mono-safe\"");
    EXPECT_EQ (table.describeRange ("v1_pan"), "-1 .. 1");
}
