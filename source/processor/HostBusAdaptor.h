#pragma once

#include <cstdint>

namespace juce
{
class AudioProcessor;
}

namespace tvr
{
// Some VST3 hosts hand process() a different number of channels than the bus arrangement they
// negotiated: Ardour 7.3 agrees on a mono input for a mono track and then passes two input
// channels. JUCE's VST3 wrapper answers such a call with silence. When the wrapper asks the
// processor for an IAudioProcessor (VST3ClientExtensions::queryIAudioProcessor), this returns a
// thin IAudioProcessor in front of the wrapper's own that reconciles the buffers with the
// arrangement before JUCE sees them: surplus channels are left out (surplus outputs receive a copy
// of the last real one), missing input channels repeat the first, missing outputs go to scratch.
// Returns 0 (kResultOk) and the new interface in obj, or -1 when the wrapper's own should serve.
int32_t queryBusTolerantProcessor (juce::AudioProcessor& processor, char const* iid, void** obj);
} // namespace tvr
