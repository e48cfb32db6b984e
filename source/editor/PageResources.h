#pragma once

#include "WebView.h"

#include <cstddef>
#include <optional>
#include <span>

namespace tvr::web
{
// One page file stored inside the plug-in (the table is generated at build time from web/ and the
// npm files the page uses).
struct StoredFile
{
    char const* name; // path under web/ ("stage/view.js"); case-sensitive
    unsigned char const* data;
    std::size_t size;
};

std::span<StoredFile const> storedPageFiles();

// MIME type from the text after the last "." of a file name, lower-cased.
juce::String mimeTypeForFileName (juce::String const& fileName);

// Resolves a requested path the way the page expects: query and fragment dropped, "" and "/" mean
// plugin.html, then an exact match on the path under web/. A path with an empty, "." or ".."
// segment or a backslash, or no match: no resource.
std::optional<WebView::Resource> findPageResource (std::span<StoredFile const> files, juce::String const& path);
} // namespace tvr::web
