/*
 * Drives the voice-bus Freeverb room from the Air value plus the encore extra, clamped to 0..1.
 * Each new value maps to room size, wet, dry and width, and parameters are pushed only on a real
 * change.
 */
#include "RoomReverb.h"
#include "Encore.h"

#include <cmath>

namespace tvr::dsp
{
void RoomReverb::prepare (double sampleRate)
{
    reverb.reset();
    reverb.prepare (sampleRate > 0.0 ? sampleRate : 44100.0);
    // -1 lies outside 0..1, so the first process call after prepare always sets parameters.
    lastAir = -1.0f;
}

Freeverb::Parameters RoomReverb::settingsFor (float a) noexcept
{
    Freeverb::Parameters p;
    // At 0 the room is fully dry (wet 0, dry 1); at 1 it is room 0.42, wet 0.22, dry 0.92, width
    // 1.
    p.roomSize = 0.12f + 0.3f * a;
    p.damping = 0.72f;
    p.wetLevel = 0.22f * a;
    p.dryLevel = 1.0f - 0.08f * a;
    p.width = 0.5f + 0.5f * a;
    p.freezeMode = 0.0f;
    return p;
}

void RoomReverb::process (float* busL, float* busR, int n, float airParam, int encore) noexcept
{
    auto const a = std::clamp (airParam + Encore::airExtra (encore), 0.0f, 1.0f);
    if (std::abs (a - lastAir) > 0.002f)
    {
        lastAir = a;
        reverb.setParameters (settingsFor (a));
    }
    if (n > 0)
        reverb.process (busL, busR, n);
}
} // namespace tvr::dsp
