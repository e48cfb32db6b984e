// Every native function, called through the page's own dispatch: a "__juce__invoke" message in,
// the "__juce__complete" answer out. HOME is a temporary folder (see tests/support/TestMain.cpp).
#include "processor/UserFiles.h"
#include "EditorTestSupport.h"
#include "processor/TavrinProcessor.h"
#include "TestHelpers.h"

using tvr::test::HeadlessEditor;
using tvr::test::keysOf;

namespace
{
// HOME is temporary, so this desktop folder can be created and deleted freely by the picture
// tests.
juce::File desktop()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

// Favourites, ui.settings and the Presets folder all live under the user data directory.
juce::File userFile (juce::String const& name)
{
    return tvr::userDataDir().getChildFile (name);
}

// A 1 x 1 PNG, as a data URL like the page's canvas produces.
constexpr char const* pngDataUrl =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
} // namespace

TEST (NativeFunctions, RegisteredInTableOrderAndAnnouncedToThePage)
{
    HeadlessEditor h;
    // The bootstrap script embeds the initialisation data as JSON after "initialisationData: " and
    // before the last "};", which is cut out and parsed.
    auto const script = h.editor->browser.bootstrapScript();
    juce::StringArray const expected { "frontendReady", "getState", "setParam", "beginGesture", "endGesture",
                                       "loadPreset", "setFavs", "keyAction", "setUi", "savePreset",
                                       "loadUserPreset", "presetParams", "midiLearn", "midiForget", "getMidiMap",
                                       "setLocks", "getLocks", "setInputMute", "openUrl", "setWindowScale", "saveStub" };
    auto const init = juce::JSON::parse (script.fromFirstOccurrenceOf ("initialisationData: ", false, false)
                                             .upToLastOccurrenceOf ("};", false, false));
    auto const functions = init["__juce__functions"];
    ASSERT_TRUE (functions.isArray());
    juce::StringArray names;
    for (auto const& n : *functions.getArray())
        names.add (n.toString());
    // StringArray comparison is ordered, so this checks registration order as well as the names.
    EXPECT_EQ (names, expected);
    EXPECT_EQ (juce::JSON::toString (init["__juce__platform"], true), R"(["linux"])");
    // The editor binds no sliders, toggles, combo boxes or global events through JUCE's relays;
    // everything goes through the native functions.
    for (auto const* empty : { "__juce__registeredGlobalEventIds", "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
        EXPECT_EQ (init[empty].size(), 0) << empty;
}

TEST (NativeFunctions, UnknownNameStillSettlesThePromise)
{
    HeadlessEditor h;
    // A name nothing registered still yields an answer, a void one, instead of leaving the call
    // without a result.
    EXPECT_TRUE (h.call ("noSuchFunction", "[1,2]").isVoid());
}

TEST (NativeFunctions, GetStateHasKeysInOrderAndAllParameters)
{
    HeadlessEditor h;
    auto const s = h.call ("getState");
    // keysOf keeps the object's insertion order, so this checks the order of getState's keys too.
    EXPECT_EQ (keysOf (s), juce::StringArray ({ "params", "preset", "userShow", "favs", "ui", "userPresets", "version" }));
    EXPECT_EQ (keysOf (s["params"]).size(), tvr::numParameters);
    // A fresh editor opens on factory preset 2.
    EXPECT_EQ ((int) s["preset"], 2);
    EXPECT_EQ (s["version"].toString(), "1.0.0");
    // Parameters are reported as plain values, the same ones h.plain reads.
    EXPECT_NEAR ((double) s["params"]["mix"], h.plain ("mix"), 1e-6);
    auto const ui = s["ui"];
    EXPECT_TRUE ((bool) ui["grain"]);
    EXPECT_DOUBLE_EQ ((double) ui["scale"], 1.0);
}

TEST (NativeFunctions, SetParamNeedsAKnownIdAndAValue)
{
    HeadlessEditor h;
    auto const before = h.plain ("mix");
    tvr::test::GestureLog gestures;
    h.processor.addListener (&gestures);

    // A missing value, an unknown id and no arguments at all are each ignored, leaving mix
    // unchanged.
    h.call ("setParam", R"(["mix"])");
    h.call ("setParam", R"(["nope", 0.9])");
    h.call ("setParam");
    EXPECT_FLOAT_EQ (h.plain ("mix"), before);

    EXPECT_TRUE (h.call ("setParam", R"(["mix", 0.9])").isVoid());
    EXPECT_NEAR (h.plain ("mix"), 0.9f, 0.0005f); // the parameter's own 0.001 step
    h.call ("setParam", R"(["v2_semi", -7])");
    EXPECT_FLOAT_EQ (h.plain ("v2_semi"), -7.0f);
    // A boolean is accepted as a value: false is stored as 0.
    h.call ("setParam", R"(["v1_on", false])");
    EXPECT_FLOAT_EQ (h.plain ("v1_on"), 0.0f);

    // setParam alone opens no gesture; the page brackets drags itself.
    for (auto const& e : gestures.events)
        EXPECT_EQ (e.kind, 'v');
    h.processor.removeListener (&gestures);
}

TEST (NativeFunctions, GesturesBracketOnlyKnownParameters)
{
    HeadlessEditor h;
    tvr::test::GestureLog gestures;
    h.processor.addListener (&gestures);
    h.call ("beginGesture", R"(["mix"])");
    h.call ("setParam", R"(["mix", 0.25])");
    h.call ("endGesture", R"(["mix"])");
    h.call ("beginGesture", R"(["nope"])");
    h.call ("endGesture");
    h.processor.removeListener (&gestures);

    // Only the mix bracket is logged: begin, value, end. The unknown id and the call without
    // arguments add no events.
    ASSERT_EQ (gestures.events.size(), 3u);
    EXPECT_EQ (gestures.events[0].kind, 'b');
    EXPECT_EQ (gestures.events[1].kind, 'v');
    EXPECT_EQ (gestures.events[2].kind, 'e');
}

TEST (NativeFunctions, LoadPresetClampsAndNeedsAnIndex)
{
    HeadlessEditor h;
    // Without an index the call reports failure and the current preset stays at 2.
    EXPECT_FALSE ((bool) h.call ("loadPreset")["ok"]);
    EXPECT_EQ (h.processor.shell().currentPreset(), 2);

    // Indexes are clamped rather than refused: 99 lands on the last factory preset, 54, and -3
    // lands on 0.
    EXPECT_TRUE ((bool) h.call ("loadPreset", "[99]")["ok"]);
    EXPECT_EQ (h.processor.shell().currentPreset(), 54);
    for (auto const& [id, value] : h.processor.presetValues (54))
        EXPECT_NEAR (h.plain (id), value, 0.001f) << id;

    EXPECT_TRUE ((bool) h.call ("loadPreset", "[-3]")["ok"]);
    EXPECT_EQ (h.processor.shell().currentPreset(), 0);
}

TEST (NativeFunctions, SetFavsKeepsFirstAppearancesAndWritesTheFile)
{
    HeadlessEditor h;
    // Duplicates are dropped and first appearances keep their order: [6, 3, 6, 12] becomes 6, 3,
    // 12, stored comma-separated without spaces.
    h.call ("setFavs", "[[6, 3, 6, 12]]");
    EXPECT_EQ (h.processor.shell().favourites(), juce::Array<int> ({ 6, 3, 12 }));
    EXPECT_EQ (userFile ("favourites.txt").loadFileAsString(), "6,3,12");
    EXPECT_EQ (juce::JSON::toString (h.call ("getState")["favs"], true), "[6, 3, 12]");

    // Without an argument the list is cleared, and the file is kept with no content instead of
    // being deleted.
    h.call ("setFavs");
    EXPECT_TRUE (h.processor.shell().favourites().isEmpty());
    EXPECT_TRUE (userFile ("favourites.txt").existsAsFile());
    EXPECT_EQ (userFile ("favourites.txt").getSize(), 0);

    h.call ("setFavs", "[[1]]");
    h.call ("setFavs", R"(["6,3"])"); // not an array: clears
    EXPECT_TRUE (h.processor.shell().favourites().isEmpty());
}

TEST (NativeFunctions, KeyActionStoresTheCommandCode)
{
    HeadlessEditor h;
    struct Case { char const* args; int code; };
    // Each known word maps to a command code from 1 to 7. The match is case-sensitive, so "LISTEN"
    // gives 0, as do unknown words and no argument.
    for (auto const& c : { Case { R"(["follow"])", 1 }, Case { R"(["stay"])", 2 }, Case { R"(["relisten"])", 3 },
                           Case { R"(["listen"])", 4 }, Case { R"(["finish"])", 5 }, Case { R"(["accept"])", 6 },
                           Case { R"(["cancel"])", 7 }, Case { R"(["LISTEN"])", 0 }, Case { R"(["dance"])", 0 },
                           Case { "[]", 0 } })
    {
        // Resetting to -1 first shows that each call stores its own code, including 0, and that
        // nothing is left over from the previous case.
        h.processor.postKeyCommand (-1);
        h.call ("keyAction", c.args);
        EXPECT_EQ (h.processor.pendingKeyCommand(), c.code) << c.args;
    }
}

TEST (NativeFunctions, SetUiSplitsInstanceGlobalAndGrain)
{
    HeadlessEditor h;
    auto& global = tvr::globalUi();
    auto const settings = userFile ("ui.settings");

    // "text" goes to both the instance's properties and the shared global settings, and the
    // settings file is written straight away.
    h.call ("setUi", R"(["text", "large"])");
    EXPECT_EQ (h.processor.shell().uiProperties()["text"].toString(), "large");
    EXPECT_EQ (global.getValue ("text"), "large");
    EXPECT_TRUE (settings.loadFileAsString().contains ("large")) << "saved at once";

    // "grain" is held only as the instance's film-grain flag, never as a property or a global
    // value.
    h.call ("setUi", R"(["grain", false])");
    EXPECT_FALSE (h.processor.shell().filmGrain());
    EXPECT_FALSE (h.processor.shell().uiProperties().contains ("grain"));
    EXPECT_FALSE (global.containsKey ("grain"));

    // A true value is kept in the global settings as the text "1".
    h.call ("setUi", R"(["tour", true])");
    EXPECT_EQ (global.getValue ("tour"), "1");
    h.call ("setUi", R"(["layout", "wide"])"); // per instance only
    EXPECT_EQ (h.processor.shell().uiProperties()["layout"].toString(), "wide");
    EXPECT_FALSE (global.containsKey ("layout"));

    // A key without a value and an empty key change nothing, either per instance or globally.
    auto const propsBefore = h.processor.shell().uiProperties().size();
    h.call ("setUi", R"(["text"])");
    h.call ("setUi", R"(["", 3])");
    EXPECT_EQ (h.processor.shell().uiProperties().size(), propsBefore);
    EXPECT_EQ (global.getValue ("text"), "large");

    // getState merges both stores: "tour", kept globally as "1", comes back as a boolean.
    auto const ui = h.call ("getState")["ui"];
    EXPECT_EQ (ui["text"].toString(), "large");
    EXPECT_TRUE (ui["tour"].isBool() && (bool) ui["tour"]);
    EXPECT_FALSE ((bool) ui["grain"]);
    EXPECT_EQ (ui["layout"].toString(), "wide");
    // The global settings persist through the file, so they are emptied and saved so that later
    // tests start clean.
    global.clear();
    global.saveIfNeeded();
}

TEST (NativeFunctions, SaveAndLoadUserPresets)
{
    HeadlessEditor h;
    // A name made only of spaces is refused, with an empty path.
    auto const r0 = h.call ("savePreset", R"(["   "])");
    EXPECT_FALSE ((bool) r0["ok"]);
    EXPECT_EQ (r0["path"].toString(), "");

    h.call ("loadPreset", "[12]");
    h.call ("setParam", R"(["mix", 0.25])");
    // The name is trimmed and becomes the file name, with ".tavrin", inside Presets; the XML
    // records the name and the factory preset it was based on.
    auto const r = h.call ("savePreset", R"(["  Late Show  "])");
    EXPECT_TRUE ((bool) r["ok"]);
    auto const file = juce::File (r["path"].toString());
    EXPECT_EQ (file.getFileName(), "Late Show.tavrin");
    EXPECT_EQ (file.getParentDirectory(), userFile ("Presets"));
    auto const xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Late Show");
    EXPECT_EQ (xml->getIntAttribute ("preset"), 12);

    h.call ("loadPreset", "[3]");
    h.call ("setLocks", R"([["mix"]])"); // locks do not protect against user presets
    EXPECT_TRUE ((bool) h.call ("loadUserPreset", R"(["Late Show"])")["ok"]);
    EXPECT_NEAR (h.plain ("mix"), 0.25f, 0.0005f);
    EXPECT_EQ (h.processor.shell().currentPreset(), 12);

    // An unknown name and a missing name both fail.
    EXPECT_FALSE ((bool) h.call ("loadUserPreset", R"(["No Such Show"])")["ok"]);
    EXPECT_FALSE ((bool) h.call ("loadUserPreset")["ok"]);
    // An unreadable preset file fails to load and leaves parameters as they were, so mix stays at
    // 0.5.
    userFile ("Presets").getChildFile ("Broken.tavrin").replaceWithText ("not xml at all");
    h.call ("setParam", R"(["mix", 0.5])");
    EXPECT_FALSE ((bool) h.call ("loadUserPreset", R"(["Broken"])")["ok"]);
    EXPECT_NEAR (h.plain ("mix"), 0.5f, 0.0005f);

    // Both the valid and the unreadable file are listed, by name without extension.
    auto const names = h.call ("getState")["userPresets"];
    EXPECT_EQ (juce::JSON::toString (names, true), R"(["Broken", "Late Show"])");
    userFile ("Presets").deleteRecursively();
}

TEST (NativeFunctions, PresetParamsReadsWithoutLoading)
{
    HeadlessEditor h;
    // Without an index the current preset's values are returned, with keys in presetValues order.
    auto const current = h.call ("presetParams");
    auto const expected = h.processor.presetValues (2);
    ASSERT_EQ (keysOf (current).size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (keysOf (current)[(int) i], expected[i].first);
        EXPECT_NEAR ((double) current[juce::Identifier (expected[i].first)], expected[i].second, 1e-6);
    }
    auto const last = h.call ("presetParams", "[99]");
    // The index is clamped as in loadPreset, 99 to 54, and entry 42 of that preset's values is
    // taken as mix's. Reading does not change the current preset.
    EXPECT_NEAR ((double) last["mix"], h.processor.presetValues (54)[42].second, 1e-6);
    EXPECT_EQ (h.processor.shell().currentPreset(), 2);
}

TEST (NativeFunctions, MidiLearnForgetAndMap)
{
    HeadlessEditor h;
    // Starting to learn bumps the MIDI map version by one, so the page can notice the change.
    auto const v0 = h.processor.shell().midiMapVersion();
    h.call ("midiLearn", R"(["mix"])");
    EXPECT_EQ (h.processor.shell().learnTarget(), "mix");
    EXPECT_TRUE (h.processor.isLearning());
    EXPECT_EQ (h.processor.shell().midiMapVersion(), v0 + 1);

    // An unknown id, an empty id or no argument each cancel learning that is in progress.
    for (auto const* args : { R"(["nope"])", R"([""])", "[]" })
    {
        h.call ("midiLearn", R"(["mix"])");
        h.call ("midiLearn", args);
        EXPECT_EQ (h.processor.shell().learnTarget(), "") << args;
        EXPECT_FALSE (h.processor.isLearning()) << args;
    }

    tvr::test::bindAll (h.processor.shell(), { { "tone", 7 }, { "mix", 21 } });
    // The map gives each bound parameter's controller number.
    EXPECT_EQ (juce::JSON::toString (h.call ("getMidiMap"), true), R"({"mix": 21, "tone": 7})");

    auto const v1 = h.processor.shell().midiMapVersion();
    h.call ("midiForget", R"(["mix"])");
    // Forgetting a parameter bumps the version even when nothing was bound, so two calls add two;
    // a call without an argument adds nothing.
    h.call ("midiForget", R"(["drive"])"); // nothing bound: still announced
    EXPECT_EQ (h.processor.shell().midiMapVersion(), v1 + 2);
    h.call ("midiForget");
    EXPECT_EQ (h.processor.shell().midiMapVersion(), v1 + 2);
    EXPECT_EQ (juce::JSON::toString (h.call ("getMidiMap"), true), R"({"tone": 7})");
}

TEST (NativeFunctions, LocksAreTextsKeptOnceInOrder)
{
    HeadlessEditor h;
    // Every entry is kept as text, even unknown ids and the number 5, with repeats dropped and
    // first appearances kept in order.
    h.call ("setLocks", R"([["mix", "tone", "mix", "unknown", 5]])");
    EXPECT_EQ (h.processor.shell().locks(), juce::StringArray ({ "mix", "tone", "unknown", "5" }));
    EXPECT_EQ (juce::JSON::toString (h.call ("getLocks"), true), R"(["mix", "tone", "unknown", "5"])");

    auto const mixBefore = h.plain ("mix");
    h.call ("loadPreset", "[20]");
    EXPECT_FLOAT_EQ (h.plain ("mix"), mixBefore) << "locked parameters survive factory presets";

    // An argument that is not an array clears the locks, and so does a call without arguments.
    h.call ("setLocks", R"(["mix"])");
    EXPECT_TRUE (h.processor.shell().locks().isEmpty());
    h.call ("setLocks", R"([["Mix"]])");
    h.call ("setLocks");
    EXPECT_TRUE (h.processor.shell().locks().isEmpty());
}

TEST (NativeFunctions, InputMuteIsAcceptedAndIgnored)
{
    HeadlessEditor h;
    // The call returns void, and the next tick still reports the input as unmuted.
    EXPECT_TRUE (h.call ("setInputMute", "[true]").isVoid());
    // reveal and a direct timer callback force a "tick" message into the log.
    h.reveal();
    h.editor->timerCallback();
    EXPECT_FALSE ((bool) h.log.named ("tick").back().payload["inMuted"]);
}

TEST (NativeFunctions, OpenUrlOnlyForEncryptedWebAddresses)
{
    HeadlessEditor h;
    juce::StringArray opened;
    // The launcher is a swappable static function; it is saved and restored so no other test ever
    // opens a browser.
    auto const saved = TavrinEditor::urlLauncher();
    TavrinEditor::urlLauncher() = [&] (juce::String const& url) { opened.add (url); };
    for (auto const* args : { R"(["https://orlomar.example/tavrin"])", R"(["HTTPS://EXAMPLE.COM"])", R"(["http://example.com"])",
                              R"(["file:///etc/passwd"])", R"x(["javascript:alert(1)"])x", R"([" https://x.y"])", "[]" })
        h.call ("openUrl", args);
    TavrinEditor::urlLauncher() = saved;
    // Only addresses that begin with https, in any letter case, are opened; a leading space, other
    // schemes and no argument are all refused.
    EXPECT_EQ (opened, juce::StringArray ({ "https://orlomar.example/tavrin", "HTTPS://EXAMPLE.COM" }));
}

TEST (NativeFunctions, SetWindowScaleLimitsStoresAndResizes)
{
    HeadlessEditor h;
    auto& global = tvr::globalUi();
    struct Case { char const* args; double stored; int width, height; };
    // Scales are clamped to 1.0..1.5 and the size is 980 x 642 times the scale, rounded: 1.3 gives
    // 1274 x 834.6, so 835, and 1.15 gives 1127 x 738.3, so 738. Both 0.2 and a missing argument
    // store 1.0.
    for (auto const& c : { Case { "[3]", 1.5, 1470, 963 }, Case { "[1.3]", 1.3, 1274, 835 },
                           Case { "[0.2]", 1.0, 980, 642 }, Case { "[1.15]", 1.15, 1127, 738 },
                           Case { "[]", 1.0, 980, 642 } })
    {
        SCOPED_TRACE (c.args);
        h.call ("setWindowScale", c.args);
        EXPECT_DOUBLE_EQ (global.getDoubleValue ("scale"), c.stored);
        EXPECT_EQ (h.editor->getWidth(), c.width);
        EXPECT_EQ (h.editor->getHeight(), c.height);
        EXPECT_TRUE (userFile ("ui.settings").loadFileAsString().contains ("\"scale\""));
    }
    h.call ("setWindowScale", "[1.3]");
    // A new editor reads the stored scale at construction and opens at 1274 x 835.
    HeadlessEditor reopened; // a new editor opens at the stored size
    EXPECT_EQ (reopened.editor->getWidth(), 1274);
    EXPECT_EQ (reopened.editor->getHeight(), 835);
    EXPECT_DOUBLE_EQ ((double) reopened.call ("getState")["ui"]["scale"], 1.3);
    global.clear();
    global.saveIfNeeded();
}

TEST (NativeFunctions, UiSettingsGoThroughTheProcessorsOwnFunctions)
{
    // The editor keeps no rules of its own about "ui.settings": whatever the page sends is stored
    // exactly as the processor's setWindowScale and setUiValue store it, and getState's "ui" is
    // the processor's uiState(). Out-of-range and non-finite scales are where a copy drifts.
    HeadlessEditor h;
    auto& global = tvr::globalUi();
    // The inputs include values that parse as infinities, a numeric string, a boolean and null.
    for (auto const* args : { "[1e400]", "[-1e400]", "[1.3]", "[7]", "[0]", "[\"1.15\"]", "[true]", "[null]" })
    {
        SCOPED_TRACE (args);
        h.call ("setWindowScale", args);
        auto const viaEditor = global.getValue ("scale");
        auto const size = h.editor->getBounds();
        // The processor's own setWindowScale is called on the same input; an unchanged stored text
        // shows the editor had already stored exactly what it stores.
        auto const expected = tvr::setWindowScale ((double) juce::JSON::parse (args)[0]);
        EXPECT_EQ (viaEditor, global.getValue ("scale"));
        // Only the size is compared; the editor's position is ignored.
        EXPECT_EQ (size, TavrinEditor::sizeForScale (expected).withPosition (size.getPosition()));
    }

    TavrinProcessor reference;
    for (auto const* args : { R"(["text", "xl"])", R"(["intro", false])", R"(["fmtlock", 1])", R"(["tour", "yes"])",
                              R"(["grain", 0])", R"(["layout", {"a": 1}])", R"(["scale", 1.5])" })
    {
        SCOPED_TRACE (args);
        auto const parsed = juce::JSON::parse (args);
        h.call ("setUi", args);
        auto const afterEditor = global.getAllProperties().getDescription();
        // The same value is applied through a separate processor; because the global settings are
        // shared, an unchanged description means the editor stored the same thing.
        reference.setUiValue (parsed[0].toString(), parsed[1]);
        EXPECT_EQ (global.getAllProperties().getDescription(), afterEditor);
        EXPECT_EQ (juce::JSON::toString (h.call ("getState")["ui"], true), juce::JSON::toString (reference.uiState(), true));
    }
    global.clear();
    global.saveIfNeeded();
}

// Only a PNG picture reaches the desktop: text, another format, a PNG signature on garbage, an
// absurd size or bytes smuggled after the picture's end are refused and nothing is written.
TEST (NativeFunctions, SaveStubWritesOnlyPngPictures)
{
    HeadlessEditor h;
    // The desktop folder is removed first, so the existence check below means nothing was written.
    desktop().deleteRecursively();
    juce::MemoryOutputStream png;
    // The embedded test picture is decoded into raw PNG bytes, which the cases below alter.
    juce::Base64::convertFromBase64 (png, juce::String (pngDataUrl).fromFirstOccurrenceOf ("base64,", false, false));
    auto const url = [] (juce::MemoryBlock const& b) { return "[\"data:image/png;base64," + juce::Base64::toBase64 (b.getData(), b.getSize()) + "\"]"; };
    // Each value is appended as the first byte in memory of its int.
    auto const bytes = [] (std::initializer_list<int> values) { juce::MemoryBlock b; for (auto v : values) b.append (&v, 1); return b; };

    auto withTail = png.getMemoryBlock();
    withTail.append ("#!/bin/sh\n", 10);
    auto huge = png.getMemoryBlock();
    // Offset 16 is where a PNG header's width begins.
    static_cast<char*> (huge.getData())[16] = 0x7f; // the header now gives a width of 0x7f000001
    auto const text = juce::String ("#!/bin/sh\nrm -rf ~\n");

    struct Case { char const* what; juce::String args; };
    Case const cases[] = {
        { "a script", url (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())) },
        { "a GIF", url (bytes ({ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';' })) },
        { "a signature alone", url (bytes ({ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' })) },
        { "a picture two billion pixels wide", url (huge) },
        { "bytes after the end", url (withTail) },
    };
    // Every refused case answers with ok false and an empty path.
    for (auto const& c : cases)
    {
        auto const r = h.call ("saveStub", c.args);
        EXPECT_FALSE ((bool) r["ok"]) << c.what;
        EXPECT_EQ (r["path"].toString(), "") << c.what;
    }
    EXPECT_FALSE (desktop().getChildFile ("Tavrin.png").exists());
    // The unaltered picture is accepted, so the refusals above come from content, not from the
    // call itself.
    EXPECT_TRUE ((bool) h.call ("saveStub", url (png.getMemoryBlock()))["ok"]);
    desktop().deleteRecursively();
}

TEST (NativeFunctions, SaveStubWritesNumberedPicturesOnTheDesktop)
{
    HeadlessEditor h;
    desktop().deleteRecursively();
    // Base64 without the data-URL prefix, an empty payload, no argument and undecodable characters
    // are each refused.
    for (auto const* args : { R"(["iVBORw0KGgo="])", R"(["data:image/png;base64,"])", "[]", R"(["data:image/png;base64,@@@@"])" })
    {
        auto const r = h.call ("saveStub", args);
        EXPECT_FALSE ((bool) r["ok"]) << args;
        EXPECT_EQ (r["path"].toString(), "") << args;
    }

    auto const args = juce::String ("[\"") + pngDataUrl + "\"]";
    auto const first = h.call ("saveStub", args);
    auto const second = h.call ("saveStub", args);
    EXPECT_TRUE ((bool) first["ok"]);
    EXPECT_TRUE ((bool) second["ok"]);
    EXPECT_EQ (juce::File (first["path"].toString()), desktop().getChildFile ("Tavrin.png"));
    // A second save with the same name gets a numbered file instead of overwriting the first.
    EXPECT_EQ (juce::File (second["path"].toString()), desktop().getChildFile ("Tavrin(2).png")) << "JUCE's numbering";
    auto const image = juce::ImageFileFormat::loadFrom (juce::File (first["path"].toString()));
    EXPECT_EQ (image.getWidth(), 1);

    // An optional second argument names the file: the colon is dropped, and a given extension is
    // replaced by a lowercase ".png".
    auto const named = h.call ("saveStub", juce::String ("[\"") + pngDataUrl + "\", \"Opening: Night\"]");
    EXPECT_EQ (juce::File (named["path"].toString()).getFileName(), "Opening Night.png");
    auto const upper = h.call ("saveStub", juce::String ("[\"") + pngDataUrl + "\", \"Stub.PNG\"]");
    EXPECT_EQ (juce::File (upper["path"].toString()).getFileName(), "Stub.png");
    desktop().deleteRecursively();
}
