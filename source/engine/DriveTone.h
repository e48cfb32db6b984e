#pragma once

namespace tvr::dsp
{
// Saturation of the voice bus in one of five characters set by "Drive", followed by a two-band
// tone tilt set by "Tone" (pulled darker by "Wear & Tear"). "Drive" 0 with "Tone" 0.5 and no wear
// leaves the bus as it was.
class DriveTone
{
public:
    enum Character { valve = 0, tape, transistor, fuzz, transformer, numCharacters };

    // Computes the one-pole coefficients and clears the tape character's level envelopes. The
    // filter states carry on, as they do across a change of character.
    void prepare (double sampleRate) noexcept;

    // Clears every state.
    void reset() noexcept;

    // In place on both channels. drive, tone and wear are the raw 0..1 values; character is the
    // "Drive Character" index (clamped to 0..4).
    void process (float* left, float* right, int n, float drive, int character, float tone, float wear) noexcept;

    struct Channel
    {
        float toneLow = 0;  // 1200 Hz split of the tilt
        float core = 0;     // 220 Hz split of the transformer
        float tapeTop = 0;  // 9000 Hz smoothing of the tape character
        float tapeEnv = 0;  // level envelope of the tape character
    };

    // Coefficients.
    double sampleRate = 44100.0;
    float c1200 = 0, c220 = 0, c9000 = 0;
    float envCoef = 0;   // 20 ms level follower of the tape character

    // State.
    Channel left, right;

private:
    struct Shape;
    void processChannel (float* x, int n, Channel& state, Shape const& shape, int character) noexcept;
};
} // namespace tvr::dsp
