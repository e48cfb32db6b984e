#pragma once

namespace tvr::dsp
{
// Input trim plus auto-gain: a 0.3 s RMS follower steers a correction (within +-12 dB) that aims the
// lead at -20 dB RMS, so quiet and hot singers drive the tracker and voices alike.
class InputGain
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Applies trim (dB) and the auto-gain correction to the lead in place; returns trim + correction.
    float process (float* lead, int n, float trimDb, bool autoGain) noexcept;

    float correctionDb() const noexcept { return agcDb; }
    void setCorrectionDb (float db) noexcept { agcDb = db; }

private:
    // coefficients
    double rate = 44100.0;
    double followerPole = 0.0; // exp (-1 / (0.3 s))

    // state
    float agcFollower = 0.0f;
    float agcDb = 0.0f;
};
} // namespace tvr::dsp
