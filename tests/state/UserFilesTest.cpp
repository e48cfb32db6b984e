// Per-user files: the data folder, favourites, the global UI settings and user presets.
#include "StateSupport.h"
#include "TestHelpers.h"
#include "processor/UserFiles.h"

using namespace tvr::test;

namespace
{
juce::File favouritesFile() { return tvr::userDataDir().getChildFile ("favourites.txt"); }

// Files in a folder whose names start with "." (temporary files that were not cleaned up).
juce::Array<juce::File> hiddenLeftovers (juce::File const& dir)
{
    juce::Array<juce::File> out;
    // The search covers only the folder itself and only files, not subfolders.
    for (auto const& f : dir.findChildFiles (juce::File::findFiles, false, ".*"))
        out.add (f);
    return out;
}
} // namespace

TEST (UserFiles, DataFolderLivesUnderHomeAndIsCreated)
{
    // HOME must be set, and the data folder must sit below it at Application Support/Tavrin.
    auto const home = juce::File (juce::String::fromUTF8 (std::getenv ("HOME")));
    auto const dir = tvr::userDataDir();
    EXPECT_TRUE (dir.isAChildOf (home)) << dir.getFullPathName() << " not under " << home.getFullPathName();
    EXPECT_EQ (dir.getFileName(), "Tavrin");
    EXPECT_EQ (dir.getParentDirectory().getFileName(), "Application Support");
    EXPECT_TRUE (dir.isDirectory());
    // Once the folder is deleted, the next userDataDir call creates it again.
    EXPECT_TRUE (dir.deleteRecursively());
    EXPECT_TRUE (tvr::userDataDir().isDirectory());
    // userPresetDir only names the Presets subfolder. Later tests find that folder absent until a
    // preset is saved.
    EXPECT_EQ (tvr::userPresetDir(), dir.getChildFile ("Presets"));
}

TEST (UserFiles, FavouritesAreReadAtConstruction)
{
    struct Case { char const* text; juce::Array<int> expected; };
    // Pieces are trimmed of spaces and line ends, and empty pieces are dropped. Non-numbers read
    // as 0 and repeats are dropped after the first, so "3, 7,abc,,3" gives 3,7,0.
    Case const cases[] = {
        { "3, 7,abc,,3", { 3, 7, 0 } },
        { "6,12,40", { 6, 12, 40 } },
        { "", {} },
        { " 12 \n, 4", { 12, 4 } },
    };
    for (auto const& c : cases)
    {
        ASSERT_TRUE (favouritesFile().replaceWithText (c.text));
        TavrinProcessor p;
        EXPECT_EQ (p.shell().favourites(), c.expected) << c.text;
    }

    favouritesFile().deleteFile();
    // A missing file gives an empty list, and so does a folder standing in the file's place.
    EXPECT_TRUE (TavrinProcessor().shell().favourites().isEmpty());

    ASSERT_TRUE (favouritesFile().createDirectory());
    EXPECT_TRUE (TavrinProcessor().shell().favourites().isEmpty());
}

TEST (UserFiles, FavouritesAreWrittenWholeThroughATemporaryFile)
{
    TavrinProcessor p;
    EXPECT_TRUE (p.setFavourites ({ 6, 3, 6, 12 }));
    // 6,3,6,12 keeps first occurrences, giving 6,3,12, and the file holds them comma-separated
    // with no spaces.
    EXPECT_EQ (p.shell().favourites(), juce::Array<int> ({ 6, 3, 12 }));
    EXPECT_EQ (favouritesFile().loadFileAsString(), "6,3,12");
    // No dot-named temporary file remains after the rename.
    EXPECT_TRUE (hiddenLeftovers (tvr::userDataDir()).isEmpty());

    EXPECT_TRUE (p.setFavourites ({}));
    // An empty list still writes the file, with zero bytes, rather than deleting it.
    EXPECT_TRUE (favouritesFile().existsAsFile());
    EXPECT_EQ (favouritesFile().getSize(), 0);

    // Another instance created afterwards sees the list.
    p.setFavourites ({ 40, 2 });
    // A new instance reads the file at construction, so it sees the list written by p.
    EXPECT_EQ (TavrinProcessor().shell().favourites(), juce::Array<int> ({ 40, 2 }));
}

TEST (UserFiles, AFailedWriteReportsFailureAndLeavesNothingBehind)
{
    auto const dir = tvr::userDataDir();

    // The target is a folder: the rename cannot replace it.
    auto const blocked = dir.getChildFile ("blocked.txt");
    ASSERT_TRUE (blocked.createDirectory());
    // The call returns false, the folder survives and the temporary file is removed.
    EXPECT_FALSE (tvr::writeFileAtomically (blocked, juce::String ("data")));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_TRUE (hiddenLeftovers (dir).isEmpty());

    // The folder is missing: nothing is created.
    EXPECT_FALSE (tvr::writeFileAtomically (dir.getChildFile ("missing/x.txt"), juce::String ("data")));
    // The missing parent folder is not created.
    EXPECT_FALSE (dir.getChildFile ("missing").exists());

    // The favourites file itself is a folder: the list changes in memory, the call says it failed.
    ASSERT_TRUE (favouritesFile().createDirectory());
    TavrinProcessor p;
    EXPECT_FALSE (p.setFavourites ({ 1, 2 }));
    // setFavourites updates the list in memory even when the write fails, and reports the failure
    // in its result.
    EXPECT_EQ (p.shell().favourites(), juce::Array<int> ({ 1, 2 }));
}

TEST (UserFiles, AReplacedFileIsNeverHalfWritten)
{
    auto const target = tvr::userDataDir().getChildFile ("big.bin");
    juce::MemoryBlock first (200000), second (300000);
    first.fillWith (1);
    second.fillWith (2);
    ASSERT_TRUE (tvr::writeFileAtomically (target, first.getData(), first.getSize()));
    ASSERT_TRUE (tvr::writeFileAtomically (target, second.getData(), second.getSize()));
    juce::MemoryBlock back;
    ASSERT_TRUE (target.loadFileAsData (back));
    // The second, larger write replaces the first entirely: every byte reads back as 2 and the
    // size is the new one.
    EXPECT_EQ (back, second);
}

TEST (UserFiles, SavingAUserPresetUsesALegalNameAndKeepsTheTypedOne)
{
    TavrinProcessor p;
    p.loadPreset (12);
    auto const result = p.saveUserPreset ("  Take: 2  ");
    EXPECT_TRUE (result.ok);
    // The name is trimmed and the colon removed, so "  Take: 2  " becomes "Take 2" with the
    // .tavrin extension.
    auto const file = tvr::userPresetDir().getChildFile ("Take 2.tavrin");
    EXPECT_EQ (result.path, file.getFullPathName());
    ASSERT_TRUE (file.existsAsFile());

    auto const text = file.loadFileAsString();
    // Preset files put a CRLF after the declaration, unlike the single-line host state.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);
    auto const xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    // The name attribute keeps the typed text, trimmed but with its colon.
    EXPECT_EQ (xml->getStringAttribute ("name"), "Take: 2");
    EXPECT_EQ (xml->getIntAttribute ("preset"), 12);
    EXPECT_EQ (xml->getNumChildElements(), tvr::numParameters);
    // Values are plain, so mix from preset 12 is 0.42.
    EXPECT_NEAR (xml->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 0.42, 1e-6);
    EXPECT_TRUE (hiddenLeftovers (tvr::userPresetDir()).isEmpty());

    // Saving again under the same name replaces the file.
    p.loadPreset (3);
    EXPECT_TRUE (p.saveUserPreset ("Take 2").ok);
    EXPECT_EQ (juce::parseXML (file)->getIntAttribute ("preset"), 3);
    // The listing shows the file name without its extension, and only once.
    EXPECT_EQ (tvr::listUserPresets(), juce::StringArray ({ "Take 2" }));
}

TEST (UserFiles, NamesWithNothingLegalFailAndWriteNothing)
{
    TavrinProcessor p;
    for (auto const* name : { "///", "   ", "", " :?* " })
    {
        auto const result = p.saveUserPreset (name);
        EXPECT_FALSE (result.ok) << name;
        EXPECT_TRUE (result.path.isEmpty()) << name;
    }
    // Failed saves never create the presets folder.
    EXPECT_FALSE (tvr::userPresetDir().exists());
}

// Names that would leave a file nobody can use: only dots, control characters (a pasted line
// end, a bell), device names that Windows reserves whatever the extension. Each is refused
// before anything is written, and loading by that name finds nothing.
TEST (UserFiles, UnusableNamesAreRefusedAndWriteNothing)
{
    TavrinProcessor p;
    juce::StringArray const unusable { ".", "..", " . . ", "...:", "CON", "nul", "Com1", "LPT9", "aux.live", "prn .",
                                       juce::String ("Take") + juce::String::charToString (7) + "2",
                                       "Late\nShow", "tab\there", juce::String ("del") + juce::String::charToString (0x7f) };
    for (auto const& name : unusable)
    {
        auto const result = p.saveUserPreset (name);
        EXPECT_FALSE (result.ok) << name.toRawUTF8();
        EXPECT_TRUE (result.path.isEmpty()) << name.toRawUTF8();
        EXPECT_FALSE (p.loadUserPreset (name)) << name.toRawUTF8();
        // userPresetFileName also returns empty for each of these names.
        EXPECT_TRUE (tvr::userPresetFileName (name).isEmpty()) << name.toRawUTF8();
    }
    EXPECT_FALSE (tvr::userPresetDir().exists()) << "nothing was written";

    // Near misses are ordinary names.
    for (auto const* name : { "Con Brio", "Console", "COM10", "LPT0", ".hidden take", "Take 2." })
        EXPECT_TRUE (p.saveUserPreset (name).ok) << name;
    // Six files exist, so no two of these names map to the same file.
    EXPECT_EQ (tvr::listUserPresets().size(), 6);
    tvr::userPresetDir().deleteRecursively();
}

// JUCE's getChildFile reads a leading "~" as a home folder, or as a path relative to the working
// directory when no user has that name: such names could be neither saved nor loaded. The preset
// must land in the presets folder and load back.
TEST (UserFiles, ANameStartingWithATildeStaysInThePresetsFolder)
{
    TavrinProcessor p;
    p.loadPreset (8);
    auto const cwdFile = juce::File::getCurrentWorkingDirectory().getChildFile ("~Late Show.tavrin");
    auto const result = p.saveUserPreset ("~Late Show");
    EXPECT_TRUE (result.ok);
    // the path by hand: getChildFile would read the "~" the same way
    juce::File const file (tvr::userPresetDir().getFullPathName() + "/~Late Show.tavrin");
    EXPECT_EQ (result.path, file.getFullPathName());
    EXPECT_TRUE (file.existsAsFile());
    // Nothing may land in the working directory; the delete below cleans up if it did.
    EXPECT_FALSE (cwdFile.exists()) << "written into the working directory";
    cwdFile.deleteFile();
    EXPECT_EQ (tvr::listUserPresets(), juce::StringArray ({ "~Late Show" }));

    p.loadPreset (3);
    // The preset loads back under the same name and restores preset 8.
    EXPECT_TRUE (p.loadUserPreset ("~Late Show"));
    EXPECT_EQ (p.shell().currentPreset(), 8);
    // Even a bare "~" gives a file inside the presets folder.
    EXPECT_EQ (tvr::userPresetFile (tvr::userPresetDir(), "~").getParentDirectory(), tvr::userPresetDir());
    tvr::userPresetDir().deleteRecursively();
}

TEST (UserFiles, ListingIsSortedIgnoringCaseAndOnlyHoldsPresets)
{
    EXPECT_TRUE (tvr::listUserPresets().isEmpty()); // no folder yet

    auto const dir = tvr::userPresetDir();
    ASSERT_TRUE (dir.createDirectory());
    for (auto const* name : { "b.tavrin", "A.tavrin", "c.txt", "Late Show.tavrin", "a2.tavrin.bak" })
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText ("<STATE/>"));
    ASSERT_TRUE (dir.getChildFile ("folder.tavrin").createDirectory());
    ASSERT_TRUE (dir.getChildFile ("sub").getChildFile ("deep.tavrin").create());

    // Only regular files ending in .tavrin directly in the folder count. The .txt and .bak files,
    // the folder named folder.tavrin and the file in sub are left out. Names lose the extension
    // and sort ignoring case: A, b, Late Show.
    EXPECT_EQ (tvr::listUserPresets(), juce::StringArray ({ "A", "b", "Late Show" }));
}

TEST (UserFiles, LoadingAUserPresetSetsEveryParameterEvenLockedOnes)
{
    TavrinProcessor p;
    p.loadPreset (27);
    setPlain (p, "lead", 0.3f);
    ASSERT_TRUE (p.saveUserPreset ("Loft").ok);

    p.loadPreset (0);
    setPlain (p, "lead", 0.9f);
    // Locks and the current preset are set to differ from the file. This shows that loading a user
    // preset ignores locks and takes the preset number from the file.
    p.shell().setLocks (juce::StringArray { "mix", "lead", "v3_delay" });
    p.shell().setCurrentPreset (5);

    GestureLog log;
    p.addListener (&log);
    EXPECT_TRUE (p.loadUserPreset ("Loft"));
    p.removeListener (&log);

    for (auto const& [ident, value] : p.presetValues (27))
        EXPECT_NEAR (plain (p, ident), value, 5e-4f) << ident;
    EXPECT_NEAR (plain (p, "lead"), 0.3f, 5e-4f);
    EXPECT_EQ (p.shell().currentPreset(), 27);

    // Every parameter named in the file is written, each inside its own gesture.
    ASSERT_EQ (log.events.size(), (size_t) tvr::numParameters * 3);
    for (size_t k = 0; k < log.events.size(); k += 3)
    {
        EXPECT_EQ (log.events[k].kind, 'b');
        EXPECT_EQ (log.events[k + 1].kind, 'v');
        EXPECT_EQ (log.events[k + 2].kind, 'e');
        EXPECT_EQ (log.events[k].index, (int) k / 3);
        EXPECT_EQ (log.events[k + 2].index, (int) k / 3);
    }
    EXPECT_EQ (log.programChanges, 0);
}

TEST (UserFiles, LoadingFollowsTheFileNotTheDefaults)
{
    auto const dir = tvr::userPresetDir();
    ASSERT_TRUE (dir.createDirectory());
    // No "preset" attribute; mix without a value; an unknown parameter; a damaged number.
    ASSERT_TRUE (dir.getChildFile ("Hand Made.tavrin").replaceWithText (
        "<?xml version=\"1.0\"?><SOMETHING><PARAM id=\"tone\" value=\"0.2\"/><PARAM id=\"mix\"/>"
        "<PARAM id=\"gone\" value=\"3\"/><PARAM id=\"air\" value=\"nan\"/><PARAM id=\"crowd\" value=\"99\"/></SOMETHING>"));

    TavrinProcessor p;
    p.shell().setCurrentPreset (33);
    setPlain (p, "air", 0.6f);
    EXPECT_TRUE (p.loadUserPreset ("Hand Made"));
    EXPECT_NEAR (plain (p, "tone"), 0.2f, 5e-4f);
    // A PARAM without a value sets the parameter to 0, unlike a host restore, which keeps it. A
    // nan keeps the old air value, 99 clamps to 36 and the unknown gone entry is ignored.
    EXPECT_EQ (plain (p, "mix"), 0.0f);
    EXPECT_NEAR (plain (p, "air"), 0.6f, 5e-4f);
    EXPECT_EQ (plain (p, "crowd"), 36.0f);
    EXPECT_NEAR (plain (p, "spread"), 0.7f, 5e-4f); // not in the file: unchanged
    // With no preset attribute, the current preset stays 33.
    EXPECT_EQ (p.shell().currentPreset(), 33);

    // The received name is made legal, not trimmed.
    EXPECT_TRUE (p.loadUserPreset ("Hand: Made"));
    EXPECT_FALSE (p.loadUserPreset (" Hand Made"));
}

TEST (UserFiles, UnreadablePresetsChangeNothing)
{
    auto const dir = tvr::userPresetDir();
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (dir.getChildFile ("Broken.tavrin").replaceWithText ("<STATE preset=\"9\"><PARAM id=\"mix\" value=\"0.1\""));
    ASSERT_TRUE (dir.getChildFile ("Text.tavrin").replaceWithText ("just words"));
    ASSERT_TRUE (dir.getChildFile ("Folder.tavrin").createDirectory());

    TavrinProcessor p;
    p.loadPreset (6);
    auto const before = ShellSnapshot::of (p);
    // Truncated XML, plain text, a folder, an absent file and an empty name each return false and
    // leave the snapshot unchanged.
    for (auto const* name : { "Broken", "Text", "Folder", "Nobody", "" })
    {
        EXPECT_FALSE (p.loadUserPreset (name)) << name;
        EXPECT_TRUE (ShellSnapshot::of (p) == before) << name;
    }
}

TEST (UserFiles, WindowScaleIsStoredLimited)
{
    // A missing settings file reads as scale 1.0.
    auto const elsewhere = tvr::userDataDir().getChildFile ("none.settings");
    // A settings file that does not exist reads scale as the given default.
    EXPECT_EQ (tvr::openUiSettings (elsewhere)->getDoubleValue ("scale", 1.0), 1.0);
    EXPECT_EQ (tvr::windowScale(), 1.0);

    struct Case { double requested; double stored; };
    // Requests are clamped to the range 1.0 to 1.5, and nan becomes 1.0. So 2.0 stores 1.5, 0.5
    // stores 1.0 and 1.25 stays.
    for (auto const c : { Case { 2.0, 1.5 }, Case { 0.5, 1.0 }, Case { 1.25, 1.25 }, Case { std::nan (""), 1.0 } })
    {
        // setWindowScale returns the stored value as a float.
        EXPECT_EQ (tvr::setWindowScale (c.requested), (float) c.stored) << c.requested;
        EXPECT_EQ (tvr::windowScale(), c.stored);
        // Saved at once, in the XML form other instances read.
        auto const onDisk = tvr::openUiSettings (tvr::userDataDir().getChildFile ("ui.settings"));
        EXPECT_EQ (onDisk->getDoubleValue ("scale", -1.0), c.stored) << c.requested;
    }
    auto const xml = juce::parseXML (tvr::userDataDir().getChildFile ("ui.settings"));
    ASSERT_NE (xml, nullptr);
    // The file uses the JUCE PropertiesFile XML form: a PROPERTIES root with one child per key.
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_NE (xml->getChildByAttribute ("name", "scale"), nullptr);
}

TEST (UserFiles, UiValuesGoToTheInstanceAndTheFourPageSettingsToTheGlobalFile)
{
    TavrinProcessor p;
    p.setUiValue ("text", "large");
    p.setUiValue ("intro", false);
    p.setUiValue ("tour", true);
    p.setUiValue ("theme", "velvet");
    p.setUiValue ("", "ignored");

    EXPECT_EQ (p.shell().uiProperties()["text"].toString(), "large");
    EXPECT_EQ (p.shell().uiProperties()["theme"].toString(), "velvet");
    // There are four properties: text, intro, tour and theme, since the empty key is ignored. Keys
    // sent to the global file are kept in the instance too.
    EXPECT_EQ (p.shell().uiProperties().size(), 4);

    auto const onDisk = tvr::openUiSettings (tvr::userDataDir().getChildFile ("ui.settings"));
    EXPECT_EQ (onDisk->getValue ("text"), "large");
    // Booleans are stored as 0 and 1 on disk, and theme stays in the instance only.
    EXPECT_EQ (onDisk->getValue ("intro"), "0");
    EXPECT_EQ (onDisk->getValue ("tour"), "1");
    EXPECT_FALSE (onDisk->containsKey ("theme"));

    // "grain" is the film-grain flag alone.
    p.setUiValue ("grain", false);
    EXPECT_FALSE (p.shell().filmGrain());
    EXPECT_FALSE (p.shell().uiProperties().contains ("grain"));

    // What the page reads back: global keys, then instance values, then grain and scale.
    auto const ui = p.uiState();
    auto* obj = ui.getDynamicObject();
    ASSERT_NE (obj, nullptr);
    EXPECT_EQ (ui["text"].toString(), "large");
    // intro reads back as a real bool, not as the text 0.
    EXPECT_TRUE (ui["intro"].isBool());
    EXPECT_FALSE ((bool) ui["intro"]);
    EXPECT_TRUE ((bool) ui["tour"]);
    EXPECT_EQ (ui["theme"].toString(), "velvet");
    EXPECT_FALSE ((bool) ui["grain"]);
    EXPECT_EQ ((double) ui["scale"], 1.0);
    auto const& props = obj->getProperties();
    // grain and scale come last, in that order.
    EXPECT_EQ (props.getName (props.size() - 2).toString(), "grain");
    EXPECT_EQ (props.getName (props.size() - 1).toString(), "scale");
}
