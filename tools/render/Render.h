#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <iosfwd>
#include <optional>
#include <vector>

namespace tvr::render
{
// What the command line asked for.
struct Options
{
    juce::File input;               // none: render the built-in demo phrase
    std::optional<juce::File> output;
    juce::File plugin;              // the Tavrin.vst3 bundle
    std::vector<std::pair<juce::String, juce::String>> settings; // identifier = value, in the order given
    std::vector<int> midiNotes;     // held for the whole render
    double rate = 0.0;              // 0: the input's own rate
    int block = 512;
    double tailSeconds = 1.0;
    juce::String preset;            // factory preset number or name
    std::optional<juce::File> state;
    juce::String userPreset;
    bool json = false;
    bool listPresets = false;
    bool info = false;
    bool help = false;
};

struct ParsedArguments
{
    Options options;
    juce::String error; // not empty: the command line is unusable
};

ParsedArguments parseArguments (juce::StringArray const& args);
juce::String usage();

// Where user presets live: the per-user application data folder, "Application Support", "Tavrin",
// "Presets" (the same folder the plug-in saves them in).
juce::File userPresetFolder();
juce::StringArray listUserPresets();

// What a render measured, printed as text or JSON.
struct VoiceReport
{
    bool on = false;
    std::vector<int> notes;   // every note the voice sang, ascending, each once
    int noteChanges = 0;      // how often the voice moved to another note
    double levelDb = -120.0;  // RMS of the voice meter over the render
    double peakDb = -120.0;   // highest voice meter reading
    double activeFraction = 0.0;
};

struct Report
{
    juce::String inputName, inputPath;
    bool demo = false;
    double inputRate = 0.0;
    int inputChannels = 0;
    double inputSeconds = 0.0;
    bool resampled = false;

    juce::String outputPath;
    double rate = 0.0;
    int outputChannels = 0;
    juce::int64 outputSamples = 0;
    double outputSeconds = 0.0;
    double tailSeconds = 0.0;
    double outputPeakDb = -120.0, outputRmsDb = -120.0;

    int block = 0;
    int latencySamples = 0;
    double processSeconds = 0.0;
    double realtimeFactor = 0.0; // processing time / audio time

    int presetIndex = -1;
    juce::String presetName, userPreset;
    std::vector<std::pair<juce::String, double>> parameters; // every parameter after the render, own range
    std::vector<int> midiNotes;

    bool telemetry = false;
    juce::String telemetryError;
    std::vector<int> leadNotes; // each note the lead moved to, in order
    std::array<VoiceReport, 6> voices;
};

juce::var toJson (Report const& report);
void printSummary (Report const& report, std::ostream& out);

// Runs a whole command: renders, lists or prints information. Returns the process exit code
// (0 done, 1 failed, 2 unusable command line); messages go to err, results to out.
int run (Options const& options, std::ostream& out, std::ostream& err);
} // namespace tvr::render
