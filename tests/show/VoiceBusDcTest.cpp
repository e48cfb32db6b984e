// No offset on the voices: every factory show sings the demo phrase without DC at the output, and
// the DC blockers on the voice bus and in the rooms' feedback leave the voices' spectra alone.
#include "processor/TavrinProcessor.h"
#include "DemoPhrase.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512; // one chunk per block, so the bus after each block is that block's

struct Take
{
    std::vector<float> outL, outR, busL, busR;
};

void setParam (TavrinProcessor& p, juce::String const& ident, float value)
{
    auto* r = p.parameters().getParameter (ident);
    r->setValueNotifyingHost (r->convertTo0to1 (value));
}

enum class Blockers { on, off };
enum class Colour { asShown, linear };

// The demo phrase through one show, sung by the engine alone with the show's settings (the
// processor only reads them). With the blockers off, every DC blocker gets a corner of 0 Hz, which
// passes its input unchanged: the chain as it was without them. A linear rendering sets "Drive" to
// 0 and "Analogue Noise" off: the noise is random from run to run, and the drive is the one bus
// stage whose sound depends on the offset it is fed.
Take sing (int show, Blockers blockers, Colour colour)
{
    static auto const phrase = tvr::render::DemoPhrase::render (rate);
    TavrinProcessor p;
    p.loadPreset (show);
    if (colour == Colour::linear)
    {
        setParam (p, "drive", 0.0f);
        setParam (p, "noise", 0.0f);
    }
    tvr::EngineSettings settings;
    tvr::ParamHandles (p.parameters()).read (settings);
    tvr::EngineOptions options;
    options.dcBlockers = blockers == Blockers::on;
    tvr::HarmonyEngine engine;
    engine.prepare (rate, settings, options);

    // The phrase and one second of tail.
    auto const n = (size_t) phrase.getNumSamples() + (size_t) rate;
    Take t;
    for (auto* v : { &t.outL, &t.outR, &t.busL, &t.busR })
        v->assign (n, 0.0f);
    std::vector<float> in (block);
    for (size_t off = 0; off + block <= n; off += block)
    {
        for (int i = 0; i < block; ++i)
        {
            auto const k = off + (size_t) i;
            in[(size_t) i] = k < (size_t) phrase.getNumSamples() ? phrase.getSample (0, (int) k) : 0.0f;
        }
        float const* ins[2] { in.data(), in.data() };
        float* outs[2] { t.outL.data() + off, t.outR.data() + off };
        engine.process (ins, outs, 2, 2, block, settings);
        std::copy_n (engine.voiceBus (0), block, t.busL.data() + off);
        std::copy_n (engine.voiceBus (1), block, t.busR.data() + off);
    }
    return t;
}

double mean (std::vector<float> const& x)
{
    double s = 0;
    for (auto v : x)
        s += v;
    return s / (double) x.size();
}

// Power of both channels in sixth-octave bands from 40 Hz to 16 kHz: Welch averages of 32768-point
// Hann spectra with half overlap.
std::vector<double> bandPowers (std::vector<float> const& l, std::vector<float> const& r)
{
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> spectrum (size / 2, 0.0);
    std::vector<float> work (2 * size);
    for (auto const* x : { &l, &r })
        for (size_t start = 0; start + size <= x->size(); start += size / 2)
        {
            for (int i = 0; i < size; ++i)
                work[(size_t) i] = (*x)[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2 * M_PI * i / size));
            std::fill (work.begin() + size, work.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (work.data());
            for (int k = 0; k < size / 2; ++k)
                spectrum[(size_t) k] += (double) work[(size_t) k] * work[(size_t) k];
        }
    std::vector<double> bands;
    for (double lo = 40.0; lo < 16000.0; lo *= std::exp2 (1.0 / 6.0))
    {
        auto const hi = lo * std::exp2 (1.0 / 6.0);
        double sum = 0;
        for (auto k = (size_t) std::ceil (lo * size / rate); k < (size_t) std::ceil (hi * size / rate); ++k)
            sum += spectrum[k];
        bands.push_back (sum);
    }
    return bands;
}
} // namespace

TEST (VoiceBusDc, EveryShowSingsWithoutOffset)
{
    double worst = 0;
    for (int show = 0; show < tvr::numPresets; ++show)
    {
        auto const t = sing (show, Blockers::on, Colour::asShown);
        auto const dcL = mean (t.outL), dcR = mean (t.outR);
        EXPECT_LT (std::abs (dcL), 0.001) << "show " << show << " left";
        EXPECT_LT (std::abs (dcR), 0.001) << "show " << show << " right";
        worst = std::max ({ worst, std::abs (dcL), std::abs (dcR) });
    }
    std::printf ("largest |DC| over the 55 shows: %.5f\n", worst);
}

TEST (VoiceBusDc, BlockersLeaveTheVoicesSpectraAlone)
{
    // The voices' spectra with and without the blockers, in sixth-octave bands within 60 dB of the
    // loudest: at most 0.1 dB apart from 40 Hz up. What the blockers do to the voices depends on
    // the engine (a room's feedback loop or not), so the first show of every engine the factory
    // shows use is enough; all 55 took three minutes of a loaded machine.
    double worst = 0;
    std::array<bool, tvr::numEngines> seen {};
    for (int show = 0; show < tvr::numPresets; ++show)
    {
        auto const engine = tvr::presets[(size_t) show].engine;
        if (std::exchange (seen[(size_t) engine], true))
            continue;
        auto const with = sing (show, Blockers::on, Colour::linear);
        auto const without = sing (show, Blockers::off, Colour::linear);
        auto const a = bandPowers (with.busL, with.busR), b = bandPowers (without.busL, without.busR);
        auto const loudest = *std::max_element (b.begin(), b.end());
        double showWorst = 0;
        for (size_t k = 0; k < a.size(); ++k)
        {
            if (! (b[k] > loudest * 1e-6))
                continue;
            auto const db = 10 * std::log10 (a[k] / b[k]);
            showWorst = std::max (showWorst, std::abs (db));
            EXPECT_LT (std::abs (db), 0.1) << "show " << show << ", band from " << 40 * std::exp2 (k / 6.0) << " Hz";
        }
        worst = std::max (worst, showWorst);
        std::printf ("show %2d (engine %2d): voices' bands within %.3f dB\n", show, engine, showWorst);
    }
    std::printf ("largest band change: %.3f dB\n", worst);
}
