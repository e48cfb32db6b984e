#pragma once

#include <functional>

namespace tvr::web
{
// Runs fn with X protocol errors on JUCE's display ignored (and flushed before returning).
void withXErrorsIgnored (std::function<void()> const& fn);
} // namespace tvr::web
