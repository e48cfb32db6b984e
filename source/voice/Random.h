#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace tvr::dsp
{
// The 48-bit linear congruential generator of java.util.Random (multiplier 0x5DEECE66D, increment
// 11), drawn the way JUCE's Random draws from it, so every seed gives the sequence the engines
// were tuned and measured with. Plain value state: copying a generator copies its position.
class Random
{
public:
    Random() { setSeedRandomly(); }
    explicit Random (int64_t seedValue) noexcept : seed (seedValue) {}

    void setSeed (int64_t newSeed) noexcept { seed = newSeed; }
    int64_t getSeed() const noexcept { return seed; }

    // A seed no other generator of this process has started from: the address, a process-wide
    // counter and the clock, folded in the way JUCE combines them.
    void setSeedRandomly() noexcept
    {
        static std::atomic<int64_t> globalSeed { 0 };
        combineSeed (globalSeed.load() ^ (int64_t) (intptr_t) this);
        combineSeed ((int64_t) std::chrono::steady_clock::now().time_since_epoch().count());
        combineSeed ((int64_t) std::chrono::system_clock::now().time_since_epoch().count());
        globalSeed ^= seed;
    }

    int nextInt() noexcept
    {
        seed = (int64_t) ((((uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return (int) (seed >> 16);
    }

    // 0 <= x < maxValue (maxValue > 0).
    int nextInt (int maxValue) noexcept { return (int) ((((unsigned int) nextInt()) * (uint64_t) maxValue) >> 32); }

    int64_t nextInt64() noexcept
    {
        auto const hi = (uint64_t) (unsigned int) nextInt();
        return (int64_t) ((hi << 32) | (uint64_t) (unsigned int) nextInt());
    }

    // 0 <= x < 1.
    float nextFloat() noexcept
    {
        auto const result = (float) (uint32_t) nextInt() / ((float) std::numeric_limits<uint32_t>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    double nextDouble() noexcept { return (uint32_t) nextInt() / ((double) std::numeric_limits<uint32_t>::max() + 1.0); }

private:
    void combineSeed (int64_t value) noexcept { seed ^= nextInt64() ^ value; }

    int64_t seed = 1;
};
} // namespace tvr::dsp
