#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <optional>

namespace tvr::host
{
// Tavrin's parameter layout, built locally from the same createLayout() the plug-in uses, so tools can
// read and write a hosted instance's normalised values in each parameter's own range and words.
class ParameterTable
{
public:
    ParameterTable();
    ~ParameterTable();

    // nullptr for an identifier that is not in the layout.
    juce::RangedAudioParameter const* find (juce::String const& ident) const;
    juce::StringArray const& identifiers() const noexcept { return ids; }

    // Reads a value typed by a user for a parameter, in the parameter's own range: a number for
    // floats and integers, 0/1 (or on/off, true/false) for switches, an index or the exact choice
    // text for choices. Returns the normalised value, or nothing with a readable reason in error.
    std::optional<float> parse (juce::String const& ident, juce::String const& text, juce::String& error) const;

    // Normalised <-> own range.
    float toPlain (juce::String const& ident, float normalised) const;
    float toNormalised (juce::String const& ident, float plain) const;

    // "0 .. 1", "-24 .. 24", "off/on" or the quoted choices, for messages and help.
    juce::String describeRange (juce::String const& ident) const;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
    juce::StringArray ids;
};
} // namespace tvr::host
