// Kept in its own file: it needs JUCE's X11 declarations, which drag in Xlib's macros.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorTrap.h"

namespace tvr::web
{
namespace
{
int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void withXErrorsIgnored (std::function<void()> const& fn)
{
    // Inside a plug-in JUCE leaves X error handling to the host, and a host without a handler
    // exits on the first error. Forgetting a window whose owner (the helper) has died provokes
    // BadWindow errors, so those requests run with errors swallowed and flushed before returning.
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
    {
        fn();
        return;
    }
    x->xSync (display, False);
    auto const previous = x->xSetErrorHandler (ignoreError);
    fn();
    x->xSync (display, False);
    x->xSetErrorHandler (previous);
}
} // namespace tvr::web
