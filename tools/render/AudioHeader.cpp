/*
 * Walks the chunk headers of a WAV, RF64 or AIFF file by hand to find where the audio data begins
 * and how many frames the header claims, and puts any layout fault into damage as readable text
 * instead of failing. RIFF sizes are little-endian and AIFF sizes are big-endian, and the riff
 * flag picks between them for each read. Every exit returns the same AudioHeader h, so fields set
 * before a fault stay set in the result.
 */
#include "AudioHeader.h"

#include <cstring>

namespace tvr::render
{
AudioHeader readAudioHeader (juce::File const& file)
{
    AudioHeader h;
    juce::FileInputStream in (file);
    // An unopenable file, or a file with an unknown signature, gives the default header: no damage
    // and dataStart -1.
    if (! in.openedOk())
        return h;
    auto const fileSize = file.getSize();

    char id[4];
    if (in.read (id, 4) != 4)
        return h;
    auto const riff = std::memcmp (id, "RIFF", 4) == 0 || std::memcmp (id, "RF64", 4) == 0;
    if (! riff && std::memcmp (id, "FORM", 4) != 0)
        return h;
    // Skips the 4-byte total size and the 4-byte form type.
    in.skipNextBytes (8); // the file's own size and its type

    bool haveFormat = false;
    int frameBytes = 0;
    std::optional<juce::int64> ds64DataBytes; // RF64 keeps the data size in its own chunk
    auto const damaged = [&h] (juce::String const& why) { h.damage = why; return h; };

    while (! in.isExhausted())
    {
        if (in.read (id, 4) != 4)
            break;
        // Read as unsigned 32-bit so that a size above 2^31 stays positive; RF64's marker
        // 0xffffffff becomes 4294967295, which the data branch tests for.
        auto const size = (juce::int64) (riff ? (juce::uint32) in.readInt() : (juce::uint32) in.readIntBigEndian());
        auto const body = in.getPosition();
        auto const name = juce::String (id, 4).quoted ('\'');
        auto const isData = std::memcmp (id, riff ? "data" : "SSND", 4) == 0;
        // The audio itself may be cut short (that is a truncated file, not a damaged header).
        if (! isData && body + size > fileSize)
            return damaged ("its " + name + " chunk claims " + juce::String (size) + " bytes, more than the file holds");

        if (riff && std::memcmp (id, "fmt ", 4) == 0)
        {
            // A fmt chunk must hold at least the 16 bytes of fields read below.
            if (size < 16)
                return damaged ("its format chunk is " + juce::String (size) + " bytes long, too short");
            // Skips the format tag, then reads the channel count as unsigned 16-bit.
            in.skipNextBytes (2);
            auto const channels = (int) (juce::uint16) in.readShort();
            in.skipNextBytes (10); // sample rate, bytes a second, block alignment
            auto const bits = (int) (juce::uint16) in.readShort();
            if (bits == 0)
                return damaged ("its format chunk gives 0 bits per sample");
            // Samples are rounded up to whole bytes: stereo at 24 bits gives 2 * 3 = 6 bytes a
            // frame, and 20 bits also gives 3 bytes a sample.
            frameBytes = channels * ((bits + 7) / 8);
            haveFormat = true;
        }
        else if (riff && std::memcmp (id, "ds64", 4) == 0 && size >= 16)
        {
            // Skips the 64-bit RIFF size; the 64-bit data size follows it.
            in.skipNextBytes (8);
            ds64DataBytes = in.readInt64();
        }
        else if (riff && isData)
        {
            if (! haveFormat)
                return damaged ("its data chunk comes before its format chunk");
            h.dataStart = body;
            // In RF64 the data chunk's own size is 0xffffffff and its real size sits in ds64.
            // Without a ds64 chunk, the marker itself is taken as the byte count.
            auto const bytes = size == 0xffffffff && ds64DataBytes ? *ds64DataBytes : size;
            if (frameBytes > 0)
                h.claimedFrames = bytes / frameBytes;
            // WAV returns at the data chunk, so chunks after it are never read.
            return h;
        }
        else if (! riff && std::memcmp (id, "COMM", 4) == 0)
        {
            if (size < 18)
                return damaged ("its format chunk is " + juce::String (size) + " bytes long, too short");
            in.skipNextBytes (2);
            // COMM holds the channel count (skipped here), then the frame count, then the bits per
            // sample.
            h.claimedFrames = (juce::int64) (juce::uint32) in.readIntBigEndian();
            auto const bits = (int) in.readShortBigEndian();
            if (bits <= 0 || bits > 32)
                return damaged ("its format chunk gives " + juce::String (bits) + " bits per sample");
            haveFormat = true;
        }
        else if (! riff && isData)
        {
            // SSND's body starts with an offset and a block size of 4 bytes each, so the audio
            // begins 8 bytes in, plus the offset.
            h.dataStart = body + 8 + (juce::int64) (juce::uint32) in.readIntBigEndian(); // after offset and block size
        }
        // A chunk of odd length is followed by a pad byte: a 5-byte chunk puts the next header at
        // body + 6.
        in.setPosition (body + size + (size & 1)); // chunks are padded to even lengths
    }
    // The loop ends at end of stream or on a short read; AIFF always arrives here, and so does a
    // WAV with no data chunk.
    if (! haveFormat)
        return damaged ("it has no format chunk");
    return h;
}
} // namespace tvr::render
