// The page cannot reach out: a page served through the web view's own scheme tries every kind of
// request a script or a style sheet can make towards a local HTTP server (one that would answer
// any origin), in the real helper under Xvfb. Nothing may arrive there, while the page's own files
// and data: pictures still load.
#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

using namespace tvr::test;

namespace
{
// A local server that answers every connection with an HTTP 200 readable from any origin, and
// counts the connections and the first line of each request.
struct Listener
{
    juce::StreamingSocket socket;
    std::atomic<int> connections { 0 };
    std::atomic<bool> stop { false };
    juce::CriticalSection lock;
    juce::StringArray requests;
    std::thread thread;

    Listener()
    {
        socket.createListener (0, "127.0.0.1");
        thread = std::thread ([this]
        {
            while (! stop)
            {
                if (socket.waitUntilReady (true, 50) != 1)
                    continue;
                std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
                if (client == nullptr)
                    continue;
                ++connections;
                char buffer[2048] = {};
                if (client->waitUntilReady (true, 500) == 1)
                    client->read (buffer, sizeof buffer - 1, false);
                {
                    juce::ScopedLock sl (lock);
                    requests.add (juce::String (buffer).upToFirstOccurrenceOf ("\r\n", false, false));
                }
                juce::String const reply = "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/plain\r\n"
                                           "Content-Length: 6\r\nConnection: close\r\n\r\nleaked";
                client->write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
            }
        });
    }

    ~Listener()
    {
        stop = true;
        thread.join();
    }

    int port() const { return socket.getBoundPort(); }
    juce::String seen()
    {
        juce::ScopedLock sl (lock);
        return requests.joinIntoString (" | ");
    }
};

// Every way out the page has: markup, style sheets, fonts, scripts' requests of every kind, other
// schemes and another host of the page's own scheme. Each attempt records what the page saw.
juce::String hostilePage (int port)
{
    auto const server = "http://127.0.0.1:" + juce::String (port);
    return juce::String (R"(<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="SERVER/link.css">
<link rel="prefetch" href="SERVER/prefetch">
<style>
@import url("SERVER/import.css");
@font-face { font-family: Leak; src: url("SERVER/font.ttf"); }
body { background-image: url("SERVER/background.png"); font-family: Leak; }
</style></head><body>
<img id="remote" src="SERVER/image.png">
<img id="inline" src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7">
<iframe src="SERVER/frame.html"></iframe>
<p>text in the leaked font</p>
<script>
window.report = { violations: 0 };
document.addEventListener ("securitypolicyviolation", () => window.report.violations++);
const settle = (name, promise) => promise.then ((v) => { window.report[name] = "reached: " + v; },
                                                (e) => { window.report[name] = "refused"; });
const attempts = [
  settle ("fetch", fetch ("SERVER/fetch").then ((r) => r.text())),
  settle ("otherHost", fetch ("juce://elsewhere.example/x").then ((r) => r.text())),
  settle ("fileScheme", fetch ("file:///etc/hostname").then ((r) => r.text())),
  settle ("ownFile", fetch ("own.txt").then ((r) => r.text())),
  settle ("webSocket", new Promise ((ok, no) => {
    const ws = new WebSocket ("ws://127.0.0.1:PORT/ws");
    ws.onopen = () => ok ("open"); ws.onerror = () => no ("error"); ws.onclose = () => no ("closed"); })),
];
try {
  const x = new XMLHttpRequest(); x.open ("GET", "SERVER/sync-xhr", false); x.send();
  window.report.syncXhr = "reached: " + x.status + " " + x.responseText;
} catch (e) { window.report.syncXhr = "refused"; }
try { window.report.beacon = navigator.sendBeacon ("SERVER/beacon", "payload") ? "queued" : "refused"; }
catch (e) { window.report.beacon = "refused"; }
try { eval ("1"); window.report.eval = "ran"; } catch (e) { window.report.eval = "refused"; }
const image = (id) => new Promise ((ok) => { const i = document.getElementById (id);
  if (i.complete) ok (i.naturalWidth > 0 ? "loaded" : "refused");
  else { i.onload = () => ok ("loaded"); i.onerror = () => ok ("refused"); } });
attempts.push (image ("remote").then ((s) => { window.report.image = s; }));
attempts.push (image ("inline").then ((s) => { window.report.dataImage = s; }));
Promise.all (attempts).then (() => setTimeout (() => { window.report.done = true; }, 500));
</script></body></html>)")
        .replace ("SERVER", server)
        .replace ("PORT", juce::String (port));
}
} // namespace

TEST (PageIsolation, NoRequestLeavesThePageAndItsOwnFilesStillLoad)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    Listener server;
    ASSERT_GT (server.port(), 0);
    auto const page = hostilePage (server.port());

    std::atomic<int> otherPaths { 0 };
    auto const serve = [&] (juce::String const& path) -> std::optional<tvr::web::WebView::Resource>
    {
        auto const text = [] (juce::String const& s, char const* mime)
        {
            tvr::web::WebView::Resource r;
            auto const* p = reinterpret_cast<std::byte const*> (s.toRawUTF8());
            r.data.assign (p, p + s.getNumBytesAsUTF8());
            r.mimeType = mime;
            return r;
        };
        if (path == "/hostile.html")
            return text (page, "text/html");
        if (path == "/own.txt")
            return text ("own", "text/plain");
        ++otherPaths;
        return std::nullopt;
    };

    juce::Component window;
    window.setSize (640, 480);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    tvr::web::WebView view { tvr::web::WebView::Options {}.withResourceProvider (serve) };
    ASSERT_TRUE (view.isHelperRunning()) << view.getFailureMessage();
    view.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (view);
    view.goToURL (tvr::web::WebView::getResourceProviderRoot() + "hostile.html");

    juce::var report;
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto const r = evaluate (view, "window.report && window.report.done ? window.report : null", 2000);
        report = r.value_or (juce::var());
        return report.isObject();
    }, 30000)) << "the page never finished its attempts";
    // Anything still on its way gets a moment to arrive.
    pumpUntil ([] { return false; }, 1000);

    EXPECT_EQ (server.connections.load(), 0) << "requests that reached the server: " << server.seen();
    // (A beacon is queued before it is checked, so the page cannot tell; the server count above can.)
    for (auto const* attempt : { "fetch", "otherHost", "fileScheme", "webSocket", "syncXhr", "image" })
        EXPECT_EQ (report[attempt].toString(), "refused") << attempt << ": " << juce::JSON::toString (report, true);
    // The policy the page is served with is in force: it reports its refusals and allows no eval.
    EXPECT_GT ((int) report["violations"], 0) << juce::JSON::toString (report, true);
    EXPECT_EQ (report["eval"].toString(), "refused");
    // What the page may do still works.
    EXPECT_EQ (report["ownFile"].toString(), "reached: own");
    EXPECT_EQ (report["dataImage"].toString(), "loaded");
    EXPECT_EQ (otherPaths.load(), 0) << "the page's own scheme served something else";
}

// The editor's own page under the same policy and rules: every style sheet, font and script of its
// own loads; nothing it needs is refused.
TEST (PageIsolation, TheEditorsOwnPageLoadsWhole)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    QuietUi quiet;
    TavrinProcessor processor;
    std::unique_ptr<TavrinEditor> editor (dynamic_cast<TavrinEditor*> (processor.createEditor()));
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    auto& view = editor->browser;
    ASSERT_TRUE (pumpUntil ([&] { return view.hasFinishedLoading(); }, 30000)) << view.getFailureMessage();

    ASSERT_TRUE (evaluate (view, R"JS(
        // JUCE's library is a module the bridge imports: asking for it again gives the loaded one.
        Promise.all ([document.fonts.ready,
                      import ("./juce_frontend/index.js").then ((m) => typeof m.getNativeFunction, () => "refused")])
        .then (([, library]) => {
          const fonts = [...document.fonts];
          const emptySheets = [...document.styleSheets].filter ((s) => { try { return s.cssRules.length === 0; } catch (e) { return true; } });
          window.check = { fonts: fonts.length, fontErrors: fonts.filter ((f) => f.status === "error").map ((f) => f.family),
                           sheets: document.styleSheets.length, emptySheets: emptySheets.map ((s) => String (s.href)),
                           library, scripts: document.scripts.length };
        }); 1)JS").has_value());
    juce::var check;
    ASSERT_TRUE (pumpUntil ([&]
    {
        check = evaluate (view, "window.check || null", 2000).value_or (juce::var());
        return check.isObject();
    }, 20000));
    auto const text = juce::JSON::toString (check, true);
    EXPECT_GE ((int) check["fonts"], 6) << text;
    EXPECT_EQ (check["fontErrors"].size(), 0) << text;
    EXPECT_GE ((int) check["sheets"], 9) << text;
    EXPECT_EQ (check["emptySheets"].size(), 0) << text;
    EXPECT_EQ (check["library"].toString(), "function") << text;
}
