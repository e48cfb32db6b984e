#pragma once

#include "WebView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class TavrinProcessor;

// The web view that only ever shows our own page: every navigation outside the resource-provider
// root is refused ("about:blank" stays allowed for the view's own use).
class SinglePageBrowser : public tvr::web::WebView
{
public:
    using tvr::web::WebView::WebView;
    ~SinglePageBrowser() override = default;

    bool pageAboutToLoad (juce::String const& url) override;
};

// The editor window: one web view showing the stored page, the page's native functions and the
// 33 ms event stream to the page.
class TavrinEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit TavrinEditor (TavrinProcessor&);
    ~TavrinEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    tvr::web::WebView::Options makeOptions();
    juce::var midiObject() const;

    // Width and height of the editor for a window scale (limited to 1.0 .. 1.5).
    static juce::Rectangle<int> sizeForScale (float scale);
    static float storedScale();

    // The one way "openUrl" reaches the system browser; tests replace it.
    static std::function<void (juce::String const&)>& urlLauncher();

    TavrinProcessor& processor;
    SinglePageBrowser browser;

    std::vector<juce::RangedAudioParameter*> paramList;
    std::vector<float> lastSent;
    int lastPreset = -1;
    juce::String lastUserShow;
    int lastMidiVersion = -1;
    bool pageShown = false;
    juce::uint32 openedAtMs = 0;

    // Applies the page-reveal rule (from "frontendReady" or the timer's fallback).
    void revealPage();

private:
    juce::var stateObject() const;
    juce::var tickObject() const;
    void applyScale (float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinEditor)
};
