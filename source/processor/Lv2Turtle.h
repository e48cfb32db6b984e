#pragma once

#include <juce_core/juce_core.h>

class TavrinProcessor;

// The Turtle files of the LV2 bundle, written in place of those of JUCE 7.0.5's generator: its
// parameters are patch properties no host reads the values of, its programme presets use a
// property it never defines, and its author fields point at nothing. Here every parameter is a
// control port with its default and range (Lv2Controls.h), each factory show is a preset that
// names its port values besides its programme number, the author is the company with its e-mail
// and website, and everything is said in the LV2 vocabulary that lv2_validate checks against.
namespace tvr::lv2
{
struct BundleText
{
    juce::String manifest, dsp, ui, presets; // manifest.ttl, dsp.ttl, ui.ttl, presets.ttl
};

// uri: the plug-in's URI; binary: the shared library's file name inside the bundle.
BundleText describeBundle (TavrinProcessor& processor, juce::String const& uri, juce::String const& binary);

// Writes the four files into the bundle folder; false when one could not be written.
bool writeBundle (BundleText const& text, juce::File const& folder);
} // namespace tvr::lv2
