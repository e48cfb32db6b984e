/*
 * Hosts a web view that serves the page stored inside the plug-in and links that page to the
 * processor. The native functions registered in makeOptions let the page read state and change
 * parameters, presets, favourites, MIDI learn, locks, the Standalone input mute and the window
 * scale, and save images. Each of them finishes with a JSON value or an empty var. A 33 ms timer
 * first reveals the page, either on "frontendReady" or after 900 ms. It then sends "preset",
 * "params" and "midi" events only when they differ from lastPreset, lastUserShow, lastSent and
 * lastMidiVersion, and sends a "tick" of engine telemetry on every call.
 */
#include "TavrinEditor.h"
#include "PageResources.h"
#include "StandaloneInput.h"
#include "UrlLauncher.h"
#include "engine/ChordRecogniser.h"
#include "processor/InputLimits.h"
#include "processor/TavrinProcessor.h"
#include "processor/UserFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using juce::var;
using Args = juce::Array<var>;
using Completion = tvr::web::WebView::NativeFunctionCompletion;

// Builds a JSON object whose keys keep the order given.
var obj (std::initializer_list<std::pair<char const*, var>> entries)
{
    // The returned var holds a reference to the DynamicObject, so the object created with new
    // lives as long as that var or any copy of it.
    auto* o = new juce::DynamicObject();
    for (auto const& [k, v] : entries)
        o->setProperty (k, v);
    return var (o);
}

// Works for any iterable source: convert maps each element to a var, and the resulting Array of
// vars becomes a JSON array.
template <typename Array, typename Fn>
var arrayOf (Array const& source, Fn&& convert)
{
    Args out;
    for (auto const& item : source)
        out.add (convert (item));
    return out;
}

// getValue is normalised to 0..1, and convertFrom0to1 maps it back into the parameter's own range.
// That plain value is what the page shows and what "setParam" sends back.
float plainValue (juce::RangedAudioParameter const& p)
{
    return p.convertFrom0to1 (p.getValue());
}

float limitScale (float s)
{
    // NaN or infinity falls back to 1.0, and any other value is clamped: 2.0 gives 1.5 and 0.8
    // gives 1.0.
    return std::isfinite (s) ? juce::jlimit (1.0f, 1.5f, s) : 1.0f;
}
} // namespace

//==============================================================================
bool SinglePageBrowser::pageAboutToLoad (juce::String const& url)
{
    auto const root = getResourceProviderRoot();
    // Compares the leading characters of url, as many as root has, with root. A url shorter than
    // root gives a shorter substring and fails.
    return url.substring (0, root.length()) == root || url == "about:blank";
}

//==============================================================================
TavrinEditor::TavrinEditor (TavrinProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), browser (makeOptions())
{
    // Only ranged parameters are kept, because plainValue and "setParam" need convertFrom0to1 and
    // convertTo0to1. The order of paramList is also the index into lastSent.
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            paramList.push_back (ranged);
    // One slot per entry of paramList, indexed the same way.
    lastSent.assign (paramList.size(), std::numeric_limits<float>::quiet_NaN());
    lastPreset = -1;
    lastMidiVersion = -1;
    pageShown = false;

    addAndMakeVisible (browser);
    setResizable (false, false);
    // The window starts at the stored scale. At scale 1.5 it is 1470 by 963.
    auto const size = sizeForScale (storedScale());
    setSize (size.getWidth(), size.getHeight());

    openedAtMs = juce::Time::getMillisecondCounter();
    // The browser stays hidden while plugin.html loads through the resource provider, so the dark
    // fill in paint shows instead. openedAtMs starts the 900 ms fallback in timerCallback.
    browser.setVisible (false);
    browser.goToURL (tvr::web::WebView::getResourceProviderRoot() + "plugin.html");
    // 33 ms gives about 30 events a second to the page.
    startTimer (33);
}

TavrinEditor::~TavrinEditor()
{
    // Stops the callbacks in the destructor body, because members such as browser are destroyed
    // before the Timer base's own destructor runs.
    stopTimer();
}

void TavrinEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0708));
}

void TavrinEditor::resized()
{
    browser.setBounds (0, 0, getWidth(), getHeight());
}

float TavrinEditor::storedScale()
{
    // The stored scale goes through limitScale, so a stored value out of range or non-finite still
    // gives a valid size.
    return limitScale ((float) tvr::windowScale());
}

juce::Rectangle<int> TavrinEditor::sizeForScale (float scale)
{
    scale = limitScale (scale);
    // The base size is 980 by 642 at scale 1.0, multiplied and then rounded to whole pixels.
    return { juce::roundToInt (980.0f * scale), juce::roundToInt (642.0f * scale) };
}

void TavrinEditor::applyScale (float scale)
{
    auto const size = sizeForScale (scale);
    setSize (size.getWidth(), size.getHeight());
}

std::function<void (juce::String const&)>& TavrinEditor::urlLauncher()
{
    // Never JUCE's launcher: it hands the address to /bin/sh, where quotes and $(...) would run.
    static std::function<void (juce::String const&)> launch = [] (juce::String const& url)
    { tvr::web::launchDetached ("xdg-open", { url }); };
    return launch;
}

void TavrinEditor::revealPage()
{
    // Reached both from "frontendReady" and from the timer's fallback. The flag turns the second
    // call into a no-op.
    if (pageShown)
        return;
    pageShown = true;
    browser.setVisible (true);
    repaint();
}

//==============================================================================
var TavrinEditor::midiObject() const
{
    // Maps each parameter ident to its CC number. "learning" is null when no learn target is
    // armed. The "midi" event sends the whole object, while "getMidiMap" returns only "map".
    auto* map = new juce::DynamicObject();
    for (auto const& [ident, cc] : processor.shell().midiMap())
        map->setProperty (ident, cc);
    auto const target = processor.shell().learnTarget();
    return obj ({ { "learning", target.isEmpty() ? var() : var (target) }, { "map", var (map) } });
}

var TavrinEditor::stateObject() const
{
    // The full snapshot answered to "getState": plain parameter values keyed by parameter ID, the
    // preset and user show in force, favourites, UI state, user preset names and a version string.
    auto* params = new juce::DynamicObject();
    for (auto* p : paramList)
        params->setProperty (p->getParameterID(), (double) plainValue (*p));

    Args favs;
    for (auto f : processor.shell().favourites())
        favs.add (f);

    auto const names = tvr::listUserPresets();
    return obj ({ { "params", var (params) },
                  { "preset", processor.shell().currentPreset() },
                  { "userShow", processor.shell().userShow() },
                  { "favs", favs },
                  { "ui", processor.uiState() },
                  { "userPresets", arrayOf (names, [] (juce::String const& s) { return var (s); }) },
                  { "version", "1.0.0" } });
}

tvr::web::WebView::Options TavrinEditor::makeOptions()
{
    using Options = tvr::web::WebView::Options;
    // makeOptions runs in the member initialiser of browser, after processor is bound. The lambdas
    // only keep the pointer and use it when the page calls them.
    auto* self = this;
    auto findParam = [self] (Args const& a) -> juce::RangedAudioParameter*
    {
        // An empty argument list, an unknown ID or a parameter that is not ranged gives nullptr.
        // Every handler that uses findParam then ignores the call.
        if (a.isEmpty())
            return nullptr;
        return dynamic_cast<juce::RangedAudioParameter*> (self->processor.parameters().getParameter (a[0].toString()));
    };
    // Completes a call with an empty var. Each handler below calls done once on each of its paths.
    auto none = [] (Completion& done) { done (var()); };

    return Options {}
        .withBackend (Options::Backend::defaultBackend)
        .withNativeIntegrationEnabled()
        .withResourceProvider ([] (juce::String const& path)
                               { return tvr::web::findPageResource (tvr::web::storedPageFiles(), path); })
        .withNativeFunction ("frontendReady", [self, none] (Args const&, Completion done)
        {
            // Lets the page reveal itself as soon as it is ready, sooner than the 900 ms fallback.
            self->revealPage();
            none (done);
        })
        .withNativeFunction ("getState", [self] (Args const&, Completion done) { done (self->stateObject()); })
        .withNativeFunction ("setParam", [findParam, none] (Args const& a, Completion done)
        {
            // The value arrives in the parameter's plain range and is converted to 0..1 for the
            // host. With fewer than two arguments nothing changes.
            if (a.size() >= 2)
                if (auto* p = findParam (a))
                    p->setValueNotifyingHost (p->convertTo0to1 ((float) (double) a[1]));
            none (done);
        })
        .withNativeFunction ("beginGesture", [findParam, none] (Args const& a, Completion done)
        {
            // The page is expected to pair "beginGesture" with "endGesture" on the same ID. An
            // unknown ID is ignored on either side.
            if (auto* p = findParam (a))
                p->beginChangeGesture();
            none (done);
        })
        .withNativeFunction ("endGesture", [findParam, none] (Args const& a, Completion done)
        {
            if (auto* p = findParam (a))
                p->endChangeGesture();
            none (done);
        })
        .withNativeFunction ("loadPreset", [self] (Args const& a, Completion done)
        {
            // With no argument, ok is false and the processor is not called.
            auto const ok = ! a.isEmpty() && self->processor.loadPreset ((int) a[0]);
            done (obj ({ { "ok", ok } }));
        })
        .withNativeFunction ("setFavs", [self, none] (Args const& a, Completion done)
        {
            // A missing or non-array first argument leaves list empty, and that empty list still
            // replaces the favourites.
            juce::Array<int> list;
            if (! a.isEmpty())
                if (auto const* items = a[0].getArray())
                    for (auto const& item : *items)
                        list.add ((int) item);
            self->processor.setFavourites (list);
            none (done);
        })
        .withNativeFunction ("keyAction", [self, none] (Args const& a, Completion done)
        {
            // A missing verb is passed on as an empty String to keyCommandCode.
            auto const verb = a.isEmpty() ? juce::String() : a[0].toString();
            self->processor.postKeyCommand (TavrinProcessor::keyCommandCode (verb));
            none (done);
        })
        .withNativeFunction ("setUi", [self, none] (Args const& a, Completion done)
        {
            // Needs both a key and a value. Otherwise the call does nothing.
            if (a.size() >= 2)
                self->processor.setUiValue (a[0].toString(), a[1]);
            none (done);
        })
        .withNativeFunction ("savePreset", [self] (Args const& a, Completion done)
        {
            // A missing name is passed on as an empty String. The processor's result supplies both
            // ok and path.
            auto const r = self->processor.saveUserPreset (a.isEmpty() ? juce::String() : a[0].toString());
            done (obj ({ { "ok", r.ok }, { "path", r.path } }));
        })
        .withNativeFunction ("loadUserPreset", [self] (Args const& a, Completion done)
        {
            auto const ok = ! a.isEmpty() && self->processor.loadUserPreset (a[0].toString());
            done (obj ({ { "ok", ok } }));
        })
        .withNativeFunction ("presetParams", [self] (Args const& a, Completion done)
        {
            // With no argument, the values come from the current preset. Each value is sent as a
            // double keyed by its ident.
            auto const index = a.isEmpty() ? self->processor.shell().currentPreset() : (int) a[0];
            auto* o = new juce::DynamicObject();
            for (auto const& [ident, value] : self->processor.presetValues (index))
                o->setProperty (ident, (double) value);
            done (var (o));
        })
        .withNativeFunction ("midiLearn", [self, none] (Args const& a, Completion done)
        {
            self->processor.armMidiLearn (a.isEmpty() ? juce::String() : a[0].toString());
            none (done);
        })
        .withNativeFunction ("midiForget", [self, none] (Args const& a, Completion done)
        {
            if (! a.isEmpty())
                self->processor.shell().forget (a[0].toString());
            none (done);
        })
        .withNativeFunction ("getMidiMap", [self] (Args const&, Completion done)
        { done (self->midiObject().getProperty ("map", var())); })
        .withNativeFunction ("setLocks", [self, none] (Args const& a, Completion done)
        {
            // Duplicate IDs are dropped. A missing or non-array argument gives an empty list,
            // which is still passed to setLocks.
            juce::StringArray ids;
            if (! a.isEmpty())
                if (auto const* items = a[0].getArray())
                    for (auto const& item : *items)
                        ids.addIfNotAlreadyThere (item.toString());
            self->processor.shell().setLocks (ids);
            none (done);
        })
        .withNativeFunction ("getLocks", [self] (Args const&, Completion done)
        { done (arrayOf (self->processor.shell().locks(), [] (juce::String const& s) { return var (s); })); })
        .withNativeFunction ("setInputMute", [none] (Args const& a, Completion done)
        {
            // Only a real boolean argument changes the mute. Numbers, strings and missing
            // arguments are ignored.
            if (! a.isEmpty() && a[0].isBool())
                tvr::web::setStandaloneInputMuted ((bool) a[0]);
            none (done);
        })
        .withNativeFunction ("openUrl", [none] (Args const& a, Completion done)
        {
            auto const url = a.isEmpty() ? juce::String() : a[0].toString();
            // Only addresses that pass isWellFormedHttpsUrl reach the launcher. Anything else
            // completes silently.
            if (tvr::web::isWellFormedHttpsUrl (url))
                urlLauncher() (url);
            none (done);
        })
        .withNativeFunction ("setWindowScale", [self, none] (Args const& a, Completion done)
        {
            // setWindowScale stores the requested scale, with 1.0 when no argument is given, and
            // its result is applied. applyScale clamps it once more through sizeForScale.
            self->applyScale (tvr::setWindowScale (a.isEmpty() ? 1.0 : (double) a[0]));
            none (done);
        })
        .withNativeFunction ("saveStub", [] (Args const& a, Completion done)
        {
            auto const failed = obj ({ { "ok", false }, { "path", "" } });
            auto const bytes = tvr::pngFromDataUrl (a.isEmpty() ? juce::String() : a[0].toString()); // a PNG, or nothing
            // The page gets ok false and an empty path when the first argument does not yield PNG
            // bytes.
            if (! bytes)
                return done (failed);

            // The name is made legal for the file system, with "Tavrin.png" when no second
            // argument is given. Its extension is then forced to .png, so "scene" becomes
            // "scene.png" with the prefix "scene".
            auto name = juce::File::createLegalFileName (a.size() >= 2 ? a[1].toString() : juce::String ("Tavrin.png"));
            if (! name.endsWithIgnoreCase (".png"))
                name += ".png";
            auto prefix = name.upToLastOccurrenceOf (".", false, false);
            if (prefix.isEmpty())
                prefix = "Tavrin"; // a name of removed characters only would give a hidden ".png"

            // Many Linux desktops have no Desktop folder until something is put there.
            auto const desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
            desktop.createDirectory();
            // With numbers in brackets switched on, an existing file is not overwritten: a free
            // name such as "scene (2).png" is picked instead.
            auto const file = desktop.getNonexistentChildFile (prefix, ".png", true);
            auto const ok = file.replaceWithData (bytes->getData(), bytes->getSize());
            // The chosen path is reported even when writing fails, with ok telling the page which
            // case it is.
            done (obj ({ { "ok", ok }, { "path", file.getFullPathName() } }));
        });
}

//==============================================================================
namespace
{
// Where the locked key came from, as the tick names it ("" for no lock).
var keyFromName (int from)
{
    static char const* const names[] = { "", "voice", "input", "band" };
    // Index 0 means no lock. Values out of range are clamped, so -1 gives "" and 7 gives "band".
    return var (names[std::clamp (from, 0, 3)]);
}

// The band on the side chain: connected, playing, its level and the chord in force (null: none).
var bandObject (tvr::EngineTelemetry::Band const& b)
{
    tvr::dsp::Chord const c { b.chordRoot.load(), b.chordQuality.load(), b.chordBass.load() };
    // An invalid chord becomes null. The quality is clamped before indexing chordKinds, so an
    // out-of-range quality takes the nearest kind's label.
    auto const chord = ! c.valid() ? var()
                                   : obj ({ { "name", juce::String (tvr::dsp::chordName (c)) },
                                            { "root", c.root },
                                            { "kind", juce::String (tvr::dsp::chordKinds[(size_t) std::clamp (c.quality, 0, tvr::dsp::numChordKinds - 1)].label) },
                                            { "bass", c.bass } });
    return obj ({ { "on", b.connected.load() },
                  { "playing", b.playing.load() },
                  { "level", var ((double) b.level.load()) },
                  { "chord", chord } });
}
} // namespace

var TavrinEditor::tickObject() const
{
    auto const& t = processor.telemetry();
    // Loads every atomic member of the array in order and converts each one into an element of a
    // JSON array.
    auto const six = [] (auto const& members, auto convert)
    {
        Args out;
        for (auto const& m : members)
            out.add (convert (m.load()));
        return var (out);
    };
    auto const num = [] (float v) { return var ((double) v); };
    auto const integer = [] (int v) { return var (v); };
    auto const flag = [] (bool v) { return var (v); };

    auto const& k = t.key;
    auto const& l = t.listen;
    auto const& sc = t.sc;
    auto const pendingRoot = k.pendingRoot.load();
    // A negative pendingRoot means no key is pending, and the page receives null.
    auto const pending = pendingRoot < 0 ? var()
                                         : obj ({ { "root", pendingRoot },
                                                  { "minor", k.pendingMinor.load() },
                                                  { "bar", k.pendingBar.load() } });
    auto const listen = obj ({ { "on", l.on.load() },
                               { "ready", l.ready.load() },
                               { "progress", num (l.progress.load()) },
                               { "heard", num (l.heard.load()) },
                               { "root", l.root.load() },
                               { "minor", l.minor.load() },
                               { "conf", num (l.conf.load()) },
                               { "altRoot", l.altRoot.load() },
                               { "altMinor", l.altMinor.load() },
                               { "secs", num (l.secs.load()) },
                               { "limit", num (l.limit.load()) },
                               { "failed", l.failed.load() } });
    // "from" is read from the band's telemetry, not from the key block.
    auto const key = obj ({ { "root", k.root.load() },
                            { "minor", k.minor.load() },
                            { "conf", num (k.conf.load()) },
                            { "auto", k.autoMode.load() },
                            { "locked", k.locked.load() },
                            { "listened", num (k.listened.load()) },
                            { "pending", pending },
                            { "listen", listen },
                            { "chroma", six (k.chroma, num) },
                            { "from", keyFromName (t.band.keyFrom.load()) } });
    auto const soundcheck = obj ({ { "bar", sc.bar.load() },
                                   { "looping", sc.looping.load() },
                                   { "loopBar", sc.loopBar.load() },
                                   { "phase", num (sc.phase.load()) },
                                   { "cues", six (sc.cues, integer) },
                                   { "levels", six (sc.levels, num) } });

    // Built on every timer call with no change check, unlike the other events. "inMuted" is false
    // outside the Standalone.
    return obj ({ { "meters", six (t.voiceMeter, num) },
                  { "notes", six (t.voiceNote, integer) },
                  { "active", six (t.voiceActive, flag) },
                  { "lead", num (t.leadMeter.load()) },
                  { "midi", num (t.leadMidiOut.load()) },
                  { "show", num (t.showLevel.load()) },
                  { "key", key },
                  { "sc", soundcheck },
                  { "bpm", num (t.bpm.load()) },
                  { "playing", t.playing.load() },
                  { "duck", num (t.duckDepth.load()) },
                  { "sib", num (t.sibilance.load()) },
                  { "inGainDb", num (t.inGainDb.load()) },
                  { "latencyMs", num (t.latencyMs.load()) },
                  { "gliding", six (t.voiceGliding, flag) },
                  { "inMuted", tvr::web::standaloneInputMuted() },
                  { "band", bandObject (t.band) } });
}

void TavrinEditor::timerCallback()
{
    // Fallback for a page that never calls "frontendReady". The unsigned subtraction stays correct
    // when the millisecond counter wraps.
    if (! pageShown && juce::Time::getMillisecondCounter() - openedAtMs >= 900u)
        revealPage();
    // Nothing is sent before the page is revealed.
    if (! pageShown)
        return;

    // "user" names the user show in force ("" for none): a file loaded over the same factory index
    // is a change of show for the header too.
    auto const preset = processor.shell().currentPreset();
    auto const userShow = processor.shell().userShow();
    // A change of user show also sends "preset", even when the factory index stays the same.
    if (preset != lastPreset || userShow != lastUserShow)
    {
        lastPreset = preset;
        lastUserShow = userShow;
        browser.emitEventIfBrowserIsVisible ("preset", obj ({ { "index", preset }, { "user", userShow } }));
    }

    auto* changed = new juce::DynamicObject();
    // changedVar holds the reference, so the object is freed at the end of the call whether or not
    // it is emitted.
    var changedVar (changed);
    for (size_t i = 0; i < paramList.size(); ++i)
    {
        auto const v = plainValue (*paramList[i]);
        // NaN in lastSent makes the first comparison false, so everything goes out once.
        if (std::abs (v - lastSent[i]) < 0.00001f)
            continue;
        lastSent[i] = v;
        changed->setProperty (paramList[i]->getParameterID(), (double) v);
    }
    // "params" carries only the values that changed and is skipped when none did.
    if (! changed->getProperties().isEmpty())
        browser.emitEventIfBrowserIsVisible ("params", changedVar);

    auto const version = processor.shell().midiMapVersion();
    // The map is sent again only when its version number moves.
    if (version != lastMidiVersion)
    {
        lastMidiVersion = version;
        browser.emitEventIfBrowserIsVisible ("midi", midiObject());
    }

    browser.emitEventIfBrowserIsVisible ("tick", tickObject());
}
