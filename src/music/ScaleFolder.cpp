/*
 * Finds the user's scale folder from the environment, reads scale files with a size bound, and
 * hands their text to ScaleFile's parsers. load lists the folder's regular scale files, sorts
 * them, and passes each through loadFile, which reads it with readFile and then parses it. Scales
 * from good files are appended in file order, and each failing file adds one message.
 */
#include "ScaleFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

std::filesystem::path ScaleFolder::userFolder()
{
    const std::filesystem::path scalesBelowConfig = std::filesystem::path ("aurelin") / "scales";

    // A relative XDG_CONFIG_HOME is ignored in favour of HOME, and an empty HOME gives no folder.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && std::filesystem::path (xdg).is_absolute())
        return std::filesystem::path (xdg) / scalesBelowConfig;

    if (const auto* home = std::getenv ("HOME"); home != nullptr && *home != 0)
        return std::filesystem::path (home) / ".config" / scalesBelowConfig;

    return {};
}

ScaleFolder::Text ScaleFolder::readFile (const std::filesystem::path& file)
{
    const auto name = file.string();
    std::ifstream stream (file, std::ios::binary);

    if (! stream)
        return { {}, name + ": cannot be read" };

    // A file's size, where it has one, refuses a long file unread and sizes the text;
    // one byte past the limit tells a file that is too long, without reading all of it.
    std::error_code noSize;
    const auto size = std::filesystem::file_size (file, noSize);

    if (! noSize && size > maxFileBytes)
        return { {}, name + ": longer than " + std::to_string (maxFileBytes / 1024) + " KiB, not a scale file" };

    // With no known size the buffer is maxFileBytes + 1. For example, a 2048-byte file gets a
    // 2049-byte buffer, the read stops at end of file, and gcount shrinks the text to 2048.
    std::string text ((noSize ? maxFileBytes : (std::size_t) size) + 1, '\0');
    stream.read (text.data(), (std::streamsize) text.size());
    text.resize ((std::size_t) stream.gcount());

    if (text.size() > maxFileBytes)
        return { {}, name + ": longer than " + std::to_string (maxFileBytes / 1024) + " KiB, not a scale file" };

    // Reaching end of file early sets only eof and fail, so just a real read error lands here.
    if (stream.bad())
        return { {}, name + ": cannot be read" };

    return { std::move (text), {} };
}

ScaleFile::Result ScaleFolder::loadFile (const std::filesystem::path& file)
{
    const auto read = readFile (file);

    if (! read.ok())
        return { {}, read.error };

    return ScaleFile::parse (read.text, file.string());
}

ScaleFolder::Contents ScaleFolder::load (const std::filesystem::path& folder)
{
    Contents contents;
    std::vector<std::filesystem::path> files;
    std::error_code error;

    // Any error from the listing or the regular-file check ends the listing, keeping the files
    // found so far.
    for (std::filesystem::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
        if (ScaleFile::isScaleFileName (it->path().string()) && it->is_regular_file (error))
            files.push_back (it->path());

    // Sorting gives a path order that does not depend on the directory's own order.
    std::sort (files.begin(), files.end());

    for (const auto& file : files)
    {
        auto result = loadFile (file);

        if (result.ok())
            contents.scales.insert (contents.scales.end(), result.scales.begin(), result.scales.end());
        else
            contents.errors.push_back (std::move (result.error));
    }

    return contents;
}
