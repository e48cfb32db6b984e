/*
 * Hosts the built VST3 bundle in this process through JUCE's VST3 hosting, so tools can load,
 * prepare and configure it as a DAW would. loadPrepared chains loadPlugin, enableMainBuses and
 * prepareToPlay, and setBandChannels changes the side-chain layout afterwards. Parameters are
 * looked up by their position in tvr::parameterIds, which assumes the hosted parameter list keeps
 * that order. telemetryOf finds the binary already mapped by loadPlugin and reads the record a
 * live instance publishes. processorState and hostStateFor unwrap and wrap the plug-in's own state
 * block inside the host-side VST3PluginState XML.
 */
#include "HeadlessHost.h"
#include "engine/EngineTelemetry.h"
#include "processor/Parameters.h"

#include <dlfcn.h>

namespace tvr::host
{
juce::File defaultBundle()
{
    // The path comes from the TAVRIN_VST3_BUNDLE macro, so it is fixed when this file is compiled.
    return juce::File (TAVRIN_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::File const& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    if (! bundle.exists())
    {
        error = "plug-in not found: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String why;
    // Only the first description found is instantiated; a bundle holding several plug-in types
    // yields the first.
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, why);
    if (instance == nullptr)
    {
        error = "could not create the plug-in: " + why;
        return nullptr;
    }
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double sampleRate, int blockSize, juce::String& error)
{
    auto plugin = loadPlugin (defaultBundle(), sampleRate, blockSize, error);
    if (plugin != nullptr)
    {
        // The buses are switched on before prepareToPlay, so the plug-in is prepared with the main
        // input and output in place.
        enableMainBuses (*plugin);
        plugin->prepareToPlay (sampleRate, blockSize);
    }
    return plugin;
}

void enableMainBuses (juce::AudioPluginInstance& plugin)
{
    for (bool isInput : { true, false })
        if (auto* bus = plugin.getBus (isInput, 0))
            bus->enable (true);
}

bool setBandChannels (juce::AudioPluginInstance& plugin, int channels)
{
    auto layout = plugin.getBusesLayout();
    // With no second input bus only switching it off can be honoured, so 0 counts as success and
    // any other count as refusal.
    if (layout.inputBuses.size() < 2)
        return channels == 0;
    // Zero or a negative count disables the bus, 1 gives mono, and 2 or more all give stereo.
    layout.inputBuses.getReference (1) = channels <= 0 ? juce::AudioChannelSet::disabled()
                                         : (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    return plugin.setBusesLayout (layout);
}

void settle (juce::AudioPluginInstance&, int milliseconds)
{
    // getInstanceWithoutCreating never makes a message manager, so without one the call returns at
    // once without waiting.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil (milliseconds);
}

int parameterIndex (juce::String const& ident)
{
    // The static list is built from the layout on the first call and reused afterwards.
    static juce::StringArray const order = tvr::parameterIds();
    return order.indexOf (ident);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, juce::String const& ident)
{
    auto const index = parameterIndex (ident);
    auto const& all = plugin.getParameters();
    // An unknown identifier (-1) and an index past the hosted parameter count both give nullptr.
    if (index < 0 || index >= all.size())
        return nullptr;
    return all[index];
}

juce::File binaryOf (juce::File const& bundle)
{
    auto const contents = bundle.getChildFile ("Contents");
    // The first .so in the first *-linux directory wins; without one, the x86_64-linux path named
    // after the bundle is returned even if absent.
    for (auto const& dir : contents.findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (auto const& so : dir.findChildFiles (juce::File::findFiles, false, "*.so"))
            return so;
    return contents.getChildFile ("x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

EngineTelemetry const* telemetryOf (juce::File const& bundle, juce::String& error)
{
    auto const binary = binaryOf (bundle);
    // RTLD_NOLOAD: only look the binary up among those already mapped; it is never loaded twice.
    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        error = "the plug-in binary is not loaded: " + binary.getFullPathName();
        return nullptr;
    }

    using Reader = EngineTelemetry const* (*) ();
    auto const reader = reinterpret_cast<Reader> (dlsym (handle, "tavrinLatestTelemetry"));
    // The loader keeps its own reference for as long as JUCE holds the module, so ours can go now.
    dlclose (handle);
    if (reader == nullptr)
    {
        error = "the plug-in binary exports no telemetry reader";
        return nullptr;
    }

    auto const* record = reader();
    if (record == nullptr)
    {
        error = "the plug-in has no live instance";
        return nullptr;
    }
    // A record whose layout version differs from the one compiled into this tool is refused rather
    // than read field by field.
    if (auto const v = record->version.load(); v != EngineTelemetry::layoutVersion)
    {
        error = "the plug-in publishes telemetry layout " + juce::String (v) + ", this tool reads layout "
                + juce::String (EngineTelemetry::layoutVersion);
        return nullptr;
    }
    return record;
}

std::unique_ptr<juce::XmlElement> processorState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // Bytes that are not JUCE's binary XML give nullptr here.
    auto const host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr)
        return nullptr;
    auto const* component = host->getChildByName ("IComponent");
    if (component == nullptr)
        return nullptr;
    juce::MemoryBlock block;
    // The IComponent element carries the component state as base64 text.
    if (! block.fromBase64Encoding (component->getAllSubText()))
        return nullptr;
    // JUCE's VST3 client appends its private data after the block; the block's own length field ends it.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->hasTagName ("STATE"))
        return nullptr;
    return xml;
}

juce::MemoryBlock hostStateFor (juce::MemoryBlock const& pluginState)
{
    juce::XmlElement head ("VST3PluginState");
    // This mirrors processorState: the block goes base64-encoded into an IComponent child, then
    // the whole element into JUCE's binary XML.
    head.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (head, out);
    return out;
}
} // namespace tvr::host
