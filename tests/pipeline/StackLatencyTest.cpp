// The stack latency the page shows (telemetry latencyMs) against the delay at which the voices
// are heard behind the lead, measured from tone-burst onsets for every engine.
#include "processor/TavrinProcessor.h"
#include "OnsetEstimate.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>

namespace
{
void setParam (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

constexpr int numBursts = 8;
constexpr double firstOnset = 0.3, burstSecs = 0.45;
// 62.5 ms more than a whole second between onsets: the eight onsets meet Punch Card's 0.5 s
// cycle of grain delays at eight evenly spaced points, so the average is that of the cycle.
constexpr double burstPeriod = 1.0625;

// Bursts of a 220 Hz harmonic tone (a crude sung vowel) with 2 ms attacks, through the plug-in
// with all six singers on at +7 (chromatic scale, so nothing bends), humanize 0, no crowd, room,
// tape, drive or ducking, and "Zero Latency" on so that neither the lead nor the voices are
// delayed by the limiter. Renders once with the voices alone (Lead 0) and once with the lead
// alone (Mix 0). The heard delay is the mean over the bursts of the voices' onset minus the
// lead's; the spread is that of the single bursts.
struct Heard
{
    double meanMs = -1, minMs = 1e9, maxMs = -1e9;
    float publishedMs = -1;
};

Heard heardDelay (int engine, double rate, float humanize)
{
    auto const n = (size_t) ((firstOnset + numBursts * burstPeriod) * rate);
    std::vector<float> x (n, 0.0f);
    for (int b = 0; b < numBursts; ++b)
    {
        auto const start = (size_t) ((firstOnset + b * burstPeriod) * rate);
        for (size_t i = 0; i < (size_t) (burstSecs * rate); ++i)
        {
            auto const t = (double) i / rate;
            auto const env = std::min (1.0, t / 0.002) * std::min (1.0, (burstSecs - t) / 0.01);
            auto const w = 2 * M_PI * 220.0 * t;
            x[start + i] = (float) (0.25 * env * (std::sin (w) + 0.5 * std::sin (2 * w + 0.3) + 0.3 * std::sin (3 * w + 1.1)));
        }
    }

    auto render = [&] (float mix, float lead, std::vector<float>& outL, std::vector<float>& outR) -> float
    {
        TavrinProcessor p;
        setParam (p, "engine", (float) engine);
        for (int k = 0; k < tvr::numVoices; ++k)
        {
            setParam (p, tvr::vid (k, "on"), 1.0f);
            setParam (p, tvr::vid (k, "semi"), 7.0f);
            setParam (p, tvr::vid (k, "delay"), 0.0f);
            setParam (p, tvr::vid (k, "detune"), 0.0f);
        }
        for (auto const& [ident, v] : { std::pair { "encore", 2.0f }, { "ceiling", 1.0f }, { "scale", 4.0f }, { "keymode", 0.0f },
                                        { "humanize", humanize }, { "crowd", 6.0f }, { "air", 0.0f }, { "tape", 0.0f }, { "drive", 0.0f },
                                        { "duck", 0.0f }, { "sguard", 0.0f }, { "wear", 0.0f }, { "zerolat", 1.0f },
                                        { "mix", mix }, { "lead", lead } })
            setParam (p, ident, v);
        p.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer none;
        outL.assign (n, 0.0f);
        outR.assign (n, 0.0f);
        for (size_t off = 0; off < n; off += 512)
        {
            auto const len = (int) std::min<size_t> (512, n - off);
            b.setSize (2, len, false, false, true);
            for (int c = 0; c < 2; ++c)
                std::copy_n (x.data() + off, len, b.getWritePointer (c));
            p.processBlock (b, none);
            std::copy_n (b.getReadPointer (0), len, outL.data() + off);
            std::copy_n (b.getReadPointer (1), len, outR.data() + off);
        }
        return p.telemetry().latencyMs.load();
    };

    Heard h;
    std::vector<float> voiceL, voiceR, leadL, leadR;
    h.publishedMs = render (1.0f, 0.0f, voiceL, voiceR);
    render (0.0f, 1.0f, leadL, leadR);
    auto const voiceEnv = tvr::test::powerEnvelope (voiceL, voiceR, rate);
    auto const leadEnv = tvr::test::powerEnvelope (leadL, leadR, rate);

    double sum = 0;
    int counted = 0;
    for (int b = 0; b < numBursts; ++b)
    {
        auto const t0 = firstOnset + b * burstPeriod;
        auto at = [&] (double secs) { return (size_t) (secs * rate); };
        auto const lead = tvr::test::onsetSample (leadEnv, at (t0 - 0.01), at (t0 + 0.2), at (t0 + 0.4));
        auto const voice = tvr::test::onsetSample (voiceEnv, at (t0 - 0.01), at (t0 + 0.25), at (t0 + 0.45));
        EXPECT_GE (lead, 0) << "engine " << engine << " burst " << b << ": no clear lead onset";
        EXPECT_GE (voice, 0) << "engine " << engine << " burst " << b << ": no clear voice onset";
        if (lead < 0 || voice < 0)
            continue;
        auto const ms = (voice - lead) / rate * 1000.0;
        sum += ms;
        h.minMs = std::min (h.minMs, ms);
        h.maxMs = std::max (h.maxMs, ms);
        ++counted;
    }
    if (counted > 0)
        h.meanMs = sum / counted;
    return h;
}
} // namespace

TEST (StackLatency, PublishedFigureIsTheHeardDelay)
{
    // At humanize 0 the published figure is the engine's entry in the latency table; it must be
    // within 5 ms of the measured delay for every engine. (The table holds the mean of these
    // measurements at 44.1 and 48 kHz, which agree within 0.7 ms; 48 kHz alone keeps this short.)
    for (int e = 0; e < tvr::numEngines; ++e)
    {
        auto const h = heardDelay (e, 48000.0, 0.0f);
        std::printf ("engine %2d: heard %6.2f ms behind the lead (bursts %5.1f to %5.1f), published %5.1f ms\n", e, h.meanMs,
                     h.minMs, h.maxMs, h.publishedMs);
        EXPECT_NEAR (h.publishedMs, h.meanMs, 5.0) << "engine " << e;
    }
}

TEST (StackLatency, HumanizeAddsItsMeanLateness)
{
    // The timing walk makes each voice late by 0 to 16 ms x humanize, 8 ms x humanize on average,
    // which the published figure adds. (The engines that read the lead without the voice's delay,
    // Psola, frequency shifters and the spectral choir, do not take the walk; for them the
    // figure overstates by that term.)
    for (int e : { 7, 13 })
    {
        auto const still = heardDelay (e, 48000.0, 0.0f);
        auto const h = heardDelay (e, 48000.0, 0.5f);
        std::printf ("engine %2d at humanize 0.5: heard %6.2f ms (%+.2f), published %5.1f ms\n", e, h.meanMs, h.meanMs - still.meanMs,
                     h.publishedMs);
        EXPECT_FLOAT_EQ (h.publishedMs, still.publishedMs + 4.0f);
        EXPECT_NEAR (h.publishedMs, h.meanMs, 5.0) << "engine " << e;
    }
}
