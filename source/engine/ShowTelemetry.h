#pragma once

#include "EngineTelemetry.h"
#include "KeyDetector.h"
#include "Soundcheck.h"

namespace tvr
{
// Stage 28 helpers: what the key detector and the soundcheck publish after every chunk.
// The key in force (key.root, key.minor), key.autoMode, showLevel, bpm and playing are the
// pipeline's own values and are stored by it.

// key.conf, key.locked, key.listened, key.pendingRoot/Minor, key.chroma and the listen object.
void publishKeyDetector (EngineTelemetry& t, dsp::KeyDetector const& kd) noexcept;

// The sc object and key.pendingBar (the bar being recorded, one-based).
void publishSoundcheck (EngineTelemetry& t, dsp::Soundcheck const& sc) noexcept;
} // namespace tvr
