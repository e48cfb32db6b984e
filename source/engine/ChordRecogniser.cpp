#include "ChordRecogniser.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
namespace
{
constexpr int pitchClassOf (int x) noexcept { return ((x % 12) + 12) % 12; }
} // namespace

std::string chordName (Chord const& c)
{
    static char const* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    if (! c.valid())
        return {};
    auto const root = pitchClassOf (c.root);
    std::string name = names[root];
    name += chordKinds[(size_t) std::clamp (c.quality, 0, numChordKinds - 1)].suffix;
    if (c.bass >= 0 && pitchClassOf (c.bass) != root)
        name += std::string ("/") + names[pitchClassOf (c.bass)];
    return name;
}

bool isChordTone (Chord const& c, int pitchClass) noexcept
{
    if (! c.valid())
        return false;
    auto const& kind = chordKinds[(size_t) std::clamp (c.quality, 0, numChordKinds - 1)];
    for (int t = 0; t < kind.numTones; ++t)
        if (pitchClassOf (c.root + kind.tones[(size_t) t]) == pitchClassOf (pitchClass))
            return true;
    return false;
}

int chordNotesAround (Chord const& c, int leadNote, int* out) noexcept
{
    if (! c.valid())
        return 0;
    auto const& kind = chordKinds[(size_t) std::clamp (c.quality, 0, numChordKinds - 1)];
    int n = 0;
    for (int t = 0; t < kind.numTones; ++t)
    {
        auto const pc = pitchClassOf (c.root + kind.tones[(size_t) t]);
        auto up = pitchClassOf (pc - leadNote); // semitones above the lead, 0..11
        auto note = up == 0 ? leadNote - 12 : (up <= 6 ? leadNote + up : leadNote + up - 12);
        if (up == 6)
            note = leadNote - 6; // a tritone either way: the lower one
        out[n++] = note;
    }
    std::sort (out, out + n);
    return n;
}

void ChordRecogniser::prepare (double hopSeconds) noexcept
{
    hop = hopSeconds > 0.0 ? hopSeconds : 2048.0 / 44100.0;
    reset();
}

void ChordRecogniser::reset() noexcept
{
    current = best = challenger = {};
    bestScore = 0.0f;
    challengerFrames = 0;
    silentSecs = 0.0f;
    bassSmooth.fill (0.0f);
}

// Cosine between the profile and the chord's tones, a bonus while the root is in the bass (the
// bass profile sums to 1, so at most 0.06) and the kind's handicap.
float ChordRecogniser::score (float const* full, float const* bass, int root, int quality) noexcept
{
    auto const& kind = chordKinds[(size_t) quality];
    float norm = 0.0f;
    for (int k = 0; k < 12; ++k)
        norm += full[k] * full[k];
    if (norm <= 1e-12f)
        return 0.0f;
    float dot = 0.0f;
    for (int t = 0; t < kind.numTones; ++t)
        dot += full[pitchClassOf (root + kind.tones[(size_t) t])];
    auto const cosine = dot / std::sqrt (norm * (float) kind.numTones);
    auto const bassBonus = bass != nullptr ? 0.06f * bass[root] : 0.0f;
    return cosine + bassBonus - kind.handicap;
}

bool ChordRecogniser::process (float const* full, float const* bass, float rms) noexcept
{
    if (rms < silenceRms)
    {
        silentSecs += (float) hop;
        challengerFrames = 0;
        best = {};
        bestScore = 0.0f;
        if (current.valid() && silentSecs > releaseSeconds)
        {
            current = {};
            return true;
        }
        return false;
    }
    silentSecs = 0.0f;

    // The frame's own verdict.
    best = {};
    bestScore = -1.0f;
    float currentScore = -1.0f;
    for (int q = 0; q < numChordKinds; ++q)
        for (int r = 0; r < 12; ++r)
        {
            auto const s = score (full, bass, r, q);
            if (s > bestScore)
            {
                bestScore = s;
                best.root = r;
                best.quality = q;
            }
            if (current.valid() && r == current.root && q == current.quality)
                currentScore = s;
        }

    // The bass: the chord tone the low register has favoured lately (inversions, slash chords).
    for (int k = 0; k < 12; ++k)
        bassSmooth[(size_t) k] += (bass[k] - bassSmooth[(size_t) k]) * 0.5f;
    auto const bassOf = [this] (Chord const& c)
    {
        int pick = c.root;
        float most = -1.0f;
        for (int k = 0; k < 12; ++k)
            if (isChordTone (c, k) && bassSmooth[(size_t) k] > most)
                most = bassSmooth[(size_t) k], pick = k;
        return pick;
    };
    best.bass = bassOf (best);

    auto changed = false;
    if (bestScore < minScore || best == current)
    {
        challengerFrames = 0;
    }
    else
    {
        auto const lead = bestScore - currentScore;
        challengerFrames = (best == challenger) ? challengerFrames + 1 : 1;
        challenger = best;
        if (! current.valid() || lead > wideMargin || (lead > margin && challengerFrames >= 2))
        {
            current = best;
            challengerFrames = 0;
            changed = true;
        }
    }
    if (current.valid())
        current.bass = bassOf (current);
    return changed;
}
} // namespace tvr::dsp
