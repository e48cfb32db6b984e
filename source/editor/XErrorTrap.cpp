// Kept in its own file: it needs JUCE's X11 declarations, which drag in Xlib's macros.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorTrap.h"

#include <mutex>
#include <set>

namespace tvr::web
{
namespace
{
// Guards both guarded and chained, which guardedError reads whenever Xlib reports an error.
std::mutex guardLock;
std::set<unsigned long> guarded;
XErrorHandler chained = nullptr;
bool installed = false;

int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}

// Swallows errors about guarded windows and passes all others to the previous handler, or drops
// them if there was none; next is copied under the lock and called outside it.
int guardedError (::Display* display, XErrorEvent* event)
{
    XErrorHandler next = nullptr;
    {
        std::lock_guard<std::mutex> g (guardLock);
        if (guarded.count (event->resourceid) != 0)
            return 0;
        next = chained;
    }
    return next != nullptr ? next (display, event) : 0;
}

// Hands error handling back when the plug-in's code is unloaded, so the host never calls into it.
struct Uninstall
{
    ~Uninstall()
    {
        if (! installed)
            return;
        auto* x = juce::X11Symbols::getInstanceWithoutCreating();
        if (x == nullptr)
            return;
        // Restoring chained hands back whichever handler is current; if that is not ours, it is
        // put back.
        auto const current = x->xSetErrorHandler (chained);
        if (current != guardedError)
            x->xSetErrorHandler (current); // someone chained after us; leave theirs in place
    }
} uninstall;
} // namespace

void guardXWindow (unsigned long window)
{
    if (window == 0)
        return;
    auto* x = juce::X11Symbols::getInstance();
    std::lock_guard<std::mutex> g (guardLock);
    guarded.insert (window);
    // The handler is installed only once; later calls just add windows, and no window is ever
    // removed from the set.
    if (! installed)
    {
        installed = true;
        chained = x->xSetErrorHandler (guardedError);
    }
}

void withXErrorsIgnored (std::function<void()> const& fn)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
    {
        fn();
        return;
    }
    // Syncing first sends earlier requests' errors to the normal handler; syncing after ensures
    // that errors from fn's requests arrive while ignoreError is still active.
    x->xSync (display, False);
    auto const previous = x->xSetErrorHandler (ignoreError);
    fn();
    x->xSync (display, False);
    x->xSetErrorHandler (previous);
}

bool xInputFocusIsIn (unsigned long window)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || window == 0)
        return false;
    ::Window focus = 0;
    int revert = 0;
    x->xGetInputFocus (display, &focus, &revert);
    bool inside = false;
    withXErrorsIgnored ([&]
    {
        // Walks up the parents from the focus window; PointerRoot (focus follows the pointer)
        // counts as outside.
        for (auto w = focus; w != 0 && w != PointerRoot && ! inside;)
        {
            if (w == (::Window) window)
            {
                inside = true;
                break;
            }
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (x->xQueryTree (display, w, &root, &parent, &children, &n) == 0)
                break;
            if (children != nullptr)
                x->xFree (children);
            // Once the parent is the root, the window is top-level and the walk ends.
            w = parent == root ? 0 : parent;
        }
    });
    return inside;
}
} // namespace tvr::web
