#pragma once

#include "ChordRecogniser.h"
#include "Chroma.h"

#include <algorithm>
#include <vector>

namespace tvr::dsp
{
// What the engine hears of the band on the side-chain input: the band folded to mono, its level,
// whether it carries signal (a gate with a hold, so a pause between songs' bars does not hand the
// key detector back and forth), its chroma (a Chroma of its own) and the chord it plays
// (ChordRecogniser, every chroma frame). Nothing of the band is ever mixed into the output.
//
// Audio thread: prepare while audio is stopped; process once per chunk while the band input is
// connected (not at all while it is not). Nothing allocates.
class BandInput
{
public:
    // Sizes the mono buffer for chunks of up to maxChunk samples.
    void prepare (double sampleRate, int maxChunk);
    // Back to silence: no level, no signal, no chord; the chroma input cleared.
    void reset() noexcept;

    // One chunk of the band: ch holds numCh (1 or 2) channel pointers; numCh 0 means the input is
    // not connected (then everything is as after reset). onFrame (BandInput const&) runs after
    // every chroma frame, once the chord has been updated from it.
    template <typename OnFrame>
    void process (float const* const* ch, int numCh, int n, OnFrame&& onFrame) noexcept
    {
        if (numCh <= 0 || n <= 0)
        {
            if (connected)
                reset();
            connected = false;
            return;
        }
        connected = true;
        n = std::min (n, (int) mono.size());
        foldAndMeasure (ch, numCh, n);
        chroma.process (mono.data(), n, [&] (Chroma const& c)
        {
            chords.process (c.fullChroma.data(), c.bassChroma.data(), c.frameRms);
            onFrame (*this);
        });
    }

    bool isConnected() const noexcept { return connected; }
    // Connected and heard within the hold time: the key detector's instrument path listens here.
    bool carriesSignal() const noexcept { return connected && heldSecs > 0.0f; }
    // A decaying peak of the band, 0..1 (for a meter).
    float level() const noexcept { return peak; }
    Chord chord() const noexcept { return chords.chord(); }

    // parameters
    static constexpr float signalRms = 0.001f;   // -60 dBFS over a chunk counts as playing
    static constexpr float holdSeconds = 2.0f;   // still "playing" this long after the last sound

    Chroma chroma;
    ChordRecogniser chords;

private:
    void foldAndMeasure (float const* const* ch, int numCh, int n) noexcept;

    // coefficients
    double rate = 44100.0;
    float peakFall = 0.0f; // per-sample multiplier of the peak meter (-20 dB in 0.3 s)

    // state
    std::vector<float> mono;
    bool connected = false;
    float heldSecs = 0.0f;
    float peak = 0.0f;
};
} // namespace tvr::dsp
