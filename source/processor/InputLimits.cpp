#include "InputLimits.h"

#include <cstring>

namespace tvr
{
namespace
{
using Ptr = juce::String::CharPointerType;

// JUCE's reader takes ASCII letters, digits and "_-:." for names, and from U+00A0 up any letter or digit.
bool isNameChar (juce::juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

// Walks XML text the way JUCE 7's XmlDocument does (skipping white space, comments and processing
// instructions where it skips them, reading tags, attributes, quoted values and text where it
// reads them) and counts, with a plain counter instead of its recursion, how many elements are open
// at once. Where that reader would recurse the scan goes one level deeper; where it would give up
// on an element the scan does too. What it cannot follow safely it refuses.
class NestingScan
{
public:
    NestingScan (juce::String const& text, int maxDepth) : input (text.getCharPointer()), limit (maxDepth) {}

    juce::String run()
    {
        skipWhiteSpace();
        if (outOfData)
            return {};
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return "it declares a document type";

        int depth = openTag() == Tag::withContent ? 1 : 0; // the document element
        while (depth > 0 && refusal.isEmpty() && ! outOfData)
        {
            if (depth > limit)
                return "it nests elements more than " + juce::String (limit) + " deep";

            auto const before = input;
            skipWhiteSpace();
            if (outOfData)
                break;

            if (*input != '<')
            {
                input = before; // the reader takes text from before the white space
                readText();
                if (input == before && refusal.isEmpty() && ! outOfData)
                    return "it holds markup the reader would never get past";
                continue;
            }

            auto const next = input[1];
            if (next == '/')
            {
                auto const close = input.indexOf ((juce::juce_wchar) '>');
                if (close >= 0)
                    input += close + 1;
                --depth;
            }
            else if (next == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                input += 9;
                auto const end = input.indexOf (juce::CharPointer_ASCII ("]]>"));
                if (end < 0)
                    break;
                input += end + 3;
            }
            else
            {
                switch (openTag())
                {
                    case Tag::none: --depth; break; // the reader stops reading this element's content
                    case Tag::withContent: ++depth; break;
                    case Tag::empty: break;
                }
            }
        }
        return refusal;
    }

private:
    enum class Tag { none, empty, withContent };

    Ptr input;
    int const limit;
    bool outOfData = false;
    juce::String refusal;

    void skipWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;
            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                input += 4;
                if (! skipPast ("-->"))
                    return;
                continue;
            }
            if (input[1] == '?')
            {
                input += 2;
                if (! skipPast ("?>"))
                    return;
                continue;
            }
            return;
        }
    }

    bool skipPast (char const* marker)
    {
        auto const at = input.indexOf (juce::CharPointer_ASCII (marker));
        if (at < 0)
        {
            outOfData = true;
            return false;
        }
        input += at + (int) std::strlen (marker);
        return true;
    }

    void skipName()
    {
        while (isNameChar (*input))
            ++input;
    }

    // An element's start tag: none when the reader would return no element (no name), empty when it
    // reads no content (a "/>" ending, a malformed attribute, a stray character), withContent when
    // the tag ends with ">" and the reader goes on to read the element's content.
    Tag openTag()
    {
        skipWhiteSpace();
        if (outOfData || *input != '<')
            return Tag::none;
        ++input;
        if (! isNameChar (*input))
        {
            skipWhiteSpace();
            if (! isNameChar (*input))
                return Tag::none;
        }
        skipName();

        for (;;)
        {
            skipWhiteSpace();
            auto const c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Tag::empty;
            }
            if (c == '>')
            {
                ++input;
                return Tag::withContent;
            }
            if (! isNameChar (c))
                return Tag::empty;

            skipName();
            skipWhiteSpace();
            auto const equals = *input;
            if (equals != 0)
                ++input;
            if (equals != '=')
                return Tag::empty;
            skipWhiteSpace();
            if (*input != '"' && *input != '\'')
                return Tag::empty;
            readQuoted();
            if (outOfData || refusal.isNotEmpty())
                return Tag::empty;
        }
    }

    void readQuoted()
    {
        auto const quote = *input;
        ++input;
        while (refusal.isEmpty())
        {
            auto const c = *input;
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == quote)
            {
                ++input;
                return;
            }
            if (c == '&')
                readEntity();
            else
                ++input;
        }
    }

    // Text between tags, up to the next "<" that is not a comment.
    void readText()
    {
        while (refusal.isEmpty())
        {
            auto const c = *input;
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == '&')
            {
                readEntity();
                continue;
            }
            if (c != '<')
            {
                ++input;
                continue;
            }
            if (! (input[1] == '!' && input[2] == '-' && input[3] == '-'))
                return;
            input += 4;
            if (! skipPast ("-->"))
                return;
        }
    }

    // Only what JUCE's writer produces: the five named entities and well-formed character numbers.
    // The reader would look any other name up in a document type or, failing that, read the name
    // itself as markup.
    void readEntity()
    {
        ++input; // "&"
        for (auto const* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            auto const length = (int) std::strlen (name);
            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return;
            }
        }
        if (*input == '#')
        {
            auto p = input + 1;
            auto const hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;
            int digits = 0;
            while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'))
                ++p, ++digits;
            if (digits > 0 && digits <= (hex ? 8 : 12) && *p == ';')
            {
                input = p + 1;
                return;
            }
        }
        refusal = "it holds an entity reference other than a named character or a character number";
    }
};
} // namespace

juce::String xmlRefusal (juce::String const& text, int maxDepth)
{
    return NestingScan (text, maxDepth).run();
}

std::optional<juce::MemoryBlock> readFileCapped (juce::File const& file, juce::int64 maxBytes, juce::String* why)
{
    auto const fail = [why] (juce::String const& reason) -> std::optional<juce::MemoryBlock>
    {
        if (why != nullptr)
            *why = reason;
        return std::nullopt;
    };
    if (file.isDirectory())
        return fail ("it is a folder");
    if (! file.exists())
        return fail ("it does not exist");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return fail ("it cannot be opened (" + in.getStatus().getErrorMessage() + ")");

    // One byte past the cap tells a file that is too large; the size the file system reports
    // means nothing for a device or a pipe, so it is not asked.
    juce::MemoryOutputStream out;
    auto const copied = out.writeFromInputStream (in, maxBytes + 1);
    if (copied > maxBytes)
        return fail ("it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes) + ", more than any such file holds");
    return out.getMemoryBlock();
}

std::optional<juce::String> readTextFileCapped (juce::File const& file, juce::int64 maxBytes, juce::String* why)
{
    auto const data = readFileCapped (file, maxBytes, why);
    if (! data)
        return std::nullopt;
    return juce::String::createStringFromData (data->getData(), (int) data->getSize());
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (juce::String const& text, juce::String* why)
{
    auto const refusal = xmlRefusal (text);
    if (refusal.isNotEmpty())
    {
        if (why != nullptr)
            *why = refusal;
        return nullptr;
    }
    auto xml = juce::parseXML (text);
    if (xml == nullptr && why != nullptr)
        *why = "it is not XML";
    return xml;
}

std::unique_ptr<juce::XmlElement> readXmlFileChecked (juce::File const& file, juce::int64 maxBytes, juce::String* why)
{
    auto const text = readTextFileCapped (file, maxBytes, why);
    return text ? parseXmlChecked (*text, why) : nullptr;
}

namespace
{
// The text of a state block as JUCE's getXmlFromBinary takes it; nothing for a foreign block.
std::optional<juce::String> stateBlockText (void const* data, juce::int64 numBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || numBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return std::nullopt;
    auto const length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return std::nullopt;
    return juce::String::fromUTF8 (static_cast<char const*> (data) + 8, (int) juce::jmin<juce::int64> (numBytes - 8, length));
}
} // namespace

juce::String stateBlockRefusal (void const* data, juce::int64 numBytes)
{
    if (numBytes > limits::stateBytes)
        return "it is larger than " + juce::File::descriptionOfSizeInBytes (limits::stateBytes) + ", more than any saved state holds";
    auto const text = stateBlockText (data, numBytes);
    return text ? xmlRefusal (*text) : juce::String();
}

std::unique_ptr<juce::XmlElement> xmlFromStateBlock (void const* data, juce::int64 numBytes, juce::String* why)
{
    auto const fail = [why] (juce::String const& reason) -> std::unique_ptr<juce::XmlElement>
    {
        if (why != nullptr)
            *why = reason;
        return nullptr;
    };
    if (auto const refusal = stateBlockRefusal (data, numBytes); refusal.isNotEmpty())
        return fail (refusal);
    auto const text = stateBlockText (data, numBytes);
    if (! text)
        return fail ("it is not a plug-in state block");
    auto xml = juce::parseXML (*text);
    return xml != nullptr ? std::move (xml) : fail ("it is not XML");
}

juce::String pngRefusal (void const* data, size_t numBytes)
{
    if (numBytes > (size_t) limits::pictureBytes)
        return "it is larger than " + juce::File::descriptionOfSizeInBytes (limits::pictureBytes);
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    auto const* bytes = static_cast<unsigned char const*> (data);
    if (data == nullptr || numBytes < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return "it has no PNG signature";

    // Chunks: a big-endian length, a four-letter type, the data, a CRC.
    size_t at = sizeof (signature);
    bool first = true;
    while (at + 12 <= numBytes)
    {
        auto const length = (size_t) juce::ByteOrder::bigEndianInt (bytes + at);
        auto const* type = bytes + at + 4;
        if (length > numBytes - at - 12)
            return "a chunk runs past the end";
        if (first)
        {
            if (std::memcmp (type, "IHDR", 4) != 0 || length != 13)
                return "it does not start with a header chunk";
            auto const width = juce::ByteOrder::bigEndianInt (bytes + at + 8);
            auto const height = juce::ByteOrder::bigEndianInt (bytes + at + 12);
            if (width == 0 || height == 0 || width > (juce::uint32) limits::picturePixels || height > (juce::uint32) limits::picturePixels)
                return "it is " + juce::String (width) + " x " + juce::String (height) + " pixels";
            first = false;
        }
        at += length + 12;
        if (std::memcmp (type, "IEND", 4) == 0)
            return at == numBytes ? juce::String() : "it has bytes after its end";
    }
    return "it has no end chunk";
}

std::optional<juce::MemoryBlock> pngFromDataUrl (juce::String const& url)
{
    auto const marker = url.indexOf ("base64,");
    auto const encoded = marker < 0 ? juce::String() : url.substring (marker + 7);
    juce::MemoryOutputStream bytes;
    if (encoded.isEmpty() || encoded.length() > limits::pictureBytes / 3 * 4 + 4 || ! juce::Base64::convertFromBase64 (bytes, encoded))
        return std::nullopt;
    if (pngRefusal (bytes.getData(), bytes.getDataSize()).isNotEmpty())
        return std::nullopt;
    return bytes.getMemoryBlock();
}

bool setAsideIfRefused (juce::File const& xmlFile, juce::int64 maxBytes)
{
    if (! xmlFile.existsAsFile())
        return true;
    auto const text = readTextFileCapped (xmlFile, maxBytes);
    if (text && xmlRefusal (*text).isEmpty())
        return true;
    auto const aside = xmlFile.getSiblingFile (xmlFile.getFileName() + ".refused");
    aside.deleteFile();
    return xmlFile.moveFileTo (aside);
}
} // namespace tvr
