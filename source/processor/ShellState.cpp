/*
 * Keeps the shell's state beside the parameters (favourites, locks, UI properties, user show, MIDI
 * map and learn target) behind one critical section. Getters return copies taken under it, and
 * setters swap or assign under it. Changes to the map or learn target bump an atomic version after
 * the lock is released. writeTo and restoreFrom turn this state into root attributes of the saved
 * tree and back; restoreFrom parses everything before taking the lock, then swaps it all in at
 * once.
 */
#include "ShellState.h"
#include "UserFiles.h"

namespace tvr
{
juce::Array<int> ShellState::favourites() const
{
    juce::ScopedLock sl (lock);
    return favs;
}

void ShellState::setFavourites (juce::Array<int> list)
{
    juce::ScopedLock sl (lock);
    // swapWith takes the caller's by-value list without copying; the old list goes out with the
    // parameter, after the lock is released.
    favs.swapWith (list);
}

juce::StringArray ShellState::locks() const
{
    juce::ScopedLock sl (lock);
    return lockList;
}

void ShellState::setLocks (juce::StringArray list)
{
    juce::ScopedLock sl (lock);
    lockList.swapWith (list);
}

juce::NamedValueSet ShellState::uiProperties() const
{
    juce::ScopedLock sl (lock);
    return ui;
}

void ShellState::setUiProperty (juce::Identifier const& key, juce::var const& value)
{
    juce::ScopedLock sl (lock);
    ui.set (key, value);
}

juce::String ShellState::userShow() const
{
    juce::ScopedLock sl (lock);
    return user;
}

void ShellState::setUserShow (juce::String const& name)
{
    juce::ScopedLock sl (lock);
    user = name;
}

ShellState::MidiMap ShellState::midiMap() const
{
    juce::ScopedLock sl (lock);
    return map;
}

void ShellState::bind (juce::String const& paramId, int controller)
{
    {
        juce::ScopedLock sl (lock);
        map[paramId] = controller;
    }
    // The version is atomic, so it is bumped outside the lock; the editor compares it to see that
    // the map changed.
    ++version;
}

void ShellState::forget (juce::String const& paramId)
{
    {
        juce::ScopedLock sl (lock);
        map.erase (paramId);
    }
    ++version;
}

void ShellState::setLearnTarget (juce::String const& paramId)
{
    {
        juce::ScopedLock sl (lock);
        target = paramId;
    }
    ++version;
}

juce::String ShellState::learnTarget() const
{
    juce::ScopedLock sl (lock);
    return target;
}

bool ShellState::completeLearn (int controller)
{
    {
        juce::ScopedLock sl (lock);
        if (target.isEmpty())
            return false;
        // For example, map {mix:7, tone:7, air:3} with target "drive" and controller 7 ends as
        // {air:3, drive:7}.
        for (auto it = map.begin(); it != map.end();)
            it = it->second == controller ? map.erase (it) : std::next (it);
        map[target] = controller;
        target.clear();
    }
    ++version;
    return true;
}

void ShellState::writeTo (juce::ValueTree& root) const
{
    // The show index and grain switch are atomics, so they are written before the lock is taken.
    root.setProperty ("preset", currentPreset(), nullptr);
    root.setProperty ("uiFilmGrain", filmGrain() ? "1" : "0", nullptr);

    juce::ScopedLock sl (lock);
    for (auto const& entry : ui)
        root.setProperty ("ui_" + entry.name.toString(), entry.value.toString(), nullptr);
    root.setProperty ("favs", joinInts (favs), nullptr);
    juce::StringArray pieces;
    for (auto const& [ident, cc] : map)
        pieces.add (ident + ":" + juce::String (cc));
    // For example, "mix:7,tone:12", in the map's identifier order.
    root.setProperty ("midimap", pieces.joinIntoString (","), nullptr);
    root.setProperty ("locks", lockList.joinIntoString (","), nullptr);
    if (user.isNotEmpty())
        root.setProperty ("userShow", user, nullptr);
}

void ShellState::restoreFrom (juce::ValueTree const& root)
{
    // Any nonzero integer text turns grain on; "0" or non-numeric text turns it off.
    setFilmGrain (root.hasProperty ("uiFilmGrain") ? root.getProperty ("uiFilmGrain").toString().getIntValue() != 0 : true);

    // Parsed outside the lock; swapped in under it.
    juce::NamedValueSet restoredUi;
    for (int i = 0; i < root.getNumProperties(); ++i)
    {
        auto const name = root.getPropertyName (i).toString();
        // The length test skips a bare "ui_", which would give an empty property name.
        if (name.startsWith ("ui_") && name.length() > 3)
            restoredUi.set (name.substring (3), root.getProperty (name).toString());
    }

    MidiMap restoredMap;
    for (auto const& piece : juce::StringArray::fromTokens (root.getProperty ("midimap").toString(), ",", ""))
    {
        auto const colon = piece.indexOfChar (':');
        if (colon >= 0)
            restoredMap[piece.substring (0, colon)] = piece.substring (colon + 1).getIntValue(); // a later piece wins
    }

    auto restoredLocks = juce::StringArray::fromTokens (root.getProperty ("locks").toString(), ",", "");
    restoredLocks.removeEmptyStrings (true);

    // An empty or missing list keeps the favourites read from the favourites file.
    auto const favsText = root.getProperty ("favs").toString();
    juce::Array<int> restoredFavs;
    for (auto const& piece : juce::StringArray::fromTokens (favsText, ",", ""))
        restoredFavs.addIfNotAlreadyThere (piece.getIntValue());

    {
        juce::ScopedLock sl (lock);
        ui = std::move (restoredUi);
        map.swap (restoredMap);
        lockList.swapWith (restoredLocks);
        if (favsText.isNotEmpty())
            favs.swapWith (restoredFavs);
        user = root.getProperty ("userShow").toString();
    }
    ++version;
}
} // namespace tvr
