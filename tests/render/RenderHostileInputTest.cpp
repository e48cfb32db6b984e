// tavrin-render against crafted input: damaged audio headers, state files that are devices, huge or
// deeply nested, and a render that dies on a crash signal. The tool runs as a child process under an
// address-space limit, so a read that never ends fails the case instead of exhausting the machine.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Outcome
{
    int status = -1;        // as waitpid gives it
    juce::String messages;  // stdout and stderr together
    bool exited (int code) const { return WIFEXITED (status) && WEXITSTATUS (status) == code; }
};

struct Child
{
    pid_t pid = -1;
    juce::File log;

    Child (juce::StringArray const& args, juce::File const& logFile) : log (logFile)
    {
        std::vector<std::string> strings { TAVRIN_RENDER_EXE };
        for (auto const& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);
        auto const logPath = log.getFullPathName().toStdString();

        pid = ::fork();
        if (pid == 0)
        {
            rlimit limit { 3ull << 30, 3ull << 30 }; // 3 GB of address space
            ::setrlimit (RLIMIT_AS, &limit);
            auto const fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
    }

    Outcome wait()
    {
        Outcome o;
        ::waitpid (pid, &o.status, 0);
        o.messages = log.loadFileAsString();
        return o;
    }
};

Outcome runTool (juce::StringArray const& args, juce::File const& dir)
{
    return Child (args, dir.getChildFile ("log.txt")).wait();
}

juce::File freshFolder (juce::String const& name)
{
    auto const f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("hostile").getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

// Files the tool left in a folder, the log aside.
juce::StringArray leftovers (juce::File const& dir)
{
    juce::StringArray names;
    for (auto const& f : dir.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileName() != "log.txt")
            names.add (f.getFileName());
    return names;
}

// Little-endian and big-endian pieces of a file, written by hand so every field can lie.
struct Bytes
{
    juce::MemoryOutputStream out;
    Bytes& tag (char const* four) { out.write (four, 4); return *this; }
    Bytes& le32 (juce::uint32 v) { out.writeInt ((int) v); return *this; }
    Bytes& le16 (int v) { out.writeShort ((short) v); return *this; }
    Bytes& be32 (juce::uint32 v) { out.writeIntBigEndian ((int) v); return *this; }
    Bytes& be16 (int v) { out.writeShortBigEndian ((short) v); return *this; }
    Bytes& raw (void const* p, size_t n) { out.write (p, n); return *this; }
    Bytes& zeros (size_t n) { for (size_t i = 0; i < n; ++i) out.writeByte (0); return *this; }
};

// 0.1 s of 16-bit mono at 48 kHz.
constexpr int frames = 4800;

juce::MemoryBlock sine16 (bool bigEndian)
{
    juce::MemoryOutputStream s;
    for (int i = 0; i < frames; ++i)
    {
        auto const v = (short) (8000.0 * std::sin (i * 0.1));
        bigEndian ? s.writeShortBigEndian (v) : s.writeShort (v);
    }
    return s.getMemoryBlock();
}

juce::MemoryBlock wav (juce::uint32 fmtSize, bool dataFirst)
{
    auto const pcm = sine16 (false);
    Bytes fmt, data;
    fmt.tag ("fmt ").le32 (fmtSize).le16 (1).le16 (1).le32 (48000).le32 (96000).le16 (2).le16 (16);
    data.tag ("data").le32 ((juce::uint32) pcm.getSize()).raw (pcm.getData(), pcm.getSize());
    Bytes body;
    body.tag ("WAVE");
    auto const& first = dataFirst ? data : fmt;
    auto const& second = dataFirst ? fmt : data;
    body.raw (first.out.getData(), first.out.getDataSize()).raw (second.out.getData(), second.out.getDataSize());
    Bytes file;
    file.tag ("RIFF").le32 ((juce::uint32) body.out.getDataSize()).raw (body.out.getData(), body.out.getDataSize());
    return file.out.getMemoryBlock();
}

juce::MemoryBlock aiff (juce::uint32 claimedFrames, int bits)
{
    auto const pcm = sine16 (true);
    Bytes body;
    body.tag ("AIFF").tag ("COMM").be32 (18).be16 (1).be32 (claimedFrames).be16 (bits);
    unsigned char const rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 48000 as an 80-bit float
    body.raw (rate48k, 10);
    body.tag ("SSND").be32 ((juce::uint32) pcm.getSize() + 8).be32 (0).be32 (0).raw (pcm.getData(), pcm.getSize());
    Bytes file;
    file.tag ("FORM").be32 ((juce::uint32) body.out.getDataSize()).raw (body.out.getData(), body.out.getDataSize());
    return file.out.getMemoryBlock();
}

juce::MemoryBlock stateBlock (juce::String const& text)
{
    Bytes b;
    b.le32 (0x21324356).le32 ((juce::uint32) text.getNumBytesAsUTF8()).raw (text.toRawUTF8(), text.getNumBytesAsUTF8()).zeros (1);
    return b.out.getMemoryBlock();
}
} // namespace

// Damaged headers are refused with the reason, instead of rendering silence and reporting success;
// a header that claims far more than the file holds names the length it claims.
TEST (RenderHostileInput, DamagedAudioHeadersAreRefused)
{
    auto const dir = freshFolder ("headers");
    struct Case { char const* file; juce::MemoryBlock bytes; char const* message; };
    Case const cases[] = {
        { "good.wav", wav (16, false), nullptr },
        { "good.aiff", aiff (frames, 16), nullptr },
        { "format-claims-4GB.wav", wav (0xfffffff0u, false), "'fmt ' chunk claims 4294967280 bytes" },
        { "data-before-format.wav", wav (16, true), "data chunk comes before its format chunk" },
        { "zero-bits.aiff", aiff (frames, 0), "gives 0 bits per sample" },
        { "claims-2^31-frames.aiff", aiff (0x80000000u, 16), "claims 2147483648 samples" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto const in = dir.getChildFile (c.file);
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        auto const out = dir.getChildFile ("out.wav");
        auto const r = runTool ({ in.getFullPathName(), "-o", out.getFullPathName(), "--tail", "0" }, dir);
        if (c.message == nullptr)
        {
            EXPECT_TRUE (r.exited (0)) << r.messages;
            EXPECT_TRUE (r.messages.contains ("0.10 s")) << r.messages;
        }
        else
        {
            EXPECT_TRUE (r.exited (1)) << r.messages;
            EXPECT_TRUE (r.messages.contains (c.message)) << r.messages;
            EXPECT_FALSE (out.exists());
        }
        out.deleteFile();
        in.deleteFile();
        EXPECT_TRUE (leftovers (dir).isEmpty()) << leftovers (dir).joinIntoString (", ");
    }
}

// A state file is read up to a cap and measured before parsing: a device that never ends, a file of
// several megabytes and a block nested 50,000 deep are each refused with the reason.
TEST (RenderHostileInput, StateFilesAreCappedAndCheckedBeforeParsing)
{
    auto const dir = freshFolder ("states");
    auto const huge = dir.getChildFile ("huge.state");
    auto const hugeBlock = stateBlock ("<STATE a=\"" + juce::String::repeatedString ("x", 3 << 20) + "\"/>");
    ASSERT_TRUE (huge.replaceWithData (hugeBlock.getData(), hugeBlock.getSize()));
    auto const deep = dir.getChildFile ("deep.state");
    auto const deepBlock = stateBlock ("<STATE>" + juce::String::repeatedString ("<a>", 50000) + juce::String::repeatedString ("</a>", 50000) + "</STATE>");
    ASSERT_TRUE (deep.replaceWithData (deepBlock.getData(), deepBlock.getSize()));

    struct Case { juce::String path; char const* message; };
    Case const cases[] = {
        { "/dev/zero", "larger than 1.0 MB" },
        { huge.getFullPathName(), "larger than 1.0 MB" },
        { deep.getFullPathName(), "nests elements more than 16 deep" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto const out = dir.getChildFile ("out.wav");
        auto const r = runTool ({ "--state", c.path, "-o", out.getFullPathName(), "--tail", "0" }, dir);
        EXPECT_TRUE (r.exited (1)) << "status " << r.status << ": " << r.messages;
        EXPECT_TRUE (r.messages.contains ("refused: it")) << r.messages;
        EXPECT_TRUE (r.messages.contains (c.message)) << r.messages;
        EXPECT_FALSE (out.exists());
    }
    huge.deleteFile();
    deep.deleteFile();
    EXPECT_TRUE (leftovers (dir).isEmpty()) << leftovers (dir).joinIntoString (", ");
}

// A render that dies of a crash signal while it writes still removes its hidden temporary output,
// and still dies of that signal.
TEST (RenderHostileInput, ACrashRemovesTheTemporaryOutput)
{
    for (auto const sig : { SIGSEGV, SIGABRT })
    {
        SCOPED_TRACE (sig);
        auto const dir = freshFolder ("crash");
        Child child ({ "-o", dir.getChildFile ("demo.wav").getFullPathName(), "--tail", "600" }, dir.getChildFile ("log.txt"));

        // Wait for the temporary output to appear, then crash the tool while it renders.
        bool writing = false;
        for (int i = 0; i < 600 && ! writing; ++i)
        {
            writing = ! leftovers (dir).isEmpty();
            if (! writing)
                juce::Thread::sleep (50);
        }
        ASSERT_TRUE (writing) << "no temporary output appeared";
        ::kill (child.pid, sig);
        auto const r = child.wait();

        EXPECT_TRUE (WIFSIGNALED (r.status) && WTERMSIG (r.status) == sig) << "status " << r.status << ": " << r.messages;
        EXPECT_TRUE (leftovers (dir).isEmpty()) << "left behind: " << leftovers (dir).joinIntoString (", ");
    }
}
