// Crafted documents at every door the plug-in reads through: the host's state block, user presets,
// the settings file and the favourites file. Each case runs in a child process on a thread with a
// 512 kB stack (hosts restore on such threads) under a 20 s alarm, so a crash or a hang fails the
// case instead of the test program.
#include "StateSupport.h"
#include "processor/UserFiles.h"

#include <pthread.h>
#include <unistd.h>

using namespace tvr::test;

namespace
{
std::string repeated (char const* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// A state whose root holds an element 100,000 levels deep: about 700 kB, under the size cap.
juce::String deepState()
{
    return "<STATE preset=\"9\">" + juce::String (repeated ("<a>", 100000)) + juce::String (repeated ("</a>", 100000)) + "</STATE>";
}

// A state JUCE's reader never finishes: a processing instruction in front of text.
juce::String endlessState()
{
    return "<STATE preset=\"9\"><?x?>t<PARAM id=\"mix\" value=\"0.1\"/></STATE>";
}

// Runs fn on a thread with a small stack and exits the process with its result.
[[noreturn]] void exitWithResultOnSmallStack (std::function<int()> fn)
{
    ::alarm (20);
    struct Job { std::function<int()> fn; int result = 99; } job { std::move (fn) };
    pthread_attr_t attr;
    pthread_attr_init (&attr);
    pthread_attr_setstacksize (&attr, 512 * 1024);
    pthread_t thread;
    pthread_create (&thread, &attr, [] (void* p) -> void*
    {
        auto& j = *static_cast<Job*> (p);
        j.result = j.fn();
        return nullptr;
    }, &job);
    pthread_join (thread, nullptr);
    std::_Exit (job.result);
}

class HostileDocuments : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};
} // namespace

// The host's state block: a deep or an endless document is ignored and changes nothing.
TEST_F (HostileDocuments, StateBlocksAreIgnoredWithoutCrashingOrHanging)
{
    for (auto const& [what, text] : { std::pair { "deep", deepState() }, std::pair { "endless", endlessState() } })
    {
        EXPECT_EXIT (exitWithResultOnSmallStack ([text = text]
        {
            TavrinProcessor p;
            auto const before = ShellSnapshot::of (p);
            auto const block = blockFromText (text);
            p.setStateInformation (block.getData(), (int) block.getSize());
            return ShellSnapshot::of (p) == before ? 0 : 3;
        }), ::testing::ExitedWithCode (0), "") << what;
    }
}

// A user preset: loading it fails and changes nothing.
TEST_F (HostileDocuments, UserPresetsAreRefusedWithoutCrashingOrHanging)
{
    for (auto const& [what, text] : { std::pair { "deep", deepState() }, std::pair { "endless", endlessState() } })
    {
        EXPECT_EXIT (exitWithResultOnSmallStack ([text = text]
        {
            auto const dir = tvr::userPresetDir();
            dir.createDirectory();
            dir.getChildFile ("Crafted.tavrin").replaceWithText (text);
            TavrinProcessor p;
            auto const before = ShellSnapshot::of (p);
            auto const loaded = p.loadUserPreset ("Crafted");
            return ! loaded && ShellSnapshot::of (p) == before && tvr::listUserPresets().contains ("Crafted") ? 0 : 3;
        }), ::testing::ExitedWithCode (0), "") << what;
    }
}

// The settings file every instance opens: a crafted one is set aside and the settings start empty.
TEST_F (HostileDocuments, ASettingsFileThatWouldCrashTheReaderIsSetAside)
{
    EXPECT_EXIT (exitWithResultOnSmallStack ([]
    {
        auto const file = tvr::userDataDir().getChildFile ("ui.settings");
        file.replaceWithText ("<PROPERTIES><VALUE name=\"scale\" val=\"1.5\"/>" + juce::String (repeated ("<a>", 100000)) + "</PROPERTIES>");
        auto const scale = tvr::windowScale();
        auto const aside = file.getSiblingFile ("ui.settings.refused");
        return scale == 1.0 && aside.existsAsFile() && ! file.exists() ? 0 : 3;
    }), ::testing::ExitedWithCode (0), "");
}

// A favourites file far larger than any list of 55 shows is not read at all.
TEST (HostileFiles, AnOversizedFavouritesFileIsNotRead)
{
    auto const file = tvr::userDataDir().getChildFile ("favourites.txt");
    ASSERT_TRUE (file.replaceWithText (juce::String (repeated ("7,", 1 << 20)) + "3"));
    EXPECT_TRUE (TavrinProcessor().shell().favourites().isEmpty());

    ASSERT_TRUE (file.replaceWithText ("7,3"));
    EXPECT_EQ (TavrinProcessor().shell().favourites(), (juce::Array<int> { 7, 3 }));
    file.deleteFile();
}
