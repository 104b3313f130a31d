#pragma once

#include <array>

/** The words that both plug-ins, their windows, the note engine and the tests share
    about the parameters: the IDs, the choices as typed enums with their names, and
    the conversions between a choice, its index and the normalised value a host sees.
    Everything is written here once and read everywhere else.

    JUCE-free and free of allocation: any thread may use all of it.
*/
namespace Vocabulary
{
    /** Every parameter ID of ours carries this version hint. */
    constexpr int versionHint = 0;

    /** The parameter IDs, as hosts and saved states know them. */
    namespace ID
    {
        constexpr const char* source = "SOURCE";
        constexpr const char* correction = "CORRECTION";
        constexpr const char* interrupt = "INTERRUPT";
        constexpr const char* root = "ROOT";
        constexpr const char* scaleClass = "SCALE_CLASS";

        // Aurelin's per-track settings, after its first five.
        constexpr const char* snap = "SNAP";
        constexpr const char* lowestKey = "LOWEST_KEY";
        constexpr const char* highestKey = "HIGHEST_KEY";
        constexpr const char* channel = "CHANNEL";
        constexpr const char* followPublisher = "FOLLOW_PUBLISHER";

        // Aurelin's own choice of a library scale, after its first five.
        constexpr const char* libraryScale = "LIBRARY_SCALE";
        constexpr const char* tonic = "TONIC";

        // The Conductor's own.
        constexpr const char* chord = "CHORD";
        constexpr const char* publish = "PUBLISH";
        constexpr const char* scaleSource = "SCALE_SOURCE";
        constexpr const char* memory = "MEMORY";
    }

    //==============================================================================
    /** Where the active pitch classes come from. */
    enum class Source : int { scale = 0, chord = 1 };

    /** How a note outside the active pitch classes is treated. */
    enum class Correction : int { corrective = 0, filter = 1, stackChromatic = 2, stackWhite = 3 };

    /** Whether the Conductor publishes the chord held on its input. */
    enum class ChordMode : int { off = 0, follow = 1 };

    /** Whether the Conductor's scale is set by hand only, or also moves to fit what is
        played on its input. */
    enum class ScaleSource : int { manual = 0, followPlaying = 1 };

    constexpr int numRoots = 12;
    constexpr int numScaleClasses = 7;

    /** The choices' names, by index, as the parameters list them. */
    constexpr std::array<const char*, 2> sourceNames { "Scale", "Chord" };
    constexpr std::array<const char*, 4> correctionNames { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" };
    constexpr std::array<const char*, 2> chordModeNames { "Off", "Follow" };
    constexpr std::array<const char*, 2> scaleSourceNames { "Manual", "Follow Playing" };
    constexpr std::array<const char*, numRoots> rootNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    constexpr std::array<const char*, numScaleClasses> scaleClassNames { "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor",
                                                                         "Octatonic", "Hexatonic", "Whole Tone" };

    /** The defaults of a new instance. */
    constexpr Source defaultSource = Source::scale;
    constexpr Correction defaultCorrection = Correction::corrective;
    constexpr bool defaultInterrupt = true;
    constexpr int defaultRoot = 0;
    constexpr int defaultScaleClass = 1;

    /** LIBRARY_SCALE's first choice, the default: the catalogue scale of ROOT and
        SCALE_CLASS; choice n + 1 is library scale n. Aurelin's list then has its own
        set, after the library's first scales; scales the library gains later follow
        it, so that every choice keeps its meaning (libraryEntryOfChoice). */
    constexpr const char* catalogueChoiceName = "Catalogue";
    constexpr int catalogueChoice = 0;
    constexpr const char* ownSetChoiceName = "Own Set";
    constexpr int scalesBeforeOwnSet = 47;
    constexpr int ownSetChoice = scalesBeforeOwnSet + 1;

    /** The library scale a LIBRARY_SCALE choice names, or -1 for the catalogue, the
        own set and anything else. */
    constexpr int libraryEntryOfChoice (int choice, bool listHasOwnSet) noexcept
    {
        if (choice <= catalogueChoice)
            return -1;

        if (! listHasOwnSet || choice < ownSetChoice)
            return choice - 1;

        return choice == ownSetChoice ? -1 : choice - 2;
    }

    constexpr ChordMode defaultChordMode = ChordMode::follow;
    constexpr bool defaultPublish = true;
    constexpr ScaleSource defaultScaleSource = ScaleSource::manual;

    /** How far back the Conductor listens when it follows what is played, in beats of
        the host's tempo. */
    constexpr float minMemoryBeats = 0.5f;
    constexpr float maxMemoryBeats = 16.0f;
    constexpr float memoryStepBeats = 0.5f;
    constexpr float defaultMemoryBeats = 4.0f;

    /** The tempo assumed where the host gives none. */
    constexpr double fallbackBeatsPerMinute = 120.0;

    //==============================================================================
    template <typename Choice>
    constexpr int toIndex (Choice choice) noexcept
    {
        return static_cast<int> (choice);
    }

    /** An index outside the choices reads as the first one: Corrective is also what
        the engine does for any correction it does not know. */
    template <typename Choice, std::size_t numChoices>
    constexpr Choice toChoice (int index, const std::array<const char*, numChoices>&) noexcept
    {
        return index >= 0 && index < (int) numChoices ? static_cast<Choice> (index) : Choice {};
    }

    constexpr Source toSource (int index) noexcept              { return toChoice<Source> (index, sourceNames); }
    constexpr Correction toCorrection (int index) noexcept      { return toChoice<Correction> (index, correctionNames); }
    constexpr ChordMode toChordMode (int index) noexcept        { return toChoice<ChordMode> (index, chordModeNames); }
    constexpr ScaleSource toScaleSource (int index) noexcept    { return toChoice<ScaleSource> (index, scaleSourceNames); }

    /** The normalised value of a choice: its index over the highest index. Code that
        sets the scale writes these, computed in single precision. */
    constexpr float normalisedRoot (int root) noexcept              { return (float) root / (float) (numRoots - 1); }
    constexpr float normalisedScaleClass (int scaleClass) noexcept  { return (float) scaleClass / (float) (numScaleClasses - 1); }

    /** The highest index of ROOT and SCALE_CLASS, by which a normalised value is
        scaled back to its index (rounded to the nearest). */
    constexpr float highestRoot = (float) (numRoots - 1);
    constexpr float highestScaleClass = (float) (numScaleClasses - 1);

    /** Interrupt and Publish are on above one half: exactly 0.5 is off. */
    constexpr bool isOn (float normalised) noexcept
    {
        return normalised > 0.5f;
    }

    //==============================================================================
    // What each track corrects: the snap direction, a range of keys, one channel or
    // all, and whether it follows the publisher. The defaults correct every key of
    // every channel to the nearest active pitch class and follow the publisher.

    /** Which way Corrective moves a note outside the active pitch classes. */
    enum class Snap : int { nearest = 0, down = 1, up = 2 };

    constexpr std::array<const char*, 3> snapNames { "Nearest", "Down", "Up" };

    constexpr Snap toSnap (int index) noexcept      { return toChoice<Snap> (index, snapNames); }

    constexpr int lowestKey = 0;
    constexpr int highestKey = 127;
    constexpr int keysPerOctave = 12;

    /** Choice 0 of CHANNEL is every channel; choice k is MIDI channel k. */
    constexpr int omniChannel = 0;
    constexpr int numMidiChannels = 16;
    constexpr std::array<const char*, numMidiChannels + 1> channelNames { "Omni", "1", "2", "3", "4", "5", "6", "7", "8",
                                                                          "9", "10", "11", "12", "13", "14", "15", "16" };

    constexpr Snap defaultSnap = Snap::nearest;
    constexpr int defaultLowestKey = lowestKey;
    constexpr int defaultHighestKey = highestKey;
    constexpr int defaultChannel = omniChannel;
    constexpr bool defaultFollowPublisher = true;

    /** The octave number of a key as the window names keys: middle C (60) is C4, so
        key 0 is C-1 and key 127 is G9. */
    constexpr int octaveOf (int key) noexcept
    {
        return (key >= 0 ? key / keysPerOctave : (key - (keysPerOctave - 1)) / keysPerOctave) - 1;
    }
}
