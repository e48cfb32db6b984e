#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <iosfwd>
#include <optional>
#include <vector>

namespace tvr
{
struct EngineTelemetry;
}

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
    std::optional<juce::File> band; // played into the band's side chain, from the start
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
struct NoteSpan
{
    int note;
    double from, to; // seconds into the output, at block resolution
};

// A chord the band's side chain heard, while it was in force.
struct ChordSpan
{
    juce::String name;         // "C", "F#m", "G7", "Dsus4", "A5"; "/E" added for another bass
    int root = -1, quality = 0, bass = -1;
    double from = 0.0, to = 0.0;
};

// A note held long enough to be heard as a note (the short steps of a glide left out).
struct HeldNote
{
    int note;
    double from, to;
    bool outsideKey = false;      // its pitch class is not in the key in force at its middle
    bool outsideInputKey = false; // nor in the input's own key, when that is known (the demo)
};

// A stretch of time with one key in force.
struct KeySpan
{
    int root = 0;         // 0 C .. 11 B
    bool minor = false;
    double from = 0.0, to = 0.0;
    double lockedFrom = -1.0; // when the key detector first held a lock during the span, or -1
    int scale = 0;        // the scale the voices were bent into (Major, Minor, Dorian, Mixolydian, Chromatic)
};

struct VoiceReport
{
    bool on = false;
    std::vector<HeldNote> held;  // its held notes in time order
    int outsideKey = 0;          // how many of them lie outside the key in force
    int outsideInputKey = 0;     // outside the input's own key (the demo only)
    std::vector<NoteSpan> spans; // what it sang when, glides included
    int noteChanges = 0;      // how often the voice moved to another note
    double levelDb = -120.0;  // RMS of the voice meter over the render
    double peakDb = -120.0;   // highest voice meter reading
    double activeFraction = 0.0;
};

struct Report
{
    juce::String inputName, inputPath;
    bool demo = false;
    int inputKeyRoot = -1;    // the input's own key when it is known (the demo), else -1
    bool inputKeyMinor = false;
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

    // The band on the side chain (--band): its file, its channels, the chords heard, and where the
    // key in force came from at the end ("voice", "input", "band" or "").
    juce::String bandPath;
    int bandChannels = 0;
    std::vector<ChordSpan> chords;
    juce::String keyFrom;

    bool telemetry = false;
    juce::String telemetryError;
    std::vector<KeySpan> keys;      // the key in force over time
    std::vector<HeldNote> leadHeld; // the lead's held notes in time order
    std::vector<NoteSpan> leadSpans; // what the tracker read when, glides included
    std::array<VoiceReport, 6> voices;
};

// The held notes among spans of tracked notes: a span shorter than minSeconds is a step of a glide
// (or a slip of the tracker) and is left out; a note that comes back after such a short step, less
// than joinSeconds later, continues.
std::vector<HeldNote> heldNotes (std::vector<NoteSpan> const& spans, double minSeconds = 0.08, double joinSeconds = 0.15);

// Marks the voices' held notes that lie outside the key in force at their middle (and outside the
// input's own key, when known). The scale in force: Chromatic when "Scale" is Chromatic; in Auto
// key mode major or minor as the key in force says; in Manual the "Scale" parameter.
void judgeKeys (Report& report);

juce::String keyName (int root, bool minor, int scale = -1);

// Follows the telemetry the plug-in publishes after every chunk, sampled after every block: the key
// in force, the lead's and each voice's notes (cut into spans where they change, then their held
// notes), the voice meters' RMS and peak.
struct TelemetryLog
{
    TelemetryLog (EngineTelemetry const* source, Report& into) : record (source), report (into) {}

    EngineTelemetry const* record; // nullptr: nothing to follow
    Report& report;

    // After a block that covered start .. end seconds of the output.
    void sample (double start, double end);
    // Closes the last spans and fills the held notes and levels of the report.
    void finish();

private:
    struct Tracker
    {
        int current = -1;
        double from = 0.0, lastEnd = 0.0;
        void see (int note, double start, double end, std::vector<NoteSpan>& spans);
        void close (std::vector<NoteSpan>& spans);
    };

    Tracker lead;
    std::array<Tracker, 6> voice;
    int chordSeen = -2; // root, quality and bass folded into one code; -2 before the first sample
    double lastEnd = 0.0;
    std::array<double, 6> meterSquares {}, meterPeak {};
    std::array<int, 6> active {};
    int samples = 0;
};

// The name of a chord: root, the kind's suffix, "/bass" when the bass is another tone.
juce::String chordName (int root, int quality, int bass);

juce::var toJson (Report const& report);
void printSummary (Report const& report, std::ostream& out);

// Runs a whole command: renders, lists or prints information. Returns the process exit code
// (0 done, 1 failed, 2 unusable command line); messages go to err, results to out.
int run (Options const& options, std::ostream& out, std::ostream& err);
} // namespace tvr::render
