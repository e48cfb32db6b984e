#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace tvr
{
struct EngineTelemetry;
}

namespace tvr::host
{
// Where the build put the plug-in bundle (overridable for an installed copy).
juce::File defaultBundle();

// Loads a VST3 bundle through JUCE's own VST3 hosting, as a DAW would.
// Returns nullptr and fills error when the bundle is missing or does not load.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::File const& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

// Switches on the main input and output, as a DAW does for a freshly inserted instance, and leaves
// the others (the band's side chain) as the plug-in offers them: off.
void enableMainBuses (juce::AudioPluginInstance& plugin);

// Switches the band's side chain on with this many channels (1 or 2), or off with 0; the main
// buses keep their layout. False when the plug-in refuses the layout.
bool setBandChannels (juce::AudioPluginInstance& plugin, int channels);

// The built bundle loaded with its main buses enabled and prepared, as a DAW starts a freshly
// inserted instance; nullptr (and error) as loadPlugin.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double sampleRate, int blockSize, juce::String& error);

// Runs the message loop briefly so the plug-in's asynchronous notices (latency, parameter
// restarts) reach the host side, as they would in a DAW between audio callbacks.
void settle (juce::AudioPluginInstance& plugin, int milliseconds = 150);

// The hosted parameter whose name matches the parameter with this identifier in Tavrin's layout,
// found by its registration index; nullptr for an unknown identifier.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, juce::String const& ident);

// The registration index of an identifier in Tavrin's layout, or -1.
int parameterIndex (juce::String const& ident);

// The plug-in binary inside a bundle (Contents/<arch>-linux/*.so); a non-existent file when absent.
juce::File binaryOf (juce::File const& bundle);

// The engine telemetry of the newest live instance in a bundle that this process has already loaded
// (loadPlugin), read through the binary's exported tavrinLatestTelemetry(). Never loads the binary
// itself. Returns nullptr and fills error when the binary is not loaded, does not export the reader,
// has no live instance, or publishes a record of another layout version.
EngineTelemetry const* telemetryOf (juce::File const& bundle, juce::String& error);

// The plug-in's own saved state (the "VC2!" block its processor wrote, root "STATE"), unwrapped
// from the host-side VST3 state of a loaded instance; nullptr when it cannot be read.
std::unique_ptr<juce::XmlElement> processorState (juce::AudioPluginInstance& plugin);

// A host-side state block for setStateInformation of a hosted VST3 instance that carries the given
// plug-in state block as the component state, as a DAW would hand it back from a saved project.
juce::MemoryBlock hostStateFor (juce::MemoryBlock const& pluginState);
} // namespace tvr::host
