#pragma once

#include "SungLine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace tvr::render
{
using DemoNote = SungNote;

// The built-in demo: a synthetic sung phrase in D major (three legato phrases with rests between
// them, sung by a SungLine), so the render tool makes audible output on a machine with no audio
// files.
class DemoPhrase
{
public:
    static constexpr int keyRoot = 2;       // D
    static constexpr bool keyMinor = false; // major
    static constexpr double vibratoHz = SungLine::vibratoHz;
    static constexpr double vibratoCents = SungLine::vibratoCents;
    static constexpr double glideSeconds = SungLine::glideSeconds;

    static SungLine const& line();
    static std::vector<DemoNote> const& notes() { return line().notes(); }
    static double lengthSeconds();

    // What the generator sings at time t: the pitch as a fractional MIDI note including glide and
    // vibrato, or -1 while it is silent (before, between and after phrases).
    static double midiAt (double t) { return line().midiAt (t); }
    static double hzAt (double t) { return line().hzAt (t); }

    // The phrase as a mono buffer at the given rate, peaking at -6 dBFS. The same rate always gives
    // the same samples.
    static juce::AudioBuffer<float> render (double sampleRate) { return line().render (sampleRate, lengthSeconds()); }
};
} // namespace tvr::render
