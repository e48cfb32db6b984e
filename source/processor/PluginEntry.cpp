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
} // namespace tvr

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrinProcessor();
}

extern "C" __attribute__ ((visibility ("default"))) tvr::EngineTelemetry const* tavrinLatestTelemetry()
{
    std::lock_guard<std::mutex> g (instancesLock);
    return instances.empty() ? nullptr : &instances.back()->telemetry();
}
