#pragma once

#include <array>
#include <atomic>

namespace tvr
{
// Values the audio thread publishes after every chunk for the editor and the command-line tools.
// Every member is an atomic stored one at a time, so a reader may see two consecutive chunks mixed.
struct EngineTelemetry
{
    template <typename T>
    using A = std::atomic<T>;

    // Bumped whenever the record's layout changes; tools that read it from a loaded bundle check it.
    static constexpr int layoutVersion = 2;
    A<int> version { layoutVersion };

    std::array<A<float>, 6> voiceMeter {};
    std::array<A<int>, 6> voiceNote {};
    std::array<A<bool>, 6> voiceActive {};
    std::array<A<bool>, 6> voiceGliding {};
    A<float> leadMeter { 0.0f };
    A<float> leadMidiOut { -1.0f };
    A<float> showLevel { 0.0f };
    A<float> limiterReductionDb { 0.0f };
    A<float> duckDepth { 0.0f };
    A<float> sibilance { 0.0f };
    A<float> inGainDb { 0.0f };
    A<float> latencyMs { 0.0f };
    A<float> bpm { 120.0f };
    A<bool> playing { false };

    // Key detector ("key" and "listen" objects of the tick).
    struct Key
    {
        A<int> root { 3 };
        A<bool> minor { false };
        A<float> conf { 0.0f };
        A<bool> autoMode { true };
        A<bool> locked { false };
        A<float> listened { 0.0f };
        A<int> pendingRoot { -1 };
        A<bool> pendingMinor { false };
        A<int> pendingBar { 0 };
        std::array<A<float>, 12> chroma {};
    } key;

    struct Listen
    {
        A<bool> on { false };
        A<bool> ready { false };
        A<float> progress { 0.0f };
        A<float> heard { 0.0f };
        A<int> root { 0 };
        A<bool> minor { false };
        A<float> conf { 0.0f };
        A<int> altRoot { 0 };
        A<bool> altMinor { false };
        A<float> secs { 0.0f };
        A<float> limit { 0.0f };
        A<bool> failed { false };
    } listen;

    // Soundcheck recorder ("sc" object of the tick).
    struct Soundcheck
    {
        A<int> bar { 0 };
        A<bool> looping { false };
        A<int> loopBar { -1 };
        A<float> phase { 0.0f };
        std::array<A<int>, 3> cues {};
        std::array<A<float>, 32> levels {};
    } sc;

    // The band on the side-chain input ("band" object of the tick) and where the locked key came
    // from (KeyFrom).
    enum KeyFrom { keyFromNone = 0, keyFromVoice, keyFromInput, keyFromBand };
    struct Band
    {
        A<bool> connected { false };
        A<bool> playing { false };  // carries signal: the key detector's instrument path listens to it
        A<float> level { 0.0f };
        A<int> chordRoot { -1 };    // -1: no chord
        A<int> chordQuality { 0 };  // index into dsp::chordKinds
        A<int> chordBass { -1 };
        A<int> keyFrom { keyFromNone };
    } band;

    EngineTelemetry()
    {
        for (auto& n : voiceNote)
            n.store (-1);
        for (auto& c : sc.cues)
            c.store (-1);
    }

    template <typename T, typename V>
    static void put (A<T>& member, V value) noexcept
    {
        member.exchange ((T) value);
    }
};
} // namespace tvr
