#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace tvr::render
{
// One sung note of a line.
struct SungNote
{
    int midi;      // the sung note
    double start;  // seconds
    double end;    // seconds; the next note of a phrase glides in from here
    char vowel;    // 'a', 'e', 'i', 'o' or 'u'
};

// A synthetic sung line: Rosenberg glottal pulses (differentiated, with a band-limited closure)
// through parallel vowel formant resonators, vibrato that grows into each note, short glides between
// legato notes (a note that starts where the previous one ends) and silence between phrases.
// The notes must be in time order and must not overlap.
class SungLine
{
public:
    static constexpr double vibratoHz = 5.5;
    static constexpr double vibratoCents = 35.0; // peak deviation once fully grown
    static constexpr double glideSeconds = 0.05;

    explicit SungLine (std::vector<SungNote> notes);

    std::vector<SungNote> const& notes() const noexcept { return line; }

    // What the line sings at time t: the pitch as a fractional MIDI note including glide and
    // vibrato, or -1 while it is silent (before, between and after phrases).
    double midiAt (double t) const;
    double hzAt (double t) const;

    // The index of the note sounding at t, or -1.
    int noteIndexAt (double t) const;

    // seconds of the line as a mono buffer at the given rate, peaking at -6 dBFS. The same rate
    // always gives the same samples.
    juce::AudioBuffer<float> render (double sampleRate, double seconds) const;

private:
    bool continuesPhrase (size_t i) const;
    bool phraseGoesOn (size_t i) const;
    double envelopeAt (double t) const;

    std::vector<SungNote> line;
};
} // namespace tvr::render
