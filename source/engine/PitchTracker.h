#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvr::dsp
{
// Fundamental-frequency tracker for the sung lead: YIN (cumulative mean normalised difference)
// on a band-limited copy of the lead decimated to about 11 kHz, one analysis roughly every 9 ms
// over a 30 ms window, with a three-estimate median that votes out single octave slips.
//
// YIN's first dip under the threshold is an octave up on open vowels sung high, whose odd
// harmonics sit 10-20 dB under the even ones, and an octave down on bright high notes whose narrow
// dip falls between two lags of the 11 kHz grid. An octave check settles both: on a copy decimated
// only to about 22 kHz it measures how well the signal repeats at half, once, twice and four times
// the chosen period, each at its own minimum between samples, and moves to twice the period when the
// chosen one repeats worse than vibrato and noise explain, or to half when that repeats as well as
// they allow.
//
// Feed every full-rate lead sample through process(); when it returns true an analysis ran on
// that sample and the outputs (hz, midi, confidence, rms, voiced) hold its result.
class PitchTracker
{
public:
    // Direct-form-I biquad; coefficients already divided by a0.
    struct Section
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        float process (float x) noexcept
        {
            auto const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            return y;
        }
        void clear() noexcept { x1 = x2 = y1 = y2 = 0; }
    };

    static constexpr int ringSize = 4096;
    static constexpr int fineRingSize = 4096;
    static constexpr float voicingDip = 0.3f;      // normalised difference must fall below this
    static constexpr float voicingRms = 0.0035f;   // and the window must be louder than this
    static constexpr float dipThreshold = 0.15f;   // first dip below this wins the lag search
    // Octave check: a period whose difference exceeds what vibrato and noise predict from its
    // multiples by more than octaveExcess misses harmonics (about odd harmonics 23 dB under the even
    // ones); a lag it moves to must repeat better than octaveRepeat; each candidate walks at most
    // octaveReach fine lags to its minimum.
    static constexpr float octaveExcess = 0.006f;
    static constexpr float octaveRepeat = 0.1f;
    static constexpr int octaveReach = 5;

    // Ready for 44.1 kHz, so a tracker fed before preparation never touches an empty ring.
    PitchTracker() { prepare (44100.0); }

    // Derives the analysis geometry from the rate, designs the pre-filters, sizes the buffers
    // (the only allocation) and resets.
    void prepare (double sampleRate);

    // Clears every filter, decimator and history state and the outputs; keeps the geometry.
    void reset() noexcept;

    // One full-rate sample; true when an analysis ran on it.
    bool process (float x) noexcept { return processFiltered (lowPassB.process (lowPassA.process (highPass.process (x)))); }

    // The pre-filters over a block (y may be x): the same values process() would filter, with the
    // three sections' state in registers for the loop. Feed each y[i] to processFiltered in order.
    void filter (float const* x, float* y, int n) noexcept;

    // The rest of process() for a sample already through the pre-filters.
    bool processFiltered (float y) noexcept
    {
        fineAcc += y;
        if (++fineAccCount >= fineDecimation)
        {
            fineRing[(std::size_t) (fineWritten & (fineRingSize - 1))] = fineAcc / (float) fineDecimation;
            fineAcc = 0;
            fineAccCount = 0;
            ++fineWritten;
        }

        acc += y;
        if (++accCount < decimation)
            return false;

        accCount = 0;
        ring[(std::size_t) (written & (ringSize - 1))] = acc / (float) decimation;
        acc = 0;
        ++written;
        ++hopCount;

        if (hopCount < hop || written < (int64_t) (window + maxLag + 1))
            return false;

        hopCount = 0;
        analyse();
        return true;
    }

    // Takes the result of one analysis (raw frequency estimate, normalised-difference dip at the
    // chosen lag, window RMS), applies the voicing decision and the median vote and stores the
    // outputs. Used by analyse(); public so the vote can be exercised with chosen estimates.
    void conclude (float rawHz, float dip, float windowRms) noexcept;

    // The lag the last analysis settled on, after parabolic refinement (analysis samples).
    float lastLag() const noexcept { return refinedLag; }
    // Whether the octave check moved the last analysis off YIN's lag (up or down an octave).
    bool lastOctaveMoved() const noexcept { return octaveMoved; }
    float const* normalisedDifference() const noexcept { return cmnd.data(); }

    //==============================================================================
    // Geometry (set by prepare).
    double sampleRate = 44100.0;
    double analysisRate = 11025.0;
    int decimation = 4;
    int window = 331;
    int minLag = 10;
    int maxLag = 177;
    int hop = 99;
    int fineDecimation = 2;  // the octave check's copy: about twice the analysis rate
    double fineRate = 22050.0;
    int fineWindow = 662;
    int fineMaxLag = 356;

    // Buffers.
    std::vector<float> ring;
    std::vector<float> cmnd;
    std::vector<float> frame;
    std::vector<float> fineRing;
    std::vector<float> fineFrame;
    std::vector<float> fineEnergy; // running sum of squares over fineFrame, index = samples summed

    // State.
    int64_t written = 0;
    int accCount = 0;
    int hopCount = 0;
    float acc = 0;
    int64_t fineWritten = 0;
    int fineAccCount = 0;
    float fineAcc = 0;
    float f0History[3] {};
    Section lowPassA, lowPassB, highPass;
    float refinedLag = 0;
    bool octaveMoved = false;

    // Outputs.
    float hz = 0;
    float midi = -1;
    float confidence = 0;
    float rms = 0;
    bool voiced = false;

private:
    void analyse() noexcept;

    // How well the fine copy repeats near a lag (analysis samples): the normalised squared
    // difference, 0 for a perfect repeat, at the lag's own minimum on the fine grid. Writes that
    // minimum's lag (analysis samples) to refined.
    float repeatNear (float lag, float& refined) const noexcept;
    float repeatAt (int fineLag) const noexcept;
    float repeatBetween (int fineLag, float fraction) const noexcept;
    // Moves lag (and the dip read for voicing) an octave up or down when the fine copy says so.
    void checkOctave (float& lag, float& dip) noexcept;
};
} // namespace tvr::dsp
