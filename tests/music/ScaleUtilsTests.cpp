/*
 * Checks the embedded scale catalogue returned by getScalesJson and the ScaleUtils lookups over
 * it. The catalogue is 57 records, each a JSON object of six properties in a fixed order, read
 * here through local helpers that turn juce::var arrays into standard vectors and index records by
 * name. The structure tests check record order, neighbour symmetry, pitch maps and the uniqueness
 * of root and class; the rest check findScale, limited-transposition labels and greys, note names,
 * class keys and the root colour table.
 */
#include "ScaleUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
    using namespace ScaleUtils;

    std::vector<int> ints (const juce::var& array)
    {
        std::vector<int> out;

        // A var that is not an array gives an empty vector, which is how a void lookup result
        // compares equal to an empty expectation.
        if (auto* a = array.getArray())
            for (const auto& v : *a)
                out.push_back ((int) v);

        return out;
    }

    std::vector<juce::String> strings (const juce::var& array)
    {
        std::vector<juce::String> out;

        if (auto* a = array.getArray())
            for (const auto& v : *a)
                out.push_back (v.toString());

        return out;
    }

    std::map<juce::String, juce::var> byName (const juce::var& scales)
    {
        std::map<juce::String, juce::var> out;

        // A repeated name would keep the last record.
        for (const auto& s : *scales.getArray())
            out[s["name"].toString()] = s;

        return out;
    }
}

TEST (ScaleCatalogue, RecordsInTheirOrder)
{
    const auto scales = getScalesJson();
    ASSERT_TRUE (scales.isArray());
    ASSERT_EQ (scales.size(), 57);

    std::vector<std::string> rooted;
    juce::StringArray limited;

    for (int i = 0; i < 57; ++i)
    {
        const auto& s = scales[i];
        // The property set keeps the order the object was parsed in, so the names compared below
        // check key order within the record.
        const auto properties = s.getDynamicObject()->getProperties();
        ASSERT_EQ (properties.size(), 6);
        const char* expectedOrder[] { "name", "root", "adjacent_scales", "pitch_classes", "pitch_map", "scale_class" };

        for (int p = 0; p < 6; ++p)
            EXPECT_EQ (properties.getName (p).toString(), expectedOrder[p]);

        // The first 48 records are the rooted ones, 12 roots for each of four classes; the last 9
        // are three octatonic, four hexatonic and two whole-tone collections.
        if (i < 48)
            rooted.push_back (s["name"].toString().toStdString());
        else
            limited.add (s["name"].toString());
    }

    // Sorted by std::string byte order, which puts a_acoustic first and gs_harmonic_minor last.
    EXPECT_TRUE (std::is_sorted (rooted.begin(), rooted.end()));
    EXPECT_EQ (rooted.front(), "a_acoustic");
    EXPECT_EQ (rooted.back(), "gs_harmonic_minor");
    EXPECT_EQ (limited.joinIntoString (" "), "octatonic_1 octatonic_2 octatonic_3 hexatonic_1 hexatonic_2 "
                                             "hexatonic_3 hexatonic_4 whole_tone_1 whole_tone_2");
}

TEST (ScaleCatalogue, Invariants)
{
    const auto scales = getScalesJson();
    const auto named = byName (scales);
    std::set<std::pair<int, juce::String>> pairs;

    for (const auto& s : *scales.getArray())
    {
        const auto name = s["name"].toString();
        const auto neighbours = strings (s["adjacent_scales"]);
        // Octatonic records list 12 neighbours, every other record 6.
        EXPECT_EQ (neighbours.size(), s["scale_class"] == "octatonic" ? 12u : 6u) << name;

        for (const auto& n : neighbours)
        {
            EXPECT_NE (n, name) << "a scale never names itself";
            ASSERT_EQ (named.count (n), 1u) << name << " names " << n;
            const auto back = strings (named.at (n)["adjacent_scales"]);
            // Adjacency is symmetric: each neighbour must list this record in turn.
            EXPECT_NE (std::find (back.begin(), back.end(), name), back.end()) << n << " does not name " << name;
        }

        const auto map = ints (s["pitch_map"]);
        ASSERT_EQ (map.size(), 12u) << name;
        std::vector<int> fixedPoints;

        // Only scale members map to themselves, so the fixed points of pitch_map, taken in
        // ascending order, must equal pitch_classes: in a_acoustic 1 maps to 1 but 0 maps to 11.
        for (int p = 0; p < 12; ++p)
            if (map[(size_t) p] == p)
                fixedPoints.push_back (p);

        EXPECT_EQ (fixedPoints, ints (s["pitch_classes"])) << name;
        // No two records share a root and class, so findScale has at most one answer for each
        // pair.
        EXPECT_TRUE (pairs.insert ({ (int) s["root"], s["scale_class"].toString() }).second) << name;
    }
}

TEST (ScaleCatalogue, Examples)
{
    const auto named = byName (getScalesJson());

    const auto& a = named.at ("a_acoustic");
    EXPECT_EQ ((int) a["root"], 9);
    EXPECT_EQ (ints (a["pitch_classes"]), (std::vector<int> { 1, 3, 4, 6, 7, 9, 11 }));
    EXPECT_EQ (ints (a["pitch_map"]), (std::vector<int> { 11, 1, 1, 3, 4, 4, 6, 7, 7, 9, 9, 11 }));
    // Neighbour order is compared as stored, not sorted.
    EXPECT_EQ (strings (a["adjacent_scales"]), (std::vector<juce::String> { "e_diatonic", "e_harmonic_minor", "octatonic_1",
                                                                            "d_diatonic", "b_harmonic_major", "whole_tone_2" }));

    const auto& h = named.at ("hexatonic_4");
    EXPECT_EQ ((int) h["root"], 3);
    EXPECT_EQ (ints (h["pitch_classes"]), (std::vector<int> { 0, 3, 4, 7, 8, 11 }));
    EXPECT_EQ (strings (h["adjacent_scales"]), (std::vector<juce::String> { "c_harmonic_minor", "e_harmonic_minor", "gs_harmonic_minor",
                                                                            "c_harmonic_major", "e_harmonic_major", "gs_harmonic_major" }));
}

TEST (ScaleUtils, FindScale)
{
    const auto scales = getScalesJson();
    const std::vector<int> none;

    struct Case { int root; int cls; std::vector<int> expected; };

    const Case cases[] {
        { 3,  Octatonic,      { 0, 1, 3, 3, 4, 6, 6, 7, 9, 9, 10, 0 } },
        { 7,  Hexatonic,      { 0, 0, 3, 3, 4, 4, 7, 7, 8, 8, 11, 11 } },      // hexatonic_4
        { 11, WholeTone,      { 11, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11 } },      // whole_tone_2
        { 1,  HarmonicMajor,  { 0, 1, 1, 3, 5, 5, 6, 6, 8, 9, 9, 0 } },
        { 0,  Diatonic,       { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 } },
        // The remainder keeps the sign of the root: -3, -4 and -2 reduce to 0 ...
        { -3, Octatonic,      { 0, 1, 3, 3, 4, 6, 6, 7, 9, 9, 10, 0 } },       // octatonic_1
        { -4, Hexatonic,      { 0, 1, 1, 4, 4, 5, 5, 8, 8, 9, 9, 0 } },        // hexatonic_1
        { -2, WholeTone,      { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 } },      // whole_tone_1
        // ... while roots that name nothing find nothing.
        { -1, Octatonic,      none },
        { 12, Diatonic,       none },
        { -1, Diatonic,       none },
        { 0,  7,              none },
    };

    // C++ % truncates toward zero, so -1 % 3 is -1, a root no record holds; class 7 is past the
    // last class.
    for (const auto& c : cases)
        EXPECT_EQ (ints (findScale (c.root, (ScaleClass) c.cls, scales)), c.expected) << c.root << "/" << c.cls;

    // findScale returns the matching record's pitch_map itself.
    EXPECT_EQ (ints (findScale (7, Hexatonic, scales)), ints (byName (scales).at ("hexatonic_4")["pitch_map"]));
    // An empty var or a catalogue that is not an array gives void rather than an error.
    EXPECT_TRUE (findScale (0, Diatonic, {}).isVoid());
    EXPECT_TRUE (findScale (0, Diatonic, juce::var ("not an array")).isVoid());
    EXPECT_TRUE (findScale (12, Diatonic, scales).isVoid());
}

TEST (ScaleUtils, NamesLabelsAndGreys)
{
    struct Case { int root; int cls; const char* label; juce::uint32 grey; };

    const Case cases[] {
        { 5,  Octatonic, "[0,2]", 0xff858585 },
        { 4,  Octatonic, "[1,2]", 0xffa7a7a7 },
        { 7,  Hexatonic, "[0,3]", 0xffc8c8c8 },
        { 2,  Hexatonic, "[2,3]", 0xff646464 },
        { 11, WholeTone, "[1,3]", 0xff969696 },
        { 1,  WholeTone, "[1,3]", 0xff969696 },
        { -1, Octatonic, "[0,2]", 0xff858585 },   // never read outside the tables
        { -1, Hexatonic, "[0,3]", 0xffc8c8c8 },
        { 0,  Diatonic,  "",      0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (getLimitedTranspositionLabel (c.root, (ScaleClass) c.cls), c.label) << c.root << "/" << c.cls;

        // A grey of 0 marks a row whose colour is not checked, here the diatonic one with an empty
        // label.
        if (c.grey != 0)
        {
            EXPECT_EQ (getLimitedTranspositionColour (c.root, (ScaleClass) c.cls).getARGB(), c.grey) << c.root << "/" << c.cls;
        }
    }

    // Names with non-ASCII characters are built from UTF-8 bytes so they compare as whole
    // juce::String values.
    const juce::String names[] { "C", juce::CharPointer_UTF8 ("D\xe2\x99\xad"), "D", juce::CharPointer_UTF8 ("E\xe2\x99\xad"), "E", "F",
                                 juce::CharPointer_UTF8 ("F\xe2\x99\xaf"), "G", juce::CharPointer_UTF8 ("A\xe2\x99\xad"), "A",
                                 juce::CharPointer_UTF8 ("B\xe2\x99\xad"), "B" };

    for (int n = 0; n < 12; ++n)
        EXPECT_EQ (noteToString ((NoteName) n), names[n]);

    // NoteName values outside 0 to 11 give "?".
    EXPECT_EQ (noteToString ((NoteName) 12), "?");
    EXPECT_EQ (noteToString ((NoteName) -1), "?");
    EXPECT_EQ (classKeyFor ((ScaleClass) 5), "hexatonic");
    // A class past the last gives "Unknown", a key buildScaleName treats as rooted.
    EXPECT_EQ (classKeyFor ((ScaleClass) 7), "Unknown");
    // Only the first and last root colours are pinned.
    EXPECT_EQ (ROOT_COLOURS[0], 0xFFFF496Du);
    EXPECT_EQ (ROOT_COLOURS[11], 0xFF03A6D0u);
}
