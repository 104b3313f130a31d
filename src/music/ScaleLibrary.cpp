/*
 * Holds the fixed table of named scales, each stored as an interval mask above its tonic, and
 * answers lookups on it by text and by set. Every text comparison passes both sides through
 * normalise. forEachName yields an entry's display name and then each comma-separated alias. find
 * returns the first entry with a matching name, and nearestNames ranks every entry by its closest
 * name. setOf transposes an entry's mask to a tonic, and isEntryOf and findBySet compare that
 * result with a given set.
 */
#include "ScaleLibrary.h"

#include "CatalogueSets.h"

#include <algorithm>
#include <array>

namespace
{
    /** A scale's intervals above its tonic, written as the semitones musicians count. */
    template <typename... Steps>
    constexpr std::uint16_t intervals (Steps... semitones) noexcept
    {
        // The 0 is prepended so the tonic is in every mask, and callers list only the steps above
        // it: intervals (3, 5, 7, 10) yields the tones 0, 3, 5, 7 and 10.
        return PitchClassSet::maskOf ({ 0, semitones... });
    }

    // Indices are kept for good: add new scales at the end only.
    constexpr std::array<ScaleLibrary::Entry, 47> table
    {{
        { "Major",                  "Ionian",                                       intervals (2, 4, 5, 7, 9, 11) },
        { "Minor",                  "Aeolian, Natural Minor",                       intervals (2, 3, 5, 7, 8, 10) },
        { "Dorian",                 "",                                             intervals (2, 3, 5, 7, 9, 10) },
        { "Phrygian",               "",                                             intervals (1, 3, 5, 7, 8, 10) },
        { "Lydian",                 "",                                             intervals (2, 4, 6, 7, 9, 11) },
        { "Mixolydian",             "Dominant",                                     intervals (2, 4, 5, 7, 9, 10) },
        { "Locrian",                "",                                             intervals (1, 3, 5, 6, 8, 10) },
        { "Harmonic Minor",         "",                                             intervals (2, 3, 5, 7, 8, 11) },
        { "Harmonic Major",         "",                                             intervals (2, 4, 5, 7, 8, 11) },
        { "Melodic Minor",          "Melodic Minor Ascending, Jazz Minor",          intervals (2, 3, 5, 7, 9, 11) },
        { "Dorian \u266D2",         "Phrygian #6, Phrygian Natural 6",              intervals (1, 3, 5, 7, 9, 10) },
        { "Lydian Augmented",       "Lydian #5",                                    intervals (2, 4, 6, 8, 9, 11) },
        { "Lydian Dominant",        "Lydian b7, Overtone, Acoustic",                intervals (2, 4, 6, 7, 9, 10) },
        { "Mixolydian \u266D6",     "Mixolydian b13, Aeolian Dominant, Hindu",      intervals (2, 4, 5, 7, 8, 10) },
        { "Locrian \u266E2",        "Locrian #2, Aeolian b5, Half Diminished",      intervals (2, 3, 5, 6, 8, 10) },
        { "Super Locrian",          "Altered, Diminished Whole Tone",               intervals (1, 3, 4, 6, 8, 10) },
        { "Phrygian Dominant",      "Phrygian Major, Spanish Gypsy, Freygish",      intervals (1, 4, 5, 7, 8, 10) },
        { "Dorian \u266F4",         "Ukrainian Dorian, Romanian Minor",             intervals (2, 3, 6, 7, 9, 10) },
        { "Hungarian Minor",        "Gypsy Minor, Double Harmonic Minor",           intervals (2, 3, 6, 7, 8, 11) },
        { "Double Harmonic",        "Bhairav, Double Harmonic Major, Byzantine",    intervals (1, 4, 5, 7, 8, 11) },
        { "Major Pentatonic",       "Pentatonic",                                   intervals (2, 4, 7, 9) },
        { "Minor Pentatonic",       "",                                             intervals (3, 5, 7, 10) },
        { "Minor Blues",            "Blues",                                        intervals (3, 5, 6, 7, 10) },
        { "Major Blues",            "",                                             intervals (2, 3, 4, 7, 9) },
        { "Whole Tone",             "",                                             intervals (2, 4, 6, 8, 10) },
        { "Half-Whole Diminished",  "Half Whole, Dominant Diminished",              intervals (1, 3, 4, 6, 7, 9, 10) },
        { "Whole-Half Diminished",  "Whole Half, Diminished",                       intervals (2, 3, 5, 6, 8, 9, 11) },
        { "Augmented",              "",                                             intervals (3, 4, 7, 8, 11) },
        { "Bebop Dominant",         "",                                             intervals (2, 4, 5, 7, 9, 10, 11) },
        { "Bebop Major",            "",                                             intervals (2, 4, 5, 7, 8, 9, 11) },
        { "8-Tone Spanish",         "Spanish 8 Tone, Spanish Eight Tone",           intervals (1, 3, 4, 5, 6, 8, 10) },
        { "Hirajoshi",              "",                                             intervals (2, 3, 7, 8) },
        { "In-Sen",                 "",                                             intervals (1, 5, 7, 10) },
        { "Iwato",                  "",                                             intervals (1, 5, 6, 10) },
        { "Kumoi",                  "",                                             intervals (2, 3, 7, 9) },
        { "Pelog Selisir",          "Pelog",                                        intervals (1, 3, 7, 8) },
        { "Pelog Tembung",          "",                                             intervals (1, 5, 7, 8) },
        { "Messiaen Mode 3",        "Messiaen 3",                                   intervals (2, 3, 4, 6, 7, 8, 10, 11) },
        { "Messiaen Mode 4",        "Messiaen 4",                                   intervals (1, 2, 5, 6, 7, 8, 11) },
        { "Messiaen Mode 5",        "Messiaen 5",                                   intervals (1, 5, 6, 7, 11) },
        { "Messiaen Mode 6",        "Messiaen 6",                                   intervals (2, 4, 5, 6, 8, 10, 11) },
        { "Messiaen Mode 7",        "Messiaen 7",                                   intervals (1, 2, 3, 5, 6, 7, 8, 9, 11) },
        { "Chromatic",              "",                                             intervals (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11) },
        { "Neapolitan Major",       "",                                             intervals (1, 3, 5, 7, 9, 11) },
        { "Neapolitan Minor",       "",                                             intervals (1, 3, 5, 7, 8, 11) },
        { "Hungarian Major",        "",                                             intervals (3, 4, 6, 7, 9, 10) },
        { "Persian",                "",                                             intervals (1, 4, 5, 6, 8, 11) },
    }};

    bool isSkipped (char c) noexcept
    {
        // These are the separators normalise drops, so "Whole-Half", "whole half" and "whole_half"
        // compare equal.
        return c == ' ' || c == '-' || c == '_' || c == '\t';
    }

    /** Steps from one text to another (insertions, deletions, replacements). */
    int editDistance (const std::string& a, const std::string& b)
    {
        // This is a single-row Levenshtein distance: row[j] holds the distance from the first i
        // characters of a to the first j of b. Row 0 starts as 0..b.size(), the cost of inserting
        // each character of b.
        std::vector<int> row (b.size() + 1);

        for (std::size_t j = 0; j < row.size(); ++j)
            row[j] = (int) j;

        for (std::size_t i = 1; i <= a.size(); ++i)
        {
            // diagonal keeps the previous row's value at j - 1, which the in-place update has
            // already overwritten by the time it is needed.
            auto diagonal = row[0];
            row[0] = (int) i;

            for (std::size_t j = 1; j <= b.size(); ++j)
            {
                const auto above = row[j];
                // Takes the cheapest of deletion, insertion and substitution, where substitution
                // is free on equal characters. The comparison is byte by byte, so a multi-byte
                // sign counts as several steps. "minr" against "minor" gives 1.
                row[j] = std::min ({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
                diagonal = above;
            }
        }

        return row.back();
    }

    /** Calls visit with every name of an entry, its own first. */
    template <typename Visit>
    void forEachName (const ScaleLibrary::Entry& entry, Visit&& visit)
    {
        visit (std::string_view (entry.name));
        std::string_view aliases (entry.aliases);

        // Each piece runs up to the next comma, and the last piece takes the rest and empties the
        // view, which ends the loop. Pieces keep their leading space ("Aeolian, Natural Minor"
        // yields " Natural Minor"), and normalise later drops it. An entry with an empty alias
        // text yields only its name.
        while (! aliases.empty())
        {
            const auto comma = aliases.find (',');
            visit (aliases.substr (0, comma));
            aliases = comma == std::string_view::npos ? std::string_view() : aliases.substr (comma + 1);
        }
    }
}

namespace ScaleLibrary
{
    // An index names the same scale for as long as entries are only appended. entry does not check
    // its index, so callers keep it in 0..size() - 1.
    int size() noexcept                     { return (int) table.size(); }
    const Entry& entry (int index) noexcept { return table[(std::size_t) index]; }

    std::string normalise (std::string_view name)
    {
        // The signs are multi-byte sequences. Each match appends the ASCII spelling and moves i
        // past the rest of the sequence, so "Dorian ♭2" becomes "dorianb2" and "Locrian ♮2"
        // becomes "locriannatural2".
        static constexpr std::string_view flat ("\u266D"), sharp ("\u266F"), natural ("\u266E");
        std::string result;

        // Only ASCII A-Z is lowered, and every other byte passes through unchanged.
        for (std::size_t i = 0; i < name.size(); ++i)
        {
            const auto rest = name.substr (i);

            if (rest.substr (0, flat.size()) == flat)           { result += 'b'; i += flat.size() - 1; }
            else if (rest.substr (0, sharp.size()) == sharp)    { result += '#'; i += sharp.size() - 1; }
            else if (rest.substr (0, natural.size()) == natural) { result += "natural"; i += natural.size() - 1; }
            else if (! isSkipped (name[i]))
                result += (char) ((name[i] >= 'A' && name[i] <= 'Z') ? name[i] - 'A' + 'a' : name[i]);
        }

        return result;
    }

    int find (std::string_view name)
    {
        const auto wanted = normalise (name);

        // A name that normalises to nothing, such as " - ", returns -1 without being compared.
        if (wanted.empty())
            return -1;

        // Table order settles duplicates: the lowest index with any matching name wins, so an
        // alias never shadows an earlier scale.
        for (int index = 0; index < size(); ++index)
        {
            auto found = false;
            // The || short-circuits, so once a name matches, the remaining names are not
            // normalised.
            forEachName (table[(std::size_t) index], [&] (std::string_view candidate) { found = found || normalise (candidate) == wanted; });

            if (found)
                return index;
        }

        return -1;
    }

    std::uint16_t setOf (int index, int tonic) noexcept
    {
        // An out-of-range index yields the empty set 0 without touching the table, and isEntryOf
        // relies on this.
        if (index < 0 || index >= size())
            return 0;

        return CatalogueSets::transpose (table[(std::size_t) index].intervals, tonic);
    }

    bool isEntryOf (int index, std::uint16_t set, int tonic) noexcept
    {
        // The set != 0 test stops an out-of-range index, whose setOf is 0, from matching an empty
        // set.
        return set != 0 && setOf (index, tonic) == set;
    }

    int findBySet (std::uint16_t set, int tonic) noexcept
    {
        // A linear scan in table order: the first entry whose transposition equals set exactly
        // wins.
        for (int index = 0; index < size(); ++index)
            if (setOf (index, tonic) == set)
                return index;

        return -1;
    }

    std::vector<std::string> nearestNames (std::string_view name, int count)
    {
        // An empty query is a prefix of every name, so every scale scores 0 and the scales come
        // back in table order.
        const auto wanted = normalise (name);
        std::vector<std::pair<int, std::string>> ranked;

        for (const auto& scale : table)
        {
            // best is the lowest distance over all of the scale's names, and -1 marks that no name
            // has been scored yet.
            auto best = -1;
            forEachName (scale, [&] (std::string_view candidate)
            {
                const auto normal = normalise (candidate);

                // A name that starts with what was typed is as near as can be.
                const auto distance = normal.rfind (wanted, 0) == 0 ? 0 : editDistance (wanted, normal);
                // For the query "dorain", "dorian" scores 2 (two substitutions). For "blu", Minor
                // Blues scores 0 through its alias "blues".
                best = best < 0 ? distance : std::min (best, distance);
            });

            // Each scale is ranked once, under its display name, even when an alias gave its best
            // score.
            ranked.emplace_back (best, scale.name);
        }

        // stable_sort keeps table order among equal distances, so earlier scales win ties.
        std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        std::vector<std::string> names;

        // A count of zero or below gives an empty list, and a count above the table size returns
        // every scale.
        for (int i = 0; i < count && i < (int) ranked.size(); ++i)
            names.push_back (ranked[(std::size_t) i].second);

        return names;
    }
}
