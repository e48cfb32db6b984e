// The stage in the real editor: WebKitGTK under Xvfb draws the `tv` stage of "Saturday Night
// Special" with its six singers. Checked on a capture of the window: the stage holds a picture of
// many colours, and each singer's column shows the warm gold and skin of a singer, not the teal
// cyclorama behind them.
#include "EditorTestSupport.h"

#include <iostream>
#include <set>

using namespace tvr::test;

TEST (StageInEditor, TvStageShowsTheSixSingers)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    QuietUi quiet;
    TavrinProcessor processor;
    ASSERT_EQ (processor.shell().currentPreset(), 2) << "a new instance opens on show 3, the tv stage";
    std::unique_ptr<TavrinEditor> editor (dynamic_cast<TavrinEditor*> (processor.createEditor()));
    bool ready = false;
    editor->browser.onNativeCall = [&] (juce::String const& name) { ready = ready || name == "frontendReady"; };
    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition (20, 20);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->browser.hasFinishedLoading() && ready; }, 30000)) << editor->browser.getFailureMessage();

    // The stage's first frame is on the canvas and the stage is the tv stage, not a scene.
    auto const drawn = [&]
    {
        auto const v = evaluate (editor->browser, "(function () { var s = document.querySelector('.stage');"
                                                  " return !!document.querySelector('.stage-cv') && !s.classList.contains('scene-stage')"
                                                  " && document.querySelectorAll('.stage-cv').length === 1; })()");
        return v.has_value() && (bool) *v;
    };
    ASSERT_TRUE (pumpUntil (drawn, 10000));
    pumpUntil ([] { return false; }, 1500); // a few stage beats

    auto const shot = captureXWindow ((unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle());
    ASSERT_TRUE (shot.isValid());
    auto const file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("editor-stage-tv.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
    ASSERT_EQ (shot.getWidth(), 980);

    // The stage region: 964 x 299 at (8, 60); a scene pixel (x, y) of 380 x 118 sits at
    // (8 + x * 964 / 380, 60 + y * 299 / 118).
    auto const px = [] (double x) { return 8 + (int) (x * 964.0 / 380.0); };
    auto const py = [] (double y) { return 60 + (int) (y * 299.0 / 118.0); };
    std::set<juce::uint32> colours;
    for (int y = py (0); y < py (118); ++y)
        for (int x = px (0); x < px (380); ++x)
            colours.insert (shot.getPixelAt (x, y).getARGB());
    std::cout << "[   info   ] the stage shows " << colours.size() << " colours; saved " << file.getFullPathName() << std::endl;
    EXPECT_GT (colours.size(), 400u) << "a full pixel picture under scanlines, not a flat fill";

    // Each singer's column, over the figure's middle (scene rows 40 ... 100, the 20 px round the
    // column's centre): warm pixels (red above green and blue) are the gold costumes and the skin;
    // the cyclorama and the audience behind them are teal.
    for (int i = 0; i < 6; ++i)
    {
        int warm = 0, all = 0;
        for (int y = py (40); y < py (100); ++y)
            for (int x = px (40 + 50 * i + 15); x < px (40 + 50 * i + 35); ++x)
            {
                auto const c = shot.getPixelAt (x, y);
                warm += c.getRed() > c.getGreen() && c.getRed() > c.getBlue() ? 1 : 0;
                ++all;
            }
        EXPECT_GT (warm, all / 4) << "singer " << (i + 1) << ": " << warm << " warm pixels of " << all;
    }
    // Between the singers' columns, on the drape-free edge of the tv stage, the teal cyclorama shows.
    int teal = 0, edge = 0;
    for (int y = py (30); y < py (40); ++y)
        for (int x = px (2); x < px (30); ++x)
        {
            auto const c = shot.getPixelAt (x, y);
            teal += c.getGreen() > c.getRed() + 30 ? 1 : 0;
            ++edge;
        }
    EXPECT_GT (teal, edge * 3 / 4) << "the cyclorama behind the stage";
    editor.reset();
}
