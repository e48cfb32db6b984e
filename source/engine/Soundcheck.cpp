/*
 * Records the lead into a power-of-two ring holding at least 64 s and splits it into bars. Bars
 * follow the host's bar lines while it plays, or a free count at the host tempo while stopped.
 * Per-bar statistics sit in a 128-slot table indexed by bar number modulo 128. Once per chunk,
 * process works out the bar length and position, then either replays a chosen bar into the lead
 * buffer or records the chunk. addPitch adds intonation to the bar being recorded, evaluate picks
 * a bar per cue, and publish reports the state.
 */
#include "Soundcheck.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void Soundcheck::prepare (double sampleRate)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    // The smallest power of two of at least 64 s: 2,822,400 samples at 44.1 kHz gives 4,194,304,
    // and mask wraps positions into it.
    ringSize = 1;
    while (ringSize < (int) (64.0 * sr))
        ringSize <<= 1;
    mask = ringSize - 1;
    scRing.assign ((size_t) ringSize, 0.0f);
    reset();
}

void Soundcheck::reset() noexcept
{
    std::fill (scRing.begin(), scRing.end(), 0.0f);
    scWritePos = scRecorded = 0;
    bars.fill (BarStats {});
    curBar = -1;
    // A 2 s bar until process works out the real length.
    barLen = (int) (2.0 * sr);
    hostBarValid = false;
    hostBar = toNextBar = 0;
    loopActive = false;
    loopBar = -1;
    loopPos = 0;
    loopWasOn = false;
    looping = false;
}

bool Soundcheck::process (float* lead, int n, Transport const& t, bool loopOn, int cue) noexcept
{
    looping = false;

    auto const bpm = t.bpm > 0.0 ? t.bpm : 120.0;
    // Quarter notes per bar: 4/4 gives 4 and 6/8 gives 3; numerators and denominators under 2
    // count as 1.
    auto const q = (t.num < 2 ? 1 : t.num) * 4.0 / (t.den < 2 ? 1 : t.den);
    auto const spb = bpm < 30.0 ? 2.0 : 60.0 / std::min (bpm, 300.0);
    // At 4/4, 120 bpm and 44.1 kHz: 0.5 × 4 × 44100 = 88200 samples. The length is never under
    // 256.
    barLen = std::max (256, (int) std::lround (spb * q * sr));

    if (t.playing)
    {
        // The position is measured in bars. At ppq 5.0 in 4/4, y is 1.25, so hostBar is 1 and
        // toNextBar is 88200 × 0.75 = 66150.
        auto const y = t.ppq / q;
        auto const fy = std::floor (y);
        hostBar = (int) fy;
        toNextBar = (int) std::lround (barLen * (fy + 1.0 - y));
        hostBarValid = true;
    }
    else
    {
        hostBarValid = false;
    }

    // A new cue drops the current loop, so a bar is picked again with the new rating.
    if (cue != lastCue)
    {
        loopActive = false;
        lastCue = cue;
    }

    if (loopOn)
    {
        // Tried again every chunk until some bar qualifies.
        if (! loopActive)
        {
            loopBar = evaluate (cue);
            if (loopBar >= 0)
            {
                loopActive = true;
                loopPos = 0;
            }
        }
        // If the bar can no longer be replayed, the chunk falls through and is recorded, and
        // loopActive stays false so a bar is picked again next chunk.
        if (loopActive && replay (lead, n))
        {
            looping = true;
            loopWasOn = true;
            return true;
        }
    }
    else if (loopWasOn)
    {
        // Turning the loop off clears the choice, so the next switch-on evaluates afresh.
        loopActive = false;
    }

    // Only reached when nothing replayed; while looping the ring and the bar statistics stand
    // still.
    record (lead, n);
    loopWasOn = loopOn;
    return false;
}

bool Soundcheck::replay (float* lead, int n) noexcept
{
    auto const& e = entry (loopBar);
    // Uses the count frozen when the bar closed, or the running count if it is still open, and
    // never less than 256.
    auto const len = std::max (256, e.frozenCount > 0 ? e.frozenCount : e.count);
    // The ring has moved past the start of the bar: it can no longer be played whole.
    if (scWritePos - e.start > (int64_t) ringSize - len)
    {
        loopActive = false;
        return false;
    }

    // The end of the bar crossfades into its beginning over 6 ms.
    auto const fade = std::min ((int) (0.006 * sr), len / 4);
    for (int j = 0; j < n; ++j)
    {
        auto const r = len - loopPos;
        auto x = scRing[(size_t) ((e.start + loopPos) & mask)];
        // Over the last fade samples, r runs from fade down to 1 and blends in the bar's first
        // fade samples. The outgoing gain falls linearly while the incoming part advances from the
        // bar's start.
        if (r <= fade)
        {
            auto const g = (float) r / (float) fade;
            x = x * g + (1.0f - g) * scRing[(size_t) ((e.start + fade - r) & mask)];
        }
        lead[j] = x;
        if (++loopPos >= len)
            loopPos = fade;
    }
    return true;
}

void Soundcheck::record (float const* lead, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        int bar;
        // Samples before the next host bar line belong to hostBar; after it, bars follow every
        // barLen samples.
        if (hostBarValid)
            bar = i < toNextBar ? hostBar : hostBar + 1 + (i - toNextBar) / barLen;
        else
            bar = (int) ((scRecorded + i) / barLen);

        // Entering a new bar freezes the old one's length, then wipes its slot, overwriting the
        // bar from 128 bars earlier, and marks its ring start.
        if (bar != curBar)
        {
            if (curBar >= 0)
                entry (curBar).frozenCount = entry (curBar).count;
            curBar = bar;
            auto& e = entry (bar);
            e = BarStats {};
            e.bar = bar;
            e.start = scWritePos + i;
        }
        auto& e = entry (curBar);
        auto const x = lead[i];
        e.sumSq += (double) x * x;
        e.count += 1;
        scRing[(size_t) ((scWritePos + i) & mask)] = x;
    }
    scWritePos += n;
    scRecorded += n;
}

void Soundcheck::addPitch (float midi) noexcept
{
    // Ignored while looping, before the first bar, and for non-positive MIDI values.
    if (looping || curBar < 0 || midi <= 0.0f)
        return;
    auto& e = entry (curBar);
    // Cents from the nearest semitone, -50..+50: MIDI 60.3 adds +30.
    e.sumCents += (midi - std::round (midi)) * 100.0;
    e.centsCount += 1;
}

int Soundcheck::evaluate (int cue) const noexcept
{
    int best = -1;
    double bestScore = 0.0;
    for (auto const& e : bars)
    {
        // Skips empty slots, the bar still being recorded, bars under 90 % of the current bar
        // length, and bars the ring has begun to overwrite.
        if (e.bar < 0 || e.bar == curBar || e.count < 0.9 * barLen || scWritePos - e.start > (int64_t) ringSize - e.count)
            continue;
        auto const rms = std::sqrt (e.sumSq / std::max (e.count, 1));
        double score;
        switch (cue)
        {
            case loudest: score = rms; break;
            case flattest:
                if (e.centsCount < 9)
                    continue;
                // The score is the negated mean, so the flattest bar wins: a mean of -20 cents
                // scores 20 and beats +5, which scores -5.
                score = -e.sumCents / e.centsCount;
                break;
            case quietest:
                // Needs some level and at least 4 pitch readings, so silence cannot win the
                // quietest cue.
                if (! (rms > 0.003 && e.centsCount >= 4))
                    continue;
                score = -rms;
                break;
            default: continue;
        }
        // The first candidate is taken whatever its sign; after that only a strictly higher score
        // replaces it, so ties keep the earlier slot.
        if (best < 0 || score > bestScore)
        {
            best = e.bar;
            bestScore = score;
        }
    }
    return best;
}

void Soundcheck::publish (Telemetry& t) const noexcept
{
    // One-based; before the first bar curBar is -1, which gives 0.
    t.bar = curBar + 1;
    t.pendingBar = t.bar;
    t.looping = looping;
    t.loopBar = loopBar + 1;
    t.phase = 0.0f;
    if (loopActive)
    {
        auto const& e = entry (std::max (loopBar, 0));
        if (e.count > 0)
            t.phase = (float) loopPos / (float) e.count;
    }
    for (int c = 0; c < 3; ++c)
    {
        auto const b = evaluate (c);
        t.cues[(size_t) c] = b >= 0 ? b + 1 : -1;
    }
    // Once curBar reaches 31 the meters show the 32 bars ending at curBar; before that they span
    // bars -1..30.
    auto const b0 = std::max (curBar, 30) - 31;
    for (int j = 0; j < 32; ++j)
    {
        auto const& e = entry (b0 + j);
        // A slot counts only if it still holds that exact bar. The level is 4 × RMS capped at 1,
        // so an RMS of 0.25 or more fills the meter.
        t.levels[(size_t) j] = (e.bar == b0 + j && e.count > 0) ? (float) std::min (1.0, 4.0 * std::sqrt (e.sumSq / e.count)) : 0.0f;
    }
}
} // namespace tvr::dsp
