// tavrin-webengine-bench: what the editor's web engine costs while it sits on screen.
//
// Loads the built VST3 through JUCE's VST3 hosting (as a DAW would), opens its editor in a window
// on the current X display (run it under Xvfb: `make bench-editor`), waits for the page to settle,
// then measures two phases of the same length:
//   idle     no audio: the page shows the quiet stage;
//   ticking  the demo phrase runs through the plug-in in real time (48 kHz, 512-sample blocks), so
//            the meters, the lit singers and the key detector move on every 33 ms event.
// For each phase it reports the CPU time (percent of one core) of the web-view helper and of each
// WebKit process under it, of this process's message thread (the editor's event stream) and of the
// audio thread; the frames the page painted per second (counted by the X server's DAMAGE extension
// on the embedded window); and resident memory. It is a benchmark, not a test: it prints figures
// and checks nothing. CPU figures include whatever else the machine is doing, so the load average
// is printed beside them.
#include "DemoPhrase.h"
#include "HeadlessHost.h"
#include "processor/Presets.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
struct Options
{
    juce::File plugin = tvr::host::defaultBundle();
    double seconds = 30.0;
    double settleSeconds = 6.0;
    bool idle = true, ticking = true;
    bool intro = false;
    bool json = false;
    int preset = -1; // the show to open on (the host's program), -1 for the plug-in's own
};

void usage (std::ostream& out)
{
    out << "usage: tavrin-webengine-bench [--plugin Tavrin.vst3] [--seconds 30] [--settle 6] [--only idle|ticking]\n"
           "                              [--intro] [--preset N] [--json]\n"
           "Opens the plug-in's editor on $DISPLAY (use Xvfb) and reports the web engine's CPU, painted frames\n"
           "and memory, idle and with audio running. --intro keeps the page's intro (it is switched off so\n"
           "the settle time covers the page's start); --preset N selects factory show N + 1 through the host\n"
           "before the editor opens; --json prints one JSON object instead of the table.\n";
}

//==============================================================================
// /proc readings.
struct ProcTimes
{
    long long ticks = 0; // user + system, in clock ticks
    bool ok = false;
};

ProcTimes readTicks (juce::String const& statPath)
{
    auto const stat = juce::File (statPath).loadFileAsString();
    auto const rest = stat.fromLastOccurrenceOf (")", false, false);
    juce::StringArray fields;
    fields.addTokens (rest, " ", {});
    fields.removeEmptyStrings();
    // After the name: state(0) ppid(1) ... utime(11) stime(12).
    if (fields.size() < 13)
        return {};
    return { fields[11].getLargeIntValue() + fields[12].getLargeIntValue(), true };
}

int parentOf (int pid)
{
    auto const stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    juce::StringArray fields;
    fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    fields.removeEmptyStrings();
    return fields.size() > 1 ? fields[1].getIntValue() : -1;
}

juce::String nameOf (int pid)
{
    return juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
}

long long statusKb (int pid, char const* key)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());
    for (auto const& line : lines)
        if (line.startsWith (key))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

// Every process below root (children, grandchildren, ...).
std::vector<int> descendantsOf (int root)
{
    std::map<int, int> parent;
    for (auto const& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (auto const pid = entry.getFileName().getIntValue(); pid > 0)
            parent[pid] = parentOf (pid);
    std::vector<int> out;
    std::vector<int> frontier { root };
    while (! frontier.empty())
    {
        auto const p = frontier.back();
        frontier.pop_back();
        for (auto const& [child, ppid] : parent)
            if (ppid == p)
            {
                out.push_back (child);
                frontier.push_back (child);
            }
    }
    return out;
}

int threadId()
{
    return (int) ::syscall (SYS_gettid);
}

//==============================================================================
// Counts the frames painted into the embedded page's X window.
class FrameCounter
{
public:
    explicit FrameCounter (unsigned long editorWindow) : top (editorWindow) {}
    ~FrameCounter() { stop(); }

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
            XCloseDisplay (dpy);
            dpy = nullptr;
        }
    }

    long long frames() const { return count.load(); }

private:
    // The deepest window under the editor that covers most of it: the helper's plugged window.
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
                if (e.type == damageEvent)
                {
                    ++count;
                    // Empty the damage so the next paint reports again.
                    XDamageSubtract (dpy, damage, None, None);
                }
            }
            XFlush (dpy);
            ::poll (&p, 1, 50);
        }
    }

    unsigned long top;
    Display* dpy = nullptr;
    Damage damage = 0;
    int damageEvent = 0;
    std::atomic<bool> running { false };
    std::atomic<long long> count { 0 };
    std::thread worker;
};

//==============================================================================
// The demo phrase through the plug-in in real time.
class AudioRunner
{
public:
    AudioRunner (juce::AudioPluginInstance& p) : plugin (p), phrase (tvr::render::DemoPhrase::render (rate)) {}
    ~AudioRunner() { stop(); }

    void start()
    {
        running = true;
        worker = std::thread ([this] { run(); });
        while (tid.load() == 0)
            std::this_thread::yield();
    }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    int getThreadId() const { return tid.load(); }
    long long lateBlocks() const { return late.load(); }

private:
    void run()
    {
        tid = threadId();
        auto const channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (std::max (2, channels), block);
        juce::MidiBuffer midi;
        auto const period = std::chrono::duration<double> (block / rate);
        auto next = std::chrono::steady_clock::now();
        int position = 0;
        while (running)
        {
            buffer.clear();
            for (int i = 0; i < block; ++i)
            {
                auto const s = phrase.getSample (0, position);
                for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
                    buffer.setSample (c, i, s);
                position = (position + 1) % phrase.getNumSamples();
            }
            midi.clear();
            plugin.processBlock (buffer, midi);

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            auto const now = std::chrono::steady_clock::now();
            if (now > next)
                ++late;
            else
                std::this_thread::sleep_until (next);
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int block = 512;
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> phrase;
    std::atomic<bool> running { false };
    std::atomic<int> tid { 0 };
    std::atomic<long long> late { 0 };
    std::thread worker;
};

//==============================================================================
struct Figures
{
    juce::String phase;
    double seconds = 0;
    std::vector<std::pair<juce::String, double>> cpu; // process or thread -> % of one core
    double webEngineCpu = 0;                          // helper and its WebKit processes
    double framesPerSecond = 0;
    std::vector<std::pair<juce::String, double>> rssMb;
    double webEngineRssMb = 0;
    double loadAverage = 0;
    long long lateBlocks = 0;
};

void pump (double seconds)
{
    auto const end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

double loadAverage()
{
    double l[1] = {};
    return getloadavg (l, 1) == 1 ? l[0] : -1.0;
}

Figures measure (juce::String const& phase, double seconds, unsigned long window, int audioTid)
{
    auto const self = (int) ::getpid();
    auto const tick = (double) ::sysconf (_SC_CLK_TCK);

    // Processes under this one (the helper, its WebKit processes) and the two threads of ours.
    std::map<juce::String, juce::String> statOf;
    auto const discover = [&]
    {
        for (auto pid : descendantsOf (self))
            statOf[nameOf (pid) + " (" + juce::String (pid) + ")"] = "/proc/" + juce::String (pid) + "/stat";
    };
    discover();
    statOf["plug-in: message thread (editor)"] = "/proc/" + juce::String (self) + "/task/" + juce::String (self) + "/stat";
    if (audioTid > 0)
        statOf["plug-in: audio thread"] = "/proc/" + juce::String (self) + "/task/" + juce::String (audioTid) + "/stat";

    std::map<juce::String, long long> first;
    for (auto const& [name, path] : statOf)
        if (auto t = readTicks (path); t.ok)
            first[name] = t.ticks;

    FrameCounter frames (window);
    auto const counting = frames.start();
    auto const start = juce::Time::getMillisecondCounterHiRes();
    pump (seconds);
    auto const elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    auto const painted = frames.frames();
    frames.stop();

    Figures f;
    f.phase = phase;
    f.seconds = elapsed;
    f.framesPerSecond = counting ? painted / elapsed : -1.0;
    f.loadAverage = loadAverage();
    for (auto const& [name, path] : statOf)
    {
        auto const t = readTicks (path);
        if (! t.ok || first.count (name) == 0)
            continue;
        auto const pct = 100.0 * (double) (t.ticks - first[name]) / tick / elapsed;
        f.cpu.emplace_back (name, pct);
        if (! name.startsWith ("plug-in"))
            f.webEngineCpu += pct;
    }
    for (auto pid : descendantsOf (self))
    {
        auto const mb = (double) statusKb (pid, "VmRSS") / 1024.0;
        f.rssMb.emplace_back (nameOf (pid) + " (" + juce::String (pid) + ")", mb);
        f.webEngineRssMb += mb;
    }
    return f;
}

void printTable (std::vector<Figures> const& all, std::ostream& out)
{
    auto const row = [&out] (juce::String const& name, juce::String const& value, char const* unit)
    { out << "    " << name.paddedRight (' ', 34) << value.paddedLeft (' ', 7) << unit << "\n"; };
    for (auto const& f : all)
    {
        out << "\n" << f.phase << ": " << juce::String (f.seconds, 1) << " s, load average " << juce::String (f.loadAverage, 2);
        if (f.lateBlocks > 0)
            out << ", " << f.lateBlocks << " audio blocks late";
        out << "\n  web engine CPU (helper + WebKit)    " << juce::String (f.webEngineCpu, 1).paddedLeft (' ', 7)
            << " % of one core\n";
        for (auto const& [name, pct] : f.cpu)
            if (! name.startsWith ("plug-in"))
                row (name, juce::String (pct, 1), " %");
        out << "  plug-in process\n";
        for (auto const& [name, pct] : f.cpu)
            if (name.startsWith ("plug-in"))
                row (name.fromFirstOccurrenceOf (": ", false, false), juce::String (pct, 1), " %");
        out << "  painted frames                      "
            << (f.framesPerSecond < 0 ? juce::String ("n/a") : juce::String (f.framesPerSecond, 1)).paddedLeft (' ', 7)
            << " per second\n";
        // Below a frame a second the page is still, and the CPU is not the frames' cost.
        if (f.framesPerSecond >= 1.0)
            out << "  web engine CPU per painted frame    " << juce::String (10.0 * f.webEngineCpu / f.framesPerSecond, 1).paddedLeft (' ', 7)
                << " ms (steadier than % on a busy machine)\n";
        out << "  web engine memory (RSS)             " << juce::String (f.webEngineRssMb, 1).paddedLeft (' ', 7) << " MB\n";
        for (auto const& [name, mb] : f.rssMb)
            row (name, juce::String (mb, 1), " MB");
    }
}

juce::var toJson (std::vector<Figures> const& all)
{
    juce::Array<juce::var> phases;
    for (auto const& f : all)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("phase", f.phase);
        o->setProperty ("seconds", f.seconds);
        o->setProperty ("webEngineCpuPercent", f.webEngineCpu);
        o->setProperty ("framesPerSecond", f.framesPerSecond);
        o->setProperty ("webEngineCpuMsPerFrame", f.framesPerSecond >= 1.0 ? 10.0 * f.webEngineCpu / f.framesPerSecond : -1.0);
        o->setProperty ("webEngineRssMb", f.webEngineRssMb);
        o->setProperty ("loadAverage", f.loadAverage);
        o->setProperty ("lateAudioBlocks", f.lateBlocks);
        auto* cpu = new juce::DynamicObject();
        for (auto const& [name, pct] : f.cpu)
            cpu->setProperty (name, pct);
        o->setProperty ("cpuPercent", juce::var (cpu));
        auto* rss = new juce::DynamicObject();
        for (auto const& [name, mb] : f.rssMb)
            rss->setProperty (name, mb);
        o->setProperty ("rssMb", juce::var (rss));
        phases.add (juce::var (o));
    }
    return phases;
}

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        juce::String const a (argv[i]);
        auto const value = [&] () -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (a == "--plugin")
            o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (a == "--seconds")
            o.seconds = value().getDoubleValue();
        else if (a == "--settle")
            o.settleSeconds = value().getDoubleValue();
        else if (a == "--only")
        {
            auto const v = value();
            o.idle = v == "idle";
            o.ticking = v == "ticking";
            if (! o.idle && ! o.ticking)
                return false;
        }
        else if (a == "--intro")
            o.intro = true;
        else if (a == "--json")
            o.json = true;
        else if (a == "--preset")
        {
            auto const v = value();
            o.preset = v.getIntValue();
            if (! v.containsOnly ("0123456789") || v.isEmpty() || o.preset >= tvr::numPresets)
                return false;
        }
        else
            return false;
    }
    return o.seconds > 0.0 && o.settleSeconds >= 0.0;
}

// A bare Xvfb has no window manager, so atoms a desktop always has do not exist yet; JUCE looks
// some up without creating them and would then set properties with atom 0 (BadAtom). The
// connection stays open, as a server started without -noreset forgets its atoms when the last
// client leaves.
Display* internDesktopAtoms()
{
    auto* dpy = XOpenDisplay (nullptr);
    if (dpy == nullptr)
        return nullptr;
    for (auto const* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_XEMBED", "_XEMBED_INFO",
                              "XdndAware", "UTF8_STRING", "CLIPBOARD", "TARGETS" })
        XInternAtom (dpy, name, False);
    XSync (dpy, False);
    return dpy;
}

// The plug-in reads and writes per-user files; the benchmark keeps them in a folder of its own,
// with the first-run tour marked as seen (and the intro off unless asked for).
juce::File privateHome (bool intro)
{
    auto const home = juce::File::createTempFile ("tavrin-webengine-bench");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    auto const file = home.getChildFile (".config/Application Support/Tavrin/ui.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile::Options po;
    po.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, po);
    settings.setValue ("tour", "1");
    if (! intro)
        settings.setValue ("intro", "0");
    settings.saveIfNeeded();
    return home;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (argc == 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h"))
    {
        usage (std::cout);
        return 0;
    }
    if (! parse (argc, argv, o))
    {
        usage (std::cerr);
        return 2;
    }
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cerr << "tavrin-webengine-bench: no X display; run it under Xvfb (make bench-editor)\n";
        return 1;
    }

    auto* atoms = internDesktopAtoms();
    auto const home = privateHome (o.intro);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::String error;
        auto plugin = tvr::host::loadPlugin (o.plugin, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "tavrin-webengine-bench: " << error << "\n";
            home.deleteRecursively();
            return 1;
        }
        tvr::host::enableMainBuses (*plugin);
        plugin->prepareToPlay (48000.0, 512);
        if (o.preset >= 0)
            plugin->setCurrentProgram (o.preset);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::cerr << "tavrin-webengine-bench: the plug-in has no editor\n";
            return 1;
        }
        editor->setOpaque (true);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        auto const window = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();

        if (! o.json)
            std::cout << "tavrin-webengine-bench: " << o.plugin.getFullPathName() << " on " << std::getenv ("DISPLAY")
                      << ", " << ::sysconf (_SC_NPROCESSORS_ONLN) << " cores; settling " << o.settleSeconds << " s"
                      << std::endl;
        pump (o.settleSeconds);
        if (descendantsOf ((int) ::getpid()).empty())
        {
            std::cerr << "tavrin-webengine-bench: the editor started no web-view helper\n";
            status = 1;
        }

        std::vector<Figures> results;
        if (status == 0 && o.idle)
            results.push_back (measure ("idle", o.seconds, window, 0));
        if (status == 0 && o.ticking)
        {
            AudioRunner audio (*plugin);
            audio.start();
            pump (2.0); // the stage lights up and the meters start moving
            auto f = measure ("ticking", o.seconds, window, audio.getThreadId());
            audio.stop();
            f.lateBlocks = audio.lateBlocks();
            results.push_back (f);
        }

        if (o.json)
            std::cout << juce::JSON::toString (toJson (results), true) << std::endl;
        else
            printTable (results, std::cout);

        editor.reset();
        plugin->releaseResources();
        plugin.reset();
    }
    home.deleteRecursively();
    if (atoms != nullptr)
        XCloseDisplay (atoms);
    return status;
}
