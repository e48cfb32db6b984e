#pragma once

namespace tvr::web
{
// The Standalone wrapper's input mute (JUCE mutes the input of a fresh Standalone to avoid a
// feedback loop through the speakers). False and a no-op in a plug-in format, where the host owns
// the input. Message thread only: the wrapper's mute is a juce::Value.
bool standaloneInputMuted();
void setStandaloneInputMuted (bool muted);
} // namespace tvr::web
