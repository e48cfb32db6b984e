// The showbill in the real editor under Xvfb: a user presses SAVE, SAVE PRESET, types a name and
// presses Return (real X pointer and keys through xdotool into WebKitGTK); the preset file lands
// in the user data folder under the test's temporary HOME, the list's MINE tab shows it, and a
// click on its card brings every parameter back to the values it was saved with. A name the file
// system cannot hold is refused on the page with a message and nothing is written.
#include "processor/UserFiles.h"
#include "EditorTestSupport.h"

#include <X11/Xlib.h>

#include <cmath>
#include <iostream>
#include <map>

using namespace tvr::test;

namespace
{
bool truthy (tvr::web::WebView& view, juce::String const& script)
{
    auto const r = evaluate (view, script);
    return r.has_value() && (bool) *r;
}

juce::String text (tvr::web::WebView& view, juce::String const& script)
{
    auto const r = evaluate (view, script);
    return r.has_value() ? r->toString() : juce::String();
}

// The preset window's number cell and name, as the user reads them: "09|Show name".
juce::String header (tvr::web::WebView& view)
{
    return text (view, "document.querySelector('.pwin .pnum').textContent + '|' + document.querySelector('.pwin .ptitle').textContent");
}

struct Editor
{
    TavrinProcessor& processor;
    std::unique_ptr<TavrinEditor> editor;
    juce::StringArray nativeCalls;

    explicit Editor (TavrinProcessor& p) : processor (p)
    {
        editor.reset (dynamic_cast<TavrinEditor*> (processor.createEditor()));
        editor->browser.onNativeCall = [this] (juce::String const& name) { nativeCalls.add (name); };
        editor->setOpaque (true);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition (30, 30);
        editor->setVisible (true);
    }
    tvr::web::WebView& page() { return editor->browser; }

    // A real click in the middle of the first element the selector finds (it must be shown).
    ::testing::AssertionResult click (juce::String const& selector)
    {
        auto const r = evaluate (page(), "(() => { const e = document.querySelector(" + juce::JSON::toString (selector) + ");"
                                         " if (!e || !e.getClientRects().length) return null;"
                                         " const r = " + juce::String (tvr::test::pageRectIn) + "(document.querySelector('.plug'), e);"
                                         " return [Math.round(r.x + r.w / 2), Math.round(r.y + r.h / 2)]; })()");
        if (! r.has_value() || ! r->isArray() || r->size() != 2)
            return ::testing::AssertionFailure() << "nothing shown at " << selector;
        auto const o = screenOrigin (*editor);
        juce::String const x (o.x + (int) (*r)[0]), y (o.y + (int) (*r)[1]);
        if (! runXdotool ({ "mousemove", x, y, "sleep", "0.1", "click", "1" }))
            return ::testing::AssertionFailure() << "xdotool failed at " << selector;
        return ::testing::AssertionSuccess();
    }
};

// Every parameter's normalised value, by identifier.
std::map<juce::String, float> snapshot (TavrinProcessor& p)
{
    std::map<juce::String, float> out;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            out[ranged->getParameterID()] = ranged->getValue();
    return out;
}

int differences (std::map<juce::String, float> const& a, std::map<juce::String, float> const& b, juce::String* first = nullptr)
{
    int n = 0;
    for (auto const& [id, v] : a)
        if (auto const it = b.find (id); it == b.end() || std::abs (it->second - v) > 1.0e-5f)
        {
            if (first != nullptr && n == 0)
                *first = id + " " + juce::String (v) + " vs " + (it == b.end() ? juce::String ("missing") : juce::String (it->second));
            ++n;
        }
    return n;
}

void setPlain (TavrinProcessor& p, juce::String const& id, float plain)
{
    auto* param = p.parameters().getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}
} // namespace

TEST (ShowbillInEditor, APresetSavedFromThePageAppearsInMineAndLoadsBackWithTheSameValues)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    ASSERT_TRUE (findProgram ("xdotool").existsAsFile()) << "runXdotool (Debian package xdotool) is needed";
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().startsWith ("/tmp/"))
        << "user files go to the test's temporary HOME";
    QuietUi quiet;
    auto const presets = tvr::userPresetDir();
    presets.deleteRecursively();

    TavrinProcessor processor;
    processor.loadPreset (8);
    // Moved off the show, as a user would before saving: the file must hold these, not the show's.
    setPlain (processor, "mix", 0.37f);
    setPlain (processor, "humanize", 0.61f);
    setPlain (processor, "v2_semi", -5.0f);
    setPlain (processor, "v5_on", 0.0f);
    auto const saved = snapshot (processor);

    Editor e (processor);
    auto& page = e.page();
    // A window manager gives a window that opens the input focus; here the test does.
    auto const window = (unsigned long) (juce::pointer_sized_uint) e.editor->getPeer()->getNativeHandle();
    ASSERT_TRUE (pumpUntil ([&] { return isViewable (window); }, 5000));
    ASSERT_TRUE (runXdotool ({ "windowfocus", juce::String ((juce::uint64) window) }));
    ASSERT_TRUE (pumpUntil ([&] { return page.hasFinishedLoading() && e.nativeCalls.contains ("frontendReady"); }, 30000))
        << page.getFailureMessage();
    ASSERT_TRUE (pumpUntil ([&] { return truthy (page, "!!(window.TVRIntro && TVRIntro.done && document.querySelector('.pwin .pnum'))"
                                                       " && document.querySelector('.pwin .pnum').textContent === '09'"); }, 20000));
    ASSERT_TRUE (pumpUntil ([&] { return focusIsInside (page.getPageWindow(), true); }, 5000)) << "the page has the keyboard";
    pumpUntil ([] { return false; }, 500);

    // SAVE, SAVE PRESET: the name field opens with the show's name selected; typing replaces it.
    ASSERT_TRUE (e.click (".hbtn.save"));
    ASSERT_TRUE (pumpUntil ([&] { return text (page, tvr::test::pageOpenPopover) == "save"; }, 5000));
    ASSERT_TRUE (e.click (".pop-save .sv-save"));
    auto const showName = text (page, "document.querySelector('.pwin .ptitle').textContent");
    ASSERT_TRUE (pumpUntil ([&] { return truthy (page, "document.activeElement === document.querySelector('.pop-save .sv-name')"); }, 5000));
    EXPECT_EQ (text (page, "document.querySelector('.pop-save .sv-name').value"), showName);

    // A name no file system keeps: refused on the page with the reason, nothing written.
    ASSERT_TRUE (runXdotool ({ "type", "--delay", "40", "CON" }));
    ASSERT_TRUE (runXdotool ({ "key", "Return" }));
    EXPECT_TRUE (pumpUntil ([&] { return text (page, "document.querySelector('.pop-save .sv-msg').textContent").contains ("RESERVED"); }, 5000))
        << text (page, "document.querySelector('.pop-save .sv-msg').textContent");
    EXPECT_FALSE (e.nativeCalls.contains ("savePreset"));
    EXPECT_FALSE (presets.exists()) << "nothing written for a refused name";

    // The name, as typed by the user; Return saves it.
    ASSERT_TRUE (runXdotool ({ "key", "ctrl+a" }));
    ASSERT_TRUE (runXdotool ({ "type", "--delay", "40", "Late Show 7" }));
    ASSERT_TRUE (runXdotool ({ "key", "Return" }));
    auto const file = presets.getChildFile ("Late Show 7.tavrin");
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 5000)) << "no file " << file.getFullPathName()
                                                                           << "; page says " << text (page, "document.querySelector('.pop-save .sv-msg').textContent");
    EXPECT_TRUE (pumpUntil ([&] { return text (page, "document.querySelector('.pop-save .sv-msg').textContent").startsWith (juce::String::fromUTF8 ("SAVED \xe2\x9c\x93")); }, 5000));
    EXPECT_EQ (text (page, "document.querySelector('.pop-save .sv-path').textContent"), file.getFullPathName());
    EXPECT_EQ (tvr::listUserPresets(), juce::StringArray ({ "Late Show 7" }));
    EXPECT_EQ (presets.findChildFiles (juce::File::findFiles, false).size(), 1) << "only the one preset";
    // The header names the saved show, marked MINE, while its values are in force.
    EXPECT_TRUE (pumpUntil ([&] { return header (page) == "MINE|Late Show 7"; }, 5000)) << header (page);

    // Another show on stage, through the page's ▶: every value the preset holds is elsewhere now.
    ASSERT_TRUE (runXdotool ({ "key", "Escape" }));
    ASSERT_TRUE (e.click (".pwin .next"));
    ASSERT_TRUE (pumpUntil ([&] { return processor.shell().currentPreset() == 9; }, 5000));
    pumpUntil ([] { return false; }, 300);
    juce::String first;
    EXPECT_GT (differences (saved, snapshot (processor), &first), 0) << "show 10 differs from what was saved";
    EXPECT_TRUE (pumpUntil ([&] { return header (page).startsWith ("10|") && ! header (page).contains ("Late Show"); }, 5000)) << header (page);

    // The list's MINE tab shows the saved show; a click on it loads it back.
    ASSERT_TRUE (e.click (".pwin .pbtn"));
    ASSERT_TRUE (pumpUntil ([&] { return text (page, tvr::test::pageOpenPopover) == "bill"; }, 5000));
    // The stills develop in the web engine (built in slices after the intro) and the cards show them.
    EXPECT_TRUE (pumpUntil ([&] { return truthy (page, "document.querySelectorAll('.pop-bill .sb-card[data-k]').length === 55"
                                                       " && !document.querySelector('.pop-bill .sb-card.developing')"); }, 30000));
    auto const shotOf = [&] (juce::String const& name)
    {
        pumpUntil ([] { return false; }, 900); // the cards' entrance
        keepPicture (window, name);
    };
    shotOf ("editor-showbill-all.png");
    ASSERT_TRUE (e.click (".pop-bill .sb-tab[data-tab=\"mine\"]"));
    // (ALL lists the saved show too: wait for the tab itself)
    auto const sections = [&] { return text (page, "[...document.querySelectorAll('.pop-bill .sb-sec')].map((n) => n.textContent).join('|')"); };
    EXPECT_TRUE (pumpUntil ([&] { return sections() == "Mine1 SAVED"; }, 5000)) << sections();
    ASSERT_EQ (text (page, "[...document.querySelectorAll('.pop-bill .sb-user .sb-name')].map((n) => n.textContent).join('|')"), "Late Show 7")
        << text (page, "document.querySelector('.pop-bill .sb-body').textContent");

    shotOf ("editor-showbill-mine.png");

    ASSERT_TRUE (e.click (".pop-bill .sb-user"));
    EXPECT_TRUE (pumpUntil ([&] { return differences (saved, snapshot (processor)) == 0; }, 5000))
        << differences (saved, snapshot (processor), &first) << " parameters differ, first " << first;
    EXPECT_EQ (processor.shell().currentPreset(), 8) << "the show it was saved from";
    EXPECT_TRUE (pumpUntil ([&] { return header (page) == "MINE|Late Show 7"; }, 5000)) << header (page);
    EXPECT_TRUE (pumpUntil ([&] { return text (page, juce::String ("String(") + tvr::test::pageOpenPopover + ")") == "null"; }, 5000)) << "the list closes";
    EXPECT_TRUE (e.nativeCalls.contains ("loadUserPreset"));
    e.editor.reset();
    presets.deleteRecursively();
}

// PRINT STUB in WebKitGTK: the page draws the stub on a canvas and hands it to "saveStub", which
// writes it on the desktop (under the test's HOME): a 1080 x 1350 PNG named after the show.
TEST (ShowbillInEditor, PrintStubWritesTheTicketOnTheDesktop)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    ASSERT_TRUE (findProgram ("xdotool").existsAsFile()) << "runXdotool (Debian package xdotool) is needed";
    auto const desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    ASSERT_TRUE (desktop.getFullPathName().startsWith ("/tmp/")) << "the stub goes to the test's temporary HOME";
    desktop.deleteRecursively();
    QuietUi quiet;
    TavrinProcessor processor;
    processor.loadPreset (8);

    Editor e (processor);
    auto& page = e.page();
    ASSERT_TRUE (pumpUntil ([&] { return page.hasFinishedLoading() && e.nativeCalls.contains ("frontendReady"); }, 30000))
        << page.getFailureMessage();
    ASSERT_TRUE (pumpUntil ([&] { return truthy (page, "!!(window.TVRIntro && TVRIntro.done && document.querySelector('.pwin .pnum'))"
                                                       " && document.querySelector('.pwin .pnum').textContent === '09'"); }, 20000));
    auto const show = text (page, "document.querySelector('.pwin .ptitle').textContent");
    ASSERT_TRUE (e.click (".hbtn.save"));
    ASSERT_TRUE (pumpUntil ([&] { return text (page, "document.querySelector('.pop-save .tk-no') ? document.querySelector('.pop-save .tk-no').textContent : ''") == "No. 005000"; }, 5000));
    ASSERT_TRUE (e.click (".pop-save .sv-print"));
    auto const file = desktop.getChildFile ("Tavrin - " + show + ".png");
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 15000)) << "no " << file.getFullPathName() << "; page says "
                                                                         << text (page, "document.querySelector('.pop-save .sv-msg').textContent");
    EXPECT_TRUE (pumpUntil ([&] { return text (page, "document.querySelector('.pop-save .sv-path').textContent") == file.getFullPathName(); }, 5000));
    auto const stub = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (stub.isValid()) << "a picture";
    EXPECT_EQ (stub.getWidth(), 1080);
    EXPECT_EQ (stub.getHeight(), 1350);
    // The cream ticket in the middle, the dark ground in a corner.
    auto const middle = stub.getPixelAt (540, 1100), corner = stub.getPixelAt (20, 20);
    EXPECT_GT (middle.getBrightness(), 0.75f) << middle.toDisplayString (true);
    EXPECT_LT (corner.getBrightness(), 0.2f) << corner.toDisplayString (true);
    EXPECT_TRUE (pumpUntil ([&] { return text (page, "document.querySelector('.pop-save .tk-no').textContent") == "No. 005001"; }, 5000))
        << "the next stub's number";
    auto const copy = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("editor-stub.png");
    copy.deleteFile();
    file.copyFileTo (copy);
    e.editor.reset();
    desktop.deleteRecursively();
}
