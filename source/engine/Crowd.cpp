#include "Crowd.h"
#include "Encore.h"
#include "OnePole.h"

#include <cmath>

namespace tvr::dsp
{
void Crowd::prepare (double sampleRate)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    historyL.prepare (std::max (64, (int) (0.2 * sr)));
    historyR.prepare (std::max (64, (int) (0.2 * sr)));
    lowPassCoeff = onePoleCoeff (sr, 7000.0);
    reset();
}

void Crowd::reset() noexcept
{
    historyL.reset();
    historyR.reset();
    lowL = lowR = 0.0f;
}

void Crowd::reseed (int seed) noexcept
{
    juce::Random r (seed);
    auto const pi = juce::MathConstants<float>::pi;
    for (int i = 0; i < maxMembers; ++i)
    {
        auto& m = members[(size_t) i];
        m.baseDelayMs = 11.0f + 2.6f * (float) i + 4.0f * r.nextFloat();
        m.rateHz = 0.03f + 0.22f * r.nextFloat();
        m.phase = r.nextFloat();
        m.depthMs = 3.0f + 9.0f * r.nextFloat();
        // Members alternate sides, each 0.55..1 of the way towards its side.
        auto g = 0.55f + 0.45f * r.nextFloat();
        if (i % 2 == 0)
            g = -g;
        m.left = g < 0.0f;
        auto const theta = (g + 1.0f) * pi / 4.0f;
        m.gainL = std::cos (theta);
        m.gainR = std::sin (theta);
    }
}

Crowd::Size Crowd::size (float crowdParam, int encore) noexcept
{
    Size s;
    s.t = std::clamp (crowdParam - 6.0f + Encore::crowdExtra (encore), 0.0f, (float) maxMembers);
    s.count = std::min (maxMembers, (int) std::ceil (s.t - 0.0001f));
    s.count = std::max (0, s.count);
    s.lastGain = std::clamp (s.t - (float) (s.count - 1), 0.0f, 1.0f);
    s.outputGain = 0.7f / std::pow (std::max (s.t, 1.0f), 0.28f);
    return s;
}

void Crowd::process (float* busL, float* busR, int n, float crowdParam, int encore) noexcept
{
    auto const s = size (crowdParam, encore);
    auto const msToSamples = (float) (0.001 * sr);
    auto const invSr = (float) (1.0 / sr);

    for (int j = 0; j < n; ++j)
    {
        historyL.push (busL[j]);
        historyR.push (busR[j]);
        if (s.count < 1)
            continue;

        float sumL = 0.0f, sumR = 0.0f;
        auto const newest = (double) (historyL.writePos - 1);
        for (int i = 0; i < s.count; ++i)
        {
            auto& m = members[(size_t) i];
            m.phase += m.rateHz * invSr;
            if (m.phase >= 1.0f)
                m.phase -= 1.0f;
            // Triangle wander between base - depth and base + depth.
            auto const delayMs = m.baseDelayMs + m.depthMs * (4.0f * std::abs (m.phase - 0.5f) - 1.0f);
            auto const& h = m.left ? historyL : historyR;
            auto x = readLinear (h, newest - delayMs * msToSamples);
            if (i == s.count - 1)
                x *= s.lastGain;
            sumL += x * m.gainL;
            sumR += x * m.gainR;
        }
        lowL += (sumL - lowL) * lowPassCoeff;
        lowR += (sumR - lowR) * lowPassCoeff;
        busL[j] += s.outputGain * lowL;
        busR[j] += s.outputGain * lowR;
    }
}
} // namespace tvr::dsp
