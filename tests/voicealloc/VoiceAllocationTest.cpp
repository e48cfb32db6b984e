// HarmonyVoice::process, processAll and setEngine between chunks must never touch the heap: a counting
// global operator new (linked into this executable alone).
#include "voice/HarmonyVoice.h"

#include "CountingNew.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

using tvr::test::heap::allocations;
using tvr::test::heap::counting;

TEST (VoiceAllocation, ProcessNeverAllocatesOnAnyEngine)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        tvr::dsp::History history;
        history.prepareForRate (rate);
        std::vector<float> lead (512), re (512), im (512), busL (512), busR (512);
        tvr::HarmonyVoice voices[6];
        for (int k = 0; k < 6; ++k)
        {
            voices[k].on = true;
            voices[k].semitones = (float) (k * 2 - 5);
            voices[k].humanize = 0.5f;
            voices[k].setEngine (tvr::Engine::ringShift);
            voices[k].prepare (rate, k);
        }

        long long t = 0;
        counting = true;
        for (int chunk = 0; chunk < 22 * 20; ++chunk)
        {
            if (chunk % 20 == 0)
                for (auto& v : voices)
                    v.setEngine (tvr::engineFromIndex (chunk / 20));
            for (int i = 0; i < 512; ++i, ++t)
                lead[(size_t) i] = re[(size_t) i] = im[(size_t) i] = 0.3f * std::sin (0.03f * (float) t);
            tvr::HarmonyVoice::Context ctx;
            ctx.blockStart = history.writePos;
            history.append (lead.data(), 512);
            ctx.history = &history;
            ctx.hilbertRe = re.data();
            ctx.hilbertIm = im.data();
            ctx.leadHz = 220.0f;
            ctx.leadPeriod = (float) rate / 220.0f;
            // Every other chunk the six side by side, as the pipeline sings them.
            if (chunk % 2 == 0)
                for (auto& v : voices)
                    v.process (ctx, busL.data(), busR.data(), 512);
            else
                tvr::HarmonyVoice::processAll (voices, 6, ctx, busL.data(), busR.data(), 512);
        }
        counting = false;
        EXPECT_EQ (allocations.load(), 0) << rate;
    }
}

TEST (VoiceAllocation, TheCounterSeesAnAllocation)
{
    // Guards the guard: an allocation made while counting must show up.
    auto const before = allocations.load();
    counting = true;
    auto* volatile p = new std::vector<float> (16);
    counting = false;
    delete p;
    EXPECT_GE (allocations.load() - before, 1);
}
