/*
 * Test helpers for the host state. ShellSnapshot captures everything a restore may change:
 * parameters, preset, film grain, UI properties, favourites, MIDI map, locks and the parameter
 * tree XML. One equality check then shows whether a block left a processor untouched. setPlain and
 * plain convert through each parameter's range, and blockFromText, textOfBlock and stateWith build
 * or take apart state blocks so tests can feed hand-edited XML to setStateInformation.
 */
#pragma once

#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <cstring>

namespace tvr::test
{
// Everything a host restore may touch, captured for before/after comparisons.
struct ShellSnapshot
{
    std::vector<float> values; // normalised, registration order
    int preset = 0;
    bool grain = false;
    juce::StringPairArray ui;
    juce::Array<int> favs;
    std::map<juce::String, int> map;
    juce::StringArray locks;
    juce::String treeXml;

    // Parameters are read in getParameters order, so two snapshots compare position by position.
    static ShellSnapshot of (TavrinProcessor& p)
    {
        ShellSnapshot s;
        for (auto* param : p.getParameters())
            s.values.push_back (param->getValue());
        s.preset = p.shell().currentPreset();
        s.grain = p.shell().filmGrain();
        for (auto const& e : p.shell().uiProperties())
            s.ui.set (e.name.toString(), e.value.toString());
        s.favs = p.shell().favourites();
        s.map = p.shell().midiMap();
        s.locks = p.shell().locks();
        s.treeXml = p.parameters().state.toXmlString();
        return s;
    }

    bool operator== (ShellSnapshot const& o) const
    {
        // Floats are compared exactly, so even a tiny drift caused by a restore makes two
        // snapshots unequal.
        return values == o.values && preset == o.preset && grain == o.grain && ui == o.ui && favs == o.favs && map == o.map
               && locks == o.locks && treeXml == o.treeXml;
    }
};

inline void setPlain (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    // The plain value is mapped into 0..1 by the parameter's own range and sent through
    // setValueNotifyingHost, so listeners see it as a host-visible change.
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

inline float plain (TavrinProcessor& p, juce::String const& ident)
{
    auto* r = p.parameters().getParameter (ident);
    // The inverse of setPlain: the stored normalised value is mapped back through the range, so
    // tests can state expectations in the units a preset uses.
    return r->convertFrom0to1 (r->getValue());
}

// A state block wrapped around arbitrary text, with the length field JUCE would write.
inline juce::MemoryBlock blockFromText (juce::String const& xmlText)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    // The header is eight bytes: the magic, then the UTF-8 byte count, both written little-endian.
    // After it come the text and one zero byte, so ten bytes of text give a 19-byte block.
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return b;
}

// The XML text inside a block (no validation beyond the header).
inline juce::String textOfBlock (juce::MemoryBlock const& b)
{
    uint32_t len = 0;
    // The count is read in host byte order and used as given, so callers pass blocks whose count
    // matches the text that follows.
    std::memcpy (&len, static_cast<char const*> (b.getData()) + 4, 4);
    return juce::String::fromUTF8 (static_cast<char const*> (b.getData()) + 8, (int) len);
}

// A saved state of a fresh processor with some root attributes replaced.
inline juce::MemoryBlock stateWith (std::initializer_list<std::pair<char const*, char const*>> attributes)
{
    TavrinProcessor source;
    juce::MemoryBlock b;
    // The state starts from a fresh processor, so every attribute the caller does not replace
    // keeps its default value.
    source.getStateInformation (b);
    auto xml = juce::parseXML (textOfBlock (b));
    for (auto const& [name, value] : attributes)
        xml->setAttribute (name, value);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}
} // namespace tvr::test
