/*
 * Turns the embedded chord catalogue's JSON into an index from pitch-class key to entries, and
 * formats chord names for display. buildIndex runs once per instance, in the constructor.
 * formatChordName first strips a type text down to its symbol with symbolOf, then swaps ASCII
 * accidentals and byte-wise misread signs for the proper sign characters. keyFor is the one key
 * format for both building and looking up, and it keeps the order of its input, so a lookup
 * matches only when its pitch classes come in the order the catalogue lists them.
 */
#include "ChordLookup.h"

#include "BinaryData.h"

#include <algorithm>
#include <array>
#include <string>

namespace
{
    constexpr int pitchClasses = 12;

    constexpr juce::juce_wchar sharpSign = 0x266F;
    constexpr juce::juce_wchar flatSign  = 0x266D;

    // The UTF-8 bytes of the two signs, each byte read as one character: how they
    // arrive when a sender's UTF-8 text has been decoded one byte at a time.
    constexpr juce::juce_wchar misreadLead      = 0xE2;
    constexpr juce::juce_wchar misreadMiddle    = 0x99;
    constexpr juce::juce_wchar misreadSharpTail = 0xAF;
    constexpr juce::juce_wchar misreadFlatTail  = 0xAD;

    // Anything but a JSON object at the top gives an empty index, and each property whose value is
    // not an object is skipped. A missing chord_type gives empty text, a missing root gives 0, and
    // a missing or non-array pitch-class list gives the empty key "".
    ChordLookup::Index buildIndex (const juce::String& catalogueJson)
    {
        ChordLookup::Index index;
        const auto catalogue = juce::JSON::parse (catalogueJson);

        const juce::Identifier chordTypeProperty ("chord_type");
        const juce::Identifier rootProperty ("root");
        const juce::Identifier pitchClassesProperty ("prime_form_kinda");

        if (auto* entries = catalogue.getDynamicObject())
        {
            // DynamicObject keeps its properties in the order of the text, and that
            // order decides which entry of a key a lookup meets first.
            for (const auto& property : entries->getProperties())
            {
                const auto& fields = property.value;

                if (fields.getDynamicObject() == nullptr)
                    continue;

                ChordLookup::ChordEntry entry;
                entry.chordType = fields.getProperty (chordTypeProperty, {}).toString();
                entry.root = (int) fields.getProperty (rootProperty, 0);

                const auto pitchClassSet = fields.getProperty (pitchClassesProperty, {});

                if (const auto* elements = pitchClassSet.getArray())
                    for (const auto& pitchClass : *elements)
                        entry.primeForm.push_back ((int) pitchClass);

                // Entries that share a key are appended, so one list holds every catalogue chord
                // that spells the same set, on whatever roots.
                index[ChordLookup::keyFor (entry.primeForm)].push_back (std::move (entry));
            }
        }

        return index;
    }

    bool isLowerCaseLetter (char32_t c) noexcept    { return c >= 'a' && c <= 'z'; }
    bool isDecimalDigit (char32_t c) noexcept       { return c >= '0' && c <= '9'; }

    // Decoding to code points lets symbolOf index and compare whole characters, including the sign
    // characters outside ASCII.
    std::u32string toCodePoints (const juce::String& text)
    {
        std::u32string codePoints;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            codePoints.push_back ((char32_t) p.getAndAdvance());

        return codePoints;
    }

    /** The chord symbol of a type text: without a leading "_", a root-key prefix such
        as "cs_", or a trailing "-" and type number. */
    std::u32string symbolOf (const juce::String& chordType)
    {
        // For example, "cs_m7♭5-25" loses its prefix "cs_" and then "-25", giving "m7♭5";
        // "_7#9-67" loses the "_" and "-67", giving "7#9".
        auto t = toCodePoints (chordType);

        if (! t.empty() && t.front() == U'_')
            t.erase (0, 1);

        const auto underscore = t.find (U'_');

        // Only one or two lower-case letters before the first "_" count as a root prefix, so a
        // symbol with an "_" further on is kept whole.
        if (t.size() >= 2 && (underscore == 1 || underscore == 2)
            && std::all_of (t.begin(), t.begin() + (std::ptrdiff_t) underscore, isLowerCaseLetter))
            t.erase (0, underscore + 1);

        const auto dash = t.rfind (U'-');

        // The dash must have something before it and only digits after it. An empty digit run also
        // passes, so a bare trailing "-" is dropped too.
        if (dash != std::u32string::npos && dash >= 1
            && std::all_of (t.begin() + (std::ptrdiff_t) dash + 1, t.end(), isDecimalDigit))
            t.erase (dash);

        return t;
    }
}

//==============================================================================
ChordLookup& ChordLookup::getInstance()
{
    static ChordLookup instance;
    return instance;
}

// Delegates so that the embedded bytes go through the same parsing as catalogue text passed in by
// tests.
ChordLookup::ChordLookup()
    : ChordLookup (juce::String::fromUTF8 (BinaryData::chords_json, BinaryData::chords_jsonSize))
{
}

ChordLookup::ChordLookup (const juce::String& catalogueJson)
    : chordsByKey (buildIndex (catalogueJson))
{
}

//==============================================================================
juce::String ChordLookup::formatChordName (const juce::String& rootName, const juce::String& chordType) const
{
    const auto t = symbolOf (chordType);
    juce::String symbol;

    for (size_t i = 0; i < t.size(); ++i)
    {
        const auto c = t[i];

        // For example, "7#9" becomes "7♯9" and "m7b5" becomes "m7♭5", while a leading "b" stays a
        // letter.
        if (c == U'#')
        {
            symbol << juce::String::charToString (sharpSign);
        }
        else if (c == U'b' && symbol.isNotEmpty())
        {
            // A "b" that begins the symbol is a letter; anywhere else it is a flat.
            symbol << juce::String::charToString (flatSign);
        }
        else if (c == misreadLead && i + 2 < t.size() && t[i + 1] == misreadMiddle
                 && (t[i + 2] == misreadSharpTail || t[i + 2] == misreadFlatTail))
        {
            // Consumes all three misread characters. A lead character without the matching two
            // after it is copied as it stands.
            symbol << juce::String::charToString (t[i + 2] == misreadSharpTail ? sharpSign : flatSign);
            i += 2;
        }
        else
        {
            symbol << juce::String::charToString ((juce::juce_wchar) c);
        }
    }

    // With rootName "D♭" and type "_7#9-67", the result is "D♭ 7♯9".
    return rootName + " " + symbol;
}

juce::String ChordLookup::getRootName (int pitchClass) const
{
    // Both statics are built once, on the first call, under the language's thread-safe
    // initialisation of local statics.
    static const juce::String flat = juce::String::charToString (flatSign);
    static const std::array<juce::String, pitchClasses> names
    {
        "C", "D" + flat, "D", "E" + flat, "E", "F", "G" + flat, "G", "A" + flat, "A", "B" + flat, "B"
    };

    // Any value outside 0 to 11, negatives included, names C; 3 gives "E♭".
    return juce::isPositiveAndBelow (pitchClass, pitchClasses) ? names[(size_t) pitchClass] : names[0];
}

// Does not sort: {0,4,7} gives "0,4,7", {7,0,4} gives "7,0,4", and an empty set gives "".
juce::String ChordLookup::keyFor (const std::vector<int>& pitchClassSet)
{
    juce::String key;

    for (size_t i = 0; i < pitchClassSet.size(); ++i)
        key << (i == 0 ? "" : ",") << pitchClassSet[i];

    return key;
}
