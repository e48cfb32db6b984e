// The LV2 bundle's entry points, built into the LV2 binary only. JUCE's own lv2_descriptor and
// lv2ui_descriptor are renamed at compile time (cmake/Plugin.cmake) and wrapped here: the plug-in
// gains a control port per parameter (Lv2Controls.h), its editor writes what changes back to those
// ports, and the bundle's Turtle comes from Lv2Turtle.h. Everything else is JUCE's, called through.
#undef lv2_descriptor
#undef lv2ui_descriptor

#include "Lv2Controls.h"
#include "Lv2Turtle.h"
#include "TavrinProcessor.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
#include <vector>

// JUCE's own entry points under their build-time names; every call below that is not Tavrin's own
// goes through them.
extern "C" const LV2_Descriptor* tavrin_juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* tavrin_juce_lv2ui_descriptor (uint32_t index);

namespace tvr
{
// Read and cleared around JUCE's instantiate to find the processor that call made.
extern thread_local TavrinProcessor* createdOnThisThread; // PluginEntry.cpp
}

namespace
{
// The bundle has one plug-in and one UI, so index 0 is the only one asked for.
LV2_Descriptor const& juceDsp() { return *tavrin_juce_lv2_descriptor (0); }
LV2UI_Descriptor const& juceUi() { return *tavrin_juce_lv2ui_descriptor (0); }

// What JUCE's bundle generator (juce_lv2_helper) asks the binary for.
constexpr char const* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
struct TurtleRecall
{
    // Given the binary's path; writeTurtle returns 0 when the Turtle was written and 1 otherwise.
    int (*doRecall) (char const* libraryPath);
};

// The handle the host sees; juce is JUCE's handle, which is passed on to every JUCE call.
struct Instance
{
    LV2_Handle juce = nullptr;
    TavrinProcessor* processor = nullptr; // JUCE's, kept by its instance
    // Null when no processor was found; then every port and block goes to JUCE unchanged.
    std::unique_ptr<tvr::lv2::PortInputs> controls;
};

Instance& instanceOf (LV2_Handle h) { return *static_cast<Instance*> (h); }

LV2_Handle instantiate (LV2_Descriptor const*, double rate, char const* bundle, LV2_Feature const* const* features)
{
    // Cleared first so a pointer left over from an earlier instance on this thread is not taken
    // for this one.
    tvr::createdOnThisThread = nullptr;
    auto* handle = juceDsp().instantiate (&juceDsp(), rate, bundle, features);
    auto* processor = std::exchange (tvr::createdOnThisThread, nullptr);
    if (handle == nullptr)
        return nullptr;
    // The LV2 UI reaches this Instance through instance access, which is why it keeps the
    // processor pointer.
    auto* inst = new Instance { handle, processor, nullptr };
    if (processor != nullptr)
        inst->controls = std::make_unique<tvr::lv2::PortInputs> (*processor);
    return inst;
}

void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    auto& inst = instanceOf (h);
    // Control ports are connected to PortInputs only and never reach JUCE; connect returns false
    // for every other port, and those go to JUCE.
    if (inst.controls == nullptr || ! inst.controls->connect (port, static_cast<float const*> (data)))
        juceDsp().connect_port (inst.juce, port, data);
}

void activate (LV2_Handle h) { juceDsp().activate (instanceOf (h).juce); }
void deactivate (LV2_Handle h) { juceDsp().deactivate (instanceOf (h).juce); }

void run (LV2_Handle h, uint32_t frames)
{
    auto& inst = instanceOf (h);
    if (inst.controls != nullptr)
        inst.controls->apply();
    juceDsp().run (inst.juce, frames);
}

void cleanup (LV2_Handle h)
{
    auto* inst = &instanceOf (h);
    // JUCE's cleanup runs while the Instance still exists; it is deleted only afterwards.
    juceDsp().cleanup (inst->juce);
    delete inst;
}

LV2_State_Interface const& juceState()
{
    return *static_cast<LV2_State_Interface const*> (juceDsp().extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle s, uint32_t flags, LV2_Feature const* const* f)
{
    // The host's store callback is passed straight to JUCE's save, only with JUCE's handle in
    // place of ours.
    return juceState().save (instanceOf (h).juce, store, s, flags, f);
}

LV2_State_Status restoreState (LV2_Handle h, LV2_State_Retrieve_Function get, LV2_State_Handle s, uint32_t flags, LV2_Feature const* const* f)
{
    auto& inst = instanceOf (h);
    auto const status = juceState().restore (inst.juce, get, s, flags, f);
    // Flagged whatever status the restore returned, so the next run adopts the ports instead of
    // overwriting the restored state.
    if (inst.controls != nullptr)
        inst.controls->stateRestored();
    return status;
}

// The bundle's Turtle, written beside the binary when the build runs juce_lv2_helper on it.
int writeTurtle (char const* libraryPath)
{
    // Keeps JUCE initialised while a processor is made and described outside any host instance,
    // and shuts it down on return.
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
    processor->enableAllBuses(); // as JUCE's wrapper prepares every instance
    auto* tavrin = dynamic_cast<TavrinProcessor*> (processor.get());
    auto const path = juce::String (juce::CharPointer_UTF8 (libraryPath));
    // A relative library path is resolved from the working directory; the Turtle goes into the
    // binary's folder.
    auto const binary = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (tavrin == nullptr)
        return 1;
    // The binary's file name is URL-escaped before it goes into the Turtle.
    auto const text = tvr::lv2::describeBundle (*tavrin, JucePlugin_LV2URI, juce::URL::addEscapeChars (binary.getFileName(), false));
    return tvr::lv2::writeBundle (text, binary.getParentDirectory()) ? 0 : 1;
}

void const* dspExtension (char const* uri)
{
    // Our state interface replaces JUCE's so restores reach PortInputs; the recall entry lets the
    // bundle generator get this Turtle instead of JUCE's.
    static LV2_State_Interface const state { saveState, restoreState };
    static TurtleRecall const recall { writeTurtle };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    if (std::strcmp (uri, turtleRecallUri) == 0)
        return &recall;
    return juceDsp().extension_data (uri);
}

//==============================================================================
struct Ui
{
    LV2UI_Handle juce = nullptr;
    // The host's write function and controller are kept for PortEcho's writes.
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::unique_ptr<tvr::lv2::PortEcho> echo;
};

Ui& uiOf (LV2UI_Handle h) { return *static_cast<Ui*> (h); }

LV2UI_Handle instantiateUi (LV2UI_Descriptor const*, char const* pluginUri, char const* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, LV2_Feature const* const* features)
{
    // JUCE's editor reaches its processor through instance access: it gets JUCE's instance, not ours.
    Instance* inst = nullptr;
    // The host's feature array is const, so a copy is changed instead: JUCE's editor must find
    // JUCE's handle under instance access, not our Instance.
    std::vector<LV2_Feature> copies;
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        copies.push_back (**f);
    for (auto& f : copies)
        if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0 && f.data != nullptr)
        {
            // The instance-access data is the Instance that our instantiate returned to the host.
            inst = static_cast<Instance*> (f.data);
            f.data = inst->juce;
        }
    std::vector<LV2_Feature const*> list;
    for (auto& f : copies)
        list.push_back (&f);
    // LV2 feature lists end with a null entry; copies and list live until JUCE's instantiate
    // returns.
    list.push_back (nullptr);

    auto* handle = juceUi().instantiate (&juceUi(), pluginUri, bundle, write, controller, widget, list.data());
    if (handle == nullptr)
        return nullptr;
    auto* ui = new Ui { handle, write, controller, nullptr };
    // Without a known processor there is no echo, and port events and idle calls only go to JUCE.
    if (inst != nullptr && inst->processor != nullptr)
        ui->echo = std::make_unique<tvr::lv2::PortEcho> (*inst->processor);
    return ui;
}

void cleanupUi (LV2UI_Handle h)
{
    auto* ui = &uiOf (h);
    juceUi().cleanup (ui->juce);
    delete ui;
}

void portEvent (LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, void const* buffer)
{
    auto& ui = uiOf (h);
    // Format 0 is a plain float control value; JUCE still receives every event, whatever its
    // format.
    if (format == 0 && size == sizeof (float) && ui.echo != nullptr)
        ui.echo->hostReports (port, *static_cast<float const*> (buffer));
    juceUi().port_event (ui.juce, port, size, format, buffer);
}

int idle (LV2UI_Handle h)
{
    auto& ui = uiOf (h);
    auto const* juceIdle = static_cast<LV2UI_Idle_Interface const*> (juceUi().extension_data (LV2_UI__idleInterface));
    // JUCE's idle runs first, and its result is returned unchanged.
    auto const result = juceIdle != nullptr ? juceIdle->idle (ui.juce) : 0;
    if (ui.echo != nullptr && ui.write != nullptr)
        ui.echo->idle ([&ui] (uint32_t port, float value) { ui.write (ui.controller, port, sizeof (float), 0, &value); });
    return result;
}

int resizeUi (LV2UI_Feature_Handle h, int width, int height)
{
    auto const* juceResize = static_cast<LV2UI_Resize const*> (juceUi().extension_data (LV2_UI__resize));
    // Forwarded with JUCE's UI handle; returns 1 when JUCE offers no resize interface.
    return juceResize != nullptr ? juceResize->ui_resize (uiOf (h).juce, width, height) : 1;
}

LV2_Options_Interface const* juceOptions()
{
    return static_cast<LV2_Options_Interface const*> (juceUi().extension_data (LV2_OPTIONS__interface));
}

uint32_t getOptions (LV2_Handle h, LV2_Options_Option* options)
{
    // The handle is our Ui and is swapped for JUCE's; the call reports an unknown option when JUCE
    // has no options interface.
    return juceOptions() != nullptr ? juceOptions()->get (uiOf (h).juce, options) : LV2_OPTIONS_ERR_UNKNOWN;
}

uint32_t setOptions (LV2_Handle h, LV2_Options_Option const* options)
{
    return juceOptions() != nullptr ? juceOptions()->set (uiOf (h).juce, options) : LV2_OPTIONS_ERR_UNKNOWN;
}

// Idle, resize and options are wrapped because JUCE's versions expect JUCE's UI handle rather than
// our Ui.
void const* uiExtension (char const* uri)
{
    static LV2UI_Idle_Interface const idleInterface { idle };
    static LV2UI_Resize const resize { nullptr, resizeUi };
    static LV2_Options_Interface const options { getOptions, setOptions };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return juceUi().extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT LV2_Descriptor const* lv2_descriptor (uint32_t index)
{
    // Same URI as JUCE's plug-in, with our functions in JUCE's place.
    static LV2_Descriptor const descriptor { JucePlugin_LV2URI, instantiate, connectPort, activate, run, deactivate, cleanup, dspExtension };
    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT LV2UI_Descriptor const* lv2ui_descriptor (uint32_t index)
{
    // The URI is taken from JUCE's UI descriptor; the functions are the wrappers above.
    static LV2UI_Descriptor const descriptor { juceUi().URI, instantiateUi, cleanupUi, portEvent, uiExtension };
    return index == 0 ? &descriptor : nullptr;
}
