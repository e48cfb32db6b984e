// This test program brings its own X server: before main (and so before JUCE looks for a display)
// it starts Debian's Xvfb on a free display number and points DISPLAY at it, and stops it at exit.
// CI therefore needs nothing but the xvfb package.
#include "EditorTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Reads the process's own command line from /proc, where arguments are separated by NUL bytes, and
// reports whether gtest was asked only to list tests, so that a listing run never starts an X
// server.
bool onlyListingTests()
{
    std::ifstream in ("/proc/self/cmdline", std::ios::binary);
    std::string all ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return all.find ("--gtest_list_tests") != std::string::npos;
}

// Owns the single Xvfb child: pid is the child's or -1, and display becomes ":N" only once the
// server has reported its number, so it stays empty (and xDisplayName returns empty) when no start
// succeeded.
struct XvfbSession
{
    pid_t pid = -1;
    std::string display;

    XvfbSession()
    {
        if (onlyListingTests())
            return;
        // Display :0 is where JUCE connects when DISPLAY is unset, so other test programs running
        // in parallel without a display would wander onto ours; stay well above it.
        for (int attempt = 0; attempt < 40 && display.empty(); ++attempt)
        {
            // Example: with pid 12345 and attempt 0, 12345 % 800 = 345 gives display :445; each
            // retry moves 7 further on, skipping any number whose lock file already exists.
            auto const number = 100 + (int) ((getpid() + attempt * 7) % 800);
            if (access (("/tmp/.X" + std::to_string (number) + "-lock").c_str(), F_OK) == 0)
                continue;
            // start leaves display empty when Xvfb does not report a number, which makes the loop
            // try the next one.
            start (number);
        }
        if (display.empty())
            return;
        // DISPLAY must be set here, before JUCE opens its connection; dropping WAYLAND_DISPLAY
        // leaves the X server as the only display this process can find.
        setenv ("DISPLAY", display.c_str(), 1);
        unsetenv ("WAYLAND_DISPLAY");
        internWindowManagerAtoms();
    }

    void start (int number)
    {
        // The pipe's write end goes to Xvfb through -displayfd; each side closes the end it does
        // not use, so the parent's reads see end of file as soon as Xvfb exits.
        int ready[2];
        if (pipe (ready) != 0)
            return;
        std::string const fdText = std::to_string (ready[1]);
        std::string name (1, ':');
        name += std::to_string (number);
        pid = fork();
        if (pid == 0)
        {
            close (ready[0]);
            // execlp returns only on failure; _exit then ends the child without running the forked
            // copy's static destructors or flushing its stdio buffers.
            execlp ("Xvfb", "Xvfb", name.c_str(), "-displayfd", fdText.c_str(), "-screen", "0", "1600x1200x24",
                    "-nolisten", "tcp", "-noreset", (char*) nullptr);
            _exit (127);
        }
        close (ready[1]);
        if (pid < 0)
        {
            close (ready[0]);
            return;
        }

        // Xvfb writes its display number once it accepts connections, or exits (number taken).
        std::string written;
        // Reads one byte at a time until a newline, end of file, an error, or 15 s without a byte;
        // an empty result means the server never became ready, and it is stopped.
        pollfd p { ready[0], POLLIN, 0 };
        while (poll (&p, 1, 15000) > 0)
        {
            char c = 0;
            if (read (ready[0], &c, 1) != 1 || c == '\n')
                break;
            written.push_back (c);
        }
        close (ready[0]);
        if (written.empty())
        {
            stop();
            return;
        }
        // For example, Xvfb writing "445\n" yields ":445".
        display = ":" + written;
    }

    // A bare X server has no window manager, so atoms a desktop always has do not exist yet; JUCE
    // looks some of them up without creating them and would then set properties with atom 0.
    // Interning them once (the server runs with -noreset) makes the server look like a desktop.
    void internWindowManagerAtoms()
    {
        // Uses its own short connection; because the server runs with -noreset, the atoms survive
        // after it closes.
        auto* dpy = XOpenDisplay (display.c_str());
        if (dpy == nullptr)
            return;
        // With only_if_exists set to False, XInternAtom creates each name that does not exist yet.
        for (auto const* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE",
                                  "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                                  "_NET_WM_ACTION_CLOSE", "_XEMBED", "_XEMBED_INFO", "XdndAware", "UTF8_STRING",
                                  "CLIPBOARD", "TARGETS" })
            XInternAtom (dpy, name, False);
        XSync (dpy, False);
        XCloseDisplay (dpy);
    }

    ~XvfbSession() { stop(); }

    // SIGTERM followed by waitpid reaps the child; setting pid back to -1 makes later calls do
    // nothing, e.g. the destructor after start's failure path.
    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }
};

// A function-local static, so the session is built on first use and destroyed when the program
// exits.
XvfbSession& session()
{
    static XvfbSession s;
    return s;
}

// Forces the session to start during this file's static initialisation, before main; the comma
// expression only provides an int to store.
[[maybe_unused]] auto const started = (session(), 0);
} // namespace

namespace tvr::test
{
juce::String xDisplayName()
{
    return session().display;
}

// Uses DISPLAY for its connection; window 0 means the root window. The shifts match the 24-bit
// layout the server was started with (red in bits 16-23, green 8-15, blue 0-7). An empty image
// comes back when there is no display or the window is not viewable.
juce::Image captureXWindow (unsigned long window)
{
    auto* dpy = XOpenDisplay (nullptr);
    if (dpy == nullptr)
        return {};
    juce::Image out;
    if (window == 0)
        window = DefaultRootWindow (dpy);
    XWindowAttributes attr {};
    // XGetImage fails (and Xlib's default handler exits) unless the window is on screen.
    if (XGetWindowAttributes (dpy, (Window) window, &attr) != 0 && attr.map_state == IsViewable)
        if (auto* img = XGetImage (dpy, (Window) window, 0, 0, (unsigned) attr.width, (unsigned) attr.height, AllPlanes, ZPixmap))
        {
            out = juce::Image (juce::Image::RGB, attr.width, attr.height, false);
            juce::Image::BitmapData bits (out, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attr.height; ++y)
                for (int x = 0; x < attr.width; ++x)
                {
                    auto const px = XGetPixel (img, x, y);
                    bits.setPixelColour (x, y, juce::Colour ((juce::uint8) ((px & img->red_mask) >> 16),
                                                             (juce::uint8) ((px & img->green_mask) >> 8),
                                                             (juce::uint8) (px & img->blue_mask)));
                }
            XDestroyImage (img);
        }
    XCloseDisplay (dpy);
    return out;
}
} // namespace tvr::test

namespace tvr::test
{
// IsViewable means the window and every ancestor are mapped, not merely the window itself.
bool isViewable (unsigned long window)
{
    auto* dpy = XOpenDisplay (nullptr);
    if (dpy == nullptr)
        return false;
    XWindowAttributes attr {};
    auto const viewable = XGetWindowAttributes (dpy, (Window) window, &attr) != 0 && attr.map_state == IsViewable;
    XCloseDisplay (dpy);
    return viewable;
}

// Walks up from the focused window through XQueryTree parents, answering true when a parent is
// window; focus exactly on window counts only when orOnItself is set, and None or PointerRoot ends
// the walk as false.
bool focusIsInside (unsigned long window, bool orOnItself)
{
    auto* dpy = XOpenDisplay (nullptr);
    if (dpy == nullptr)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (dpy, &focus, &revert);
    bool inside = false;
    if (focus == (Window) window)
        inside = orOnItself;
    else
        for (Window w = focus; w != 0 && w != PointerRoot;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree (dpy, w, &root, &parent, &children, &n) == 0)
                break;
            if (children != nullptr)
                XFree (children);
            if (parent == (Window) window)
            {
                inside = true;
                break;
            }
            // Reaching the root ends the walk with inside still false.
            w = parent == root ? 0 : parent;
        }
    XCloseDisplay (dpy);
    return inside;
}
} // namespace tvr::test

namespace tvr::test
{
// Blocks by pumping the message loop until the evaluation callback runs or timeoutMs passes; the
// result is empty when the callback has not run by then.
std::optional<juce::var> evaluate (tvr::web::WebView& view, juce::String const& script, int timeoutMs)
{
    bool done = false;
    std::optional<juce::var> result;
    view.evaluateJavascript (script, [&] (tvr::web::WebView::EvaluationResult r)
    {
        done = true;
        result = r.result;
    });
    pumpUntil ([&] { return done; }, timeoutMs);
    return result;
}

// Splits PATH (taken as "/usr/bin" when unset) at colons, skips empty entries and returns the
// first existing file, or an empty File when no entry has one.
juce::File findProgram (juce::String const& name)
{
    for (auto const& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
        if (auto const f = juce::File (dir).getChildFile (name); dir.isNotEmpty() && f.existsAsFile())
            return f;
    return {};
}

// Prepends xdotool's full path as the program to run, then waits up to 20 s; success needs the
// process to have finished with exit code 0.
bool runXdotool (juce::StringArray args)
{
    args.insert (0, findProgram ("xdotool").getFullPathName());
    juce::ChildProcess p;
    if (! p.start (args, 0))
        return false;
    pumpUntil ([&] { return ! p.isRunning(); }, 20000);
    return ! p.isRunning() && p.getExitCode() == 0;
}

// The PNG goes next to the test executable; the old file is deleted first, and when the capture
// fails an empty file is left in its place.
void keepPicture (unsigned long window, juce::String const& name)
{
    auto const shot = captureXWindow (window);
    auto const png = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile (name);
    png.deleteFile();
    juce::FileOutputStream out (png);
    if (shot.isValid())
        juce::PNGImageFormat().writeImageToStream (shot, out);
    std::cout << "[   info   ] saved " << png.getFullPathName() << std::endl;
}

// Maps the top-left of the component's peer window to root-window coordinates, which xdotool's
// mousemove uses; the component must be on the desktop so that it has a peer, and the result is
// (0, 0) when no display opens.
juce::Point<int> screenOrigin (juce::Component& c)
{
    auto* dpy = XOpenDisplay (nullptr);
    juce::Point<int> out;
    if (dpy == nullptr)
        return out;
    int x = 0, y = 0;
    Window child {};
    XTranslateCoordinates (dpy, (Window) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle(), DefaultRootWindow (dpy), 0, 0, &x, &y, &child);
    XCloseDisplay (dpy);
    return { x, y };
}
} // namespace tvr::test
