// The built Tavrin.lv2: read by Debian's LV2 tools and rendered headless by a small host built on
// lilv (the library behind jalv and the other LV2 hosts), with no JUCE on the host side.
#include "processor/Lv2Controls.h"
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr char const* uri = "https://orlomar.com/plugins/tavrin";

juce::File bundle()
{
    return juce::File (TAVRIN_LV2_BUNDLE);
}

// The bundle's folder first, then the system's LV2 bundles (the LV2 standard's own bundles the tools check against).
juce::String lv2Path()
{
    return bundle().getParentDirectory().getFullPathName() + ":/usr/lib/lv2";
}

struct ToolRun
{
    int code = -1;
    juce::String out;
};

ToolRun runTool (juce::StringArray args)
{
    setenv ("LV2_PATH", lv2Path().toRawUTF8(), 1);
    juce::ChildProcess child;
    ToolRun r;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    r.code = (int) child.getExitCode();
    return r;
}

// The URID map a host hands the plug-in: every URI gets the next number.
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map map { this, &UridMap::mapUri };

    static LV2_URID mapUri (LV2_URID_Map_Handle h, char const* u)
    {
        auto& self = *static_cast<UridMap*> (h);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == u)
                return (LV2_URID) (i + 1);
        self.uris.emplace_back (u);
        return (LV2_URID) self.uris.size();
    }
    LV2_URID operator() (char const* u) { return mapUri (this, u); }

    LV2_URID_Unmap unmap { this, &UridMap::unmapUri };
    static char const* unmapUri (LV2_URID_Unmap_Handle h, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (h);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }
};
} // namespace

// Debian's validator finds nothing wrong with any of the bundle's Turtle.
TEST (Lv2, ValidatorFindsNoErrors)
{
    juce::StringArray args { "lv2_validate" };
    for (auto const& f : bundle().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        args.add (f.getFullPathName());
    ASSERT_GE (args.size(), 4);
    auto const r = runTool (args);
    EXPECT_TRUE (r.out.contains ("Found 0 errors")) << r.out.fromLastOccurrenceOf ("Skipping file", true, false).substring (0, 3000);
    EXPECT_FALSE (r.out.contains ("error:")) << r.out.fromFirstOccurrenceOf ("error:", true, false).substring (0, 3000);
}

// lv2ls lists the plug-in and lv2info reads its description: name, latency port, the X11 editor,
// the 55 programmes as presets.
TEST (Lv2, DebianToolsReadTheBundle)
{
    auto const ls = runTool ({ "lv2ls" });
    ASSERT_EQ (ls.code, 0) << ls.out;
    EXPECT_TRUE (ls.out.contains (uri)) << ls.out;

    auto const info = runTool ({ "lv2info", uri });
    ASSERT_EQ (info.code, 0) << info.out;
    EXPECT_TRUE (info.out.contains ("Name:              Tavrin")) << info.out;
    EXPECT_TRUE (info.out.contains ("Author:            Orlomar")) << info.out;
    EXPECT_TRUE (info.out.contains ("Author Email:      mailto:support@orlomar.com")) << info.out;
    EXPECT_TRUE (info.out.contains ("Author Homepage:   https://orlomar.com")) << info.out;
    EXPECT_TRUE (info.out.contains ("Has latency:       yes")) << info.out;
    EXPECT_TRUE (info.out.contains ("ui#X11UI")) << info.out;
    EXPECT_TRUE (info.out.contains ("Saturday Night Special")) << info.out;
    EXPECT_TRUE (info.out.contains ("Daylight")) << info.out;
}


namespace
{
// A small LV2 host on lilv, as jalv and Ardour are built: it owns the control ports (starting them
// at lv2:default, as those hosts do), runs the plug-in in blocks of a sung vowel, loads presets
// and saves and restores sessions with lilv's state functions.
struct LilvHost
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    LilvWorld* world = nullptr;
    LilvPlugin const* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    int32_t maxBlock = block, minBlock = 1;
    float sampleRate = (float) rate;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<LV2_Feature const*> features;

    uint32_t ports = 0;
    std::vector<float> controls, defaults;
    std::vector<bool> isControlInput, isAtomInput, isAtomOutput;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::vector<uint8_t>> atoms;
    std::map<std::string, uint32_t> bySymbol;
    double phase = 0.0;
    int blocksRun = 0;

    LilvHost()
    {
        setenv ("LV2_PATH", lv2Path().toRawUTF8(), 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* uriNode = lilv_new_uri (world, uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
            return;

        options = { { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, urids (LV2_PARAMETERS__sampleRate), sizeof (float), urids (LV2_ATOM__Float), &sampleRate },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        optionsFeature.data = options.data();
        features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        if (instance == nullptr)
            return;

        ports = lilv_plugin_get_num_ports (plugin);
        controls.assign (ports, 0.0f);
        defaults.assign (ports, 0.0f);
        isControlInput.assign (ports, false);
        isAtomInput.assign (ports, false);
        isAtomOutput.assign (ports, false);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        auto* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        audioIn.reserve (ports);
        audioOut.reserve (ports);
        atoms.reserve (ports);
        for (uint32_t i = 0; i < ports; ++i)
        {
            auto const* port = lilv_plugin_get_port_by_index (plugin, i);
            bySymbol[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
            auto const input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& buffers = input ? audioIn : audioOut;
                buffers.emplace_back ((size_t) block, 0.0f);
                lilv_instance_connect_port (instance, i, buffers.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atoms.emplace_back (16384, 0);
                (input ? isAtomInput : isAtomOutput)[i] = true;
                lilv_instance_connect_port (instance, i, atoms.back().data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                isControlInput[i] = input;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        for (auto* n : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (n);
        lilv_instance_activate (instance);
    }

    ~LilvHost()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    bool ready() const { return instance != nullptr; }
    bool has (std::string const& symbol) const { return bySymbol.count (symbol) > 0; }
    float& port (std::string const& symbol) { return controls[bySymbol.at (symbol)]; }

    // One block of the sung vowel; returns whether the output stayed finite.
    bool run()
    {
        size_t a = 0;
        for (uint32_t i = 0; i < ports; ++i)
        {
            if (! isAtomInput[i] && ! isAtomOutput[i])
                continue;
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[a++].data());
            if (isAtomInput[i])
            {
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atom);
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->atom.type = urids (LV2_ATOM__Sequence);
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
            else
            {
                atom->size = 16384 - sizeof (LV2_Atom);
                atom->type = urids (LV2_ATOM__Chunk);
            }
        }
        for (int i = 0; i < block; ++i)
        {
            auto const t = (blocksRun * block + i) / rate;
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 * (1.0 + 0.006 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t)) / rate;
            double v = 0.0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin (h * phase) / h;
            for (auto& in : audioIn)
                in[(size_t) i] = (float) (0.15 * v);
        }
        lilv_instance_run (instance, (uint32_t) block);
        ++blocksRun;
        for (auto const& out : audioOut)
            for (auto s : out)
                if (! std::isfinite (s))
                    return false;
        return true;
    }

    // lilv's port-value callbacks: the host's own control buffers.
    static void const* getPort (char const* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& h = *static_cast<LilvHost*> (self);
        *size = sizeof (float);
        *type = h.urids (LV2_ATOM__Float);
        return &h.port (symbol);
    }
    static void setPort (char const* symbol, void* self, void const* value, uint32_t size, uint32_t type)
    {
        auto& h = *static_cast<LilvHost*> (self);
        if (h.has (symbol) && size == sizeof (float) && type == h.urids (LV2_ATOM__Float))
            h.port (symbol) = *static_cast<float const*> (value);
    }

    // A session as jalv and Ardour save one: the ports' values and the plug-in's own state.
    LilvState* save() { return lilv_state_new_from_instance (plugin, instance, &urids.map, nullptr, nullptr, nullptr, nullptr, getPort, this, 0, nullptr); }
    void restore (LilvState const* state) { lilv_state_restore (state, instance, setPort, this, 0, nullptr); }

    void loadPreset (juce::String const& label)
    {
        auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        auto* labelPredicate = lilv_new_uri (world, LILV_NS_RDFS "label");
        auto* presets = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, presets)
        {
            auto const* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world, preset);
            auto* labels = lilv_world_find_nodes (world, preset, labelPredicate, nullptr);
            auto const matches = labels != nullptr && lilv_nodes_size (labels) > 0
                                 && label == lilv_node_as_string (lilv_nodes_get_first (labels));
            lilv_nodes_free (labels);
            if (matches)
            {
                auto* state = lilv_state_new_from_world (world, &urids.map, preset);
                EXPECT_NE (state, nullptr) << label;
                if (state != nullptr)
                    restore (state);
                lilv_state_free (state);
            }
        }
        lilv_nodes_free (presets);
        lilv_node_free (labelPredicate);
        lilv_node_free (presetClass);
    }

    // The plug-in's own state, as its state interface hands it to a host, read back as XML.
    std::unique_ptr<juce::XmlElement> pluginState()
    {
        auto const* iface = static_cast<LV2_State_Interface const*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            return nullptr;
        struct Store { LilvHost* host; juce::String text; } store { this, {} };
        iface->save (lilv_instance_get_handle (instance), [] (LV2_State_Handle h, uint32_t, void const* value, size_t size, uint32_t type, uint32_t)
        {
            auto& s = *static_cast<Store*> (h);
            if (type == s.host->urids (LV2_ATOM__String))
                s.text = juce::String::fromUTF8 (static_cast<char const*> (value), (int) size - 1);
            return LV2_STATE_SUCCESS;
        }, &store, 0, nullptr);
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (store.text);
        return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    }
};

// Parameter values in the plug-in's own state, by identifier, in each parameter's own range.
std::map<juce::String, float> valuesIn (juce::XmlElement const& state)
{
    std::map<juce::String, float> out;
    for (auto* p : state.getChildWithTagNameIterator ("PARAM"))
        out[p->getStringAttribute ("id")] = (float) p->getDoubleAttribute ("value");
    return out;
}

// Every control port holds what the plug-in holds for its parameter.
void expectPortsMatchThePlugIn (LilvHost& host, char const* when)
{
    auto const state = host.pluginState();
    ASSERT_NE (state, nullptr) << when;
    auto const values = valuesIn (*state);
    TavrinProcessor layout;
    for (auto* p : tvr::lv2::controlParameters (layout))
    {
        auto const ident = p->paramID.toStdString();
        ASSERT_TRUE (host.has (ident)) << when << ": no port " << ident;
        ASSERT_EQ (values.count (p->paramID), 1u) << when << ": " << ident;
        EXPECT_NEAR (host.port (ident), values.at (p->paramID), 1e-4) << when << ": " << ident;
    }
}
} // namespace

// Loaded and run by lilv at 48 kHz in 512-sample blocks on a sung vowel: the output is finite, it
// sings at the level of its input, and the latency port reports the limiter's 48 samples.
TEST (Lv2, RendersHeadlessThroughLilv)
{
    LilvHost host;
    ASSERT_TRUE (host.ready()) << "lilv does not find or instantiate " << uri << " in " << lv2Path();
    ASSERT_FALSE (host.audioIn.empty());
    ASSERT_GE (host.audioOut.size(), 1u);

    bool finite = true;
    double inSquares = 0.0, outSquares = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        finite = host.run() && finite;
        if (b < 100)
            continue;
        for (auto const& out : host.audioOut)
            for (auto s : out)
                outSquares += (double) s * s;
        for (auto s : host.audioIn[0])
            inSquares += (double) s * s;
    }
    EXPECT_TRUE (finite);
    auto const inRms = std::sqrt (inSquares / (100.0 * LilvHost::block));
    auto const outRms = std::sqrt (outSquares / (100.0 * LilvHost::block * (double) host.audioOut.size()));
    EXPECT_GT (outRms, 0.3 * inRms) << "in " << inRms << ", out " << outRms;
    ASSERT_TRUE (host.has ("latency")) << "no latency output port";
    EXPECT_EQ (host.port ("latency"), 48.0f);
}

// Every parameter but bypass (the host's enabled port) is a control port a host reads: its symbol
// is the parameter's identifier, its range and default are the parameter's, and the value a host
// starts it at is what the plug-in holds.
TEST (Lv2, EveryParameterIsAControlPortWithItsDefault)
{
    LilvHost host;
    ASSERT_TRUE (host.ready());
    TavrinProcessor layout;
    layout.enableAllBuses(); // as JUCE's LV2 wrapper does: the band's ports come before the controls
    auto const params = tvr::lv2::controlParameters (layout);
    ASSERT_EQ (params.size(), (size_t) tvr::numParameters - 1);
    std::vector<float> lo (host.ports), hi (host.ports);
    lilv_plugin_get_port_ranges_float (host.plugin, lo.data(), hi.data(), nullptr);
    auto index = tvr::lv2::firstControlPort (layout);
    for (auto* p : params)
    {
        SCOPED_TRACE (p->paramID);
        ASSERT_TRUE (host.has (p->paramID.toStdString()));
        auto const i = host.bySymbol.at (p->paramID.toStdString());
        EXPECT_EQ (i, index++);
        EXPECT_TRUE (host.isControlInput[i]);
        EXPECT_FLOAT_EQ (host.defaults[i], p->convertFrom0to1 (p->getDefaultValue()));
        EXPECT_FLOAT_EQ (lo[i], p->getNormalisableRange().start);
        EXPECT_FLOAT_EQ (hi[i], p->getNormalisableRange().end);
    }
    EXPECT_FALSE (host.has ("bypass"));
    ASSERT_TRUE (host.run());
    expectPortsMatchThePlugIn (host, "at insertion");
}

// A factory show chosen as a preset sets the host's ports to the show's values and loads the show
// in the plug-in; a port the host then moves reaches the plug-in with the next block.
TEST (Lv2, PresetsAndPortChangesReachBothSides)
{
    LilvHost host;
    ASSERT_TRUE (host.ready());
    ASSERT_TRUE (host.run());
    host.loadPreset ("Sunday Choir");
    ASSERT_TRUE (host.run());

    TavrinProcessor reference;
    for (auto const& [ident, value] : reference.presetValues (8))
        if (host.has (ident.toStdString()))
        {
            auto* p = reference.parameters().getParameter (ident);
            EXPECT_FLOAT_EQ (host.port (ident.toStdString()), p->convertFrom0to1 (p->convertTo0to1 (value))) << ident;
        }
    auto const state = host.pluginState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("preset"), 8);
    expectPortsMatchThePlugIn (host, "after the preset");

    host.port ("mix") = 0.8f;
    host.port ("v2_on") = 0.0f;
    host.port ("engine") = 5.0f;
    host.port ("v1_semi") = -7.0f;
    ASSERT_TRUE (host.run());
    expectPortsMatchThePlugIn (host, "after the host moved four ports");
    EXPECT_NEAR (valuesIn (*host.pluginState())["mix"], 0.8f, 1e-6);
}

// A session saved after a preset and an edit (Mix at 0.8) as Turtle text, reopened in a fresh
// host and instance: the host's ports and the plug-in come back with the same values.
TEST (Lv2, AReopenedSessionHasTheSavedValues)
{
    LilvHost first;
    ASSERT_TRUE (first.ready());
    ASSERT_TRUE (first.run());
    first.loadPreset ("Sunday Choir");
    ASSERT_TRUE (first.run());
    first.port ("mix") = 0.8f;
    ASSERT_TRUE (first.run());
    auto* saved = first.save();
    ASSERT_NE (saved, nullptr);
    auto* text = lilv_state_to_string (first.world, &first.urids.map, &first.urids.unmap, saved, "urn:tavrin:session", nullptr);
    lilv_state_free (saved);
    ASSERT_NE (text, nullptr);

    LilvHost second;
    ASSERT_TRUE (second.ready());
    auto* session = lilv_state_new_from_string (second.world, &second.urids.map, text);
    lilv_free (text);
    ASSERT_NE (session, nullptr);
    second.restore (session);
    lilv_state_free (session);
    ASSERT_TRUE (second.run());
    EXPECT_FLOAT_EQ (second.port ("mix"), 0.8f);
    TavrinProcessor layout;
    for (auto* p : tvr::lv2::controlParameters (layout))
    {
        auto const i = second.bySymbol.at (p->paramID.toStdString());
        EXPECT_FLOAT_EQ (second.controls[i], first.controls[i]) << p->paramID;
    }
    auto const state = second.pluginState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("preset"), 8);
    expectPortsMatchThePlugIn (second, "after reopening");
}

// The editor's side: what the page changes is written to the host's ports (through the UI's write
// function), once, and what the host changed itself is not written back.
TEST (Lv2, TheEditorWritesWhatThePageChangesToTheHostsPorts)
{
    TavrinProcessor p;
    tvr::lv2::PortEcho echo (p);
    std::map<uint32_t, float> writes;
    auto const write = [&writes] (uint32_t port, float value) { writes[port] = value; };
    auto const first = tvr::lv2::firstControlPort (p);
    auto const params = tvr::lv2::controlParameters (p);
    auto const portOf = [&] (juce::String const& ident)
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i]->paramID == ident)
                return first + (uint32_t) i;
        return 0u;
    };

    // The host reports its ports as the editor opens; where they agree, nothing is written.
    for (size_t i = 0; i < params.size(); ++i)
        echo.hostReports (first + (uint32_t) i, params[i]->convertFrom0to1 (params[i]->getValue()));
    echo.hostReports (portOf ("tone"), 0.123f); // one the host holds differently
    echo.idle (write);
    EXPECT_EQ (writes.size(), 1u);
    EXPECT_FLOAT_EQ (writes[portOf ("tone")], p.parameters().getRawParameterValue ("tone")->load());

    // The page moves Mix and loads a show: each changed parameter is written once.
    writes.clear();
    p.parameters().getParameter ("mix")->setValueNotifyingHost (0.25f);
    echo.idle (write);
    echo.idle (write);
    EXPECT_EQ (writes.size(), 1u);
    EXPECT_FLOAT_EQ (writes[portOf ("mix")], 0.25f);
    writes.clear();
    p.loadPreset (15);
    echo.idle (write);
    for (auto const& [ident, value] : p.presetValues (15))
    {
        auto const port = portOf (ident);
        if (port != 0 && writes.count (port) > 0)
        {
            EXPECT_FLOAT_EQ (writes[port], p.parameters().getRawParameterValue (ident)->load()) << ident;
        }
    }
    EXPECT_FALSE (writes.empty());

    // The host moves Air itself and the plug-in follows: nothing goes back.
    writes.clear();
    echo.hostReports (portOf ("air"), 0.9f);
    echo.idle (write);
    p.parameters().getParameter ("air")->setValueNotifyingHost (0.9f);
    echo.idle (write);
    for (auto const& [port, value] : writes)
        ADD_FAILURE() << params[port - first]->paramID << " written back as " << value;
}
