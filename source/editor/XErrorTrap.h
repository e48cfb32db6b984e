#pragma once

#include <functional>

namespace tvr::web
{
// Inside a plug-in JUCE leaves X error handling to the host, and a host without a handler exits on
// the first error. The page's window belongs to the helper process and can vanish at any time (a
// crash), while JUCE's embedding still makes requests about it, also from messages it posted
// earlier. So the windows of our embeddings are registered here, and an error handler chained in
// front of the host's swallows errors about exactly those windows and passes on all others.
void guardXWindow (unsigned long window);

// Runs fn with every X error on JUCE's display ignored, flushed before returning.
void withXErrorsIgnored (std::function<void()> const& fn);

// Whether the X input focus is on this window or inside it (asked of the server, on JUCE's display).
bool xInputFocusIsIn (unsigned long window);
} // namespace tvr::web
