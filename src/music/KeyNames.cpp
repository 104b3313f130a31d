/*
 * Converts between MIDI key numbers and names such as "C4", in both directions. nameOf clamps the
 * key and looks the pitch-class name up in the shared vocabulary. keyFromText accepts a bare
 * number, or a letter with an optional accidental and an octave, and returns nothing for text
 * outside the key range.
 */
#include "KeyNames.h"

#include "Vocabulary.h"

namespace
{
    constexpr juce::juce_wchar flatSign = 0x266D, sharpSign = 0x266F;

    /** The pitch class of a note letter, or -1. */
    int pitchClassOfLetter (juce::juce_wchar letter)
    {
        // Each letter's place in the string is its pitch class, with spaces filling the black
        // keys: c 0, d 2, e 4, f 5, g 7, a 9, b 11.
        constexpr const char* letters = "c d ef g a b";
        const auto lower = juce::CharacterFunctions::toLowerCase (letter);

        for (int pitchClass = 0; letters[pitchClass] != 0; ++pitchClass)
            if (letters[pitchClass] != ' ' && (juce::juce_wchar) letters[pitchClass] == lower)
                return pitchClass;

        return -1;
    }
}

juce::String KeyNames::nameOf (int key)
{
    const auto clamped = juce::jlimit (Vocabulary::lowestKey, Vocabulary::highestKey, key);
    return juce::String (Vocabulary::rootNames[(size_t) (clamped % Vocabulary::keysPerOctave)])
         + juce::String (Vocabulary::octaveOf (clamped));
}

std::optional<int> KeyNames::keyFromText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    if (trimmed.containsOnly ("0123456789"))
    {
        const auto number = trimmed.getIntValue();
        // More than three digits is refused before the range check; text of digits only cannot be
        // negative.
        return trimmed.length() <= 3 && number <= Vocabulary::highestKey ? std::optional<int> (number) : std::nullopt;
    }

    auto pitchClass = pitchClassOfLetter (trimmed[0]);

    if (pitchClass < 0)
        return std::nullopt;

    auto rest = trimmed.substring (1);

    if (rest.startsWithChar ('#') || rest.startsWithChar (sharpSign))
        ++pitchClass;
    else if (rest.startsWithChar ('b') || rest.startsWithChar ('B') || rest.startsWithChar (flatSign))
        --pitchClass;

    // The accidental is dropped from the text only when it moved the pitch class. With twelve keys
    // per octave, "Cb4" gives pitch class -1 and key 59, and "B#3" gives pitch class 12 and key
    // 60.
    if (pitchClass != pitchClassOfLetter (trimmed[0]))
        rest = rest.substring (1);

    const auto octaveText = rest.startsWithChar ('-') ? rest.substring (1) : rest;

    if (octaveText.isEmpty() || ! octaveText.containsOnly ("0123456789") || octaveText.length() > 2)
        return std::nullopt;

    // Reads rest, not octaveText, so a leading "-" makes the octave negative: "C-1" gives (-1 + 1)
    // × 12 + 0 = 0.
    const auto octave = rest.getIntValue();
    const auto key = (octave + 1) * Vocabulary::keysPerOctave + pitchClass;

    if (key < Vocabulary::lowestKey || key > Vocabulary::highestKey)
        return std::nullopt;

    return key;
}
