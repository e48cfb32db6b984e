/*
 * Runs the Showstopper: a show envelope, forced voices, octave doubles and a wet-only large
 * Freeverb. updateEnvelope sets showLevel once per chunk, and voice, addDoubles and processReverb
 * read it later in that chunk. The doubles' smoothed levels and the reverb's tail counter carry
 * across chunks. prepare sizes the send buffers to maxChunk (at least 1); processReverb handles no
 * more samples per call than that.
 */
#include "Showstopper.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void Showstopper::prepare (double sampleRate, int maxChunk)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    showSendL.assign ((size_t) std::max (1, maxChunk), 0.0f);
    showSendR.assign ((size_t) std::max (1, maxChunk), 0.0f);
    // One-pole coefficient for a 30 ms time constant: at 44.1 kHz, 1 - exp(-1/1323) ≈ 0.000756 per
    // sample.
    levelCoeff = (float) (1.0 - std::exp (-1.0 / (0.03 * sr)));
    reset();
}

void Showstopper::reset()
{
    showLevel = 0.0f;
    auto const srf = (float) sr;
    // Short windows for the octave up, longer for the octave down (its period is twice as long).
    octaveUpTap.setup (std::max (8.0f, 0.03f * srf), 0.08f, 91);
    octaveDownTap.setup (std::max (8.0f, 0.06f * srf), 0.08f, 92);
    // The shelf frequency is capped at 0.45 × rate so it stays below Nyquist; at 44.1 kHz it is
    // 2500 Hz.
    octaveUpShelf.set (sr, Biquad::highShelf, std::min (0.45f * srf, 2500.0f), 0.7f, -6.0f);
    octaveDownShelf.set (sr, Biquad::lowShelf, 250.0f, 0.7f, -3.0f);
    octaveUpShelf.reset();
    octaveDownShelf.reset();

    // The reverb is fully wet with no dry path, so its output is only the tail that processReverb
    // adds back onto the bus.
    showReverb.reset();
    showReverb.prepare (sr);
    Freeverb::Parameters p;
    p.roomSize = 0.88f;
    p.damping = 0.35f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    showReverb.setParameters (p);
}

void Showstopper::updateEnvelope (bool showOn, int n, double hostBpm, int timeSigNum, int timeSigDen) noexcept
{
    if (showOn)
    {
        // The step scales with n, so the 50 ms rise does not depend on chunk size: n 512 at 44.1
        // kHz closes 1 - exp(-512/2205) ≈ 21 % of the remaining distance.
        showLevel += (float) (1.0 - std::exp (-n / (0.05 * sr))) * (1.0f - showLevel);
        return;
    }
    // Linear fall over one bar at the host tempo.
    auto const spb = hostBpm < 30.0 ? 2.0 : 60.0 / std::min (hostBpm, 300.0);
    auto const den = timeSigDen < 2 ? 1 : timeSigDen;
    // At 4/4, 120 bpm and 44.1 kHz this gives 88200 samples, so a full level reaches 0 after about
    // 172 chunks of 512. A zero numerator gives 0, which is raised to 1 and drops the level at
    // once.
    auto barSamples = (int) (sr * timeSigNum * spb * 4.0 / den);
    if (barSamples < 2)
        barSamples = 1;
    showLevel = std::max (0.0f, showLevel - (float) n / (float) barSamples);
}

Showstopper::VoiceChoice Showstopper::voice (int k, bool lit, bool switchedOn, int intervalParam) const noexcept
{
    VoiceChoice c { false, intervalParam };
    // A voice is forced only while the show is above 0.01 and the voice is not lit. Its interval
    // is replaced from fullStack only when it is not switched on and has no interval of its own; k
    // is clamped to 0..5.
    if (showLevel > 0.01f && ! lit)
    {
        c.forced = true;
        if (! switchedOn && intervalParam == 0)
            c.interval = fullStack[(size_t) std::clamp (k, 0, 5)];
    }
    return c;
}

void Showstopper::addDoubles (History const& lead, int64_t blockStart, int ceiling, int encore, float* busL,
                              float* busR, int n) noexcept
{
    auto const down = 0.5f * showLevel;
    // A fixed 0.35 octave-up double while the 8VA ceiling is on from the third chorus; otherwise
    // the up level follows the show.
    auto const up8 = (ceiling == Encore::ceiling8va && Encore::clampStage (encore) >= Encore::chorus3) ? 0.35f : 0.0f;
    auto const up = std::max (0.5f * showLevel, up8);
    // The loop is skipped only when both targets and both current levels are negligible, so the
    // doubles glide out after the show ends instead of cutting off.
    if (n < 1 || ! (up > 0.001f || down > 0.001f || octaveUpLevel > 0.001f || octaveDownLevel > 0.001f))
        return;

    // 4 ms in samples (176.4 at 44.1 kHz), passed to each tap.
    auto const extra = 0.004f * (float) sr;
    for (int j = 0; j < n; ++j)
    {
        // Levels are smoothed per sample toward the targets with the 30 ms coefficient.
        octaveUpLevel += (up - octaveUpLevel) * levelCoeff;
        octaveDownLevel += (down - octaveDownLevel) * levelCoeff;
        // The taps read the lead history at absolute sample positions, blockStart + j.
        auto const pos = (double) (blockStart + j);
        auto const u = octaveUpShelf.process (octaveUpTap.process (lead, pos, 2.0f, extra));
        auto const d = octaveDownShelf.process (octaveDownTap.process (lead, pos, 0.5f, extra));
        // The same mono sum goes to both sides, scaled by 0.707.
        auto const s = (u * octaveUpLevel + d * octaveDownLevel) * 0.707f;
        busL[j] += s;
        busR[j] += s;
    }
}

void Showstopper::processReverb (float* busL, float* busR, int n) noexcept
{
    // Any show level above 0.0005 rearms the tail to 6 s of samples; the reverb keeps running
    // until that many samples have passed after the level falls under it.
    if (showLevel > 0.0005f)
        showTail = (int) (6.0 * sr);
    if (showTail <= 0 || n < 1)
        return;
    // The countdown uses the full n before n is clamped to the send buffers' size.
    showTail -= n;
    n = std::min (n, (int) showSendL.size());
    for (int j = 0; j < n; ++j)
    {
        // The send follows showLevel, so once the show is over only the tail already in the reverb
        // is heard.
        showSendL[(size_t) j] = busL[j] * showLevel * 0.6f;
        showSendR[(size_t) j] = busR[j] * showLevel * 0.6f;
    }
    showReverb.process (showSendL.data(), showSendR.data(), n);
    for (int j = 0; j < n; ++j)
    {
        busL[j] += showSendL[(size_t) j];
        busR[j] += showSendR[(size_t) j];
    }
}
} // namespace tvr::dsp
