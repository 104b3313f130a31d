#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** Scale files that users share, read into sets of intervals above a tonic:

    - ".reascale": one scale a line, `0 "Name" 102034050607` (a number, the name in
      double quotes, then twelve digits from the tonic up; a non-zero digit marks a
      pitch class that is present); lines starting with # or ; and blank lines are
      skipped.
    - ".scl": one scale a file, twelve-tone equal only: a description line, the number
      of pitches, then the pitches above the tonic in cents (with a point) or as
      ratios, each a multiple of 100 cents within a cent, the last one the octave
      (1200 cents or 2/1); lines starting with ! are comments.

    The parsers take the file's text and its name (for messages and, in a .scl
    without a description, the scale's name) and touch no file system, so anything
    may feed them. A file with anything wrong in it gives no scales and one message
    that names the file, the line and what is wrong.

    JUCE-free; any thread but the audio thread (they allocate).
*/
namespace ScaleFile
{
    struct Scale
    {
        std::string name;
        std::uint16_t intervals = 0;   // bit k: k semitones above the tonic; bit 0 always set
    };

    struct Result
    {
        std::vector<Scale> scales;
        std::string error;              // "file:line: what is wrong", empty when the file was read

        bool ok() const noexcept        { return error.empty(); }
    };

    Result parseReascale (std::string_view text, std::string_view fileName);
    Result parseScl (std::string_view text, std::string_view fileName);

    /** By the file name's extension (.reascale or .scl, any case); any other is refused. */
    Result parse (std::string_view text, std::string_view fileName);

    /** True for a name that parse reads: .reascale or .scl, in any case. */
    bool isScaleFileName (std::string_view fileName);
}
