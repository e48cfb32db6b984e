#include "ChordRecogniser.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
namespace
{
constexpr int pitchClassOf (int x) noexcept { return ((x % 12) + 12) % 12; }

// What a chord's chroma looks like: each tone at 1, plus what its 3rd and 5th harmonics leave
// after the chroma analyser's overtone removal (a fifth and a major third above the tone), which
// on bright strings is enough to pass for a seventh or a ninth. Harmonic-aware templates in the
// manner of Gomez's tonal descriptors, with smaller weights because most of the overtones are
// already taken out.
struct Templates
{
    std::array<std::array<std::array<float, 12>, 12>, numChordKinds> t {}; // kind, root, pitch class
    Templates()
    {
        constexpr float fifthLeak = 0.25f, thirdLeak = 0.1f;
        for (int q = 0; q < numChordKinds; ++q)
            for (int r = 0; r < 12; ++r)
            {
                auto& v = t[(size_t) q][(size_t) r];
                auto const& kind = chordKinds[(size_t) q];
                for (int k = 0; k < kind.numTones; ++k)
                {
                    auto const tone = r + kind.tones[(size_t) k];
                    v[(size_t) pitchClassOf (tone)] += 1.0f;
                    v[(size_t) pitchClassOf (tone + 7)] += fifthLeak;
                    v[(size_t) pitchClassOf (tone + 4)] += thirdLeak;
                }
                float norm = 0.0f;
                for (auto x : v)
                    norm += x * x;
                norm = std::sqrt (norm);
                for (auto& x : v)
                    x /= norm;
            }
    }
};

Templates const& templates()
{
    static Templates const made; // built before the audio thread first asks (prepare calls it)
    return made;
}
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
    templates();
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
    held.fill (0.0f);
}

// Cosine between the profile and the chord's template, a bonus while the root is in the bass (the
// bass profile sums to 1, so at most 0.08) and the kind's handicap.
float ChordRecogniser::score (float const* full, float const* bass, int root, int quality) noexcept
{
    auto const& tpl = templates().t[(size_t) quality][(size_t) pitchClassOf (root)];
    float norm = 0.0f, dot = 0.0f;
    for (int k = 0; k < 12; ++k)
    {
        norm += full[k] * full[k];
        dot += full[k] * tpl[(size_t) k];
    }
    if (norm <= 1e-12f)
        return 0.0f;
    auto const cosine = dot / std::sqrt (norm);
    auto const bassBonus = bass != nullptr ? 0.08f * bass[pitchClassOf (root)] : 0.0f;
    return cosine + bassBonus - chordKinds[(size_t) quality].handicap;
}

bool ChordRecogniser::process (float const* full, float const* bass, float rms) noexcept
{
    if (rms < silenceRms)
    {
        silentSecs += (float) hop;
        challengerFrames = 0;
        held.fill (0.0f);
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

    // The profile scored: each pitch class at the larger of this frame's value and its own recent
    // value fading by a fifth per frame, so a chord tone that has decayed under a fresh passing note
    // still counts for a few frames, while a real change takes over as the old tones fade.
    float peak = 0.0f;
    for (int k = 0; k < 12; ++k)
        peak = std::max (peak, full[k]);
    for (int k = 0; k < 12; ++k)
        held[(size_t) k] = std::max (peak > 0.0f ? full[k] / peak : 0.0f, held[(size_t) k] * holdFade);
    full = held.data();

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
