#pragma once

#include "EngineSettings.h"

namespace tvr
{
// Scale indices as the "Scale" choice orders them.
enum ScaleIndex { scaleMajor = 0, scaleMinor, scaleDorian, scaleMixolydian, scaleChromatic, numScales };

// The note itself when its pitch class is in the scale, else the semitone below when that is in
// the scale, else the semitone above, else the note unchanged (a lower neighbour wins a tie).
// root is a pitch class (any integer, taken modulo 12); scale is clamped to 0..4.
int snapToScale (int note, int root, int scale) noexcept;

// The key and scale the voices are bent into for one chunk.
struct KeyInForce
{
    int root = 0;   // 0 "C" .. 11 "B"
    int scale = 0;  // ScaleIndex
    bool isMinor() const noexcept { return scale == scaleMinor; }
};

// Chooses the key in force from the raw "Key Mode", "Key" and "Scale" values and the key
// detector's lock. In Auto with a locked key, the locked root wins and its mode replaces the
// scale unless "Scale" is Chromatic.
KeyInForce keyInForce (float keyModeRaw, float keyRaw, float scaleRaw,
                       bool keyLocked, int lockedRoot, bool lockedMinor) noexcept;

// What the harmony source needs to know about one voice in one chunk.
struct VoiceRequest
{
    bool midiChord = false;         // "Harmony Source" raw value > 0.5
    int interval = 0;               // the voice's interval parameter p (Showstopper-substituted)
    bool lit = false;               // Encore lights this voice
    bool forced = false;            // the Showstopper pulls this voice in
    float leadMidi = -1;            // held lead pitch, <= 0 when there is none
    KeyInForce key;                 // Key & Scale only
    int const* heldNotes = nullptr; // MIDI Chord only: ascending, no duplicates
    int numHeld = 0;
};

struct VoiceDecision
{
    bool on = false;
    float semitones = 0;            // relative to the rounded lead note (MIDI: to the exact lead)
};

// Decides whether voice k sings and at what interval. interval is the voice's interval in force
// and lastSemiParam its interval parameter at the previous chunk; both are kept between chunks by
// the caller and updated here.
VoiceDecision chooseInterval (int k, VoiceRequest const& request, float& interval, float& lastSemiParam) noexcept;

// The same with the six voices' interval memory kept inside, which carries a voice through
// unvoiced gaps.
class HarmonySource
{
public:
    static constexpr int numVoices = tvr::numVoices;
    using Request = VoiceRequest;
    using Decision = VoiceDecision;

    void reset() noexcept;

    // Voice k (0..5; out-of-range indices are clamped). Updates voiceInterval[k] and
    // lastSemiParam[k].
    Decision decide (int k, Request const& request) noexcept;

    // State kept between chunks.
    float voiceInterval[numVoices] {};
    float lastSemiParam[numVoices] {};
};
} // namespace tvr
