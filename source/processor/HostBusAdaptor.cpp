#include "HostBusAdaptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace tvr
{
namespace
{
using namespace Steinberg;

class BusTolerantProcessor final : public Vst::IAudioProcessor
{
public:
    BusTolerantProcessor (Vst::IAudioProcessor* wrapped, std::function<int (double)> latency, double rate)
        : inner (wrapped), latencyAt (std::move (latency)), setupRate (rate)
    {
        inner->addRef(); // keeps the component alive for as long as the host holds this interface
        readArrangements();
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, Vst::IAudioProcessor::iid))
        {
            addRef();
            *obj = static_cast<Vst::IAudioProcessor*> (this);
            return kResultOk;
        }
        // Everything else, FUnknown included, is the component's, so object identity holds.
        return inner->queryInterface (wanted, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++refs; }

    uint32 PLUGIN_API release() override
    {
        auto const left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* ins, int32 numIns, Vst::SpeakerArrangement* outs,
                                           int32 numOuts) override
    {
        auto const result = inner->setBusArrangements (ins, numIns, outs, numOuts);
        readArrangements(); // a refused request may still have moved the plug-in to its next best layout
        return result;
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return inner->getBusArrangement (dir, index, arr);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return inner->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return (uint32) std::max (0, latencyAt (setupRate.load())); }
    uint32 PLUGIN_API getTailSamples() override { return inner->getTailSamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        if (setup.sampleRate > 0.0)
            setupRate.store (setup.sampleRate);
        maxBlock = std::max (0, setup.maxSamplesPerBlock);
        scratch.assign ((size_t) maxBusChannels * (size_t) maxBlock, 0.0f);
        silence.assign ((size_t) maxBlock, 0.0f);
        readArrangements();
        return inner->setupProcessing (setup);
    }

    tresult PLUGIN_API setProcessing (TBool state) override
    {
        readArrangements();
        return inner->setProcessing (state);
    }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (data.symbolicSampleSize != Vst::kSample32 || ! needsRepair (data))
            return inner->process (data);

        // Copies of the host's bus descriptions with the channel counts the arrangement promised.
        std::array<Vst::AudioBusBuffers, maxBuses> inBuses {}, outBuses {};
        std::array<std::array<float*, maxBusChannels>, maxBuses> inPtrs {}, outPtrs {};
        auto const numIn = std::min<int32> (std::max (data.numInputs, knownInputBuses()), maxBuses);
        auto const numOut = std::min<int32> (data.numOutputs, maxBuses);
        auto const n = data.numSamples;

        for (int32 b = data.numInputs; b < numIn; ++b)
        {
            // A bus the host left out (an input it activated but does not feed, such as a side
            // chain) is handed over as silence, so the wrapper does not answer with silence itself.
            auto const want = std::max (1, inChannels[(size_t) b]);
            if (n > maxBlock)
                return inner->process (data);
            std::fill_n (silence.data(), (size_t) n, 0.0f);
            for (int32 c = 0; c < want; ++c)
                inPtrs[(size_t) b][(size_t) c] = silence.data();
            inBuses[(size_t) b].numChannels = want;
            inBuses[(size_t) b].channelBuffers32 = inPtrs[(size_t) b].data();
        }
        for (int32 b = 0; b < std::min<int32> (data.numInputs, maxBuses); ++b)
        {
            auto const& host = data.inputs[b];
            auto& bus = inBuses[(size_t) b];
            bus = host;
            auto const want = inChannels[(size_t) b];
            if (host.numChannels == want || want <= 0 || host.numChannels <= 0)
                continue;
            for (int32 c = 0; c < want; ++c) // missing inputs repeat the first channel
                inPtrs[(size_t) b][(size_t) c] = host.channelBuffers32[std::min (c, host.numChannels - 1)];
            bus.numChannels = want;
            bus.channelBuffers32 = inPtrs[(size_t) b].data();
        }

        int scratchUsed = 0;
        for (int32 b = 0; b < numOut; ++b)
        {
            auto const& host = data.outputs[b];
            auto& bus = outBuses[(size_t) b];
            bus = host;
            auto const want = outChannels[(size_t) b];
            if (host.numChannels == want || want <= 0 || host.numChannels <= 0)
                continue;
            for (int32 c = 0; c < want; ++c)
            {
                if (c < host.numChannels)
                    outPtrs[(size_t) b][(size_t) c] = host.channelBuffers32[c];
                else if (n <= maxBlock && scratchUsed < maxBusChannels)
                    outPtrs[(size_t) b][(size_t) c] = scratch.data() + (size_t) (scratchUsed++) * (size_t) maxBlock;
                else
                    return inner->process (data); // nowhere to put it: let the wrapper decide
            }
            bus.numChannels = want;
            bus.channelBuffers32 = outPtrs[(size_t) b].data();
        }

        auto repaired = data;
        repaired.numInputs = numIn;
        repaired.inputs = numIn > 0 ? inBuses.data() : data.inputs;
        repaired.outputs = numOut > 0 ? outBuses.data() : data.outputs;
        auto const result = inner->process (repaired);

        // Surplus host outputs carry the last real channel, so a mono result reaches both sides.
        for (int32 b = 0; b < numOut; ++b)
        {
            auto const& host = data.outputs[b];
            auto const want = outChannels[(size_t) b];
            if (want <= 0 || host.numChannels <= want || n <= 0)
                continue;
            auto const* last = host.channelBuffers32[want - 1];
            for (int32 c = want; c < host.numChannels; ++c)
                if (auto* dest = host.channelBuffers32[c]; dest != nullptr && dest != last)
                    std::memcpy (dest, last, sizeof (float) * (size_t) n);
        }
        data.outputParameterChanges = repaired.outputParameterChanges;
        data.outputEvents = repaired.outputEvents;
        return result;
    }

private:
    static constexpr int32 maxBuses = 4;
    static constexpr int32 maxBusChannels = 8;

    // The channel counts of the arrangements in force, read on the host's setup calls, never while
    // processing.
    void readArrangements()
    {
        for (int32 b = 0; b < maxBuses; ++b)
        {
            Vst::SpeakerArrangement arr = 0;
            inChannels[(size_t) b] = inner->getBusArrangement (Vst::kInput, b, arr) == kResultOk
                                         ? std::min (maxBusChannels, Vst::SpeakerArr::getChannelCount (arr)) : -1;
            outChannels[(size_t) b] = inner->getBusArrangement (Vst::kOutput, b, arr) == kResultOk
                                          ? std::min (maxBusChannels, Vst::SpeakerArr::getChannelCount (arr)) : -1;
        }
    }

    // How many input buses the plug-in has (as far as this adaptor keeps track of them).
    int32 knownInputBuses() const noexcept
    {
        int32 count = 0;
        while (count < maxBuses && inChannels[(size_t) count] >= 0)
            ++count;
        return count;
    }

    bool needsRepair (Vst::ProcessData const& data) const noexcept
    {
        auto const differs = [] (Vst::AudioBusBuffers const* buses, int32 count, std::array<int32, maxBuses> const& want)
        {
            for (int32 b = 0; b < std::min (count, maxBuses); ++b)
                if (want[(size_t) b] > 0 && buses[b].numChannels > 0 && buses[b].numChannels != want[(size_t) b]
                    && buses[b].channelBuffers32 != nullptr)
                    return true;
            return false;
        };
        return data.numInputs < knownInputBuses()
               || (data.inputs != nullptr && differs (data.inputs, data.numInputs, inChannels))
               || (data.outputs != nullptr && differs (data.outputs, data.numOutputs, outChannels));
    }

    Vst::IAudioProcessor* inner;
    std::function<int (double)> latencyAt;
    std::atomic<double> setupRate;
    std::atomic<uint32> refs { 1 };
    std::array<int32, maxBuses> inChannels {}, outChannels {};
    std::vector<float> scratch;
    std::vector<float> silence; // one channel of zeros for input buses the host leaves out
    int32 maxBlock = 0;

    ~BusTolerantProcessor() { inner->release(); }
};
} // namespace

int32_t queryBusTolerantProcessor (juce::AudioProcessor& processor, std::function<int (double)> latencyAt,
                                   char const* iid, void** obj)
{
    *obj = nullptr;
    if (! FUnknownPrivate::iidEqual (iid, Vst::IAudioProcessor::iid))
        return -1;
    // JUCE's VST3 component installs itself as the processor's play head when it creates it, and
    // it is the wrapper's IAudioProcessor; anything else (another format, a host's play head) is not.
    auto* wrapped = dynamic_cast<Vst::IAudioProcessor*> (processor.getPlayHead());
    if (wrapped == nullptr)
        return -1;
    auto const rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0;
    *obj = static_cast<Vst::IAudioProcessor*> (new BusTolerantProcessor (wrapped, std::move (latencyAt), rate));
    return kResultOk;
}

namespace
{
void restart (FUnknown* componentHandler, int32 flags)
{
    if (componentHandler == nullptr)
        return;
    Vst::IComponentHandler* handler = nullptr;
    if (componentHandler->queryInterface (Vst::IComponentHandler::iid, (void**) &handler) == kResultOk && handler != nullptr)
    {
        handler->restartComponent (flags);
        handler->release();
    }
}
} // namespace

void restartForLatency (FUnknown* componentHandler)
{
    restart (componentHandler, Vst::kLatencyChanged);
}

void announceEdits (FUnknown* componentHandler, juce::AudioProcessor& processor, std::vector<juce::String> const& paramIds)
{
    if (componentHandler == nullptr)
        return;
    Vst::IComponentHandler* handler = nullptr;
    if (componentHandler->queryInterface (Vst::IComponentHandler::iid, (void**) &handler) != kResultOk || handler == nullptr)
        return;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || std::find (paramIds.begin(), paramIds.end(), ranged->paramID) == paramIds.end())
            continue;
        // JUCE's VST3 wrapper names a parameter by the hash of its identifier, top bit clear.
        auto const id = (Vst::ParamID) ranged->paramID.hashCode() & ~((Vst::ParamID) 1 << 31);
        handler->beginEdit (id);
        handler->performEdit (id, (Vst::ParamValue) ranged->getValue());
        handler->endEdit (id);
    }
    handler->release();
}
} // namespace tvr
