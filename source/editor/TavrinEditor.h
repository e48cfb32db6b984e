#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavrinProcessor;

// Editor window. Until the web page is hosted it shows JUCE's generic parameter view.
class TavrinEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit TavrinEditor (TavrinProcessor& p);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinEditor)
};
