#include "UrlLauncher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvr::web
{
namespace
{
bool isHostLabelChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) && c < 128;
}

bool isHex (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What RFC 3986 allows in a path, query and fragment (unreserved, sub-delims, ":", "@", "/", "?",
// "%" escapes, one "#"), less "$" and "'", which mean something to a shell or a launcher script and
// which our own links never need.
bool isPlainUrlChar (juce::juce_wchar c)
{
    if (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
        return true;
    return juce::String ("-._~!&()*+,;=:@/?#%").containsChar (c);
}

bool isWellFormedHost (juce::String const& host)
{
    if (host.isEmpty() || host.length() > 253)
        return false;
    juce::StringArray labels;
    labels.addTokens (host, ".", {});
    for (auto const& label : labels)
    {
        if (label.isEmpty() || label.length() > 63 || label.startsWithChar ('-') || label.endsWithChar ('-'))
            return false;
        for (auto c : label)
            if (! isHostLabelChar (c) && c != '-')
                return false;
    }
    return true;
}

juce::File findOnPath (juce::String const& program)
{
    if (program.containsChar ('/'))
        return juce::File::isAbsolutePath (program) ? juce::File (program) : juce::File();
    juce::StringArray dirs;
    dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin"), ":", {});
    for (auto const& dir : dirs)
    {
        if (! juce::File::isAbsolutePath (dir))
            continue; // a relative PATH entry would depend on the host's working folder
        auto const candidate = juce::File (dir).getChildFile (program);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

bool isWellFormedHttpsUrl (juce::String const& url)
{
    if (url.length() > 2048 || ! url.startsWithIgnoreCase ("https://"))
        return false;

    auto const rest = url.substring (8);
    auto const authorityEnd = rest.indexOfAnyOf ("/?#");
    auto const authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    auto const tail = authorityEnd < 0 ? juce::String() : rest.substring (authorityEnd);

    // No user information in the authority: "https://trusted@elsewhere/" only misleads.
    auto host = authority;
    if (auto const colon = authority.indexOfChar (':'); colon >= 0)
    {
        auto const port = authority.substring (colon + 1);
        if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789") || port.getIntValue() < 1
            || port.getIntValue() > 65535)
            return false;
        host = authority.substring (0, colon);
    }
    if (! isWellFormedHost (host))
        return false;

    if (tail.indexOfChar ('#') != tail.lastIndexOfChar ('#'))
        return false;
    for (int i = 0; i < tail.length(); ++i)
    {
        auto const c = tail[i];
        if (! isPlainUrlChar (c))
            return false;
        if (c == '%' && (i + 2 >= tail.length() || ! isHex (tail[i + 1]) || ! isHex (tail[i + 2])))
            return false;
    }
    return true;
}

bool launchDetached (juce::String const& program, juce::StringArray const& arguments)
{
    auto const executable = findOnPath (program);
    if (executable == juce::File())
        return false;

    // Everything the children need is made before fork: afterwards only async-signal-safe calls.
    std::string const path = executable.getFullPathName().toStdString();
    std::vector<std::string> args { program.toStdString() };
    for (auto const& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    auto const child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The intermediate: a new session (no terminal signals from the host), then the program in
        // a grandchild, then leave at once so the grandchild is adopted and reaped by init.
        ::setsid();
        auto const grandchild = ::_Fork();
        if (grandchild != 0)
            _exit (grandchild < 0 ? 1 : 0);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        for (int s : { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP })
            ::signal (s, SIG_DFL);
        if (auto const devNull = ::open ("/dev/null", O_RDWR); devNull >= 0)
        {
            ::dup2 (devNull, 0);
            if (devNull > 2)
                ::close (devNull);
        }
        // None of the host's files or sockets leak into the browser.
        if (::syscall (SYS_close_range, 3u, ~0u, 0u) != 0)
            for (int i = 3; i < 4096; ++i)
                ::close (i);
        ::execv (path.c_str(), argv.data());
        _exit (127);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return errno == ECHILD; // a host that reaps every child itself got there first
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace tvr::web
