#pragma once

// What a window paints, frame by frame: the X server's DAMAGE extension reports every paint into
// the web view's window (the helper's plugged window, the deepest window under the editor that
// covers most of it), and the damaged region's rectangles say how much of it each paint covered.
// Used by the editor benchmark (frames a second, area per frame) and by the editor's repaint guard
// (no whole-window repaints on ordinary frames). Header-only; link X11, Xdamage and Xfixes.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace tvr::host
{
class DamageMeter
{
public:
    // Called on the meter's own thread with each frame's rectangles (window coordinates).
    using FrameListener = std::function<void (long long frame, XRectangle const* rects, int count)>;

    explicit DamageMeter (unsigned long editorWindow, FrameListener listener = {})
        : top (editorWindow), onFrame (std::move (listener))
    {
    }
    ~DamageMeter() { stop(); }
    DamageMeter (DamageMeter const&) = delete;
    DamageMeter& operator= (DamageMeter const&) = delete;

    // Starts counting on a thread of its own; false without the extension or the page's window.
    bool start()
    {
        dpy = XOpenDisplay (nullptr);
        int eventBase = 0, errorBase = 0;
        if (dpy == nullptr || ! XDamageQueryExtension (dpy, &eventBase, &errorBase))
            return false;
        damageEvent = eventBase + XDamageNotify;
        auto const target = pageWindow();
        if (target == 0)
            return false;
        XWindowAttributes attr {};
        XGetWindowAttributes (dpy, target, &attr);
        windowArea = (double) attr.width * attr.height;
        parts = XFixesCreateRegion (dpy, nullptr, 0);
        damage = XDamageCreate (dpy, target, XDamageReportNonEmpty);
        XSync (dpy, False);
        running = true;
        worker = std::thread ([this] { run(); });
        return true;
    }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
        if (dpy != nullptr)
        {
            if (damage != 0)
                XDamageDestroy (dpy, damage);
            if (parts != 0)
                XFixesDestroyRegion (dpy, parts);
            XCloseDisplay (dpy);
            dpy = nullptr;
            damage = 0;
            parts = 0;
        }
    }

    long long frames() const { return count.load(); }

    // The share of the window (0 … 1) each frame painted so far, in order.
    std::vector<double> areas() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return shares;
    }

    // The mean share of the window painted per frame, -1 when nothing was painted.
    double areaPerFrame() const
    {
        auto const all = areas();
        if (all.empty())
            return -1.0;
        double sum = 0;
        for (auto a : all)
            sum += a;
        return sum / (double) all.size();
    }

private:
    Window pageWindow()
    {
        XWindowAttributes topAttr {};
        if (XGetWindowAttributes (dpy, (Window) top, &topAttr) == 0)
            return 0;
        auto const minArea = 0.8 * topAttr.width * topAttr.height;
        Window best = 0;
        std::function<void (Window)> walk = [&] (Window w)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree (dpy, w, &root, &parent, &children, &n) == 0)
                return;
            for (unsigned int i = 0; i < n; ++i)
            {
                XWindowAttributes a {};
                if (XGetWindowAttributes (dpy, children[i], &a) != 0 && a.map_state == IsViewable
                    && a.c_class == InputOutput && (double) a.width * a.height >= minArea)
                {
                    best = children[i];
                    walk (children[i]);
                }
            }
            if (children != nullptr)
                XFree (children);
        };
        walk ((Window) top);
        return best;
    }

    void run()
    {
        pollfd p { ConnectionNumber (dpy), POLLIN, 0 };
        while (running)
        {
            while (XPending (dpy) > 0)
            {
                XEvent e;
                XNextEvent (dpy, &e);
                if (e.type != damageEvent)
                    continue;
                // Empty the damage so the next paint reports again, keeping what this one covered.
                XDamageSubtract (dpy, damage, None, parts);
                int n = 0;
                XRectangle bounds {};
                double area = 0;
                if (auto* rects = XFixesFetchRegionAndBounds (dpy, parts, &n, &bounds))
                {
                    for (int i = 0; i < n; ++i)
                        area += (double) rects[i].width * rects[i].height;
                    if (onFrame)
                        onFrame (count.load(), rects, n);
                    XFree (rects);
                }
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    shares.push_back (windowArea > 0 ? area / windowArea : 0.0);
                }
                ++count;
            }
            XFlush (dpy);
            ::poll (&p, 1, 50);
        }
    }

    unsigned long top;
    FrameListener onFrame;
    Display* dpy = nullptr;
    Damage damage = 0;
    XserverRegion parts = 0;
    int damageEvent = 0;
    double windowArea = 0;
    std::atomic<bool> running { false };
    std::atomic<long long> count { 0 };
    mutable std::mutex mutex;
    std::vector<double> shares;
    std::thread worker;
};
} // namespace tvr::host
