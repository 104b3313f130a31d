// Scale files as users share them: .reascale lines and twelve-tone .scl files, the
// broken ones refused with the file, the line and what is wrong.

#include "ScaleFile.h"

#include "PitchClassMask.h"

#include <gtest/gtest.h>

// CRLF and LF both end lines, blank lines and lines starting with "#" or ";" are skipped, spaces
// around a line are ignored, and the name is trimmed, so "Odd " becomes "Odd".
TEST (ScaleFile, ReadsEveryScaleOfAReascaleFile)
{
    // The extension is matched without regard to case: ".ReaScale" is read as a .reascale file.
    const auto result = ScaleFile::parse ("# my scales\r\n"
                                          "0 \"Major\" 102034050607\r\n"
                                          "\n"
                                          "; a comment\n"
                                          "  2 \"Minor Pentatonic\"   100203040050  \n"
                                          "0 \"Odd \" 111111111111",
                                          "mine.ReaScale");
    ASSERT_TRUE (result.ok()) << result.error;
    ASSERT_EQ (result.scales.size(), 3u);
    EXPECT_EQ (result.scales[0].name, "Major");
    // In "102034050607" the non-zero digits stand at places 0, 2, 4, 5, 7, 9 and 11, the set
    // expected here; any non-zero digit marks a step, so twelve ones give 0x0fff, the twelve low
    // bits.
    EXPECT_EQ (result.scales[0].intervals, maskOf ({ 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (result.scales[1].name, "Minor Pentatonic");
    EXPECT_EQ (result.scales[1].intervals, maskOf ({ 0, 3, 5, 7, 10 }));
    EXPECT_EQ (result.scales[2].name, "Odd");
    EXPECT_EQ (result.scales[2].intervals, 0x0fff);
}

TEST (ScaleFile, ReadsATwelveToneSclInCentsAndRatios)
{
    // "!" lines are comments, the first other line is the description and the next the pitch
    // count, with leading spaces allowed. Cents need a point ("500." counts) and may carry
    // trailing words. 700.4 and 899.2 are taken as 7 and 9 semitones, so offsets that small round
    // to the nearest semitone. The final 2/1 is the octave and adds no step, while the tonic bit
    // is set without being listed.
    const auto result = ScaleFile::parse ("! dorian.scl\n"
                                          "!\n"
                                          "Dorian, in cents and ratios\n"
                                          " 7\n"
                                          "!\n"
                                          "200.0\n"
                                          "300.00 minor third\n"
                                          "500.\n"
                                          "700.4\n"
                                          "899.2\n"
                                          "1000.0\n"
                                          "2/1\n",
                                          "/home/me/.config/aurelin/scales/dorian.scl");
    ASSERT_TRUE (result.ok()) << result.error;
    ASSERT_EQ (result.scales.size(), 1u);
    EXPECT_EQ (result.scales[0].name, "Dorian, in cents and ratios");
    EXPECT_EQ (result.scales[0].intervals, maskOf ({ 0, 2, 3, 5, 7, 9, 10 }));

    // Without a description, the file's name names the scale; 1/1 is the tonic again.
    const auto unnamed = ScaleFile::parseScl ("\n2\n1/1\n1200.0\n", "dir/one note.scl");
    ASSERT_TRUE (unnamed.ok()) << unnamed.error;
    EXPECT_EQ (unnamed.scales[0].name, "one note");
    EXPECT_EQ (unnamed.scales[0].intervals, 1u);
}

TEST (ScaleFile, AByteOrderMarkBeforeTheFirstLineIsNoPartOfIt)
{
    // The three leading bytes are a byte order mark; both formats skip it, so the first line
    // parses as if it were absent.
    const auto reascale = ScaleFile::parse ("\xEF\xBB\xBF" "0 \"Major\" 102034050607\n", "saved.reascale");
    ASSERT_TRUE (reascale.ok()) << reascale.error;
    EXPECT_EQ (reascale.scales[0].name, "Major");

    const auto scl = ScaleFile::parse ("\xEF\xBB\xBF" "! dorian.scl\nDorian\n7\n200.0\n300.0\n500.0\n700.0\n900.0\n1000.0\n2/1\n", "saved.scl");
    ASSERT_TRUE (scl.ok()) << scl.error;
    EXPECT_EQ (scl.scales[0].name, "Dorian");
    EXPECT_EQ (scl.scales[0].intervals, maskOf ({ 0, 2, 3, 5, 7, 9, 10 }));
}

TEST (ScaleFile, RefusesBrokenFilesNamingFileLineAndWhatIsWrong)
{
    struct Case { const char* fileName; const char* text; const char* message; };

    const Case cases[]
    {
        { "a.reascale", "0 \"Major\" 102034050607\n0 Major 102034050607", "a.reascale:2: the scale's name must follow the number" },
        { "a.reascale", "0 \"Major 102034050607", "a.reascale:1: the scale's name has no closing double quote" },
        { "a.reascale", "0 \"Major\" 10203405060", "a.reascale:1: expected twelve digits after the name, found '10203405060'" },
        { "a.reascale", "0 \"Major\" 1020340506070", "a.reascale:1: expected twelve digits" },
        { "a.reascale", "0 \"Major\" 10203405x607", "a.reascale:1: 'x' at place 9 of the twelve digits is not a digit" },
        { "a.reascale", "0 \"Major\" 002034050607", "a.reascale:1: the first of the twelve digits (the tonic) is 0" },
        { "a.reascale", "0 \"\" 102034050607", "a.reascale:1: the scale's name is empty" },
        { "a.reascale", "\"Major\" 102034050607", "a.reascale:1: expected a number" },
        { "a.reascale", "# nothing\n\n", "a.reascale:1: the file holds no scale" },
        { "b.scl", "Quarter tones\n2\n150.0\n2/1\n", "b.scl:3: a step of 150 cents is not a whole number of equal-tempered semitones" },
        { "b.scl", "Just fifth\n2\n3/2\n2/1\n", "b.scl:3: a step of 701.955 cents is not a whole number" },
        { "b.scl", "Seventh\n2\n700.0\n1100.0\n", "b.scl:4: the last pitch must be the octave (1200 cents or 2/1), not 1100 cents" },
        { "b.scl", "Short\n3\n200.0\n2/1\n", "b.scl:4: the file announces 3 pitches on line 2 but holds 2" },
        { "b.scl", "Long\n1\n2/1\n300.0\n", "b.scl:4: more pitches than the 1 announced on line 2" },
        { "b.scl", "Words\nseven\n", "b.scl:2: 'seven' is not a number of pitches" },
        { "b.scl", "None\n0\n", "b.scl:2: a scale needs at least one pitch, its octave" },
        { "b.scl", "Only a name\n", "b.scl:1: the file ends before the number of pitches" },
        { "b.scl", "Bad\n2\nfive\n2/1\n", "b.scl:3: 'five' is neither cents (with a point) nor a ratio" },
        { "b.scl", "Zero\n2\n0/1\n2/1\n", "b.scl:3: the ratio '0/1' is not above zero" },
        { "b.scl", "Nothing\n2\n1/0\n2/1\n", "b.scl:3: the ratio '1/0' is not above zero" },
        { "b.scl", "Beyond\n2\n1300.0\n2/1\n", "b.scl:3: 1300 cents lies outside the octave above the tonic" },
        { "b.scl", "Below\n2\n-100.0\n2/1\n", "b.scl:3: -100 cents lies outside the octave above the tonic" },
        { "b.scl", "Huge\n2\n99999999999/1\n2/1\n", "b.scl:3: '99999999999/1' is neither cents" },
        { "b.scl", "NaN\n2\nnan.0\n2/1\n", "b.scl:3: 'nan.0' is not a pitch in cents" },
        { "c.txt", "0 \"Major\" 102034050607", "c.txt:1: not a scale file (.reascale or .scl)" },
    };

    for (const auto& c : cases)
    {
        const auto result = ScaleFile::parse (c.text, c.fileName);
        EXPECT_FALSE (result.ok()) << c.text;
        EXPECT_TRUE (result.scales.empty()) << c.text;
        // rfind from position 0 only matches at the start, so this is a prefix check: a row may
        // give just the beginning of the message.
        EXPECT_EQ (result.error.rfind (c.message, 0), 0u) << "expected '" << c.message << "'\n     got '" << result.error << "'";
    }
}
