// Damaged input: thousands of seeded mutations of a real state block and of a user preset file.
// Nothing may crash or hang; a rejected input changes nothing; an accepted one leaves every
// parameter finite and inside its range.
#include "processor/UserFiles.h"
#include "StateSupport.h"
#include "TestHelpers.h"

#include <random>

using namespace tvr::test;

namespace
{
// Copies the block into a string and applies 1 to 4 rounds of damage, each round picking one of
// seven kinds; every choice comes from rng, so a fixed seed replays the same cases.
juce::MemoryBlock mutate (juce::MemoryBlock const& original, std::mt19937& rng)
{
    std::string bytes (static_cast<char const*> (original.getData()), original.getSize());
    // pick (0) returns 0 instead of building a distribution over 0 .. n - 1, where n - 1 would
    // wrap around.
    auto pick = [&] (size_t n) { return n == 0 ? size_t { 0 } : std::uniform_int_distribution<size_t> (0, n - 1) (rng); };
    static char const* const nasty[] = { "nan", "inf", "-1e39", "\"", "<", ">", "&", "&#0;", ":", ",", ",,,", "ui_",
                                         "<PARAM id=\"mix\" value=\"2\"/>", "</STATE>", "\xff\xfe", "\0", "99999999999" };

    auto const rounds = 1 + pick (4);
    for (size_t r = 0; r < rounds; ++r)
    {
        switch (pick (7))
        {
            case 0: // flip a few bytes
                for (int k = 0; k < 4 && ! bytes.empty(); ++k)
                    bytes[pick (bytes.size())] = (char) pick (256);
                break;
            case 1: // cut the block short
                // The new size is drawn from 0 .. size, so the block can end up empty.
                bytes.resize (pick (bytes.size() + 1));
                break;
            case 2: // insert a nasty token somewhere
            {
                std::string token = nasty[pick (std::size (nasty))];
                // The "\0" entry becomes an empty std::string, because construction stops at the
                // first NUL, so a single NUL byte is pushed instead.
                if (token.empty())
                    token.push_back ('\0');
                bytes.insert (pick (bytes.size() + 1), token);
                break;
            }
            case 3: // erase a stretch
            {
                auto const at = pick (bytes.size() + 1);
                bytes.erase (at, pick (64));
                break;
            }
            case 4: // rewrite the length field
                // Only done for at least 8 bytes, so that the 4-byte write at offset 4 stays
                // inside the string.
                if (bytes.size() >= 8)
                {
                    auto const len = (uint32_t) std::uniform_int_distribution<uint32_t>() (rng);
                    std::memcpy (bytes.data() + 4, &len, 4);
                }
                break;
            case 5: // damage a number inside a value attribute
            {
                // The search starts at a random point and inserts nan, inf or -1e39 straight after
                // the opening quote; for example, value="0.5" becomes value="nan0.5".
                auto const at = bytes.find ("value=\"", pick (bytes.size()));
                if (at != std::string::npos)
                    bytes.insert (at + 7, nasty[pick (3)]);
                break;
            }
            default: // duplicate a stretch
            {
                auto const at = pick (bytes.size() + 1);
                // substr clamps the length to what remains, and at may equal the size, in which
                // case an empty piece is inserted.
                auto const piece = bytes.substr (at, pick (200));
                bytes.insert (pick (bytes.size() + 1), piece);
                break;
            }
        }
    }
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// Every parameter's normalised value must be finite and within 0 .. 1, and the current show must
// be a valid preset index. An ASSERT here ends only this helper, but the failure still fails the
// test.
void expectSane (TavrinProcessor& p, char const* what, int caseIndex)
{
    for (auto* param : p.getParameters())
    {
        auto const v = param->getValue();
        ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << what << " case " << caseIndex << " " << param->getName (32);
    }
    ASSERT_TRUE (p.shell().currentPreset() >= 0 && p.shell().currentPreset() < tvr::numPresets) << what << " case " << caseIndex;
}
} // namespace

TEST (StateFuzz, MutatedBlocksNeverCrashOrChangeStateWhenRejected)
{
    // The source uses a non-default show, a UI property, favourites, bindings and locks, so the
    // good block carries each of these sections for the mutations to hit.
    TavrinProcessor source;
    source.loadPreset (31);
    source.shell().setUiProperty ("theme", "gospel");
    source.setFavourites ({ 1, 2, 3 });
    tvr::test::bindAll (source.shell(), { { "mix", 7 }, { "tone", 74 } });
    source.shell().setLocks ({ "air", "v2_on" });
    juce::MemoryBlock good;
    source.getStateInformation (good);

    auto const seed = 424242u;
    std::printf ("state fuzz seed %u\n", seed);
    std::mt19937 rng (seed);

    TavrinProcessor p;
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 4000; ++i)
    {
        auto const block = mutate (good, rng);
        // Whether a block counts as accepted is decided separately from the processor: JUCE must
        // decode it as binary XML, and its root must be a STATE tree.
        auto const xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto const readable = xml != nullptr && juce::ValueTree::fromXml (*xml).hasType ("STATE");

        // The same processor serves every case, so each case starts from whatever the last
        // accepted block left, and the snapshot is taken again each time.
        auto const before = ShellSnapshot::of (p);
        p.setStateInformation (block.getData(), (int) block.getSize());
        if (readable)
        {
            ++accepted;
            expectSane (p, "state", i);
        }
        else
        {
            ++rejected;
            ASSERT_TRUE (ShellSnapshot::of (p) == before) << "rejected block changed the processor, case " << i;
        }
    }
    std::printf ("accepted %d, rejected %d\n", accepted, rejected);
    // Both paths must have been exercised for the run to mean anything.
    EXPECT_GT (accepted, 200);
    EXPECT_GT (rejected, 200);
}

TEST (StateFuzz, MutatedUserPresetFilesNeverCrashOrChangeStateWhenRejected)
{
    TavrinProcessor source;
    source.loadPreset (44);
    ASSERT_TRUE (source.saveUserPreset ("Seed").ok);
    auto const file = tvr::userPresetDir().getChildFile ("Seed.tavrin");
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));

    auto const seed = 1337u;
    std::printf ("user preset fuzz seed %u\n", seed);
    std::mt19937 rng (seed);

    TavrinProcessor p;
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 1500; ++i)
    {
        auto const bytes = mutate (good, rng);
        // An empty mutation is allowed to fail to write; create() then makes sure an empty
        // Seed.tavrin exists, so the load sees a zero-byte file rather than no file.
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()) || bytes.isEmpty());
        if (bytes.isEmpty())
            file.create();

        auto const before = ShellSnapshot::of (p);
        // Here acceptance is judged only by loadUserPreset's own result.
        if (p.loadUserPreset ("Seed"))
        {
            ++accepted;
            expectSane (p, "user preset", i);
        }
        else
        {
            ++rejected;
            ASSERT_TRUE (ShellSnapshot::of (p) == before) << "rejected file changed the processor, case " << i;
        }
    }
    std::printf ("accepted %d, rejected %d\n", accepted, rejected);
    // With 1500 cases, each path must be taken more than 100 times.
    EXPECT_GT (accepted, 100);
    EXPECT_GT (rejected, 100);
}
