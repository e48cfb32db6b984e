#include "WebView.h"
#include "webview-host/WebViewProtocol.h"
#include "XErrorTrap.h"

namespace tvr::web
{
namespace
{
juce::Colour const fill { 0xff0b0708 };

bool haveDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

juce::String jsString (juce::String const& s)
{
    return juce::JSON::toString (juce::var (s));
}
} // namespace

WebView::WebView (Options o) : options (std::move (o))
{
    setOpaque (true);

    if (! haveDisplay())
    {
        fail ("The editor page needs an X11 display.");
        return;
    }

    auto const program = HelperProcess::findHelperProgram();
    if (program == juce::File())
    {
        fail (juce::String ("The editor page cannot be shown: ") + HelperProcess::programName + " is missing.");
        return;
    }

    // The embedding window exists from here on; the helper plugs its page into it.
    embed = std::make_unique<juce::XEmbedComponent> (true, false);
    guardXWindow (embed->getHostWindowID());
    helper = std::make_unique<HelperProcess> (static_cast<HelperProcess::Listener&> (*this));
    if (! helper->start (program, embed->getHostWindowID()))
    {
        helper.reset();
        embed.reset();
        fail ("The editor page cannot be shown: the web view helper did not start.");
        return;
    }

    if (options.nativeIntegration)
        helper->send (TVR_TO_HELPER_USER_SCRIPT, 0, bootstrapScript().toStdString());
    visibilityChanged();
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WebView::~WebView()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    closing = true;
    cancelPendingUpdate();
    // The embedding lets go of the page's window while the helper still owns it; then the helper
    // is told to quit (its socket closes) and is reaped.
    dropEmbedding();
    helper.reset();
    cancelPendingUpdate();
}

void WebView::dropEmbedding()
{
    if (embed != nullptr)
        withXErrorsIgnored ([this] { embed.reset(); });
}

bool WebView::pageAboutToLoad (juce::String const&)
{
    return true;
}

void WebView::goToURL (juce::String const& url)
{
    if (helper != nullptr)
        helper->send (TVR_TO_HELPER_NAVIGATE, 0, url.toStdString());
}

void WebView::emitEventIfBrowserIsVisible (juce::Identifier const& eventId, juce::var const& object)
{
    if (isVisible())
        deliver (eventId, object);
}

void WebView::deliver (juce::Identifier const& eventId, juce::var const& object)
{
    if (onEventDelivered)
        onEventDelivered (eventId, object);
    if (helper == nullptr || helperGone)
        return;

    auto const json = juce::JSON::toString (object, true);
    auto const script = "window.__JUCE__.backend.emitByBackend(" + jsString (eventId.toString()) + ", "
                        + jsString (json) + ");";
    helper->send (TVR_TO_HELPER_EVALUATE, 0, script.toStdString());
}

void WebView::evaluateJavascript (juce::String const& script, std::function<void (EvaluationResult)> callback)
{
    if (helper == nullptr || helperGone)
    {
        if (callback)
            callback ({ std::nullopt, "the web view is not running" });
        return;
    }

    std::uint32_t id = 0;
    if (callback)
    {
        id = ++nextEvaluationId;
        if (id == 0)
            id = ++nextEvaluationId;
        pendingEvaluations[id] = std::move (callback);
    }
    helper->send (TVR_TO_HELPER_EVALUATE, id, script.toStdString());
}

//==============================================================================
juce::String WebView::bootstrapScript() const
{
    juce::Array<juce::var> names;
    for (auto const& f : options.functions)
        names.add (f.first.toString());

    auto* init = new juce::DynamicObject();
    init->setProperty ("__juce__platform", juce::Array<juce::var> { "linux" });
    init->setProperty ("__juce__functions", names);
    init->setProperty ("__juce__registeredGlobalEventIds", juce::Array<juce::var>());
    init->setProperty ("__juce__sliders", juce::Array<juce::var>());
    init->setProperty ("__juce__toggles", juce::Array<juce::var>());
    init->setProperty ("__juce__comboBoxes", juce::Array<juce::var>());
    auto const initJson = juce::JSON::toString (juce::var (init), true);

    // The page side of the bridge: posts go to the helper's "tavrin" message handler, events from
    // the plug-in arrive through emitByBackend as JSON text. Listener handles are [eventId, id]
    // pairs, which is what JUCE's front-end library hands back to removeEventListener.
    return R"JS((function () {
  if (window.__JUCE__ !== undefined && window.__JUCE__.backend !== undefined) return;
  const post = function (text) { window.webkit.messageHandlers.tavrin.postMessage(String(text)); };
  const lists = new Map();
  let nextId = 0;
  const backend = {
    addEventListener(eventId, fn) {
      if (!lists.has(eventId)) lists.set(eventId, new Map());
      const id = nextId++;
      lists.get(eventId).set(id, fn);
      return [eventId, id];
    },
    removeEventListener(handle) {
      if (!Array.isArray(handle)) return;
      const list = lists.get(handle[0]);
      if (list !== undefined) list.delete(handle[1]);
    },
    emitEvent(eventId, object) {
      post(JSON.stringify({ eventId: eventId, payload: object }));
    },
    emitByBackend(eventId, json) {
      const list = lists.get(eventId);
      if (list === undefined) return;
      const payload = JSON.parse(json);
      for (const fn of Array.from(list.values())) {
        try { fn(payload); } catch (e) { console.error(e); }
      }
    }
  };
  window.__JUCE__ = { postMessage: post, backend: backend, initialisationData: )JS"
           + initJson + R"JS( };
})();
)JS";
}

void WebView::handlePageMessage (juce::String const& json)
{
    auto const message = juce::JSON::parse (json);
    if (message.getProperty ("eventId", {}).toString() != "__juce__invoke" || ! options.nativeIntegration)
        return;

    auto const payload = message.getProperty ("payload", {});
    auto const name = payload.getProperty ("name", {}).toString();
    auto const resultId = payload.getProperty ("resultId", {});
    juce::Array<juce::var> args;
    if (auto const* a = payload.getProperty ("params", {}).getArray())
        args = *a;

    if (onNativeCall)
        onNativeCall (name);

    juce::Component::SafePointer<WebView> self (this);
    auto completed = std::make_shared<bool> (false);
    auto complete = [self, resultId, completed] (juce::var result)
    {
        // Each call is answered exactly once, and never after the view is gone.
        if (*completed || self == nullptr)
            return;
        *completed = true;
        auto* o = new juce::DynamicObject();
        o->setProperty ("promiseId", resultId);
        o->setProperty ("result", result.isVoid() || result.isUndefined() ? juce::var() : result);
        self->deliver ("__juce__complete", juce::var (o));
    };

    for (auto const& [ident, fn] : options.functions)
        if (ident.toString() == name)
        {
            fn (args, complete);
            return;
        }

    // An unknown name still settles the page's promise (with null) instead of leaving it pending.
    complete ({});
}

std::optional<WebView::Resource> WebView::resourceForUri (juce::String const& uri) const
{
    // Only our own origin is served; the provider receives the path with its leading "/".
    auto const root = getResourceProviderRoot().dropLastCharacters (1);
    if (! options.provider || ! uri.startsWith (root))
        return std::nullopt;
    auto path = uri.substring (root.length());
    if (path.isEmpty())
        path = "/";
    if (! path.startsWithChar ('/') && ! path.startsWithChar ('?'))
        return std::nullopt; // "juce://juce.backendX/..." is another host
    return options.provider (path);
}

//==============================================================================
void WebView::helperFrameReceived (Frame f)
{
    {
        std::lock_guard<std::mutex> g (inboxLock);
        inbox.push_back (std::move (f));
    }
    triggerAsyncUpdate();
}

void WebView::helperEnded()
{
    helperGone = true;
    triggerAsyncUpdate();
}

void WebView::handleAsyncUpdate()
{
    if (closing)
        return;

    std::vector<Frame> frames;
    {
        std::lock_guard<std::mutex> g (inboxLock);
        frames.swap (inbox);
    }
    for (auto const& f : frames)
    {
        handleFrame (f);
        if (closing || helper == nullptr)
            return;
    }

    if (helperGone && helper != nullptr)
    {
        // Reap the helper now (no zombie) and show the plain fill with a one-line message.
        dropEmbedding();
        helper.reset();
        for (auto& [id, callback] : pendingEvaluations)
            callback ({ std::nullopt, "the web view stopped" });
        pendingEvaluations.clear();
        fail ("The editor page stopped: the web view helper ended.");
    }
}

void WebView::handleFrame (Frame const& f)
{
    auto const text = [&f] { return juce::String::fromUTF8 (f.payload.data(), (int) f.payload.size()); };

    switch (f.kind)
    {
        case TVR_TO_PLUGIN_NAVIGATION:
        {
            auto const allowed = pageAboutToLoad (text());
            if (helper != nullptr)
                helper->send (TVR_TO_HELPER_DECISION, f.id, allowed ? "1" : "0");
            break;
        }
        case TVR_TO_PLUGIN_RESOURCE:
        {
            std::string reply;
            if (auto r = resourceForUri (text()))
            {
                reply = r->mimeType.toStdString();
                reply.push_back ('\0');
                reply.append (reinterpret_cast<char const*> (r->data.data()), r->data.size());
            }
            if (helper != nullptr)
                helper->send (TVR_TO_HELPER_RESOURCE, f.id, reply);
            break;
        }
        case TVR_TO_PLUGIN_MESSAGE:
            handlePageMessage (text());
            break;
        case TVR_TO_PLUGIN_RESULT:
        {
            auto it = pendingEvaluations.find (f.id);
            if (it == pendingEvaluations.end())
                break;
            auto callback = std::move (it->second);
            pendingEvaluations.erase (it);
            auto const body = text();
            if (body.startsWithChar ('1'))
            {
                callback ({ juce::JSON::fromString (body.substring (1)), {} });
            }
            else
            {
                callback ({ std::nullopt, body.substring (1) });
            }
            break;
        }
        case TVR_TO_PLUGIN_READY:
            pageWindow = text().getLargeIntValue() > 0 ? (unsigned long) text().getLargeIntValue() : 0ul;
            guardXWindow (pageWindow);
            attachEmbedding();
            break;
        case TVR_TO_PLUGIN_LOADED:
            ++loadsFinished;
            break;
        default:
            break;
    }
}

void WebView::fail (juce::String message)
{
    failure = std::move (message);
    repaint();
}

//==============================================================================
void WebView::paint (juce::Graphics& g)
{
    g.fillAll (fill);
    if (failure.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffe8d9b5));
        g.setFont (15.0f);
        g.drawText (failure, getLocalBounds().reduced (16), juce::Justification::centred, true);
    }
}

void WebView::resized()
{
    if (embed != nullptr)
        embed->setBounds (getLocalBounds());
}

void WebView::visibilityChanged()
{
    // The page stays mapped while the view is hidden: WebKit then keeps it live (animation frames
    // run, so the page can say it is ready) while the helper's veil covers it.
    if (helper != nullptr)
        helper->send (TVR_TO_HELPER_REVEAL, 0, isVisible() ? "1" : "0");
    if (isVisible())
        focusPage();
}

void WebView::attachEmbedding()
{
    // Only once the helper has set the embedding window's background and plugged its own window
    // in: mapped any earlier, the empty embedding window would show as a black rectangle.
    if (embed == nullptr || embed->getParentComponent() == this)
        return;
    addAndMakeVisible (*embed);
    embed->setBounds (getLocalBounds());
    if (isVisible())
        focusPage();
}

void WebView::focusPage()
{
    if (! isPageEmbedded() || ! isShowing())
        return;
    if (! embed->hasKeyboardFocus (false))
        embed->grabKeyboardFocus();
    // JUCE moves the X focus into the helper's window only once its embedding has seen that
    // window arrive, an X event that can come after the helper's own "ready"; so check with the
    // X server for a short while and give the focus again if it stayed on our window.
    focusChecksLeft = 40;
    startTimer (50);
}

void WebView::timerCallback()
{
    auto* peer = getPeer();
    if (--focusChecksLeft < 0 || ! isPageEmbedded() || ! isShowing() || peer == nullptr || xInputFocusIsIn (pageWindow))
    {
        stopTimer();
        return;
    }
    if (! peer->isFocused())
        return; // another window has the keyboard; globalFocusChanged brings it back later
    if (embed->hasKeyboardFocus (false))
        embed->giveAwayKeyboardFocus();
    embed->grabKeyboardFocus();
}

void WebView::globalFocusChanged (juce::Component* focused)
{
    // The window around the page (the editor, a host's wrapper) took the focus: the page is the
    // only thing in it that reads keys, so hand the focus on to it.
    if (focused != nullptr && focused != embed.get() && focused->isParentOf (this))
        focusPage();
}
} // namespace tvr::web
