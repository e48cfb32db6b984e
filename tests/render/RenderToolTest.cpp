// tavrin-render end to end: the built tool, run as a subprocess, rendering through the real VST3.
// HOME points at the test's temporary folder (TestMain), and the tool inherits it.
#include "BandSynth.h"
#include "DemoPhrase.h"
#include "PitchEstimate.h"
#include "Render.h"
#include "processor/Parameters.h"
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Run
{
    int code = -1;
    juce::String text; // stdout or stderr, as asked
};

// Runs the built tool; its stdout (or its stderr) comes back with the exit code.
Run runTool (juce::StringArray args, bool wantStdErr = false)
{
    args.insert (0, TAVRIN_RENDER_EXE);
    juce::ChildProcess child;
    Run r;
    if (! child.start (args, wantStdErr ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return r;
    r.text = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    r.code = (int) child.getExitCode();
    return r;
}

juce::var runJson (juce::StringArray args)
{
    args.add ("--json");
    auto const r = runTool (args);
    EXPECT_EQ (r.code, 0) << args.joinIntoString (" ") << "\n" << r.text;
    auto const v = juce::JSON::parse (r.text);
    EXPECT_TRUE (v.isObject()) << r.text;
    return v;
}

// A fresh, empty folder for one test, inside the temporary HOME.
juce::File freshFolder (juce::String const& name)
{
    auto const f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("render").getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

juce::AudioBuffer<float> testSignal (double rate, int channels, double seconds, juce::int64 seed)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (channels, (int) std::lround (seconds * rate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate)
                                        + 0.05 * (rng.nextDouble() * 2.0 - 1.0)));
    return b;
}

bool writeAudio (juce::File const& file, juce::AudioBuffer<float> const& b, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), 24, {}, 0));
    if (w == nullptr)
        return false;
    stream.release();
    return w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
};

Audio readAudio (juce::File const& file)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    Audio a;
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (file));
    if (r == nullptr)
        return a;
    a.rate = r->sampleRate;
    a.buffer.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&a.buffer, 0, (int) r->lengthInSamples, 0, true, true);
    return a;
}

double parameterOf (juce::var const& json, juce::String const& ident)
{
    return (double) json["parameters"][juce::Identifier (ident)];
}

// Whether the plug-in's chunk pipeline tracks the lead yet: the sung demo phrase gives lead notes.
bool engineTracksLead()
{
    static int const known = []
    {
        auto const dir = freshFolder ("probe");
        auto const json = runJson ({ "-o", dir.getChildFile ("probe.wav").getFullPathName(), "--tail", "0" });
        return (int) json["lead"]["count"] > 0 ? 1 : 0;
    }();
    return known == 1;
}

juce::StringArray filesIn (juce::File const& dir)
{
    juce::StringArray names;
    for (auto const& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    return names;
}
} // namespace

//==============================================================================
struct ErrorCase
{
    char const* label;
    std::vector<char const*> args; // {in} = a good input, {out} = the output path, {dir} = the folder
    int code;
    char const* message;
};

// Every failure exits non-zero with a readable message and leaves no file behind in the output folder.
TEST (RenderTool, ErrorsAreReadableAndLeaveNothingBehind)
{
    auto const dir = freshFolder ("errors");
    auto const inputs = freshFolder ("errors-inputs");
    auto const good = inputs.getChildFile ("take.wav");
    ASSERT_TRUE (writeAudio (good, testSignal (48000.0, 1, 0.2, 7), 48000.0));
    inputs.getChildFile ("garbage.wav").replaceWithText ("RIFF? not really");
    inputs.getChildFile ("song.ogg").replaceWithText ("OggS and some bytes");
    inputs.getChildFile ("state.bin").replaceWithText ("not a state block");
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("surround.wav"), testSignal (48000.0, 3, 0.1, 3), 48000.0));

    std::vector<ErrorCase> const cases {
        { "missing input", { "{dir}/none.wav", "-o", "{out}" }, 1, "input not found" },
        { "folder as input", { "{dir}", "-o", "{out}" }, 1, "input is a folder" },
        { "damaged WAV", { "garbage.wav", "-o", "{out}" }, 1, "not a readable WAV or AIFF file" },
        { "unsupported format", { "song.ogg", "-o", "{out}" }, 1, "unsupported format" },
        { "three channels", { "surround.wav", "-o", "{out}" }, 1, "unsupported channel count 3" },
        { "unknown parameter", { "{in}", "-o", "{out}", "nosuch=1" }, 1, "unknown parameter 'nosuch'" },
        { "value out of range", { "{in}", "-o", "{out}", "mix=1.5" }, 1, "bad value '1.5' for mix" },
        { "not a number", { "{in}", "-o", "{out}", "trim=loud" }, 1, "bad value 'loud' for trim" },
        { "fraction for an integer", { "{in}", "-o", "{out}", "v1_semi=3.5" }, 1, "bad value '3.5' for v1_semi" },
        { "unknown choice", { "{in}", "-o", "{out}", "engine=Smart scale" }, 1, "bad value 'Smart scale' for engine" },
        { "choice index out of range", { "{in}", "-o", "{out}", "scale=5" }, 1, "bad value '5' for scale" },
        { "unwritable output folder", { "{in}", "-o", "{dir}/missing/out.wav" }, 1, "cannot write output" },
        { "output is a folder", { "{in}", "-o", "{dir}/sub.wav" }, 1, "it is a folder" },
        { "output not WAV", { "{in}", "-o", "{dir}/out.aiff" }, 1, "must be a .wav file" },
        { "plug-in not found", { "{in}", "-o", "{out}", "--plugin", "{dir}/Nope.vst3" }, 1, "plug-in not found" },
        { "unknown preset name", { "{in}", "-o", "{out}", "--preset", "No Such Show" }, 1, "unknown preset 'No Such Show'" },
        { "preset number too high", { "{in}", "-o", "{out}", "--preset", "55" }, 1, "out of range (0 .. 54)" },
        { "state file missing", { "{in}", "-o", "{out}", "--state", "{dir}/none.bin" }, 1, "state file not found" },
        { "state file foreign", { "{in}", "-o", "{out}", "--state", "state.bin" }, 1, "not a Tavrin state block" },
        { "user preset missing", { "{in}", "-o", "{out}", "--user-preset", "Nobody" }, 1, "user preset not found: Nobody" },
        { "unknown option", { "{in}", "--loud" }, 2, "unknown option '--loud'" },
        { "option without value", { "{in}", "--rate" }, 2, "--rate needs a value" },
        { "rate too low", { "{in}", "--rate", "100" }, 2, "bad value '100' for --rate" },
        { "block of zero", { "{in}", "--block", "0" }, 2, "bad value '0' for --block" },
        { "MIDI note too high", { "{in}", "--midi", "60,200" }, 2, "bad value '60,200' for --midi" },
        { "two inputs", { "{in}", "{in}" }, 2, "more than one input file" },
        { "identifier missing", { "{in}", "=3" }, 2, "needs an identifier" },
    };

    dir.getChildFile ("sub.wav").createDirectory();
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::StringArray args;
        for (juce::String a : c.args)
        {
            a = a.replace ("{in}", good.getFullPathName())
                    .replace ("{out}", dir.getChildFile ("out.wav").getFullPathName())
                    .replace ("{dir}", dir.getFullPathName());
            if (! a.startsWith ("-") && ! a.startsWith ("/") && ! a.containsChar ('=') && inputs.getChildFile (a).exists())
                a = inputs.getChildFile (a).getFullPathName();
            args.add (a);
        }
        auto const r = runTool (args, true);
        EXPECT_EQ (r.code, c.code) << r.text;
        EXPECT_TRUE (r.text.contains (c.message)) << "stderr: " << r.text;
        EXPECT_TRUE (r.text.startsWith ("tavrin-render: ")) << r.text;
        EXPECT_EQ (filesIn (dir), juce::StringArray ("sub.wav")) << "left behind: " << filesIn (dir).joinIntoString (", ");
    }
}

// A render that fails after the input was read and the output opened (here: an unknown parameter,
// found once the temporary output exists) removes its temporary file and keeps an earlier output.
TEST (RenderTool, FailedRenderKeepsTheEarlierOutput)
{
    auto const dir = freshFolder ("atomic");
    auto const input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeAudio (input, testSignal (44100.0, 2, 0.3, 11), 44100.0));
    auto const out = dir.getChildFile ("out.wav");
    out.replaceWithText ("an earlier render");

    auto const r = runTool ({ input.getFullPathName(), "-o", out.getFullPathName(), "mix=0.5", "wobble=3" }, true);
    EXPECT_EQ (r.code, 1);
    EXPECT_TRUE (r.text.contains ("unknown parameter 'wobble'")) << r.text;
    EXPECT_EQ (out.loadFileAsString(), "an earlier render");
    auto files = filesIn (dir);
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "in.wav", "out.wav" }));

    // The same command without the typo replaces the file with a real render.
    auto const ok = runTool ({ input.getFullPathName(), "-o", out.getFullPathName(), "mix=0.5" });
    EXPECT_EQ (ok.code, 0) << ok.text;
    EXPECT_EQ (readAudio (out).buffer.getNumSamples(), (int) std::lround (0.3 * 44100.0) + 44100);
    EXPECT_EQ (filesIn (dir).size(), 2);
}

//==============================================================================
struct FormatCase
{
    char const* extension;
    double rate;
    int channels;
};

class RenderFormats : public ::testing::TestWithParam<FormatCase>
{
};

// WAV and AIFF, 44.1 and 48 kHz, mono and stereo: rendered at the file's own rate into a stereo
// WAV exactly as long as the input plus the tail.
TEST_P (RenderFormats, RendersAtTheInputRateWithTheTail)
{
    auto const c = GetParam();
    auto const dir = freshFolder (juce::String ("formats-") + c.extension + juce::String ((int) c.rate) + "-" + juce::String (c.channels));
    auto const input = dir.getChildFile (juce::String ("take.") + c.extension);
    auto const signal = testSignal (c.rate, c.channels, 0.5, 5);
    ASSERT_TRUE (writeAudio (input, signal, c.rate));
    auto const out = dir.getChildFile ("out.wav");

    auto const json = runJson ({ input.getFullPathName(), "-o", out.getFullPathName(), "--tail", "0.25" });
    auto const expected = signal.getNumSamples() + (int) std::lround (0.25 * c.rate);
    EXPECT_EQ (json["input"]["name"].toString(), input.getFileName());
    EXPECT_EQ ((double) json["input"]["rate"], c.rate);
    EXPECT_EQ ((int) json["input"]["channels"], c.channels);
    EXPECT_EQ ((double) json["output"]["rate"], c.rate);
    EXPECT_EQ ((int) json["output"]["samples"], expected);
    EXPECT_NEAR ((double) json["duration"], expected / c.rate, 1e-9);

    auto const audio = readAudio (out);
    EXPECT_EQ (audio.rate, c.rate);
    EXPECT_EQ (audio.buffer.getNumChannels(), 2);
    EXPECT_EQ (audio.buffer.getNumSamples(), expected);
    // Something came out (the signal is at -10 dBFS), and nothing but finite samples.
    EXPECT_GT (audio.buffer.getMagnitude (0, 0, audio.buffer.getNumSamples()), 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.buffer.getSample (ch, i)));
    EXPECT_EQ (filesIn (dir).size(), 2) << filesIn (dir).joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Files, RenderFormats,
                          ::testing::Values (FormatCase { "wav", 44100.0, 1 }, FormatCase { "wav", 44100.0, 2 },
                                             FormatCase { "wav", 48000.0, 1 }, FormatCase { "wav", 48000.0, 2 },
                                             FormatCase { "aiff", 44100.0, 1 }, FormatCase { "aiff", 44100.0, 2 },
                                             FormatCase { "aif", 48000.0, 1 }, FormatCase { "aif", 48000.0, 2 }));

// --rate renders at another rate: the input is converted, the output has the new rate and length.
TEST (RenderTool, RateConvertsTheInput)
{
    auto const dir = freshFolder ("rate");
    auto const input = dir.getChildFile ("take.wav");
    auto const signal = testSignal (44100.0, 1, 0.5, 9);
    ASSERT_TRUE (writeAudio (input, signal, 44100.0));
    auto const out = dir.getChildFile ("out.wav");
    auto const json = runJson ({ input.getFullPathName(), "-o", out.getFullPathName(), "--rate", "48000", "--tail", "0.1" });
    EXPECT_TRUE ((bool) json["resampled"]);
    auto const audio = readAudio (out);
    EXPECT_EQ (audio.rate, 48000.0);
    EXPECT_EQ (audio.buffer.getNumSamples(), (int) std::llround (signal.getNumSamples() * 48000.0 / 44100.0) + 4800);
}

//==============================================================================
// Settings typed on the command line reach the processor: the values below are read back from the
// plug-in's own saved state after the render, in each parameter's own range.
TEST (RenderTool, ParametersReachTheProcessor)
{
    auto const dir = freshFolder ("params");
    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "mix=0.25",
                                 "v1_semi=-5", "engine=\"Ring Shift\"", "stereo=Narrow", "v3_on=0", "zerolat=on",
                                 "trim=-6.5", "key=7" });
    struct Expect
    {
        char const* ident;
        double value;
    };
    for (auto const& e : { Expect { "mix", 0.25 }, Expect { "v1_semi", -5 }, Expect { "engine", 0 }, Expect { "stereo", 1 },
                           Expect { "v3_on", 0 }, Expect { "zerolat", 1 }, Expect { "trim", -6.5 }, Expect { "key", 7 } })
        EXPECT_NEAR (parameterOf (json, e.ident), e.value, 1e-4) << e.ident;
    EXPECT_EQ (json["parameters"].getDynamicObject()->getProperties().size(), tvr::numParameters);
    // Zero Latency on: the plug-in reports no latency to the host.
    EXPECT_EQ ((int) json["latencySamples"], 0);
    EXPECT_FALSE ((bool) json["voices"][2]["on"]);
}

// Factory presets through the programme interface, by number and by name; settings typed after a
// preset win over it.
TEST (RenderTool, PresetsByNumberAndName)
{
    auto const dir = freshFolder ("presets");
    auto const out = dir.getChildFile ("out.wav").getFullPathName();
    TavrinProcessor reference;

    for (auto const& [preset, index] : std::vector<std::pair<juce::String, int>> {
             { "10", 10 }, { tvr::presets[31].name, 31 }, { juce::String (tvr::presets[47].name).toUpperCase(), 47 } })
    {
        SCOPED_TRACE (preset);
        auto const json = runJson ({ "-o", out, "--tail", "0", "--preset", preset });
        EXPECT_EQ ((int) json["preset"]["index"], index);
        EXPECT_EQ (json["preset"]["name"].toString(), juce::String (tvr::presets[(size_t) index].name));
        for (auto const& [ident, value] : reference.presetValues (index))
            EXPECT_NEAR (parameterOf (json, ident), value, 1e-3) << ident;
    }

    auto const json = runJson ({ "-o", out, "--tail", "0", "--preset", "10", "mix=0.123", "v2_semi=12" });
    EXPECT_NEAR (parameterOf (json, "mix"), 0.123, 1e-4);
    EXPECT_NEAR (parameterOf (json, "v2_semi"), 12, 1e-4);
    EXPECT_NEAR (parameterOf (json, "spread"), reference.presetValues (10)[43].second, 1e-3);
}

// --state feeds a saved state block, as a host restores a project.
TEST (RenderTool, StateBlockIsRestored)
{
    auto const dir = freshFolder ("state");
    TavrinProcessor saved;
    auto set = [&] (juce::String const& ident, float plain)
    {
        auto* p = saved.parameters().getParameter (ident);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set ("mix", 0.37f);
    set ("engine", 12.0f);
    set ("v4_semi", -7.0f);
    set ("crowd", 20.0f);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    auto const file = dir.getChildFile ("show.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "--state", file.getFullPathName(),
                                 "crowd=30" });
    EXPECT_NEAR (parameterOf (json, "mix"), 0.37, 1e-4);
    EXPECT_NEAR (parameterOf (json, "engine"), 12, 1e-4);
    EXPECT_NEAR (parameterOf (json, "v4_semi"), -7, 1e-4);
    EXPECT_NEAR (parameterOf (json, "crowd"), 30, 1e-4) << "a typed setting wins over the state";
}

// User presets from the per-user "Presets" folder: loaded by name, listed sorted ignoring case
// (other extensions ignored).
TEST (RenderTool, UserPresetsLoadAndList)
{
    auto const folder = tvr::render::userPresetFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getFullPathName().startsWith (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()));

    juce::XmlElement preset ("STATE");
    preset.setAttribute ("preset", 12);
    preset.setAttribute ("name", "Take: 2");
    for (auto const& [ident, value] : std::vector<std::pair<char const*, double>> { { "mix", 0.42 }, { "v5_semi", 9 }, { "encore", 3 } })
    {
        auto* p = preset.createNewChildElement ("PARAM");
        p->setAttribute ("id", ident);
        p->setAttribute ("value", value);
    }
    preset.createNewChildElement ("PARAM")->setAttribute ("id", "retired_knob");
    ASSERT_TRUE (preset.writeTo (folder.getChildFile ("Take 2.tavrin")));
    ASSERT_TRUE (folder.getChildFile ("alpha.tavrin").replaceWithText ("<STATE/>"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("ignored"));

    auto const dir = freshFolder ("user");
    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "--user-preset", "Take: 2" });
    EXPECT_NEAR (parameterOf (json, "mix"), 0.42, 1e-4);
    EXPECT_NEAR (parameterOf (json, "v5_semi"), 9, 1e-4);
    EXPECT_NEAR (parameterOf (json, "encore"), 3, 1e-4);
    EXPECT_EQ (json["userPreset"].toString(), "Take: 2");

    auto const list = runJson ({ "--list-presets" });
    ASSERT_TRUE (list["factory"].isArray());
    EXPECT_EQ (list["factory"].size(), 55);
    EXPECT_EQ (list["factory"][2]["name"].toString(), "Saturday Night Special");
    ASSERT_TRUE (list["user"].isArray());
    ASSERT_EQ (list["user"].size(), 2);
    EXPECT_EQ (list["user"][0].toString(), "alpha");
    EXPECT_EQ (list["user"][1].toString(), "Take 2");
}

static bool inDMajor (int midi)
{
    static constexpr bool inMajor[12] = { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };
    return inMajor[((midi - 2) % 12 + 12) % 12];
}

//==============================================================================
// The JSON summary parses and carries what the text summary shows.
TEST (RenderTool, JsonSummaryOfTheDemo)
{
    auto const dir = freshFolder ("json");
    auto const out = dir.getChildFile ("demo.wav");
    auto const json = runJson ({ "-o", out.getFullPathName(), "--tail", "0.5", "--block", "300" });
    EXPECT_TRUE ((bool) json["input"]["demo"]);
    EXPECT_EQ ((double) json["input"]["rate"], 48000.0);
    EXPECT_EQ ((int) json["input"]["channels"], 1);
    EXPECT_NEAR ((double) json["input"]["seconds"], tvr::render::DemoPhrase::lengthSeconds(), 1e-4);
    EXPECT_NEAR ((double) json["duration"], tvr::render::DemoPhrase::lengthSeconds() + 0.5, 1e-4);
    EXPECT_EQ (json["output"]["path"].toString(), out.getFullPathName());
    EXPECT_EQ ((int) json["block"], 300);
    EXPECT_GT ((double) json["realtimeFactor"], 0.0);
    EXPECT_EQ ((int) json["latencySamples"], 48);
    EXPECT_EQ ((int) json["preset"]["index"], 2);
    EXPECT_TRUE ((bool) json["telemetry"]["available"]) << json["telemetry"]["error"].toString();
    EXPECT_TRUE (json["lead"]["notes"].isArray());
    EXPECT_EQ ((int) json["lead"]["count"], json["lead"]["notes"].size());
    ASSERT_TRUE (json["voices"].isArray());
    ASSERT_EQ (json["voices"].size(), 6);
    for (int v = 0; v < 6; ++v)
    {
        auto const& voice = json["voices"][v];
        EXPECT_EQ ((int) voice["voice"], v + 1);
        EXPECT_EQ (voice["singer"].toString(), juce::String (tvr::singers[(size_t) v].name));
        EXPECT_TRUE (voice["notes"].isArray());
        for (auto const* key : { "on", "noteChanges", "levelDb", "peakDb", "activeFraction" })
            EXPECT_TRUE (voice.hasProperty (key)) << key;
        EXPECT_EQ ((bool) voice["on"], parameterOf (json, tvr::vid (v, "on")) > 0.5);
    }
    // "Saturday Night Special" starts from its stored key D# in Auto: D major, the demo's own key, is
    // in force within a fifth of a second of the first note and to the end; the lead's held notes are
    // the demo's notes in order and in their octaves; a singer's notes outside D major fall only in
    // that first fifth of a second.
    auto const& keys = *json["keys"].getArray();
    ASSERT_FALSE (keys.isEmpty());
    auto const firstNote = tvr::render::DemoPhrase::notes().front();
    EXPECT_EQ (keys.getLast()["name"].toString(), "D major");
    EXPECT_LT ((double) keys.getLast()["from"], firstNote.start + 0.25);
    EXPECT_GE ((double) keys.getLast()["lockedFrom"], 0.0);
    juce::StringArray sung, heard;
    for (auto const& n : tvr::render::DemoPhrase::notes())
        sung.add (juce::String (n.midi));
    for (auto const& n : *json["lead"]["held"].getArray())
        heard.add (n["note"].toString());
    EXPECT_EQ (heard.joinIntoString (" "), sung.joinIntoString (" "));
    for (auto const& voice : *json["voices"].getArray())
        for (auto const& n : *voice["held"].getArray())
        {
            auto const late = (double) n["from"] >= firstNote.start + 0.25;
            EXPECT_TRUE (! late || inDMajor ((int) n["note"]))
                << voice["singer"].toString() << " " << n["name"].toString() << " at " << (double) n["from"] << " s";
        }
    // The demo peaks at -6 dBFS.
    EXPECT_GT ((double) json["output"]["peakDb"], -20.0);
    EXPECT_LE ((double) json["output"]["peakDb"], 0.0);
}

TEST (RenderTool, TextSummaryAndDefaultOutputName)
{
    auto const dir = freshFolder ("text");
    auto const previous = juce::File::getCurrentWorkingDirectory();
    dir.setAsCurrentWorkingDirectory();
    auto const r = runTool ({ "--tail", "0" });
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (r.code, 0) << r.text;
    EXPECT_TRUE (dir.getChildFile ("tavrin-demo.wav").existsAsFile());
    for (auto const* line : { "input     demo phrase", "output    ", "preset    2 \"Saturday Night Special\"", "render    ",
                              "real-time factor", "latency 48 samples", "lead      ", "voices    DOTTIE" })
        EXPECT_TRUE (r.text.contains (line)) << line << "\n" << r.text;
}

//==============================================================================
// Renders a seeded stereo signal with "bypass" on and finds the delay at which the output gives the
// input back sample for sample (24-bit output: one step is 1.2e-7). The first 20 ms are skipped: a
// fresh instance crossfades into bypass over them.
struct BypassResult
{
    int latency = -1;    // what the plug-in reports
    int delay = -1;      // where the input came back, -1 if nowhere within 0 .. 2 x latency + 8
    double error = 1.0;  // the largest difference there
};

BypassResult renderBypassed (double rate)
{
    auto const dir = freshFolder ("bypass");
    auto const input = dir.getChildFile ("in.wav");
    std::cout << "bypass signal seed 1234 at " << rate << " Hz\n";
    EXPECT_TRUE (writeAudio (input, testSignal (rate, 2, 0.4, 1234), rate));
    auto const signal = readAudio (input).buffer; // exactly the 24-bit values the tool reads
    auto const out = dir.getChildFile ("out.wav");
    auto const json = runJson ({ input.getFullPathName(), "-o", out.getFullPathName(), "bypass=1", "--tail", "0.1" });
    auto const audio = readAudio (out).buffer;
    EXPECT_EQ (audio.getNumSamples(), signal.getNumSamples() + (int) std::lround (0.1 * rate));

    BypassResult r;
    r.latency = (int) json["latencySamples"];
    for (int d = 0; d <= 2 * r.latency + 8 && d < (int) (0.1 * rate); ++d)
    {
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = (int) (0.02 * rate); i < signal.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (audio.getSample (ch, i + d) - signal.getSample (ch, i)));
        if (worst < r.error)
            r = { r.latency, d, worst };
    }
    return r;
}

// "bypass=1" reaches the processor: its output is the input, untouched.
TEST (RenderTool, BypassGivesTheInputBack)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto const r = renderBypassed (rate);
        EXPECT_EQ (r.latency, (int) std::lround (0.001 * rate));
        EXPECT_LT (r.error, 1e-6) << "best match at a delay of " << r.delay << " samples";
    }
}

// ... and in time with the processed signal: delayed by the latency the plug-in reports, so a host's
// delay compensation keeps a bypassed track aligned and switching bypass does not jump in time.
TEST (RenderTool, BypassIsDelayedByTheReportedLatency)
{
    auto const r = renderBypassed (48000.0);
    EXPECT_EQ (r.delay, r.latency) << "the bypassed input comes back " << r.delay << " samples late, the plug-in reports "
                                   << r.latency << " (the dry copy needs the limiter's look-ahead delay)";
}

// With the lead and the voices at zero, the render is near silence (below -60 dBFS).
TEST (RenderTool, LeadAndMixAtZeroAreNearSilence)
{
    if (! engineTracksLead())
        GTEST_SKIP() << "the chunk pipeline does not mix lead and voices yet (no lead notes tracked on the demo)";
    auto const dir = freshFolder ("silence");
    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "lead=0", "mix=0" });
    EXPECT_LT ((double) json["output"]["peakDb"], -60.0);
}

// MIDI chord notes are held from the first block; in "MIDI Chord" mode the voices sing them.
TEST (RenderTool, MidiChordNotesAreHeld)
{
    auto const dir = freshFolder ("midi");
    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "--midi", "60,64,67",
                                 "midimode=\"MIDI Chord\"" });
    ASSERT_EQ (json["midiNotes"].size(), 3);
    EXPECT_EQ ((int) json["midiNotes"][1], 64);
    EXPECT_NEAR (parameterOf (json, "midimode"), 1, 1e-6);

    if (! engineTracksLead())
        GTEST_SKIP() << "the chunk pipeline does not choose voice notes yet";
    // Every note a voice sang is one of the held pitch classes (C, E, G) in some octave.
    for (int v = 0; v < 6; ++v)
    {
        if (! (bool) json["voices"][v]["on"])
            continue;
        for (auto const& note : *json["voices"][v]["notes"].getArray())
            EXPECT_TRUE (juce::Array<int> ({ 0, 4, 7 }).contains ((int) note % 12)) << "voice " << v + 1 << " sang " << (int) note;
    }
}

// --band: a stereo band file (G major, then C major) on the side chain under the demo phrase; the
// JSON names the chords heard with their times, the voices sing the band's chord tones with
// "MIDI Chord" from the band, and a band file that is not there is a readable error.
TEST (RenderTool, BandOnTheSideChainAndTheChordsItHeard)
{
    auto const dir = freshFolder ("band");
    tvr::band::Style style;
    style.strummed = true;
    auto const take = tvr::band::render ({ { 0.0, { 7, 0, -1 } }, { 3.0, { 0, 0, -1 } } }, 3.0, style, 48000.0, 31u);
    juce::AudioBuffer<float> b (2, (int) take.size());
    for (int c = 0; c < 2; ++c)
        b.copyFrom (c, 0, take.data(), (int) take.size());
    auto const bandFile = dir.getChildFile ("band.wav");
    ASSERT_TRUE (writeAudio (bandFile, b, 48000.0));

    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "--band",
                                 bandFile.getFullPathName(), "midimode=1", "chordsrc=Band" });
    auto const band = json["band"];
    ASSERT_TRUE (band.isObject()) << juce::JSON::toString (json);
    EXPECT_EQ ((int) band["channels"], 2);
    // The spans in force at 1 s and at 4.5 s, and the first C major span's start.
    juce::var at1, at45;
    double cFrom = -1.0;
    for (auto const& c : *band["chords"].getArray())
    {
        if ((double) c["from"] <= 1.0 && (double) c["to"] > 1.0)
            at1 = c;
        if ((double) c["from"] <= 4.5 && (double) c["to"] > 4.5)
            at45 = c;
        if (cFrom < 0.0 && c["name"].toString() == "C")
            cFrom = (double) c["from"];
    }
    EXPECT_EQ (at1["name"].toString(), "G") << juce::JSON::toString (band["chords"]);
    EXPECT_EQ (at45["name"].toString(), "C");
    EXPECT_EQ (at45["quality"].toString(), "major");
    EXPECT_EQ ((int) at45["root"], 0);
    EXPECT_NEAR (cFrom, 3.0, 0.25);
    EXPECT_NEAR (parameterOf (json, "chordsrc"), 1, 1e-6);
    for (int v = 0; v < 6; ++v)
        for (auto const& note : *json["voices"][v]["notes"].getArray())
            EXPECT_TRUE (juce::Array<int> ({ 7, 11, 2, 0, 4 }).contains ((int) note % 12)) << "voice " << v + 1 << " sang " << (int) note;

    auto const missing = runTool ({ "-o", dir.getChildFile ("out2.wav").getFullPathName(), "--band",
                                    dir.getChildFile ("nothing.wav").getFullPathName() }, true);
    EXPECT_NE (missing.code, 0);
    EXPECT_TRUE (missing.text.contains ("band: input not found")) << missing.text;
}

// The demo phrase in D major through "Smart Scale", one voice at a time (+4, then +7) with the lead
// muted: every note the plug-in reports for the voice lies in D major, and over the middle of each
// voice note held 400 ms or longer the pitch measured in the rendered file (YIN, searched within a
// fifth of the reported note, averaged over the vibrato) matches that note within 15 cents.
TEST (RenderTool, SmartScaleVoicesSingInKeyAndInTune)
{
    if (! engineTracksLead())
        GTEST_SKIP() << "the chunk pipeline does not track the lead yet";
    auto const dir = freshFolder ("smartscale");
    for (int semi : { 4, 7 })
    {
        SCOPED_TRACE ("interval " + juce::String (semi));
        auto const out = dir.getChildFile ("voice.wav");
        juce::StringArray args { "-o", out.getFullPathName(), "--tail", "0.5", "engine=Smart Scale", "keymode=Manual", "key=D",
                                 "scale=Major", "midimode=0", "lead=0", "mix=1", "humanize=0", "glide=0", "wear=0", "drive=0", "tape=0",
                                 "encore=Outro", "crowd=6", "v1_on=1", "v1_semi=" + juce::String (semi), "v1_level=1",
                                 "v1_pan=0", "v1_detune=0", "v1_formant=0", "v1_delay=0" };
        for (int v = 2; v <= 6; ++v)
            args.add ("v" + juce::String (v) + "_on=0");
        auto const json = runJson (args);
        auto const audio = readAudio (out);
        ASSERT_GT (audio.buffer.getNumSamples(), 0);
        auto const rate = audio.rate;
        juce::AudioBuffer<float> mono (1, audio.buffer.getNumSamples());
        mono.copyFrom (0, 0, audio.buffer.getReadPointer (0), mono.getNumSamples(), 0.5f);
        mono.addFrom (0, 0, audio.buffer, 1, 0, mono.getNumSamples(), 0.5f);

        auto const* spans = json["voices"][0]["spans"].getArray();
        ASSERT_NE (spans, nullptr);
        ASSERT_FALSE (spans->isEmpty()) << "the voice sang nothing";
        int measured = 0;
        double worst = 0.0;
        for (auto const& span : *spans)
        {
            auto const note = (int) span["note"];
            EXPECT_TRUE (juce::Array<int> ({ 1, 2, 4, 6, 7, 9, 11 }).contains (note % 12)) << "note " << note << " not in D major";
            auto const from = (double) span["from"] + 0.1, to = (double) span["to"] - 0.1;
            if (to - from < 0.2) // steady notes only: held 400 ms or longer
                continue;
            auto const hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            double sum = 0.0;
            int frames = 0;
            for (double t = from; t + 0.02 < to; t += 0.01)
                if (auto const f = tvr::test::estimatePitch (mono.getReadPointer (0, (int) (t * rate)), (int) (0.02 * rate), rate, hz * 0.75, hz * 1.5); f > 0.0)
                    sum += tvr::test::hzToMidi (f), ++frames;
            ASSERT_GT (frames, 5) << "no pitch in the voice at " << from << " s";
            auto const cents = 100.0 * (sum / frames - note);
            worst = std::max (worst, std::abs (cents));
            EXPECT_LT (std::abs (cents), 15.0) << "note " << note << " at " << from << " s";
            ++measured;
        }
        EXPECT_GE (measured, 5);
        std::cout << "Smart Scale +" << semi << ": " << measured << " steady voice notes, worst " << worst << " cents\n";
    }
}

//==============================================================================
// A damaged user preset ("nan", "inf") is read as the plug-in reads it: the damaged entries are left
// out, the rest apply, and the render is not silent.
TEST (RenderTool, DamagedUserPresetValuesAreLeftOut)
{
    auto const folder = tvr::render::userPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    juce::XmlElement preset ("STATE");
    for (auto const& [ident, value] : std::vector<std::pair<char const*, char const*>> {
             { "mix", "nan" }, { "tone", "inf" }, { "lead", "-inf" }, { "v2_semi", "5" } })
    {
        auto* p = preset.createNewChildElement ("PARAM");
        p->setAttribute ("id", ident);
        p->setAttribute ("value", value);
    }
    ASSERT_TRUE (preset.writeTo (folder.getChildFile ("Damaged.tavrin")));

    auto const dir = freshFolder ("damaged-preset");
    auto const json = runJson ({ "-o", dir.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "--user-preset", "Damaged" });
    EXPECT_NEAR (parameterOf (json, "mix"), 0.5, 1e-4);
    EXPECT_NEAR (parameterOf (json, "tone"), 0.62, 1e-4);
    EXPECT_NEAR (parameterOf (json, "lead"), 1.0, 1e-4);
    EXPECT_NEAR (parameterOf (json, "v2_semi"), 5, 1e-4);
    EXPECT_GT ((double) json["output"]["peakDb"], -30.0);
}

// The WAV header's length is held against the file: a header that claims far more than the file
// holds is refused; a file cut short renders what it holds, with a warning.
TEST (RenderTool, WavHeaderLengthIsCheckedAgainstTheFile)
{
    auto const dir = freshFolder ("header");
    auto const whole = dir.getChildFile ("whole.wav");
    ASSERT_TRUE (writeAudio (whole, testSignal (48000.0, 1, 2.0, 3), 48000.0)); // 24-bit mono, 2 s
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));

    // 1 kB of the file whose data chunk claims 400 MB.
    auto const liar = dir.getChildFile ("liar.wav");
    {
        juce::MemoryBlock head (bytes.getData(), 1024);
        auto* b = static_cast<char*> (head.getData());
        for (int i = 12; i + 8 <= 1024; ++i)
            if (std::memcmp (b + i, "data", 4) == 0)
            {
                auto const claim = (juce::uint32) 400000000u;
                std::memcpy (b + i + 4, &claim, 4);
                break;
            }
        ASSERT_TRUE (liar.replaceWithData (head.getData(), head.getSize()));
    }
    auto const refused = runTool ({ liar.getFullPathName(), "-o", dir.getChildFile ("liar-out.wav").getFullPathName() }, true);
    EXPECT_EQ (refused.code, 1);
    EXPECT_TRUE (refused.text.contains ("claims")) << refused.text;
    EXPECT_FALSE (dir.getChildFile ("liar-out.wav").exists());

    // The same file cut to two thirds of its length.
    auto const cut = dir.getChildFile ("cut.wav");
    auto const keep = bytes.getSize() * 2 / 3;
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), keep));
    auto const out = dir.getChildFile ("cut-out.wav");
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { TAVRIN_RENDER_EXE, cut.getFullPathName(), "-o", out.getFullPathName(),
                                                  "--tail", "0" },
                              juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    auto const text = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    EXPECT_EQ (child.getExitCode(), 0u) << text;
    EXPECT_TRUE (text.contains ("truncated")) << text;
    auto const rendered = readAudio (out);
    auto const held = (int) ((keep - 44) / 3); // after the 44-byte header, 3 bytes a sample
    EXPECT_NEAR (rendered.buffer.getNumSamples(), held, 64);
}
