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
    static constexpr float voicingDip = 0.3f;      // normalised difference must fall below this
    static constexpr float voicingRms = 0.0035f;   // and the window must be louder than this
    static constexpr float dipThreshold = 0.15f;   // first dip below this wins the lag search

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

    // Buffers.
    std::vector<float> ring;
    std::vector<float> cmnd;
    std::vector<float> frame;

    // State.
    int64_t written = 0;
    int accCount = 0;
    int hopCount = 0;
    float acc = 0;
    float f0History[3] {};
    Section lowPassA, lowPassB, highPass;
    float refinedLag = 0;

    // Outputs.
    float hz = 0;
    float midi = -1;
    float confidence = 0;
    float rms = 0;
    bool voiced = false;

private:
    void analyse() noexcept;
};
} // namespace tvr::dsp
