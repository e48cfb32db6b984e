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
//
// --all runs every factory show in turn (idle, then ticking, a few seconds each) in one editor and
// prints one table with the painted area per frame beside the CPU, and the time from opening the
// editor to a usable page with the intro off and on (each in a fresh process of this program).
#include "DamageMeter.h"
#include "DemoPhrase.h"
#include "HeadlessHost.h"
#include "processor/Presets.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <algorithm>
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
    bool all = false;      // every show in turn, one table
    bool openTime = false; // only the time to a usable page (the child runs of --all)
    bool secondsGiven = false;
    juce::File shot; // a PNG of the settled editor window, when given
    bool rects = false; // print each painted frame's rectangles (to stderr)
};

void usage (std::ostream& out)
{
    out << "usage: tavrin-webengine-bench [--plugin Tavrin.vst3] [--seconds 30] [--settle 6] [--only idle|ticking]\n"
           "                              [--intro] [--preset N] [--json] [--all] [--open-time]\n"
           "                              [--shot editor.png] [--rects]\n"
           "Opens the plug-in's editor on $DISPLAY (use Xvfb) and reports the web engine's CPU, painted frames\n"
           "and memory, idle and with audio running. --intro keeps the page's intro (it is switched off so\n"
           "the settle time covers the page's start); --preset N selects factory show N + 1 through the host\n"
           "before the editor opens; --json prints one JSON object instead of the table.\n"
           "--all measures every show (idle and ticking, --seconds each, 3 by default) in one editor and prints\n"
           "one table, with the time to a usable page (intro off and on); --open-time prints only that time.\n"
           "--shot saves a PNG of the editor window once the page has settled; --rects prints the rectangles of\n"
           "every painted frame (x-damage, to stderr).\n";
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
    double areaPerFrame = -1; // share of the page window painted per frame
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

void printRects (long long frame, XRectangle const* rects, int n)
{
    std::cerr << "frame " << frame << ":";
    for (int i = 0; i < n; ++i)
        std::cerr << " " << rects[i].width << "x" << rects[i].height << "+" << rects[i].x << "+" << rects[i].y;
    std::cerr << "\n";
}

Figures measure (juce::String const& phase, double seconds, unsigned long window, int audioTid, bool rects = false)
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

    tvr::host::DamageMeter frames (window, rects ? tvr::host::DamageMeter::FrameListener (printRects) : tvr::host::DamageMeter::FrameListener());
    auto const counting = frames.start();
    auto const start = juce::Time::getMillisecondCounterHiRes();
    pump (seconds);
    auto const elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    auto const painted = frames.frames();
    auto const areaPerFrame = frames.areaPerFrame();
    frames.stop();

    Figures f;
    f.phase = phase;
    f.seconds = elapsed;
    f.framesPerSecond = counting ? painted / elapsed : -1.0;
    f.areaPerFrame = counting ? areaPerFrame : -1.0;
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
        if (f.areaPerFrame >= 0)
            out << "  painted area per frame              " << juce::String (100.0 * f.areaPerFrame, 1).paddedLeft (' ', 7)
                << " % of the window\n";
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
        o->setProperty ("areaPerFrame", f.areaPerFrame);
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
        {
            o.seconds = value().getDoubleValue();
            o.secondsGiven = true;
        }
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
        else if (a == "--shot")
            o.shot = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (a == "--all")
            o.all = true;
        else if (a == "--rects")
            o.rects = true;
        else if (a == "--open-time")
            o.openTime = true;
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

// The editor on screen at the top left, as a host opens it; its X window through the peer.
struct OpenEditor
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    unsigned long window = 0;
};

OpenEditor openEditor (juce::AudioPluginInstance& plugin)
{
    OpenEditor e;
    e.editor.reset (plugin.createEditorIfNeeded());
    if (e.editor == nullptr)
        return e;
    e.editor->setOpaque (true);
    e.editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    e.editor->setTopLeftPosition (0, 0);
    e.editor->setVisible (true);
    e.window = (unsigned long) (juce::pointer_sized_uint) e.editor->getPeer()->getNativeHandle();
    return e;
}

// A grid of the window's pixels (every 8th in each direction), empty while it is not on screen.
std::vector<juce::uint32> sampleWindow (Display* dpy, unsigned long window)
{
    std::vector<juce::uint32> out;
    XWindowAttributes attr {};
    if (XGetWindowAttributes (dpy, (Window) window, &attr) == 0 || attr.map_state != IsViewable)
        return out;
    if (auto* img = XGetImage (dpy, (Window) window, 0, 0, (unsigned) attr.width, (unsigned) attr.height, AllPlanes, ZPixmap))
    {
        for (int y = 4; y < attr.height; y += 8)
            for (int x = 4; x < attr.width; x += 8)
                out.push_back ((juce::uint32) XGetPixel (img, x, y));
        XDestroyImage (img);
    }
    return out;
}

// The whole window as a PNG file.
bool saveShot (unsigned long window, juce::File const& file)
{
    auto* dpy = XOpenDisplay (nullptr);
    if (dpy == nullptr)
        return false;
    XWindowAttributes attr {};
    auto ok = false;
    if (XGetWindowAttributes (dpy, (Window) window, &attr) != 0 && attr.map_state == IsViewable)
        if (auto* img = XGetImage (dpy, (Window) window, 0, 0, (unsigned) attr.width, (unsigned) attr.height, AllPlanes, ZPixmap))
        {
            juce::Image out (juce::Image::RGB, attr.width, attr.height, false);
            juce::Image::BitmapData bits (out, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attr.height; ++y)
                for (int x = 0; x < attr.width; ++x)
                {
                    auto const px = XGetPixel (img, x, y);
                    bits.setPixelColour (x, y, juce::Colour ((juce::uint8) (px >> 16), (juce::uint8) (px >> 8), (juce::uint8) px));
                }
            XDestroyImage (img);
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ok = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (out, stream);
        }
    XCloseDisplay (dpy);
    return ok;
}

// The share of points of a that lie within a few levels (per channel) of b: wide enough for the
// film grain, whose tiles change while the page counts its start as input.
double likeness (std::vector<juce::uint32> const& a, std::vector<juce::uint32> const& b)
{
    if (a.empty() || a.size() != b.size())
        return 0.0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto near = true;
        for (int shift : { 0, 8, 16 })
            near = near && std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff)) <= 24;
        same += near ? 1 : 0;
    }
    return (double) same / (double) a.size();
}

// Seconds from asking for the editor to the first look of the window that matches the settled page
// (97 % of a grid of points within a few levels of the last look, taken after `seconds`): the
// veil is off and, with the intro, the intro is over. -1 when it never matched.
double timeToUsablePage (juce::AudioPluginInstance& plugin, double seconds)
{
    auto* dpy = XOpenDisplay (nullptr);
    if (dpy == nullptr)
        return -1.0;
    auto const start = juce::Time::getMillisecondCounterHiRes();
    auto e = openEditor (plugin);
    std::vector<std::pair<double, std::vector<juce::uint32>>> looks;
    while (e.window != 0 && juce::Time::getMillisecondCounterHiRes() - start < seconds * 1000.0)
    {
        pump (0.1);
        looks.emplace_back ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, sampleWindow (dpy, e.window));
    }
    e.editor.reset();
    XCloseDisplay (dpy);
    if (looks.empty())
        return -1.0;
    auto const& settled = looks.back().second;
    for (auto const& [t, look] : looks)
        if (likeness (look, settled) >= 0.97)
            return t;
    return -1.0;
}

// Runs this program again with args and reads the one number it prints; -1 when it fails.
double childFigure (juce::StringArray args)
{
    args.insert (0, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut))
        return -1.0;
    auto const out = child.readAllProcessOutput().trim();
    child.waitForProcessToFinish (60000);
    auto const last = out.containsChar ('\n') ? out.fromLastOccurrenceOf ("\n", false, false).trim() : out;
    return last.isEmpty() ? -1.0 : last.getDoubleValue();
}

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    auto const n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Every show in turn in one editor: after a show change and a settle, `seconds` idle, then the
// demo phrase running, `seconds` ticking. One table row per show, printed as it is measured.
int allShows (juce::AudioPluginInstance& plugin, Options const& o, double openSeconds, double openIntroSeconds)
{
    auto e = openEditor (plugin);
    if (e.editor == nullptr)
    {
        std::cerr << "tavrin-webengine-bench: the plug-in has no editor\n";
        return 1;
    }
    pump (o.settleSeconds);
    if (descendantsOf ((int) ::getpid()).empty())
    {
        std::cerr << "tavrin-webengine-bench: the editor started no web-view helper\n";
        return 1;
    }
    auto const loadBefore = loadAverage();
    std::cout << "\nevery show, " << juce::String (o.seconds, 1) << " s idle and " << juce::String (o.seconds, 1)
              << " s ticking each; load average " << juce::String (loadBefore, 2) << " at the start\n"
              << "  CPU: web engine, % of one core; fps: painted frames a second; ms/f: CPU per painted frame;\n"
              << "  area: share of the window painted per frame; RSS: web engine memory after the show\n\n"
              << " show |  idle CPU    fps   ms/f  area |  tick CPU    fps   ms/f  area |  RSS MB | load\n"
              << "------+-------------------------------+-------------------------------+---------+------\n";
    std::vector<double> idleCpu, tickCpu, idleMs, tickMs;
    auto const cells = [] (Figures const& f)
    {
        auto const ms = f.framesPerSecond >= 1.0 ? juce::String (10.0 * f.webEngineCpu / f.framesPerSecond, 1) : juce::String ("-");
        auto const area = f.areaPerFrame >= 0 ? juce::String (juce::roundToInt (100.0 * f.areaPerFrame)) + "%" : juce::String ("-");
        return juce::String (f.webEngineCpu, 1).paddedLeft (' ', 10) + juce::String (f.framesPerSecond, 1).paddedLeft (' ', 7)
               + ms.paddedLeft (' ', 7) + area.paddedLeft (' ', 6);
    };
    for (int k = 0; k < tvr::numPresets; ++k)
    {
        plugin.setCurrentProgram (k);
        pump (1.5); // the show change, its curtain and the new picture
        auto const idle = measure ("idle", o.seconds, e.window, 0);
        AudioRunner audio (plugin);
        audio.start();
        pump (1.0);
        auto ticking = measure ("ticking", o.seconds, e.window, audio.getThreadId());
        audio.stop();
        idleCpu.push_back (idle.webEngineCpu);
        tickCpu.push_back (ticking.webEngineCpu);
        if (idle.framesPerSecond >= 1.0)
            idleMs.push_back (10.0 * idle.webEngineCpu / idle.framesPerSecond);
        if (ticking.framesPerSecond >= 1.0)
            tickMs.push_back (10.0 * ticking.webEngineCpu / ticking.framesPerSecond);
        std::cout << juce::String (k + 1).paddedLeft (' ', 5) << " |" << cells (idle) << " |" << cells (ticking) << " |"
                  << juce::String (juce::roundToInt (ticking.webEngineRssMb)).paddedLeft (' ', 8) << " |"
                  << juce::String (ticking.loadAverage, 1).paddedLeft (' ', 5) << std::endl;
    }
    auto const maxOf = [] (std::vector<double> const& v) { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); };
    std::cout << "------+-------------------------------+-------------------------------+---------+------\n"
              << "median|" << juce::String (median (idleCpu), 1).paddedLeft (' ', 10) << juce::String (median (idleMs), 1).paddedLeft (' ', 14)
              << "       |" << juce::String (median (tickCpu), 1).paddedLeft (' ', 10) << juce::String (median (tickMs), 1).paddedLeft (' ', 14)
              << "       |\n"
              << "   max|" << juce::String (maxOf (idleCpu), 1).paddedLeft (' ', 10) << "                     |"
              << juce::String (maxOf (tickCpu), 1).paddedLeft (' ', 10) << "                     |\n"
              << "\nload average " << juce::String (loadBefore, 2) << " at the start, " << juce::String (loadAverage(), 2)
              << " at the end\n"
              << "time to a usable page: " << juce::String (openSeconds, 2) << " s with the intro off, "
              << juce::String (openIntroSeconds, 2) << " s with the intro\n";
    e.editor.reset();
    return 0;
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
    if (o.all && ! o.secondsGiven)
        o.seconds = 3.0;

    // The time to a usable page, each in a fresh process (the intro setting is read once per process).
    double openSeconds = -1, openIntroSeconds = -1;
    if (o.all)
    {
        juce::StringArray args { "--open-time", "--plugin", o.plugin.getFullPathName() };
        openSeconds = childFigure (args);
        args.add ("--intro");
        openIntroSeconds = childFigure (args);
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

        if (o.openTime)
            std::cout << juce::String (timeToUsablePage (*plugin, o.intro ? 14.0 : 10.0), 2) << std::endl;
        else if (o.all)
        {
            std::cout << "tavrin-webengine-bench: " << o.plugin.getFullPathName() << " on " << std::getenv ("DISPLAY")
                      << ", " << ::sysconf (_SC_NPROCESSORS_ONLN) << " cores; settling " << o.settleSeconds << " s"
                      << std::endl;
            status = allShows (*plugin, o, openSeconds, openIntroSeconds);
        }
        else
        {
            auto e = openEditor (*plugin);
            if (e.editor == nullptr)
            {
                std::cerr << "tavrin-webengine-bench: the plug-in has no editor\n";
                return 1;
            }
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
            if (o.shot != juce::File() && ! saveShot (e.window, o.shot))
                std::cerr << "tavrin-webengine-bench: could not save " << o.shot.getFullPathName() << "\n";

            std::vector<Figures> results;
            if (status == 0 && o.idle)
                results.push_back (measure ("idle", o.seconds, e.window, 0, o.rects));
            if (status == 0 && o.ticking)
            {
                AudioRunner audio (*plugin);
                audio.start();
                pump (2.0); // the stage lights up and the meters start moving
                auto f = measure ("ticking", o.seconds, e.window, audio.getThreadId(), o.rects);
                audio.stop();
                f.lateBlocks = audio.lateBlocks();
                results.push_back (f);
            }

            if (o.json)
                std::cout << juce::JSON::toString (toJson (results), true) << std::endl;
            else
                printTable (results, std::cout);
        }
        plugin->releaseResources();
        plugin.reset();
    }
    home.deleteRecursively();
    if (atoms != nullptr)
        XCloseDisplay (atoms);
    return status;
}
