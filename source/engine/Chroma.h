#pragma once

#include "Fft.h"

#include <array>
#include <vector>

namespace tvr::dsp
{
// Pitch-class profiles of everything on the input, for the key detector's instrument path.
// An 8192-point spectrum every 2048 samples; every spectral peak is placed at its interpolated
// frequency and counted for the one semitone from MIDI 36 to 95 that frequency rounds to, lower
// notes' 2nd..5th harmonics are subtracted from higher notes, and the result is folded into a
// weighted full-range profile and a 13-note bass profile.
//
// Pipeline (stage 6, only while "Key Mode" is Auto or a LISTEN capture runs): for every sample
// of leadBuffer call pushSample(x); when it returns true a frame was just analysed and
// fullChroma, bassChroma, frameRms and hopSeconds() must go to KeyDetector::frame() before the
// next sample is pushed. process() does both for a whole chunk.
class Chroma
{
public:
    static constexpr int order = 13;
    static constexpr int frameSize = 1 << order;  // 8192
    static constexpr int hopSize = 2048;
    static constexpr int numBins = frameSize / 2; // 4096 magnitude bins kept

    static constexpr int lowestNote = 36, highestNote = 95;

    // One semitone: it gathers the spectral peaks whose frequency lies within a quarter tone of it.
    struct Entry
    {
        int pitchClass = 0;
        int note = 0;
        float weight = 0.0f;
    };

    Chroma();

    // Sizes every buffer, builds the window and the note bands; rate <= 0 counts as 44.1 kHz.
    void prepare (double sampleRate);
    // Clears the input and the peak hold (also done when a LISTEN capture starts).
    void reset() noexcept;

    // Stores one sample; returns true when it completed a frame (results are then fresh).
    bool pushSample (float x) noexcept;

    // Feeds a chunk; onFrame (Chroma const&) runs after every frame, before the next sample.
    template <typename OnFrame>
    void process (float const* x, int n, OnFrame&& onFrame) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (pushSample (x[i]))
                onFrame (*this);
    }

    double hopSeconds() const noexcept { return (double) hopSize / rate; }

    // Results of the last frame: each profile sums to 1 or is all zero.
    std::array<float, 12> fullChroma {};
    std::array<float, 12> bassChroma {};
    float frameRms = 0.0f;

    // parameters / tables
    double rate = 44100.0;
    std::vector<Entry> entries;     // lowestNote .. highestNote, in order
    std::vector<float> hann;
    int lastBin = numBins - 2;      // the highest bin a note's peak can sit on
    float firstNoteBin = 0.0f;      // fractional bin of the lowest band's lower edge

    // state
    std::vector<float> input;
    int fill = 0;
    std::vector<float> work;          // the windowed frame
    std::vector<float> binRe, binIm;  // its spectrum up to the highest note's band
    std::vector<float> magnitude;
    std::vector<float> onset;
    std::vector<float> hold;
    std::vector<float> values;

private:
    void analyse() noexcept;
    RealFft fft;
};
} // namespace tvr::dsp
