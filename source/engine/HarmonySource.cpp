#include "HarmonySource.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tvr
{
namespace
{
    // In-scale flags by semitones above the root.
    constexpr bool masks[numScales][12] = {
        { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 }, // Major
        { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 }, // Minor
        { 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0 }, // Dorian
        { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0 }, // Mixolydian
        { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, // Chromatic
    };

    constexpr int pitchClass (int x) noexcept { return ((x % 12) + 12) % 12; }
} // namespace

int snapToScale (int note, int root, int scale) noexcept
{
    auto const& row = masks[std::clamp (scale, 0, numScales - 1)];
    auto const inScale = [&] (int n) { return row[pitchClass (n - root)]; };

    if (inScale (note))
        return note;
    if (inScale (note - 1))
        return note - 1;
    if (inScale (note + 1))
        return note + 1;
    return note;
}

KeyInForce keyInForce (float keyModeRaw, float keyRaw, float scaleRaw,
                       bool keyLocked, int lockedRoot, bool lockedMinor) noexcept
{
    KeyInForce k;
    k.root = pitchClass ((int) keyRaw);
    k.scale = std::clamp ((int) scaleRaw, 0, numScales - 1);

    if (keyModeRaw > 0.5f && keyLocked)
    {
        k.root = pitchClass (lockedRoot);
        if (k.scale != scaleChromatic)
            k.scale = lockedMinor ? scaleMinor : scaleMajor;
    }
    return k;
}

void HarmonySource::reset() noexcept
{
    std::fill (std::begin (voiceInterval), std::end (voiceInterval), 0.0f);
    std::fill (std::begin (lastSemiParam), std::end (lastSemiParam), 0.0f);
}

VoiceDecision chooseInterval (int k, VoiceRequest const& r, float& interval, float& lastSemiParam) noexcept
{
    auto const P = (float) r.interval;
    auto const L = r.leadMidi;
    VoiceDecision d;

    if (r.midiChord)
    {
        // One held note per voice, lowest note to the first voice; the interval lands the voice
        // on the exact pitch of its note.
        auto const numHeld = r.heldNotes != nullptr ? std::max (0, r.numHeld) : 0;
        if (k >= 0 && k < numHeld)
        {
            d.on = true;
            if (L > 0)
                interval = (float) r.heldNotes[k] - L;
        }
        else
        {
            d.on = r.forced;
        }
    }
    else
    {
        d.on = r.lit || r.forced;
        auto const q = std::clamp (r.key.scale, 0, numScales - 1);

        if (q == scaleChromatic || r.interval % 12 == 0)
        {
            // Chromatic passes everything; unison and whole octaves are never bent.
            interval = P;
        }
        else if (! (L > 0))
        {
            // No lead pitch to snap against: hold the last interval unless the user moved it.
            if (P != lastSemiParam)
                interval = P;
        }
        else
        {
            auto const l = (int) std::lround (L);
            interval = (float) (snapToScale (l + r.interval, r.key.root, q) - l);
        }
    }

    lastSemiParam = P;
    d.semitones = interval;
    return d;
}

HarmonySource::Decision HarmonySource::decide (int k, Request const& r) noexcept
{
    k = std::clamp (k, 0, numVoices - 1);
    return chooseInterval (k, r, voiceInterval[k], lastSemiParam[k]);
}
} // namespace tvr
