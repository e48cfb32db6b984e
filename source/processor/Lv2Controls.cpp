/*
 * Maps every parameter except bypass to an LV2 control port in both directions. PortInputs and
 * PortEcho each build the same ordered list with controlParameters and the same start port with
 * firstControlPort, so index i in any of their vectors is control port first + i. PortInputs reads
 * the host's port buffers before each block and sets a parameter only when its port changed.
 * PortEcho stores host-reported port values as parameter steps, so its idle call writes back only
 * values the host does not already hold. NaN marks a value not yet known.
 */
#include "Lv2Controls.h"

#include <cmath>
#include <limits>

namespace tvr::lv2
{
namespace
{
constexpr uint32_t wrapperPorts = 5; // events in, events out, latency, free-wheeling, enabled
// NaN is unequal to every value, itself included, so the first real value on each port counts as a
// change.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
} // namespace

std::vector<juce::RangedAudioParameter*> controlParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> out;
    // Parameters that are not ranged get no port, and the rest keep the processor's order.
    for (auto* p : processor.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && p != processor.getBypassParameter())
            out.push_back (r);
    return out;
}

uint32_t firstControlPort (juce::AudioProcessor const& processor)
{
    // For example, 2 inputs and 2 outputs put the first control port at 2 + 2 + 5 = 9.
    return (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels()) + wrapperPorts;
}

float normalisedFromPort (juce::RangedAudioParameter const& p, float portValue)
{
    return p.convertTo0to1 (portValue); // clamped to the range and snapped to its steps
}

//==============================================================================
PortInputs::PortInputs (juce::AudioProcessor& processor)
    : parameters (controlParameters (processor)),
      first (firstControlPort (processor)),
      ports (parameters.size(), nullptr),
      seen (parameters.size(), unknown)
{
}

bool PortInputs::connect (uint32_t port, float const* data) noexcept
{
    // The port >= first check comes first, so port - first cannot wrap around below zero.
    if (port < first || port - first >= ports.size())
        return false;
    ports[port - first] = data;
    return true;
}

void PortInputs::apply() noexcept
{
    // The exchange clears the flag, so only one block adopts the ports' values, however many
    // restores came before it.
    auto const adopt = adoptNext.exchange (false);
    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i] == nullptr)
            continue;
        auto const value = *ports[i];
        // An unchanged port is skipped, so a stale port value does not undo a change made by the
        // editor or by MIDI.
        if (! std::isfinite (value) || value == seen[i])
            continue;
        seen[i] = value;
        // While adopting, seen still records the port value, so later blocks compare against the
        // restored values.
        if (adopt)
            continue;
        auto* p = parameters[i];
        auto const normalised = normalisedFromPort (*p, value);
        // The current value is snapped the same way, so a port already at the parameter's step
        // sends the host no notification.
        if (normalised != p->convertTo0to1 (p->convertFrom0to1 (p->getValue())))
            p->setValueNotifyingHost (normalised);
    }
}

//==============================================================================
PortEcho::PortEcho (juce::AudioProcessor& processor)
    : parameters (controlParameters (processor)),
      first (firstControlPort (processor)),
      hostHolds (parameters.size(), unknown),
      lastSeen (parameters.size(), unknown)
{
}

void PortEcho::hostReports (uint32_t port, float value) noexcept
{
    // Kept as the step the parameter would take, so a value the host holds compares equal to the
    // parameter that took it (0.9 and 0.90000004 are one step of a knob).
    if (port >= first && port - first < hostHolds.size())
    {
        auto* p = parameters[port - first];
        // A non-finite value becomes unknown, so the next idle call writes the parameter's value
        // again.
        hostHolds[port - first] = std::isfinite (value) ? p->convertFrom0to1 (normalisedFromPort (*p, value)) : unknown;
    }
}
} // namespace tvr::lv2
