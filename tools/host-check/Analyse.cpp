// tavrin-host-check: measures what Ardour exported in the host check (tools/host-check). Given the
// check's folder, it reads the sung takes Ardour recorded and the exports of the mono and the stereo
// track before ("-1") and after ("-2") the session was reopened, and checks for each track:
//   sounds     the export is not silent where the take plays;
//   pitches    the export carries pitches the take does not (energy in spectrum bins where the
//              take, note by note, is more than 40 dB below its strongest partial);
//   aligned    the lead in the export sits where the take was placed, to the sample: the plug-in's
//              reported latency was compensated;
//   kept       the export after reopening matches the one before: overall level within 0.5 dB and
//              the level of the new pitches (the harmonies) within 2 dB; the programme's own Mix
//              instead of the edited one would put the harmonies about 4 dB lower.
// Prints one table and exits 0 when every check passes, 1 when one fails, 2 when files are missing.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
constexpr double takeAt = 1.0; // seconds: where create.lua places the takes

std::optional<juce::AudioBuffer<float>> readWav (juce::File const& f, double& rate)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));
    if (r == nullptr)
        return std::nullopt;
    rate = r->sampleRate;
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

double rmsDb (float const* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    auto const rms = std::sqrt (s / std::max (1, n));
    return rms > 1e-9 ? 20.0 * std::log10 (rms) : -180.0;
}

// The first sample after at least 50 ms of near silence that rises above -40 dBFS.
int onsetOf (float const* x, int n)
{
    int quiet = 0;
    for (int i = 0; i < n; ++i)
    {
        if (std::abs (x[i]) > 0.01f && quiet > 2400)
            return i;
        quiet = std::abs (x[i]) < 0.001f ? quiet + 1 : 0;
    }
    return -1;
}

// Power spectrum of n samples from x (Hann window), 8192 points.
std::vector<double> spectrum (float const* x, int n)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> power (size / 2, 0.0);
    std::vector<float> frame ((size_t) size * 2);
    int frames = 0;
    for (int start = 0; start + size <= n; start += size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[start + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }
    return power;
}

// The share of the export's energy, within each sung note, that lies in bins where the take has
// nothing (40 dB or more under the take's strongest bin of that note).
double newPitchShare (float const* take, float const* out, int takeOnset, double rate)
{
    double fresh = 0.0, total = 0.0;
    for (int note = 0; note < 3; ++note)
    {
        auto const from = takeOnset + (int) ((note + 0.2) * rate);
        auto const n = (int) (0.7 * rate);
        auto const t = spectrum (take + from, n);
        auto const o = spectrum (out + from + (int) (takeAt * rate), n);
        auto const peak = *std::max_element (t.begin(), t.end());
        for (size_t k = 2; k < t.size(); ++k)
        {
            total += o[k];
            if (t[k] < peak * 1e-4)
                fresh += o[k];
        }
    }
    return total > 0.0 ? fresh / total : 0.0;
}

// The lag (output minus take, in samples) at which the output best matches the take over the
// take's onset (100 samples before it to 400 after, before any harmony has started), by least
// squared difference; the silence before the onset makes the answer unambiguous, which a
// correlation of a periodic tone is not. Searched over +-300 samples.
int lagOf (float const* take, int takeLength, float const* out, int outLength, int takeOnset, double rate)
{
    auto const at = (int) (takeAt * rate);
    auto const from = std::max (0, takeOnset - 100);
    auto const to = std::min (takeLength, takeOnset + 400);
    int best = 0;
    double bestError = 1e300;
    for (int lag = -300; lag <= 300; ++lag)
    {
        double error = 0.0;
        for (int i = from; i < to; ++i)
        {
            auto const j = at + i + lag;
            auto const y = j >= 0 && j < outLength ? (double) out[j] : 0.0;
            error += (take[i] - y) * (take[i] - y);
        }
        if (error < bestError)
            bestError = error, best = lag;
    }
    return best;
}

} // namespace

namespace
{
struct Row
{
    juce::String track, check, value;
    bool ok;
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tavrin-host-check FOLDER (the host check's folder)" << std::endl;
        return 2;
    }
    juce::File const dir (juce::String::fromUTF8 (argv[1]));
    auto const audiofiles = [&]
    {
        for (auto const& d : dir.getChildFile ("session").getChildFile ("interchange").findChildFiles (juce::File::findDirectories, false))
            return d.getChildFile ("audiofiles");
        return juce::File();
    }();

    std::vector<Row> rows;
    bool missing = false;
    for (auto const* track : { "mono", "stereo" })
    {
        juce::String const name (track);
        double rate = 0.0, r1 = 0.0, r2 = 0.0;
        auto const takeFile = audiofiles.getChildFile (name == "mono" ? "Take1_take-mono-1.wav" : "Take1_take-stereo-1%L.wav");
        auto const take = readWav (takeFile, rate);
        auto const first = readWav (dir.getChildFile (name + "-1.wav"), r1);
        auto const second = readWav (dir.getChildFile (name + "-2.wav"), r2);
        if (! take || ! first || ! second || r1 != rate || r2 != rate)
        {
            std::cerr << "tavrin-host-check: missing or mismatched files for the " << track << " track in "
                      << dir.getFullPathName() << std::endl;
            missing = true;
            continue;
        }
        auto const* t = take->getReadPointer (0);
        auto const takeOnset = onsetOf (t, take->getNumSamples());
        if (takeOnset < 0 || takeOnset + (int) (3.0 * rate) > take->getNumSamples())
        {
            std::cerr << "tavrin-host-check: the " << track << " take holds no whole sung phrase" << std::endl;
            missing = true;
            continue;
        }
        auto const phraseStart = (int) (takeAt * rate) + takeOnset;
        auto const phraseLength = (int) (3.0 * rate);

        struct Measure { double db, share; int lag; };
        auto const measure = [&] (juce::AudioBuffer<float> const& out)
        {
            Measure m;
            auto const* left = out.getReadPointer (0);
            auto const n = std::min (phraseLength, out.getNumSamples() - phraseStart);
            m.db = n > 0 ? rmsDb (left + phraseStart, n) : -180.0;
            m.share = newPitchShare (t, left, takeOnset, rate);
            m.lag = lagOf (t, take->getNumSamples(), left, out.getNumSamples(), takeOnset, rate);
            return m;
        };
        auto const a = measure (*first);
        auto const b = measure (*second);
        auto const takeDb = rmsDb (t + takeOnset, phraseLength);

        rows.push_back ({ name, "sounds", juce::String (a.db, 1) + " dBFS (take " + juce::String (takeDb, 1) + ")", a.db > takeDb - 20.0 });
        rows.push_back ({ name, "pitches", juce::String (100.0 * a.share, 1) + "% of the energy is new", a.share > 0.1 });
        rows.push_back ({ name, "aligned", "lead at " + juce::String (a.lag) + " samples from the take", a.lag == 0 });
        rows.push_back ({ name, "reopened", juce::String (b.db, 1) + " dBFS, " + juce::String (100.0 * b.share, 1) + "% new, lead at "
                                              + juce::String (b.lag), b.db > takeDb - 20.0 && b.share > 0.1 && b.lag == 0 });
        // Level of the new pitches alone, from the overall level and their share of the energy.
        auto const harmonyDb = [] (Measure const& m) { return m.db + 10.0 * std::log10 (std::max (1e-9, m.share)); };
        auto const harmonyChange = harmonyDb (b) - harmonyDb (a);
        rows.push_back ({ name, "kept", "level " + juce::String (b.db - a.db, 2) + " dB, harmonies "
                                          + juce::String (harmonyChange, 2) + " dB from the first export",
                          std::abs (b.db - a.db) < 0.5 && std::abs (harmonyChange) < 2.0 });
    }

    bool ok = ! missing;
    for (auto const& r : rows)
    {
        std::cout << (r.ok ? "  ok    " : "  FAIL  ") << r.track.paddedRight (' ', 8) << r.check.paddedRight (' ', 10) << r.value << "\n";
        ok = ok && r.ok;
    }
    return missing ? 2 : (ok ? 0 : 1);
}
