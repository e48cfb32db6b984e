#pragma once

#include <array>
#include <string>

namespace tvr::dsp
{
// A chord: root and bass as pitch classes (0 = C), quality as an index into the chord table below.
// root -1 means no chord.
struct Chord
{
    int root = -1;
    int quality = 0;
    int bass = -1;

    bool valid() const noexcept { return root >= 0; }
    bool operator== (Chord const& o) const noexcept { return root == o.root && quality == o.quality; }
};

// One kind of chord: its tones in semitones above the root, a short suffix for its name, and a
// small handicap so that, on equal evidence, the plainer chord wins (a triad over its seventh, a
// third over a suspension, a full triad over a bare fifth).
struct ChordKind
{
    std::array<int, 4> tones;
    int numTones;
    char const* suffix;
    char const* label;
    float handicap;
};

inline constexpr std::array<ChordKind, 7> chordKinds { {
    { { 0, 4, 7, 0 }, 3, "", "major", 0.0f },
    { { 0, 3, 7, 0 }, 3, "m", "minor", 0.0f },
    { { 0, 4, 7, 10 }, 4, "7", "dom7", 0.008f },
    { { 0, 3, 7, 10 }, 4, "m7", "min7", 0.008f },
    { { 0, 5, 7, 0 }, 3, "sus4", "sus4", 0.015f },
    { { 0, 2, 7, 0 }, 3, "sus2", "sus2", 0.015f },
    { { 0, 7, 0, 0 }, 2, "5", "power", 0.045f },
} };
inline constexpr int numChordKinds = (int) chordKinds.size();

// The chord's name: root (sharps, but Eb, Ab, Bb), the kind's suffix, "/bass" when the bass is
// another tone ("C", "F#m", "G7/B", "Dsus4", "A5"); empty for no chord. Not for the audio thread.
std::string chordName (Chord const& c);

// Whether a pitch class (any integer) is one of the chord's tones.
bool isChordTone (Chord const& c, int pitchClass) noexcept;

// The chord's tones as notes around a lead note: each pitch class of the chord at the note nearest
// the lead (within a tritone, the lower one on a tie), the lead's own pitch class an octave below
// it so no voice doubles the lead at unison. Writes them ascending into out (room for 4) and
// returns how many; 0 for no chord.
int chordNotesAround (Chord const& c, int leadNote, int* out) noexcept;

// Recognises the chord a band is playing from its chroma frames (Chroma's fullChroma and
// bassChroma, one frame per analysis hop): every frame scores each of the 12 x 7 chords of the
// table against the profile (cosine against the chord's template, a small bonus for the root in the
// bass, the kind's handicap), and the chord in force changes only on clear evidence, so a strum's
// decay or a passing note does not flip it: the new chord must beat the one in force by a margin
// for two frames in a row, or by a wide margin once (a fresh strum). Silence keeps the chord for
// a while (a pause between strums), then lets it go.
//
// Audio thread: prepare while audio is stopped; process once per chroma frame. Nothing allocates.
class ChordRecogniser
{
public:
    // hopSeconds: the time between frames.
    void prepare (double hopSeconds) noexcept; // also builds the shared chord templates, once
    void reset() noexcept;

    // One frame; returns true when the chord in force changed.
    bool process (float const* fullChroma, float const* bassChroma, float rms) noexcept;

    Chord chord() const noexcept { return current; }
    // The best-scoring chord of the last frame and its score (what the frame alone says).
    Chord frameBest() const noexcept { return best; }
    float frameScore() const noexcept { return bestScore; }

    // Scores one chord against a frame (higher is better; about 1 for a clean match).
    static float score (float const* fullChroma, float const* bassChroma, int root, int quality) noexcept;

    // parameters
    static constexpr float silenceRms = 0.0016f;  // the key detector's silence too
    static constexpr float minScore = 0.62f;       // below this a frame names no chord
    static constexpr float margin = 0.035f;        // a challenger must win by this, twice
    static constexpr float wideMargin = 0.16f;     // or by this, once
    static constexpr float releaseSeconds = 2.0f;  // silence after which the chord is let go
    static constexpr float holdFade = 0.8f;        // per frame, of the held profile

private:
    // coefficients
    double hop = 2048.0 / 44100.0;

    // state
    Chord current, best, challenger;
    float bestScore = 0.0f;
    int challengerFrames = 0;
    float silentSecs = 0.0f;
    std::array<float, 12> bassSmooth {};
    std::array<float, 12> held {};
};
} // namespace tvr::dsp
