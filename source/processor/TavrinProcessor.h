#pragma once

#include "ParamHandles.h"
#include "Parameters.h"
#include "Presets.h"
#include "../engine/EngineTelemetry.h"
#include "../engine/Chroma.h"
#include "../engine/Crowd.h"
#include "../engine/DriveTone.h"
#include "../engine/Encore.h"
#include "../engine/Ensemble.h"
#include "../engine/FinalMix.h"
#include "../engine/HallShift.h"
#include "../engine/HarmonySource.h"
#include "../engine/HilbertPair.h"
#include "../engine/InputGain.h"
#include "../engine/KeyDetector.h"
#include "../engine/OutputLimiter.h"
#include "../engine/PitchTracker.h"
#include "../engine/RoomReverb.h"
#include "../engine/Showstopper.h"
#include "../engine/Soundcheck.h"
#include "../engine/ChoirVocoder.h"
#include "../engine/TapeColour.h"
#include "../engine/TapeTransport.h"
#include "../voice/DcBlocker.h"
#include "../voice/HarmonyVoice.h"
#include "../voice/History.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

// The plug-in: parameters, shell state (presets, favourites, locks, MIDI map) and the harmony engine.
class TavrinProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions, public juce::Timer
{
public:
    TavrinProcessor();
    ~TavrinProcessor() override;

    const juce::String getName() const override { return "Tavrin"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return tvr::numPresets; }
    int getCurrentProgram() override { return currentPreset.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // VST3: an audio-processor interface that copes with hosts passing more or fewer channels than
    // the arrangement they negotiated (HostBusAdaptor.h).
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

    void timerCallback() override;

    // Factory presets.
    std::vector<std::pair<juce::String, float>> presetValues (int index) const;
    bool loadPreset (int index);

    // User files, shared by every instance on the machine (UserFiles.cpp).
    static juce::File userDataDir();            // created on every call
    static juce::File userPresetDir();          // userDataDir() / "Presets"
    static juce::PropertiesFile& globalUi();    // "ui.settings", one object per process
    juce::Array<int> getFavourites() const;     // a copy, taken under favouritesLock
    bool setFavourites (juce::Array<int> const& indices); // keeps first occurrences; false when the file write failed
    void setUiValue (juce::String const& key, juce::var const& value);
    static float setWindowScale (double scale); // stores and returns the scale limited to 1.0 .. 1.5
    static double windowScale();                // 1.0 when never set
    juce::var uiState() const;                  // global settings, then uiProps, "grain", "scale"
    struct UserPresetResult { bool ok = false; juce::String path; };
    UserPresetResult saveUserPreset (juce::String const& name);
    bool loadUserPreset (juce::String const& name);
    static juce::StringArray listUserPresets(); // names without extension, sorted ignoring case

    // Key-detector command codes posted by the page ("follow" .. "cancel").
    enum KeyCommand { keyNone = 0, keyFollow, keyStay, keyRelisten, keyListen, keyFinish, keyAccept, keyCancel };
    static int keyCommandCode (juce::String const& action);

    // MIDI learn, driven from the editor on the message thread.
    void armMidiLearn (juce::String const& paramId);
    juce::String getLearnTarget() const;

    // The limiter look-ahead that the host is told about when latency is on.
    int lookAheadSamples() const noexcept { return lookAhead.load(); }
    int getMaxChunk() const noexcept { return maxChunk; }
    double getSampleRateNow() const noexcept { return sampleRate; }

    // Calls fn (offset, length) for each slice of at most maxLen samples covering a block.
    template <typename Fn>
    static void forEachSlice (int numSamples, int maxLen, Fn&& fn)
    {
        for (int offset = 0; offset < numSamples; offset += maxLen)
            fn (offset, std::min (maxLen, numSamples - offset));
    }

    //==============================================================================
    // Shell state. Members crossing threads are atomics; see each comment for who writes.
    std::atomic<int> midiMapVersion { 0 };
    float bypassMix = 0.0f;
    std::vector<float> dryLeft, dryRight;

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> uiFilmGrain { true };
    juce::NamedValueSet uiProps;
    std::atomic<int> currentPreset { 2 };
    std::unique_ptr<tvr::ParamHandles> params;

    double sampleRate = 44100.0;
    int maxChunk = 512;
    std::array<tvr::HarmonyVoice, 6> voices;
    int currentEngine = 7;

    // Chunk pipeline state (sized in prepareToPlay, touched only by the audio thread).
    std::vector<float> leadBuffer, voiceBusL, voiceBusR, hilbertRe, hilbertIm, showSendL, showSendR;
    std::vector<float> pitchInput; // the lead through the pitch tracker's pre-filters
    tvr::dsp::History leadHistory;
    tvr::dsp::HilbertPair hilbert;
    tvr::dsp::InputGain inputGain;
    int lastSeed = -1;
    std::array<float, 6> voiceInterval {};
    std::array<float, 6> lastSemiParam {};
    float leadMidi = -1.0f;
    float leadHz = 0.0f;
    float leadPeriod = 0.0f;
    float leadHoldSecs = 0.0f;
    bool latencyWasOn = true;

    // Engine stages, in pipeline order.
    tvr::dsp::Soundcheck soundcheck;
    tvr::dsp::PitchTracker pitchTracker;
    tvr::dsp::KeyDetector keyDetector;
    tvr::dsp::Chroma chroma;
    tvr::dsp::Showstopper showstopper;
    tvr::dsp::SpectralChoir spectralChoir;
    tvr::dsp::Ensemble ensemble;
    tvr::dsp::HallShift hallShift;
    tvr::dsp::TapeTransport tapeTransport;
    tvr::dsp::Crowd crowd;
    tvr::dsp::DriveTone driveTone;
    tvr::dsp::RoomReverb room;
    std::array<tvr::dsp::DcBlocker, 2> busDcBlock; // left, right
    tvr::dsp::FinalMix finalMix;
    tvr::dsp::TapeColour tapeColour;
    tvr::dsp::OutputLimiter limiter;

    // How far the stack sits behind the lead for an engine, in ms (clamped index).
    float stackLatencyMs() const;

    std::vector<int> heldNotes; // ascending, no duplicates; capacity reserved for all 128 notes
    std::atomic<int> keyCommand { 0 };
    std::atomic<bool> zeroLatency { false };
    std::array<std::atomic<int>, 128> ccValues;
    std::atomic<int> learnedCC { -1 };
    std::atomic<bool> learnArmed { false };
    std::map<juce::String, int> midiMap;
    juce::StringArray locks;

    double hostBpm = 120.0;
    std::array<int, 2> hostTimeSig { 4, 4 };
    bool hostPlaying = false;
    double hostPpq = 0.0;

    tvr::EngineTelemetry telemetry;

    juce::CriticalSection favouritesLock;
    juce::Array<int> favourites;

private:
    void processChunk (float const* const* in, float* const* out, int numIn, int numOut, int n);
    void prepareEngine();
    void applyKeyCommand (int code);
    void switchEngine (int engine);
    void readFavourites();

    juce::AudioProcessorParameter* bypassParameter = nullptr;
    std::atomic<juce::String*> learnTarget { nullptr };
    void replaceLearnTarget (juce::String* next);

    // Written by prepareToPlay on the host's thread, read by the timer on the message thread (a
    // plug-in's own message thread in some hosts) and by the audio thread.
    std::atomic<int> lookAhead { 44 };
    std::atomic<int> reportedLatency { 44 };
    static constexpr float inputCeiling = 16.0f; // +24 dBFS

    // Reopening a project. A host may announce the project's programme to a fresh instance before it
    // restores the state: the show's values then sit in the host's queue and would reach the next
    // block over the restored edits, so the restored values of the show's parameters are announced
    // again from the timer. A host may also announce, right after a restore, the programme the state
    // already names; that keeps the restored values instead of reloading the show.
    std::atomic<bool> programmeSinceLastBlock { false };
    std::atomic<int> programmeRestored { -1 };
    std::atomic<bool> blockSinceRestore { true };
    juce::CriticalSection reannounceLock;
    std::vector<std::pair<juce::RangedAudioParameter*, float>> reannounce; // parameter, normalised
    void reannounceRestoredValues();

    // The dry signal for the bypass crossfade is delayed by the reported latency, so a bypassed
    // instance stays aligned in a delay-compensating host and the crossfade does not comb-filter.
    std::vector<float> dryDelayL, dryDelayR;
    int dryDelayMask = 0;
    int dryDelayWrite = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinProcessor)
};
