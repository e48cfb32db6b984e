#pragma once

namespace tvr::test
{
// What SoundFingerprintTest keeps of one render (see there).
inline constexpr int numProjections = 64, numBands = 7;

struct Fingerprint
{
    char const* name = "";
    double energy[2] {};                     // per output channel
    double band[2][numBands] {};             // octaves from 100 Hz
    double projection[2][numProjections] {}; // onto +-1 sequences
};
} // namespace tvr::test
