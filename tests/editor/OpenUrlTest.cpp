// "openUrl": which addresses reach the system browser, and how. A stand-in xdg-open on PATH records
// the arguments it receives, so nothing real opens; hostile addresses would create a file if any
// shell ran them.
#include "EditorTestSupport.h"
#include "editor/UrlLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

using tvr::test::HeadlessEditor;
using tvr::test::pumpUntil;

namespace
{
// A folder with bin/xdg-open (records "$#" and each argument on its own line, one file per launch)
// put first on PATH for the life of the object.
struct FakeBrowser
{
    // createTempFile only names an unused temporary path; the bin and seen folders are made under
    // it by the constructor, and the destructor removes the whole tree.
    juce::File root = juce::File::createTempFile ("fake-browser");
    juce::File seen = root.getChildFile ("seen");
    // Only a shell that obeyed the touch commands in a hostile address would create this file, so
    // every test treats its existence as failure.
    juce::File marker = root.getChildFile ("shell-ran");
    // Read during member initialisation, before the constructor changes PATH, so the destructor
    // puts back the caller's original value.
    juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", "");

    FakeBrowser()
    {
        auto const bin = root.getChildFile ("bin");
        bin.createDirectory();
        seen.createDirectory();
        auto const script = bin.getChildFile ("xdg-open");
        // The script writes "$#" and then each argument on its own line to seen/.PID, then renames
        // it to seen/PID, so a reader never sees a half-written record: launches() skips names
        // starting with a dot. For arguments "a b" and "c" the file reads "2", "a b", "c".
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + seen.getFullPathName() + "/.$$\"\nmv \""
                                + seen.getFullPathName() + "/.$$\" \"" + seen.getFullPathName() + "/$$\"\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
        ::setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }
    // PATH is restored before the folder is deleted, so no later lookup of xdg-open can find the
    // deleted script.
    ~FakeBrowser()
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    // One entry per launch: the arguments it received, joined by newlines.
    juce::StringArray launches() const
    {
        juce::StringArray out;
        for (auto const& f : seen.findChildFiles (juce::File::findFiles, false))
            if (! f.getFileName().startsWithChar ('.'))
            {
                juce::StringArray lines;
                // trimEnd drops the final newline printf wrote, so it does not become an extra
                // empty line.
                lines.addLines (f.loadFileAsString().trimEnd());
                // The first line holds the count the shell saw. If the lines that follow don't
                // match it, an argument held a newline or was split. For example, one argument
                // "x\ny" gives lines "1", "x", "y": 2 lines against a count of 1, so the entry
                // becomes "argument count 1".
                auto const count = lines[0].getIntValue();
                lines.remove (0);
                out.add (count == lines.size() ? lines.joinIntoString ("\n") : "argument count " + juce::String (count));
            }
        // Sorted so the result does not depend on the order of process IDs or of the directory
        // listing.
        out.sort (false);
        return out;
    }
};

// Children of this process that ended without being reaped.
int zombieChildren()
{
    int count = 0;
    auto const self = juce::String ((int) ::getpid());
    // Every entry under /proc is tried. Folders that are not processes have no status file, load
    // as an empty string and match nothing.
    for (auto const& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        auto const status = entry.getChildFile ("status").loadFileAsString();
        // A child is counted only if both its parent is this process and its state is zombie.
        if (status.contains ("PPid:\t" + self + "\n") && status.contains ("State:\tZ"))
            ++count;
    }
    return count;
}
} // namespace

TEST (OpenUrl, OnlyWellFormedHttpsAddressesPass)
{
    struct Case { char const* url; bool ok; };
    Case const cases[] = {
        { "https://orlomar.example/tavrin", true },
        { "HTTPS://EXAMPLE.COM", true },
        { "https://example.com:8443/a/b?x=1&y=(2)*;z#part", true },
        { "https://example.com/caf%C3%A9", true },
        { "https://a-b.c-d.example/", true },
        { "http://example.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { " https://x.y", false },
        { "https://", false },
        { "https:///path", false },
        { "https://example.com/a b", false },
        { "https://example.com/$(touch${IFS}x)", false },
        { "https://example.com/`id`", false },
        { "https://example.com/\"x", false },
        { "https://example.com/'x", false },
        { "https://example.com/a\\b", false },
        { "https://example.com/\n", false },
        { "https://example.com/%zz", false },
        { "https://example.com/%4", false },
        { "https://example.com/#a#b", false },
        { "https://user@example.com/", false },
        { "https://example.com:0/", false },
        { "https://example.com:99999/", false },
        { "https://example.com:/", false },
        { "https://-bad.example/", false },
        { "https://bad..example/", false },
        { "https://exa_mple.com/", false },
        { "https://[::1]/", false },
        { "https://exämple.com/", false },
    };
    // Read as UTF-8 so the non-ASCII host case reaches the check as real characters, not Latin-1
    // bytes.
    for (auto const& c : cases)
        EXPECT_EQ (tvr::web::isWellFormedHttpsUrl (juce::CharPointer_UTF8 (c.url)), c.ok) << c.url;
    // The 20-character prefix plus 2100 letters makes a 2120-character address, which must be
    // rejected on length alone.
    EXPECT_FALSE (tvr::web::isWellFormedHttpsUrl ("https://example.com/" + juce::String::repeatedString ("a", 2100)));
}

TEST (OpenUrl, HostileAddressesNeverReachAShellAndGoodOnesArriveAsOneArgument)
{
    // Declared before the editor, so PATH already points at the recording script when the editor
    // exists and is restored only after the editor is destroyed.
    FakeBrowser browser;
    HeadlessEditor h;
    auto const m = browser.marker.getFullPathName();
    // Each address tries a different shell construct to run touch on the marker; ${IFS} stands in
    // for spaces, which the address check would reject on their own.
    juce::StringArray const hostile {
        "https://example.com/$(touch${IFS}" + m + ")",
        "https://example.com/`touch${IFS}" + m + "`",
        "https://example.com/\";touch${IFS}" + m + ";\"",
        "https://example.com/';touch${IFS}" + m + ";'",
        "https://example.com/\n touch " + m,
    };
    for (auto const& url : hostile)
        h.call ("openUrl", juce::JSON::toString (juce::Array<juce::var> { url }));

    juce::String const good = "https://example.com/a?b=1&c=(2)*;d=e#f";
    auto const before = juce::Time::getMillisecondCounter();
    h.call ("openUrl", juce::JSON::toString (juce::Array<juce::var> { good }));
    // Checked right after the call, so a launcher that blocked until the browser exits would fail
    // here.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "the call does not wait for the browser";

    EXPECT_TRUE (pumpUntil ([&] { return browser.launches().size() >= 1; }, 10000)) << "xdg-open was started";
    // The condition is never true, so this only pumps messages for the full 300 ms.
    pumpUntil ([] { return false; }, 300); // time for any stray launch or shell to finish
    EXPECT_FALSE (browser.marker.exists()) << "a shell ran a command from an address";
    // One entry equal to the good address shows the hostile ones never launched and the good one
    // arrived as a single argument with a count of 1.
    EXPECT_EQ (browser.launches().joinIntoString (" | "), good) << "only the good address, as one argument";
    EXPECT_EQ (zombieChildren(), 0) << "every launcher process was reaped";
}

TEST (OpenUrl, LauncherPassesArgumentsVerbatimWithoutAShell)
{
    // Below the address check: even text full of shell syntax is only ever an argument.
    FakeBrowser browser;
    juce::String const nasty = "$(touch " + browser.marker.getFullPathName() + ") `id` \"'; |&<>";
    // Called below the address check, with two arguments, so the record must read the nasty text
    // and "second" on separate lines with a count of 2.
    EXPECT_TRUE (tvr::web::launchDetached ("xdg-open", { nasty, "second" }));
    EXPECT_TRUE (pumpUntil ([&] { return browser.launches().size() == 1; }, 10000));
    EXPECT_EQ (browser.launches().joinIntoString (" | "), nasty + "\nsecond");
    EXPECT_FALSE (browser.marker.exists());
    EXPECT_EQ (zombieChildren(), 0);

    // A program that is not on PATH must make the launcher report failure instead of pretending it
    // started.
    EXPECT_FALSE (tvr::web::launchDetached ("no-such-program-tavrin", {}));
}
