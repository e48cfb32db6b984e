#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvr::render
{
// Sample-rate conversion of a whole buffer by a Kaiser-windowed sinc (24 zero crossings a side,
// beta 9: about 90 dB stop band), its cut-off at 0.97 of the lower Nyquist frequency so converting
// down leaves no aliases. The output has round(length x to / from) samples, time-aligned with the
// input (output sample n sits at input time n x from / to).
juce::AudioBuffer<float> resample (juce::AudioBuffer<float> const& input, double fromRate, double toRate);
} // namespace tvr::render
