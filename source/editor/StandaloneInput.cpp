#include "StandaloneInput.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The wrapper's mute, found through its window; nullptr outside the Standalone, and where the
// wrapper offers no mute (a processor without both inputs and outputs cannot feed back).
juce::Value* muteValue()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    return holder != nullptr && holder->getProcessorHasPotentialFeedbackLoop() ? &holder->getMuteInputValue() : nullptr;
}
} // namespace

namespace tvr::web
{
bool standaloneInputMuted()
{
    auto const* mute = muteValue();
    return mute != nullptr && (bool) mute->getValue();
}

void setStandaloneInputMuted (bool muted)
{
    if (auto* mute = muteValue())
        mute->setValue (muted); // the wrapper's listener silences the input and shows or hides its bar
}
} // namespace tvr::web
