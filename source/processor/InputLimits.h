#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>

// Limits on what Tavrin reads from outside: host state blocks, user presets, the settings and
// favourites files, and the files given to its tools. JUCE's XML reader recurses once per nesting
// level (a deep enough document overflows any stack) and its file readers read to the end (a
// device or a huge file exhausts memory), so input is measured here first and refused before it
// reaches them. Nothing here recurses, and nothing reads past its cap.
namespace tvr
{
namespace limits
{
// Tavrin's documents are two levels deep (STATE > PARAM, PROPERTIES > VALUE).
inline constexpr int xmlDepth = 16;
// A saved state or user preset is about 6 kB, the settings file under 1 kB, the favourites file
// a few hundred bytes: no real file comes near these.
inline constexpr juce::int64 stateBytes = 1024 * 1024;
inline constexpr juce::int64 settingsBytes = 256 * 1024;
inline constexpr juce::int64 favouritesBytes = 64 * 1024;
// The page's ticket stub is a 1080 x 1350 PNG of a megabyte or two.
inline constexpr juce::int64 pictureBytes = 16 * 1024 * 1024;
inline constexpr int picturePixels = 8192; // a side
} // namespace limits

// Why this XML text must not be handed to JUCE's reader; empty when it may be. Measures how deep
// JUCE's reader would recurse into it (following that reader's own rules for tags, attributes,
// comments and text) and refuses documents deeper than maxDepth, document type declarations (the
// reader expands their entities recursively and may read files they name) and entity references
// other than the five predefined ones and character references (the reader parses an unknown
// one's name as markup).
juce::String xmlRefusal (juce::String const& text, int maxDepth = limits::xmlDepth);

// The whole content of a file when it can be read and holds at most maxBytes; otherwise nothing,
// with the reason in why (when given). Reads at most maxBytes + 1 bytes whatever the file is.
std::optional<juce::MemoryBlock> readFileCapped (juce::File const& file, juce::int64 maxBytes, juce::String* why = nullptr);

// The same as text, decoded as JUCE's file readers decode it (UTF-8, or UTF-16 with a byte-order mark).
std::optional<juce::String> readTextFileCapped (juce::File const& file, juce::int64 maxBytes, juce::String* why = nullptr);

// JUCE's parseXML of text that passed xmlRefusal; nullptr (with the reason) otherwise.
std::unique_ptr<juce::XmlElement> parseXmlChecked (juce::String const& text, juce::String* why = nullptr);

// An XML file of at most maxBytes, parsed after the checks.
std::unique_ptr<juce::XmlElement> readXmlFileChecked (juce::File const& file, juce::int64 maxBytes, juce::String* why = nullptr);

// Why a plug-in state block ("VC2!", the text's length, the text) must not be parsed: larger than
// the cap, or text that xmlRefusal refuses. Empty when it may be, and for a block of another kind.
juce::String stateBlockRefusal (void const* data, juce::int64 numBytes);

// The XML inside a plug-in state block, taken exactly as JUCE's AudioProcessor::getXmlFromBinary
// takes it, when stateBlockRefusal has nothing against it.
std::unique_ptr<juce::XmlElement> xmlFromStateBlock (void const* data, juce::int64 numBytes, juce::String* why = nullptr);

// Why bytes are not a PNG picture fit to be written out: no PNG signature, no header chunk first
// or one giving 0 or more than picturePixels pixels a side, a chunk that runs past the end, no end
// chunk or bytes after it, or more than pictureBytes in all. Empty when they are one.
juce::String pngRefusal (void const* data, size_t numBytes);

// The PNG in a data URL (the Base64 text after its first "base64,"): decoded only when the text is
// no longer than a picture under the cap needs, and returned only when pngRefusal accepts it.
std::optional<juce::MemoryBlock> pngFromDataUrl (juce::String const& url);

// For readers that always load a file whole and parse it themselves (JUCE's PropertiesFile): a
// file the checks refuse is renamed to its name plus ".refused", so the reader starts empty instead
// of crashing, and the file stays for whoever wants to look at it. True when the file may be read.
bool setAsideIfRefused (juce::File const& xmlFile, juce::int64 maxBytes);
} // namespace tvr
