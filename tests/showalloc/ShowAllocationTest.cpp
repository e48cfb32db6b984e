// The key, show and bus blocks must never touch the heap once prepared: a counting global
// operator new (linked into this executable alone).
#include "engine/Chroma.h"
#include "engine/Crowd.h"
#include "engine/Ensemble.h"
#include "engine/HallShift.h"
#include "engine/KeyDetector.h"
#include "engine/RoomReverb.h"
#include "engine/Showstopper.h"
#include "engine/Soundcheck.h"
#include "engine/ChoirVocoder.h"

#include "CountingNew.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

using tvr::test::heap::allocations;
using tvr::test::heap::counting;

// Checks that an allocation made while counting is on is seen, so that a zero count in the next
// test means no allocation happened and not that the counter missed it.
TEST (ShowAllocation, TheCounterSeesAnAllocation)
{
    allocations = 0;
    counting = true;
    auto* v = new std::vector<float> (16);
    counting = false;
    delete v;
    EXPECT_GT (allocations.load(), 0);
}

// All prepare, seeding and voice set-up calls run before counting starts, so only allocations made
// while processing blocks are counted.
TEST (ShowAllocation, EveryBlockProcessesWithoutAllocating)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        tvr::dsp::Chroma chroma;
        tvr::dsp::KeyDetector key;
        tvr::dsp::Soundcheck sc;
        tvr::dsp::Showstopper show;
        tvr::dsp::Crowd crowd;
        tvr::dsp::HallShift hall;
        tvr::dsp::Ensemble ensemble;
        tvr::dsp::RoomReverb room;
        tvr::dsp::SpectralChoir choir;
        tvr::dsp::History lead;
        chroma.prepare (rate);
        sc.prepare (rate);
        show.prepare (rate);
        crowd.prepare (rate);
        crowd.reseed (4242);
        hall.prepare (rate);
        hall.setDecay (1.5f);
        ensemble.prepare (rate);
        ensemble.hiss = true;
        room.prepare (rate);
        choir.prepare (rate);
        choir.noise = true;
        // Six voices with arguments spread by k; for example, voice 5 gets 2.0, 0.7 and 0.5.
        for (int k = 0; k < 6; ++k)
            choir.setVoice (k, 0.5f + 0.3f * (float) k, 0.7f, 0.2f * (float) k - 0.5f);
        lead.prepareForRate (rate);

        std::vector<float> x (512), l (512), r (512);
        tvr::dsp::Soundcheck::Transport transport;
        transport.playing = true;
        tvr::dsp::Soundcheck::Telemetry tel;
        float chromaOut[12];
        long long t = 0;

        allocations = 0;
        counting = true;
        // The loop runs 3 * rate / 512 blocks, truncated: 258 at 44.1 kHz, 281 at 48 kHz and 562
        // at 96 kHz.
        for (int c = 0; c < (int) (3 * rate / 512); ++c, t += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                x[(size_t) i] = 0.3f * (float) std::sin (0.03 * (double) (t + i));
                l[(size_t) i] = r[(size_t) i] = 0.5f * x[(size_t) i];
            }
            // The loop turns on after 2.5 seconds of blocks (block 235 onwards at 48 kHz), so the
            // last half second is processed with it running.
            auto const loopOn = c > (int) (2.5 * rate / 512);
            // The last argument is 0 on every third block and 1 otherwise, so each run switches
            // between both values many times.
            sc.process (x.data(), 512, transport, loopOn, c % 3 == 0 ? 0 : 1);
            // Advances the position in quarter notes by the block's length in seconds times two,
            // which is 120 beats per minute; at 48 kHz that is about 0.0213 per block.
            transport.ppq += 512 / rate * 2;
            key.hop (0.009f, true, 0.9f, 0.1f, 57.2f);
            sc.addPitch (57.2f);
            chroma.process (x.data(), 512, [&] (tvr::dsp::Chroma const& ch)
                            { key.frame (ch.fullChroma.data(), ch.bassChroma.data(), ch.frameRms, (float) ch.hopSeconds()); });
            // The gate is on for the first 100 of every 200 blocks, so the envelope opens and
            // closes several times in each run.
            show.updateEnvelope (c % 200 < 100, 512, 120, 4, 4);
            // The write position is taken before append, so addDoubles reads the block that was
            // just written.
            auto const start = lead.writePos;
            lead.append (x.data(), 512);
            choir.process (x.data(), l.data(), r.data(), 512);
            show.addDoubles (lead, start, 2, 3, l.data(), r.data(), 512);
            ensemble.process (l.data(), r.data(), 512);
            hall.process (l.data(), r.data(), 512);
            crowd.process (l.data(), r.data(), 512, 36.0f, 3);
            // This argument steps from 0.3 to 0.349 over each cycle of 50 blocks, so the room's
            // setting keeps changing while it processes.
            room.process (l.data(), r.data(), 512, 0.3f + 0.001f * (float) (c % 50), 3);
            show.processReverb (l.data(), r.data(), 512);
            sc.publish (tel);
            key.chromaDisplay (chromaOut);
            if (c == 100)
                key.applyCommand (tvr::dsp::KeyDetector::listen, &chroma);
            // Block 300 is reached only at 96 kHz, because the shorter runs at 44.1 kHz and 48 kHz
            // end earlier.
            if (c == 300)
            {
                key.applyCommand (tvr::dsp::KeyDetector::finish, &chroma);
                choir.reset();
                hall.clear();
                ensemble.clearOnEngineChange();
            }
        }
        counting = false;
        EXPECT_EQ (allocations.load(), 0) << rate;
    }
}
