#pragma once

#include "Fft.h"
#include "voice/Biquad.h"

#include "voice/Random.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tvr::dsp
{
// Engine 9: all six voices from one phase vocoder on the mono lead. A 2048-point frame every
// 512 samples is analysed once; each voice stretches the spectrum by its pitch ratio with its
// own running phases and adds it into a stereo spectrum at its level and pan; two inverse
// transforms per hop, overlap-added with a Hann window, brightened by a +6.5 dB shelf at 5.5 kHz.
// The choir lags the lead by one frame.
//
// Pipeline calls: prepare (sr) in prepareToPlay; reset() on every engine change; at stage 12
// noise = "Analogue Noise"; at stage 16 (engine 9 only) setVoice (k, voice.ratio, voice.curLevel,
// voice.curPan) for k = 0..5, then process (leadBuffer, voiceBusL, voiceBusR, n). For the voice
// meters of engine 9 use meterLevel (k, leadMeter).
class SpectralChoir
{
public:
    static constexpr int order = 11;
    static constexpr int frameSize = 1 << order; // 2048
    static constexpr int hop = 512;
    static constexpr int numBins = frameSize / 2 + 1; // 1025
    static constexpr int numVoices = 6;

    SpectralChoir();

    void prepare (double sampleRate);
    // Zeroes the input, the output rings and all phases (engine change).
    void reset() noexcept;

    void setVoice (int k, float ratio, float level, float pan) noexcept;
    float meterLevel (int k, float leadMeter) const noexcept;

    void process (float const* lead, float* busL, float* busR, int n) noexcept;

    // parameters
    bool noise = false;
    double sr = 44100.0;
    std::vector<float> window;
    float ioGain = 1.0f, olaGain = 1.0f / 1.5f;
    std::array<float, numVoices> ratio {}, gainL {}, gainR {};

    // state
    std::vector<float> input, outL, outR, work;
    std::vector<float> specRe, specIm;                            // the analysed frame
    std::vector<float> stereoRe, stereoIm;                        // both sides in one inverse transform
    std::vector<float> binMag, binPhase;                          // one voice's bins before sin/cos
    std::vector<float> leftRe, leftIm, rightRe, rightIm;          // the stereo spectrum, split
    std::vector<float> magnitude, frequency, lastPhase;
    std::array<std::vector<float>, numVoices> voicePhase;
    int64_t written = 0, readPos = 0;
    int hopCount = 0;
    tvr::dsp::Random rng;
    Biquad shelfL, shelfR;

private:
    void runHop() noexcept;
    void inverseStereo() noexcept;
    RealFft analysis;
    Fft synthesis;
};
} // namespace tvr::dsp
