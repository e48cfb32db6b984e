#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>
#include <memory>
#include <optional>

// The per-user files: the favourites, the global UI settings and the user presets, shared by every
// instance on the machine, under the user's application data folder.
namespace tvr
{
juce::File userDataDir();          // "Application Support/Tavrin", created on every call
juce::File userPresetDir();        // userDataDir() / "Presets"
juce::PropertiesFile& globalUi();  // "ui.settings", one object per process (message thread)
juce::Array<int> readFavouritesFile();                 // empty when there is none
bool writeFavouritesFile (juce::Array<int> const& list); // false when the write failed
float setWindowScale (double scale); // stores and returns the scale limited to 1.0 .. 1.5
double windowScale();                // 1.0 when never set
juce::StringArray listUserPresets(); // names without extension, sorted ignoring case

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

// The file name (without ".tavrin") a user preset of this name is stored under: the name made
// legal by JUCE's createLegalFileName. Empty when that leaves no usable name: nothing left, only
// dots and spaces, a control character anywhere in the name, or a device name that the common
// file systems reserve (CON, PRN, AUX, NUL, COM1 ... COM9, LPT1 ... LPT9, with any extension).
juce::String userPresetFileName (juce::String const& name);

// The file of a user preset, by the name as typed, always directly inside the presets folder;
// an invalid File (juce::File()) when the name gives no usable file name. Nothing is created.
juce::File userPresetFile (juce::File const& folder, juce::String const& name);

// A user preset file as a tree; an invalid tree when the file is missing, is not XML or gives none,
// or is refused by the input limits (InputLimits.h), with the reason in why when given.
juce::ValueTree readPresetFile (juce::File const& file, juce::String* why = nullptr);

// The value a state or preset tree stores for a parameter identifier, in the parameter's own range:
// the "value" of the child whose "id" is the identifier. Nothing when there is no such child, when
// the child has no value (unless missingValueIsZero, when it reads as 0), or when the value is not
// finite: damaged files may hold "nan" or "inf", and such a value must never reach the audio path.
std::optional<double> storedValue (juce::ValueTree const& tree, juce::String const& ident, bool missingValueIsZero);

// Every ranged parameter of a processor that a tree stores a usable value for, with that value
// normalised: fn (parameter, normalised).
template <typename Fn>
void forEachStoredValue (juce::AudioProcessor& processor, juce::ValueTree const& tree, bool missingValueIsZero, Fn&& fn)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        if (auto const value = storedValue (tree, ranged->paramID, missingValueIsZero))
            fn (*ranged, ranged->convertTo0to1 ((float) *value));
    }
}
} // namespace tvr
