#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace tvr::render
{
// What a WAV, RF64 or AIFF file's own chunks say, read without JUCE's reader: JUCE's reader takes
// some damaged layouts for an empty file (it then renders silence), so the layout is checked here.
struct AudioHeader
{
    juce::int64 dataStart = -1;               // first byte of the audio data; -1: not found
    std::optional<juce::int64> claimedFrames; // sample frames the header claims, when it says
    juce::String damage;                      // why the layout is damaged; empty when it is not
};

// Walks the file's chunks up to its audio data (AIFF: through all of them, its format chunk may
// come last). Damaged: a format chunk that is missing, too short, after the data (WAV) or with no
// bits per sample, or a chunk before the data that claims more bytes than the file holds.
AudioHeader readAudioHeader (juce::File const& file);
} // namespace tvr::render
