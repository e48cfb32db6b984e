// Test entry point: HOME goes to a fresh temporary folder before JUCE looks at it, so no test ever
// reads or writes the real user's files; a message manager exists for timers and hosting.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    std::string tmpl = "/tmp/tavrin-test-home-XXXXXX";
    if (char* dir = mkdtemp (tmpl.data()))
        setenv ("HOME", dir, 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    auto const result = RUN_ALL_TESTS();
    juce::File (tmpl).deleteRecursively();
    return result;
}
