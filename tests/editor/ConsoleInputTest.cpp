// Real X input on the console under Xvfb: xdotool presses, moves and releases the pointer and
// turns the wheel over a knob of the page that WebKitGTK shows in the helper process, and the
// parameter follows inside host gestures: in the built VST3 as a host loads it, and in an editor
// of this process, where the page can also be asked where the knob is and what it shows.
#include "EditorTestSupport.h"
#include "HeadlessHost.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace tvr::test;

namespace
{
// Where the page lays out the MIX knob's centre (zoom 1): the console starts 369 px down, its
// 30 px cheek and 10 px margin put the first of eight 112.5 px columns at x = 40, and the column
// stacks a 9 px label, 4 px, the 56 px knob, 4 px and a 15 px readout in its 100 px height.
constexpr int mixKnobX = 96, mixKnobY = 416;

// A drag from (x, y) up by 70 px in 14 moves with the first button held.
juce::StringArray dragUp70 (int x, int y)
{
    // The pointer comes in from outside the window first, as a hand would, rather than resting
    // where the previous test's window left it.
    juce::StringArray drag { "mousemove", "5", "5", "sleep", "0.2", "mousemove", juce::String (x), juce::String (y), "sleep", "0.2", "mousedown", "1", "sleep", "0.1" };
    for (int i = 1; i <= 14; ++i)
        drag.addArray ({ "mousemove", juce::String (x), juce::String (y - 5 * i), "sleep", "0.03" });
    drag.addArray ({ "sleep", "0.1", "mouseup", "1" });
    return drag;
}
juce::StringArray wheelDown (int x, int y)
{
    return { "mousemove", juce::String (x), juce::String (y + 3), "sleep", "0.05", "click", "5" };
}

int gestureCount (GestureLog const& log, char kind, int index)
{
    return (int) std::count_if (log.events.begin(), log.events.end(), [&] (auto const& e) { return e.kind == kind && e.index == index; });
}

} // namespace

TEST (ConsoleInput, RealDragAndWheelInAnEditorOfThisProcess)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    ASSERT_TRUE (findProgram ("xdotool").existsAsFile()) << "xdotool (Debian package xdotool) is needed";

    TavrinProcessor processor;
    auto* mix = processor.parameters().getParameter ("mix");
    auto const mixValue = [&] { return processor.parameters().getRawParameterValue ("mix")->load(); };
    mix->setValueNotifyingHost (mix->convertTo0to1 (0.5f));
    GestureLog gestures;
    processor.addListener (&gestures);
    auto const count = [&] (char kind) { return gestureCount (gestures, kind, mix->getParameterIndex()); };

    std::unique_ptr<TavrinEditor> editor (dynamic_cast<TavrinEditor*> (processor.createEditor()));
    juce::StringArray nativeCalls;
    editor->browser.onNativeCall = [&] (juce::String const& name) { nativeCalls.add (name); };
    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);
    auto& browser = editor->browser;
    ASSERT_TRUE (pumpUntil ([&] { return browser.hasFinishedLoading() && nativeCalls.contains ("frontendReady"); }, 30000));

    // The page is live once its intro (if any) is over and the console is built.
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto const r = evaluate (browser, "!!(window.TVRIntro && TVRIntro.done && document.querySelector('.kcol .khit'))");
        return r.has_value() && (bool) *r;
    }, 20000));
    auto const centre = evaluate (browser, juce::String (R"JS(
        (() => { const r = )JS") + tvr::test::pageRectIn + R"JS((document.querySelector('.plug'), document.querySelector('.kcol[data-k="0"] .khit'));
                 return [Math.round(r.x + r.w / 2), Math.round(r.y + r.h / 2), document.querySelector('.kcol[data-k="0"] .ktxt').textContent]; })())JS");
    ASSERT_TRUE (centre.has_value() && centre->isArray() && centre->size() == 3);
    EXPECT_EQ ((*centre)[2].toString(), "50%");
    auto const origin = screenOrigin (*editor);
    int const x = origin.x + (int) (*centre)[0], y = origin.y + (int) (*centre)[1];
    std::cout << "[   info   ] MIX knob at " << x << "," << y << " on the X screen" << std::endl;

    EXPECT_EQ (juce::Point<int> ((int) (*centre)[0], (int) (*centre)[1]), juce::Point<int> (mixKnobX, mixKnobY)) << "where the hosted test presses";

    // A drag 70 px up: 0.5 -> 1.0.
    ASSERT_TRUE (runXdotool (dragUp70 (x, y)));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (mixValue() - 1.0f) < 0.002f; }, 5000)) << "mix is " << mixValue();
    EXPECT_TRUE (pumpUntil ([&] { return count ('e') >= 1; }, 3000));
    EXPECT_EQ (count ('b'), 1) << "one gesture for the whole drag";
    EXPECT_EQ (count ('e'), 1);

    // Three wheel steps down over the knob (X button 5), one at a time since WebKit merges wheel
    // events that arrive while the page is busy: 0.04 each, one gesture each.
    for (auto const want : { 0.96f, 0.92f, 0.88f })
    {
        ASSERT_TRUE (runXdotool (wheelDown (x, y)));
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (mixValue() - want) < 0.002f; }, 5000)) << "mix is " << mixValue();
    }
    EXPECT_TRUE (pumpUntil ([&] { return count ('e') == 4; }, 3000));
    EXPECT_EQ (count ('b'), 4);

    // The page shows what the processor holds.
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto const t = evaluate (browser, "document.querySelector('.kcol[data-k=\"0\"] .ktxt').textContent");
        return t.has_value() && t->toString() == "88%";
    }, 3000));

    editor.reset();
    processor.removeListener (&gestures);
}

TEST (ConsoleInput, RealDragAndWheelOnAKnobOfTheHostedVst3)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    ASSERT_TRUE (findProgram ("xdotool").existsAsFile()) << "xdotool (Debian package xdotool) is needed";
    juce::String error;
    auto plugin = tvr::host::loadPlugin (tvr::host::defaultBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* mix = tvr::host::findParameter (*plugin, "mix");
    ASSERT_NE (mix, nullptr);
    mix->setValueNotifyingHost (0.5f);
    GestureLog gestures;
    plugin->addListener (&gestures);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);
    auto const window = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();

    // The page is up once the knob under the press point is drawn (a light knob body on a dark veil).
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto const shot = captureXWindow (window);
        if (! shot.isValid() || shot.getWidth() <= mixKnobX)
            return false;
        int brightest = 0;
        for (int dy = -16; dy <= -8; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
            {
                auto const c = shot.getPixelAt (mixKnobX + dx, mixKnobY + dy);
                brightest = std::max (brightest, c.getRed() + c.getGreen() + c.getBlue());
            }
        return brightest > 400;
    }, 30000)) << "the console never showed";
    // Give the page the moments it takes after its first picture (fonts, the first stage beats,
    // its boot calls), as the test in this process does through its script round trips.
    pumpUntil ([] { return false; }, 1500);
    auto const origin = screenOrigin (*editor);
    int const x = origin.x + mixKnobX, y = origin.y + mixKnobY;

    ASSERT_TRUE (runXdotool (dragUp70 (x, y)));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (mix->getValue() - 1.0f) < 0.002f; }, 5000)) << "mix is " << mix->getValue();
    auto const index = mix->getParameterIndex();
    EXPECT_TRUE (pumpUntil ([&] { return gestureCount (gestures, 'e', index) >= 1; }, 3000));
    EXPECT_EQ (gestureCount (gestures, 'b', index), 1) << "one gesture for the whole drag";

    for (auto const want : { 0.96f, 0.92f, 0.88f })
    {
        ASSERT_TRUE (runXdotool (wheelDown (x, y)));
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (mix->getValue() - want) < 0.002f; }, 5000)) << "mix is " << mix->getValue();
    }
    EXPECT_TRUE (pumpUntil ([&] { return gestureCount (gestures, 'e', index) == 4; }, 3000));
    EXPECT_EQ (gestureCount (gestures, 'b', index), 4) << "one gesture per wheel step";

    editor.reset();
    plugin->removeListener (&gestures);
}
