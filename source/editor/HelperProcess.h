#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tvr::web
{
// One frame of the plug-in <-> helper protocol (see webview-host/WebViewProtocol.h).
struct Frame
{
    char kind = 0;
    std::uint32_t id = 0;
    std::string payload;
};

// Owns the web-view helper process: started with fork and exec, talked to over one Unix stream
// socket, stopped and reaped in the destructor. Reading and writing happen on two small threads so
// a stalled helper can never block the host's message thread; sends never raise SIGPIPE.
class HelperProcess
{
public:
    // Called on the reader thread; the callee hands frames over to the message thread itself.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void helperFrameReceived (Frame) = 0;
        virtual void helperEnded() = 0; // the socket closed: the helper exited or crashed
    };

    explicit HelperProcess (Listener&);
    ~HelperProcess(); // closes the socket, waits briefly for the helper to leave, kills it if not

    // Starts the program with "--fd 3 --socket <window>"; false when it cannot be started at all.
    bool start (juce::File const& program, unsigned long socketWindow);
    void send (char kind, std::uint32_t id, std::string_view payload);
    int getPid() const noexcept { return pid; }

    // The helper program shipped beside the binary that holds this code (the VST3's .so, or the
    // Standalone or test executable); an empty File when it is not there.
    static juce::File findHelperProgram();
    static juce::File helperBeside (juce::File const& binary);
    // When set, used instead of looking beside the binary (tests point it at a missing file).
    static std::optional<juce::File>& programOverride();
    static constexpr char const* programName = "tavrin-webview";

private:
    void readLoop();
    void writeLoop();
    void stop();

    Listener& listener;
    int fd = -1;
    int pid = -1;
    std::thread reader, writer;
    std::mutex queueLock;
    std::condition_variable queueSignal;
    std::deque<std::string> outbox;
    bool stopping = false;

    JUCE_DECLARE_NON_COPYABLE (HelperProcess)
};
} // namespace tvr::web
