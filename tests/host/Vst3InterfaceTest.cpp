// The built Tavrin.vst3 driven through the bare VST3 interfaces, the way a host that does not use
// JUCE talks to it: factory, component, audio processor, bus arrangements, process().
#include "HeadlessHost.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cmath>

using namespace Steinberg;

namespace
{
// One loaded bundle binary with a component and its audio processor, released in order.
struct RawPlugin
{
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool active = false, processing = false;

    bool open (juce::String& error)
    {
        auto const binary = tvr::host::binaryOf (tvr::host::defaultBundle());
        module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return (error = "cannot load " + binary.getFullPathName()), false;
        using Entry = bool (*) (void*);
        if (auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry")); entry == nullptr || ! entry (module))
            return (error = "ModuleEntry failed"), false;
        using GetFactory = IPluginFactory* (*) ();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return (error = "no plug-in factory"), false;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;
            void* obj = nullptr;
            if (factory->createInstance (info.cid, Vst::IComponent::iid, &obj) == kResultOk)
                component = static_cast<Vst::IComponent*> (obj);
            break;
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return (error = "cannot create the component"), false;
        void* obj = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor::iid, &obj) != kResultOk || obj == nullptr)
            return (error = "the component has no audio processor"), false;
        processor = static_cast<Vst::IAudioProcessor*> (obj);
        return true;
    }

    bool start (double rate, int block)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
        if (processor->setupProcessing (setup) != kResultOk)
            return false;
        for (int32 dir : { Vst::kInput, Vst::kOutput })
            for (int32 b = 0; b < component->getBusCount (Vst::kAudio, dir); ++b)
                component->activateBus (Vst::kAudio, dir, b, true);
        active = component->setActive (true) == kResultOk;
        processing = active && processor->setProcessing (true) == kResultOk;
        return processing;
    }

    ~RawPlugin()
    {
        if (processing)
            processor->setProcessing (false);
        if (active)
            component->setActive (false);
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
        {
            if (auto exitFn = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exitFn();
            dlclose (module);
        }
    }
};

struct Block
{
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;

    Block (int inChannels, int outChannels, int n)
        : in ((size_t) inChannels, std::vector<float> ((size_t) n)), out ((size_t) outChannels, std::vector<float> ((size_t) n))
    {
        for (auto& c : in)
            inPtrs.push_back (c.data());
        for (auto& c : out)
            outPtrs.push_back (c.data());
    }
};

double rmsOf (std::vector<float> const& x)
{
    double s = 0.0;
    for (auto v : x)
        s += (double) v * v;
    return std::sqrt (s / (double) std::max<size_t> (1, x.size()));
}
} // namespace

// Ardour 7.3 negotiates a mono input bus for a mono track and then hands over two input channels.
// The plug-in must still sing: the first channel is the track, whatever the host sends beside it.
TEST (Vst3Interface, MonoArrangementFedTwoChannelsIsNotSilent)
{
    RawPlugin p;
    juce::String error;
    ASSERT_TRUE (p.open (error)) << error;

    Vst::SpeakerArrangement in = Vst::SpeakerArr::kMono, out = Vst::SpeakerArr::kStereo;
    ASSERT_EQ (p.processor->setBusArrangements (&in, 1, &out, 1), kResultTrue);
    Vst::SpeakerArrangement got = 0;
    p.processor->getBusArrangement (Vst::kInput, 0, got);
    ASSERT_EQ (got, Vst::SpeakerArr::kMono);

    constexpr int n = 512;
    constexpr double rate = 48000.0;
    ASSERT_TRUE (p.start (rate, n));

    // As seen from the track: a sung-like tone on channel 0, and a host that sends two channels
    // for the mono bus (the second a copy, as a mono track duplicated to stereo would be).
    for (int inChannels : { 2, 1 })
    {
        SCOPED_TRACE ("input channels handed over: " + std::to_string (inChannels));
        Block b (inChannels, 2, n);
        double outRms = 0.0, inRms = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < n; ++i)
            {
                auto const t = (double) (block * n + i) / rate;
                auto const x = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
                for (auto& c : b.in)
                    c[(size_t) i] = x;
            }
            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = inChannels;
            inBus.channelBuffers32 = b.inPtrs.data();
            outBus.numChannels = 2;
            outBus.channelBuffers32 = b.outPtrs.data();
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            ASSERT_EQ (p.processor->process (data), kResultOk);
            if (block >= 20)
            {
                outRms += rmsOf (b.out[0]) + rmsOf (b.out[1]);
                inRms += 2.0 * rmsOf (b.in[0]);
            }
        }
        // The dry lead alone is mixed in at full level; the output is at least a quarter of it.
        EXPECT_GT (outRms, 0.25 * inRms) << "output RMS " << outRms / 40 << ", input " << inRms / 40;
    }
}
