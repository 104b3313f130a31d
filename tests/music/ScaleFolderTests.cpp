// The user's scales folder: where it is, what is read from it, and the files left out
// with their messages while the others still load.

#include "ScaleFolder.h"

#include "PitchClassMask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace
{
    /** Sets an environment variable for the test's length (unset when value is null). */
    struct ScopedEnvironment
    {
        // Keeps the variable's old value, if any, so the destructor can put it back; a null value
        // unsets the variable instead of setting it.
        ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
        {
            if (const auto* old = std::getenv (name))
                previous = old;

            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }

        // Restores what construction found: the saved value if there was one, otherwise the
        // variable is removed again.
        ~ScopedEnvironment()
        {
            if (previous.has_value())
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

        // Only the pointer is stored, so the name must outlive the object; the tests pass string
        // literals.
        const char* name;
        std::optional<std::string> previous;
    };

    void write (const std::filesystem::path& file, const std::string& text)
    {
        std::ofstream (file, std::ios::binary) << text;
    }
}

TEST (ScaleFolder, IsFoundWhereTheDesktopKeepsSettings)
{
    const ScopedEnvironment home ("HOME", "/home/player");

    {
        const ScopedEnvironment xdg ("XDG_CONFIG_HOME", "/etc/xdg-player");
        // An absolute XDG_CONFIG_HOME is the base, with the application's scales path appended.
        EXPECT_EQ (ScaleFolder::userFolder(), "/etc/xdg-player/aurelin/scales");
    }

    // Unset, empty and relative values are each passed over, and the folder falls back to .config
    // under HOME.
    for (const auto* unusable : { static_cast<const char*> (nullptr), "", "relative/config" })
    {
        const ScopedEnvironment xdg ("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ (ScaleFolder::userFolder(), "/home/player/.config/aurelin/scales") << (unusable != nullptr ? unusable : "unset");
    }
}

TEST (ScaleFolder, LoadsEveryScaleFileAndLeavesOutTheBrokenOnes)
{
    // The process id keeps concurrent runs apart; remove_all clears anything left by an earlier
    // run with the same id.
    const auto folder = std::filesystem::temp_directory_path() / ("aurelin-scales-" + std::to_string (::getpid()));
    std::filesystem::remove_all (folder);
    std::filesystem::create_directories (folder / "subfolder");

    write (folder / "b.reascale", "0 \"Hijaz\" 110011011010\n0 \"Minor Pentatonic\" 100203040050\n");
    write (folder / "a.SCL", "! a comment\nWhole tone\n6\n200.0\n400.0\n600.0\n800.0\n1000.0\n2/1\n");
    write (folder / "c.scl", "Quarter tones\n2\n150.0\n1200.0\n");
    write (folder / "notes.txt", "0 \"Not read\" 111111111111\n");
    write (folder / "subfolder" / "deeper.reascale", "0 \"Not read\" 111111111111\n");
    // One byte over the limit, so the file is refused by its size.
    write (folder / "huge.reascale", std::string (ScaleFolder::maxFileBytes + 1, '#'));

    const auto contents = ScaleFolder::load (folder);
    std::vector<std::string> names;

    for (const auto& scale : contents.scales)
        names.push_back (scale.name);

    // Files are read in name order with the extension matched regardless of case, so a.SCL comes
    // before b.reascale, while notes.txt and the file in subfolder are skipped.
    EXPECT_EQ (names, (std::vector<std::string> { "Whole tone", "Hijaz", "Minor Pentatonic" }));
    // 200 cents is 2 semitones, so the five steps give 2 to 10, the tonic adds 0 and the 2/1
    // octave lands back on 0.
    EXPECT_EQ (contents.scales[0].intervals, maskOf ({ 0, 2, 4, 6, 8, 10 }));

    ASSERT_EQ (contents.errors.size(), 2u);
    EXPECT_EQ (contents.errors[0].rfind ((folder / "c.scl").string() + ":3: a step of 150", 0), 0u) << contents.errors[0];
    EXPECT_EQ (contents.errors[1], (folder / "huge.reascale").string() + ": longer than 1024 KiB, not a scale file");

    // A missing folder yields no scales rather than a failure, while a missing single file reports
    // its read error.
    EXPECT_TRUE (ScaleFolder::load (folder / "missing").scales.empty());
    EXPECT_EQ (ScaleFolder::loadFile (folder / "missing.scl").error, (folder / "missing.scl").string() + ": cannot be read");
    std::filesystem::remove_all (folder);
}
