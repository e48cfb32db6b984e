// The host project state: byte layout, round trips, rejected blocks and the shell attributes.
#include "processor/UserFiles.h"
#include "StateSupport.h"
#include "TestHelpers.h"

#include <random>

using namespace tvr::test;

namespace
{
uint32_t u32At (juce::MemoryBlock const& b, size_t offset)
{
    // The four bytes are assembled low byte first, so the check holds whatever the host's byte
    // order.
    auto const* d = static_cast<unsigned char const*> (b.getData()) + offset;
    return (uint32_t) d[0] | ((uint32_t) d[1] << 8) | ((uint32_t) d[2] << 16) | ((uint32_t) d[3] << 24);
}

juce::MemoryBlock saved (TavrinProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

void restore (TavrinProcessor& p, juce::MemoryBlock const& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}

// A processor whose every piece of restorable state differs from a fresh one.
void makeDistinct (TavrinProcessor& p)
{
    // Every value here differs from a fresh processor, which starts on preset 2 with film grain on
    // and empty lists. A snapshot comparison therefore catches any field that a restore resets.
    p.loadPreset (38);
    setPlain (p, "lead", 0.4f);
    setPlain (p, "trim", -3.5f);
    p.shell().setFilmGrain (false);
    p.shell().setUiProperty ("theme", "night");
    p.setFavourites ({ 9, 4 });
    tvr::test::bindAll (p.shell(), { { "mix", 21 }, { "tone", 22 } });
    p.shell().setLocks (juce::StringArray { "air" });
}
} // namespace

TEST (State, ByteLayoutOfABlock)
{
    TavrinProcessor p;
    p.shell().setUiProperty ("b", "2");
    p.shell().setUiProperty ("a", "1");
    p.setFavourites ({ 6, 12, 40 });
    tvr::test::bindAll (p.shell(), { { "tone", 9 }, { "mix", 7 } });
    p.shell().setLocks (juce::StringArray { "mix", "v2_pan" });

    juce::MemoryBlock b;
    // The block is pre-filled with ten thousand zero bytes. If the state were appended instead of
    // replacing them, the size checks below would see those bytes.
    b.setSize (10000, true); // old content is replaced, not appended to
    p.getStateInformation (b);

    // The overhead is nine bytes: the eight-byte header plus the closing zero byte.
    ASSERT_GT (b.getSize(), 9u);
    EXPECT_EQ (std::memcmp (b.getData(), "VC2!", 4), 0);
    EXPECT_EQ (u32At (b, 4), b.getSize() - 9);
    EXPECT_EQ (static_cast<char const*> (b.getData())[b.getSize() - 1], 0);

    auto const text = textOfBlock (b);
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), b.getSize() - 9);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The text is a single line: the XML declaration, one space, then the root element.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE ")) << text.substring (0, 80);

    // The shell's attributes in their order, with their encodings.
    auto const root = text.fromFirstOccurrenceOf ("<STATE", true, false).upToFirstOccurrenceOf (">", true, false);
    // UI properties keep the order they were set in, so b comes before a. Favourites keep their
    // given order. The MIDI map is written sorted by parameter name, so mix:7 comes before tone:9
    // although tone was bound first.
    EXPECT_EQ (root, "<STATE preset=\"2\" uiFilmGrain=\"1\" ui_b=\"2\" ui_a=\"1\" favs=\"6,12,40\" midimap=\"mix:7,tone:9\" "
                     "locks=\"mix,v2_pan\">");

    auto const xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // There is one PARAM child per registered parameter, each with a known id and a value.
    EXPECT_EQ (xml->getNumChildElements(), tvr::numParameters);
    auto const ids = tvr::parameterIds();
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_TRUE (ids.contains (child->getStringAttribute ("id"))) << child->getStringAttribute ("id");
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
}

TEST (State, EmptyListsAreWrittenAsEmptyText)
{
    TavrinProcessor p;
    auto const text = textOfBlock (saved (p));
    // Empty lists are still written, as empty attributes in this order.
    EXPECT_TRUE (text.contains ("favs=\"\" midimap=\"\" locks=\"\"")) << text.substring (0, 200);
}

TEST (State, FreshInstanceRoundTripChangesNothing)
{
    TavrinProcessor a;
    auto const block = saved (a);
    TavrinProcessor b;
    GestureLog log;
    b.addListener (&log);
    restore (b, block);
    b.removeListener (&log);

    for (int i = 0; i < tvr::numParameters; ++i)
        EXPECT_NEAR (b.getParameters()[i]->getValue(), a.getParameters()[i]->getValue(), 1e-6) << i;
    EXPECT_EQ (b.shell().currentPreset(), 2);
    EXPECT_TRUE (b.shell().filmGrain());
    // Saving again after the restore writes the same default preset and film-grain flag.
    auto const again = textOfBlock (saved (b));
    EXPECT_TRUE (again.contains ("preset=\"2\" uiFilmGrain=\"1\""));
}

TEST (State, EveryParameterAndShellValueSurvivesARoundTrip)
{
    // A fixed seed keeps failures reproducible, and SCOPED_TRACE prints the seed with every
    // failure.
    auto const seed = 20240611u;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    TavrinProcessor a;
    for (auto* param : a.getParameters())
    {
        // Through the plain value, so switches and steps hold what the state can express.
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (param);
        // A random normalised value is taken to its plain value and back. This snaps it to a value
        // the parameter can hold, so stepped parameters still compare within 1e-6 after the round
        // trip.
        r->setValueNotifyingHost (r->convertTo0to1 (r->convertFrom0to1 (unit (rng))));
    }
    a.shell().setCurrentPreset (41);
    a.shell().setFilmGrain (false);
    a.shell().setUiProperty ("theme", "night");
    // An integer UI property comes back as the text "3".
    a.shell().setUiProperty ("zoom", 3);
    a.setFavourites ({ 3, 50, 1 });
    tvr::test::bindAll (a.shell(), { { "mix", 7 }, { "v6_delay", 127 } });
    a.shell().setLocks (juce::StringArray { "tone", "v1_on" });

    TavrinProcessor b;
    restore (b, saved (a));
    for (int i = 0; i < tvr::numParameters; ++i)
        EXPECT_NEAR (b.getParameters()[i]->getValue(), a.getParameters()[i]->getValue(), 1e-6) << tvr::parameterIds()[i];
    EXPECT_EQ (b.shell().currentPreset(), 41);
    EXPECT_FALSE (b.shell().filmGrain());
    EXPECT_EQ (b.shell().uiProperties()["theme"].toString(), "night");
    EXPECT_EQ (b.shell().uiProperties()["zoom"].toString(), "3");
    EXPECT_EQ (b.shell().favourites(), juce::Array<int> ({ 3, 50, 1 }));
    EXPECT_EQ (b.shell().midiMap(), a.shell().midiMap());
    EXPECT_EQ (b.shell().locks(), a.shell().locks());
}

TEST (State, RestoreSetsValuesWithoutGesturesAndBumpsTheMapVersion)
{
    TavrinProcessor a;
    a.loadPreset (20);
    TavrinProcessor b;
    auto const version = b.shell().midiMapVersion();
    GestureLog log;
    b.addListener (&log);
    restore (b, saved (a));
    b.removeListener (&log);
    // A restore moves values without begin or end gestures, so every event is a plain value
    // change. No programme change is reported, and the MIDI map version rises by exactly one.
    EXPECT_FALSE (log.events.empty());
    for (auto const& e : log.events)
        EXPECT_EQ (e.kind, 'v');
    EXPECT_EQ (log.programChanges, 0);
    EXPECT_EQ (b.shell().midiMapVersion(), version + 1);
    EXPECT_EQ (b.shell().currentPreset(), 20);
}

TEST (State, RejectedBlocksChangeNothing)
{
    TavrinProcessor source;
    source.loadPreset (5);
    auto const good = saved (source);
    auto const goodText = textOfBlock (good);

    auto withBytes = [&] (auto&& edit)
    {
        juce::MemoryBlock b (good);
        edit (b);
        return b;
    };
    auto bytes = [] (juce::MemoryBlock& b) { return static_cast<char*> (b.getData()); };

    struct Case { char const* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // This is a header with no text after it.
    cases.push_back ({ "exactly 8 bytes", juce::MemoryBlock (good.getData(), 8) });
    // Byte 3 is the last byte of the magic.
    cases.push_back ({ "wrong magic", withBytes ([&] (juce::MemoryBlock& b) { bytes (b)[3] = '?'; }) });
    cases.push_back ({ "length zero", withBytes ([&] (juce::MemoryBlock& b) { std::memset (bytes (b) + 4, 0, 4); }) });
    // All bits set reads as -1 when the field is taken as a signed int.
    cases.push_back ({ "length negative as a signed number", withBytes ([&] (juce::MemoryBlock& b) { std::memset (bytes (b) + 4, 0xff, 4); }) });
    // This is half a block: the length field still counts the full text, and the text that remains
    // stops mid-XML, so it cannot parse.
    cases.push_back ({ "length beyond the data of a cut block", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    cases.push_back ({ "not XML", blockFromText ("preset=7 favs=1,2 this is not markup") });
    cases.push_back ({ "wrong root", blockFromText (goodText.replace ("<STATE ", "<STATUS ").replace ("</STATE>", "</STATUS>")) });
    // Root names match case-sensitively, so a lowercase state root is rejected like any other
    // name.
    cases.push_back ({ "root differs in case", blockFromText (goodText.replace ("<STATE ", "<state ").replace ("</STATE>", "</state>")) });

    for (auto const& c : cases)
    {
        TavrinProcessor p;
        makeDistinct (p);
        // Each case gets a fresh processor made distinct, so a reset to defaults would show.
        // Snapshot, listener events and map version together show that nothing was applied in
        // part.
        auto const before = ShellSnapshot::of (p);
        auto const version = p.shell().midiMapVersion();
        GestureLog log;
        p.addListener (&log);
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        p.removeListener (&log);
        EXPECT_TRUE (ShellSnapshot::of (p) == before) << c.what;
        EXPECT_TRUE (log.events.empty()) << c.what;
        EXPECT_EQ (p.shell().midiMapVersion(), version) << c.what;
    }
}

TEST (State, LengthBeyondTheDataIsReadToTheEnd)
{
    TavrinProcessor source;
    source.loadPreset (9);
    auto block = saved (source);
    auto* d = static_cast<unsigned char*> (block.getData());
    // The bytes ff ff ff 7f read little-endian give 0x7fffffff, the largest positive int, unlike
    // the all-ones case rejected above. The whole text is present, so the restore reads to the end
    // of the block and succeeds.
    d[4] = 0xff, d[5] = 0xff, d[6] = 0xff, d[7] = 0x7f; // far beyond the bytes present, still positive

    TavrinProcessor p;
    restore (p, block);
    EXPECT_EQ (p.shell().currentPreset(), 9);
    // The parameter tree was applied as well as the preset attribute.
    EXPECT_NEAR (plain (p, "v6_delay"), 43.0f, 0.05f);
}

TEST (State, MidiMapPiecesWithoutAColonAreIgnored)
{
    struct Case { char const* text; std::map<juce::String, int> expected; };
    // A piece without a colon (air) is dropped, and a repeated name keeps the last number. Text
    // after the colon that is not a number gives 0, and a second colon and what follows are
    // ignored. Empty text clears the map.
    Case const cases[] = {
        { "mix:7,tone:7,air", { { "mix", 7 }, { "tone", 7 } } },
        { "mix:7,mix:9", { { "mix", 9 } } },
        { "ghost:3,seed:x5,lead:12:4", { { "ghost", 3 }, { "seed", 0 }, { "lead", 12 } } },
        { "", {} },
    };
    for (auto const& c : cases)
    {
        TavrinProcessor p;
        // A binding made before the restore must be gone afterwards, because the map is replaced,
        // not merged.
        tvr::test::bindAll (p.shell(), { { "drive", 1 } });
        restore (p, stateWith ({ { "midimap", c.text } }));
        EXPECT_EQ (p.shell().midiMap(), c.expected) << c.text;
    }
}

TEST (State, LocksDropBlankPiecesButAreNotTrimmed)
{
    TavrinProcessor p;
    // Empty and all-space pieces are dropped.
    restore (p, stateWith ({ { "locks", "mix,, ,tone" } }));
    EXPECT_EQ (p.shell().locks(), juce::StringArray ({ "mix", "tone" }));

    // A leading space is kept as part of the name.
    restore (p, stateWith ({ { "locks", " mix" } }));
    EXPECT_EQ (p.shell().locks(), juce::StringArray ({ " mix" }));
    setPlain (p, "mix", 0.9f);
    p.loadPreset (0); // the entry with a space locks nothing
    // 0.38 is preset 0's mix, which replaces the 0.9 set just before.
    EXPECT_NEAR (plain (p, "mix"), 0.38f, 5e-4f);
}

TEST (State, FavouritesFromTheBlockOrFromTheFile)
{
    auto const file = tvr::userDataDir().getChildFile ("favourites.txt");
    ASSERT_TRUE (file.replaceWithText ("6,12"));

    TavrinProcessor p;
    // The constructor reads favourites.txt from the user data folder.
    EXPECT_EQ (p.shell().favourites(), juce::Array<int> ({ 6, 12 }));
    restore (p, stateWith ({ { "favs", "" } }));
    // An empty favs attribute leaves the list that was read from the file.
    EXPECT_EQ (p.shell().favourites(), juce::Array<int> ({ 6, 12 }));

    restore (p, stateWith ({ { "favs", "5,2,5,x" } }));
    // Repeats are dropped after the first, and a piece that is not a number reads as 0, so 5,2,5,x
    // gives 5,2,0.
    EXPECT_EQ (p.shell().favourites(), juce::Array<int> ({ 5, 2, 0 }));
    EXPECT_EQ (file.loadFileAsString(), "6,12"); // a restore never writes the file
    file.deleteFile();
}

TEST (State, UiAttributesSurviveARoundTrip)
{
    TavrinProcessor p;
    // Only attributes starting with lowercase ui_ become UI properties, with the prefix removed.
    // UI_shout is ignored and uiFilmGrain sets the film-grain flag, so two properties remain.
    restore (p, stateWith ({ { "ui_theme", "night" }, { "ui_zoom", "1.25" }, { "UI_shout", "x" }, { "uiFilmGrain", "0" } }));
    EXPECT_EQ (p.shell().uiProperties().size(), 2);
    EXPECT_EQ (p.shell().uiProperties()["theme"].toString(), "night");
    EXPECT_EQ (p.shell().uiProperties()["zoom"].toString(), "1.25");
    EXPECT_FALSE (p.shell().filmGrain());

    auto const text = textOfBlock (saved (p));
    // The next save writes the properties back with their ui_ prefix, and the flag as 0.
    EXPECT_TRUE (text.contains ("ui_theme=\"night\"")) << text.substring (0, 300);
    EXPECT_TRUE (text.contains ("ui_zoom=\"1.25\""));
    EXPECT_TRUE (text.contains ("uiFilmGrain=\"0\""));

    TavrinProcessor q;
    restore (q, saved (p));
    EXPECT_EQ (q.shell().uiProperties()["theme"].toString(), "night");
    EXPECT_EQ (q.shell().uiProperties()["zoom"].toString(), "1.25");
}

TEST (State, MissingAttributesTakeTheirDefaults)
{
    TavrinProcessor source;
    auto xml = juce::parseXML (textOfBlock (saved (source)));
    // Only root attributes are removed and the PARAM children stay, so just the shell's defaults
    // are under test.
    for (auto* a : { "preset", "uiFilmGrain", "favs", "midimap", "locks" })
        xml->removeAttribute (a);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    TavrinProcessor p;
    makeDistinct (p);
    restore (p, block);
    // The preset falls back to 2 and film grain to on. UI properties, MIDI map and locks are
    // emptied.
    EXPECT_EQ (p.shell().currentPreset(), 2);
    EXPECT_TRUE (p.shell().filmGrain());
    EXPECT_TRUE (p.shell().uiProperties().isEmpty());
    EXPECT_TRUE (p.shell().midiMap().empty());
    EXPECT_TRUE (p.shell().locks().isEmpty());
    EXPECT_EQ (p.shell().favourites(), juce::Array<int> ({ 9, 4 })); // left as they were
}

TEST (State, MissingOrDamagedParameterEntriesKeepTheirValues)
{
    TavrinProcessor source;
    source.loadPreset (0);
    auto xml = juce::parseXML (textOfBlock (saved (source)));
    auto* mix = xml->getChildByAttribute ("id", "mix");
    xml->removeChildElement (mix, true);
    xml->getChildByAttribute ("id", "tone")->removeAttribute ("value");
    xml->getChildByAttribute ("id", "air")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "crowd")->setAttribute ("value", "100");
    auto* ghost = xml->createNewChildElement ("PARAM");
    ghost->setAttribute ("id", "retired_knob");
    ghost->setAttribute ("value", "0.5");
    xml->setAttribute ("fromAnotherVersion", "yes");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    TavrinProcessor p;
    setPlain (p, "mix", 0.9f);
    setPlain (p, "tone", 0.8f);
    setPlain (p, "air", 0.7f);
    // The processor's own values for mix, tone and air must survive. An absent entry, a missing
    // value attribute and a nan each leave the parameter as it was.
    restore (p, block);
    EXPECT_NEAR (plain (p, "mix"), 0.9f, 5e-4f);
    EXPECT_NEAR (plain (p, "tone"), 0.8f, 5e-4f);
    EXPECT_NEAR (plain (p, "air"), 0.7f, 5e-4f);
    // crowd's 100 is clamped to the top of its range, 36.
    EXPECT_EQ (plain (p, "crowd"), 36.0f); // out of range ends at the edge
    // v1_semi comes from the saved preset 0 state, which shows the intact entries were still
    // applied.
    EXPECT_NEAR (plain (p, "v1_semi"), 4.0f, 1e-6);

    // The next save carries every parameter with a value, plus what this version does not know.
    auto const again = juce::parseXML (textOfBlock (saved (p)));
    // Unknown root attributes and unknown PARAM children are carried into the next save.
    EXPECT_EQ (again->getStringAttribute ("fromAnotherVersion"), "yes");
    EXPECT_NE (again->getChildByAttribute ("id", "retired_knob"), nullptr);
    for (auto const& ident : tvr::parameterIds())
    {
        auto* child = again->getChildByAttribute ("id", ident);
        ASSERT_NE (child, nullptr) << ident;
        EXPECT_TRUE (child->hasAttribute ("value")) << ident;
    }
    // PARAM values are plain, not normalised: mix writes 0.9 and crowd writes 36.
    EXPECT_NEAR (again->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 0.9, 5e-4);
    EXPECT_EQ (again->getChildByAttribute ("id", "crowd")->getIntAttribute ("value"), 36);
}

TEST (State, OutOfRangePresetIndexIsClamped)
{
    TavrinProcessor p;
    restore (p, stateWith ({ { "preset", "99" } }));
    // 99 is clamped to 54, and -4 to 0.
    EXPECT_EQ (p.getCurrentProgram(), 54);
    restore (p, stateWith ({ { "preset", "-4" } }));
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Right after a restore, the host naming the show the state is already in keeps the restored
// edits; the next programme change, even to the same show, loads it as before.
TEST (State, SameProgrammeRightAfterARestoreKeepsTheEdits)
{
    TavrinProcessor source;
    source.loadPreset (17);
    tvr::test::setPlain (source, "mix", 0.9f);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    TavrinProcessor p;
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    // The first programme change to the restored index 17 is skipped, so mix stays 0.9. The second
    // loads preset 17 and mix becomes 0.43.
    p.setCurrentProgram (17);
    EXPECT_EQ (p.getCurrentProgram(), 17);
    EXPECT_NEAR (tvr::test::plain (p, "mix"), 0.9f, 1e-4);
    p.setCurrentProgram (17);
    EXPECT_NEAR (tvr::test::plain (p, "mix"), 0.43f, 1e-4);

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    // After another restore, a different index loads at once.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_NEAR (tvr::test::plain (p, "mix"), 0.43f, 1e-4);
}

TEST (State, TheUserShowInForceTravelsWithTheStateAndOlderStatesHaveNone)
{
    TavrinProcessor source;
    source.loadPreset (45);
    source.shell().setUserShow ("My Late Show");
    auto const text = textOfBlock (saved (source));
    // userShow is written only while a user show is in force.
    EXPECT_TRUE (text.contains ("userShow=\"My Late Show\"")) << text.substring (0, 300);

    TavrinProcessor p;
    restore (p, saved (source));
    EXPECT_EQ (p.shell().userShow(), "My Late Show");
    EXPECT_EQ (p.getCurrentProgram(), 45);
    p.setCurrentProgram (45); // the host naming the restored programme keeps the restored show
    EXPECT_EQ (p.shell().userShow(), "My Late Show");
    p.setCurrentProgram (45); // a programme change after that is a factory show
    EXPECT_EQ (p.shell().userShow(), "");

    // A state written before the user show was kept, or with none in force, names none.
    TavrinProcessor fresh;
    EXPECT_FALSE (textOfBlock (saved (fresh)).contains ("userShow"));
    p.shell().setUserShow ("Leftover");
    restore (p, saved (fresh));
    // Restoring a state with no userShow attribute clears a show set beforehand.
    EXPECT_EQ (p.shell().userShow(), "");

    p.shell().setUserShow ("Leftover");
    p.loadPreset (3);
    // Loading a factory preset also clears the user show.
    EXPECT_EQ (p.shell().userShow(), "");
}
