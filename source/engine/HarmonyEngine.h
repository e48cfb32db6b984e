#pragma once

#include "engine/BandInput.h"
#include "engine/ChoirVocoder.h"
#include "engine/Chroma.h"
#include "engine/Crowd.h"
#include "engine/DriveTone.h"
#include "engine/EngineSettings.h"
#include "engine/EngineTelemetry.h"
#include "engine/Ensemble.h"
#include "engine/FinalMix.h"
#include "engine/HallShift.h"
#include "engine/HarmonySource.h"
#include "engine/HilbertPair.h"
#include "engine/InputGain.h"
#include "engine/KeyDetector.h"
#include "engine/OutputLimiter.h"
#include "engine/PitchTracker.h"
#include "engine/RoomReverb.h"
#include "engine/Showstopper.h"
#include "engine/Soundcheck.h"
#include "engine/TapeColour.h"
#include "engine/TapeTransport.h"
#include "voice/DcBlocker.h"
#include "voice/HarmonyVoice.h"
#include "voice/History.h"

#include <array>
#include <atomic>
#include <vector>

namespace tvr
{
// The band on the side-chain input for one chunk: numCh (1 or 2) channel pointers, or none while
// the input is not connected. It is only listened to, never heard.
struct BandChunk
{
    float const* const* ch = nullptr;
    int numCh = 0;
};

// Options for measuring the engine itself; a plug-in keeps the defaults.
struct EngineOptions
{
    bool dcBlockers = true; // the voice bus's and the rooms' DC blockers (off: a 0 Hz corner, a plain wire)
};

// The harmony engine: the whole signal path of the effect, from the sung lead to the mix, chunk by
// chunk. It owns the six voices, the lead history, the Hilbert pair, every analyser and effect
// stage in pipeline order, the held MIDI notes, the host transport it was last given and the
// telemetry it publishes. It knows nothing of the plug-in around it: whoever drives it hands it an
// EngineSettings record for each chunk.
//
// Threads: prepare runs while audio is stopped; process and the block-level calls (setEngine,
// applyKeyCommand, the notes, setTransport) run on the audio thread, never concurrently with
// prepare; telemetry() and zeroLatencyInForce() may be read from any thread.
class HarmonyEngine
{
public:
    // Every work buffer holds one chunk; longer blocks are cut into chunks by the caller.
    static constexpr int maxChunk = 512;

    // Key-detector commands ("follow" .. "cancel"), carried out at the start of a block.
    enum KeyCommand { keyNone = 0, keyFollow, keyStay, keyRelisten, keyListen, keyFinish, keyAccept, keyCancel };

    HarmonyEngine();

    // Sizes every buffer and stage from the rate (never from a host block size), takes the engine
    // and the latency switch from the settings, and clears all state.
    void prepare (double sampleRate, EngineSettings const& settings, EngineOptions options = {});

    // The limiter's look-ahead at a rate: 1 ms, at least 8 samples. The latency a host is told
    // unless "Zero Latency" is on.
    static int lookAheadFor (double sampleRate) noexcept;

    //==============================================================================
    // Audio thread, once per block before its chunks.
    void setTransport (HostTransport const& t) noexcept { transport = t; }
    HostTransport const& hostTransport() const noexcept { return transport; }
    void noteOn (int note) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept { heldNotes.clear(); }
    std::vector<int> const& notesHeld() const noexcept { return heldNotes; }
    void applyKeyCommand (int code) noexcept;
    // Switches the voices to another engine (clamped); the bus effects start clean. Nothing when
    // it is the engine in force.
    void setEngine (int engine) noexcept;

    using BandChunk = tvr::BandChunk;

    // One chunk (n <= maxChunk) from in to out; out may alias in (the band may not). in holds two
    // channel pointers (the first twice for a mono input), out two as well; numIn counts the real
    // inputs (at least 1) and numOut the outputs. Advances the transport's position while it plays.
    void process (float const* const* in, float* const* out, int numIn, int numOut, int n, EngineSettings const& s,
                  BandChunk band = {}) noexcept;

    //==============================================================================
    // Read on any thread.
    EngineTelemetry const& telemetry() const noexcept { return published; }
    EngineTelemetry& telemetry() noexcept { return published; }
    // The latency switch as the last chunk left it ("Zero Latency" on: no look-ahead).
    bool zeroLatencyInForce() const noexcept { return zeroLatency.load(); }

    // Read on the audio thread, or between calls.
    int currentEngine() const noexcept { return engine; }
    double sampleRate() const noexcept { return rate; }
    // The limiter's look-ahead at the prepared rate (whether or not it is switched on); any thread.
    int lookAheadSamples() const noexcept { return lookAhead.load(); }
    // How far the stack sits behind the lead in ms (the engine's own delay plus the mean
    // humanize lateness).
    float stackLatencyMs (float humanize) const noexcept;
    struct Lead
    {
        float midi = -1.0f;  // held lead pitch, -1 when there is none
        float hz = 0.0f;     // 0 when unvoiced
        float period = 0.0f; // samples, 0 when unvoiced
    };
    Lead lead() const noexcept { return leadState; }
    bool leadVoiced() const noexcept { return pitchTracker.voiced; }
    HarmonyVoice const& voice (int k) const noexcept { return voices[(size_t) k]; }
    dsp::KeyDetector const& keyDetector() const noexcept { return keys; }
    dsp::BandInput const& band() const noexcept { return bandInput; }
    // The analytic lead of the last chunk that needed it, and the voice bus of the last chunk.
    float const* analyticReal() const noexcept { return hilbertRe.data(); }
    float const* analyticImaginary() const noexcept { return hilbertIm.data(); }
    float const* voiceBus (int channel) const noexcept { return channel == 0 ? busL.data() : busR.data(); }

private:
    // The steps of one chunk, in pipeline order.
    void monoLead (float const* const* in, int numIn, int n) noexcept;
    void reseed (int seed) noexcept;
    bool conditionLead (int n, EngineSettings const& s) noexcept;
    void analyseLead (int n, EngineSettings const& s, BandChunk band) noexcept;
    void noteKeySource() noexcept;
    void decideVoices (int n, EngineSettings const& s) noexcept;
    void renderVoices (int n, EngineSettings const& s) noexcept;
    void busEffects (int n, EngineSettings const& s) noexcept;
    void mixOutput (float const* const* in, float* const* out, int numIn, int numOut, int n, bool looping,
                    EngineSettings const& s) noexcept;
    void publish (int n, EngineSettings const& s) noexcept;

    // --- set by prepare
    double rate = 44100.0;
    int engine = 7;
    EngineOptions options;

    // --- per-chunk work (sized in prepare)
    std::vector<float> leadBuffer, pitchInput, busL, busR, hilbertRe, hilbertIm;

    // --- lead, voices and their inputs
    dsp::History leadHistory;
    dsp::HilbertPair hilbert;
    std::array<HarmonyVoice, numVoices> voices;
    HarmonySource harmony;
    int lastSeed = -1;
    Lead leadState;
    float leadHoldSecs = 0.0f;
    std::vector<int> heldNotes; // ascending, no duplicates; room for all 128 notes
    HostTransport transport;

    // --- the stages, in pipeline order
    dsp::InputGain inputGain;
    dsp::Soundcheck soundcheck;
    dsp::PitchTracker pitchTracker;
    dsp::KeyDetector keys;
    dsp::Chroma chroma;
    dsp::BandInput bandInput;
    dsp::Showstopper showstopper;
    dsp::SpectralChoir spectralChoir;
    dsp::Ensemble ensemble;
    dsp::HallShift hallShift;
    dsp::TapeTransport tapeTransport;
    dsp::Crowd crowd;
    dsp::DriveTone driveTone;
    dsp::RoomReverb room;
    std::array<dsp::DcBlocker, 2> busDcBlock; // left, right
    dsp::FinalMix finalMix;
    dsp::TapeColour tapeColour;
    dsp::OutputLimiter limiter;
    bool latencyWasOn = true;
    std::atomic<bool> zeroLatency { false };
    std::atomic<int> lookAhead { 44 };

    // --- what the steps of one chunk hand on to the later ones
    KeyInForce key;
    int encoreStage = 0;
    int audible = 0;           // voices heard this chunk
    int64_t blockStart = 0;    // lead history position of the chunk's first sample
    float voiceBusGain = 0.0f;
    bool keyFromBand = false;  // the instrument path listened to the band this chunk
    int keyFrom = EngineTelemetry::keyFromNone;
    int seenLockRoot = -1; // the key in force when its source was last noted
    bool seenLockMinor = false;
    int chordCentre = 60;      // the lead note the band's chord was last voiced around

    EngineTelemetry published;
};
} // namespace tvr
