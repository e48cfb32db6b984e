#include "TavrinProcessor.h"

#include <mutex>
#include <vector>

namespace
{
// Live instances, newest last. Touched only at construction and destruction, never on the audio thread.
std::mutex instancesLock;
std::vector<TavrinProcessor*> instances;
} // namespace

namespace tvr
{
void registerInstance (TavrinProcessor* p)
{
    std::lock_guard<std::mutex> g (instancesLock);
    instances.push_back (p);
}

void unregisterInstance (TavrinProcessor* p)
{
    std::lock_guard<std::mutex> g (instancesLock);
    instances.erase (std::remove (instances.begin(), instances.end(), p), instances.end());
}

// The processor the last createPluginFilter() on this thread made: the LV2 entry points
// (Lv2Entry.cpp) need the one JUCE's LV2 wrapper creates and keeps to itself.
thread_local TavrinProcessor* createdOnThisThread = nullptr;
} // namespace tvr

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* p = new TavrinProcessor();
    tvr::createdOnThisThread = p;
    return p;
}

extern "C" __attribute__ ((visibility ("default"))) tvr::EngineTelemetry const* tavrinLatestTelemetry()
{
    std::lock_guard<std::mutex> g (instancesLock);
    return instances.empty() ? nullptr : &instances.back()->telemetry();
}
