// Side by side: the whole plug-in with six singers, on every engine, against the real-time pitch
// shifters users know (Rubber Band's R3 and R2 engines in real-time mode, SoundTouch's WSOLA),
// six of each on the same sung phrase at 48 kHz in 512-sample blocks. Every case is timed in CPU
// time of this thread, the cases interleaved round by round and the median of the rounds kept, so
// a machine that slows down part way through moves every case alike. Printed: percent of one core
// for six voices and for one, the cost of one more voice, the heard delay (Tavrin's from its
// engine table, the peers' measured from tone-burst onsets) and the ratios.
//
// Not a test: it asserts nothing. tavrin-peer-bench --help lists the options.
#include "processor/TavrinProcessor.h"
#include "engine/Chroma.h"
#include "engine/Crowd.h"
#include "engine/KeyDetector.h"
#include "engine/PitchTracker.h"
#include "engine/RoomReverb.h"
#include "engine/TapeTransport.h"
#include "DemoPhrase.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Rate and block size for every case. The default 20 s of input is 960,000 samples, exactly 1875
// blocks.
constexpr double rate = 48000.0;
constexpr int block = 512;
// The peers sing the same six intervals as preset 2 with its unison part moved a minor third
// down, since a shifter asked for no shift may take a short cut.
constexpr float peerIntervals[6] = { 12.0f, 7.0f, 4.0f, -3.0f, -5.0f, -12.0f };

// Counts the CPU time of the calling thread only, so waiting does not count and neither does work
// done on other threads. This is why the Rubber Band shifters are created with
// OptionThreadingNever.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One-minute load average, or -1 when getloadavg cannot report it. It is printed beside the
// figures and never enters them.
double loadAverage()
{
    double l[3] {};
    return getloadavg (l, 3) > 0 ? l[0] : -1.0;
}

//==============================================================================
// Something that sings `voices` voices from a mono lead: prepared outside the timing, then fed the
// whole input block by block.
struct Singer
{
    virtual ~Singer() = default;
    virtual void process (float const* lead, int n) = 0;
    // What it produced for the last block, left channel (for the delay measurement).
    virtual std::vector<float> const& lastOut() const = 0;
};

// Order matters here. The preset is loaded first, then the engine is overridden; a negative engine
// keeps the preset's own. Then the first `voices` singers are switched on and the rest off.
// prepareToPlay runs only after every setting is in place.
struct TavrinSinger final : Singer
{
    TavrinSinger (int engine, int voices, int preset)
    {
        p.loadPreset (preset);
        if (engine >= 0)
            set ("engine", (float) engine);
        for (int k = 0; k < tvr::numVoices; ++k)
            set (tvr::vid (k, "on"), k < voices ? 1.0f : 0.0f);
        p.prepareToPlay (rate, block);
        buffer.setSize (2, block);
        out.resize (block);
    }
    // Takes a plain value and converts it to the parameter's 0 to 1 range, so callers can pass
    // engine numbers and on/off as 1 and 0.
    void set (juce::String const& ident, float v)
    {
        auto* prm = p.parameters().getParameter (ident);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    }
    void process (float const* lead, int n) override
    {
        // With avoidReallocating set, the buffer keeps its storage while n is no larger than
        // before, so the timed loop does not allocate. The mono lead is then copied into both
        // channels.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy_n (lead, n, buffer.getWritePointer (c));
        p.processBlock (buffer, midi);
        // Only the left channel is kept for lastOut. dump reads both channels from buffer
        // directly, which is why p and buffer are public.
        out.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    std::vector<float> const& lastOut() const override { return out; }

    TavrinProcessor p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> out;
};

struct RubberBandSinger final : Singer
{
    RubberBandSinger (int voices, int channels, RubberBand::RubberBandStretcher::Options engineOptions)
        : numChannels (channels)
    {
        using S = RubberBand::RubberBandStretcher;
        for (int k = 0; k < voices; ++k)
        {
            auto s = std::make_unique<S> ((size_t) rate, (size_t) channels,
                                          S::OptionProcessRealTime | S::OptionThreadingNever | engineOptions);
            // Each voice shifts by peerIntervals[k % 6]. For example, 12 semitones gives a pitch
            // scale of 2^(12/12) = 2, and -3 gives 2^(-0.25) ≈ 0.841.
            s->setPitchScale (std::pow (2.0, peerIntervals[k % 6] / 12.0));
            // Tells each stretcher the largest block it will get; process is never called with
            // more.
            s->setMaxProcessSize (block);
            shifters.push_back (std::move (s));
        }
        // One scratch buffer per channel, 2048 frames long, matching the largest retrieve below.
        scratch.assign ((size_t) channels, std::vector<float> (4 * block));
        out.resize (block);
    }
    void process (float const* lead, int n) override
    {
        // Every input channel points at the same mono lead, so the stereo cases shift the lead
        // twice per voice.
        std::vector<float const*> ins ((size_t) numChannels, lead);
        std::vector<float*> outs;
        for (auto& c : scratch)
            outs.push_back (c.data());
        // out is zeroed first, so any sample the first shifter has not delivered in this block
        // reads as silence. The resize then makes out n long.
        std::fill (out.begin(), out.end(), 0.0f);
        out.resize ((size_t) n);
        for (auto& s : shifters)
        {
            s->process (ins.data(), (size_t) n, false);
            int done = 0;
            // Drains everything each stretcher has ready, at most 2048 frames at a time. Every
            // voice is drained, so every voice's cost is counted. Only the first voice's left
            // channel is copied into out, capped at n samples.
            for (int avail = s->available(); avail > 0; avail = s->available())
            {
                auto const got = (int) s->retrieve (outs.data(), (size_t) std::min (avail, 4 * block));
                if (got <= 0)
                    break;
                // Compares the addresses of the unique_ptr elements, which matches only for the
                // first shifter.
                if (&s == &shifters.front())
                    for (int i = 0; i < got && done + i < n; ++i)
                        out[(size_t) (done + i)] = scratch[0][(size_t) i];
                done += got;
            }
        }
    }
    std::vector<float> const& lastOut() const override { return out; }

    int numChannels;
    std::vector<std::unique_ptr<RubberBand::RubberBandStretcher>> shifters;
    std::vector<std::vector<float>> scratch;
    std::vector<float> out;
};

struct SoundTouchSinger final : Singer
{
    // One SoundTouch per voice at the same intervals as the Rubber Band case, given directly in
    // semitones.
    SoundTouchSinger (int voices, int channels) : numChannels (channels)
    {
        for (int k = 0; k < voices; ++k)
        {
            auto s = std::make_unique<soundtouch::SoundTouch>();
            s->setSampleRate ((unsigned) rate);
            s->setChannels ((unsigned) channels);
            s->setPitchSemiTones (peerIntervals[k % 6]);
            shifters.push_back (std::move (s));
        }
        // received holds 2048 frames of every channel, so the frame count asked for below always
        // fits.
        interleaved.resize ((size_t) (channels * block));
        received.resize ((size_t) (channels * 4 * block));
        out.resize (block);
    }
    void process (float const* lead, int n) override
    {
        // Interleaves the mono lead into every channel, frame by frame.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < numChannels; ++c)
                interleaved[(size_t) (i * numChannels + c)] = lead[i];
        std::fill (out.begin(), out.end(), 0.0f);
        out.resize ((size_t) n);
        for (auto& s : shifters)
        {
            s->putSamples (interleaved.data(), (unsigned) n);
            int done = 0;
            // Pulls frames until none are left. Counts are in frames, so channel 0 of frame i sits
            // at index i × numChannels.
            for (;;)
            {
                auto const got = (int) s->receiveSamples (received.data(), 4 * block);
                if (got <= 0)
                    break;
                if (&s == &shifters.front())
                    for (int i = 0; i < got && done + i < n; ++i)
                        out[(size_t) (done + i)] = received[(size_t) (i * numChannels)];
                done += got;
            }
        }
    }
    std::vector<float> const& lastOut() const override { return out; }

    int numChannels;
    std::vector<std::unique_ptr<soundtouch::SoundTouch>> shifters;
    std::vector<float> interleaved, received, out;
};

//==============================================================================
// One of the plug-in's fixed blocks on its own, fed the lead (and the lead as a stereo bus).
struct BlockSinger final : Singer
{
    // All five blocks are prepared whatever kind is. process then runs only the one kind selects:
    // 0 is the pitch tracker feeding key hops, 1 is chroma feeding key frames, 2 the crowd, 3 the
    // room, and 4 or more the tape.
    explicit BlockSinger (int which) : kind (which)
    {
        tracker.prepare (rate);
        chroma.prepare (rate);
        crowd.prepare (rate);
        crowd.reseed (4242);
        room.prepare (rate);
        tape.prepare (rate);
        l.resize (block);
        r.resize (block);
    }
    void process (float const* lead, int n) override
    {
        // l and r are refreshed from the lead every block. The crowd, room and tape process them
        // in place, while kinds 0 and 1 read the lead and leave l as it is.
        std::copy_n (lead, n, l.data());
        std::copy_n (lead, n, r.data());
        switch (kind)
        {
            case 0:
                // A key hop is made only on the samples where tracker.process returns true, using
                // the tracker's current voicing, confidence, level and pitch.
                for (int i = 0; i < n; ++i)
                    if (tracker.process (lead[i]))
                        key.hop (0.009f, tracker.voiced, tracker.confidence, tracker.rms, tracker.midi);
                break;
            case 1:
                chroma.process (lead, n, [this] (tvr::dsp::Chroma const& c)
                                { key.frame (c.fullChroma.data(), c.bassChroma.data(), c.frameRms, (float) c.hopSeconds()); });
                break;
            case 2: crowd.process (l.data(), r.data(), n, 18.0f, 2); break; // preset 2's crowd
            case 3: room.process (l.data(), r.data(), n, 0.3f, 2); break;   // preset 2's "Air"
            default: tape.process (l.data(), r.data(), n, 0.1f); break;     // preset 2's "Tape"
        }
    }
    std::vector<float> const& lastOut() const override { return l; }

    int kind;
    tvr::dsp::PitchTracker tracker;
    tvr::dsp::KeyDetector key;
    tvr::dsp::Chroma chroma;
    tvr::dsp::Crowd crowd;
    tvr::dsp::RoomReverb room;
    tvr::dsp::TapeTransport tape;
    std::vector<float> l, r;
};

using Factory = std::function<std::unique_ptr<Singer>()>;

// CPU seconds for the whole input, after half a second sung untimed to warm the caches.
double timeOnce (Factory const& make, std::vector<float> const& input)
{
    // The singer is built and warmed up outside the timing. For 20 s of input the warm-up is
    // min(960,000, 24,000) rounded down to whole blocks: 46 blocks, 23,552 samples. The timed pass
    // then restarts at sample 0 on the same instance and drops any partial block at the end.
    auto s = make();
    auto const warm = std::min ((int) input.size(), (int) (0.5 * rate)) / block * block;
    for (int o = 0; o < warm; o += block)
        s->process (input.data() + o, block);
    auto const t0 = threadSeconds();
    for (int o = 0; o + block <= (int) input.size(); o += block)
        s->process (input.data() + o, block);
    return threadSeconds() - t0;
}

// Heard delay in ms: silence, then a 220 Hz harmonic tone; the moment the output's power (2 ms
// one-pole) first reaches a quarter of its steady value, against the same moment on the input.
double measuredDelayMs (Factory const& make)
{
    // 0.6 s of silence (28,800 samples), 1.2 s of tone (57,600), then 1 s of silence: 134,400
    // samples in all. The last 256 samples do not fill a block and are never sung.
    auto const silence = (int) (0.6 * rate), tone = (int) (1.2 * rate);
    std::vector<float> in ((size_t) (silence + tone + rate), 0.0f);
    for (int i = 0; i < tone; ++i)
    {
        auto const ph = 2.0 * M_PI * 220.0 * i / rate;
        in[(size_t) (silence + i)] = (float) (0.3 * std::sin (ph) + 0.12 * std::sin (2 * ph) + 0.06 * std::sin (3 * ph));
    }
    auto s = make();
    std::vector<float> out;
    for (int o = 0; o + block <= (int) in.size(); o += block)
    {
        s->process (in.data() + o, block);
        auto const& y = s->lastOut();
        // Appends exactly one block per call, so out stays aligned sample for sample with in.
        out.insert (out.end(), y.begin(), y.begin() + block);
    }
    auto onset = [] (std::vector<float> const& x, int steadyFrom, int steadyTo)
    {
        // One-pole smoothing with a 2 ms time constant: at 48 kHz, k = 1 − e^(−1/96) ≈ 0.0104.
        auto const k = (float) (1.0 - std::exp (-1.0 / (0.002 * rate)));
        std::vector<float> p (x.size());
        float e = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
            p[i] = e += (x[i] * x[i] - e) * k;
        // The steady value is the mean smoothed power over the span. std::max keeps an empty span
        // from dividing by zero.
        double steady = 0.0;
        for (int i = steadyFrom; i < steadyTo; ++i)
            steady += p[(size_t) i];
        steady /= std::max (1, steadyTo - steadyFrom);
        // The onset is the first sample whose smoothed power reaches a quarter of the steady
        // value; -1 when none does.
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] >= 0.25 * steady)
                return (double) i;
        return -1.0;
    };
    // The steady span is the tone's last 0.4 s, samples 67,200 to 86,400, and the same span is
    // used for input and output.
    auto const from = silence + (int) (0.8 * rate), to = silence + tone;
    auto const a = onset (in, from, to), b = onset (out, from, to);
    // An output onset 480 samples after the input's gives 480 / 48000 × 1000 = 10 ms. If either
    // onset is missing, the result is -1.
    return a < 0 || b < 0 ? -1.0 : (b - a) / rate * 1000.0;
}

struct Case
{
    std::string name;
    Factory make;
    std::vector<double> seconds;
    // Sorts a copy of the rounds. Three rounds give the middle one, four give the mean of the
    // middle two, and none gives 0.
    double median() const
    {
        auto s = seconds;
        std::sort (s.begin(), s.end());
        return s.empty() ? 0.0 : (s.size() % 2 ? s[s.size() / 2] : 0.5 * (s[s.size() / 2 - 1] + s[s.size() / 2]));
    }
};

// Defaults: three rounds of 20 s each, every engine when engines stays empty, all three groups on,
// no profiling (-1) and no dump.
struct Options
{
    int rounds = 3;
    double seconds = 20.0;
    std::vector<int> engines;
    bool peers = true, blocks = true, tavrin = true;
    int profileEngine = -1;
    std::string dumpDir;
    std::vector<std::pair<std::string, float>> dumpSettings;
};

void usage()
{
    std::puts ("tavrin-peer-bench: Tavrin's whole plug-in with six singers against six real-time Rubber Band (R3, R2)\n"
               "and SoundTouch shifters on the sung demo phrase at 48 kHz, interleaved rounds, CPU time of one thread.\n"
               "  --rounds N        rounds of every case (default 3); the median is printed\n"
               "  --seconds S       seconds of input per case (the phrase repeated; default 20)\n"
               "  --engines a,b,..  Tavrin engines to run (default all 22)\n"
               "  --no-peers        leave the Rubber Band and SoundTouch cases out\n"
               "  --no-blocks       leave the single fixed blocks out\n"
               "  --only-peers      only the peers\n"
               "  --profile E       sing engine E with six singers over the input once and exit (for a profiler)\n"
               "  --dump DIR        write what every engine and two show-heavy presets sing (raw float, stereo\n"
               "                    interleaved) into DIR and exit, to compare two builds\n"
               "  --set ID=VALUE    with --dump: a parameter set on every case (repeatable)");
}

// Repeats channel 0 of the rendered demo phrase, wrapping with the modulo, until seconds × 48,000
// samples are filled.
std::vector<float> sungInput (double seconds)
{
    auto const phrase = tvr::render::DemoPhrase::render (rate);
    auto const len = (size_t) (seconds * rate);
    std::vector<float> x (len);
    auto const* p = phrase.getReadPointer (0);
    for (size_t i = 0; i < len; ++i)
        x[i] = p[i % (size_t) phrase.getNumSamples()];
    return x;
}

// Writes every engine's six singers (preset 2) and two show-heavy presets over the phrase.
int dump (std::string const& dir, std::vector<float> const& input, std::vector<std::pair<std::string, float>> const& settings)
{
    // Jobs with engine -1 keep the preset's own engine, because TavrinSinger overrides the engine
    // only when it is 0 or more.
    struct Job { std::string name; int engine; int preset; bool show = false; };
    std::vector<Job> jobs;
    for (int e = 0; e < tvr::numEngines; ++e)
        jobs.push_back ({ "engine" + std::to_string (e), e, 2 });
    jobs.push_back ({ "preset29", -1, 29 });
    jobs.push_back ({ "preset31", -1, 31 });
    jobs.push_back ({ "preset31show", -1, 31, true }); // the Showstopper's doubles and reverb too
    for (auto const& j : jobs)
    {
        TavrinSinger s (j.engine, 6, j.preset);
        s.set ("noise", 0.0f); // the choir's scatter and the hiss are seeded at random
        s.set ("show", j.show ? 1.0f : 0.0f);
        // A setting whose ID is not a parameter is skipped without any message.
        for (auto const& [ident, value] : settings)
            if (s.p.parameters().getParameter (ident) != nullptr)
                s.set (ident, value);
        std::vector<float> out;
        // The output is interleaved stereo, left then right for each sample, written as raw floats
        // in the machine's byte order to DIR/<name>.f32.
        for (int o = 0; o + block <= (int) input.size(); o += block)
        {
            s.process (input.data() + o, block);
            for (int i = 0; i < block; ++i)
                for (int c = 0; c < 2; ++c)
                    out.push_back (s.buffer.getSample (c, i));
        }
        std::ofstream f (dir + "/" + j.name + ".f32", std::ios::binary);
        f.write (reinterpret_cast<char const*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
        // A failed write stops the dump with status 1; files already written are left in place.
        if (! f)
        {
            std::fprintf (stderr, "tavrin-peer-bench: cannot write %s/%s.f32\n", dir.c_str(), j.name.c_str());
            return 1;
        }
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        std::string const a = argv[i];
        // Returns the option's value; a missing value ends the program with status 2.
        auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "tavrin-peer-bench: %s needs a value\n", a.c_str());
                std::exit (2);
            }
            return argv[++i];
        };
        // --rounds is at least 1, so text that atoi reads as 0 becomes one round. --seconds is
        // held between 1 and 600.
        if (a == "--rounds")
            o.rounds = std::max (1, std::atoi (next().c_str()));
        else if (a == "--seconds")
            o.seconds = std::clamp (std::atof (next().c_str()), 1.0, 600.0);
        else if (a == "--engines")
        {
            // Each listed engine is clamped into range. Duplicates are kept and run twice.
            auto list = juce::StringArray::fromTokens (juce::String (next()), ",", "");
            for (auto const& e : list)
                o.engines.push_back (std::clamp (e.getIntValue(), 0, tvr::numEngines - 1));
        }
        else if (a == "--no-peers")
            o.peers = false;
        else if (a == "--no-blocks")
            o.blocks = false;
        else if (a == "--only-peers")
            o.tavrin = o.blocks = false;
        else if (a == "--profile")
            o.profileEngine = std::clamp (std::atoi (next().c_str()), 0, tvr::numEngines - 1);
        else if (a == "--dump")
            o.dumpDir = next();
        else if (a == "--set")
        {
            auto const kv = juce::String (next());
            o.dumpSettings.emplace_back (kv.upToFirstOccurrenceOf ("=", false, false).toStdString(),
                                         kv.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else
        {
            // Any unknown option prints the usage. --help and -h exit with 0; anything else exits
            // with 2.
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (o.engines.empty())
        for (int e = 0; e < tvr::numEngines; ++e)
            o.engines.push_back (e);

    juce::ScopedJuceInitialiser_GUI juceRuntime; // the processor's timer needs a message manager
    auto const input = sungInput (o.seconds);

    // --dump wins over --profile, and both return before any case is built.
    if (! o.dumpDir.empty())
        return dump (o.dumpDir, input, o.dumpSettings);
    if (o.profileEngine >= 0)
    {
        auto const s = timeOnce ([&] { return std::make_unique<TavrinSinger> (o.profileEngine, 6, 2); }, input);
        // Percent of one core is CPU seconds over input seconds, so 0.5 s of CPU over 20 s prints
        // 2.5 %.
        std::printf ("engine %d, six singers: %.3f %% of a core\n", o.profileEngine, 100.0 * s / o.seconds);
        return 0;
    }

    using RB = RubberBand::RubberBandStretcher;
    auto const names = tvr::engineNames();
    std::vector<Case> cases;
    // Case names double as the keys into pct below, so the tables must rebuild exactly these
    // strings.
    if (o.tavrin)
        for (auto e : o.engines)
            for (int voices : { 6, 1 })
                cases.push_back ({ "tavrin " + std::to_string (e) + " " + std::to_string (voices),
                                   [e, voices] { return std::make_unique<TavrinSinger> (e, voices, 2); }, {} });
    if (o.blocks)
    {
        char const* blockNames[] = { "pitch tracker + key voice path", "chroma + key frames", "crowd (preset 2)", "room \"Air\" (preset 2)", "tape transport (preset 2)" };
        // The five indices match BlockSinger's kinds 0 to 4 and the order of blockNames.
        for (int b = 0; b < 5; ++b)
            cases.push_back ({ std::string ("block ") + blockNames[b], [b] { return std::make_unique<BlockSinger> (b); }, {} });
    }
    struct Peer { std::string name; std::function<std::unique_ptr<Singer> (int voices, int channels)> make; };
    std::vector<Peer> peers;
    if (o.peers)
    {
        peers.push_back ({ "Rubber Band R3", [] (int v, int c) { return std::make_unique<RubberBandSinger> (v, c, RB::OptionEngineFiner); } });
        peers.push_back ({ "Rubber Band R3 short window", [] (int v, int c) { return std::make_unique<RubberBandSinger> (v, c, RB::OptionEngineFiner | RB::OptionWindowShort); } });
        peers.push_back ({ "Rubber Band R2", [] (int v, int c) { return std::make_unique<RubberBandSinger> (v, c, RB::OptionEngineFaster); } });
        peers.push_back ({ "SoundTouch", [] (int v, int c) { return std::make_unique<SoundTouchSinger> (v, c); } });
        // Each peer runs three cases: six voices mono, one voice mono and six voices stereo.
        for (auto const& p : peers)
            for (auto [voices, channels] : { std::pair { 6, 1 }, std::pair { 1, 1 }, std::pair { 6, 2 } })
                cases.push_back ({ "peer " + p.name + " " + std::to_string (voices) + " " + std::to_string (channels),
                                   [make = p.make, voices, channels] { return make (voices, channels); }, {} });
    }

    auto const loadBefore = loadAverage();
    // Each round runs every case once, in the same order, so a slowdown part way through touches
    // all cases. timeOnce builds a fresh singer every time.
    for (int r = 0; r < o.rounds; ++r)
    {
        std::fprintf (stderr, "round %d of %d\n", r + 1, o.rounds);
        for (auto& c : cases)
            c.seconds.push_back (timeOnce (c.make, input));
    }
    auto const loadAfter = loadAverage();

    std::map<std::string, double> pct;
    for (auto const& c : cases)
        pct[c.name] = 100.0 * c.median() / o.seconds;

    std::printf ("Side by side at 48 kHz: %.0f s of the sung demo phrase in 512-sample blocks, CPU time of one thread,\n"
                 "median of %d interleaved rounds; load average %.2f before, %.2f after. %% = percent of one core.\n\n",
                 o.seconds, o.rounds, loadBefore, loadAfter);

    // Zero when the peers are off, which prints "-" in the ratio column.
    double soundTouchOne = pct.count ("peer SoundTouch 1 1") ? pct["peer SoundTouch 1 1"] : 0.0;
    std::vector<double> sixes, margins;
    if (o.tavrin)
    {
        std::printf ("%-32s %9s %9s %10s %8s %10s %10s\n", "Tavrin, whole plug-in (preset 2)", "six %", "one %", "+1 voice %", "fixed %", "delay ms", "+1 / ST 1");
        for (auto e : o.engines)
        {
            auto const six = pct["tavrin " + std::to_string (e) + " 6"], one = pct["tavrin " + std::to_string (e) + " 1"];
            // Six voices minus one is five more voices, hence the division by 5. Six at 3.0 % and
            // one at 1.0 % give 0.4 % per voice and a fixed part (one − marginal) of 0.6 %.
            auto const marginal = (six - one) / 5.0;
            sixes.push_back (six);
            margins.push_back (marginal);
            // The delay column comes from the engine table, not from measuredDelayMs.
            std::printf ("%2d %-29s %9.3f %9.3f %10.4f %8.3f %10.1f %10s\n", e, names[e].toRawUTF8(), six, one, marginal, one - marginal,
                         (double) tvr::engineRow (e).latencyMs,
                         soundTouchOne > 0.0 ? juce::String (marginal / soundTouchOne, 2).toRawUTF8() : "-");
        }
        auto sorted = sixes;
        std::sort (sorted.begin(), sorted.end());
        auto sortedM = margins;
        std::sort (sortedM.begin(), sortedM.end());
        // size / 2 picks the upper middle for an even count, for example index 11 of 22 engines.
        // Case::median averages the two middle values instead.
        std::printf ("%-32s %9.3f %9s %10.4f\n", "median over engines", sorted[sorted.size() / 2], "", sortedM[sortedM.size() / 2]);
        std::printf ("%-32s %9.3f %9s %10.4f\n\n", "worst engine", sorted.back(), "", sortedM.back());
    }
    if (o.blocks)
    {
        // The loop below keeps only cases whose names start with "block " and prints them with
        // that prefix removed.
        std::printf ("%-44s %9s\n", "Fixed blocks on their own", "%");
        for (auto const& c : cases)
            if (c.name.rfind ("block ", 0) == 0)
                std::printf ("%-44s %9.3f\n", c.name.substr (6).c_str(), pct[c.name]);
        std::printf ("\n");
    }
    if (o.peers)
    {
        double tavrinMedian = 0.0, tavrinWorst = 0.0;
        // sixes is empty when Tavrin's cases are off; the median then stays 0 and the ratios print
        // as "-".
        if (! sixes.empty())
        {
            auto sorted = sixes;
            std::sort (sorted.begin(), sorted.end());
            tavrinMedian = sorted[sorted.size() / 2];
            tavrinWorst = sorted.back();
        }
        std::printf ("%-30s %10s %10s %11s %10s %9s %13s %13s\n", "Peers, six voices", "mono %", "one %", "+1 voice %",
                     "stereo %", "delay ms", "mono/Tavrin", "stereo/Tav.");
        for (auto const& p : peers)
        {
            auto const six = pct["peer " + p.name + " 6 1"], one = pct["peer " + p.name + " 1 1"], st = pct["peer " + p.name + " 6 2"];
            // The delay is measured once per peer, after all rounds and outside the timing, with
            // one mono voice on a fresh instance.
            auto const delay = measuredDelayMs ([&] { return p.make (1, 1); });
            std::printf ("%-30s %10.3f %10.3f %11.4f %10.3f %9.1f %13s %13s\n", p.name.c_str(), six, one, (six - one) / 5.0, st, delay,
                         tavrinMedian > 0 ? juce::String (six / tavrinMedian, 2).toRawUTF8() : "-",
                         tavrinMedian > 0 ? juce::String (st / tavrinMedian, 2).toRawUTF8() : "-");
        }
        if (tavrinMedian > 0)
            std::printf ("(ratios against Tavrin's median engine, %.3f %%; its worst engine is %.3f %%)\n", tavrinMedian, tavrinWorst);
    }
    return 0;
}
