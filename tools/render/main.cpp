// tavrin-render: renders audio through the built Tavrin.vst3, hosted by JUCE as a DAW would host it.
#include "Render.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto const parsed = tvr::render::parseArguments (args);
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "tavrin-render: " << parsed.error << std::endl;
        return 2;
    }
    return tvr::render::run (parsed.options, std::cout, std::cerr);
}
