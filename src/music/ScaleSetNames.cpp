/*
 * Produces display text for a RecordScaleSet: its name, its notes and single note names. Notes are
 * spelled through the catalogue scale that CatalogueSets::standInFor picks for the set, looked up
 * in ScaleSpellings under that scale's catalogue name.
 */
#include "ScaleSetNames.h"

#include "ScaleLibrary.h"
#include "ScaleSpellings.h"

namespace
{
    juce::String spellingScaleOf (const RecordScaleSet& scaleSet)
    {
        const auto standIn = CatalogueSets::standInFor (scaleSet.set);
        return ScaleSpellings::buildScaleName (standIn.root, ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) standIn.scaleClass));
    }

    bool isLibraryScale (const RecordScaleSet& scaleSet)
    {
        // The stored library entry counts only while that entry, played from the set's tonic,
        // still gives exactly the set. Otherwise the set is named as an own set.
        return ScaleLibrary::isEntryOf (scaleSet.libraryEntry, scaleSet.set, scaleSet.tonic);
    }
}

namespace ScaleSetNames
{
    juce::String spell (const RecordScaleSet& scaleSet, int pitchClass)
    {
        return ScaleSpellings::getNoteNameForScale (pitchClass, spellingScaleOf (scaleSet));
    }

    juce::String nameOf (const RecordScaleSet& scaleSet)
    {
        if (! scaleSet.isPresent())
            return {};

        const auto tonic = spell (scaleSet, scaleSet.tonic);

        if (isLibraryScale (scaleSet))
            return tonic + " " + juce::String (juce::CharPointer_UTF8 (ScaleLibrary::entry (scaleSet.libraryEntry).name));

        return "Own set on " + tonic;
    }

    juce::String spelledNotes (const RecordScaleSet& scaleSet)
    {
        juce::StringArray notes;

        // Because isPresent is in the loop condition, an absent set yields an empty string.
        // Stepping from the tonic lists the notes tonic first rather than from C.
        for (int step = 0; step < PitchClassSet::size && scaleSet.isPresent(); ++step)
        {
            const auto pitchClass = PitchClassSet::pitchClassOf (scaleSet.tonic + step);

            if (PitchClassSet::contains (scaleSet.set, pitchClass))
                notes.add (spell (scaleSet, pitchClass));
        }

        return notes.joinIntoString (" ");
    }
}
