#include "TavrinProcessor.h"
#include "InputLimits.h"
#include "UserFiles.h"

#include <cmath>

// Host project state: the parameter tree as one-line XML inside JUCE's "VC2!" binary wrapper,
// with the shell's own state (preset, UI flags, favourites, MIDI map, locks) as root attributes.
void TavrinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState(); // absorbs the current parameter values first
    tvr::writeExactValues (*this, state); // values a host set between steps, beside the stepped ones

    state.setProperty ("preset", currentPreset.load(), nullptr);
    state.setProperty ("uiFilmGrain", uiFilmGrain.load() ? "1" : "0", nullptr);
    for (auto const& entry : uiProps)
        state.setProperty ("ui_" + entry.name.toString(), entry.value.toString(), nullptr);

    state.setProperty ("favs", tvr::joinInts (getFavourites()), nullptr);

    juce::StringArray map;
    for (auto const& [ident, cc] : midiMap)
        map.add (ident + ":" + juce::String (cc));
    state.setProperty ("midimap", map.joinIntoString (","), nullptr);
    state.setProperty ("locks", locks.joinIntoString (","), nullptr);

    destData.reset();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TavrinProcessor::reannounceRestoredValues()
{
    // After the first block since the restore, which is when the host delivers what it queued.
    if (! blockSinceRestore.load())
        return;
    decltype (reannounce) pending;
    {
        juce::ScopedLock sl (reannounceLock);
        pending.swap (reannounce);
    }
    for (auto const& [p, value] : pending)
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
    }
}

namespace
{
// Makes a restored tree safe to hand to the parameter tree: every parameter ends up with exactly
// one child holding a finite value. Children the block lacks, or whose value is missing or not a
// number, take the parameter's current value, so those parameters keep their values instead of
// falling back to defaults; later duplicates of an identifier are dropped so the first one rules.
void completeParameterChildren (juce::AudioProcessor& processor, juce::ValueTree& tree)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        juce::ValueTree first;
        for (int i = 0; i < tree.getNumChildren();)
        {
            auto child = tree.getChild (i);
            if (child.getProperty ("id").toString() != ranged->paramID)
            {
                ++i;
                continue;
            }
            if (first.isValid())
            {
                tree.removeChild (i, nullptr);
                continue;
            }
            first = child;
            ++i;
        }

        auto const current = ranged->convertFrom0to1 (ranged->getValue());
        if (! first.isValid())
        {
            first = juce::ValueTree ("PARAM");
            first.setProperty ("id", ranged->paramID, nullptr);
            tree.appendChild (first, nullptr);
        }
        auto const* value = first.getPropertyPointer ("value");
        if (value == nullptr || ! std::isfinite ((double) *value))
            first.setProperty ("value", current, nullptr);
    }
}
} // namespace

void TavrinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto const xml = tvr::xmlFromStateBlock (data, sizeInBytes); // size and nesting checked before parsing
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType().toString() != "STATE")
        return;

    completeParameterChildren (*this, tree);
    apvts.replaceState (tree);

    // The tree already pushed its values; this catches any parameter it left behind.
    tvr::forEachStoredValue (*this, apvts.state, false, [] (juce::RangedAudioParameter& p, float normalised)
    {
        if (std::abs (normalised - p.getValue()) > 1.0e-6f)
            p.setValueNotifyingHost (normalised);
    });
    tvr::restoreExactValues (*this, apvts.state);

    auto const& root = apvts.state;
    auto const echoed = programmeSinceLastBlock.exchange (false) ? presetValues (currentPreset.load()) : decltype (presetValues (0)) {};
    currentPreset.store (root.hasProperty ("preset") ? tvr::clampPresetIndex ((int) root.getProperty ("preset")) : 2);
    programmeRestored.store (currentPreset.load());
    blockSinceRestore.store (false);

    // The show loaded just before this restore told the host its values, and the host may still
    // deliver them with its next block; the restored values of those parameters are told again.
    if (! echoed.empty())
    {
        juce::ScopedLock sl (reannounceLock);
        reannounce.clear();
        for (auto const& entry : echoed)
            if (auto* p = apvts.getParameter (entry.first))
                reannounce.emplace_back (p, p->getValue());
    }
    uiFilmGrain.store (root.hasProperty ("uiFilmGrain") ? root.getProperty ("uiFilmGrain").toString().getIntValue() != 0 : true);

    uiProps.clear();
    for (int i = 0; i < root.getNumProperties(); ++i)
    {
        auto const name = root.getPropertyName (i).toString();
        if (name.startsWith ("ui_") && name.length() > 3)
            uiProps.set (name.substring (3), root.getProperty (name).toString());
    }

    midiMap.clear();
    for (auto const& piece : juce::StringArray::fromTokens (root.getProperty ("midimap").toString(), ",", ""))
    {
        auto const colon = piece.indexOfChar (':');
        if (colon < 0)
            continue;
        midiMap[piece.substring (0, colon)] = piece.substring (colon + 1).getIntValue();
    }

    locks = juce::StringArray::fromTokens (root.getProperty ("locks").toString(), ",", "");
    locks.removeEmptyStrings (true);

    ++midiMapVersion;

    auto const favs = root.getProperty ("favs").toString();
    if (favs.isNotEmpty())
    {
        juce::Array<int> list;
        for (auto const& piece : juce::StringArray::fromTokens (favs, ",", ""))
            list.addIfNotAlreadyThere (piece.getIntValue());
        juce::ScopedLock sl (favouritesLock);
        favourites.swapWith (list);
    }
}
