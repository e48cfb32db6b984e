#pragma once

// What the editor needs from the user files (favourites, global UI settings, user presets).
// These belong to the processor; until its own functions are in place they are implemented here
// with the same rules and the same names, so each call becomes processor.name (...) or
// TavrinProcessor::name (...) and this file goes away.

#include <juce_data_structures/juce_data_structures.h>

class TavrinProcessor;

namespace tvr::userfiles
{
// "<user application data>/Application Support/Tavrin", created if missing.
juce::File userDataDir();

// The process-wide "ui.settings" properties file in that folder.
juce::PropertiesFile& globalUi();

// Keeps the first occurrence of each number, replaces the favourites under favouritesLock and
// writes "favourites.txt" (numbers joined by "," with no spaces and no line end).
bool setFavourites (TavrinProcessor&, juce::Array<int> const& indices);

// Names of the "*.tavrin" files directly inside "Presets", sorted ignoring case.
juce::StringArray listUserPresets();

struct SaveResult
{
    bool ok = false;
    juce::String path;
};
SaveResult saveUserPreset (TavrinProcessor&, juce::String const& name);
bool loadUserPreset (TavrinProcessor&, juce::String const& name);
} // namespace tvr::userfiles
