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
    // A window in the fill colour, as the editor paints itself; JUCE's window is black until its
    // first paint, which is not what is under test, so the web view comes once that is done.
    struct Filled : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b0708)); }
    } window;
    window.setOpaque (true);
    window.setSize (980, 642);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setTopLeftPosition (10, 10);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto const shot = captureXWindow (windowOf (window));
        return shot.isValid() && shot.getPixelAt (490, 321).getARGB() == 0xff0b0708u;
    }, 10000));

    // A web view that is shown at once but never given a page: everything on screen is the
    // helper's own window and the web view's background, from the moment they are mapped.
    tvr::web::WebView view { tvr::web::WebView::Options {} };
    ASSERT_TRUE (view.isHelperRunning()) << view.getFailureMessage();
    view.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (view);

    // Screenshots from the start, until the helper's window has been in place for a while.
    int shots = 0, embeddedShots = 0;
    auto const everyShotIsFill = [&] (int ms, auto&& until)
    {
        auto const start = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - start < (juce::uint32) ms || ! until())
        {
            ASSERT_LT (juce::Time::getMillisecondCounter() - start, 20000u) << "the helper never got there";
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            auto const embedded = view.isPageEmbedded();
            auto const shot = captureXWindow (windowOf (window));
            ASSERT_TRUE (shot.isValid());
            ++shots;
            embeddedShots += embedded ? 1 : 0;
            auto const off = pixelsOtherThanFill (shot);
            ASSERT_EQ (off.count, 0) << "shot " << shots << ": " << off.count << " pixels not #0B0708, first at "
                                     << off.first.toString() << " is #" << off.colour.toDisplayString (false);
        }
    };
    everyShotIsFill (1500, [&] { return embeddedShots >= 5; });

    // An empty page paints nothing of its own either...
    view.goToURL ("about:blank");
    everyShotIsFill (1000, [&] { return view.hasFinishedLoading(); });

    // ...while what a page does paint shows at once (the screenshots do see the helper's window).
    view.evaluateJavascript ("document.documentElement.style.background = '#ff0000'; 1");
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto const shot = captureXWindow (windowOf (window));
        return shot.isValid() && shot.getPixelAt (490, 321).getARGB() == 0xffff0000u;
    }, 5000));
}
