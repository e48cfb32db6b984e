// The 33 ms event stream: what each timer callback sends, in which order, and only on change.
#include "EditorTestSupport.h"

using tvr::test::HeadlessEditor;
using tvr::test::keysOf;

namespace
{
std::vector<juce::String> const firstTick { "preset", "params", "midi", "tick" };

void setPlain (TavrinProcessor& p, juce::String const& id, float value)
{
    auto* param = p.parameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

TEST (EventStream, NothingIsSentBeforeTheReveal)
{
    HeadlessEditor h;
    for (int i = 0; i < 5; ++i)
        h.editor->timerCallback();
    h.call ("setParam", R"(["mix", 0.3])");
    h.editor->timerCallback();
    EXPECT_TRUE (h.log.ids().empty());
}

TEST (EventStream, FirstCallbackSendsEverythingInOrderThenOnlyTicks)
{
    HeadlessEditor h;
    h.reveal();
    h.editor->timerCallback();
    EXPECT_EQ (h.log.ids(), firstTick);

    EXPECT_EQ ((int) h.log.named ("preset")[0].payload["index"], 2);
    auto const params = h.log.named ("params")[0].payload;
    auto const keys = keysOf (params);
    EXPECT_EQ (keys.size(), 74);
    for (int i = 0; i < keys.size(); ++i) // in parameter order
        EXPECT_EQ (keys[i], h.editor->paramList[(size_t) i]->getParameterID());
    EXPECT_EQ (keysOf (h.log.named ("midi")[0].payload), juce::StringArray ({ "learning", "map" }));
    EXPECT_TRUE (h.log.named ("midi")[0].payload["learning"].isVoid());

    h.log.clear();
    h.editor->timerCallback();
    h.editor->timerCallback();
    EXPECT_EQ (h.log.ids(), (std::vector<juce::String> { "tick", "tick" }));
}

TEST (EventStream, OnlyChangedParametersAreSent)
{
    HeadlessEditor h;
    h.reveal();
    h.editor->timerCallback();
    h.log.clear();

    setPlain (h.processor, "tone", 0.125f); // as host automation would
    h.editor->timerCallback();
    auto const sent = h.log.named ("params");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (keysOf (sent[0].payload), juce::StringArray ({ "tone" }));
    EXPECT_NEAR ((double) sent[0].payload["tone"], 0.125, 1e-6);
    EXPECT_EQ (h.log.ids(), (std::vector<juce::String> { "params", "tick" }));

    // A change that reverts between two callbacks is never seen.
    setPlain (h.processor, "tone", 0.5f);
    setPlain (h.processor, "tone", 0.125f);
    h.log.clear();
    h.editor->timerCallback();
    EXPECT_TRUE (h.log.named ("params").empty());
}

TEST (EventStream, SmallStepsAreReportedOnceTheyAddUp)
{
    HeadlessEditor h;
    // Every parameter of the layout is stepped far coarser than the 0.00001 threshold, so a
    // continuous stand-in takes the place of "mix" in the editor's list.
    juce::AudioParameterFloat fine (juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
    auto const slot = std::find_if (h.editor->paramList.begin(), h.editor->paramList.end(),
                                    [] (auto* p) { return p->getParameterID() == "mix"; });
    *slot = &fine;

    h.reveal();
    h.editor->timerCallback();
    h.log.clear();

    struct Step { float value; bool reported; };
    // Each step is 4e-6; the report comes when the distance from the last sent value reaches 1e-5.
    Step const steps[] = { { 0.500004f, false }, { 0.500008f, false }, { 0.500012f, true },
                           { 0.500016f, false }, { 0.500020f, false }, { 0.500024f, true }, { 0.499f, true } };
    for (auto const& s : steps)
    {
        SCOPED_TRACE (s.value);
        fine.setValueNotifyingHost (s.value);
        h.log.clear();
        h.editor->timerCallback();
        auto const sent = h.log.named ("params");
        ASSERT_EQ (sent.size(), s.reported ? 1u : 0u);
        if (s.reported)
        {
            EXPECT_NEAR ((double) sent[0].payload["mix"], s.value, 1e-7);
        }
    }
}

TEST (EventStream, PresetEventOnlyOnChangeWithTheParametersItMoved)
{
    HeadlessEditor h;
    h.reveal();
    h.editor->timerCallback();

    std::map<juce::String, float> before;
    for (auto* p : h.editor->paramList)
        before[p->getParameterID()] = p->convertFrom0to1 (p->getValue());

    h.log.clear();
    h.call ("loadPreset", "[7]");
    h.editor->timerCallback();
    EXPECT_EQ (h.log.ids(), (std::vector<juce::String> { "preset", "params", "tick" }));
    EXPECT_EQ ((int) h.log.named ("preset")[0].payload["index"], 7);

    juce::StringArray expected;
    for (auto* p : h.editor->paramList)
        if (std::abs (p->convertFrom0to1 (p->getValue()) - before[p->getParameterID()]) >= 0.00001f)
            expected.add (p->getParameterID());
    EXPECT_GT (expected.size(), 5);
    EXPECT_EQ (keysOf (h.log.named ("params")[0].payload), expected);

    h.log.clear();
    h.call ("loadPreset", "[7]"); // already current
    h.editor->timerCallback();
    EXPECT_TRUE (h.log.named ("preset").empty());
}

TEST (EventStream, MidiEventAfterLearnCaptureAndForget)
{
    HeadlessEditor h;
    h.processor.prepareToPlay (44100.0, 256);
    h.reveal();
    h.editor->timerCallback();

    auto lastMidi = [&h]
    {
        auto const m = h.log.named ("midi");
        return m.empty() ? juce::String ("(none)") : juce::JSON::toString (m.back().payload, true);
    };

    h.log.clear();
    h.call ("midiLearn", R"(["mix"])");
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), R"({"learning": "mix", "map": {}})");

    // Controller 7 arrives on the audio thread, the processor's timer binds it.
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    auto midi = tvr::test::midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 100) });
    h.processor.processBlock (audio, midi);
    h.processor.tick();
    h.log.clear();
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), R"({"learning": null, "map": {"mix": 7}})");

    h.log.clear();
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), "(none)") << "sent only when the map version moves";

    h.call ("midiForget", R"(["mix"])");
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), R"({"learning": null, "map": {}})");

    h.log.clear();
    h.call ("midiLearn", R"(["no-such-parameter"])");
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), R"({"learning": null, "map": {}})");
}

TEST (EventStream, TickHasEveryKeyWithItsType)
{
    HeadlessEditor h;
    // The test writes the record as the engine would after a chunk.
    auto& t = const_cast<tvr::EngineTelemetry&> (h.processor.telemetry());
    t.voiceMeter[2].store (0.5f);
    t.voiceNote[0].store (64);
    t.voiceActive[5].store (true);
    t.bpm.store (98.5f);
    t.sc.levels[31].store (0.25f);
    t.key.chroma[11].store (0.75f);
    h.reveal();
    h.editor->timerCallback();
    auto tick = h.log.named ("tick").back().payload;

    EXPECT_EQ (keysOf (tick), juce::StringArray ({ "meters", "notes", "active", "lead", "midi", "show", "key", "sc", "bpm",
                                                   "playing", "duck", "sib", "inGainDb", "latencyMs", "gliding", "inMuted" }));
    auto arrayOf = [] (juce::var const& v, int n, auto isType)
    {
        if (! v.isArray() || v.size() != n)
            return false;
        for (auto const& e : *v.getArray())
            if (! isType (e))
                return false;
        return true;
    };
    auto const isNum = [] (juce::var const& v) { return v.isDouble(); };
    auto const isInt = [] (juce::var const& v) { return v.isInt(); };
    auto const isBool = [] (juce::var const& v) { return v.isBool(); };
    EXPECT_TRUE (arrayOf (tick["meters"], 6, isNum));
    EXPECT_TRUE (arrayOf (tick["notes"], 6, isInt));
    EXPECT_TRUE (arrayOf (tick["active"], 6, isBool));
    EXPECT_TRUE (arrayOf (tick["gliding"], 6, isBool));
    for (auto const* k : { "lead", "midi", "show", "bpm", "duck", "sib", "inGainDb", "latencyMs" })
        EXPECT_TRUE (tick[k].isDouble()) << k;
    EXPECT_TRUE (tick["playing"].isBool());
    EXPECT_TRUE (tick["inMuted"].isBool() && ! (bool) tick["inMuted"]);
    EXPECT_DOUBLE_EQ ((double) tick["meters"][2], 0.5);
    EXPECT_EQ ((int) tick["notes"][0], 64);
    EXPECT_EQ ((int) tick["notes"][1], -1);
    EXPECT_TRUE ((bool) tick["active"][5]);
    EXPECT_DOUBLE_EQ ((double) tick["bpm"], 98.5);

    auto const key = tick["key"];
    EXPECT_EQ (keysOf (key), juce::StringArray ({ "root", "minor", "conf", "auto", "locked", "listened", "pending", "listen", "chroma" }));
    EXPECT_TRUE (key["root"].isInt() && key["minor"].isBool() && key["conf"].isDouble() && key["auto"].isBool()
                 && key["locked"].isBool() && key["listened"].isDouble());
    EXPECT_TRUE (key["pending"].isVoid()) << "no pending key change: null";
    EXPECT_TRUE (arrayOf (key["chroma"], 12, isNum));
    EXPECT_DOUBLE_EQ ((double) key["chroma"][11], 0.75);
    EXPECT_EQ (keysOf (key["listen"]), juce::StringArray ({ "on", "ready", "progress", "heard", "root", "minor", "conf",
                                                            "altRoot", "altMinor", "secs", "limit", "failed" }));

    auto const sc = tick["sc"];
    EXPECT_EQ (keysOf (sc), juce::StringArray ({ "bar", "looping", "loopBar", "phase", "cues", "levels" }));
    EXPECT_TRUE (arrayOf (sc["cues"], 3, isInt));
    EXPECT_TRUE (arrayOf (sc["levels"], 32, isNum));
    EXPECT_DOUBLE_EQ ((double) sc["levels"][31], 0.25);

    t.key.pendingRoot.store (9);
    t.key.pendingMinor.store (true);
    t.key.pendingBar.store (17);
    h.editor->timerCallback();
    auto const pending = h.log.named ("tick").back().payload["key"]["pending"];
    EXPECT_EQ (juce::JSON::toString (pending, true), R"({"root": 9, "minor": true, "bar": 17})");
}

TEST (EventStream, HiddenBrowserSendsNothingButNativeAnswersStillArrive)
{
    HeadlessEditor h;
    h.reveal();
    h.editor->browser.setVisible (false); // as when the host hides the view
    h.editor->timerCallback();
    EXPECT_TRUE (h.log.ids().empty());
    EXPECT_TRUE ((bool) h.call ("loadPreset", "[1]")["ok"]);
}
