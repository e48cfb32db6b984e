// The 33 ms event stream: what each timer callback sends, in which order, and only on change.
#include "EditorTestSupport.h"
#include "editor/PageResources.h"
#include "processor/UserFiles.h"

using tvr::test::HeadlessEditor;
using tvr::test::keysOf;

namespace
{
// The event ids expected on the first timer callback after the reveal, in this order.
std::vector<juce::String> const firstTick { "preset", "params", "midi", "tick" };

// The tick's schema, as the page, the mock and the page's tests know it: the strict JSON between
// the two marker lines of core/tick-schema.js, read from the page stored in the plug-in.
juce::var tickSchema()
{
    // Reads the stored page file, not the source tree. Returns a void var if the file or either
    // marker is missing, or if the end marker comes before the begin marker. The JSON runs from
    // the first '{' after the begin marker to the last '}' before the end marker. A parse failure
    // also gives a void var, which the test rejects.
    auto const file = tvr::web::findPageResource (tvr::web::storedPageFiles(), "/core/tick-schema.js");
    if (! file.has_value())
        return {};
    auto const text = juce::String::fromUTF8 (reinterpret_cast<char const*> (file->data.data()), (int) file->data.size());
    auto const begin = text.indexOf ("// -- tick schema begins --");
    auto const end = text.indexOf ("// -- tick schema ends --");
    if (begin < 0 || end < begin)
        return {};
    auto const from = text.indexOf (begin, "{");
    auto const to = text.substring (0, end).lastIndexOfChar ('}');
    return juce::JSON::parse (text.substring (from, to + 1));
}

// "number" accepts only a double var, "int" an int or int64 var; any other type name never
// matches, so it always counts as a fault.
bool hasType (juce::var const& v, juce::String const& type)
{
    if (type == "number")
        return v.isDouble();
    if (type == "int")
        return v.isInt() || v.isInt64();
    if (type == "bool")
        return v.isBool();
    if (type == "text")
        return v.isString();
    return false;
}

// Every field of the schema, in its order and nothing else, each of its type; the faults as lines.
void checkAgainstSchema (juce::var const& value, juce::var const& fields, juce::String const& where, juce::StringArray& faults)
{
    // Each fault line names its dotted path, for example "tick.sc.levels: not a list of N". An
    // object field recurses with its own "fields" and extends the path.
    auto* object = fields.getDynamicObject();
    if (object == nullptr)
    {
        faults.add (where + ": no fields in the schema");
        return;
    }
    juce::StringArray names;
    for (auto const& f : object->getProperties())
        names.add (f.name.toString());
    // Order counts: the same keys in another order are still a fault.
    if (keysOf (value) != names)
        faults.add (where + ": keys " + keysOf (value).joinIntoString (",") + " instead of " + names.joinIntoString (","));
    for (auto const& name : names)
    {
        auto const spec = fields[juce::Identifier (name)];
        auto const v = value[juce::Identifier (name)];
        auto const at = where + "." + name;
        auto const type = spec["type"].toString();
        // An absent value passes only when the schema marks the field nullable.
        if (v.isVoid() && (bool) spec["nullable"])
            continue;
        if (type == "object")
            checkAgainstSchema (v, spec["fields"], at, faults);
        else if (spec.hasProperty ("count"))
        {
            // A field with "count" must be an array of exactly that length, and every element must
            // have the field's type.
            if (! v.isArray() || v.size() != (int) spec["count"])
                faults.add (at + ": not a list of " + spec["count"].toString());
            else
                for (auto const& e : *v.getArray())
                    if (! hasType (e, type))
                        faults.add (at + ": an element is not " + type);
        }
        else if (! hasType (v, type))
            faults.add (at + ": not " + type);
    }
}

// Converts a plain value into the parameter's 0..1 range and notifies, as host automation does.
void setPlain (TavrinProcessor& p, juce::String const& id, float value)
{
    auto* param = p.parameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

// Before the reveal, neither timer callbacks nor a native setParam produce any event.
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

    // The first "preset" event reports index 2.
    EXPECT_EQ ((int) h.log.named ("preset")[0].payload["index"], 2);
    auto const params = h.log.named ("params")[0].payload;
    auto const keys = keysOf (params);
    EXPECT_EQ (keys.size(), tvr::numParameters);
    // The first "params" event lists every parameter, in the editor's paramList order.
    for (int i = 0; i < keys.size(); ++i) // in parameter order
        EXPECT_EQ (keys[i], h.editor->paramList[(size_t) i]->getParameterID());
    EXPECT_EQ (keysOf (h.log.named ("midi")[0].payload), juce::StringArray ({ "learning", "map" }));
    // No learning target is sent as JSON null, which reads back as a void var.
    EXPECT_TRUE (h.log.named ("midi")[0].payload["learning"].isVoid());

    h.log.clear();
    h.editor->timerCallback();
    h.editor->timerCallback();
    // Once everything has been sent, each later callback sends only a tick.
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
    // A changed parameter's "params" event carries only that parameter and comes before the tick.
    EXPECT_EQ (h.log.ids(), (std::vector<juce::String> { "params", "tick" }));

    // A change that reverts between two callbacks is never seen.
    setPlain (h.processor, "tone", 0.5f);
    // The editor compares values only at callback time, so 0.5 is never seen and "tone" is back at
    // its sent value.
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
    // The local parameter replaces the "mix" entry in paramList, so the editor compares its
    // fine-grained values.
    auto const slot = std::find_if (h.editor->paramList.begin(), h.editor->paramList.end(),
                                    [] (auto* p) { return p->getParameterID() == "mix"; });
    *slot = &fine;

    h.reveal();
    h.editor->timerCallback();
    h.log.clear();

    // value is the normalised value to set, which equals the plain value in this 0..1 range;
    // reported says whether a "params" event should follow.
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
            // The value sent is the new value itself, not a rounded or stepped one.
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
    // Plain values before the preset loads, by parameter id.
    for (auto* p : h.editor->paramList)
        before[p->getParameterID()] = p->convertFrom0to1 (p->getValue());

    h.log.clear();
    h.call ("loadPreset", "[7]");
    h.editor->timerCallback();
    // A preset change sends "preset", then "params", then the tick.
    EXPECT_EQ (h.log.ids(), (std::vector<juce::String> { "preset", "params", "tick" }));
    EXPECT_EQ ((int) h.log.named ("preset")[0].payload["index"], 7);

    juce::StringArray expected;
    // Expected: the parameters that moved at least 0.00001 (the same threshold as above), in
    // paramList order.
    for (auto* p : h.editor->paramList)
        if (std::abs (p->convertFrom0to1 (p->getValue()) - before[p->getParameterID()]) >= 0.00001f)
            expected.add (p->getParameterID());
    // Preset 7 moves more than five parameters, so the comparison is not empty.
    EXPECT_GT (expected.size(), 5);
    EXPECT_EQ (keysOf (h.log.named ("params")[0].payload), expected);

    h.log.clear();
    h.call ("loadPreset", "[7]"); // already current
    h.editor->timerCallback();
    // Loading the current preset again sends no "preset" event.
    EXPECT_TRUE (h.log.named ("preset").empty());
}

TEST (EventStream, PresetEventNamesTheUserShowInForce)
{
    HeadlessEditor h;
    h.reveal();
    h.editor->timerCallback();
    // With no user show in force, "user" is an empty string.
    EXPECT_EQ (h.log.named ("preset")[0].payload["user"].toString(), "");
    auto const presets = tvr::userPresetDir();
    // Starts from an empty user preset folder so earlier files cannot match these names.
    presets.deleteRecursively();

    // Saving names the show in force, at the same index: a "preset" event all the same.
    h.call ("loadPreset", "[45]");
    h.editor->timerCallback();
    h.log.clear();
    // Saving keeps index 45 but names the show, and that alone causes a "preset" event.
    ASSERT_TRUE ((bool) h.call ("savePreset", R"(["My Late Show"])")["ok"]);
    EXPECT_EQ (h.call ("getState")["userShow"].toString(), "My Late Show");
    h.editor->timerCallback();
    ASSERT_EQ (h.log.named ("preset").size(), 1u);
    EXPECT_EQ ((int) h.log.named ("preset")[0].payload["index"], 45);
    EXPECT_EQ (h.log.named ("preset")[0].payload["user"].toString(), "My Late Show");

    // A factory show ends it; loading the file brings it back with the index it was saved from.
    h.log.clear();
    // A factory preset clears the user show in the event and in getState.
    h.call ("loadPreset", "[3]");
    h.editor->timerCallback();
    EXPECT_EQ (h.log.named ("preset")[0].payload["user"].toString(), "");
    EXPECT_EQ (h.call ("getState")["userShow"].toString(), "");
    h.log.clear();
    // The saved file brings back the index it was saved from, 45, together with its name.
    ASSERT_TRUE ((bool) h.call ("loadUserPreset", R"(["My Late Show"])")["ok"]);
    h.editor->timerCallback();
    EXPECT_EQ ((int) h.log.named ("preset")[0].payload["index"], 45);
    EXPECT_EQ (h.log.named ("preset")[0].payload["user"].toString(), "My Late Show");

    // Another file over the same index: that one's name. A failed load changes nothing.
    ASSERT_TRUE ((bool) h.call ("savePreset", R"(["Sunday Take"])")["ok"]);
    ASSERT_TRUE ((bool) h.call ("loadUserPreset", R"(["My Late Show"])")["ok"]);
    h.editor->timerCallback();
    h.log.clear();
    ASSERT_TRUE ((bool) h.call ("loadUserPreset", R"(["Sunday Take"])")["ok"]);
    // A missing file reports ok false and leaves "Sunday Take" in force.
    EXPECT_FALSE ((bool) h.call ("loadUserPreset", R"(["No Such Show"])")["ok"]);
    h.editor->timerCallback();
    EXPECT_EQ (h.log.named ("preset")[0].payload["user"].toString(), "Sunday Take");
    // Removes the files this test wrote.
    presets.deleteRecursively();
}

TEST (EventStream, APlugInFormatNeverReportsAMutedInput)
{
    // Only JUCE's Standalone has an input mute (StandaloneInputTest); a host owns a plug-in's input.
    HeadlessEditor h;
    h.reveal();
    h.call ("setInputMute", "[true]");
    h.editor->timerCallback();
    ASSERT_FALSE (h.log.named ("tick").empty());
    // inMuted is always present as a bool, and stays false even after setInputMute true.
    EXPECT_TRUE (h.log.named ("tick").back().payload["inMuted"].isBool());
    EXPECT_FALSE ((bool) h.log.named ("tick").back().payload["inMuted"]);
}

TEST (EventStream, MidiEventAfterLearnCaptureAndForget)
{
    HeadlessEditor h;
    // processBlock below needs a prepared processor.
    h.processor.prepareToPlay (44100.0, 256);
    h.reveal();
    h.editor->timerCallback();

    // The last "midi" payload as one-line JSON, or "(none)" if none was sent.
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
    // A controller 7 message with value 100 on channel 1 goes through the audio path;
    // processor.tick() then binds it on this thread.
    h.processor.processBlock (audio, midi);
    h.processor.tick();
    h.log.clear();
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), R"({"learning": null, "map": {"mix": 7}})");

    h.log.clear();
    h.editor->timerCallback();
    // With no change to the map, no "midi" event is sent.
    EXPECT_EQ (lastMidi(), "(none)") << "sent only when the map version moves";

    h.call ("midiForget", R"(["mix"])");
    h.editor->timerCallback();
    EXPECT_EQ (lastMidi(), R"({"learning": null, "map": {}})");

    h.log.clear();
    h.call ("midiLearn", R"(["no-such-parameter"])");
    h.editor->timerCallback();
    // An unknown parameter id still produces a "midi" event, with learning null and the map
    // unchanged.
    EXPECT_EQ (lastMidi(), R"({"learning": null, "map": {}})");
}

TEST (EventStream, TickHasTheSchemasFieldsWithTheirTypes)
{
    auto const schema = tickSchema();
    ASSERT_TRUE (schema.getDynamicObject() != nullptr) << "core/tick-schema.js is stored with its marked JSON";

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
    // The first callback after the reveal sends every event; only the last tick is checked.
    auto tick = h.log.named ("tick").back().payload;

    juce::StringArray faults;
    checkAgainstSchema (tick, schema, "tick", faults);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    EXPECT_TRUE (tick["key"]["pending"].isVoid()) << "no pending key change: null";
    EXPECT_FALSE ((bool) tick["inMuted"]);
    EXPECT_DOUBLE_EQ ((double) tick["meters"][2], 0.5);
    EXPECT_EQ ((int) tick["notes"][0], 64);
    // Note slot 1 was never written and reads as -1.
    EXPECT_EQ ((int) tick["notes"][1], -1);
    EXPECT_TRUE ((bool) tick["active"][5]);
    EXPECT_DOUBLE_EQ ((double) tick["bpm"], 98.5);
    EXPECT_DOUBLE_EQ ((double) tick["key"]["chroma"][11], 0.75);
    EXPECT_DOUBLE_EQ ((double) tick["sc"]["levels"][31], 0.25);

    // Once a key change is pending, "pending" becomes an object with root, minor and bar, in that
    // order.
    t.key.pendingRoot.store (9);
    t.key.pendingMinor.store (true);
    t.key.pendingBar.store (17);
    h.editor->timerCallback();
    tick = h.log.named ("tick").back().payload;
    faults.clear();
    checkAgainstSchema (tick, schema, "tick", faults);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    EXPECT_EQ (juce::JSON::toString (tick["key"]["pending"], true), R"({"root": 9, "minor": true, "bar": 17})");

    // the check itself: a field the schema does not know, or one of the wrong type, is a fault
    auto* spoilt = tick.getDynamicObject();
    // Two faults are expected: "extra" breaks the key list, and "playing" as an int fails its
    // schema type.
    spoilt->setProperty ("extra", 1);
    spoilt->setProperty ("playing", 1);
    faults.clear();
    checkAgainstSchema (tick, schema, "tick", faults);
    EXPECT_EQ (faults.size(), 2) << faults.joinIntoString ("\n");
}

TEST (EventStream, HiddenBrowserSendsNothingButNativeAnswersStillArrive)
{
    HeadlessEditor h;
    h.reveal();
    // A hidden browser suppresses the event stream, but native calls still get their answers.
    h.editor->browser.setVisible (false); // as when the host hides the view
    h.editor->timerCallback();
    EXPECT_TRUE (h.log.ids().empty());
    EXPECT_TRUE ((bool) h.call ("loadPreset", "[1]")["ok"]);
}
