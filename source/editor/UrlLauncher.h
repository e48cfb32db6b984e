#pragma once

#include <juce_core/juce_core.h>

namespace tvr::web
{
// True for an absolute https address made only of characters a URL may hold unescaped: a host of
// letters, digits, dots and hyphens, an optional port, then path, query and fragment without
// quotes, backslashes, backticks, "$", spaces or control characters, and only well-formed "%xx"
// escapes. Anything else is refused before it gets near a launcher.
bool isWellFormedHttpsUrl (juce::String const& url);

// Starts `program` (looked up on PATH) with the given arguments, each passed as one argument and
// never through a shell. The program runs detached in its own session under a short-lived
// intermediate child, which is reaped before this returns (the program itself is adopted by init),
// so nothing waits on it and no zombie is left. Returns false when the program is not found or
// could not be started.
bool launchDetached (juce::String const& program, juce::StringArray const& arguments);
} // namespace tvr::web
