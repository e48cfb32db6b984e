// The built Tavrin.lv2: read by Debian's LV2 tools and rendered headless by a small host built on
// lilv (the library behind jalv and the other LV2 hosts), with no JUCE on the host side.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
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
};
} // namespace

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
    EXPECT_TRUE (info.out.contains ("Has latency:       yes")) << info.out;
    EXPECT_TRUE (info.out.contains ("ui#X11UI")) << info.out;
    EXPECT_TRUE (info.out.contains ("Saturday Night Special")) << info.out;
    EXPECT_TRUE (info.out.contains ("Daylight")) << info.out;
}

// Loaded and run by lilv at 48 kHz in 512-sample blocks on a sung vowel: the output is finite, it
// sings at the level of its input, and the latency port reports the limiter's 48 samples.
TEST (Lv2, RendersHeadlessThroughLilv)
{
    setenv ("LV2_PATH", lv2Path().toRawUTF8(), 1);
    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    auto* plugins = lilv_world_get_all_plugins (world);
    auto* uriNode = lilv_new_uri (world, uri);
    auto const* plugin = lilv_plugins_get_by_uri (plugins, uriNode);
    ASSERT_NE (plugin, nullptr) << "lilv does not find " << uri << " in " << lv2Path();

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    UridMap urids;
    int32_t maxBlock = block, minBlock = 1;
    float sampleRate = (float) rate;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_PARAMETERS__sampleRate), sizeof (float), urids (LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature const* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, rate, features);
    ASSERT_NE (instance, nullptr);

    auto* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    auto* latencyDesignation = lilv_new_uri (world, LV2_CORE__latency);

    auto const ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (ports), controls (ports, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::vector<uint8_t>> atoms;
    int latencyPort = -1;
    auto const sequenceType = urids (LV2_ATOM__Sequence), chunkType = urids (LV2_ATOM__Chunk);
    audioIn.reserve (ports);
    audioOut.reserve (ports);
    atoms.reserve (ports);
    for (uint32_t i = 0; i < ports; ++i)
    {
        auto const* port = lilv_plugin_get_port_by_index (plugin, i);
        auto const isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) block, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back (8192, 0);
            lilv_instance_connect_port (instance, i, atoms.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
            if (! isInput && lilv_port_has_property (plugin, port, latencyDesignation))
                latencyPort = (int) i;
            if (! isInput && latencyPort < 0)
                if (auto* d = lilv_port_get (plugin, port, lilv_new_uri (world, LV2_CORE__designation)))
                    latencyPort = lilv_node_equals (d, latencyDesignation) ? (int) i : latencyPort;
        }
        else
            FAIL() << "port " << i << " is of a kind this host does not know";
    }
    ASSERT_FALSE (audioIn.empty());
    ASSERT_GE (audioOut.size(), 1u);

    lilv_instance_activate (instance);
    double phase = 0.0, inSquares = 0.0, outSquares = 0.0;
    bool finite = true;
    for (int b = 0; b < 200; ++b)
    {
        // Empty event input, output atoms as empty chunks of their capacity, each block.
        size_t atomIndex = 0;
        for (uint32_t i = 0; i < ports; ++i)
        {
            auto const* port = lilv_plugin_get_port_by_index (plugin, i);
            if (! lilv_port_is_a (plugin, port, atomClass))
                continue;
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[atomIndex++].data());
            if (lilv_port_is_a (plugin, port, inputClass))
            {
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atom);
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->atom.type = sequenceType;
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
            else
            {
                atom->size = 8192 - sizeof (LV2_Atom);
                atom->type = chunkType;
            }
        }
        for (int i = 0; i < block; ++i)
        {
            auto const t = (b * block + i) / rate;
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 * (1.0 + 0.006 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t)) / rate;
            double v = 0.0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin (h * phase) / h;
            for (auto& in : audioIn)
                in[(size_t) i] = (float) (0.15 * v);
        }
        lilv_instance_run (instance, (uint32_t) block);
        for (auto const& out : audioOut)
            for (int i = 0; i < block; ++i)
            {
                finite = finite && std::isfinite (out[(size_t) i]);
                if (b >= 100)
                    outSquares += (double) out[(size_t) i] * out[(size_t) i];
            }
        if (b >= 100)
            for (int i = 0; i < block; ++i)
                inSquares += (double) audioIn[0][(size_t) i] * audioIn[0][(size_t) i];
    }
    lilv_instance_deactivate (instance);

    EXPECT_TRUE (finite);
    auto const inRms = std::sqrt (inSquares / (100.0 * block));
    auto const outRms = std::sqrt (outSquares / (100.0 * block * (double) audioOut.size()));
    EXPECT_GT (outRms, 0.3 * inRms) << "in " << inRms << ", out " << outRms;
    ASSERT_GE (latencyPort, 0) << "no latency output port";
    EXPECT_EQ (controls[(size_t) latencyPort], 48.0f);

    lilv_instance_free (instance);
    for (auto* n : { uriNode, audioClass, controlClass, atomClass, inputClass, latencyDesignation })
        lilv_node_free (n);
    lilv_world_free (world);
}
