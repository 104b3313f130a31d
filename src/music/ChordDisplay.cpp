/*
 * Names a chord mask for display, spelling its root the way the current scale spells it. nameFor
 * uses the given chord type text when there is one. Otherwise it looks up the mask's pitch
 * classes, from C upwards, in ChordLookup and then puts the scale's root spelling in place of the
 * lookup's own root word. An empty mask gives the no-chord sign, and an unmatched one gives the
 * root plus "(unknown)".
 */
#include "ChordDisplay.h"

#include "ChordLookup.h"
#include "PitchClassSet.h"
#include "ScaleSpellings.h"
#include "ScaleUtils.h"

#include <algorithm>

juce::String ChordDisplay::noChord()
{
    return juce::String::charToString ((juce::juce_wchar) 0x2014);
}

juce::String ChordDisplay::nameFor (juce::uint16 chordMask, int chordRoot, const juce::String& chordType,
                                    int scaleRoot, int scaleClass)
{
    // A mask of 0 means no chord, so nothing is looked up.
    if (chordMask == 0)
        return noChord();

    const auto classKey = ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) scaleClass);
    const auto scaleName = ScaleSpellings::buildScaleName (scaleRoot, classKey);
    const auto rootName = ScaleSpellings::getNoteNameForScale (chordRoot, scaleName);
    const auto& chords = ChordLookup::getInstance();

    if (chordType.isNotEmpty())
        return chords.formatChordName (rootName, chordType);

    PitchClassSet::List list {};
    const auto length = PitchClassSet::ascending (chordMask, list);
    const auto found = chords.chordsByKey.find (ChordLookup::keyFor ({ list.begin(), list.begin() + length }));
    juce::String name;

    if (found != chords.chordsByKey.end() && ! found->second.empty())
    {
        const auto& entries = found->second;
        // Several entries can share one pitch-class set; the one rooted on chordRoot wins, else
        // the first listed.
        const auto onRoot = std::find_if (entries.begin(), entries.end(),
                                          [&] (const auto& entry) { return entry.root == chordRoot; });
        const auto& entry = onRoot != entries.end() ? *onRoot : entries.front();

        name = chords.formatChordName (chords.getRootName (chordRoot), entry.chordType);
    }

    const auto firstSpace = name.indexOfChar (' ');

    if (name.isEmpty())
        return rootName + " (unknown)";

    // A name with no space, or one starting with a space, is returned as ChordLookup formatted it.
    if (firstSpace > 0)
        return rootName + name.substring (firstSpace);   // the scale's spelling of the root

    return name;
}

juce::String ChordDisplay::nameFor (const SharedScaleData& shared, int scaleRoot, int scaleClass)
{
    // One copy, so the fields used belong to the same moment as far as a publisher
    // writing at the same time allows.
    const auto record = shared;
    return nameFor (record.chordMask, record.chordRoot, typeTextOf (record), scaleRoot, scaleClass);
}
