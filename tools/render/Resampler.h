#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvr::render
{
// Sample-rate conversion of a whole buffer by a Kaiser-windowed sinc (24 zero crossings a side,
// beta 9: about 90 dB stop band), its cut-off at 0.97 of the lower Nyquist frequency so converting
// down leaves no aliases. The output has round(length x to / from) samples, time-aligned with the
// input (output sample n sits at input time n x from / to).
juce::AudioBuffer<float> resample (juce::AudioBuffer<float> const& input, double fromRate, double toRate);

// The same conversion, a stretch at a time, for inputs too long to hold: output samples first ..
// first + count - 1 of converting an input of inLength samples, computed from a window of that input
// that starts at input sample windowStart. The window must cover inputSpan (first, count) (samples
// outside the input are taken as silence and need not be in it). Gives exactly what resample gives.
struct InputSpan
{
    juce::int64 start = 0, end = 0; // input samples first .. end - 1
};
InputSpan inputSpan (juce::int64 first, int count, double fromRate, double toRate, juce::int64 inLength);
void resampleStretch (juce::AudioBuffer<float> const& window, juce::int64 windowStart, juce::int64 inLength,
                      double fromRate, double toRate, juce::int64 first, juce::AudioBuffer<float>& out, int count);
} // namespace tvr::render
