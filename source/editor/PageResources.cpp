#include "PageResources.h"

namespace tvr::web
{
juce::String mimeTypeForFileName (juce::String const& fileName)
{
    auto const ext = (fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", false, false) : fileName).toLowerCase();
    static std::pair<char const*, char const*> const table[] = {
        { "html", "text/html" },  { "js", "application/javascript" }, { "css", "text/css" },
        { "ttf", "font/ttf" },    { "woff2", "font/woff2" },          { "png", "image/png" },
        { "svg", "image/svg+xml" }, { "json", "application/json" },
    };
    for (auto const& [e, mime] : table)
        if (ext == e)
            return mime;
    return "application/octet-stream";
}

// A request names a file by its path under web/: the query and fragment are dropped, "" and "/"
// mean plugin.html, and a path with an empty, "." or ".." segment or a backslash names nothing, so
// no request reaches outside the stored page.
std::optional<WebView::Resource> findPageResource (std::span<StoredFile const> files, juce::String const& requested)
{
    auto path = requested.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (path.startsWithChar ('/'))
        path = path.substring (1);
    if (path.isEmpty())
        path = "plugin.html";
    if (path.containsChar ('\\'))
        return std::nullopt;
    for (auto const& segment : juce::StringArray::fromTokens (path, "/", ""))
        if (segment.isEmpty() || segment == "." || segment == "..")
            return std::nullopt;

    for (auto const& f : files)
        if (path == juce::String::fromUTF8 (f.name))
        {
            WebView::Resource r;
            auto const* bytes = reinterpret_cast<std::byte const*> (f.data);
            r.data.assign (bytes, bytes + f.size);
            r.mimeType = mimeTypeForFileName (path);
            return r;
        }
    return std::nullopt;
}
} // namespace tvr::web
