#include "HeadlessHost.h"
#include "processor/Parameters.h"

namespace tvr::host
{
juce::File defaultBundle()
{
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
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, why);
    if (instance == nullptr)
    {
        error = "could not create the plug-in: " + why;
        return nullptr;
    }
    return instance;
}

void settle (juce::AudioPluginInstance&, int milliseconds)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil (milliseconds);
}

int parameterIndex (juce::String const& ident)
{
    static juce::StringArray const order = tvr::parameterIds();
    return order.indexOf (ident);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, juce::String const& ident)
{
    auto const index = parameterIndex (ident);
    auto const& all = plugin.getParameters();
    if (index < 0 || index >= all.size())
        return nullptr;
    return all[index];
}
} // namespace tvr::host
