// The per-engine settings of a harmony voice: which shifter, its windows and seeds, the three
// colour filters, drive, hold, quantiser, wobble and the room or comb taps.
#include "voice/HarmonyVoice.h"

#include <algorithm>
#include <cmath>

namespace tvr
{
using dsp::Biquad;

// Designs a filter at the voice's stored sampleRate.
void HarmonyVoice::design (Biquad& f, int type, float freq, float q, float gainDb)
{
    f.set (sampleRate, type, freq, q, gainDb);
}

// The window in samples is ms × rate / 1000, at least 8: 80 ms at 48 kHz gives 3840 samples.
void HarmonyVoice::tapWindow (dsp::DualTap& tap, float ms, float jitterAmount, juce::int64 seed) noexcept
{
    tap.setup (std::max (8.0f, ms * 0.001f * (float) sampleRate), jitterAmount, seed);
}

// The splice window is at least 16 samples and the fade at least 4. The fade is truncated: 0.3 ms
// at 48 kHz gives 14 samples, and 0.2 ms at 44.1 kHz gives 8.
void HarmonyVoice::spliceWindow (float ms, float fadeMs) noexcept
{
    auto const sr = (float) sampleRate;
    splicer.setup (std::max (16.0f, ms * 0.001f * sr), std::max (4, (int) (fadeMs * 0.001f * sr)));
}

// Puts the voice into engine e. Every per-engine setting first returns to a neutral value, so
// nothing from the previous engine's case survives. The switch then sets only what e uses.
// Shifters that e does not touch keep their state.
void HarmonyVoice::setEngine (Engine e)
{
    engine = e;

    // All three tone filters become pass-through with cleared history, so an engine that designs
    // fewer than three leaves the rest flat.
    for (auto* f : { &toneA, &toneB, &toneC })
    {
        f->setIdentity();
        f->reset();
    }
    // These are the values kept by any engine whose case leaves them alone: a hold factor of 1, no
    // drive or wobble, full humanize scale, no comb, and zeroed taps and feedback.
    crushLevels = 0;
    holdFactor = 1;
    holdCounter = 0;
    drive = 0.0f;
    wobbleCents = 0.0f;
    humanizeScale = 1.0f;
    combOn = driveAsym = false;
    stepPhase = 0.0f;
    tapDelay.fill (0.0f);
    tapGain.fill (0.0f);
    feedback = 0.0f;

    // The seed differs per voice and per engine. Voice 2 on engine 3 gives 7919·2 + 104729·3 =
    // 15838 + 314187 = 330025.
    auto const s = (juce::int64) 7919 * voiceIndex + (juce::int64) 104729 * (juce::int64) e;
    auto const sr = (float) sampleRate;
    // The hold length is the rate over the divisor, rounded, and at least 1: 48000 / 16000 = 3 and
    // 44100 / 11025 = 4.
    auto const holdFor = [&] (float divisor) { return std::max (1, (int) std::lround (sr / divisor)); };
    // Copies a room's four taps, turning ms into samples and scaling each gain.
    auto const taps = [&] (Room const& r, float gainScale)
    {
        for (size_t k = 0; k < 4; ++k)
        {
            tapDelay[k] = r.tapMs[k] * 0.001f * sr;
            tapGain[k] = r.tapGain[k] * gainScale;
        }
    };
    // Cloud engines prepare the grain cloud and reseed its generator from s, so its random stream
    // is tied to this voice and engine.
    auto const cloudReset = [&]
    {
        cloud.prepare (sampleRate);
        cloud.rng.setSeed (s);
    };

    switch (e)
    {
        case Engine::ringShift:
            design (toneA, Biquad::highPass, 220, 0.7f);
            design (toneB, Biquad::peak, 2800, 1.2f, 4);
            break;
        case Engine::adtVarispeed:
            tapWindow (dualTapA, 80, 0, s);
            design (toneA, Biquad::peak, 110, 0.7f, 4.5f);
            design (toneB, Biquad::lowPass, 5500, 0.6f);
            design (toneC, Biquad::peak, 2600, 0.8f, -3);
            drive = 2.6f;
            break;
        case Engine::splice75:
            spliceWindow (48, 0.3f);
            design (toneA, Biquad::highPass, 320, 0.7f);
            design (toneB, Biquad::lowPass, 6500, 0.8f);
            design (toneC, Biquad::peak, 1800, 1.0f, 4);
            holdFactor = holdFor (16000);
            crushLevels = 1024;
            break;
        case Engine::randomSplice:
            tapWindow (dualTapA, 45, 0.35f, s);
            design (toneA, Biquad::lowPass, 10000, 0.6f);
            design (toneB, Biquad::peak, 700, 0.8f, 1.5f);
            wobbleCents = 13;
            break;
        case Engine::ensembleBbd:
            tapWindow (dualTapA, 40, 0.05f, s);
            design (toneA, Biquad::lowPass, 7000, 0.6f);
            design (toneB, Biquad::lowShelf, 220, 0.7f, -2.5f);
            break;
        case Engine::studioDouble:
            tapWindow (dualTapA, 35, 0.02f, s);
            // Tap B's seed is one above tap A's, so the two generators run different streams.
            tapWindow (dualTapB, 37, 0.02f, s + 1);
            design (toneA, Biquad::highShelf, 6000, 0.7f, 4.5f);
            design (toneB, Biquad::highShelf, 6000, 0.7f, 4.5f);
            humanizeScale = 0.5f;
            break;
        case Engine::hallShift:
            tapWindow (dualTapA, 50, 0.10f, s);
            design (toneA, Biquad::lowPass, 8500, 0.6f);
            wobbleCents = 3;
            break;
        case Engine::smartScale:
            tapWindow (dualTapA, 20, 0, s);
            design (toneA, Biquad::peak, 3200, 0.9f, 5.5f);
            design (toneB, Biquad::highPass, 260, 0.7f);
            humanizeScale = 0.3f;
            break;
        case Engine::throatModel:
            psola.reset();
            design (toneA, Biquad::lowShelf, 200, 0.7f, 3);
            design (toneB, Biquad::lowPass, 11000, 0.7f);
            design (toneC, Biquad::peak, 4500, 1.0f, -2);
            break;
        // Nothing is set here, so the voice keeps the neutral values from the reset.
        case Engine::spectralChoir:
            break;
        case Engine::sequinGrains:
            cloudReset();
            design (toneA, Biquad::highPass, 220, 0.7f);
            design (toneB, Biquad::highShelf, 6000, 0.7f, 4);
            break;
        case Engine::sixRooms:
        {
            tapWindow (dualTapA, 70, 0, s);
            psola.reset();
            clearRoom();
            // The room row is voiceIndex mod 6, so voices 0 and 6 share a room.
            auto const& room = kRooms[(size_t) (voiceIndex % 6)];
            if (room.colour == 0)
                design (toneA, Biquad::highShelf, 9000, 0.7f, 3);
            else if (room.colour == 1)
                design (toneA, Biquad::peak, 3200, 0.9f, 3);
            else
                design (toneA, Biquad::lowPass, 7000, 0.6f);
            // Tap gains are scaled by 0.55. Feedback stays 0, so each room is four plain echoes.
            taps (room, 0.55f);
            feedback = 0.0f;
            break;
        }
        case Engine::brassBell:
            psola.reset();
            design (toneA, Biquad::peak, 1150, 1.1f, 6);
            design (toneB, Biquad::peak, 3300, 1.5f, 5);
            design (toneC, Biquad::highShelf, 9000, 0.7f, -3.5f);
            drive = 1.8f;
            humanizeScale = 0.6f;
            break;
        case Engine::sectionFan:
            tapWindow (dualTapA, 45, 0.04f, s);
            tapWindow (dualTapB, 47, 0.04f, s + 1);
            design (toneA, Biquad::peak, 900, 0.9f, 3.5f);
            design (toneB, Biquad::peak, 900, 0.9f, 3.5f);
            wobbleCents = 6;
            humanizeScale = 0.8f;
            break;
        case Engine::valveStack:
            tapWindow (dualTapA, 30, 0, s);
            design (toneA, Biquad::peak, 240, 0.8f, 4.5f);
            design (toneB, Biquad::lowPass, 7200, 0.7f);
            design (toneC, Biquad::peak, 1500, 1.0f, 2.5f);
            drive = 3.4f;
            driveAsym = true;
            wobbleCents = 2;
            break;
        case Engine::pulpitPlate:
            psola.reset();
            clearRoom();
            design (toneA, Biquad::highShelf, 8000, 0.7f, 3.5f);
            taps (kPulpitPlate, 1.0f);
            // The plate adds feedback on its taps at full tap gain, unlike the rooms.
            feedback = kPulpitFeedback;
            break;
        case Engine::congregation:
            tapWindow (dualTapA, 55, 0.5f, s);
            // Tap B's seed is s + 7 rather than s + 1, keeping it apart from the other engines'
            // paired taps.
            tapWindow (dualTapB, 58, 0.5f, s + 7);
            design (toneA, Biquad::lowPass, 6000, 0.6f);
            design (toneB, Biquad::lowPass, 6000, 0.6f);
            wobbleCents = 22;
            humanizeScale = 1.6f;
            break;
        case Engine::gearbox:
            spliceWindow (26, 0.2f);
            clearRoom();
            design (toneA, Biquad::highPass, 400, 0.8f);
            design (toneB, Biquad::peak, 2400, 2.0f, 6);
            design (toneC, Biquad::lowPass, 7000, 0.8f);
            holdFactor = holdFor (11025);
            crushLevels = 256;
            // The comb uses tap 0 alone: 3.7 ms at 48 kHz is 177.6 samples. Its gain and feedback
            // are both 0.55.
            tapDelay[0] = kGearboxCombMs * 0.001f * sr;
            tapGain[0] = 0.55f;
            feedback = 0.55f;
            combOn = true;
            break;
        case Engine::servoShift:
            design (toneA, Biquad::highPass, 300, 0.8f);
            design (toneB, Biquad::peak, 1700, 1.8f, 5);
            design (toneC, Biquad::lowPass, 6000, 0.7f);
            drive = 1.4f;
            break;
        case Engine::punchCard:
            cloudReset();
            design (toneA, Biquad::highPass, 260, 0.8f);
            design (toneB, Biquad::lowPass, 5200, 0.8f);
            design (toneC, Biquad::peak, 1900, 1.4f, 3.5f);
            crushLevels = 512;
            break;
        case Engine::latePlate:
            tapWindow (dualTapA, 60, 0.08f, s);
            clearRoom();
            design (toneA, Biquad::lowPass, 4500, 0.6f);
            taps (kLatePlate, 1.0f);
            feedback = kLateFeedback;
            wobbleCents = 5;
            break;
        case Engine::smokeRing:
            tapWindow (dualTapA, 70, 0.12f, s + 3);
            cloudReset();
            design (toneA, Biquad::lowPass, 9000, 0.6f);
            design (toneB, Biquad::lowPass, 9000, 0.6f);
            wobbleCents = 18;
            humanizeScale = 1.3f;
            break;
        default:
            break; // out of range: the reset above is all
    }

    // curLevel is zeroed after every engine change, including the out-of-range case.
    curLevel = 0.0f;
}
} // namespace tvr
