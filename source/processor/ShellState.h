#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <atomic>
#include <map>

namespace tvr
{
// The shell's own state beside the parameters: the factory show in force, the film-grain switch,
// the per-instance UI properties, the favourite shows, the parameter locks, the MIDI controller map
// and the parameter being learned.
//
// Who calls: the host's state calls and programme changes (on whatever thread the host uses), the
// plug-in's timer (the plug-in's message thread, which in a Linux VST3 host is JUCE's own thread
// until the host attaches its run loop) and the editor (message thread). So the containers sit
// behind one lock, taken only for a short copy or change and never while calling out; the show
// index, the grain switch and the map's version are atomics. The audio thread never comes here.
class ShellState
{
public:
    using MidiMap = std::map<juce::String, int>; // parameter identifier -> controller number

    // The factory show in force (0 .. numPresets - 1) and the film-grain switch.
    int currentPreset() const noexcept { return preset.load(); }
    void setCurrentPreset (int index) noexcept { preset.store (index); }
    bool filmGrain() const noexcept { return grain.load(); }

    // The user show in force: the name of the user preset whose values were last loaded or saved,
    // empty while a factory show's are. A factory load empties it; the state keeps it.
    juce::String userShow() const;
    void setUserShow (juce::String const& name);
    void setFilmGrain (bool on) noexcept { grain.store (on); }

    juce::Array<int> favourites() const;
    void setFavourites (juce::Array<int> list);

    juce::StringArray locks() const;
    void setLocks (juce::StringArray list);

    juce::NamedValueSet uiProperties() const;
    void setUiProperty (juce::Identifier const& key, juce::var const& value);

    MidiMap midiMap() const;
    // Binds a parameter to a controller (an earlier binding of the parameter is replaced).
    void bind (juce::String const& paramId, int controller);
    // Drops a parameter's binding; the editor hears of it either way.
    void forget (juce::String const& paramId);
    // Bumped on every change of the map or of the learn target, so the editor re-sends them.
    int midiMapVersion() const noexcept { return version.load(); }

    // The parameter the next controller binds to; empty when not learning.
    void setLearnTarget (juce::String const& paramId);
    juce::String learnTarget() const;
    // Learning done: every binding of the controller goes (one controller drives at most one
    // parameter), the target is bound to it and the target empties. False, and nothing changes,
    // when there is no target.
    bool completeLearn (int controller);

    // The state block's shell attributes, in this order: "preset", "uiFilmGrain", one "ui_" per UI
    // property, "favs", "midimap" (identifier order) and "locks".
    void writeTo (juce::ValueTree& root) const;
    // Everything but the show index from a restored state root: the grain switch (on when absent),
    // the UI properties, the map, the locks (blank entries dropped) and, when "favs" is not empty,
    // the favourites, and the user show (none when absent). Bumps the map's version.
    void restoreFrom (juce::ValueTree const& root);

private:
    mutable juce::CriticalSection lock;
    juce::Array<int> favs;
    juce::StringArray lockList;
    juce::NamedValueSet ui;
    MidiMap map;
    juce::String target;
    juce::String user;

    std::atomic<int> preset { 2 };
    std::atomic<bool> grain { true };
    std::atomic<int> version { 0 };
};
} // namespace tvr
