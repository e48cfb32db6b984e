/*
 * Runs a helper program as a child process linked by a Unix socket pair, and exchanges framed
 * messages with it. Each frame has a one-byte kind, a 32-bit id and a 32-bit payload length, both
 * little-endian, followed by the payload. start forks and execs the helper with its socket end on
 * descriptor 3, then runs a reader thread that decodes frames for the listener and a writer thread
 * that drains the queue filled by send. stop raises the stopping flag under the queue lock, shuts
 * the socket down to wake both threads, joins them, and then reaps the child.
 */
#include "HelperProcess.h"
#include "webview-host/WebViewProtocol.h"

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvr::web
{
namespace
{
// Little-endian: 0x01020304 is stored as bytes 04 03 02 01.
void putU32 (char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (char) ((v >> (8 * i)) & 0xffu);
}

std::uint32_t getU32 (unsigned char const* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

// Stream sockets may deliver fewer bytes than asked, hence the loop; a peer close (0) or an error
// before size bytes arrive returns false.
bool readExactly (int fd, void* dest, size_t size)
{
    auto* p = static_cast<char*> (dest);
    while (size > 0)
    {
        auto const n = ::recv (fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}

bool sendAll (int fd, std::string const& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        // MSG_NOSIGNAL: a helper that died must not take the host down with SIGPIPE.
        auto const n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

// Only its address matters: dladdr1 uses it to find which loaded object holds this code.
void anchor() {}
} // namespace

HelperProcess::HelperProcess (Listener& l) : listener (l) {}

HelperProcess::~HelperProcess()
{
    stop();
}

juce::File HelperProcess::helperBeside (juce::File const& binary)
{
    auto const candidate = binary.getParentDirectory().getChildFile (programName);
    return candidate.existsAsFile() ? candidate : juce::File();
}

// When set, findHelperProgram uses only this path and yields an empty File if it does not exist.
std::optional<juce::File>& HelperProcess::programOverride()
{
    static std::optional<juce::File> program;
    return program;
}

juce::File HelperProcess::findHelperProgram()
{
    if (auto const& o = programOverride())
        return o->existsAsFile() ? *o : juce::File();

    // The binary that holds this very code: the plug-in's shared object inside its bundle, or the
    // executable it is linked into. For the latter the loader only knows argv[0], which may be
    // relative or a symlink, so the kernel's /proc/self/exe is asked instead.
    Dl_info info {};
    link_map* object = nullptr;
    // Only an absolute l_name is used; an empty or relative name falls through to /proc/self/exe.
    if (dladdr1 (reinterpret_cast<void*> (&anchor), &info, reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP) != 0
        && object != nullptr && object->l_name != nullptr && object->l_name[0] == '/')
        return helperBeside (juce::File (object->l_name));

    // readlink adds no terminator, so n is passed on as the length.
    char exe[4096] = {};
    auto const n = ::readlink ("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    return helperBeside (juce::File (juce::String::fromUTF8 (exe, (int) n)));
}

bool HelperProcess::start (juce::File const& program, unsigned long socketWindow)
{
    // A positive pid means a child is alive, so a second start is refused.
    if (pid > 0 || ! program.existsAsFile())
        return false;

    int sv[2];
    // SOCK_CLOEXEC keeps both ends out of exec'd programs; the child then reinstalls its end as
    // descriptor 3 without the flag.
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return false;

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::string const path = program.getFullPathName().toStdString();
    std::string const window = std::to_string (socketWindow);
    char const* argv[] = { path.c_str(), "--fd", "3", "--socket", window.c_str(), nullptr };
    int const childEnd = sv[1];

    auto const child = ::fork();
    if (child < 0)
    {
        ::close (sv[0]);
        ::close (sv[1]);
        return false;
    }

    if (child == 0)
    {
        // Signal mask and ignored dispositions survive exec, so both are reset before the helper
        // runs.
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        ::signal (SIGPIPE, SIG_DFL);

        // dup2 leaves the new descriptor without FD_CLOEXEC; if the end already is 3, the flag is
        // cleared in place.
        if (childEnd == 3)
            ::fcntl (3, F_SETFD, 0);
        else if (::dup2 (childEnd, 3) != 3)
            _exit (126);

        // Only stdin is redirected; stdout and stderr stay shared with the host.
        auto const devNull = ::open ("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2 (devNull, 0);
        // Nothing of the host's (its sockets, its other children's pipes) leaks into the helper.
        if (::syscall (SYS_close_range, 4u, ~0u, 0u) != 0)
            for (int i = 4; i < 4096; ++i)
                ::close (i);

        ::execv (argv[0], const_cast<char* const*> (argv));
        // 127 marks a failed exec, distinct from 126 for a failed descriptor setup.
        _exit (127);
    }

    ::close (sv[1]);
    fd = sv[0];
    pid = child;
    stopping = false;
    reader = std::thread ([this] { readLoop(); });
    writer = std::thread ([this] { writeLoop(); });
    return true;
}

void HelperProcess::send (char kind, std::uint32_t id, std::string_view payload)
{
    // Byte 0 holds kind, bytes 1 to 4 the id, bytes 5 to 8 the payload length.
    std::string frame (TVR_FRAME_HEADER_SIZE, '\0');
    frame[0] = kind;
    putU32 (frame.data() + 1, id);
    putU32 (frame.data() + 5, (std::uint32_t) payload.size());
    frame.append (payload);
    {
        std::lock_guard<std::mutex> g (queueLock);
        // Frames sent before start or after stop begins are dropped silently.
        if (fd < 0 || stopping)
            return;
        outbox.push_back (std::move (frame));
    }
    queueSignal.notify_one();
}

void HelperProcess::writeLoop()
{
    for (;;)
    {
        std::string next;
        {
            std::unique_lock<std::mutex> g (queueLock);
            // Once stop has cleared the outbox, the empty check makes the thread return.
            queueSignal.wait (g, [this] { return stopping || ! outbox.empty(); });
            if (outbox.empty())
                return;
            next = std::move (outbox.front());
            outbox.pop_front();
        }
        if (! sendAll (fd, next))
            return;
    }
}

void HelperProcess::readLoop()
{
    for (;;)
    {
        unsigned char header[TVR_FRAME_HEADER_SIZE];
        if (! readExactly (fd, header, sizeof header))
            break;
        auto const size = getU32 (header + 5);
        // An oversized length is treated as a broken stream and ends reading without allocating
        // it.
        if (size > TVR_FRAME_MAX_PAYLOAD)
            break;
        Frame f;
        f.kind = (char) header[0];
        f.id = getU32 (header + 1);
        f.payload.resize (size);
        if (size > 0 && ! readExactly (fd, f.payload.data(), size))
            break;
        // Runs on the reader thread, not on the thread that called start or send.
        listener.helperFrameReceived (std::move (f));
    }
    // Reached on end of stream, on error, and on the shutdown done by stop.
    listener.helperEnded();
}

void HelperProcess::stop()
{
    if (pid <= 0)
        return;

    {
        // With stopping set under the lock, no send can enqueue after this point.
        std::lock_guard<std::mutex> g (queueLock);
        stopping = true;
        outbox.clear();
    }
    queueSignal.notify_all();
    // Closing our end is the helper's signal to quit; shutdown also wakes both threads.
    ::shutdown (fd, SHUT_RDWR);
    if (writer.joinable())
        writer.join();
    if (reader.joinable())
        reader.join();
    ::close (fd);
    fd = -1;

    // Reap it so no zombie is left: a short grace period, then SIGKILL.
    for (int waited = 0; waited < 1000; waited += 5)
    {
        auto const r = ::waitpid (pid, nullptr, WNOHANG);
        // Waits up to 1000 ms in 5 ms steps; an error other than EINTR means there is nothing left
        // to reap.
        if (r == pid || (r < 0 && errno != EINTR))
        {
            pid = -1;
            return;
        }
        ::usleep (5000);
    }
    ::kill (pid, SIGKILL);
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
    pid = -1;
}
} // namespace tvr::web
