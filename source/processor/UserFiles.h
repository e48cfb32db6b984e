#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>
#include <memory>

// Helpers behind the per-user files (favourites, global UI settings, user presets).
namespace tvr
{
// Writes the bytes to a hidden temporary file beside the target, flushes it and renames it over
// the target, so the target is either the old file or the complete new one. True only when every
// step succeeded; on failure the temporary file is removed and the target is untouched.
bool writeFileAtomically (juce::File const& target, void const* data, size_t numBytes);
bool writeFileAtomically (juce::File const& target, juce::String const& utf8Text);

// The favourites text: pieces split at ",", trimmed, empty ones skipped, each read as a decimal
// integer (0 when it has no leading digits), first occurrence kept.
juce::Array<int> parseFavourites (juce::String const& text);

// Integers in order of first appearance.
juce::Array<int> uniqueInts (juce::Array<int> const& values);

// Joins numbers with "," and no spaces.
juce::String joinInts (juce::Array<int> const& values);

// Opens a UI settings file with the options every instance shares (XML, case-sensitive keys,
// explicit saves, no inter-process lock).
std::unique_ptr<juce::PropertiesFile> openUiSettings (juce::File const& file);

// The four page settings that also live in the global file.
bool isGlobalUiKey (juce::String const& key);

// Turns the parameter values of a state or preset tree into normalised values: for every
// ranged parameter whose child holds a finite value, calls fn (parameter, normalised).
template <typename Fn>
void forEachStoredValue (juce::AudioProcessor& processor, juce::ValueTree const& tree, bool missingValueIsZero, Fn&& fn)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        auto const child = tree.getChildWithProperty ("id", ranged->paramID);
        if (! child.isValid())
            continue;
        if (! child.hasProperty ("value") && ! missingValueIsZero)
            continue;
        auto const value = (double) child.getProperty ("value", 0.0);
        // Damaged files may hold "nan" or "inf"; such a value must never reach the audio path.
        if (! std::isfinite (value))
            continue;
        fn (*ranged, ranged->convertTo0to1 ((float) value));
    }
}
} // namespace tvr
