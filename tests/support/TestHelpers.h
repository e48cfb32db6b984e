#pragma once

#include "processor/ShellState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace tvr::test
{
// A play head whose reported position a test sets field by field.
struct FakePlayHead : juce::AudioPlayHead
{
    std::optional<juce::AudioPlayHead::PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (info)
            return *info;
        return {};
    }
};

// Records gestures and value changes of every parameter of a processor.
struct GestureLog : juce::AudioProcessorListener
{
    struct Event { char kind; int index; float value; };
    std::vector<Event> events;
    int programChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { events.push_back ({ 'v', index, v }); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index, 0 }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index, 0 }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { programChanges += d.programChanged ? 1 : 0; }
};

inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    int t = 0;
    for (auto const& m : messages)
        b.addEvent (m, t++);
    return b;
}

// Binds every entry of a map, as a restored state or the editor would have.
inline void bindAll (tvr::ShellState& shell, std::map<juce::String, int> const& bindings)
{
    for (auto const& [ident, cc] : bindings)
        shell.bind (ident, cc);
}
} // namespace tvr::test
