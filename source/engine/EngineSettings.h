#pragma once

#include <array>

namespace tvr
{
// The six backing singers, DOTTIE (0) to BIG LOU (5).
inline constexpr int numVoices = 6;

// Everything the harmony engine reads from the parameters for one chunk, as plain values in each
// parameter's own range (choices as indices, switches as bools). The processor fills it from the
// parameter handles before every chunk; a test or a tool fills it by hand.
struct EngineSettings
{
    struct Voice
    {
        bool on = false;
        int semi = 0;          // interval in semitones
        float level = 0.0f;
        float pan = 0.0f;      // -1 .. 1
        float detune = 0.0f;   // cents
        float formant = 0.0f;  // semitones
        float delay = 0.0f;    // ms
    };
    std::array<Voice, numVoices> voice {};

    // The stack and its colour.
    int engine = 7;            // Engine index (clamped by the engine)
    float mix = 0.5f, lead = 1.0f, spread = 0.5f, humanize = 0.0f, glide = 0.3f, wear = 0.0f;
    int seed = 1;              // "Humanize Seed"
    int stereo = 0;            // 0 Wide, 1 Narrow, 2 Mono-safe
    bool noise = false;        // "Analogue Noise"

    // The key: raw values, as the key in force reads them (mode above 0.5 is Auto).
    float keyMode = 0.0f, key = 0.0f, scale = 0.0f;
    int keySource = 0;         // the key detector's listening source, 0..2
    bool midiChord = false;    // harmony from the held MIDI notes
    bool chordFromBand = false; // with midiChord: the notes come from the band's chord instead

    // Show features.
    int encore = 3, ceiling = 1;
    bool show = false;
    bool loop = false;
    int cue = 0;
    float crowd = 0.0f;        // crowd size, read as the raw value

    // Bus and output stage.
    float tone = 0.5f, air = 0.0f, duck = 0.0f, drive = 0.0f, tape = 0.0f, sGuard = 0.0f;
    int driveType = 0;
    float trim = 0.0f;         // input trim, dB
    bool autoGain = false;
    bool zeroLatency = false;
};

// The host's transport as the bar-based show features read it.
struct HostTransport
{
    double bpm = 120.0;
    std::array<int, 2> timeSig { 4, 4 };
    bool playing = false;
    double ppq = 0.0;
};
} // namespace tvr
