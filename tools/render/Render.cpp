/*
 * The command-line render tool: arguments become Options, then run prints help, prints what a host
 * sees of the plug-in, lists presets, or renders. A render reads the input (a file or the built-in
 * demo) and an optional band file, opens a temporary output, checks every setting against a local
 * ParameterTable, loads the plug-in, applies the settings and prepares it. It then feeds the
 * plug-in block by block while a TelemetryLog samples the plug-in's telemetry record into a
 * Report. Afterwards it reads the parameters back, judges held notes against keys, moves the
 * output into place and prints the Report as text or JSON. Signal handlers remove the temporary
 * output if the process is stopped or crashes on the way.
 */
#include "Render.h"
#include "AudioHeader.h"
#include "DemoPhrase.h"
#include "HeadlessHost.h"
#include "ParameterTable.h"
#include "Resampler.h"
#include "engine/ChordRecogniser.h"
#include "engine/EngineTelemetry.h"
#include "engine/HarmonySource.h"
#include "processor/Parameters.h"
#include "processor/InputLimits.h"
#include "processor/UserFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>

namespace tvr::render
{
namespace
{
// Every failing run returns 1 through the fail helpers; a successful one returns 0.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
// The floor for gains of 1e-6 and below; printSummary prints values at or below it as "silent".
constexpr double silentDb = -120.0;
constexpr int outputBits = 24;

double toDb (double gain)
{
    // 1e-6 is exactly -120 dB, so the floor joins the curve with no step; a gain of 0.5 gives
    // about -6.02 dB.
    return gain > 1e-6 ? 20.0 * std::log10 (gain) : silentDb;
}

juce::File resolve (juce::String const& path)
{
    // A relative path is taken from the working directory; getChildFile keeps an absolute path as
    // it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String noteName (int midi)
{
    // Sharps, with an octave number, and middle C in octave 4: 60 gives "C4".
    return juce::MidiMessage::getMidiNoteName (midi, true, true, 4);
}

std::optional<double> parseNumber (juce::String const& text)
{
    // Trims the text, then requires strtod to use it all up and the value to be finite: "1e3"
    // gives 1000, while "48k", "" and "1e999" give nothing.
    auto const s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    auto const v = std::strtod (s.c_str(), &end);
    if (end == nullptr || *end != '\0' || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

std::optional<int> parseWhole (juce::String const& text)
{
    auto const t = text.trim();
    auto const digits = t.startsWithChar ('-') ? t.substring (1) : t;
    // Only a minus sign is allowed, and at most nine digits, which always fits an int: "-12"
    // passes, while "+5", "1.5" and "1234567890" fail.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        return std::nullopt;
    return t.getIntValue();
}

// The input: the built-in demo (a few seconds, made whole) or a file, read a stretch at a time so a
// long take never has to fit in memory.
struct InputAudio
{
    juce::AudioBuffer<float> phrase;                // the demo phrase
    std::unique_ptr<juce::AudioFormatReader> reader; // a file
    // May be cut below the header's claim when the file is truncated, and never exceeds what the
    // reader can deliver.
    juce::int64 length = 0;                         // samples the input holds, at its own rate
    int channels = 0;
    double rate = 0.0;
    // warning is non-empty only for a truncated file that is still rendered.
    juce::String name, path, warning;
    bool demo = false;

    // Input samples start .. start + count - 1 into channels 0 .. channels - 1 of dest (from sample
    // 0), silence outside the input.
    void read (juce::AudioBuffer<float>& dest, juce::int64 start, int count)
    {
        // Everything is cleared first, so samples outside the input stay silent. With start -10,
        // count 100 and length 50: from 0, to 50, offset 10, n 50. Then dest 0..9 and 60..99
        // remain silence.
        for (int c = 0; c < channels; ++c)
            dest.clear (c, 0, count);
        auto const from = std::max<juce::int64> (start, 0);
        auto const to = std::min<juce::int64> (start + count, length);
        if (to <= from)
            return;
        auto const offset = (int) (from - start);
        auto const n = (int) (to - from);
        if (demo)
        {
            // The demo is one channel, so only channel 0 is copied.
            dest.copyFrom (0, offset, phrase, 0, (int) from, n);
            return;
        }
        // A buffer that aliases dest's channels from offset onwards, with no copy; the reader
        // writes the file's samples straight into dest.
        juce::AudioBuffer<float> view (dest.getArrayOfWritePointers(), channels, offset, n);
        reader->read (&view, 0, n, from, true, true);
    }
};

// The input at the render rate, converted a stretch at a time when the rates differ.
struct RenderInput
{
    InputAudio& in;
    double rate;
    juce::int64 length = 0; // at the render rate
    juce::AudioBuffer<float> window;

    RenderInput (InputAudio& source, double renderRate) : in (source), rate (renderRate)
    {
        // Rounded to the nearest sample: 44100 samples at 44.1 kHz rendered at 48 kHz give 48000.
        length = rate == in.rate ? in.length : (juce::int64) std::llround ((double) in.length * rate / in.rate);
    }

    void read (juce::AudioBuffer<float>& dest, juce::int64 start, int count)
    {
        if (rate == in.rate)
        {
            in.read (dest, start, count);
            return;
        }
        // With different rates, dest is cleared first so any part past the end stays silent.
        for (int c = 0; c < in.channels; ++c)
            dest.clear (c, 0, count);
        // Only the output samples before the converted length are produced; a block that starts
        // past it stays silent.
        auto const n = (int) std::min<juce::int64> (count, length - start);
        if (n <= 0)
            return;
        // inputSpan gives the input samples these n output samples need. They are read, with
        // silence outside the input, into a window that keeps its memory between calls, and then
        // resampled into dest.
        auto const span = inputSpan (start, n, in.rate, rate, in.length);
        auto const spanLength = (int) (span.end - span.start);
        window.setSize (in.channels, std::max (1, spanLength), false, false, true);
        in.read (window, span.start, spanLength);
        resampleStretch (window, span.start, in.length, in.rate, rate, start, dest, n);
    }
};

bool readInput (Options const& o, InputAudio& in, juce::String& error)
{
    // No input file means the demo, rendered directly at --rate, or at 48000 without one, so it
    // never needs resampling.
    if (o.input == juce::File())
    {
        in.rate = o.rate > 0.0 ? o.rate : 48000.0;
        in.phrase = DemoPhrase::render (in.rate);
        in.length = in.phrase.getNumSamples();
        in.channels = 1;
        in.name = "demo phrase (built in, D major)";
        in.demo = true;
        return true;
    }

    auto const& file = o.input;
    in.name = file.getFileName();
    in.path = file.getFullPathName();
    if (! file.exists())
    {
        error = "input not found: " + in.path;
        return false;
    }
    if (file.isDirectory())
    {
        error = "input is a folder, not an audio file: " + in.path;
        return false;
    }
    {
        // Opened only to turn an unreadable file (permissions, for example) into its own message
        // before format detection runs.
        juce::FileInputStream probe (file);
        if (! probe.openedOk())
        {
            error = "cannot read input " + in.path + ": " + probe.getStatus().getErrorMessage();
            return false;
        }
    }

    // WAV and AIFF only; the build leaves JUCE's Ogg and FLAC readers out.
    juce::AudioFormatManager formats;
    // WAV is registered as the default format, AIFF as a second choice.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        // The message depends on the extension: a .wav or .aif that fails is called unreadable,
        // and any other file an unsupported format.
        auto const ext = file.getFileExtension().toLowerCase();
        if (juce::StringArray { ".wav", ".wave", ".aif", ".aiff", ".aifc" }.contains (ext))
            error = "not a readable WAV or AIFF file (damaged, or an encoding this tool does not read): " + in.path;
        else
            error = "unsupported format: " + in.path + " (tavrin-render reads WAV and AIFF files)";
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "unsupported channel count " + juce::String ((int) reader->numChannels) + " in " + in.path
                + " (mono or stereo only)";
        return false;
    }
    // The same bounds that --rate accepts.
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
    {
        error = "unsupported sample rate " + juce::String (reader->sampleRate) + " Hz in " + in.path;
        return false;
    }
    // The header's own chunks first: JUCE's reader takes some damaged layouts for an empty file.
    auto const header = readAudioHeader (file);
    if (header.damage.isNotEmpty())
    {
        error = "damaged header in " + in.path + ": " + header.damage;
        return false;
    }
    // The header's frame count is used when it gives one; otherwise the reader's length is used.
    auto const claimed = header.claimedFrames.value_or (reader->lengthInSamples);

    // The header's length against the bytes the file holds after its data chunk begins.
    in.length = claimed;
    // Bytes per frame from the reader's bit depth: stereo 16-bit gives 4.
    auto const frameBytes = (juce::int64) reader->numChannels * (juce::int64) reader->bitsPerSample / 8;
    if (frameBytes > 0 && header.dataStart >= 0)
    {
        // Frames actually present after dataStart: a 1 000 044-byte file with dataStart 44 and
        // 4-byte frames holds 250 000.
        auto const present = std::max<juce::int64> (0, (file.getSize() - header.dataStart) / frameBytes);
        if (in.length > present)
        {
            auto const seconds = [&] (juce::int64 n) { return juce::String ((double) n / reader->sampleRate, 2) + " s"; };
            // A claim more than four times what is present is refused as damage; a smaller
            // shortfall is rendered with a warning. Against 250 000 frames present, a claim of 900
            // 000 warns and 1 100 000 fails. With nothing present, any claim over 4 fails.
            if (in.length > 4 * std::max<juce::int64> (present, 1))
            {
                error = "the header of " + in.path + " claims " + juce::String (in.length) + " samples ("
                        + seconds (in.length) + ") but the file holds at most " + juce::String (present) + " ("
                        + seconds (present) + "): a damaged file";
                return false;
            }
            in.warning = "input " + in.path + " is truncated: its header claims " + juce::String (in.length) + " samples ("
                         + seconds (in.length) + "), the file holds " + juce::String (present) + " (" + seconds (present)
                         + "); rendering what is there";
            in.length = present;
        }
    }
    // A negative length from the reader means it could not represent the claimed count.
    if (reader->lengthInSamples < 0)
    {
        error = "the header of " + in.path + " claims " + juce::String (claimed) + " samples, more than its reader can take";
        return false;
    }
    in.length = std::min (in.length, reader->lengthInSamples); // the reader may know a shorter data chunk

    in.rate = reader->sampleRate;
    in.channels = (int) reader->numChannels;
    in.reader = std::move (reader);
    return true;
}

//==============================================================================
// Interrupted (Ctrl-C, a kill) or crashing (a fault, an abort, here or in the plug-in), the tool
// removes its unfinished temporary file before it dies. The path lives in a fixed buffer and the
// handler calls only async-signal-safe functions; on the rendering thread it runs on a stack of
// its own, so a stack overflow there still reaches it.
std::array<char, 4096> pendingTemp {};
// These signals end the process quietly after cleanup, with exit status 128 + the signal number.
constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP };
// These re-raise after cleanup, so the process still dies by the original signal.
constexpr int crashSignals[] = { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL };

extern "C" void removePendingTemp (int sig)
{
    // An empty path (no output open, or already committed) leaves nothing to delete. unlink, _exit
    // and raise are all async-signal-safe.
    if (pendingTemp[0] != '\0')
        ::unlink (pendingTemp.data());
    for (auto s : stopSignals)
        if (s == sig)
            ::_exit (128 + sig);
    // A crash: the handler was reset on entry, so the signal raised again ends the process as the
    // crash would have (with a core dump where they are enabled).
    ::raise (sig);
}

void guardTemp (juce::File const& f)
{
    auto const path = f.getFullPathName().toStdString();
    // A path that does not fit with its terminator is not recorded; the handlers are then not
    // installed either.
    if (path.size() >= pendingTemp.size())
        return;
    std::copy (path.begin(), path.end(), pendingTemp.begin());
    pendingTemp[path.size()] = '\0';

    // One static 64 KiB stack serves every call; sigaltstack installs it for the calling thread
    // only.
    static std::array<char, 64 * 1024> handlerStack;
    stack_t alt {};
    alt.ss_sp = handlerStack.data();
    alt.ss_size = handlerStack.size();
    ::sigaltstack (&alt, nullptr);

    struct sigaction action {};
    action.sa_handler = removePendingTemp;
    sigemptyset (&action.sa_mask);
    for (auto s : stopSignals)
    {
        // SA_ONSTACK runs the handler on the alternate stack, where it has room even after a stack
        // overflow.
        action.sa_flags = (int) SA_ONSTACK;
        ::sigaction (s, &action, nullptr);
    }
    for (auto s : crashSignals)
    {
        // SA_RESETHAND restores the default action on entry, so the raise at the end of the
        // handler ends the process. SA_NODEFER lets that raise be delivered while the handler is
        // still running.
        action.sa_flags = (int) (SA_ONSTACK | SA_RESETHAND | SA_NODEFER);
        ::sigaction (s, &action, nullptr);
    }
}

void releaseTemp()
{
    // The handlers stay installed; an empty first byte only makes them skip the unlink.
    pendingTemp[0] = '\0';
}

//==============================================================================
// The output goes to a temporary file beside the target and is moved into place only once
// complete, so a failed or interrupted render never leaves a file that looks finished.
struct OutputFile
{
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    bool open (double rate, int channels, juce::String& error)
    {
        auto const folder = target.getParentDirectory();
        // The target is checked before any temporary file exists, so these failures leave nothing
        // behind.
        if (target.isDirectory())
        {
            error = "cannot write output " + target.getFullPathName() + ": it is a folder";
            return false;
        }
        if (! folder.isDirectory())
        {
            error = "cannot write output " + target.getFullPathName() + ": no folder " + folder.getFullPathName();
            return false;
        }
        // A hidden temporary sits beside the target in the same folder, so the final move into
        // place stays inside one folder.
        temp = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
        // Recorded before the stream creates the file, so a signal at any later point still
        // removes it.
        guardTemp (temp->getFile());
        auto stream = std::make_unique<juce::FileOutputStream> (temp->getFile());
        if (! stream->openedOk())
        {
            error = "cannot write output " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
            // Drops the temporary before returning; the destructor then clears the signal path.
            temp.reset();
            return false;
        }
        juce::WavAudioFormat wav;
        // If createWriterFor fails, out still owns the stream and deletes it. On success the
        // writer owns the stream, which is why out lets go of it below.
        std::unique_ptr<juce::OutputStream> out (stream.release());
        // 24-bit samples, no metadata, quality option 0.
        writer.reset (wav.createWriterFor (out.get(), rate, (unsigned int) channels, outputBits, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + juce::String (rate) + " Hz with " + juce::String (channels) + " channels";
            return false;
        }
        out.release(); // the writer owns the stream now
        return true;
    }

    bool write (juce::AudioBuffer<float> const& b, int channels, int n)
    {
        // The view aliases b's first channels and n samples without a copy; const_cast is only
        // there because this AudioBuffer constructor takes writable pointers.
        juce::AudioBuffer<float> view (const_cast<float* const*> (b.getArrayOfReadPointers()), channels, n);
        return writer->writeFromAudioSampleBuffer (view, 0, n);
    }

    ~OutputFile()
    {
        // The writer is closed first so the temporary file is no longer open; resetting the
        // temporary then deletes it unless commit has already moved it; last, the signal handlers
        // stop pointing at it.
        writer.reset();
        temp.reset(); // deletes an unfinished file
        releaseTemp();
    }

    bool commit (juce::String& error)
    {
        // Must come before the move: the WAV's size fields are finalised when the writer is
        // destroyed.
        writer.reset(); // writes the final header and closes the file
        if (! temp->overwriteTargetFileWithTemporary())
        {
            error = "cannot move the rendered file into place at " + target.getFullPathName();
            return false;
        }
        return true;
    }
};

juce::File defaultOutputFor (Options const& o)
{
    // Defaults land in the working directory: the demo gets a fixed name, and a file gets its own
    // name without extension plus a suffix, always as .wav.
    if (o.input == juce::File())
        return resolve ("tavrin-demo.wav");
    return resolve (o.input.getFileNameWithoutExtension() + "-tavrin.wav");
}

//==============================================================================
// A transport that plays from bar one at 120 bpm in 4/4 while the render runs.
struct RenderPlayHead : juce::AudioPlayHead
{
    // Replaced by the render rate before playback; position is updated before every block.
    double rate = 48000.0;
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        // At 120 bpm there are two quarter notes a second, so ppq = seconds * 2: 96000 samples at
        // 48 kHz is 2 s, ppq 4.0, the start of bar two in 4/4.
        info.setPpqPosition ((double) position / rate * 2.0);
        return info;
    }
};

//==============================================================================
struct Settings
{
    // The block from --state, already in the form the hosted instance's setStateInformation takes.
    std::optional<juce::MemoryBlock> state;
    int preset = -1;
    // Both value lists hold normalised values in the order they will be applied.
    std::vector<std::pair<juce::String, float>> userPreset; // identifier, normalised
    std::vector<std::pair<juce::String, float>> values;     // identifier, normalised
};

bool readStateFile (juce::File const& file, juce::MemoryBlock& hostBlock, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "state file not found: " + file.getFullPathName();
        return false;
    }
    // Read up to a cap and checked before parsing: the file may be a device, huge or crafted.
    juce::String why;
    // The file is read up to the state size limit. Only if that succeeds are its bytes checked by
    // stateBlockRefusal; a reason from either step refuses the file.
    auto const raw = tvr::readFileCapped (file, tvr::limits::stateBytes, &why);
    if (raw)
        why = tvr::stateBlockRefusal (raw->getData(), (juce::int64) raw->getSize());
    if (why.isNotEmpty())
    {
        error = "state file " + file.getFullPathName() + " refused: " + why;
        return false;
    }
    // The block is JUCE's binary XML. A "STATE" root is the plug-in's own block and is converted
    // by hostStateFor; a "VST3PluginState" root is already a host's copy and is passed on
    // unchanged.
    auto const xml = juce::AudioProcessor::getXmlFromBinary (raw->getData(), (int) raw->getSize());
    if (xml != nullptr && xml->hasTagName ("STATE"))
    {
        hostBlock = tvr::host::hostStateFor (*raw);
        return true;
    }
    if (xml != nullptr && xml->hasTagName ("VST3PluginState"))
    {
        hostBlock = *raw;
        return true;
    }
    error = "not a Tavrin state block: " + file.getFullPathName()
            + " (expected the \"VC2!\" block the plug-in saves, or a VST3 host's copy of it)";
    return false;
}

// Reads a user preset with the plug-in's own reading (processor/UserFiles.h): the values it stores
// for the plug-in's parameters, 0 where a parameter's entry has no value, damaged values left out.
bool readUserPreset (juce::String const& name, tvr::host::ParameterTable const& table,
                     std::vector<std::pair<juce::String, float>>& values, juce::String& error)
{
    // userPresetFile gives an empty File for a name it will not turn into a path.
    auto const file = tvr::userPresetFile (userPresetFolder(), name);
    if (file == juce::File())
    {
        error = "not a usable user preset name: \"" + name + "\"";
        return false;
    }
    if (! file.existsAsFile())
    {
        error = "user preset not found: " + name + " (looked for " + file.getFullPathName() + ")";
        return false;
    }
    juce::String why;
    auto const tree = tvr::readPresetFile (file, &why);
    if (! tree.isValid())
    {
        error = "not a user preset (" + (why.isNotEmpty() ? why : juce::String ("not readable XML")) + "): " + file.getFullPathName();
        return false;
    }
    // Values come in as plain values and are stored normalised through the table. Identifiers the
    // preset lacks are not added, so those parameters keep whatever the earlier steps set.
    for (auto const& ident : table.identifiers())
        if (auto const plain = tvr::storedValue (tree, ident, true))
            values.emplace_back (ident, table.toNormalised (ident, (float) *plain));
    return true;
}

// Everything the command line sets, checked before the plug-in is touched.
bool gatherSettings (Options const& o, tvr::host::ParameterTable const& table, Settings& s, juce::String& error)
{
    if (o.state)
    {
        juce::MemoryBlock block;
        // Runs first so that a bad state file is reported before the preset or any ID=VALUE;
        // everything here happens before a plug-in is loaded.
        if (! readStateFile (*o.state, block, error))
            return false;
        s.state = block;
    }
    if (o.userPreset.isNotEmpty() && ! readUserPreset (o.userPreset, table, s.userPreset, error))
        return false;
    for (auto const& [ident, text] : o.settings)
    {
        // The first bad ID=VALUE stops the whole render with parse's message; settings keep their
        // command-line order, so a repeated identifier is applied twice and the later one wins.
        auto const v = table.parse (ident, text, error);
        if (! v)
            return false;
        s.values.emplace_back (ident, *v);
    }
    return true;
}

int resolvePreset (juce::String const& wanted, juce::AudioPluginInstance& plugin, juce::String& error)
{
    auto const count = plugin.getNumPrograms();
    // A whole number is always taken as an index, never as a name: "3" picks programme 3, and "-1"
    // or an index of count or more is refused.
    if (auto const n = parseWhole (wanted))
    {
        if (*n >= 0 && *n < count)
            return *n;
        error = "preset number " + wanted + " out of range (0 .. " + juce::String (count - 1) + ")";
        return -1;
    }
    // The name is matched exactly first, then ignoring case, so an exact match wins over a
    // case-insensitive one at a lower index.
    auto const name = wanted.trim().unquoted();
    for (int i = 0; i < count; ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    for (int i = 0; i < count; ++i)
        if (plugin.getProgramName (i).equalsIgnoreCase (name))
            return i;
    error = "unknown preset '" + wanted + "' (see --list-presets)";
    return -1;
}

void setParameter (juce::AudioPluginInstance& plugin, juce::String const& ident, float normalised)
{
    // An identifier the loaded plug-in does not expose is skipped without an error.
    if (auto* p = tvr::host::findParameter (plugin, ident))
        p->setValueNotifyingHost (normalised);
}

// Applies, in this order: saved state, factory preset, user preset, single parameters; each later
// step wins over the earlier ones.
bool applySettings (Options const& o, Settings const& s, juce::AudioPluginInstance& plugin, juce::String& error)
{
    if (s.state)
    {
        // Replaces the plug-in's whole state; the preset, user preset and single values after it
        // then override parts of it.
        plugin.setStateInformation (s.state->getData(), (int) s.state->getSize());
        tvr::host::settle (plugin, 50);
    }
    if (o.preset.isNotEmpty())
    {
        auto const index = resolvePreset (o.preset, plugin, error);
        if (index < 0)
            return false;
        plugin.setCurrentProgram (index);
        tvr::host::settle (plugin, 50);
    }
    for (auto const& [ident, v] : s.userPreset)
        setParameter (plugin, ident, v);
    for (auto const& [ident, v] : s.values)
        setParameter (plugin, ident, v);
    return true;
}

// Parameter values travel as floats; six decimals say all they hold without the float noise.
double tidy (double v)
{
    // Rounds to six decimals: 0.6000000238 becomes 0.6.
    return std::round (v * 1e6) / 1e6;
}

void readBack (juce::AudioPluginInstance& plugin, tvr::host::ParameterTable const& table, Report& report)
{
    // The processor's own saved state is the truth about what it rendered with.
    if (auto const state = tvr::host::processorState (plugin))
    {
        // For each layout identifier in layout order, every PARAM child with that id is added. The
        // value attribute is taken as stored, in the parameter's own range, which the fallback
        // below matches through toPlain.
        for (auto const& ident : table.identifiers())
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == ident)
                    report.parameters.emplace_back (ident, tidy (param->getDoubleAttribute ("value")));
        // The preset index comes from the saved state when it has one.
        if (state->hasAttribute ("preset"))
            report.presetIndex = state->getIntAttribute ("preset");
    }
    // Without a usable state, the values are read live from the plug-in and converted from
    // normalised to plain.
    if (report.parameters.empty())
        for (auto const& ident : table.identifiers())
            if (auto* p = tvr::host::findParameter (plugin, ident))
                report.parameters.emplace_back (ident, tidy (table.toPlain (ident, p->getValue())));
    if (report.presetIndex < 0)
        report.presetIndex = plugin.getCurrentProgram();
    report.presetName = plugin.getProgramName (report.presetIndex);

    // Six voices; a voice counts as on when its "on" parameter reads above 0.5.
    for (int v = 0; v < 6; ++v)
        for (auto const& [ident, value] : report.parameters)
            if (ident == tvr::vid (v, "on"))
                report.voices[(size_t) v].on = value > 0.5f;
}

int render (Options const& o, std::ostream& out, std::ostream& err)
{
    // Prints the message with the tool's prefix on err and returns the failure status, so each
    // step can end with return fail (...).
    auto const fail = [&] (juce::String const& message)
    {
        err << "tavrin-render: " << message << std::endl;
        return exitFailed;
    };

    InputAudio in;
    juce::String error;
    if (! readInput (o, in, error))
        return fail (error);

    if (in.warning.isNotEmpty())
        err << "tavrin-render: warning: " << in.warning << std::endl;

    Report report;
    report.inputName = in.name;
    report.inputPath = in.path;
    report.demo = in.demo;
    if (in.demo)
    {
        report.inputKeyRoot = DemoPhrase::keyRoot;
        report.inputKeyMinor = DemoPhrase::keyMinor;
    }
    report.inputRate = in.rate;
    report.inputChannels = in.channels;
    // Seconds at the input's own rate, after any truncation.
    report.inputSeconds = (double) in.length / in.rate;

    // --rate wins; otherwise the render keeps the input's rate, and only then is there no
    // resampling.
    auto const rate = o.rate > 0.0 ? o.rate : in.rate;
    report.resampled = rate != in.rate;
    report.rate = rate;
    RenderInput source (in, rate);

    // The band: another file, read and resampled like the input, for the side chain.
    InputAudio bandIn;
    std::unique_ptr<RenderInput> bandSource;
    if (o.band)
    {
        // A copy of the options with the band as the input, so the band is checked and read
        // exactly like the input.
        auto bandOptions = o;
        bandOptions.input = *o.band;
        if (! readInput (bandOptions, bandIn, error))
            return fail ("band: " + error);
        bandSource = std::make_unique<RenderInput> (bandIn, rate);
        report.bandPath = bandIn.path;
        // The channel count the side-chain bus will be set to.
        report.bandChannels = std::min (2, bandIn.channels);
    }

    OutputFile output;
    output.target = o.output ? *o.output : defaultOutputFor (o);
    // A resolved path equal to the input's is refused, so the input is never replaced.
    if (output.target == o.input)
        return fail ("the output would replace the input: " + output.target.getFullPathName());
    if (! output.target.getFileExtension().equalsIgnoreCase (".wav"))
        return fail ("the output must be a .wav file: " + output.target.getFullPathName());
    // Always stereo at the render rate. It is opened before the plug-in loads, so a bad output
    // path fails early, and from here on a signal removes the temporary file.
    if (! output.open (rate, 2, error))
        return fail (error);

    // One table serves both the checking of settings here and the reading back after the render.
    tvr::host::ParameterTable const table;
    Settings settings;
    if (! gatherSettings (o, table, settings, error))
        return fail (error);

    auto plugin = tvr::host::loadPlugin (o.plugin, rate, o.block, error);
    if (plugin == nullptr)
        return fail (error);

    // A mono file plays into a mono input bus, as a mono track would in a DAW.
    auto const inChannels = in.channels;
    auto layout = plugin->getBusesLayout();
    if (! layout.inputBuses.isEmpty())
    {
        // A mono input gets a mono main bus and anything else a stereo one; if the plug-in
        // refuses, enableMainBuses is the fallback.
        layout.inputBuses.getReference (0) = inChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        if (! plugin->setBusesLayout (layout))
            tvr::host::enableMainBuses (*plugin);
    }
    if (o.band && ! tvr::host::setBandChannels (*plugin, report.bandChannels))
        return fail ("the plug-in has no band input (side chain) to play " + report.bandPath + " into");
    auto const numIn = plugin->getMainBusNumInputChannels();
    // The band channels sit in the buffer right after the main input channels.
    auto const numBand = o.band ? plugin->getChannelCountOfBus (true, 1) : 0;
    auto const numOut = plugin->getTotalNumOutputChannels();
    if (numOut != 2)
        return fail ("the plug-in offers " + juce::String (numOut) + " output channels; expected stereo");

    // Settings go in before preparation, as a DAW restores a project before it starts playing: the
    // plug-in then prepares with them (the latency it reports depends on "zerolat").
    if (! applySettings (o, settings, *plugin, error))
        return fail (error);
    RenderPlayHead head;
    head.rate = rate;
    plugin->setPlayHead (&head);
    plugin->setRateAndBufferSizeDetails (rate, o.block);
    plugin->prepareToPlay (rate, o.block);
    // Let the plug-in's latency notice and parameter echoes arrive, as between a DAW's callbacks.
    tvr::host::settle (*plugin, 100);
    // Read after settle, so a latency the plug-in changed during preparation is reported.
    report.latencySamples = plugin->getLatencySamples();

    // telemetryOf may give no record and put the reason in report.telemetryError; the log then
    // ignores every sample call.
    TelemetryLog log { tvr::host::telemetryOf (o.plugin, report.telemetryError), report };
    report.telemetry = log.record != nullptr;

    if (! o.midiNotes.empty())
    {
        auto const* mode = tvr::host::findParameter (*plugin, tvr::id::midiMode);
        // The plug-in still renders; the message only warns that the notes will not steer the
        // voices.
        if (mode != nullptr && mode->getValue() < 0.5f)
            err << "tavrin-render: note: the MIDI notes only steer the voices with midimode=1 (\"MIDI Chord\")" << std::endl;
    }

    auto const inputLength = source.length;
    // A 1 s tail at 48000 Hz adds 48000 samples after the input's converted length.
    auto const tailLength = (int) std::lround (o.tailSeconds * rate);
    auto const total = inputLength + tailLength;
    // Large enough for the inputs and the outputs: a stereo input with a stereo band gives 4
    // channels, more than the 2 outputs.
    juce::AudioBuffer<float> buffer (std::max (numIn + numBand, numOut), o.block);
    juce::AudioBuffer<float> incoming (inChannels, o.block);
    juce::AudioBuffer<float> bandIncoming (std::max (1, bandIn.channels), o.block);
    juce::MidiBuffer midi;
    double processMs = 0.0;
    double sumSquares = 0.0, peak = 0.0;

    for (juce::int64 pos = 0; pos < total; pos += o.block)
    {
        auto const n = (int) std::min<juce::int64> (o.block, total - pos);
        // Only the last block can be shorter; setSize keeps the allocation and the buffer is
        // cleared, so the tail blocks carry silence.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        if (pos < inputLength)
        {
            auto const count = (int) std::min<juce::int64> (n, inputLength - pos);
            source.read (incoming, pos, count);
            for (int c = 0; c < numIn; ++c)
                buffer.copyFrom (c, 0, incoming, std::min (c, inChannels - 1), 0, count);
        }
        if (bandSource != nullptr && pos < bandSource->length)
        {
            auto const count = (int) std::min<juce::int64> (n, bandSource->length - pos);
            bandSource->read (bandIncoming, pos, count);
            for (int c = 0; c < numBand; ++c)
                buffer.copyFrom (numIn + c, 0, bandIncoming, std::min (c, bandIn.channels - 1), 0, count);
        }
        midi.clear();
        // Note-ons go only into the first block, at offset 0. No note-off is ever sent, so the
        // notes are held for the whole render.
        if (pos == 0)
            for (auto note : o.midiNotes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        // Set before processBlock, so the plug-in sees the position of this block's first sample.
        head.position = pos;
        auto const started = juce::Time::getMillisecondCounterHiRes();
        plugin->processBlock (buffer, midi);
        processMs += juce::Time::getMillisecondCounterHiRes() - started;
        // The telemetry for this block is taken after processing, labelled with the block's start
        // and end times in seconds.
        log.sample ((double) pos / rate, (double) (pos + n) / rate);

        // Levels come from the output channels only, measured on what is written, latency
        // included.
        for (int c = 0; c < numOut; ++c)
        {
            auto const* x = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                auto const v = (double) x[i];
                sumSquares += v * v;
                peak = std::max (peak, std::abs (v));
            }
        }
        if (! output.write (buffer, numOut, n))
            return fail ("cannot write output " + output.target.getFullPathName() + " (disk full?)");
    }
    log.finish();

    // Read back while the plug-in is still alive; judgeKeys then needs the parameters readBack
    // stored. The plug-in is released and destroyed before the file is moved into place.
    readBack (*plugin, table, report);
    judgeKeys (report);
    plugin->releaseResources();
    plugin.reset();

    // Only here does a finished file appear at the target; any earlier return leaves no output,
    // because the OutputFile destructor deletes the temporary.
    if (! output.commit (error))
        return fail (error);

    report.outputPath = output.target.getFullPathName();
    report.outputChannels = numOut;
    report.outputSamples = total;
    report.outputSeconds = (double) total / rate;
    // Integer samples divided by a double rate gives seconds as a double: 48000 / 48000.0 = 1.0.
    report.tailSeconds = tailLength / rate;
    report.outputPeakDb = toDb (peak);
    // RMS over every written sample of every output channel: total * numOut values.
    report.outputRmsDb = total > 0 ? toDb (std::sqrt (sumSquares / ((double) total * numOut))) : silentDb;
    report.block = o.block;
    report.processSeconds = processMs / 1000.0;
    // Processing time over audio time: 10 s of audio processed in 0.5 s gives 0.05.
    report.realtimeFactor = total > 0 ? report.processSeconds / report.outputSeconds : 0.0;
    report.userPreset = o.userPreset;
    report.midiNotes = o.midiNotes;

    if (o.json)
        out << juce::JSON::toString (toJson (report)) << std::endl;
    else
        printSummary (report, out);
    return 0;
}

//==============================================================================
int listPresets (Options const& o, std::ostream& out, std::ostream& err)
{
    juce::String error;
    // Loaded at a fixed 48000 Hz and 512 samples only to read its programme names.
    auto plugin = tvr::host::loadPlugin (o.plugin, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        err << "tavrin-render: " << error << std::endl;
        return exitFailed;
    }
    auto const user = listUserPresets();
    if (o.json)
    {
        juce::Array<juce::var> factory;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
        {
            // Each object is handed to a var, which counts references to it, so it is never
            // deleted here.
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("index", i);
            entry->setProperty ("name", plugin->getProgramName (i));
            factory.add (juce::var (entry));
        }
        auto* root = new juce::DynamicObject();
        root->setProperty ("factory", factory);
        root->setProperty ("user", juce::var (user));
        root->setProperty ("userFolder", userPresetFolder().getFullPathName());
        out << juce::JSON::toString (juce::var (root)) << std::endl;
        return 0;
    }
    out << "factory presets (--preset N or --preset \"Name\"):\n";
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        out << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << plugin->getProgramName (i) << "\n";
    out << "user presets in " << userPresetFolder().getFullPathName() << " (--user-preset NAME):\n";
    if (user.isEmpty())
        out << "  (none)\n";
    for (auto const& name : user)
        out << "  " << name << "\n";
    return 0;
}

int printInfo (Options const& o, std::ostream& out, std::ostream& err)
{
    juce::String error;
    auto plugin = tvr::host::loadPlugin (o.plugin, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        err << "tavrin-render: " << error << std::endl;
        return exitFailed;
    }
    // Buses enabled and the plug-in prepared, so that the latency and current values printed are
    // the ones a host would see.
    tvr::host::enableMainBuses (*plugin);
    plugin->prepareToPlay (48000.0, 512);
    tvr::host::settle (*plugin);

    auto const desc = plugin->getPluginDescription();
    out << "name:         " << desc.name << "\n"
        << "vendor:       " << desc.manufacturerName << "\n"
        << "version:      " << desc.version << "\n"
        << "format:       " << desc.pluginFormatName << "\n"
        << "category:     " << desc.category << "\n"
        << "instrument:   " << (desc.isInstrument ? "yes" : "no") << "\n"
        << "uid:          " << juce::String::toHexString (desc.uniqueId) << "\n"
        << "midi in:      " << (plugin->acceptsMidi() ? "yes" : "no") << "\n"
        << "midi out:     " << (plugin->producesMidi() ? "yes" : "no") << "\n"
        << "latency:      " << plugin->getLatencySamples() << " samples at 48 kHz\n"
        << "tail:         " << plugin->getTailLengthSeconds() << " s\n";

    juce::String telemetryError;
    auto const* telemetry = tvr::host::telemetryOf (o.plugin, telemetryError);
    out << "telemetry:    "
        << (telemetry != nullptr ? "layout " + juce::String (telemetry->version.load()) : "unavailable: " + telemetryError) << "\n";

    // JUCE's VST3 client adds hidden controller parameters for MIDI learn; the first 74 are ours.
    auto const& params = plugin->getParameters();
    int automatable = 0;
    for (auto* p : params)
        automatable += p->isAutomatable() ? 1 : 0;
    auto const ids = tvr::parameterIds();
    out << "parameters:   " << params.size() << " reported, " << automatable << " automatable\n";
    // At most numParameters lines, with identifiers taken by position from the layout list, so the
    // plug-in's parameters are printed in layout order next to their layout identifiers.
    for (int i = 0; i < juce::jmin (params.size(), tvr::numParameters); ++i)
        out << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << ids[i].paddedRight (' ', 10) << "  "
            << params[i]->getName (64) << " = " << params[i]->getCurrentValueAsText() << "\n";

    out << "programmes:   " << plugin->getNumPrograms() << "\n";
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        out << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << plugin->getProgramName (i) << "\n";
    out << "current:      " << plugin->getCurrentProgram() << "\n";
    plugin->releaseResources();
    return 0;
}
} // namespace

//==============================================================================
juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Tavrin")
        .getChildFile ("Presets");
}

juce::StringArray listUserPresets()
{
    juce::StringArray names;
    // Only files directly in the folder with the preset extension; names lose the extension and
    // are sorted ignoring case.
    for (auto const& f : userPresetFolder().findChildFiles (juce::File::findFiles, false, "*.tavrin"))
        names.add (f.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

//==============================================================================
void TelemetryLog::Tracker::see (int note, double start, double end, std::vector<NoteSpan>& spans)
{
    // A run of the same note only moves its end. A new note closes the old run and starts from
    // this block's start: blocks holding 60, 60, 62 give a span of 60 to the end of the second
    // block, then 62 from the third.
    if (note != current)
    {
        close (spans);
        current = note;
        from = start;
    }
    lastEnd = end;
}

void TelemetryLog::Tracker::close (std::vector<NoteSpan>& spans)
{
    // -1 stands for silence, so a silent run produces no span.
    if (current >= 0)
        spans.push_back ({ current, from, lastEnd });
    current = -1;
}

void TelemetryLog::sample (double start, double end)
{
    // Without a telemetry record nothing is counted, and finish leaves the voice levels at their
    // defaults.
    if (record == nullptr)
        return;
    ++samples;
    auto const root = record->key.root.load();
    auto const minor = record->key.minor.load();
    auto& keys = report.keys;
    // A new key span starts only when the root or the mode changes; otherwise the last span is
    // extended to this block's end.
    if (keys.empty() || keys.back().root != root || keys.back().minor != minor)
        keys.push_back ({ root, minor, start, end });
    keys.back().to = end;
    // lockedFrom marks the first block of the span in which the key was reported locked.
    if (record->key.locked.load() && keys.back().lockedFrom < 0.0)
        keys.back().lockedFrom = start;

    auto const leadMidi = record->leadMidiOut.load();
    // The lead's fractional MIDI pitch is rounded to the nearest note, so 61.6 counts as 62; a
    // negative value means silence.
    lead.see (leadMidi >= 0.0f ? (int) std::lround (leadMidi) : -1, start, end, report.leadSpans);

    for (size_t v = 0; v < 6; ++v)
    {
        auto const note = record->voiceNote[v].load();
        voice[v].see (note >= 0 ? note : -1, start, end, report.voices[v].spans);
        // Meter readings are squared and summed once per block; finish turns them into an RMS over
        // blocks.
        auto const m = (double) std::abs (record->voiceMeter[v].load());
        meterSquares[v] += m * m;
        meterPeak[v] = std::max (meterPeak[v], m);
        active[v] += record->voiceActive[v].load() ? 1 : 0;
    }

    // The band's chord in force, cut into spans where it (or its bass) changes.
    auto const chordRoot = record->band.chordRoot.load(), quality = record->band.chordQuality.load(),
               bass = record->band.chordBass.load();
    // Packs root, quality and bass into one number so a change in any of them is seen: root 2,
    // quality 1 and bass 9 give (2 * 16 + 1) * 16 + 9 = 537, and no chord gives -1.
    auto const code = chordRoot < 0 ? -1 : (chordRoot * 16 + quality) * 16 + std::max (0, bass);
    if (code != chordSeen)
    {
        // The open chord, marked by to < 0, ends where this block starts; a new chord opens with
        // to = -1 until it is closed.
        if (! report.chords.empty() && report.chords.back().to < 0.0)
            report.chords.back().to = start;
        if (chordRoot >= 0)
            report.chords.push_back ({ chordName (chordRoot, quality, bass), chordRoot, quality, bass, start, -1.0 });
        chordSeen = code;
    }
    lastEnd = end;
}

void TelemetryLog::finish()
{
    // A chord still open at the end is closed at the last sampled block's end.
    if (! report.chords.empty() && report.chords.back().to < 0.0)
        report.chords.back().to = lastEnd;
    if (record != nullptr)
    {
        static char const* const from[] = { "", "voice", "input", "band" };
        // Clamped into the table's four entries; index 0 gives an empty name, which printSummary
        // leaves out.
        report.keyFrom = from[std::clamp (record->band.keyFrom.load(), 0, 3)];
    }
    lead.close (report.leadSpans);
    report.leadHeld = heldNotes (report.leadSpans);
    for (size_t v = 0; v < 6; ++v)
    {
        auto& r = report.voices[v];
        voice[v].close (r.spans);
        // Counted from the raw spans, before heldNotes drops short spans and merges neighbours.
        r.noteChanges = (int) r.spans.size();
        r.held = heldNotes (r.spans);
        if (samples > 0)
        {
            // RMS and peak over per-block meter readings, not over audio samples.
            r.levelDb = toDb (std::sqrt (meterSquares[v] / samples));
            r.peakDb = toDb (meterPeak[v]);
            r.activeFraction = (double) active[v] / samples;
        }
    }
}

std::vector<HeldNote> heldNotes (std::vector<NoteSpan> const& spans, double minSeconds, double joinSeconds)
{
    std::vector<HeldNote> held;
    for (auto const& span : spans)
    {
        // Short spans are dropped before any merging, so a brief blip between two runs of the same
        // note vanishes. With minSeconds 0.1 and joinSeconds 0.05, the spans 60 [0, 0.5], 61 [0.5,
        // 0.52] and 60 [0.52, 1.0] become one held 60 from 0 to 1.0.
        if (span.to - span.from < minSeconds)
            continue;
        if (! held.empty() && held.back().note == span.note && span.from - held.back().to < joinSeconds)
            held.back().to = span.to;
        else
            held.push_back ({ span.note, span.from, span.to });
    }
    return held;
}

juce::String keyName (int root, bool minor, int scale)
{
    static char const* const roots[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static char const* const scales[numScales] = { "major", "minor", "Dorian", "Mixolydian", "chromatic" };
    auto const s = scale >= 0 && scale < numScales ? scale : (minor ? scaleMinor : scaleMajor);
    // The root is wrapped into 0..11 even when negative, so -1 names B. An out-of-range scale
    // falls back to major or minor by the flag.
    return juce::String (roots[((root % 12) + 12) % 12]) + " " + scales[s];
}

void judgeKeys (Report& report)
{
    auto parameter = [&] (juce::String const& ident, double fallback)
    {
        for (auto const& [name, value] : report.parameters)
            if (name == ident)
                return value;
        return fallback;
    };
    // keyMode above 0.5 means the key follows the detected one; the scale parameter's value is
    // truncated and clamped to a valid scale index.
    auto const autoKey = parameter (tvr::id::keyMode, 0.0) > 0.5;
    auto const chosenScale = std::clamp ((int) parameter (tvr::id::scale, 0.0), 0, numScales - 1);
    for (auto& k : report.keys)
        k.scale = chosenScale == scaleChromatic ? scaleChromatic : (autoKey ? (k.minor ? scaleMinor : scaleMajor) : chosenScale);

    // A note is outside when snapping it to the scale would move it.
    auto const outside = [] (int note, int root, int scale) { return snapToScale (note, root, scale) != note; };
    for (auto& voice : report.voices)
    {
        voice.outsideKey = voice.outsideInputKey = 0;
        for (auto& n : voice.held)
        {
            auto const middle = 0.5 * (n.from + n.to);
            // The key in force is the first span that ends after the note's midpoint; a note whose
            // midpoint comes after every span is never judged outside.
            auto const span = std::find_if (report.keys.begin(), report.keys.end(), [&] (KeySpan const& k) { return middle < k.to; });
            n.outsideKey = span != report.keys.end() && outside (n.note, span->root, span->scale);
            // Only the demo sets inputKeyRoot in render, so a file input leaves every note
            // unjudged against an input key.
            n.outsideInputKey = report.inputKeyRoot >= 0 && outside (n.note, report.inputKeyRoot, report.inputKeyMinor ? scaleMinor : scaleMajor);
            voice.outsideKey += n.outsideKey ? 1 : 0;
            voice.outsideInputKey += n.outsideInputKey ? 1 : 0;
        }
    }
}

juce::String usage()
{
    return "usage: tavrin-render [INPUT] [options] [ID=VALUE ...]\n"
           "Renders a WAV or AIFF file (mono or stereo) through the Tavrin VST3 into a stereo 24-bit WAV.\n"
           "Without INPUT it renders a built-in demo: a synthetic sung phrase in D major.\n"
           "\n"
           "  ID=VALUE            set a parameter in its own range: mix=0.6 v1_semi=7 v2_on=1\n"
           "                      choices by index or exact text: engine=\"Smart Scale\" midimode=1\n"
           "  -o, --output FILE   the WAV to write (default: INPUT-tavrin.wav or tavrin-demo.wav here)\n"
           "  --preset N|NAME     load a factory preset by number (0-54) or name\n"
           "  --state FILE        restore a saved plug-in state block first\n"
           "  --user-preset NAME  load a user preset from the user's Tavrin \"Presets\" folder\n"
           "  --midi 60,64,67     MIDI notes held for the whole render (harmony source \"MIDI Chord\")\n"
           "  --band FILE         a WAV or AIFF played into the band's side chain (chords and key from the\n"
           "                      band; midimode=1 chordsrc=1 makes the voices follow its chords)\n"
           "  --rate HZ           render at this rate (the input is resampled); default: the input's rate\n"
           "                      (48000 for the demo)\n"
           "  --block N           block size handed to the plug-in (default 512)\n"
           "  --tail SECONDS      render this long after the input ends (default 1)\n"
           "  --json              print the summary as JSON\n"
           "  --list-presets      list factory and user presets\n"
           "  --info              print what a host sees: identity, parameters, programmes\n"
           "  --plugin PATH       the Tavrin.vst3 bundle (default: the one this build made)\n"
           "  -h, --help          this text\n"
           "\n"
           "Settings apply in this order, later ones winning: --state, --preset, --user-preset, ID=VALUE.\n"
           "The output is the plug-in's output as a host receives it: delayed by the latency it reports.\n"
           "It appears only when complete. Exit status: 0 done, 1 failed, 2 unusable command line.\n";
}

ParsedArguments parseArguments (juce::StringArray const& args)
{
    ParsedArguments r;
    auto& o = r.options;
    o.plugin = tvr::host::defaultBundle();
    bool haveInput = false;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;
        bool inlineValue = false;
        // Only double-dash options split at '=', so "--rate=44100" and "--rate 44100" mean the
        // same; "-o=x" stays one unknown argument.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = true;
        }
        auto const takesValue = juce::StringArray { "-o", "--output", "--plugin", "--rate", "--block", "--tail", "--midi", "--band",
                                                    "--preset", "--state", "--user-preset" }
                                    .contains (arg);
        // A value-taking option without an inline value consumes the next argument, even when that
        // argument starts with a dash.
        if (takesValue && ! inlineValue)
        {
            if (i + 1 >= args.size())
            {
                r.error = arg + " needs a value (see --help)";
                return r;
            }
            value = args[++i];
        }
        auto const bad = [&] (juce::String const& why)
        {
            r.error = "bad value '" + value + "' for " + arg + ": " + why;
            return r;
        };

        // Every option may repeat, and the later occurrence replaces the earlier one.
        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--info")
            o.info = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--json")
            o.json = true;
        else if (arg == "-o" || arg == "--output")
            o.output = resolve (value);
        else if (arg == "--band")
            o.band = resolve (value);
        else if (arg == "--plugin")
            o.plugin = resolve (value);
        else if (arg == "--state")
            o.state = resolve (value);
        else if (arg == "--preset")
        {
            if (value.trim().isEmpty())
                return bad ("a preset number or name");
            o.preset = value;
        }
        else if (arg == "--user-preset")
        {
            if (value.trim().isEmpty())
                return bad ("a user preset name");
            o.userPreset = value;
        }
        else if (arg == "--rate")
        {
            auto const v = parseNumber (value);
            if (! v || *v < 8000.0 || *v > 384000.0)
                return bad ("a sample rate from 8000 to 384000 Hz");
            o.rate = *v;
        }
        else if (arg == "--block")
        {
            auto const v = parseWhole (value);
            if (! v || *v < 1 || *v > 65536)
                return bad ("a block size from 1 to 65536 samples");
            o.block = *v;
        }
        else if (arg == "--tail")
        {
            auto const v = parseNumber (value);
            if (! v || *v < 0.0 || *v > 600.0)
                return bad ("a tail from 0 to 600 seconds");
            o.tailSeconds = *v;
        }
        else if (arg == "--midi")
        {
            // Each --midi replaces the earlier list; a repeated note keeps only its first place,
            // so "60,64,60" gives 60, 64.
            o.midiNotes.clear();
            for (auto const& piece : juce::StringArray::fromTokens (value, ",", ""))
            {
                auto const n = parseWhole (piece);
                if (! n || *n < 0 || *n > 127)
                    return bad ("MIDI note numbers 0-127 separated by commas, e.g. 60,64,67");
                if (std::find (o.midiNotes.begin(), o.midiNotes.end(), *n) == o.midiNotes.end())
                    o.midiNotes.push_back (*n);
            }
            if (o.midiNotes.empty())
                return bad ("MIDI note numbers 0-127 separated by commas, e.g. 60,64,67");
        }
        else if (arg.startsWith ("-") && ! parseNumber (arg))
        {
            r.error = "unknown option '" + arg + "' (see --help)";
            return r;
        }
        else if (arg.containsChar ('='))
        {
            // Split at the first '=', so the value may itself hold '=': "name=a=b" sets name to
            // "a=b". The value is not trimmed here; parse trims it later.
            auto const ident = arg.upToFirstOccurrenceOf ("=", false, false).trim();
            if (ident.isEmpty())
            {
                r.error = "a parameter setting needs an identifier before '=': '" + arg + "'";
                return r;
            }
            o.settings.emplace_back (ident, arg.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            // Only one bare argument is allowed, and it names the input.
            if (haveInput)
            {
                r.error = "more than one input file: '" + o.input.getFullPathName() + "' and '" + arg + "'";
                return r;
            }
            o.input = resolve (arg);
            haveInput = true;
        }
    }
    return r;
}

//==============================================================================
juce::String chordName (int root, int quality, int bass)
{
    return tvr::dsp::chordName ({ root, quality, bass });
}

juce::var toJson (Report const& r)
{
    // Each object is owned by the var it is wrapped in once it is added to the tree.
    auto const object = [] { return new juce::DynamicObject(); };
    auto const notes = [] (std::vector<int> const& ns)
    {
        juce::Array<juce::var> a;
        for (auto n : ns)
            a.add (n);
        return juce::var (a);
    };

    auto* input = object();
    input->setProperty ("name", r.inputName);
    input->setProperty ("path", r.inputPath);
    input->setProperty ("demo", r.demo);
    input->setProperty ("rate", r.inputRate);
    input->setProperty ("channels", r.inputChannels);
    input->setProperty ("seconds", r.inputSeconds);
    // The key is written only when the input's own key is known, which render sets only for the
    // demo.
    if (r.inputKeyRoot >= 0)
        input->setProperty ("key", keyName (r.inputKeyRoot, r.inputKeyMinor));

    auto* output = object();
    output->setProperty ("path", r.outputPath);
    output->setProperty ("rate", r.rate);
    output->setProperty ("channels", r.outputChannels);
    output->setProperty ("bits", outputBits);
    output->setProperty ("samples", r.outputSamples);
    output->setProperty ("seconds", r.outputSeconds);
    output->setProperty ("tailSeconds", r.tailSeconds);
    output->setProperty ("peakDb", r.outputPeakDb);
    output->setProperty ("rmsDb", r.outputRmsDb);

    auto* preset = object();
    preset->setProperty ("index", r.presetIndex);
    preset->setProperty ("name", r.presetName);

    auto* params = object();
    // Each parameter identifier becomes a property name, holding the value readBack stored.
    for (auto const& [ident, value] : r.parameters)
        params->setProperty (juce::Identifier (ident), value);

    auto const spans = [] (std::vector<NoteSpan> const& ss)
    {
        juce::Array<juce::var> a;
        for (auto const& span : ss)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("note", span.note);
            o->setProperty ("from", span.from);
            o->setProperty ("to", span.to);
            a.add (juce::var (o));
        }
        return juce::var (a);
    };

    auto const held = [] (std::vector<HeldNote> const& hs, bool judged)
    {
        juce::Array<juce::var> a;
        for (auto const& h : hs)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("note", h.note);
            o->setProperty ("name", noteName (h.note));
            o->setProperty ("from", h.from);
            o->setProperty ("to", h.to);
            if (judged)
                o->setProperty ("outsideKey", h.outsideKey);
            a.add (juce::var (o));
        }
        return juce::var (a);
    };
    auto const heldMidi = [] (std::vector<HeldNote> const& hs)
    {
        juce::Array<juce::var> a;
        for (auto const& h : hs)
            a.add (h.note);
        return juce::var (a);
    };

    juce::Array<juce::var> keys;
    for (auto const& k : r.keys)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("root", k.root);
        o->setProperty ("minor", k.minor);
        o->setProperty ("name", keyName (k.root, k.minor, k.scale));
        o->setProperty ("from", k.from);
        o->setProperty ("to", k.to);
        o->setProperty ("lockedFrom", k.lockedFrom);
        keys.add (juce::var (o));
    }

    auto* lead = object();
    lead->setProperty ("notes", heldMidi (r.leadHeld));
    lead->setProperty ("count", (int) r.leadHeld.size());
    // Lead notes carry no outsideKey because judgeKeys only judges the voices.
    lead->setProperty ("held", held (r.leadHeld, false));
    lead->setProperty ("spans", spans (r.leadSpans));

    juce::Array<juce::var> voices;
    for (size_t v = 0; v < 6; ++v)
    {
        auto const& vr = r.voices[v];
        auto* voice = object();
        voice->setProperty ("voice", (int) v + 1);
        voice->setProperty ("singer", tvr::singers[v].name);
        voice->setProperty ("on", vr.on);
        voice->setProperty ("notes", heldMidi (vr.held));
        voice->setProperty ("count", (int) vr.held.size());
        voice->setProperty ("outsideKey", vr.outsideKey);
        if (r.inputKeyRoot >= 0)
            voice->setProperty ("outsideInputKey", vr.outsideInputKey);
        voice->setProperty ("held", held (vr.held, true));
        voice->setProperty ("noteChanges", vr.noteChanges);
        voice->setProperty ("spans", spans (vr.spans));
        voice->setProperty ("levelDb", vr.levelDb);
        voice->setProperty ("peakDb", vr.peakDb);
        voice->setProperty ("activeFraction", vr.activeFraction);
        voices.add (juce::var (voice));
    }

    auto* telemetry = object();
    telemetry->setProperty ("available", r.telemetry);
    telemetry->setProperty ("error", r.telemetryError);

    auto* root = object();
    root->setProperty ("input", juce::var (input));
    root->setProperty ("output", juce::var (output));
    root->setProperty ("duration", r.outputSeconds);
    root->setProperty ("resampled", r.resampled);
    root->setProperty ("block", r.block);
    root->setProperty ("latencySamples", r.latencySamples);
    root->setProperty ("processSeconds", r.processSeconds);
    root->setProperty ("realtimeFactor", r.realtimeFactor);
    root->setProperty ("preset", juce::var (preset));
    root->setProperty ("userPreset", r.userPreset);
    root->setProperty ("midiNotes", notes (r.midiNotes));
    if (r.bandPath.isNotEmpty())
    {
        auto* bandObject = object();
        bandObject->setProperty ("path", r.bandPath);
        bandObject->setProperty ("channels", r.bandChannels);
        juce::Array<juce::var> chords;
        for (auto const& c : r.chords)
        {
            auto* span = object();
            span->setProperty ("name", c.name);
            span->setProperty ("root", c.root);
            // The quality is clamped to the table's range before its label is looked up.
            span->setProperty ("quality", tvr::dsp::chordKinds[(size_t) std::clamp (c.quality, 0, tvr::dsp::numChordKinds - 1)].label);
            span->setProperty ("bass", c.bass);
            span->setProperty ("from", c.from);
            span->setProperty ("to", c.to);
            chords.add (juce::var (span));
        }
        bandObject->setProperty ("chords", chords);
        bandObject->setProperty ("keyFrom", r.keyFrom);
        root->setProperty ("band", juce::var (bandObject));
    }
    root->setProperty ("parameters", juce::var (params));
    root->setProperty ("telemetry", juce::var (telemetry));
    root->setProperty ("keys", keys);
    root->setProperty ("lead", juce::var (lead));
    root->setProperty ("voices", voices);
    return juce::var (root);
}

void printSummary (Report const& r, std::ostream& out)
{
    // Values at or below the floor print as "silent"; others get one decimal and " dB".
    auto const db = [] (double v) { return v <= silentDb ? juce::String ("silent") : juce::String (v, 1) + " dB"; };
    auto const names = [] (std::vector<int> const& ns, size_t most)
    {
        juce::StringArray s;
        for (size_t i = 0; i < ns.size() && i < most; ++i)
            s.add (noteName (ns[i]));
        // Lists at most "most" notes, then a count of the rest.
        if (ns.size() > most)
            s.add ("... (" + juce::String ((int) (ns.size() - most)) + " more)");
        return s.joinIntoString (" ");
    };

    out << "input     " << r.inputName << ", " << r.inputRate << " Hz, "
        << (r.inputChannels == 1 ? "mono" : "stereo") << ", " << juce::String (r.inputSeconds, 2) << " s"
        << (r.resampled ? ", resampled to " + juce::String (r.rate) + " Hz" : juce::String()) << "\n";
    out << "output    " << r.outputPath << "\n"
        << "          " << r.rate << " Hz, stereo, " << outputBits << "-bit, " << juce::String (r.outputSeconds, 2)
        << " s (tail " << juce::String (r.tailSeconds, 2) << " s), peak " << db (r.outputPeakDb) << "FS, RMS "
        << db (r.outputRmsDb) << "FS\n";
    out << "preset    " << r.presetIndex << " \"" << r.presetName << "\""
        << (r.userPreset.isNotEmpty() ? ", then user preset \"" + r.userPreset + "\"" : juce::String()) << "\n";
    if (! r.midiNotes.empty())
        out << "midi      holding " << names (r.midiNotes, 16) << "\n";
    if (r.bandPath.isNotEmpty())
    {
        out << "band      " << r.bandPath << ", " << (r.bandChannels == 1 ? "mono" : "stereo") << " on the side chain\n";
        juce::StringArray heard;
        for (auto const& c : r.chords)
            if (heard.size() < 24)
                heard.add (c.name + " " + juce::String (c.from, 1) + "s");
        out << "chords    " << (r.chords.empty() ? juce::String ("none heard") : heard.joinIntoString (", "))
            << (r.chords.size() > 24 ? " ..." : "") << (r.keyFrom.isNotEmpty() ? ", key from the " + r.keyFrom : juce::String()) << "\n";
    }
    out << "render    " << juce::String (r.outputSeconds, 2) << " s of audio in " << juce::String (r.processSeconds, 3)
        << " s: real-time factor " << juce::String (r.realtimeFactor, 4);
    if (r.realtimeFactor > 0.0)
        out << " (" << juce::String (juce::roundToInt (1.0 / r.realtimeFactor)) << "x faster than real time)";
    out << "\n          block " << r.block << ", latency " << r.latencySamples << " samples ("
        << juce::String (1000.0 * r.latencySamples / r.rate, 2) << " ms)\n";

    if (! r.telemetry)
    {
        out << "lead      (no telemetry: " << r.telemetryError << ")\n";
        return;
    }
    // Held notes in time order, a bar between phrases (a rest of more than 0.15 s), those outside the
    // key in force starred.
    auto const line = [] (std::vector<HeldNote> const& hs, size_t most)
    {
        juce::String s;
        for (size_t i = 0; i < hs.size() && i < most; ++i)
        {
            if (i > 0)
                s << (hs[i].from - hs[i - 1].to > 0.15 ? " | " : " ");
            s << (hs[i].outsideKey ? "*" : "") << noteName (hs[i].note);
        }
        if (hs.size() > most)
            s << " ... (" << (int) (hs.size() - most) << " more)";
        return s;
    };

    juce::StringArray keys;
    for (auto const& k : r.keys)
        keys.add (keyName (k.root, k.minor, k.scale) + " " + juce::String (k.from, 1) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"))
                  + juce::String (k.to, 1) + " s"
                  + (k.lockedFrom >= 0.0 ? (k.lockedFrom > k.from ? " (locked from " + juce::String (k.lockedFrom, 1) + " s)" : " (locked)")
                                         : juce::String()));
    out << "key       " << (keys.isEmpty() ? juce::String ("none") : keys.joinIntoString (", ")) << "\n";
    out << "lead      " << r.leadHeld.size() << " held notes" << (r.leadHeld.empty() ? "" : ": ") << line (r.leadHeld, 48) << "\n";
    int held = 0, outside = 0, outsideInput = 0;
    for (size_t v = 0; v < 6; ++v)
    {
        auto const& vr = r.voices[v];
        out << (v == 0 ? "voices    " : "          ") << juce::String (tvr::singers[v].name).paddedRight (' ', 8)
            << "v" << (v + 1) << "  ";
        // Voices that are off print "off" and are left out of the totals below.
        if (! vr.on)
        {
            out << "off\n";
            continue;
        }
        held += (int) vr.held.size();
        outside += vr.outsideKey;
        outsideInput += vr.outsideInputKey;
        out << vr.held.size() << " held, " << vr.outsideKey << " outside the key" << (vr.held.empty() ? "" : ": ")
            << line (vr.held, 32) << "; level " << db (vr.levelDb) << ", peak " << db (vr.peakDb) << "\n";
    }
    out << "          * outside the key in force: " << outside << " of " << held << " held singer notes";
    if (r.inputKeyRoot >= 0)
        out << "; outside " << keyName (r.inputKeyRoot, r.inputKeyMinor) << ", the input's own key: " << outsideInput;
    out << "\n";
}

int run (Options const& o, std::ostream& out, std::ostream& err)
{
    // The modes are checked in this order, so --help wins over --info, and --info wins over
    // --list-presets, whatever the order on the command line.
    if (o.help)
    {
        out << usage();
        return 0;
    }
    if (o.info)
        return printInfo (o, out, err);
    if (o.listPresets)
        return listPresets (o, out, err);
    return render (o, out, err);
}
} // namespace tvr::render
