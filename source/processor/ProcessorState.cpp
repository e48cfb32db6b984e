#include "TavrinProcessor.h"
#include "InputLimits.h"
#include "UserFiles.h"

#include <cmath>

// Host project state: the parameter tree as one-line XML inside JUCE's "VC2!" binary wrapper,
// with the shell's own state (preset, UI flags, favourites, MIDI map, locks) as root attributes.
void TavrinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState(); // under the tree's lock, the current parameter values absorbed first
    tvr::writeExactValues (*this, state); // values a host set between steps, beside the stepped ones
    shellState.writeTo (state);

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
    // What is read below comes from this copy: once handed over, the tree is the parameter tree's,
    // and JUCE's own timer writes parameter values into it on the message thread under the tree's
    // lock, which the parameter tree does not lend out.
    auto const root = tree.createCopy();
    tvr::dropExactValues (tree);
    apvts.replaceState (tree);

    // The tree already pushed its values; this catches any parameter it left behind.
    tvr::forEachStoredValue (*this, root, false, [] (juce::RangedAudioParameter& p, float normalised)
    {
        if (std::abs (normalised - p.getValue()) > 1.0e-6f)
            p.setValueNotifyingHost (normalised);
    });
    tvr::restoreExactValues (*this, root);

    auto const echoed = programmeSinceLastBlock.exchange (false) ? presetValues (shellState.currentPreset())
                                                                 : decltype (presetValues (0)) {};
    shellState.setCurrentPreset (root.hasProperty ("preset") ? tvr::clampPresetIndex ((int) root.getProperty ("preset")) : 2);
    programmeRestored.store (shellState.currentPreset());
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

    shellState.restoreFrom (root);
}
