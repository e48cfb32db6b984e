#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace tvr::render
{
// The built-in demo: a synthetic sung phrase in D major, so the render tool makes audible output on a
// machine with no audio files. Rosenberg glottal pulses (differentiated, with a band-limited closure)
// through parallel vowel formant resonators, 5.5 Hz vibrato that grows into each note, short glides
// between legato notes and rests between three phrases.
struct DemoNote
{
    int midi;      // the sung note
    double start;  // seconds
    double end;    // seconds; the next note of a phrase glides in from here
    char vowel;    // 'a', 'e', 'i', 'o' or 'u'
};

class DemoPhrase
{
public:
    static constexpr int keyRoot = 2;       // D
    static constexpr bool keyMinor = false; // major
    static constexpr double vibratoHz = 5.5;
    static constexpr double vibratoCents = 35.0; // peak deviation once fully grown
    static constexpr double glideSeconds = 0.05;

    static std::vector<DemoNote> const& notes();
    static double lengthSeconds();

    // What the generator sings at time t: the pitch as a fractional MIDI note including glide and
    // vibrato, or -1 while it is silent (before, between and after phrases).
    static double midiAt (double t);
    static double hzAt (double t);

    // The phrase as a mono buffer at the given rate, peaking at -6 dBFS. The same rate always gives
    // the same samples.
    static juce::AudioBuffer<float> render (double sampleRate);
};
} // namespace tvr::render
