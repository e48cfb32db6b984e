#pragma once

#include "ParamHandles.h"
#include "Parameters.h"
#include "Presets.h"
#include "SafeTimer.h"
#include "ShellState.h"
#include "engine/HarmonyEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The plug-in: adapts the host to the harmony engine. It owns the parameters, the shell state
// (presets, favourites, locks, UI properties, MIDI map) and the engine, takes in MIDI and the host
// transport, hands the engine a settings snapshot per chunk, keeps the bypass crossfade and the
// latency the host is told, and applies learned controllers on its timer.
//
// Threads: the host's audio thread runs processBlock; prepareToPlay runs while audio is stopped;
// the host calls the state and programme functions on a thread of its choosing; the timer and the
// editor run on the plug-in's message thread.
class TavrinProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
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
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return tvr::numPresets; }
    int getCurrentProgram() override { return shellState.currentPreset(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // VST3: an audio-processor interface in front of the wrapper's that copes with hosts passing
    // more or fewer channels than they negotiated and tells the host the latency (HostBusAdaptor.h).
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;
    void setIComponentHandler (Steinberg::FUnknown* handler) override { componentHandler.store (handler); }

    //==============================================================================
    juce::AudioProcessorValueTreeState& parameters() noexcept { return apvts; }
    juce::AudioProcessorValueTreeState const& parameters() const noexcept { return apvts; }
    tvr::ShellState& shell() noexcept { return shellState; }
    tvr::ShellState const& shell() const noexcept { return shellState; }
    tvr::HarmonyEngine const& engine() const noexcept { return harmonyEngine; }
    tvr::EngineTelemetry const& telemetry() const noexcept { return harmonyEngine.telemetry(); }

    // Factory presets: the values a show sets, and loading one from the editor (locked parameters
    // keep theirs; the host is told where it can hear it on its own thread).
    static std::vector<std::pair<juce::String, float>> presetValues (int index);
    bool loadPreset (int index);

    // User presets in the user folder, and the favourites and UI settings kept in files (UserFiles.cpp).
    struct UserPresetResult { bool ok = false; juce::String path; };
    UserPresetResult saveUserPreset (juce::String const& name);
    bool loadUserPreset (juce::String const& name);
    bool setFavourites (juce::Array<int> const& indices); // keeps first occurrences; false when the file write failed
    void setUiValue (juce::String const& key, juce::var const& value);
    juce::var uiState() const;                            // global settings, then UI properties, "grain", "scale"

    // The page's key-detector commands ("follow" .. "cancel"); the latest one is carried out at the
    // start of the next block.
    static int keyCommandCode (juce::String const& action);
    void postKeyCommand (int code) noexcept { keyCommand.store (code); }
    int pendingKeyCommand() const noexcept { return keyCommand.load(); }

    // MIDI learn, from the editor: the next controller received binds to the parameter.
    void armMidiLearn (juce::String const& paramId);
    bool isLearning() const noexcept { return learnArmed.load(); }

    // The latency a host is told: the limiter's look-ahead at the rate, or 0 with "Zero Latency".
    int latencyAt (double sampleRate) const noexcept;
    // What the bypass crossfade is at (0 engine, 1 dry); read between blocks.
    float bypassAmount() const noexcept { return bypassMix; }

    // The timer's work, once: re-announcing restored values, the latency, learning and the bound
    // controllers. The plug-in's timer calls it every 33 ms; tests call it to hold the clock.
    void tick();

    // Calls fn (offset, length) for each slice of at most maxLen samples covering a block.
    template <typename Fn>
    static void forEachSlice (int numSamples, int maxLen, Fn&& fn)
    {
        for (int offset = 0; offset < numSamples; offset += maxLen)
            fn (offset, std::min (maxLen, numSamples - offset));
    }

private:
    void takeMidi (juce::MidiBuffer const& midi) noexcept;
    void readTransport() noexcept;
    void applyControllers();
    void announceLatency();
    bool hostTakesNoticesHere() const;
    void reannounceRestoredValues();
    std::vector<juce::String> applyPreset (int index); // the identifiers it set
    static bool isOnPluginsOwnThread() noexcept;

    juce::AudioProcessorValueTreeState apvts;
    std::unique_ptr<tvr::ParamHandles> params;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    tvr::ShellState shellState;
    tvr::HarmonyEngine harmonyEngine;
    tvr::EngineSettings settings; // the snapshot of the chunk being processed (audio thread)

    // MIDI learn and controller hand-over: written by the audio thread, taken by the timer.
    std::array<std::atomic<int>, 128> ccValues;
    std::atomic<int> learnedCC { -1 };
    std::atomic<bool> learnArmed { false };
    std::atomic<int> keyCommand { 0 };

    // Latency: what the host was last told (host's thread or the timer), and where the host's
    // component handler is (VST3 only).
    std::atomic<int> reportedLatency { 44 };
    std::atomic<Steinberg::FUnknown*> componentHandler { nullptr };

    // The bypass crossfade, and the dry signal delayed by the reported latency so a bypassed
    // instance stays aligned in a delay-compensating host and the crossfade does not comb-filter.
    float bypassMix = 0.0f;
    std::vector<float> dryLeft, dryRight;
    std::vector<float> dryDelayL, dryDelayR;
    int dryDelayMask = 0;
    int dryDelayWrite = 0;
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

    tvr::SafeTimer timer; // last: stopped first when the processor goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinProcessor)
};

// Exported by the plug-in binary so the project's own tools and tests, which load the real bundle,
// can read what the engine measured. Returns the telemetry of the most recently created instance
// still alive, or nullptr.
extern "C" tvr::EngineTelemetry const* tavrinLatestTelemetry();
