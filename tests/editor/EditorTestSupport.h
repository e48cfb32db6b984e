#pragma once

#include "processor/UserFiles.h"
#include "editor/HelperProcess.h"
#include "editor/TavrinEditor.h"
#include "processor/TavrinProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tvr::test
{
// Set (before JUCE starts) by the Xvfb session of this test program; empty when no X server ran.
juce::String xDisplayName();

// While alive, editors opened in this process skip the first-run tour and the intro, which would
// lie over the page for its first seconds.
struct QuietUi
{
    QuietUi()
    {
        auto& ui = tvr::globalUi();
        ui.setValue ("tour", "1");
        ui.setValue ("intro", "0");
    }
    ~QuietUi()
    {
        auto& ui = tvr::globalUi();
        ui.removeValue ("tour");
        ui.removeValue ("intro");
    }
};

// Runs the message loop until pred() holds or the time is up; returns pred().
template <typename Pred>
bool pumpUntil (Pred&& pred, int timeoutMs)
{
    auto const end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! pred())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return pred();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// Grabs an X window (with everything embedded in it) into a JUCE image.
juce::Image captureXWindow (unsigned long window);

// Keeps a picture of an X window as a PNG beside the test program, for a reviewer, and says where.
void keepPicture (unsigned long window, juce::String const& name);

// Evaluates a script in the page and waits (pumping messages) for its result; empty on timeout.
std::optional<juce::var> evaluate (tvr::web::WebView& view, juce::String const& script, int timeoutMs = 10000);

// A program on PATH; a non-existent file when there is none.
juce::File findProgram (juce::String const& name);

// Runs xdotool with the arguments (no shell) and keeps the message loop going until it is done.
bool runXdotool (juce::StringArray args);

// A window's top left corner on the X screen.
juce::Point<int> screenOrigin (juce::Component& c);

// The X server's view of windows and the keyboard: whether a window is on screen (it and all its
// ancestors mapped), and whether the input focus is strictly inside it (on a window embedded in
// it, such as the web-view helper's) or on it or inside it.
bool isViewable (unsigned long window);
bool focusIsInside (unsigned long window, bool orOnItself);

// Every event the editor delivered to the page, in order.
struct EventLog
{
    struct Entry
    {
        juce::String id;
        juce::var payload;
    };
    std::vector<Entry> entries;

    void attach (tvr::web::WebView& view)
    {
        view.onEventDelivered = [this] (juce::Identifier const& id, juce::var const& payload)
        { entries.push_back ({ id.toString(), payload }); };
    }
    std::vector<juce::String> ids (bool withCompletions = false) const
    {
        std::vector<juce::String> out;
        for (auto const& e : entries)
            if (withCompletions || e.id != "__juce__complete")
                out.push_back (e.id);
        return out;
    }
    std::vector<Entry> named (juce::String const& id) const
    {
        std::vector<Entry> out;
        for (auto const& e : entries)
            if (e.id == id)
                out.push_back (e);
        return out;
    }
    void clear() { entries.clear(); }
};

// An editor whose web view runs without its helper process, so native functions and events are
// exercised through the page's own dispatch without a web engine.
struct HeadlessEditor
{
    TavrinProcessor processor;
    std::unique_ptr<TavrinEditor> editor;
    EventLog log;
    int nextPromise = 100;

    HeadlessEditor()
    {
        tvr::web::HelperProcess::programOverride() = juce::File ("/nonexistent/tavrin-webview");
        editor = std::make_unique<TavrinEditor> (processor);
        tvr::web::HelperProcess::programOverride().reset();
        log.attach (editor->browser);
    }

    // Calls a native function exactly as the page's front-end library does and returns the
    // result the page would receive; fails the test if the call is not answered exactly once.
    juce::var call (juce::String const& name, juce::String const& jsonArgs = "[]")
    {
        auto const id = nextPromise++;
        auto const message = juce::String (R"({"eventId":"__juce__invoke","payload":{"name":)") + juce::JSON::toString (name)
                             + R"(,"params":)" + jsonArgs + R"(,"resultId":)" + juce::String (id) + "}}";
        auto const before = log.entries.size();
        editor->browser.handlePageMessage (message);
        int answers = 0;
        juce::var result;
        for (auto i = before; i < log.entries.size(); ++i)
            if (log.entries[i].id == "__juce__complete" && (int) log.entries[i].payload["promiseId"] == id)
            {
                ++answers;
                result = log.entries[i].payload["result"];
            }
        EXPECT_EQ (answers, 1) << name;
        return result;
    }

    float plain (juce::String const& id) const
    {
        return processor.parameters().getRawParameterValue (id)->load();
    }

    // Reveals the page without waiting 900 ms and forgets what was sent so far.
    void reveal()
    {
        editor->revealPage();
        log.clear();
    }
};

// Page snippets for tests that see only the page's DOM (its modules publish nothing for them):
// the layout rectangle of element e inside the page root (the rule of the page's own rectIn), as
// a function (root, e) -> { x, y, w, h }; and the id of the open popover, or null.
inline constexpr char const* pageRectIn =
    "((root, e) => { let x = 0, y = 0; for (let n = e; n && n !== root; n = n.offsetParent) { x += n.offsetLeft; y += n.offsetTop; }"
    " return { x: x, y: y, w: e.offsetWidth, h: e.offsetHeight }; })";
inline constexpr char const* pageOpenPopover = "(((document.querySelector('[data-pop]:not([hidden])') || {}).dataset || {}).pop || null)";

inline juce::StringArray keysOf (juce::var const& o)
{
    juce::StringArray keys;
    if (auto* d = o.getDynamicObject())
        for (auto const& p : d->getProperties())
            keys.add (p.name.toString());
    return keys;
}
} // namespace tvr::test
