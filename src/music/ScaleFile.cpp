/*
 * Reads scale files in two text formats into scales, each a name and a 12-bit mask whose bit k
 * marks the pitch class k semitones above the tonic. parse picks the reader from the lower-cased
 * file extension. Both readers walk the text line by line with forEachLine and throw a Failure
 * naming file and line at the first problem. Each catches its own Failure, so a Result holds
 * either its scales or an error message, never a partial list.
 */
#include "ScaleFile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
    constexpr int pitchClasses = 12;
    constexpr double centsPerSemitone = 100.0;
    constexpr double centsPerOctave = 1200.0;
    // The largest distance, in cents, that a .scl pitch may lie from a whole semitone and still
    // count as that semitone.
    constexpr double centsTolerance = 1.0;

    /** Stops at the first error; the message names file and line. */
    struct Failure
    {
        std::string message;
    };

    Failure failure (std::string_view fileName, int lineNumber, const std::string& what)
    {
        return { std::string (fileName) + ":" + std::to_string (lineNumber) + ": " + what };
    }

    // Strips only ASCII whitespace, which includes the carriage return that CR-LF line endings
    // leave at the end of each line.
    std::string_view trim (std::string_view text)
    {
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };

        while (! text.empty() && isSpace (text.front()))
            text.remove_prefix (1);

        while (! text.empty() && isSpace (text.back()))
            text.remove_suffix (1);

        return text;
    }

    /** Calls visit (line number from 1, line) for every line of text. */
    template <typename Visit>
    void forEachLine (std::string_view text, Visit&& visit)
    {
        // Editors that save UTF-8 with a byte order mark put it before the first line,
        // where it would hide a comment's mark or a number.
        if (constexpr std::string_view byteOrderMark { "\xEF\xBB\xBF" }; text.substr (0, byteOrderMark.size()) == byteOrderMark)
            text.remove_prefix (byteOrderMark.size());

        // Counts every line, comments and blank lines included, so messages point at the file's
        // own line numbers.
        int number = 0;

        while (! text.empty())
        {
            const auto end = text.find ('\n');
            visit (++number, text.substr (0, end));
            // Text after the last '\n' is a line of its own, but a final '\n' adds no empty line;
            // empty text visits no line at all.
            text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
        }
    }

    std::string quoted (std::string_view text)
    {
        // Keeps error messages short: a longer text shows its first 40 characters followed by
        // "...".
        constexpr std::size_t longest = 40;
        return "'" + std::string (text.substr (0, longest)) + (text.size() > longest ? "...'" : "'");
    }

    bool isDigit (char c) noexcept      { return c >= '0' && c <= '9'; }

    //==============================================================================
    ScaleFile::Scale readReascaleLine (std::string_view line, std::string_view fileName, int number)
    {
        // The leading number (a kind that other tools read; any integer is taken).
        std::size_t position = 0;

        // Reads one scale line of the form number, quoted name, twelve digits: 0 "Major"
        // 101011010101 sets bits 0, 2, 4, 5, 7, 9 and 11, giving mask 2741.
        if (position < line.size() && line[position] == '-')
            ++position;

        const auto digitsStart = position;

        while (position < line.size() && isDigit (line[position]))
            ++position;

        if (position == digitsStart)
            throw failure (fileName, number, "expected a number, a name in double quotes and twelve digits, found " + quoted (line));

        // No space is needed between the number and the opening quote, since only digits and one
        // optional leading "-" are consumed.
        auto rest = trim (line.substr (position));

        if (rest.empty() || rest.front() != '"')
            throw failure (fileName, number, "the scale's name must follow the number, in double quotes");

        // The name ends at the next double quote, so a name cannot contain one; spaces inside the
        // quotes are trimmed at both ends.
        const auto closing = rest.find ('"', 1);

        if (closing == std::string_view::npos)
            throw failure (fileName, number, "the scale's name has no closing double quote");

        ScaleFile::Scale scale;
        scale.name = std::string (trim (rest.substr (1, closing - 1)));

        if (scale.name.empty())
            throw failure (fileName, number, "the scale's name is empty");

        const auto digits = trim (rest.substr (closing + 1));

        if (digits.size() != (std::size_t) pitchClasses)
            throw failure (fileName, number, "expected twelve digits after the name, found " + quoted (digits));

        for (int k = 0; k < pitchClasses; ++k)
        {
            if (! isDigit (digits[(std::size_t) k]))
                throw failure (fileName, number, "'" + std::string (1, digits[(std::size_t) k]) + "' at place "
                                                 + std::to_string (k + 1) + " of the twelve digits is not a digit");

            // Any digit other than '0' marks the pitch class, so "2" counts as held just as "1"
            // does.
            if (digits[(std::size_t) k] != '0')
                scale.intervals = (std::uint16_t) (scale.intervals | (1u << k));
        }

        // Checked after all twelve digits, so a non-digit further along is reported first.
        if ((scale.intervals & 1u) == 0)
            throw failure (fileName, number, "the first of the twelve digits (the tonic) is 0: a scale holds its tonic");

        return scale;
    }

    //==============================================================================
    /** A whole number of at most nine digits, all of text. */
    bool readWhole (std::string_view text, long& value)
    {
        // Nine digits keep the value below one thousand million, within the range of any long, so
        // the loop cannot overflow.
        constexpr std::size_t mostDigits = 9;

        if (text.empty() || text.size() > mostDigits)
            return false;

        value = 0;

        for (auto c : text)
        {
            if (! isDigit (c))
                return false;

            value = value * 10 + (c - '0');
        }

        return true;
    }

    /** A pitch of a .scl file in cents: "701.955", "-5.0", "3/2", "2". */
    double readSclPitch (std::string_view text, std::string_view fileName, int number)
    {
        // Whatever follows the value on its line is a comment.
        const auto valueEnd = text.find_first_of (" \t");
        const auto value = text.substr (0, valueEnd);

        // A point marks cents, read by strtod, which must consume the whole value and give a
        // finite number; "-5.0" gives -5 cents.
        if (value.find ('.') != std::string_view::npos)
        {
            const std::string copy (value);
            char* end = nullptr;
            const auto cents = std::strtod (copy.c_str(), &end);

            if (end != copy.c_str() + copy.size() || ! std::isfinite (cents))
                throw failure (fileName, number, quoted (value) + " is not a pitch in cents");

            return cents;
        }

        // Without a slash the whole value is the numerator over 1: "2" gives 1200 cents, and "3/2"
        // gives 1200 × log2 1.5, about 701.955. A sign is not a digit, so a negative ratio is
        // refused.
        const auto slash = value.find ('/');
        long numerator = 0, denominator = 1;

        if (! readWhole (value.substr (0, slash), numerator)
            || (slash != std::string_view::npos && ! readWhole (value.substr (slash + 1), denominator)))
            throw failure (fileName, number, quoted (value) + " is neither cents (with a point) nor a ratio (like 3/2)");

        // A zero on either side would give an infinite or undefined logarithm. Whole numbers
        // cannot be negative here, so this is the only value at or below zero that can reach this
        // point.
        if (numerator == 0 || denominator == 0)
            throw failure (fileName, number, "the ratio " + quoted (value) + " is not above zero");

        return centsPerOctave * std::log2 ((double) numerator / (double) denominator);
    }

    std::string describeCents (double cents)
    {
        // Rounds to three decimals and strips the zeros that to_string adds: 701.955 gives
        // "701.955 cents" and 1200 gives "1200 cents".
        const auto rounded = std::round (cents * 1000.0) / 1000.0;
        auto text = std::to_string (rounded);

        while (! text.empty() && text.back() == '0')
            text.pop_back();

        if (! text.empty() && text.back() == '.')
            text.pop_back();

        return text + " cents";
    }

    std::string_view stemOf (std::string_view fileName)
    {
        // Only '/' is taken as a separator. A name whose only dot comes first, such as ".scl", is
        // its own stem.
        const auto slash = fileName.find_last_of ('/');
        auto stem = slash == std::string_view::npos ? fileName : fileName.substr (slash + 1);
        const auto dot = stem.find_last_of ('.');
        return dot == std::string_view::npos || dot == 0 ? stem : stem.substr (0, dot);
    }

    std::string lowerExtension (std::string_view fileName)
    {
        const auto stemLength = stemOf (fileName).size();
        const auto slash = fileName.find_last_of ('/');
        const auto nameStart = slash == std::string_view::npos ? 0 : slash + 1;
        // The extension is whatever follows the stem: "Major.SCL" gives ".scl", while a dotless
        // name and ".scl" alone both give "".
        std::string extension (fileName.substr (nameStart + stemLength));

        for (auto& c : extension)
            c = (char) ((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);

        return extension;
    }
}

namespace ScaleFile
{
    Result parseReascale (std::string_view text, std::string_view fileName)
    {
        Result result;

        try
        {
            forEachLine (text, [&] (int number, std::string_view rawLine)
            {
                const auto line = trim (rawLine);

                // Comment marks count only at the start of the trimmed line; a '#' later in a
                // scale line is not stripped.
                if (line.empty() || line.front() == '#' || line.front() == ';')
                    return;

                // The first bad line throws out of the visitor and ends the walk; the catch below
                // discards the scales already read.
                result.scales.push_back (readReascaleLine (line, fileName, number));
            });

            if (result.scales.empty())
                throw Failure { std::string (fileName) + ":1: the file holds no scale" };
        }
        catch (const Failure& failed)
        {
            result.scales.clear();
            result.error = failed.message;
        }

        return result;
    }

    Result parseScl (std::string_view text, std::string_view fileName)
    {
        Result result;

        try
        {
            // The lines that are not comments: the description, the count, the pitches.
            std::vector<std::pair<int, std::string_view>> lines;
            // Remembers the last line seen, for errors found after the text has run out.
            int lastLine = 0;

            forEachLine (text, [&] (int number, std::string_view line)
            {
                lastLine = number;

                // A '!' marks a comment only as the very first character, before any trimming.
                if (! line.empty() && line.front() == '!')
                    return;

                // The description may be empty; after it, blank lines say nothing.
                if (! lines.empty() && trim (line).empty())
                    return;

                // Lines are kept trimmed, with their numbers: lines[0] is the description,
                // lines[1] the count, and the rest the pitches.
                lines.emplace_back (number, trim (line));
            });

            if (lines.size() < 2)
                throw failure (fileName, lastLine > 0 ? lastLine : 1, "the file ends before the number of pitches");

            const auto [countLine, countText] = lines[1];
            long count = 0;

            // Only the text before the first space or tab is the count; the rest of that line is
            // ignored.
            if (! readWhole (countText.substr (0, countText.find_first_of (" \t")), count))
                throw failure (fileName, countLine, quoted (countText) + " is not a number of pitches");

            if (count < 1)
                throw failure (fileName, countLine, "a scale needs at least one pitch, its octave");

            // The count must match the pitch lines exactly. Too few pitches is reported at the
            // last line, too many at the first extra pitch.
            if ((long) lines.size() - 2 < count)
                throw failure (fileName, lastLine, "the file announces " + std::to_string (count) + " pitches on line "
                                                   + std::to_string (countLine) + " but holds "
                                                   + std::to_string (lines.size() - 2));

            if ((long) lines.size() - 2 > count)
                throw failure (fileName, lines[(std::size_t) count + 2].first,
                               "more pitches than the " + std::to_string (count) + " announced on line " + std::to_string (countLine));

            Scale scale;
            // An empty description names the scale after the file's stem.
            scale.name = lines[0].second.empty() ? std::string (stemOf (fileName)) : std::string (lines[0].second);
            // Bit 0 is set from the start because the .scl format lists only the pitches above the
            // unison.
            scale.intervals = 1u;

            for (long i = 0; i < count; ++i)
            {
                const auto [number, line] = lines[(std::size_t) i + 2];
                const auto cents = readSclPitch (line, fileName, number);
                // A pitch within one cent of a multiple of 100 becomes that many semitones, so
                // 400.5 gives 4. But 701.955 lies 1.955 cents off 7 and is refused, so a just 3/2
                // fifth fails.
                const auto semitones = std::round (cents / centsPerSemitone);

                if (std::abs (cents - semitones * centsPerSemitone) > centsTolerance)
                    throw failure (fileName, number, "a step of " + describeCents (cents)
                                                     + " is not a whole number of equal-tempered semitones (100 cents each)");

                const auto isLast = i == count - 1;

                // The last pitch closes the octave and adds no bit; a pitch of 0 cents before it
                // only sets bit 0 again.
                if (isLast && semitones != pitchClasses)
                    throw failure (fileName, number, "the last pitch must be the octave (1200 cents or 2/1), not " + describeCents (cents));

                if (! isLast && (semitones < 0 || semitones >= pitchClasses))
                    throw failure (fileName, number, describeCents (cents) + " lies outside the octave above the tonic");

                if (! isLast)
                    scale.intervals = (std::uint16_t) (scale.intervals | (1u << (int) semitones));
            }

            result.scales.push_back (std::move (scale));
        }
        catch (const Failure& failed)
        {
            result.scales.clear();
            result.error = failed.message;
        }

        return result;
    }

    bool isScaleFileName (std::string_view fileName)
    {
        const auto extension = lowerExtension (fileName);
        // Case does not matter, so ".SCL" and ".ReaScale" are accepted as well.
        return extension == ".reascale" || extension == ".scl";
    }

    Result parse (std::string_view text, std::string_view fileName)
    {
        const auto extension = lowerExtension (fileName);

        if (extension == ".reascale")
            return parseReascale (text, fileName);

        if (extension == ".scl")
            return parseScl (text, fileName);

        Result result;
        result.error = std::string (fileName) + ":1: not a scale file (.reascale or .scl)";
        return result;
    }
}
