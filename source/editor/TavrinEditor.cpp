#include "TavrinEditor.h"
#include "../processor/TavrinProcessor.h"

TavrinEditor::TavrinEditor (TavrinProcessor& p) : juce::GenericAudioProcessorEditor (p)
{
    setSize (980, 642);
}
