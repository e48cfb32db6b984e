#pragma once

#include "HelperProcess.h"
#include "webview-host/WebViewProtocol.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tvr::web
{
// Our web view for Linux: a WebKitGTK page running in the helper process, embedded with XEmbed.
// Its surface follows the shape of JUCE 8's WebBrowserComponent (options with native functions
// and a resource provider, pageAboutToLoad, emitEventIfBrowserIsVisible, evaluateJavascript), and
// the page sees the same window.__JUCE__ object that JUCE's JavaScript front-end library expects.
class WebView : public juce::Component,
                private HelperProcess::Listener,
                private juce::AsyncUpdater,
                private juce::FocusChangeListener,
                private juce::Timer
{
public:
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };
    using ResourceProvider = std::function<std::optional<Resource> (juce::String const& path)>;
    using NativeFunctionCompletion = std::function<void (juce::var)>;
    using NativeFunction = std::function<void (juce::Array<juce::var> const&, NativeFunctionCompletion)>;

    struct EvaluationResult
    {
        std::optional<juce::var> result; // set on success (undefined reads as a void var)
        juce::String error;              // set on failure
    };

    class Options
    {
    public:
        enum class Backend { defaultBackend, webkitgtk };

        Options withBackend (Backend b) const { auto o = *this; o.backend = b; return o; }
        Options withNativeIntegrationEnabled (bool on = true) const { auto o = *this; o.nativeIntegration = on; return o; }
        Options withResourceProvider (ResourceProvider p, std::optional<juce::String> allowedOrigin = {}) const
        {
            auto o = *this;
            o.provider = std::move (p);
            o.origin = std::move (allowedOrigin);
            return o;
        }
        Options withNativeFunction (juce::Identifier const& name, NativeFunction fn) const
        {
            auto o = *this;
            o.functions.emplace_back (name, std::move (fn));
            return o;
        }

        Backend backend = Backend::defaultBackend;
        bool nativeIntegration = false;
        ResourceProvider provider;
        std::optional<juce::String> origin;
        std::vector<std::pair<juce::Identifier, NativeFunction>> functions;
    };

    explicit WebView (Options);
    ~WebView() override;

    // Pages served by the resource provider live under this address.
    static juce::String getResourceProviderRoot() { return TVR_PAGE_ORIGIN "/"; }

    // Every navigation the page is about to make is put to this first; false refuses it.
    virtual bool pageAboutToLoad (juce::String const& url);

    void goToURL (juce::String const& url);
    void emitEventIfBrowserIsVisible (juce::Identifier const& eventId, juce::var const& object);
    void evaluateJavascript (juce::String const& script, std::function<void (EvaluationResult)> callback = {});

    //==============================================================================
    // The bridge as the helper drives it; public so tests can drive it the same way.

    // A message the page posted through window.__JUCE__.postMessage (JSON text).
    void handlePageMessage (juce::String const& json);
    // The answer to a request for a URI of the custom scheme.
    std::optional<Resource> resourceForUri (juce::String const& uri) const;
    // The script that sets up window.__JUCE__ before any page script runs.
    juce::String bootstrapScript() const;

    // Diagnostics: every event actually delivered to the page (including native-call completions).
    std::function<void (juce::Identifier const&, juce::var const&)> onEventDelivered;
    // Diagnostics: every native function the page invoked, by name.
    std::function<void (juce::String const&)> onNativeCall;

    bool isHelperRunning() const noexcept { return helper != nullptr && ! helperGone; }
    int getHelperPid() const noexcept { return helper != nullptr ? helper->getPid() : -1; }
    bool hasFinishedLoading() const noexcept { return loadsFinished > 0; }
    // The helper has plugged its window into ours (it is mapped, under its veil until revealed).
    bool isPageEmbedded() const noexcept { return embed != nullptr && embed->getParentComponent() == this; }
    // The X id of the helper's own window (plugged into ours); 0 until the helper reported it.
    unsigned long getPageWindow() const noexcept { return pageWindow; }
    // Gives the page the keyboard (through XEmbed) when it is on screen; done by itself when the
    // view is shown and whenever the window around it takes the focus.
    void focusPage();
    juce::String getFailureMessage() const { return failure; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void helperFrameReceived (Frame) override;
    void helperEnded() override;
    void handleAsyncUpdate() override;
    void handleFrame (Frame const&);
    void fail (juce::String message);
    void deliver (juce::Identifier const& eventId, juce::var const& object);
    void attachEmbedding();
    void dropEmbedding();
    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;

    Options options;
    std::unique_ptr<juce::XEmbedComponent> embed;
    std::unique_ptr<HelperProcess> helper;
    juce::String failure;

    std::mutex inboxLock;
    std::vector<Frame> inbox;
    std::atomic<bool> helperGone { false };
    bool closing = false;

    std::uint32_t nextEvaluationId = 0;
    std::map<std::uint32_t, std::function<void (EvaluationResult)>> pendingEvaluations;
    int loadsFinished = 0;
    unsigned long pageWindow = 0;
    int focusChecksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebView)
};
} // namespace tvr::web
