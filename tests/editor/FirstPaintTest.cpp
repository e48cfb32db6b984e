// What the editor shows before the page paints, and what makes the page appear, in the real
// helper under Xvfb.
#include "EditorTestSupport.h"

using namespace tvr::test;

namespace
{
// Pixels of an image that are not the editor's fill colour #0B0708, with the first one found.
struct OffFill
{
    int count = 0;
    juce::Point<int> first;
    juce::Colour colour;
};

OffFill pixelsOtherThanFill (juce::Image const& img)
{
    OffFill r;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (auto const c = img.getPixelAt (x, y); c.getARGB() != 0xff0b0708u)
            {
                if (r.count++ == 0)
                {
                    r.first = { x, y };
                    r.colour = c;
                }
            }
    return r;
}

unsigned long windowOf (juce::Component& c)
{
    return (unsigned long) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle();
}
} // namespace

TEST (FirstPaint, TheHelpersWindowIsTheFillColourBeforeAnyPagePaints)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    // A web view that is shown at once but never given a page: everything on screen is the
    // helper's own window and the web view's background, from the moment they are mapped.
    tvr::web::WebView view { tvr::web::WebView::Options {} };
    ASSERT_TRUE (view.isHelperRunning()) << view.getFailureMessage();
    view.setOpaque (true);
    view.setSize (980, 642);
    view.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    view.setTopLeftPosition (10, 10);
    view.setVisible (true);
    // JUCE's own window starts black until its first paint; that is not what is under test.
    view.getPeer()->performAnyPendingRepaintsNow();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    int shots = 0;
    auto const everyShotIsFill = [&] (int ms)
    {
        auto const end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            auto const shot = captureXWindow (windowOf (view));
            ASSERT_TRUE (shot.isValid());
            ++shots;
            auto const off = pixelsOtherThanFill (shot);
            ASSERT_EQ (off.count, 0) << "shot " << shots << ": " << off.count << " pixels not #0B0708, first at "
                                     << off.first.toString() << " is #" << off.colour.toDisplayString (false);
        }
    };
    everyShotIsFill (1500);
    EXPECT_TRUE (view.isPageEmbedded()) << "the helper's window is in place";
    EXPECT_GT (shots, 10);

    // An empty page paints nothing of its own either...
    view.goToURL ("about:blank");
    everyShotIsFill (1000);
    ASSERT_TRUE (view.hasFinishedLoading());

    // ...while what a page does paint shows at once (the screenshots do see the helper's window).
    view.evaluateJavascript ("document.documentElement.style.background = '#ff0000'; 1");
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto const shot = captureXWindow (windowOf (view));
        return shot.isValid() && shot.getPixelAt (490, 321).getARGB() == 0xffff0000u;
    }, 5000));
}
