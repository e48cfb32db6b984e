#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace tvr::host
{
// Where the build put the plug-in bundle (overridable for an installed copy).
juce::File defaultBundle();

// Loads a VST3 bundle through JUCE's own VST3 hosting, as a DAW would.
// Returns nullptr and fills error when the bundle is missing or does not load.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::File const& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

// Runs the message loop briefly so the plug-in's asynchronous notices (latency, parameter
// restarts) reach the host side, as they would in a DAW between audio callbacks.
void settle (juce::AudioPluginInstance& plugin, int milliseconds = 150);

// The hosted parameter whose name matches the parameter with this identifier in Tavrin's layout,
// found by its registration index; nullptr for an unknown identifier.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, juce::String const& ident);

// The registration index of an identifier in Tavrin's layout, or -1.
int parameterIndex (juce::String const& ident);
} // namespace tvr::host
