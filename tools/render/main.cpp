// tavrin-render: drives the built Tavrin.vst3 through JUCE's VST3 hosting from the command line.
#include "HeadlessHost.h"

#include <iostream>

namespace
{
int fail (juce::String const& message)
{
    std::cerr << "tavrin-render: " << message << std::endl;
    return 1;
}

void printUsage()
{
    std::cout << "usage: tavrin-render --info [--plugin PATH]\n"
                 "  --info         print what a host sees: identity, parameters, programmes\n"
                 "  --plugin PATH  the Tavrin.vst3 bundle to load (default: the one this build made)\n";
}

int printInfo (juce::AudioPluginInstance& plugin)
{
    auto const desc = plugin.getPluginDescription();
    std::cout << "name:         " << desc.name << "\n"
              << "vendor:       " << desc.manufacturerName << "\n"
              << "version:      " << desc.version << "\n"
              << "format:       " << desc.pluginFormatName << "\n"
              << "category:     " << desc.category << "\n"
              << "instrument:   " << (desc.isInstrument ? "yes" : "no") << "\n"
              << "uid:          " << juce::String::toHexString (desc.uniqueId) << "\n"
              << "midi in:      " << (plugin.acceptsMidi() ? "yes" : "no") << "\n"
              << "midi out:     " << (plugin.producesMidi() ? "yes" : "no") << "\n"
              << "latency:      " << plugin.getLatencySamples() << " samples at 48 kHz\n"
              << "tail:         " << plugin.getTailLengthSeconds() << " s\n";

    // JUCE's VST3 client adds hidden controller parameters for MIDI learn; the first 74 are ours.
    auto const& params = plugin.getParameters();
    int automatable = 0;
    for (auto* p : params)
        automatable += p->isAutomatable() ? 1 : 0;
    std::cout << "parameters:   " << params.size() << " reported, " << automatable << " automatable\n";
    for (int i = 0; i < juce::jmin (params.size(), 74); ++i)
        std::cout << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << params[i]->getName (64) << " = "
                  << params[i]->getCurrentValueAsText() << "\n";

    std::cout << "programmes:   " << plugin.getNumPrograms() << "\n";
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        std::cout << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << plugin.getProgramName (i) << "\n";
    std::cout << "current:      " << plugin.getCurrentProgram() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.contains ("--help") || args.contains ("-h"))
    {
        printUsage();
        return 0;
    }

    auto bundle = tvr::host::defaultBundle();
    bool info = false;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--info")
            info = true;
        else if (args[i] == "--plugin" && i + 1 < args.size())
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return fail ("unknown argument '" + args[i] + "' (see --help)");
    }
    if (! info)
        return fail ("nothing to do (see --help)");

    juce::String error;
    auto plugin = tvr::host::loadPlugin (bundle, 48000.0, 512, error);
    if (plugin == nullptr)
        return fail (error);
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 512);
    tvr::host::settle (*plugin);
    auto const result = printInfo (*plugin);
    plugin->releaseResources();
    return result;
}
