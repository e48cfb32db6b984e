#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvr::dsp
{
// The soundcheck recorder: keeps at least the last 64 s of the lead, bar by bar on the host's bar
// lines (or a free-running clock at the host tempo while stopped), rates every bar (level and
// average intonation) and can loop one chosen bar as the lead.
//
// Pipeline calls:
//  - stage 4, once per chunk: looping = process (leadBuffer, n, transport, loopOn, cue); when it
//    returns true leadBuffer now holds the looped bar (the dry lead of the final mix too);
//  - stage 5, at every voiced pitch analysis: addPitch (midi);
//  - stage 28: publish (telemetry) fills the "sc" values and the pending-bar number.
class Soundcheck
{
public:
    struct BarStats
    {
        int bar = -1;
        int64_t start = 0;
        int frozenCount = 0;
        double sumSq = 0.0;
        int count = 0;
        double sumCents = 0.0;
        int centsCount = 0;
    };

    struct Transport
    {
        double bpm = 120.0;
        int num = 4, den = 4;
        bool playing = false;
        double ppq = 0.0;
    };

    enum Cue { loudest = 0, flattest, quietest };
    static constexpr int numBars = 128;

    void prepare (double sampleRate);
    void reset() noexcept;

    bool process (float* lead, int n, Transport const& transport, bool loopOn, int cue) noexcept;
    void addPitch (float midi) noexcept;

    // The bar number the cue would choose now, or -1.
    int evaluate (int cue) const noexcept;

    struct Telemetry
    {
        int bar = 0;         // current bar, one-based (0 before the first)
        bool looping = false;
        int loopBar = 0;     // one-based, 0 when none was ever chosen
        float phase = 0.0f;
        std::array<int, 3> cues {};  // one-based bars, -1 when none
        std::array<float, 32> levels {};
        int pendingBar = 0;
    };
    void publish (Telemetry& t) const noexcept;

    // parameters
    double sr = 44100.0;
    int ringSize = 0;
    int64_t mask = 0;

    // state
    std::vector<float> scRing;
    int64_t scWritePos = 0;
    int64_t scRecorded = 0;
    std::array<BarStats, numBars> bars {};
    int curBar = -1;
    int barLen = 88200;
    bool hostBarValid = false;
    int hostBar = 0;
    int toNextBar = 0;
    bool loopActive = false;
    int loopBar = -1;
    int loopPos = 0;
    int lastCue = 0;
    bool loopWasOn = false;
    bool looping = false; // this chunk replayed

private:
    BarStats& entry (int bar) noexcept { return bars[(size_t) (bar & (numBars - 1))]; }
    BarStats const& entry (int bar) const noexcept { return bars[(size_t) (bar & (numBars - 1))]; }
    void record (float const* lead, int n) noexcept;
    bool replay (float* lead, int n) noexcept;
};
} // namespace tvr::dsp
