// Each test in this folder starts with an empty user data folder and empty global UI settings, so
// files written by one test (favourites, presets, settings) never leak into the next.
#include "processor/UserFiles.h"
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct FreshUserFolder : ::testing::EmptyTestEventListener
{
    void OnTestStart (::testing::TestInfo const&) override
    {
        auto const dir = tvr::userDataDir();
        for (auto const& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            f.deleteRecursively();
        tvr::globalUi().clear();
    }
};

[[maybe_unused]] bool const registered = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshUserFolder());
    return true;
}();
} // namespace
