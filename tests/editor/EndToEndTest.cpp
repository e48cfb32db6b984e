// The real thing under Xvfb: the helper process, WebKitGTK, XEmbed, the custom scheme and JUCE's
// front-end library on the page, talking to a live processor.
#include "EditorTestSupport.h"
#include "HeadlessHost.h"

#include <csignal>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace tvr::test;

namespace
{
// The directory of the running test executable; each screenshot is written there, beside the build
// output.
juce::File buildDir()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

bool processGone (int pid)
{
    // Reaped: no /proc entry. (A zombie would still have one, in state Z.)
    return ! juce::File ("/proc/" + juce::String (pid)).exists();
}

// The state letter is taken after the last ')' because the command name in /proc/<pid>/stat sits
// in parentheses and may itself hold spaces or ')'. For example, "1234 (a b) S 1 ..." gives 'S'. A
// process whose file can no longer be read gives an empty string and so '-', which only shows up
// in failure messages.
char processState (int pid)
{
    auto const stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    auto const afterName = stat.fromLastOccurrenceOf (")", false, false).trimStart();
    return afterName.isEmpty() ? '-' : (char) afterName[0];
}

// One editor opened as a host would open it: its processor, the editor on the desktop, and the
// name of every native function the page called, in call order.
struct OpenEditor
{
    TavrinProcessor processor;
    std::unique_ptr<TavrinEditor> editor;
    juce::StringArray nativeCalls;
    // Milliseconds from the editor's openedAtMs to the first "frontendReady"; revealedByTimer
    // records whether pageShown was already true at that moment.
    juce::uint32 readyAfterMs = 0;
    bool revealedByTimer = false;

    OpenEditor()
    {
        // The cast reaches the editor's browser, openedAtMs and pageShown, which the tests read
        // and drive directly.
        editor.reset (dynamic_cast<TavrinEditor*> (processor.createEditor()));
        editor->browser.onNativeCall = [this] (juce::String const& name)
        {
            // The contains test comes before the add below, so only the first "frontendReady" sets
            // the timing; repeats are still recorded.
            if (name == "frontendReady" && ! nativeCalls.contains (name))
            {
                readyAfterMs = juce::Time::getMillisecondCounter() - editor->openedAtMs;
                // If pageShown is already true when the page first says it is ready, something
                // else revealed it first; the first test reports this as the 900 ms fallback.
                revealedByTimer = editor->pageShown;
            }
            nativeCalls.add (name);
        };
        editor->setOpaque (true);
        // The editor needs a desktop peer: its native handle is the X window that tests capture,
        // focus and check for visibility.
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition (20, 20);
        editor->setVisible (true);
    }

    // Pumps the message loop until the page has finished loading through the browser and has
    // called "frontendReady", or until timeoutMs passes.
    bool loaded (int timeoutMs = 30000)
    {
        return pumpUntil ([this] { return editor->browser.hasFinishedLoading() && nativeCalls.contains ("frontendReady"); },
                          timeoutMs);
    }
};

double fractionNotFill (juce::Image const& img)
{
    if (! img.isValid())
        return 0.0;
    int other = 0;
    for (int y = 0; y < img.getHeight(); y += 2)
        for (int x = 0; x < img.getWidth(); x += 2)
            other += img.getPixelAt (x, y).getARGB() != 0xff0b0708u ? 1 : 0;
    return other / (double) ((img.getWidth() / 2) * (img.getHeight() / 2));
}
} // namespace

TEST (EndToEnd, PageDrivesTheProcessorThroughJucesFrontEndLibrary)
{
    // Every test here needs an X display; the message names the package to install when none could
    // be started.
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    OpenEditor open;
    auto& browser = open.editor->browser;
    // getFailureMessage says why the helper process did not start.
    ASSERT_TRUE (browser.isHelperRunning()) << browser.getFailureMessage();

    ASSERT_TRUE (open.loaded()) << "page loaded through juce:// and called frontendReady";
    EXPECT_TRUE (open.editor->pageShown);
    EXPECT_TRUE (open.nativeCalls.contains ("getState"));
    // The timing is only printed, never asserted, so a slow machine does not fail the test.
    std::cout << "[   info   ] frontendReady " << open.readyAfterMs << " ms after opening, page revealed "
              << (open.revealedByTimer ? "earlier by the 900 ms fallback" : "by it") << std::endl;

    auto const origin = evaluate (browser, "location.href");
    ASSERT_TRUE (origin.has_value());
    // The page is served from the custom scheme, not from a file path.
    EXPECT_EQ (origin->toString(), "juce://juce.backend/plugin.html");

    // The page's own use of the library: a listener on "params" and setParam through getNativeFunction.
    auto const started = evaluate (browser, R"JS(
        window.__seenMix = null;
        window.__JUCE__.backend.addEventListener("params", (p) => { if ("mix" in p) window.__seenMix = p.mix; });
        import("./juce_frontend/index.js").then((Juce) => Juce.getNativeFunction("setParam")("mix", 0.9))
            .then((r) => { window.__setParamResult = r; });
        "started")JS");
    // This only shows the script ran; the import and setParam settle later, so their effects are
    // polled below.
    ASSERT_TRUE (started.has_value());

    // The processor's raw "mix" value must reach 0.9 within 0.0005 before 10 s have passed.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (open.processor.parameters().getRawParameterValue ("mix")->load() - 0.9f) < 0.0005f; }, 10000))
        << "mix is " << open.processor.parameters().getRawParameterValue ("mix")->load();

    // seen stays -1 when evaluation fails or returns a non-number, so the failure message shows
    // -1.
    double seen = -1.0;
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto const v = evaluate (browser, "window.__seenMix");
        // A JSON number may come back as an int or a double var; both are accepted.
        seen = v.has_value() && (v->isDouble() || v->isInt()) ? (double) *v : -1.0;
        return std::abs (seen - 0.9) < 0.0005;
    }, 10000)) << "the page saw mix " << seen;
    // __setParamResult is undefined, not null, until setParam's promise resolves, so this is true
    // only once the native function has answered with null.
    auto const completion = evaluate (browser, "window.__setParamResult === null");
    EXPECT_TRUE (completion.has_value() && (bool) *completion) << "setParam answers null";

    // Errors in the page come back as errors, not as results.
    bool failed = false;
    // Uses evaluateJavascript directly because the error text has to be inspected: the check
    // passes only with no result and an error holding the thrown message.
    browser.evaluateJavascript ("throw new Error('nope')", [&] (tvr::web::WebView::EvaluationResult r)
    { failed = ! r.result.has_value() && r.error.contains ("nope"); });
    EXPECT_TRUE (pumpUntil ([&] { return failed; }, 5000));

    // Navigation away from the page is refused: it stays where it is.
    evaluate (browser, "location.href = 'https://example.com/'; 1");
    // The predicate never holds, so this just runs the message loop for 500 ms, long enough for a
    // navigation to have taken effect.
    pumpUntil ([] { return false; }, 500);
    // value_or ("") turns a failed evaluation into an empty string, so the comparison fails
    // instead of throwing.
    EXPECT_EQ (evaluate (browser, "location.href").value_or ("").toString(), "juce://juce.backend/plugin.html");

    // Give the page a moment to paint the value, then keep a picture of the window for review.
    pumpUntil ([] { return false; }, 700);
    // Captures the editor's own top-level X window through its peer's native handle.
    auto const shot = captureXWindow ((unsigned long) (juce::pointer_sized_uint) open.editor->getPeer()->getNativeHandle());
    ASSERT_TRUE (shot.isValid());
    auto const file = buildDir().getChildFile ("editor-screenshot.png");
    // JUCE's FileOutputStream appends to an existing file, so the old screenshot is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (shot, out);
    // The editor opens 980 pixels wide.
    EXPECT_EQ (shot.getWidth(), 980);
    EXPECT_GT (fractionNotFill (shot), 0.002) << "the page drew something besides the fill colour";
}

// The fallback is held off by resetting openedAtMs on every pump, so only the page can reveal
// itself here.
TEST (EndToEnd, ThePageRevealsItselfWithFrontendReadyNotTheFallback)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    OpenEditor open;
    auto& e = *open.editor;
    // Hold the 900 ms fallback off: only the page's own "frontendReady", sent from an animation
    // frame, can reveal it now, so the hidden page must be running.
    auto const revealed = pumpUntil ([&]
    {
        if (! e.pageShown)
            e.openedAtMs = juce::Time::getMillisecondCounter();
        return e.pageShown;
    }, 30000);
    ASSERT_TRUE (revealed) << "the hidden page never called frontendReady";
    EXPECT_TRUE (open.nativeCalls.contains ("frontendReady"));
    // pageShown was still false when the first "frontendReady" came, so the page's own call did
    // the reveal.
    EXPECT_FALSE (open.revealedByTimer);
    EXPECT_TRUE (e.browser.isVisible());
    // After the reveal, the browser component is visible and the helper's page window is embedded
    // in it.
    EXPECT_TRUE (e.browser.isPageEmbedded());
}

namespace
{
// Runs xdotool (Debian's xdotool package) with these arguments, without a shell; false if it fails.
::testing::AssertionResult xdotool (juce::StringArray args)
{
    // "xdotool" becomes the program name and the arguments are passed as they are, with no shell
    // quoting. All output is read before the 10 s wait for the exit code. A failure carries the
    // full command line and its output.
    args.insert (0, "xdotool");
    juce::ChildProcess tool;
    if (! tool.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return ::testing::AssertionFailure() << "xdotool is missing (tools/bootstrap.sh)";
    auto const output = tool.readAllProcessOutput();
    if (tool.waitForProcessToFinish (10000) && tool.getExitCode() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << args.joinIntoString (" ") << ": " << output;
}

juce::String windowId (juce::Component& c)
{
    // The peer's X window id as a decimal string, the form xdotool takes; the component must
    // already be on the desktop.
    return juce::String ((juce::uint64) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle());
}
} // namespace

TEST (EndToEnd, KeysReachThePageWithoutAClick)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    OpenEditor open;
    auto& browser = open.editor->browser;
    // Kept as an X window id for the X helpers isViewable and captureXWindow.
    auto const editorWindow = (unsigned long) (juce::pointer_sized_uint) open.editor->getPeer()->getNativeHandle();
    // A window manager gives a window that opens the input focus; here the test does, once the
    // window is on screen.
    ASSERT_TRUE (pumpUntil ([&] { return isViewable (editorWindow); }, 5000));
    // Gives the X input focus to the editor's top-level window, not to the page inside it; the
    // editor must pass it on.
    ASSERT_TRUE (xdotool ({ "windowfocus", windowId (*open.editor) }));
    ASSERT_TRUE (open.loaded());
    ASSERT_TRUE (pumpUntil ([&] { return open.editor->pageShown; }, 5000));

    // The listener is registered for the capture phase (third argument true), so it records each
    // keydown before any page handler can stop it.
    auto const recorded = evaluate (browser, R"JS(
        window.__keys = [];
        document.addEventListener("keydown", (e) => window.__keys.push(e.key), true);
        1)JS");
    ASSERT_TRUE (recorded.has_value());
    // Gives an empty string when evaluation fails.
    auto const keysSeen = [&] { return evaluate (browser, "window.__keys.join(' ')").value_or ("").toString(); };
    // Clears the record before sending "xdotool key ...", so each check sees only the keys of this
    // press.
    auto const press = [&] (juce::StringArray keys)
    {
        evaluate (browser, "window.__keys = []; 1");
        keys.insert (0, "key");
        EXPECT_TRUE (xdotool (keys));
    };
    // The page has the keyboard when the X input focus is on the helper's window (or inside it).
    auto const pageHasFocus = [&]
    { return pumpUntil ([&] { return focusIsInside (browser.getPageWindow(), true); }, 5000); };

    // Real key events from the X server, with no click on the page first.
    EXPECT_TRUE (pageHasFocus()) << "the editor did not hand the focus to the page";
    press ({ "Escape", "Tab", "Down", "Up", "Left", "Right" });
    // xdotool's key names arrive as DOM key values: Down becomes ArrowDown, and so on.
    juce::String const all = "Escape Tab ArrowDown ArrowUp ArrowLeft ArrowRight";
    EXPECT_TRUE (pumpUntil ([&] { return keysSeen() == all; }, 5000)) << "the page saw: " << keysSeen();

    // The user switches to another window and back: the keys follow the editor's window.
    juce::Component other;
    // A second top-level window, placed well away from the editor, to take the focus.
    other.setSize (200, 100);
    other.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    other.setTopLeftPosition (1200, 900);
    other.setVisible (true);
    auto const otherWindow = (unsigned long) (juce::pointer_sized_uint) other.getPeer()->getNativeHandle();
    ASSERT_TRUE (pumpUntil ([&] { return isViewable (otherWindow); }, 5000));
    ASSERT_TRUE (xdotool ({ "windowfocus", windowId (other) }));
    // Focus is confirmed on the other window before the key is sent, so an empty record below
    // means the key went elsewhere.
    ASSERT_TRUE (pumpUntil ([&] { return focusIsInside (otherWindow, true); }, 5000));
    press ({ "Escape" });
    // Waits 500 ms so a key wrongly sent to the page would have had time to be recorded.
    pumpUntil ([] { return false; }, 500);
    EXPECT_EQ (keysSeen(), "") << "keys go to the window that has the focus";

    // Focus goes back to the editor's top-level window; pageHasFocus then checks the editor handed
    // it on to the page again.
    ASSERT_TRUE (xdotool ({ "windowfocus", windowId (*open.editor) }));
    EXPECT_TRUE (pageHasFocus()) << "the editor's window took the focus but did not hand it to the page";
    press ({ "Down", "Escape" });
    EXPECT_TRUE (pumpUntil ([&] { return keysSeen() == "ArrowDown Escape"; }, 5000)) << "the page saw: " << keysSeen();
}

TEST (EndToEnd, CrashingHelperLeavesTheFillAndMessageAndNoZombie)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    OpenEditor open;
    auto& browser = open.editor->browser;
    ASSERT_TRUE (open.loaded());
    // The helper's pid, which is killed outright below.
    auto const pid = browser.getHelperPid();
    ASSERT_GT (pid, 0);

    ::kill (pid, SIGKILL);
    // The browser notices the dead helper within 5 s and sets a failure message.
    EXPECT_TRUE (pumpUntil ([&] { return browser.getFailureMessage().isNotEmpty(); }, 5000));
    EXPECT_FALSE (browser.isHelperRunning());
    // No /proc entry means the dead helper was reaped; its state letter is printed otherwise.
    EXPECT_TRUE (processGone (pid)) << "state " << processState (pid);
    // The message must stay on one line.
    EXPECT_FALSE (browser.getFailureMessage().containsChar ('\n'));

    // The editor keeps working on the plug-in side.
    open.editor->timerCallback();
    EXPECT_TRUE (open.processor.loadPreset (5));
}

TEST (EndToEnd, DeadWebProcessEndsTheHelperWithTheSameMessage)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    OpenEditor open;
    auto& browser = open.editor->browser;
    ASSERT_TRUE (open.loaded());
    auto const helper = browser.getHelperPid();

    int webProcess = -1;
    // The kernel stores a process name in at most 15 characters, so the name is matched cut short.
    // The PPid match includes the newline so that, for example, helper 12 does not also match
    // parent 123.
    for (auto const& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        auto const status = entry.getChildFile ("status").loadFileAsString();
        if (status.contains ("Name:\tWebKitWebProces") && status.contains ("PPid:\t" + juce::String (helper) + "\n"))
            webProcess = entry.getFileName().getIntValue();
    }
    // If several processes match, the last one found is killed.
    ASSERT_GT (webProcess, 0) << "WebKit renders the page in its own process under the helper";

    ::kill (webProcess, SIGKILL);
    EXPECT_TRUE (pumpUntil ([&] { return browser.getFailureMessage().isNotEmpty(); }, 5000));
    // Losing its web process ends the helper itself, which is then reaped.
    EXPECT_TRUE (processGone (helper)) << "state " << processState (helper);
}

TEST (EndToEnd, SeveralEditorsAtOnceEachWithItsOwnHelper)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    // Kept on the heap so it can be closed partway through while b stays open.
    auto a = std::make_unique<OpenEditor>();
    OpenEditor b;
    ASSERT_TRUE (a->loaded());
    ASSERT_TRUE (b.loaded());
    auto const pidA = a->editor->browser.getHelperPid();
    auto const pidB = b.editor->browser.getHelperPid();
    EXPECT_NE (pidA, pidB);

    // setParam is sent to b's page only; the result of the promise is ignored here.
    evaluate (b.editor->browser, R"JS(import("./juce_frontend/index.js").then((J) => J.getNativeFunction("setParam")("tone", 0.25)); 1)JS");
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (b.processor.parameters().getRawParameterValue ("tone")->load() - 0.25f) < 0.0005f; }, 10000));
    // a's "tone" must stay more than 0.01 away from 0.25, showing the call reached only b's
    // processor.
    EXPECT_GT (std::abs (a->processor.parameters().getRawParameterValue ("tone")->load() - 0.25f), 0.01f) << "the other instance is untouched";

    // Closing one editor ends its helper at once, reaped; the other carries on.
    auto const closedAt = juce::Time::getMillisecondCounterHiRes();
    // Destroying the editor must end and reap its helper before reset returns; processGone is
    // checked at once, without polling.
    a.reset();
    auto const closeMs = juce::Time::getMillisecondCounterHiRes() - closedAt;
    EXPECT_TRUE (processGone (pidA)) << "state " << processState (pidA);
    // Closing must take under 1.5 s.
    EXPECT_LT (closeMs, 1500.0) << "closing waits at most the grace period";
    // b's page still evaluates script after a's helper is gone.
    auto const still = evaluate (b.editor->browser, "6 * 7");
    ASSERT_TRUE (still.has_value());
    EXPECT_EQ ((int) *still, 42);
}

#ifdef TAVRIN_STANDALONE_PATH
TEST (EndToEnd, StandaloneShowsThePageAndItsHelperLeavesWhenTheAppDies)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    juce::File const app (TAVRIN_STANDALONE_PATH);
    ASSERT_TRUE (app.existsAsFile());
    ASSERT_TRUE (app.getSiblingFile ("tavrin-webview").existsAsFile()) << "the helper ships beside the Standalone";

    // The child runs the app with argv[0] "Tavrin". If exec fails it leaves through _exit (127),
    // so it does not run this process's exit handlers.
    auto const appPid = ::fork();
    if (appPid == 0)
    {
        ::execl (app.getFullPathName().toRawUTF8(), "Tavrin", (char*) nullptr);
        _exit (127);
    }
    ASSERT_GT (appPid, 0);

    // Its helper is the child process running the program from beside the app.
    int helperPid = -1;
    // Polls /proc for up to 20 s for a child of the app whose name is tavrin-webview.
    pumpUntil ([&]
    {
        for (auto const& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            auto const pid = entry.getFileName().getIntValue();
            if (pid <= 0)
                continue;
            auto const status = entry.getChildFile ("status").loadFileAsString();
            if (status.contains ("Name:\ttavrin-webview") && status.contains ("PPid:\t" + juce::String (appPid) + "\n"))
                helperPid = pid;
        }
        return helperPid > 0;
    }, 20000);
    ASSERT_GT (helperPid, 0) << "the Standalone started its helper";
    char exe[4096] = {};
    // readlink writes no terminating zero, so the buffer starts zeroed and at most size−1 bytes
    // are read. A failure returns −1, which max turns into an empty string.
    auto const n = ::readlink (("/proc/" + std::to_string (helperPid) + "/exe").c_str(), exe, sizeof exe - 1);
    EXPECT_EQ (juce::String (exe, (size_t) std::max<ssize_t> (0, n)), app.getSiblingFile ("tavrin-webview").getFullPathName());

    // Let it load and paint, then keep a picture of the whole screen.
    pumpUntil ([] { return false; }, 4000);
    auto const shot = captureXWindow (0);
    if (shot.isValid())
    {
        juce::FileOutputStream out (buildDir().getChildFile ("standalone-screenshot.png").withFileExtension ("png"));
        // The stream would append to an older screenshot, so it is rewound and truncated before
        // writing.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    // The host vanishes without closing anything: the helper notices the closed socket and exits.
    ::kill (appPid, SIGKILL);
    ::waitpid (appPid, nullptr, 0);
    // A zombie is also accepted: the helper was the app's child, not this process's, so it may not
    // have been reaped yet.
    EXPECT_TRUE (pumpUntil ([&] { return processGone (helperPid) || processState (helperPid) == 'Z'; }, 5000))
        << "helper state " << processState (helperPid);
}
#endif

namespace
{
// Helper processes started by this test process, by pid.
std::vector<int> ourHelpers()
{
    // Only children of this test process named tavrin-webview are returned; the PPid match ends at
    // the newline so one pid does not match a longer one.
    std::vector<int> pids;
    auto const self = juce::String ((int) ::getpid());
    for (auto const& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        auto const pid = entry.getFileName().getIntValue();
        auto const status = entry.getChildFile ("status").loadFileAsString();
        if (pid > 0 && status.contains ("Name:\ttavrin-webview") && status.contains ("PPid:\t" + self + "\n"))
            pids.push_back (pid);
    }
    return pids;
}

// The executable path from /proc/<pid>/exe, or an empty string if readlink fails; same buffer
// rules as above.
juce::String exeOf (int pid)
{
    char exe[4096] = {};
    auto const n = ::readlink (("/proc/" + std::to_string (pid) + "/exe").c_str(), exe, sizeof exe - 1);
    return juce::String (exe, (size_t) std::max<ssize_t> (0, n));
}
} // namespace

TEST (EndToEnd, HostedBundleFindsTheHelperInsideItself)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    juce::String error;
    // Loads the built bundle at 48 kHz with 512-sample blocks; on failure, error says why.
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    // The helper is expected inside the bundle's x86_64-linux directory.
    auto const inBundle = tvr::host::defaultBundle().getChildFile ("Contents/x86_64-linux/tavrin-webview");
    ASSERT_TRUE (inBundle.existsAsFile());

    // Helpers left by earlier tests are recorded first, so they are not taken for this editor's
    // helper.
    auto const before = ourHelpers();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);

    int helper = -1;
    pumpUntil ([&]
    {
        // Any helper missing from before counts; if several appear, the last one found is used.
        for (auto pid : ourHelpers())
            if (std::find (before.begin(), before.end(), pid) == before.end())
                helper = pid;
        return helper > 0;
    }, 10000);
    ASSERT_GT (helper, 0) << "the plug-in started its helper";
    EXPECT_EQ (exeOf (helper), inBundle.getFullPathName());
    EXPECT_EQ (editor->getWidth(), 980);

    pumpUntil ([] { return false; }, 2500); // let the page load while the host runs its loop
    auto const shot = captureXWindow ((unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle());
    if (shot.isValid())
    {
        auto const file = buildDir().getChildFile ("hosted-editor-screenshot.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
    // An invalid capture gives 0.0, so this check fails instead of being skipped.
    EXPECT_GT (fractionNotFill (shot), 0.002) << "the hosted editor shows the page";

    editor.reset();
    // Within 3 s of the editor being destroyed, the helper has exited and been reaped.
    EXPECT_TRUE (pumpUntil ([&] { return processGone (helper); }, 3000)) << "closed editor leaves no helper and no zombie";
}
