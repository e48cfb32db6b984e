// The stored page files, the navigation rule, the window size by stored scale and the reveal rule.
#include "processor/UserFiles.h"
#include "EditorTestSupport.h"
#include "editor/PageResources.h"
#include "processor/TavrinProcessor.h"

namespace
{
using tvr::web::StoredFile;

// The lengths in the table leave out each literal's closing zero byte, so served data is compared
// only over the visible text.
unsigned char const html[] = "<html>";
unsigned char const js[] = "index";
unsigned char const font[] = "VT";
unsigned char const view[] = "stage";
unsigned char const extra[] = "x";
// Each name is a whole path. strip/view.js shares its file name with stage/view.js, and the rest
// give one file per extension whose MIME type is checked.
StoredFile const files[] = {
    { "plugin.html", html, 6 },
    { "juce_frontend/index.js", js, 5 },
    { "fonts/VT323-Regular.ttf", font, 2 },
    { "stage/view.js", view, 5 },
    { "strip/view.js", extra, 1 },
    { "fonts.css", extra, 1 },
    { "a.woff2", extra, 1 },
    { "b.png", extra, 1 },
    { "c.svg", extra, 1 },
    { "d.json", extra, 1 },
    { "README", extra, 1 },
    { "e.HTML", extra, 1 },
};

struct ResourceCase
{
    char const* path;
    // mime is also nullptr whenever servedName is.
    char const* servedName; // nullptr: no resource
    char const* mime;
};

// Query and fragment are cut off before lookup, even when the query holds a slash, and the leading
// slash is optional. An empty path, "/" and "/?q=1" all serve plugin.html. Dot segments, doubled
// slashes, backslashes and percent-encoded dots are rejected, not normalised.
ResourceCase const resourceCases[] = {
    { "", "plugin.html", "text/html" },
    { "/", "plugin.html", "text/html" },
    { "/plugin.html", "plugin.html", "text/html" },
    { "/fonts/VT323-Regular.ttf?v=3", "fonts/VT323-Regular.ttf", "font/ttf" },
    { "/juce_frontend/index.js", "juce_frontend/index.js", "application/javascript" },
    { "juce_frontend/index.js?x=/y", "juce_frontend/index.js", "application/javascript" },
    { "/stage/view.js#top", "stage/view.js", "application/javascript" },
    { "/strip/view.js", "strip/view.js", "application/javascript" }, // same name, another folder, another file
    { "/?q=1", "plugin.html", "text/html" },
    { "/fonts.css", "fonts.css", "text/css" },
    { "/a.woff2", "a.woff2", "font/woff2" },
    { "/b.png", "b.png", "image/png" },
    { "/c.svg", "c.svg", "image/svg+xml" },
    { "/d.json", "d.json", "application/json" },
    { "/README", "README", "application/octet-stream" },
    { "/e.HTML", "e.HTML", "text/html" }, // the extension is compared lower-cased
    { "/Plugin.html", nullptr, nullptr }, // paths are case-sensitive
    { "/view.js", nullptr, nullptr },     // a file is named by its whole path, not its name
    { "/index.js", nullptr, nullptr },
    { "/some/dir/stage/view.js", nullptr, nullptr },
    { "/missing.js", nullptr, nullptr },
    { "/fonts/", nullptr, nullptr }, // a folder names no file
    // nothing outside the stored page, however the path is spelt
    { "/../plugin.html", nullptr, nullptr },
    { "/stage/../plugin.html", nullptr, nullptr },
    { "/./plugin.html", nullptr, nullptr },
    { "./juce_frontend/index.js", nullptr, nullptr },
    { "//plugin.html", nullptr, nullptr },
    { "/stage//view.js", nullptr, nullptr },
    { "/stage\\view.js", nullptr, nullptr },
    { "/%2e%2e/plugin.html", nullptr, nullptr },
};
} // namespace

TEST (PageResources, PathsResolveToStoredFilesWithTheirMimeType)
{
    for (auto const& c : resourceCases)
    {
        SCOPED_TRACE (c.path);
        auto const r = tvr::web::findPageResource (files, c.path);
        if (c.servedName == nullptr)
        {
            EXPECT_FALSE (r.has_value());
            continue;
        }
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->mimeType, juce::String (c.mime));
        // The expected bytes are looked up by name in the same table, so each case compares
        // against the entry it names.
        auto const* stored = std::find_if (std::begin (files), std::end (files),
                                           [&] (StoredFile const& f) { return juce::String (f.name) == c.servedName; });
        // Asserted before memcmp so a shorter result is never read past its end.
        ASSERT_EQ (r->data.size(), stored->size);
        EXPECT_EQ (0, std::memcmp (r->data.data(), stored->data, stored->size));
    }
}

TEST (PageResources, BuiltTableServesThePageAndJucesFrontEndLibrary)
{
    auto const stored = tvr::web::storedPageFiles();
    for (auto const* path : { "/", "/juce_frontend/index.js", "/juce_frontend/check_native_interop.js" })
    {
        SCOPED_TRACE (path);
        auto const r = tvr::web::findPageResource (stored, path);
        ASSERT_TRUE (r.has_value());
        // More than 100 bytes, so an entry stored empty or nearly empty fails.
        EXPECT_GT (r->data.size(), 100u);
    }
    auto const page = tvr::web::findPageResource (stored, "/");
    // The length is given explicitly because the stored bytes carry no terminating zero.
    auto const text = juce::String::fromUTF8 (reinterpret_cast<char const*> (page->data.data()), (int) page->data.size());
    EXPECT_TRUE (text.containsIgnoreCase ("<html")) << "plugin.html should be the page itself";

    // The library really is JUCE's: it exports getNativeFunction and sends "__juce__invoke".
    auto const lib = tvr::web::findPageResource (stored, "/juce_frontend/index.js");
    auto const libText = juce::String::fromUTF8 (reinterpret_cast<char const*> (lib->data.data()), (int) lib->data.size());
    EXPECT_TRUE (libText.contains ("getNativeFunction"));
    EXPECT_TRUE (libText.contains ("__juce__invoke"));
}

#ifdef TAVRIN_PAGE_LIST
TEST (PageResources, BuiltTableHoldsEveryListedFileByteForByte)
{
    // The build lists the page's files (web/ and the npm files of web/tvr-assets.json), one
    // "served path<TAB>source file" per line.
    juce::StringArray lines;
    lines.addLines (juce::File (TAVRIN_PAGE_LIST).loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_FALSE (lines.isEmpty());
    auto const stored = tvr::web::storedPageFiles();
    // Equal counts mean the table holds no file that the list leaves out.
    EXPECT_EQ ((int) stored.size(), lines.size());
    // web/ is taken as the folder that holds the asset manifest.
    juce::File const web = juce::File (TAVRIN_ASSET_MANIFEST).getParentDirectory();
    for (auto const& line : lines)
    {
        auto const served = line.upToFirstOccurrenceOf ("\t", false, false);
        juce::File const source (line.fromFirstOccurrenceOf ("\t", false, false));
        SCOPED_TRACE (line.toStdString());
        // a file of the page is served by its path under web/
        if (source.isAChildOf (web))
        {
            EXPECT_EQ (served, source.getRelativePathFrom (web));
        }
        // A query is appended so each lookup also passes through query stripping.
        auto const r = tvr::web::findPageResource (stored, "/" + served + "?v=1");
        ASSERT_TRUE (r.has_value());
        juce::MemoryBlock disk;
        ASSERT_TRUE (source.loadFileAsData (disk));
        ASSERT_EQ (r->data.size(), disk.getSize());
        EXPECT_EQ (0, std::memcmp (r->data.data(), disk.getData(), disk.getSize()));
        // The expected MIME type comes from the source file's own name, run through the same
        // mapping the page uses.
        EXPECT_EQ (r->mimeType, tvr::web::mimeTypeForFileName (source.getFileName()));
    }
    EXPECT_TRUE (tvr::web::findPageResource (stored, "/fonts/tvr-symbols.woff2").has_value()) << "the symbol font cut at build time";
}

TEST (PageResources, EveryPathTheAssetManifestNamesIsServed)
{
    juce::File const manifest (TAVRIN_ASSET_MANIFEST);
    ASSERT_TRUE (manifest.existsAsFile());
    auto const entries = juce::JSON::parse (manifest);
    auto* o = entries.getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_GT (o->getProperties().size(), 0);
    // Each key of the manifest's top-level object is a served path that must resolve.
    for (auto const& p : o->getProperties())
        EXPECT_TRUE (tvr::web::findPageResource (tvr::web::storedPageFiles(), "/" + p.name.toString()).has_value())
            << p.name.toString() << " (npm ci missing?)";
}
#endif

TEST (PageResources, WebViewServesOnlyItsOwnOrigin)
{
    tvr::test::HeadlessEditor h;
    auto& view = h.editor->browser;
    struct Case { char const* uri; bool served; };
    // Only the juce scheme with exactly the host juce.backend is served; "juce.backendx" shows the
    // host is not matched by prefix.
    for (auto const& c : { Case { "juce://juce.backend/", true },
                           Case { "juce://juce.backend/plugin.html?x=1", true },
                           Case { "juce://juce.backend/juce_frontend/index.js", true },
                           Case { "juce://juce.backendx/plugin.html", false },
                           Case { "juce://other/plugin.html", false },
                           Case { "https://juce.backend/plugin.html", false } })
    {
        SCOPED_TRACE (c.uri);
        EXPECT_EQ (view.resourceForUri (c.uri).has_value(), c.served);
    }
}

TEST (Navigation, OnlyTheResourceRootAndTheBlankPageAreAllowed)
{
    tvr::test::HeadlessEditor h;
    auto& browser = h.editor->browser;
    auto const root = tvr::web::WebView::getResourceProviderRoot();
    struct Case { juce::String url; bool allowed; };
    // Anything starting with the resource root is allowed, but about:blank only exactly. A
    // truncated root, another case of the scheme and an empty URL are all refused.
    for (auto const& c : { Case { root, true },
                           Case { root + "plugin.html", true },
                           Case { root + "anything/else?q=1", true },
                           Case { "about:blank", true },
                           Case { "about:blank#x", false },
                           Case { "about:blankx", false },
                           Case { "https://example.com/", false },
                           Case { "JUCE://juce.backend/plugin.html", false }, // compared case-sensitively
                           Case { "juce://juce.backen", false },
                           Case { "file:///etc/passwd", false },
                           Case { "", false } })
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (browser.pageAboutToLoad (c.url), c.allowed);
    }
}

TEST (WindowSize, FollowsTheStoredScale)
{
    struct Case { char const* stored; int width, height; };
    // Sizes scale from 980×642 by the stored value. 1.3 gives 1274 by 834.6, rounded to 835; 1.15
    // gives 1127 by 738.3, rounded to 738. "2" gives the same as 1.5, while "0.5", text that isn't
    // a number and no value all give the base size.
    Case const cases[] = {
        { nullptr, 980, 642 }, { "2", 1470, 963 }, { "0.5", 980, 642 }, { "1.3", 1274, 835 },
        { "1.15", 1127, 738 }, { "1.5", 1470, 963 }, { "abc", 980, 642 },
    };
    // The settings are shared by every editor, so each case sets its value before constructing and
    // the test removes it at the end.
    auto& ui = tvr::globalUi();
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "(missing)");
        if (c.stored == nullptr)
            ui.removeValue ("scale");
        else
            ui.setValue ("scale", juce::String (c.stored));
        tvr::test::HeadlessEditor h;
        EXPECT_EQ (h.editor->getWidth(), c.width);
        EXPECT_EQ (h.editor->getHeight(), c.height);
        EXPECT_FALSE (h.editor->isResizable());
    }
    ui.removeValue ("scale");
}

TEST (Reveal, FrontendReadyShowsThePageAndTheTimerCheckThenDoesNothing)
{
    tvr::test::HeadlessEditor h;
    auto& e = *h.editor;
    EXPECT_FALSE (e.pageShown);
    EXPECT_FALSE (e.browser.isVisible());

    // openedAtMs is recent right after construction, so this tick neither reveals the page nor
    // sends anything.
    e.timerCallback(); // well before 900 ms
    EXPECT_FALSE (e.pageShown);
    EXPECT_TRUE (h.log.ids().empty());

    h.call ("frontendReady");
    EXPECT_TRUE (e.pageShown);
    EXPECT_TRUE (e.browser.isVisible());

    // Five seconds later a tick must leave the already shown page as it is.
    e.openedAtMs -= 5000;
    e.timerCallback();
    EXPECT_TRUE (e.pageShown);
    EXPECT_TRUE (e.browser.isVisible());
}

TEST (Reveal, TimerShowsThePageOnTheFirstTickFrom900ms)
{
    tvr::test::HeadlessEditor h;
    auto& e = *h.editor;
    auto const now = juce::Time::getMillisecondCounter();

    // 850 ms is under the 900 ms threshold; the next assignment lands exactly on it, so the
    // threshold is inclusive.
    e.openedAtMs = now - 850; // not yet: a tick now leaves it hidden and sends nothing
    e.timerCallback();
    EXPECT_FALSE (e.pageShown);
    EXPECT_TRUE (h.log.ids().empty());

    e.openedAtMs = now - 900;
    e.timerCallback();
    EXPECT_TRUE (e.pageShown);
    EXPECT_TRUE (e.browser.isVisible());
    // A non-empty log shows the tick that reveals the page also streams data.
    EXPECT_FALSE (h.log.ids().empty()) << "the revealing tick already streams";
}

TEST (Reveal, WrapOfTheMillisecondCounterStillReveals)
{
    tvr::test::HeadlessEditor h;
    // Opened "just before" the counter wrapped: the unsigned difference is what counts.
    h.editor->openedAtMs = juce::Time::getMillisecondCounter() + 0xffffffffu - 1000u;
    h.editor->timerCallback();
    EXPECT_TRUE (h.editor->pageShown);
}

TEST (Failure, MissingHelperLeavesTheFillColourAndOneLineMessage)
{
    tvr::test::HeadlessEditor h;
    auto& view = h.editor->browser;
    // In this headless run the helper is not running.
    EXPECT_FALSE (view.isHelperRunning());
    EXPECT_TRUE (view.getFailureMessage().containsIgnoreCase ("tavrin-webview")
                 || view.getFailureMessage().containsIgnoreCase ("display"))
        << view.getFailureMessage();
    // The failure text must name the helper or the display, and fit on a single line.
    EXPECT_FALSE (view.getFailureMessage().containsChar ('\n'));

    h.editor->setSize (980, 642);
    h.reveal();
    auto const snap = h.editor->createComponentSnapshot (h.editor->getLocalBounds());
    // One pixel near the corner must have the editor's fill colour.
    EXPECT_EQ (snap.getPixelAt (5, 5).getARGB(), 0xff0b0708u);

    // Nothing else breaks: native calls still answer, evaluation reports the failure.
    EXPECT_TRUE ((bool) h.call ("loadPreset", "[4]")["ok"]);
    juce::String error;
    // The error is checked right after the call, so the callback must already have run by the time
    // evaluateJavascript returns.
    view.evaluateJavascript ("1+1", [&] (tvr::web::WebView::EvaluationResult r) { error = r.error; });
    EXPECT_TRUE (error.isNotEmpty());
}
