// What the real editor repaints, frame by frame: WebKitGTK under Xvfb paints in software, and a
// frame costs in proportion to the area it repaints. The X server's DAMAGE extension reports each
// frame's rectangles; the checks are on areas and counts of frames, never on rates or times.
//   - on an ordinary frame of the stage beat (a scene stage, the console's decorations moving,
//     the page untouched) no frame repaints the whole page (the header down to the strip);
//   - on a still page (reduced motion, as GTK's "animations off" tells WebKit) no frame repaints
//     more than a small part of the window.
#include "EditorTestSupport.h"

// After GoogleTest: X11's macros (None, Bool, ...) would clash with its names.
#include "DamageMeter.h"

#include <algorithm>
#include <iostream>

using namespace tvr::test;

namespace
{
// Share of the window from which a frame counts as a whole-page repaint. A frame spanning the
// stage and the strip, which change on the same beat on scene stages, covers 87 %; stretched up to
// the header (a decoration there moving on the same beat) 96 %; the film grain 100 %.
constexpr double wholeWindow = 0.9;

struct OpenEditor
{
    TavrinProcessor processor;
    std::unique_ptr<TavrinEditor> editor;
    bool ready = false;

    explicit OpenEditor (int show)
    {
        processor.setCurrentProgram (show);
        editor.reset (dynamic_cast<TavrinEditor*> (processor.createEditor()));
        editor->browser.onNativeCall = [this] (juce::String const& name) { ready = ready || name == "frontendReady"; };
        editor->setOpaque (true);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition (20, 20);
        editor->setVisible (true);
    }
    bool waitReady() { return pumpUntil ([this] { return editor->browser.hasFinishedLoading() && ready; }, 30000); }
    unsigned long window() const { return (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(); }
};

// The areas (shares of the window) of the next `frames` frames the page paints after the first,
// which may carry what was painted before the meter started; fewer if the page paints fewer
// within the time limit (a guard against a page that stopped, not a measure).
std::vector<double> frameAreas (OpenEditor& e, size_t frames, int limitMs)
{
    tvr::host::DamageMeter meter (e.window());
    if (! meter.start())
        return {};
    pumpUntil ([&] { return meter.frames() >= (long long) frames + 1; }, limitMs);
    meter.stop();
    auto areas = meter.areas();
    if (! areas.empty())
        areas.erase (areas.begin());
    if (areas.size() > frames)
        areas.resize (frames);
    return areas;
}

juce::String describe (std::vector<double> const& areas)
{
    juce::String s;
    for (auto a : areas)
        s << juce::roundToInt (100.0 * a) << "% ";
    return s.trimEnd();
}
} // namespace

TEST (RepaintInEditor, OrdinaryFramesOfTheStageBeatRepaintPartOfTheWindow)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    QuietUi quiet;
    // Show 39: a scene stage changing its picture on the beat, the strip's pictures on every
    // second beat, and the console's own decorations stepping on the beat.
    OpenEditor e (38);
    ASSERT_TRUE (e.waitReady()) << e.editor->browser.getFailureMessage();
    // The page counts its boot as input for 4 s (the grain and the halo move); then it is untouched.
    pumpUntil ([] { return false; }, 5000);

    auto const areas = frameAreas (e, 32, 30000);
    std::cout << "[   info   ] painted area per frame: " << describe (areas) << std::endl;
    ASSERT_GE (areas.size(), 16u) << "the stage beat paints frames";
    auto const whole = std::count_if (areas.begin(), areas.end(), [] (double a) { return a >= wholeWindow; });
    EXPECT_EQ (whole, 0) << "frames repainting the whole page: " << describe (areas);
    e.editor.reset();
}

TEST (RepaintInEditor, AStillPageRepaintsAtMostSmallParts)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    // GTK's "animations off" is what WebKitGTK reports to the page as prefers-reduced-motion; the
    // helper reads it from the (temporary) home folder's GTK settings when it starts.
    auto const settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/gtk-3.0/settings.ini");
    settings.getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.replaceWithText ("[Settings]\ngtk-enable-animations=false\n"));
    QuietUi quiet;
    OpenEditor e (38);
    auto const ready = e.waitReady();
    settings.deleteFile();
    ASSERT_TRUE (ready) << e.editor->browser.getFailureMessage();
    auto const reduced = evaluate (e.editor->browser, "matchMedia('(prefers-reduced-motion: reduce)').matches");
    ASSERT_TRUE (reduced.has_value() && (bool) *reduced) << "the page sees reduced motion";
    pumpUntil ([] { return false; }, 5000);

    // A still page paints only what changes (a readout, a lamp): count the frames over a few
    // seconds of the message loop, however many there are, and look at each one's area.
    tvr::host::DamageMeter meter (e.window());
    ASSERT_TRUE (meter.start());
    pumpUntil ([] { return false; }, 3000);
    meter.stop();
    auto areas = meter.areas();
    if (! areas.empty())
        areas.erase (areas.begin());
    std::cout << "[   info   ] still page, painted area per frame: " << describe (areas) << std::endl;
    auto const large = std::count_if (areas.begin(), areas.end(), [] (double a) { return a >= 0.25; });
    EXPECT_EQ (large, 0) << "frames repainting a quarter of the window or more: " << describe (areas);
    e.editor.reset();
}
