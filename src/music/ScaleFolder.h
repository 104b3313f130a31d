#pragma once

#include "ScaleFile.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/** The per-user folder of scale files, and the bounded reading of any scale file.

    The folder is $XDG_CONFIG_HOME/aurelin/scales, or ~/.config/aurelin/scales when
    XDG_CONFIG_HOME is unset or not an absolute path. Every .reascale and .scl file in
    it (not its subfolders) is read when the library opens; a file that cannot be read
    or holds anything wrong is left out with its message, and the others still load.

    JUCE-free; reads files, so never on the audio thread.
*/
namespace ScaleFolder
{
    /** The largest scale file we read: a library of a few thousand scales fits in it,
        and a device or a stray huge file named by mistake is refused at once. */
    constexpr std::size_t maxFileBytes = 1 << 20;

    /** The user's scales folder, whether or not it exists; empty when neither
        XDG_CONFIG_HOME nor HOME says where it is. */
    std::filesystem::path userFolder();

    /** A file's text, at most maxFileBytes; otherwise the message that says why not
        (it names the file). */
    struct Text
    {
        std::string text;
        std::string error;

        bool ok() const noexcept    { return error.empty(); }
    };

    Text readFile (const std::filesystem::path& file);

    /** A file read and parsed as its extension says. */
    ScaleFile::Result loadFile (const std::filesystem::path& file);

    /** Every scale of every scale file in the folder, files in name order, and one
        message for each file left out. A missing folder holds nothing. */
    struct Contents
    {
        std::vector<ScaleFile::Scale> scales;
        std::vector<std::string> errors;
    };

    Contents load (const std::filesystem::path& folder);
}
