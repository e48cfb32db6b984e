// JUCE's own Standalone window (its plug-in holder, audio device, input mute and notice bar) in
// this process under Xvfb, with the page in the real WebKitGTK and a sung phrase arriving through
// ALSA's default capture device. JUCE mutes a fresh Standalone's input; the page shows INPUT MUTED
// for as long as the wrapper's mute is on, its UNMUTE (a real click) lifts the wrapper's mute, and
// the singers light up with the sung input.
#include "EditorTestSupport.h"
#include "../show/SungPhrase.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvr::test;

namespace
{
// The sung input: the temporary HOME's .asoundrc makes ALSA's default device play into nothing and
// capture from a FIFO, which this thread fills with a looped sung phrase at about the real rate
// (16-bit stereo at 48 kHz). A reader that goes (ALSA closes the device to probe it) is waited for
// again.
class SungInput : public juce::Thread
{
public:
    SungInput() : juce::Thread ("sung input")
    {
        auto const home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        fifo = home.getChildFile ("tavrin-sung-input");
        fifo.deleteFile();
        ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
        home.getChildFile (".asoundrc").replaceWithText (
            "pcm.!default {\n"
            "  type asym\n"
            "  playback.pcm { type null }\n"
            "  capture.pcm {\n"
            "    type plug\n"
            "    slave {\n"
            "      pcm { type file; slave.pcm { type null }; file \"/dev/null\"; infile \"" + fifo.getFullPathName() + "\"; format \"raw\" }\n"
            "      format S16_LE; channels 2; rate 48000\n"
            "    }\n"
            "  }\n"
            "}\n");

        auto const take = singInKey (3, false, 6.0, 48000.0, 27, false, 0.3f);
        for (auto s : take.audio)
        {
            auto const v = (juce::int16) juce::jlimit (-32767.0f, 32767.0f, s * 32767.0f);
            samples.push_back (v);
            samples.push_back (v);
        }
        ::signal (SIGPIPE, SIG_IGN); // a reader that closes ends a write with EPIPE instead
        startThread();
    }

    ~SungInput() override
    {
        signalThreadShouldExit();
        // A writer waiting in open() for a reader is let go by one.
        auto const fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        stopThread (4000);
        if (fd >= 0)
            ::close (fd);
        fifo.deleteFile();
    }

    bool wasRead() const { return framesWritten.load() > 48000; }

private:
    void run() override
    {
        size_t at = 0;
        constexpr size_t frames = 480; // 10 ms
        while (! threadShouldExit())
        {
            auto const fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
            if (fd < 0)
                return;
            ::fcntl (fd, F_SETFL, O_NONBLOCK); // never stuck on a full pipe
            auto next = juce::Time::getMillisecondCounterHiRes();
            while (! threadShouldExit())
            {
                juce::int16 block[frames * 2];
                for (size_t i = 0; i < frames * 2; ++i)
                    block[i] = samples[(at + i) % samples.size()];
                auto const n = ::write (fd, block, sizeof block);
                if (n < 0 && errno != EAGAIN)
                    break; // the reader went
                if (n > 0)
                {
                    at = (at + (size_t) n / sizeof (juce::int16)) % samples.size();
                    framesWritten += (int) ((size_t) n / (2 * sizeof (juce::int16)));
                }
                next += 10.0;
                auto const wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }
            ::close (fd);
        }
    }

    juce::File fifo;
    std::vector<juce::int16> samples;
    std::atomic<int> framesWritten { 0 };
};

bool truthy (tvr::web::WebView& view, juce::String const& script)
{
    auto const r = evaluate (view, script);
    return r.has_value() && (bool) *r;
}

float loudestSinger (TavrinProcessor const& p)
{
    float most = 0.0f;
    for (auto const& m : p.telemetry().voiceMeter)
        most = std::max (most, m.load());
    return most;
}

} // namespace

TEST (StandaloneInput, ThePageShowsTheWrappersMuteAndUnmutesItAndTheSingersHearTheInput)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty()) << "Xvfb could not be started (Debian package xvfb)";
    ASSERT_TRUE (findProgram ("xdotool").existsAsFile()) << "runXdotool (Debian package xdotool) is needed";
    QuietUi quiet;
    SungInput input;

    // As the Standalone's application makes it (no settings file: a fresh user's first start).
    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Tavrin", juce::Colours::black, nullptr, false);
    window->setVisible (true);
    auto& holder = *window->getPluginHolder();
    ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr) << "ALSA's default device through the test's .asoundrc";
    auto* processor = dynamic_cast<TavrinProcessor*> (holder.processor.get());
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    auto* editor = dynamic_cast<TavrinEditor*> (processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    auto& page = editor->browser;
    EventLog log;
    log.attach (page);
    juce::StringArray nativeCalls;
    page.onNativeCall = [&] (juce::String const& name) { nativeCalls.add (name); };

    ASSERT_TRUE ((bool) holder.getMuteInputValue().getValue()) << "JUCE starts the Standalone muted";
    ASSERT_TRUE (pumpUntil ([&] { return page.hasFinishedLoading() && truthy (page, "!!(window.TVRIntro && TVRIntro.done)"); }, 30000))
        << page.getFailureMessage();
    ASSERT_TRUE (pumpUntil ([&] { return input.wasRead(); }, 10000)) << "the device reads the sung input";

    // Muted: every tick says so, the page shows its button, and the singers stay dark.
    EXPECT_TRUE (pumpUntil ([&] { return truthy (page, "!document.querySelector('.inmute').hidden"); }, 5000))
        << "the page shows INPUT MUTED";
    EXPECT_GT (editor->getY(), 0) << "JUCE's own notice bar sits above the page";
    pumpUntil ([] { return false; }, 1000);
    EXPECT_LT (loudestSinger (*processor), 1.0e-4f);
    auto const ticks = log.named ("tick");
    ASSERT_FALSE (ticks.empty());
    EXPECT_TRUE ((bool) ticks.back().payload["inMuted"]);
    auto const windowId = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    keepPicture (windowId, "standalone-input-muted.png");

    // A real click on UNMUTE.
    // (as drawn: the notice is centred by a transform, which layout offsets leave out)
    auto const at = evaluate (page, "(() => { const b = document.querySelector('.inmute button').getBoundingClientRect();"
                                    " const p = document.querySelector('.plug').getBoundingClientRect();"
                                    " return [Math.round(b.x - p.x + b.width / 2), Math.round(b.y - p.y + b.height / 2)]; })()");
    ASSERT_TRUE (at.has_value() && at->size() == 2);
    // (the peer is the window's: the page lies below JUCE's title and notice bars)
    auto const origin = screenOrigin (*editor) + window->getLocalPoint (editor, juce::Point<int>());
    ASSERT_TRUE (runXdotool ({ "mousemove", juce::String (origin.x + (int) (*at)[0]), juce::String (origin.y + (int) (*at)[1]),
                               "sleep", "0.1", "click", "1" }));

    EXPECT_TRUE (pumpUntil ([&] { return nativeCalls.contains ("setInputMute"); }, 5000))
        << "UNMUTE at " << (*at)[0].toString() << "," << (*at)[1].toString() << " from " << origin.toString();
    EXPECT_TRUE (pumpUntil ([&] { return ! (bool) holder.getMuteInputValue().getValue(); }, 5000)) << "the wrapper's mute is off";
    EXPECT_TRUE (pumpUntil ([&] { return truthy (page, "document.querySelector('.inmute').hidden"); }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return editor->getY() == 0; }, 5000)) << "JUCE's notice bar is gone";
    log.clear();
    EXPECT_TRUE (pumpUntil ([&] { return loudestSinger (*processor) > 0.01f; }, 10000)) << "the singers hear the sung input";
    auto const lit = [&]
    {
        for (auto const& t : log.named ("tick"))
            if (! (bool) t.payload["inMuted"] && t.payload["active"].indexOf (true) >= 0)
                return true;
        return false;
    };
    EXPECT_TRUE (pumpUntil (lit, 10000)) << "a tick tells the page of lit singers";
    pumpUntil ([] { return false; }, 1000);
    keepPicture (windowId, "standalone-input-unmuted.png");

    window.reset();
}
