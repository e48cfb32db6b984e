// The factory show tables: order, names, the rules every record keeps, and a few full rows typed
// here by hand from the show sheets so that a transcription slip in the data is caught.
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Checks the factory show tables against hand-written expectations: presets, packs and the
// per-voice delay table. Row mirrors the order of presetValues: seven fields for each of six
// voices in voice-major order, 42 pairs, then 15 global values, 57 in all. That total is the count
// the value-list test demands. The tests cover names and ids by index, bank layout, per-voice
// ranges and the rules for silent voices, and each value list against the real parameters and
// their ranges. They also check the layout defaults against show 2, and compare whole typed rows
// position by position.
struct NameAndId { char const* name; char const* id; };
using Pairs = std::initializer_list<std::pair<char const*, float>>;

// The value list of one show in the order presetValues produces it.
struct Row
{
    // Show index passed to presetValues.
    int index;
    // Each array is indexed by voice, 0 to 5, in the same order as the voice ids built by
    // tvr::vid.
    std::array<float, 6> on, semi, level, pan, detune, formant, delay;
    // Declaration order here is the order the typed rows below are initialised in, and also the
    // order pairs() emits the global values.
    float mix, spread, humanize, tone, air, glide, duck, drive, engine, crowd, encore, ceiling, wear, tape, stereo;

    // Builds the expected value list: for each voice all seven fields before the next voice, then
    // the 15 globals. For example, index 7 is voice 1's "on".
    std::vector<std::pair<juce::String, float>> pairs() const
    {
        std::vector<std::pair<juce::String, float>> out;
        for (int v = 0; v < 6; ++v)
        {
            auto const k = (size_t) v;
            for (auto [name, value] : Pairs { { "on", on[k] }, { "semi", semi[k] }, { "level", level[k] }, { "pan", pan[k] },
                                        { "detune", detune[k] }, { "formant", formant[k] }, { "delay", delay[k] } })
                out.emplace_back (tvr::vid (v, name), value);
        }
        for (auto [name, value] : Pairs { { "mix", mix }, { "spread", spread }, { "humanize", humanize }, { "tone", tone },
                                    { "air", air }, { "glide", glide }, { "duck", duck }, { "drive", drive }, { "engine", engine },
                                    { "crowd", crowd }, { "encore", encore }, { "ceiling", ceiling }, { "wear", wear },
                                    { "tape", tape }, { "stereo", stereo } })
            out.emplace_back (name, value);
        return out;
    }
};
} // namespace

// Name, id and programme name must agree at every index.
TEST (PresetData, NamesAndIdsInProgrammeOrder)
{
    NameAndId const expected[] = {
        { "Velvet Lounge", "lounge" }, { "Neon Rooftop", "neon" }, { "Saturday Night Special", "tv" },
        { "Select Your Voice", "select" }, { "Sunset Beach Party", "beach" }, { "Live B&W Broadcast", "broadcast" },
        { "Mirrorball", "disco" }, { "Gold Leaf", "gold" }, { "Sunday Choir", "choir" },
        { "Winter Wonderland", "winter" }, { "Moonshot '69", "moon" }, { "Aquarium Lounge", "aqua" },
        { "Midnight Diner", "diner" }, { "Haunted Harmony", "haunt" }, { "Boardwalk Carnival", "carnival" },
        { "Brass Stabs", "hs1" }, { "Horn Line", "hs2" }, { "Fanfare", "hs3" },
        { "The Doit", "hs4" }, { "Falls", "hs5" }, { "Harmon Mute", "hs6" },
        { "Bari Bottom", "hs7" }, { "Section Shake", "hs8" }, { "Bell Up", "hs9" },
        { "Big Hit", "hs10" }, { "Revival Tent", "rv1" }, { "Amen Corner", "rv2" },
        { "Choir Loft", "rv3" }, { "Handclap Row", "rv4" }, { "Organ Swell", "rv5" },
        { "The Balcony", "rv6" }, { "Full Congregation", "rv7" }, { "Testify", "rv8" },
        { "Sunday Best", "rv9" }, { "Raise The Roof", "rv10" }, { "Oscillator Row", "mr1" },
        { "Patch Bay", "mr2" }, { "Test Tone", "mr3" }, { "Magnetic Ghost", "mr4" },
        { "Reel Two", "mr5" }, { "Glass Choir", "mr6" }, { "Cold Storage", "mr7" },
        { "Short Circuit", "mr8" }, { "Vacuum Tube", "mr9" }, { "Signal Lost", "mr10" },
        { "Two A.M.", "ap1" }, { "Smoke Machine", "ap2" }, { "Strobe", "ap3" },
        { "Back Room", "ap4" }, { "Ad-Libs", "ap5" }, { "Sub Octave", "ap6" },
        { "Neon Rain", "ap7" }, { "Coat Check", "ap8" }, { "Last Song", "ap9" },
        { "Daylight", "ap10" },
    };
    // The size check comes first so that expected[i] stays in bounds in the loop.
    ASSERT_EQ (std::size (expected), tvr::presets.size());
    TavrinProcessor p;
    for (size_t i = 0; i < tvr::presets.size(); ++i)
    {
        EXPECT_STREQ (tvr::presets[i].name, expected[i].name) << i;
        EXPECT_STREQ (tvr::presets[i].id, expected[i].id) << i;
        EXPECT_EQ (p.getProgramName ((int) i), expected[i].name) << i;
    }
}

// 15 base shows in bank 0, then four packs of ten starting at 15, 25, 35 and 45, so 55 shows in
// all. Pack b holds bank b + 1, with ids such as "hs1" to "hs10".
TEST (PresetData, BanksCoverTheFortyShowsAfterTheBaseShows)
{
    struct Pack { char const* id; char const* name; int first; char const* idPrefix; };
    Pack const expected[] = { { "hornsection", "The Horn Section", 15, "hs" }, { "revival", "The Revival", 25, "rv" },
                              { "machineroom", "The Machine Room", 35, "mr" }, { "afterparty", "The After Party", 45, "ap" } };
    for (size_t b = 0; b < tvr::packs.size(); ++b)
    {
        auto const& pack = tvr::packs[b];
        EXPECT_STREQ (pack.id, expected[b].id);
        EXPECT_STREQ (pack.name, expected[b].name);
        // The description must be longer than 20 characters.
        EXPECT_GT (std::strlen (pack.description), 20u);
        EXPECT_EQ (pack.first, expected[b].first);
        EXPECT_EQ (pack.count, 10);
        for (int k = 0; k < pack.count; ++k)
        {
            auto const& preset = tvr::presets[(size_t) (pack.first + k)];
            EXPECT_EQ (preset.bank, (int) b + 1) << preset.name;
            EXPECT_EQ (juce::String (preset.id), expected[b].idPrefix + juce::String (k + 1));
        }
    }
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (tvr::presets[(size_t) i].bank, 0) << i;
}

// A voice that is on needs a positive level. A voice that is off must have zero semitones, level,
// pan, formant and delay. Delays live in the separate presetDelay table, indexed by show and then
// voice.
TEST (PresetData, EveryRecordKeepsTheVoiceRules)
{
    for (size_t i = 0; i < tvr::presets.size(); ++i)
    {
        auto const& p = tvr::presets[i];
        SCOPED_TRACE (p.name);
        for (size_t v = 0; v < 6; ++v)
        {
            if (p.on[v])
            {
                EXPECT_GT (p.level[v], 0.0f) << "voice " << v;
            }
            else
            {
                EXPECT_EQ (p.semi[v], 0) << "voice " << v;
                EXPECT_EQ (p.level[v], 0.0f) << "voice " << v;
                EXPECT_EQ (p.pan[v], 0.0f) << "voice " << v;
                EXPECT_EQ (p.formant[v], 0.0f) << "voice " << v;
                EXPECT_EQ (tvr::presetDelay[i][v], 0.0f) << "voice " << v;
                // "Patch Bay" keeps a detune on its silent first voice; no other show does.
                EXPECT_EQ (p.detune[v], (i == 36 && v == 0) ? 42.0f : 0.0f) << "voice " << v;
            }
            // These ranges apply to every voice whether on or off.
            EXPECT_TRUE (p.semi[v] >= -24 && p.semi[v] <= 24);
            EXPECT_TRUE (p.level[v] >= 0.0f && p.level[v] <= 1.0f);
            EXPECT_TRUE (p.pan[v] >= -1.0f && p.pan[v] <= 1.0f);
            EXPECT_TRUE (p.detune[v] >= -50.0f && p.detune[v] <= 50.0f);
            EXPECT_TRUE (p.formant[v] >= -6.0f && p.formant[v] <= 6.0f);
            EXPECT_TRUE (tvr::presetDelay[i][v] >= 0.0f && tvr::presetDelay[i][v] <= 200.0f);
        }
        EXPECT_TRUE (p.engine >= 0 && p.engine < tvr::numEngines);
        EXPECT_TRUE (p.crowd >= 6 && p.crowd <= 36);
        EXPECT_TRUE (p.encore >= 0 && p.encore <= 3);
        EXPECT_TRUE (p.ceiling >= 0 && p.ceiling <= 2);
        EXPECT_TRUE (p.stereo >= 0 && p.stereo <= 2);
    }
}

// Each show lists 57 parameters, and the 18 names in `outside` are never stored in a show.
TEST (PresetData, ValueListsHave57PairsOfRealParametersAndNothingElse)
{
    TavrinProcessor p;
    juce::StringArray const outside { "lead", "loop", "cue", "show", "key", "scale", "keymode", "drivetype", "keysrc",
                                      "midimode", "trim", "autogain", "sguard", "seed", "zerolat", "noise", "bypass",
                                      "chordsrc" };
    for (int i = 0; i < tvr::numPresets; ++i)
    {
        auto const values = p.presetValues (i);
        // On a size mismatch this show's remaining checks stop.
        ASSERT_EQ (values.size(), 57u) << i;
        juce::StringArray seen;
        for (auto const& [ident, value] : values)
        {
            auto* param = p.parameters().getParameter (ident);
            ASSERT_NE (param, nullptr) << ident;
            EXPECT_FALSE (outside.contains (ident)) << ident;
            EXPECT_FALSE (seen.contains (ident)) << ident;
            seen.add (ident);
            // Every stored value lies inside its parameter's range, so nothing is clamped on load.
            auto const range = param->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << ident << " = " << value << " in " << i;
        }
        // No duplicates and no overlap with `outside` are checked above. If the outside names are
        // themselves distinct parameters, equal counts mean each show names every other parameter
        // exactly once.
        EXPECT_EQ (seen.size() + outside.size(), tvr::numParameters);
    }
    // Out-of-range indices give the first or last show.
    EXPECT_EQ (p.presetValues (-5), p.presetValues (0));
    // Indices are clamped: -5 reads show 0, and 70 reads the last show, 54.
    EXPECT_EQ (p.presetValues (70), p.presetValues (54));
}

// Show 2 holds the layout defaults for every parameter except wear. It stores 0.1 while the
// default is 0.
TEST (PresetData, LayoutDefaultsAreTheSaturdayNightSpecialExceptWear)
{
    TavrinProcessor p;
    for (auto const& [ident, value] : p.presetValues (2))
    {
        auto* param = p.parameters().getParameter (ident);
        // getDefaultValue is normalised, so it is mapped back to plain units before comparing it
        // with the stored plain value.
        auto const def = param->convertFrom0to1 (param->getDefaultValue());
        if (ident == "wear")
        {
            EXPECT_FLOAT_EQ (value, 0.1f);
            EXPECT_FLOAT_EQ (def, 0.0f);
        }
        else
        {
            EXPECT_NEAR (def, value, 1e-6) << ident;
        }
    }
}

// Shows 0, 2, 17, 31, 36, 38 and 49 cover the base set and each of the four banks.
TEST (PresetData, FullRowsMatchTheShowSheets)
{
    // Typed from the show sheets, one or two shows from the base set and from each bank.
    Row const rows[] = {
        { 0, { 1, 1, 1, 0, 0, 1 }, { 4, 7, -5, 0, 0, -12 }, { 0.8f, 0.7f, 0.6f, 0, 0, 0.5f },
          { -0.4f, 0.35f, -0.2f, 0, 0, 0 }, { 6, -5, 4, 0, 0, -3 }, { 0, 0, 0, 0, 0, -1 }, { 0, 0, 0, 0, 0, 0 },
          0.38f, 0.4f, 0.3f, 0.45f, 0.28f, 0.35f, 0.3f, 0.25f, 11, 6, 1, 0, 0.18f, 0.4f, 1 },
        { 2, { 1, 1, 1, 1, 1, 1 }, { 12, 7, 4, 0, -5, -12 }, { 0.8f, 0.8f, 0.75f, 0.7f, 0.7f, 0.8f },
          { -0.7f, 0.5f, -0.3f, 0.25f, -0.5f, 0.6f }, { 4, -4, 3, -3, 5, -5 }, { 0, 0, 0, 0, 0, -1 }, { 0, 0, 0, 0, 0, 0 },
          0.5f, 0.7f, 0.25f, 0.62f, 0.3f, 0.25f, 0.25f, 0.3f, 7, 18, 2, 1, 0.1f, 0.35f, 0 },
        { 17, { 1, 1, 1, 1, 1, 1 }, { 19, 12, 7, 4, 0, -5 }, { 0.8f, 0.72f, 0.74f, 0.7f, 0.68f, 0.62f },
          { -0.58f, 0.42f, -0.24f, 0.2f, 0.56f, -0.34f }, { 5, -5, 4, -3, -6, 7 }, { 2, 1, 1, 0, -1, -1 }, { 0, 3, 5, 7, 9, 11 },
          0.43f, 0.7f, 0.1f, 0.86f, 0.26f, 0.04f, 0.2f, 0.48f, 12, 12, 3, 2, 0, 0.14f, 0 },
        { 31, { 1, 1, 1, 1, 1, 1 }, { 12, 7, 4, 0, -5, -12 }, { 0.74f, 0.74f, 0.72f, 0.7f, 0.72f, 0.76f },
          { -0.78f, 0.62f, -0.38f, 0.32f, -0.56f, 0.68f }, { 22, -20, 18, -16, 19, -21 }, { 1, 0, 0, 0, 0, -1 },
          { 12, 17, 22, 9, 19, 14 }, 0.6f, 0.94f, 0.88f, 0.6f, 0.5f, 0.62f, 0.12f, 0.26f, 16, 36, 3, 2, 0.26f, 0.36f, 0 },
        { 36, { 0, 1, 1, 0, 1, 0 }, { 0, 5, 2, 0, -7, 0 }, { 0, 0.58f, 0.56f, 0, 0.6f, 0 }, { 0, -0.62f, 0.48f, 0, -0.52f, 0 },
          { 42, 26, -24, 0, 20, 0 }, { 0, 4, -4, 0, 3, 0 }, { 0, 27, 39, 0, 52, 0 },
          0.44f, 0.88f, 0.52f, 0.52f, 0.3f, 0.35f, 0.22f, 0.44f, 19, 6, 1, 0, 0.18f, 0.46f, 0 },
        { 38, { 1, 0, 1, 1, 0, 1 }, { 0, 0, 0, 0, 0, -12 }, { 0.48f, 0, 0.52f, 0.6f, 0, 0.44f },
          { -0.92f, 0, 0.78f, -0.24f, 0, 0.36f }, { 45, 0, -42, 30, 0, -48 }, { -2, 0, -3, -1, 0, -5 }, { 64, 0, 96, 38, 0, 128 },
          0.48f, 0.96f, 0.7f, 0.3f, 0.36f, 0.72f, 0.16f, 0.38f, 19, 6, 2, 0, 0.62f, 0.72f, 0 },
        { 49, { 1, 1, 0, 0, 0, 1 }, { 19, 12, 0, 0, 0, -12 }, { 0.48f, 0.54f, 0, 0, 0, 0.72f }, { -1, 1, 0, 0, 0, -0.2f },
          { 30, -28, 0, 0, 0, -16 }, { 2, 1, 0, 0, 0, -2 }, { 70, 44, 0, 0, 0, 14 },
          0.52f, 1, 0.62f, 0.58f, 0.4f, 0.7f, 0.2f, 0.24f, 21, 6, 2, 2, 0.14f, 0.26f, 0 },
    };

    TavrinProcessor p;
    for (auto const& row : rows)
    {
        auto const expected = row.pairs();
        auto const actual = p.presetValues (row.index);
        // The lists are compared position by position, so a reordered or shortened list fails here
        // before any value is read.
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
        {
            // Matching ids by position also pins down the order presetValues emits, not just the
            // values it holds.
            EXPECT_EQ (actual[k].first, expected[k].first) << "show " << row.index << " pair " << k;
            EXPECT_FLOAT_EQ (actual[k].second, expected[k].second) << "show " << row.index << " " << expected[k].first;
        }
    }
}
