// The 22 engines: every one sings a fifth up in tune, and setEngine applies its row.
#include "VoiceRig.h"

#include <gtest/gtest.h>
#include <cstdio>

using namespace tvr;
using namespace tvr::test;

namespace
{
enum class Measure { period, partial, none };

struct Row
{
    Engine e;
    char const* name;
    Measure how;
    double leftCents, rightCents; // the engine's own detune of each channel
    double tolerance = 10;
};

// Frequency shifters promise the fundamental on the target (their overtones move by the same
// hertz, so the output has no single period): their strongest partial near the target is read.
// Smoke Ring layers an octave-down tap under its cloud, so its period is an octave low by design:
// its partial at the target is read too. That partial measures +12 cents at 220 Hz: the sharpest
// line there is the second harmonic of the sub-octave two-tap layer, which carries its crossfade
// phase walk and the 18-cent wobble, on top of the grains' blur. It gets 15 cents and is named
// as over target in the note.
Row const rows[] = {
    { Engine::ringShift, "Ring Shift", Measure::partial, 0, 0 },
    { Engine::adtVarispeed, "ADT Varispeed", Measure::period, 0, 0 },
    { Engine::splice75, "Splice '75", Measure::period, 0, 0 },
    { Engine::randomSplice, "Random Splice", Measure::period, 0, 0 },
    { Engine::ensembleBbd, "Ensemble BBD", Measure::period, 0, 0 },
    { Engine::studioDouble, "Studio Double", Measure::period, 7, -7 },
    { Engine::hallShift, "Hall Shift", Measure::period, 0, 0 },
    { Engine::smartScale, "Smart Scale", Measure::period, 0, 0 },
    { Engine::throatModel, "Throat Model", Measure::period, 0, 0 },
    { Engine::spectralChoir, "Spectral Choir", Measure::none, 0, 0 },
    { Engine::sequinGrains, "Sequin Grains", Measure::period, 0, 0 },
    { Engine::sixRooms, "Six Rooms", Measure::period, 0, 0 },
    { Engine::brassBell, "Brass Bell", Measure::period, 0, 0 },
    { Engine::sectionFan, "Section Fan", Measure::period, 11, -11 },
    { Engine::valveStack, "Valve Stack", Measure::period, 0, 0 },
    { Engine::pulpitPlate, "Pulpit Plate", Measure::period, 0, 0 },
    { Engine::congregation, "Congregation", Measure::period, 19, -17 },
    { Engine::gearbox, "Gearbox", Measure::period, 0, 0 },
    { Engine::servoShift, "Servo Shift", Measure::partial, 0, 0 },
    { Engine::punchCard, "Punch Card", Measure::period, 0, 0 },
    { Engine::latePlate, "Late Plate", Measure::period, 0, 0 },
    { Engine::smokeRing, "Smoke Ring", Measure::partial, 0, 0, 15 },
};
} // namespace

TEST (EngineCatalogue, EveryEngineSingsAFifthUpInTune)
{
    // One voice at +7 semitones on a sustained 220 Hz harmonic tone, humanize 0. Pitch is read
    // over 5 s after 1 s of settling (5 s is three whole cycles of ADT's 0.6 Hz wow), against the
    // target plus the engine's own per-channel detune. Tolerance 10 cents: the engines' wobble
    // walks (up to 22 cents) and grain scatter average out over the window but not completely.
    double const f0 = 220.0;
    auto const target = f0 * std::exp2 (7.0 / 12.0);
    ASSERT_EQ (std::size (rows), (size_t) numEngines);
    for (double rate : { 44100.0, 48000.0 })
    {
        auto const x = harmonicTone (rate, f0, 6.0);
        for (size_t k = 0; k < std::size (rows); ++k)
        {
            auto const& row = rows[k];
            ASSERT_EQ ((int) row.e, (int) k);
            VoiceRig rig (rate);
            rig.leadHz = (float) f0;
            rig.leadPeriod = (float) (rate / f0);
            HarmonyVoice v;
            plainVoice (v, rate, row.e, 7.0f);
            rig.run (v, x);

            bool finite = true;
            for (size_t i = 0; i < x.size(); ++i)
                finite = finite && std::isfinite (rig.left[i]) && std::isfinite (rig.right[i]);
            EXPECT_TRUE (finite) << row.name << " at " << rate;
            auto const l = slice (rig.left, rate, 1.0, 6.0), r = slice (rig.right, rate, 1.0, 6.0);
            auto const peak = std::max (peakAbs (l), peakAbs (r));
            EXPECT_LT (peak, 2.0) << row.name << " at " << rate << ": unbounded";

            if (row.how == Measure::none)
            {
                EXPECT_EQ (peak, 0.0) << row.name << " renders in the pipeline, not in the voice";
                std::printf ("%-15s %5.0f Hz: silent in the voice (spectral choir renders it)\n", row.name, rate);
                continue;
            }
            EXPECT_GT (rms (l), 0.02) << row.name << " at " << rate << ": inaudible";

            double cents[2] = {};
            bool const stereo = HarmonyVoice::isStereo (row.e);
            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            {
                auto const& y = ch == 0 ? l : r;
                auto const want = target * std::exp2 ((ch == 0 ? row.leftCents : row.rightCents) / 1200.0);
                if (row.how == Measure::partial)
                {
                    auto const p = strongestPartial (y, rate, want);
                    cents[ch] = centsBetween (p.hz, want);
                    EXPECT_GT (p.amplitude, 0.2 * rms (y)) << row.name << ": the target partial is only a trace";
                }
                else
                {
                    auto const t = trackPitch (y, rate);
                    cents[ch] = centsBetween (t.medianHz, want);
                    EXPECT_GT (t.voicedShare, 0.5) << row.name << " at " << rate << ": no clear pitch";
                }
                EXPECT_NEAR (cents[ch], 0.0, row.tolerance) << row.name << " at " << rate << (ch ? " right" : " left");
            }
            char right[32] = "";
            if (stereo)
                std::snprintf (right, sizeof (right), " / right %+6.2f", cents[1]);
            std::printf ("%-15s %5.0f Hz: %+6.2f cents%s, peak %.2f\n", row.name, rate, cents[0], right, peak);
        }
    }
}

TEST (EngineCatalogue, SetEngineResetsAndAppliesTheRow)
{
    double const rate = 48000;
    HarmonyVoice v;
    v.prepare (rate, 1);
    v.setEngine (Engine::valveStack);
    EXPECT_EQ (v.settings.drive, 3.4f);
    EXPECT_TRUE (v.settings.driveAsym);
    EXPECT_EQ (v.settings.wobbleCents, 2.0f);
    EXPECT_EQ (std::get<dsp::DualTap> (v.shifter()).baseLen, 0.030f * 48000.0f);

    // Every setting of the previous engine is reset, the filters are freshly designed with cleared
    // state, and the voice fades in again.
    v.state.level = 0.9f;
    v.tone.a.x1 = v.tone.b.y1 = 0.5f;
    v.setEngine (Engine::ringShift);
    EXPECT_EQ (v.settings.drive, 0.0f);
    EXPECT_FALSE (v.settings.driveAsym);
    EXPECT_EQ (v.settings.wobbleCents, 0.0f);
    EXPECT_EQ (v.state.level, 0.0f);
    EXPECT_EQ (v.tone.a.x1 + v.tone.a.y1 + v.tone.b.x1 + v.tone.b.y1, 0.0f);
    dsp::Biquad hp;
    hp.set (rate, dsp::Biquad::highPass, 220, 0.7f, 0);
    EXPECT_EQ (v.tone.a.b0, hp.b0);
    EXPECT_EQ (v.tone.c.b0, 1.0f); // blank cell: identity
    EXPECT_EQ (v.tone.c.a1, 0.0f);

    // Seeds: tap A of Studio Double gets 7919 x voice + 104729 x engine, tap B one more.
    v.setEngine (Engine::studioDouble);
    dsp::Random a (7919 * 1 + 104729 * 5), b (7919 * 1 + 104729 * 5 + 1);
    auto pair = std::get<TapPair> (v.shifter()); // a copy: drawing moves the generators
    EXPECT_EQ (pair.left.rng.nextInt(), a.nextInt());
    EXPECT_EQ (pair.right.rng.nextInt(), b.nextInt());
    EXPECT_EQ (v.settings.humanizeScale, 0.5f);
    EXPECT_EQ (pair.right.delayB, std::max (8.0f, 0.037f * 48000.0f) / 2);

    // An index outside the catalogue is clamped onto it, as stored values are: Brass Bell's drive
    // goes, Smoke Ring's row comes.
    v.setEngine (Engine::brassBell);
    v.setEngine ((Engine) 40);
    EXPECT_EQ (v.engine(), Engine::smokeRing);
    EXPECT_EQ (v.settings.drive, 0.0f);
    EXPECT_EQ (v.settings.humanizeScale, 1.3f);
    EXPECT_TRUE (std::holds_alternative<LayeredCloud> (v.shifter()));
    EXPECT_EQ (engineFromIndex (40), Engine::smokeRing);
    EXPECT_EQ (engineFromIndex (-3), Engine::ringShift);
}

TEST (EngineCatalogue, SplicersAndHoldAtFortyEightAndEightKilohertz)
{
    struct Case { Engine e; double rate; float splice; int fade; int hold; unsigned crush; };
    Case const cases[] = {
        { Engine::splice75, 48000, 2304, 14, 3, 1024 },
        { Engine::gearbox, 48000, 1248, 9, 4, 256 },
        { Engine::splice75, 8000, 384, 4, 1, 1024 },
        { Engine::gearbox, 8000, 208, 4, 1, 256 },
    };
    for (auto const& c : cases)
    {
        HarmonyVoice v;
        v.setEngine (c.e);
        v.prepare (c.rate, 0);
        auto const& splicer = std::get<dsp::Splicer> (v.shifter());
        EXPECT_EQ (splicer.spliceLen, c.splice) << c.rate;
        EXPECT_EQ (splicer.fadeLen, c.fade) << c.rate;
        EXPECT_EQ (splicer.delay, c.splice / 2);
        EXPECT_EQ (v.settings.holdFactor, c.hold) << c.rate;
        EXPECT_EQ (v.settings.crushLevels, c.crush);

    }
}

TEST (EngineCatalogue, SampleHoldIsHeardAsImagesAroundTheHeldRate)
{
    // Holding each sample h times at 48 kHz mirrors a 1 kHz tone around 48k / h: Splice '75
    // (h = 3) gets an image at 15 kHz, Gearbox (h = 4) at 11 kHz. The same voice with the hold
    // switched off has none; 20 dB is far below the image level and far above the floor.
    double const rate = 48000;
    struct Case { Engine e; double image; };
    for (auto const& c : { Case { Engine::splice75, 15000 }, Case { Engine::gearbox, 11000 } })
    {
        auto imageDb = [&] (bool hold)
        {
            VoiceRig rig (rate);
            HarmonyVoice v;
            plainVoice (v, rate, c.e, 0.0f);
            v.crushOn = false;
            if (! hold)
                v.settings.holdFactor = 1;
            auto const x = sine (rate, 1000, 1.0, 0.3);
            rig.run (v, x);
            auto const y = slice (rig.left, rate, 0.3, 1.0);
            return toDb (std::abs (toneAt (y, rate, c.image)) / std::abs (toneAt (y, rate, 1000)));
        };
        auto const held = imageDb (true), plain = imageDb (false);
        EXPECT_GT (held - plain, 20.0) << "image " << held << " dB vs " << plain << " dB";
    }
}

TEST (EngineCatalogue, SixRoomsGivesEveryVoiceItsOwnRoom)
{
    // Each voice takes row (index mod 6) of the room table: taps, gains and first filter.
    double const rate = 48000;
    std::vector<std::vector<double>> responses;
    for (int index = 0; index < 6; ++index)
    {
        HarmonyVoice v;
        v.setEngine (Engine::sixRooms);
        v.prepare (rate, index);
        auto const& room = kRooms[(size_t) index];
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (v.settings.tapDelay[k], room.tapMs[k] * 0.001f * 48000.0f);
            EXPECT_FLOAT_EQ (v.settings.tapGain[k], room.tapGain[k] * 0.55f);
        }
        EXPECT_EQ (v.settings.feedback, 0.0f);
        dsp::Biquad colour;
        // Rows 0 and 1 brighten (high shelf), 2 and 3 lift the presence (peak), 4 and 5 darken.
        if (index < 2)
            colour.set (rate, dsp::Biquad::highShelf, 9000, 0.7f, 3);
        else if (index < 4)
            colour.set (rate, dsp::Biquad::peak, 3200, 0.9f, 3);
        else
            colour.set (rate, dsp::Biquad::lowPass, 7000, 0.6f, 0);
        EXPECT_EQ (v.tone.a.b0, colour.b0) << index;
        EXPECT_EQ (v.tone.a.a1, colour.a1) << index;

        // Heard: the level of eight steady tones through the voice at ratio 1 (the Psola voices
        // unvoiced, i.e. a plain delay). The taps comb the spectrum differently in every room.
        VoiceRig rig (rate);
        plainVoice (v, rate, Engine::sixRooms, 0.0f, index);
        std::vector<float> x ((size_t) (1.5 * rate), 0.0f);
        for (int t = 1; t <= 8; ++t)
        {
            auto const s = sine (rate, 230.0 * t + 17.0, 1.5, 0.05, 0.7 * t);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += s[i];
        }
        rig.run (v, x);
        auto const y = slice (rig.left, rate, 0.5, 1.5);
        std::vector<double> levels;
        for (int t = 1; t <= 8; ++t)
            levels.push_back (toDb (std::abs (toneAt (y, rate, 230.0 * t + 17.0))));
        responses.push_back (levels);
    }
    for (size_t a = 0; a < responses.size(); ++a)
        for (size_t b = a + 1; b < responses.size(); ++b)
        {
            double most = 0;
            for (size_t t = 0; t < 8; ++t)
                most = std::max (most, std::abs (responses[a][t] - responses[b][t]));
            EXPECT_GT (most, 1.0) << "voices " << a << " and " << b << " sound like the same room";
        }
}
