#pragma once

namespace tvr::bench
{
// The band sweep (chords, key from the band, voices on chord tones over 24 keys) takes minutes, so
// it is registered only on request (tavrin-bench --band-sweep).
void registerBandSweep();
} // namespace tvr::bench
