#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace juce
{
class AudioProcessor;
class String;
}
namespace Steinberg
{
class FUnknown;
}

namespace tvr
{
// Some VST3 hosts hand process() a different number of channels than the bus arrangement they
// negotiated: Ardour 7.3 agrees on a mono input for a mono track and then passes two input
// channels. JUCE's VST3 wrapper answers such a call with silence. When the wrapper asks the
// processor for an IAudioProcessor (VST3ClientExtensions::queryIAudioProcessor), this returns a
// thin IAudioProcessor in front of the wrapper's own that reconciles the buffers with the
// arrangement before JUCE sees them: surplus channels are left out (surplus outputs receive a copy
// of the last real one), missing input channels repeat the first, missing outputs go to scratch,
// and input buses the host leaves out altogether (a side chain it activated but does not feed)
// are handed over as silence.
//
// It also answers the host's latency question with latencyAt (sample rate of the host's last
// setup): the latency depends on the rate, which JUCE's wrapper tells the plug-in only when it
// activates it, and a change of JUCE's own latency record makes the wrapper restart the component
// from its message thread, which is the plug-in's own thread in a Linux host. Hosts read the
// latency after setting up (JUCE's) or after activating (Ardour), so none needs telling.
// Returns 0 (kResultOk) and the new interface in obj, or -1 when the wrapper's own should serve.
int32_t queryBusTolerantProcessor (juce::AudioProcessor& processor, std::function<int (double)> latencyAt,
                                   char const* iid, void** obj);

// Tells a VST3 host through its component handler that the latency changed, or that parameter
// values changed (a programme loaded). Only on the host's UI thread: in a call the host made, or
// where the message thread is the host's. Nothing happens without a handler.
void restartForLatency (Steinberg::FUnknown* componentHandler);

// Tells a VST3 host the current values of these parameters as edits (begin, perform, end), as
// JUCE's wrapper does for edits made on a message thread that is the host's. Only on the host's UI
// thread; nothing happens without a handler.
void announceEdits (Steinberg::FUnknown* componentHandler, juce::AudioProcessor& processor,
                    std::vector<juce::String> const& paramIds);
} // namespace tvr
