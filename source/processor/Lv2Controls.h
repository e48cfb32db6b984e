#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cstdint>
#include <vector>

// The parameters as LV2 control ports. JUCE 7.0.5's LV2 wrapper describes parameters only as patch
// properties (lv2:Parameter with patch:writable), whose values hosts cannot read: Ardour 7 keeps its
// own copy of each, starting at 0 and changed only by itself, and lilv-based hosts (jalv) read
// initial values, presets and saved sessions through control ports. So every parameter is also an
// input control port, which hosts own: they start it at lv2:default, set it from a preset's port
// values, save and restore it with a session, and automate it. These classes carry its values
// across: port to parameter on the audio side, parameter to port (through the UI's write function,
// the one way a plug-in may change a host's port) on the editor side.
namespace tvr::lv2
{
// Every parameter but bypass (the host's own lv2:enabled port drives that one), in the
// processor's order: the order of the control ports.
std::vector<juce::RangedAudioParameter*> controlParameters (juce::AudioProcessor& processor);

// JUCE's wrapper numbers the audio inputs, then the audio outputs, then five ports of its own
// (events in and out, latency, free-wheeling, enabled); the control ports follow.
uint32_t firstControlPort (juce::AudioProcessor const& processor);

// A port value in a parameter's own range, as the normalised value the parameter takes.
float normalisedFromPort (juce::RangedAudioParameter const& p, float portValue);

// Audio side. The wrapper's connect_port hands it the control ports; before each block, a port
// whose value the host changed since the last block sets its parameter. After a state restore the
// restored values stand: the next block takes note of the ports' values without applying them (a
// host restores its ports alongside, to the values it saved with the same state).
class PortInputs
{
public:
    explicit PortInputs (juce::AudioProcessor& processor);

    // True when the port is one of the control ports (and is now connected).
    bool connect (uint32_t port, float const* data) noexcept;
    void apply() noexcept;           // audio thread, before the block
    void stateRestored() noexcept { adoptNext.store (true); }

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    uint32_t first = 0;
    std::vector<float const*> ports;
    std::vector<float> seen; // NaN until the first block
    std::atomic<bool> adoptNext { false };
};

// Editor side, on the host's UI thread. The host reports its ports' values (port events); every
// idle call, a parameter whose value changed since the last call and differs from what the host
// holds is written to its port, so the host's controls, automation lanes and saved values follow
// what the page, a factory show or MIDI learning changed.
class PortEcho
{
public:
    explicit PortEcho (juce::AudioProcessor& processor);

    void hostReports (uint32_t port, float value) noexcept;
    template <typename Write> // write (port index, value)
    void idle (Write&& write)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];
            auto const value = p->convertFrom0to1 (p->getValue());
            if (value == lastSeen[i])
                continue;
            lastSeen[i] = value;
            if (value != hostHolds[i])
            {
                hostHolds[i] = value;
                write (first + (uint32_t) i, value);
            }
        }
    }

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    uint32_t first = 0;
    std::vector<float> hostHolds, lastSeen; // NaN: not known yet
};
} // namespace tvr::lv2
