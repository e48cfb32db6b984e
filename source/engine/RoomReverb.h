#pragma once

#include "Freeverb.h"

namespace tvr::dsp
{
// The "Air" room: Freeverb (JUCE's reverb, sample for sample) on the voice bus, re-set only when
// "Air" (plus Outro's 0.12) moves by more than 0.002, so automation does not rebuild its smoothing
// every chunk.
//
// Pipeline calls: prepare (sr) in prepareToPlay; process (voiceBusL, voiceBusR, n, air, encore)
// at stage 22, every chunk (at Air 0 it still runs, fully dry).
class RoomReverb
{
public:
    void prepare (double sampleRate);
    void process (float* busL, float* busR, int n, float airParam, int encore) noexcept;

    static Freeverb::Parameters settingsFor (float air) noexcept;

    Freeverb reverb;
    float lastAir = -1.0f;
};
} // namespace tvr::dsp
