// The LV2 editor as a host opens it: the bundle's binary instantiated through its own descriptors,
// its editor plugged into an X window of this process (Xvfb) and driven by idle calls. A change made
// inside the plug-in reaches the host's control ports through the editor's write function.
#include "EditorTestSupport.h"
#include "processor/Lv2Controls.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <map>
#include <string>

using namespace tvr::test;

namespace
{
constexpr char const* uri = "https://orlomar.com/plugins/tavrin";

struct Urids
{
    std::vector<std::string> uris;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, char const* u) -> LV2_URID
    {
        auto& self = *static_cast<Urids*> (h);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == u)
                return (LV2_URID) (i + 1);
        self.uris.emplace_back (u);
        return (LV2_URID) self.uris.size();
    } };
    LV2_URID operator() (char const* u) { return map.map (map.handle, u); }
};

// What a host restoring a programme-only preset hands the plug-in: the programme number alone.
struct ProgrammeOnly
{
    Urids* urids;
    int32_t programme;
};

void const* retrieveProgramme (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& p = *static_cast<ProgrammeOnly*> (h);
    if (key != (*p.urids) ((juce::String (uri) + ":Program").toRawUTF8()))
        return nullptr;
    *size = sizeof (int32_t);
    *type = (*p.urids) (LV2_ATOM__Int);
    *flags = LV2_STATE_IS_POD;
    return &p.programme;
}
} // namespace

TEST (Lv2Editor, ChangesInsideThePlugInReachTheHostsPorts)
{
    ASSERT_TRUE (xDisplayName().isNotEmpty());
    auto const bundle = juce::File (TAVRIN_LV2_BUNDLE);
    // RTLD_LOCAL keeps the plug-in's symbols out of the process's global namespace, as a host
    // loading several plug-ins would.
    auto* library = dlopen (bundle.getChildFile ("libTavrin.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    // Index 0 asks each entry point for its first plug-in and first UI; the bundle is expected to
    // export exactly this pair.
    auto const* dsp = reinterpret_cast<LV2_Descriptor const* (*) (uint32_t)> (dlsym (library, "lv2_descriptor")) (0);
    auto const* ui = reinterpret_cast<LV2UI_Descriptor const* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor")) (0);
    ASSERT_NE (dsp, nullptr);
    ASSERT_NE (ui, nullptr);

    // The DSP and the UI share this one map, so a URI such as the programme key maps to the same
    // id on both sides.
    Urids urids;
    int32_t maxBlock = 512, minBlock = 1;
    float rate = 48000.0f;
    // The options array ends with an all-zero entry, which is how the options feature marks its
    // end; block sizes and rate are offered as instance options.
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_PARAMETERS__sampleRate), sizeof (float), urids (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    LV2_Feature mapFeature { LV2_URID__map, &urids.map }, optionsFeature { LV2_OPTIONS__options, options },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Feature lists are null-terminated; the bounded-block feature carries no data and only
    // declares that block sizes stay within the options above.
    LV2_Feature const* dspFeatures[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    auto const bundlePath = bundle.getFullPathName() + "/";
    auto* plugin = dsp->instantiate (dsp, 48000.0, bundlePath.toRawUTF8(), dspFeatures);
    ASSERT_NE (plugin, nullptr);

    juce::Component window;
    window.setSize (980, 642);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    // The last value the editor wrote to each port, keyed by port index; the write callback
    // reaches it through the controller pointer given to instantiate.
    std::map<uint32_t, float> written;
    auto const write = [] (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, void const* buffer)
    {
        // Only plain float control writes are recorded: format 0 with four bytes. Writes in any
        // other format are ignored here.
        if (format == 0 && size == sizeof (float))
            (*static_cast<std::map<uint32_t, float>*> (c))[port] = *static_cast<float const*> (buffer);
    };
    // The editor embeds itself in this component's X window through the parent feature, and
    // instance access hands it the DSP instance directly rather than through ports.
    LV2_Feature parentFeature { LV2_UI__parent, window.getPeer()->getNativeHandle() };
    LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin };
    LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    LV2_Feature const* uiFeatures[] = { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, &optionsFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    auto* editor = ui->instantiate (ui, uri, bundlePath.toRawUTF8(), write, &written, &widget, uiFeatures);
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (widget, nullptr);
    // The UI is driven only by idle calls from this thread, as a host without its own UI loop
    // would drive it.
    auto const* idle = static_cast<LV2UI_Idle_Interface const*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);
    // The predicate never returns true, so pumpUntil runs for the whole time, calling idle on each
    // pass.
    auto const idleFor = [&] (int ms)
    {
        pumpUntil ([&] { idle->idle (editor); return false; }, ms);
    };

    // The host tells the editor what its ports hold: the defaults it started them at.
    TavrinProcessor layout;
    layout.enableAllBuses(); // as JUCE's LV2 wrapper does: the band's ports come before the controls
    auto const params = tvr::lv2::controlParameters (layout);
    // Control ports begin at firstControlPort and follow controlParameters' order, so port first +
    // i carries params[i].
    auto const first = tvr::lv2::firstControlPort (layout);
    for (size_t i = 0; i < params.size(); ++i)
    {
        // Ports carry plain values, so each normalised default is converted; for example a 0..1
        // default of 0.5 on a range of -12..12 becomes 0.
        auto const value = params[i]->convertFrom0to1 (params[i]->getDefaultValue());
        ui->port_event (editor, first + (uint32_t) i, sizeof (float), 0, &value);
    }
    idleFor (500);
    // If the editor echoed back values the host had just sent, written would not be empty.
    EXPECT_TRUE (written.empty()) << written.size() << " ports written while host and plug-in agree";

    // A show loaded inside the plug-in (a programme-only restore, no port values): the editor
    // writes the show's values to the host's ports.
    ProgrammeOnly programme { &urids, 15 };
    auto const* state = static_cast<LV2_State_Interface const*> (dsp->extension_data (LV2_STATE__interface));
    ASSERT_NE (state, nullptr);
    // Restore receives no features and a handle that answers only the programme key, so the
    // plug-in has to rebuild the show from programme 15 alone.
    EXPECT_EQ (state->restore (plugin, retrieveProgramme, &programme, 0, nullptr), LV2_STATE_SUCCESS);
    idleFor (500);
    // A separate processor loaded with the same programme supplies the plain values the editor is
    // expected to write.
    TavrinProcessor reference;
    reference.loadPreset (15);
    int changed = 0;
    for (size_t i = 0; i < params.size(); ++i)
    {
        auto const expected = reference.parameters().getRawParameterValue (params[i]->paramID)->load();
        auto const defaultValue = params[i]->convertFrom0to1 (params[i]->getDefaultValue());
        auto const port = first + (uint32_t) i;
        // Only parameters that the show moves away from their default must be written, and the
        // others must not be, so the editor writes differences only.
        if (expected != defaultValue)
        {
            ++changed;
            ASSERT_EQ (written.count (port), 1u) << params[i]->paramID << " not written";
            EXPECT_FLOAT_EQ (written[port], expected) << params[i]->paramID;
        }
        else
        {
            EXPECT_EQ (written.count (port), 0u) << params[i]->paramID << " written though unchanged";
        }
    }
    // Guards against a programme so close to the defaults that the comparison would prove little.
    EXPECT_GT (changed, 10);

    // The UI is cleaned up before the DSP instance it was given through instance access.
    ui->cleanup (editor);
    dsp->cleanup (plugin);
}
