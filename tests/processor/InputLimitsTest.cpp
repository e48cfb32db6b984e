// The checks every outside document passes before JUCE's recursive XML reader sees it, and the
// capped file reads.
#include "processor/InputLimits.h"
#include "processor/TavrinProcessor.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
// Built as std::string: appending to a juce::String measures it each time.
juce::String repeated (juce::String const& piece, int times)
{
    std::string s;
    auto const p = piece.toStdString();
    s.reserve (p.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += p;
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

juce::String nested (int levels, juce::String const& open = "<a>", juce::String const& close = "</a>")
{
    return repeated (open, levels) + repeated (close, levels);
}

// How deep JUCE's tree goes: elements inside elements, counted without recursion.
int treeDepth (juce::XmlElement const& root)
{
    int deepest = 0;
    std::vector<std::pair<juce::XmlElement const*, int>> stack { { &root, 1 } };
    while (! stack.empty())
    {
        auto const [e, d] = stack.back();
        stack.pop_back();
        deepest = std::max (deepest, d);
        for (auto* child : e->getChildIterator())
            stack.emplace_back (child, d + 1);
    }
    return deepest;
}

juce::File scratch (juce::String const& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrin-limits-" + name);
}
} // namespace

// What Tavrin writes passes; what would make JUCE's reader recurse too deep, read files, expand
// entities or loop forever does not, however it is disguised.
TEST (InputLimits, DocumentsTavrinWritesPassAndHostileOnesDoNot)
{
    TavrinProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto const state = juce::String::fromUTF8 (static_cast<char const*> (block.getData()) + 8, (int) block.getSize() - 9);
    auto const preset = juce::parseXML (state)->toString(); // declaration, CR LF, wrapped attributes

    struct Case { char const* what; juce::String text; bool passes; };
    Case const cases[] = {
        { "a saved state", state, true },
        { "a user preset file", preset, true },
        { "a settings file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>\r\n  <VALUE name=\"scale\" val=\"1.3\"/>\r\n</PROPERTIES>\r\n", true },
        { "comments, CDATA, escapes", "<!-- c --><STATE a=\"&lt;&amp;&#10;&#x41;\"><!-- <x><x> --><![CDATA[<y><y>]]>t&gt;</STATE>", true },
        { "16 levels", nested (16), true },
        { "17 levels", nested (17), false },
        { "100,000 levels", nested (100000), false },
        { "levels never closed", repeated ("<a>", 100000), false },
        { "levels with attributes", nested (20, "<a b='>' c=\"/>\">", "</a>"), false },
        { "a document type", "<!DOCTYPE STATE [<!ENTITY e \"x\">]><STATE>&e;</STATE>", false },
        { "a document type naming a file", "<!DOCTYPE STATE SYSTEM \"/etc/passwd\"><STATE>&e;</STATE>", false },
        { "an unknown entity", "<STATE>&e;</STATE>", false },
        { "markup inside an entity name", "<STATE>&" + repeated ("<a>", 50) + ";</STATE>", false },
        { "a broken character number", "<STATE>&#x<a>;</STATE>", false },
        // The reader drops the element at the stray quote and reads the rest as its parent's content.
        { "a stray quote before deep content", "<r><a \"" + repeated ("<b>", 50) + "</r>", false },
        { "a processing instruction in content", "<STATE><?x?>t</STATE>", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ (tvr::xmlRefusal (c.text).isEmpty(), c.passes) << c.what << ": " << tvr::xmlRefusal (c.text);
}

// Random token soup, seed printed: whenever the scan lets a document through at depth k, the tree
// JUCE builds from it is no deeper than k levels of content; and for well-formed nesting the scan's
// limit is exact.
TEST (InputLimits, TheScanNeverUnderstatesTheReadersDepth)
{
    constexpr unsigned seed = 20240528;
    std::mt19937 rng (seed);
    char const* const tokens[] = { "<a>", "</a>", "<a/>", "<a x=\"", "\">", "\"", "'", " x='1'", "<!--", "-->", "<?p?>",
                                   "&amp;", "&", ";", " ", "t", "=", "<", ">", "/", "<![CDATA[", "]]>", "<b y='>'>", "</b>" };
    int checked = 0;
    for (int n = 0; n < 20000; ++n)
    {
        juce::String doc ("<r>");
        auto const length = 1 + (int) (rng() % 60);
        for (int i = 0; i < length; ++i)
            doc << tokens[rng() % std::size (tokens)];
        constexpr int limit = 3;
        if (tvr::xmlRefusal (doc, limit).isNotEmpty())
            continue;
        if (auto xml = juce::parseXML (doc))
        {
            ++checked;
            ASSERT_LE (treeDepth (*xml) - 1, limit) << "seed " << seed << ", document " << n << ": " << doc;
        }
    }
    EXPECT_GT (checked, 1000) << "seed " << seed;

    for (int depth = 1; depth <= 40; ++depth)
    {
        auto const doc = nested (depth, "<a k=\"v\">", "</a>");
        EXPECT_TRUE (tvr::xmlRefusal (doc, depth).isEmpty()) << depth;
        EXPECT_FALSE (tvr::xmlRefusal (doc, depth - 1).isEmpty()) << depth;
    }
}

// A device or an oversized file is read only to one byte past the cap; a file at the cap is whole.
TEST (InputLimits, FileReadsStopAtTheirCap)
{
    juce::String why;
    EXPECT_FALSE (tvr::readFileCapped (juce::File ("/dev/zero"), 4096, &why));
    EXPECT_TRUE (why.contains ("larger than")) << why;

    auto const f = scratch ("cap");
    juce::MemoryBlock bytes (5000, true);
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), 5000));
    auto const whole = tvr::readFileCapped (f, 5000);
    ASSERT_TRUE (whole);
    EXPECT_EQ (whole->getSize(), 5000u);
    EXPECT_FALSE (tvr::readFileCapped (f, 4999));
    f.deleteFile();

    EXPECT_FALSE (tvr::readFileCapped (f, 5000, &why));
    EXPECT_TRUE (why.contains ("does not exist")) << why;
    EXPECT_FALSE (tvr::readFileCapped (juce::File::getSpecialLocation (juce::File::tempDirectory), 5000, &why));
    EXPECT_TRUE (why.contains ("folder")) << why;
}

// The plug-in's own block reads back; a block over the cap, a deep one or a foreign one does not.
TEST (InputLimits, StateBlocksAreCheckedBeforeParsing)
{
    TavrinProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto const xml = tvr::xmlFromStateBlock (block.getData(), (juce::int64) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));

    auto blockOf = [] (juce::String const& text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        out.flush();
        return b;
    };
    juce::String why;
    auto const deep = blockOf ("<STATE>" + nested (100000) + "</STATE>");
    EXPECT_EQ (tvr::xmlFromStateBlock (deep.getData(), (juce::int64) deep.getSize(), &why), nullptr);
    EXPECT_TRUE (why.contains ("deep")) << why;

    auto const huge = blockOf ("<STATE a=\"" + repeated ("x", (int) tvr::limits::stateBytes) + "\"/>");
    EXPECT_EQ (tvr::xmlFromStateBlock (huge.getData(), (juce::int64) huge.getSize(), &why), nullptr);
    EXPECT_TRUE (why.contains ("larger than")) << why;

    EXPECT_EQ (tvr::xmlFromStateBlock ("VC2?....<STATE/>", 16), nullptr);
}

// A settings file the reader could not survive is renamed out of its way; a good one stays.
TEST (InputLimits, RefusedSettingsFilesAreSetAside)
{
    auto const f = scratch ("ui.settings");
    auto const aside = f.getSiblingFile (f.getFileName() + ".refused");
    auto const good = juce::String ("<PROPERTIES><VALUE name=\"scale\" val=\"1.3\"/></PROPERTIES>");
    ASSERT_TRUE (f.replaceWithText (good));
    EXPECT_TRUE (tvr::setAsideIfRefused (f, tvr::limits::settingsBytes));
    EXPECT_EQ (f.loadFileAsString(), good);

    ASSERT_TRUE (f.replaceWithText ("<PROPERTIES>" + nested (50000) + "</PROPERTIES>"));
    EXPECT_TRUE (tvr::setAsideIfRefused (f, tvr::limits::settingsBytes));
    EXPECT_FALSE (f.exists());
    EXPECT_TRUE (aside.existsAsFile());
    aside.deleteFile();
}
