/*
 * Keeps the editor's user files in one folder that userDataDir creates on each call, and every
 * other function here resolves its paths through it. globalUi builds a single process-wide XML
 * properties file on first use. setFavourites removes duplicate numbers, swaps the processor's
 * list under its lock and then writes it to disk. saveUserPreset writes the parameter state plus
 * the "preset" and "name" properties as XML to "Presets/<legal name>.tavrin", and loadUserPreset
 * reads such a file back by the same name mapping.
 */
#include "UserFilesSeam.h"
#include "../processor/TavrinProcessor.h"

namespace tvr::userfiles
{
juce::File userDataDir()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support")
                   .getChildFile ("Tavrin");
    dir.createDirectory();
    return dir;
}

juce::PropertiesFile& globalUi()
{
    // A function-local static, so it is built once on the first call; changes are written out 3000
    // ms after they are made.
    static juce::PropertiesFile file = []
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = 3000;
        o.commonToAllUsers = false;
        o.ignoreCaseOfKeyNames = false;
        o.doNotSave = false;
        return juce::PropertiesFile (userDataDir().getChildFile ("ui.settings"), o);
    }();
    return file;
}

bool setFavourites (TavrinProcessor& processor, juce::Array<int> const& indices)
{
    // Keeps the first occurrence of each number, so {3, 1, 3} becomes {3, 1}.
    juce::Array<int> favourites;
    for (auto n : indices)
        favourites.addIfNotAlreadyThere (n);
    {
        // The lock covers only the swap; the file is written after it is released.
        juce::ScopedLock sl (processor.favouritesLock);
        processor.favourites = favourites;
    }
    juce::StringArray parts;
    for (auto n : favourites)
        parts.add (juce::String (n));
    // Returns false if the write fails, but the processor already holds the new list by then.
    return userDataDir().getChildFile ("favourites.txt").replaceWithText (parts.joinIntoString (","), false, false, nullptr);
}

juce::StringArray listUserPresets()
{
    juce::StringArray names;
    auto const dir = userDataDir().getChildFile ("Presets");
    for (auto const& f : dir.findChildFiles (juce::File::findFiles, false, "*.tavrin"))
        names.add (f.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

SaveResult saveUserPreset (TavrinProcessor& processor, juce::String const& name)
{
    auto const trimmed = name.trim();
    auto const legal = juce::File::createLegalFileName (trimmed);
    // A name that trims or sanitises to nothing is refused with a default result: ok false and an
    // empty path.
    if (legal.isEmpty())
        return {};

    auto const dir = userDataDir().getChildFile ("Presets");
    dir.createDirectory();
    auto state = processor.apvts.copyState();
    // The preset number and trimmed name go into the saved tree; loadUserPreset reads "preset"
    // back.
    state.setProperty ("preset", processor.currentPreset.load(), nullptr);
    state.setProperty ("name", trimmed, nullptr);

    auto const file = dir.getChildFile (legal + ".tavrin");
    SaveResult r;
    r.path = file.getFullPathName();
    // If createXml returns null, ok stays false while path is still filled in.
    if (auto xml = state.createXml())
        r.ok = xml->writeTo (file);
    return r;
}

bool loadUserPreset (TavrinProcessor& processor, juce::String const& name)
{
    // Uses the same legal-name mapping as saveUserPreset, though the name is not trimmed here.
    auto const file = userDataDir().getChildFile ("Presets").getChildFile (juce::File::createLegalFileName (name) + ".tavrin");
    if (! file.existsAsFile())
        return false;
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return false;
    auto const tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        // Parameters that have no matching "id" child in the file keep their current value.
        auto const child = tree.getChildWithProperty ("id", ranged->getParameterID());
        if (! child.isValid())
            continue;
        // Stored values are in the parameter's own range and are converted to 0..1 before being
        // set.
        auto const value = (float) (double) child.getProperty ("value", 0.0);
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
        ranged->endChangeGesture();
    }
    // A file without "preset" leaves the current preset number unchanged.
    if (tree.hasProperty ("preset"))
        processor.currentPreset.store ((int) tree.getProperty ("preset"));
    return true;
}
} // namespace tvr::userfiles
