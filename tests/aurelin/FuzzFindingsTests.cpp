// What the fuzz targets (fuzz/) found, one case per finding, each as the smallest input
// that shows it: broken note events through the note engine, saved states that came
// back from a save and load other than they went in, saved states the XML parser never
// finished, and a record whose chord type is not UTF-8. (A command line that is not UTF-8, which made the publisher write past a
// buffer, is among fuzz_scale_files' seeds: fuzz/corpus/scale_files/not-utf8.)

#include "ChordDisplay.h"
#include "ConductorProcessor.h"
#include "MidiBytes.h"
#include "NoteEngine.h"
#include "PluginProcessor.h"
#include "ScaleUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** What the engine sends for one block of events (each at position 0), as byte
        strings, and whether a key is still held afterwards. */
    std::vector<Bytes> sentFor (NoteEngine& engine, const NoteEngine::Settings& settings, const std::vector<Bytes>& events)
    {
        EventBuffer input;

        for (const auto& e : events)
            input.add (e.data(), (int) e.size(), 0);

        engine.processBlock (settings, 64, input.data(), input.size());

        std::vector<Bytes> sent;
        EventLayout::forEach (engine.getOutput().data(), engine.getOutput().size(), [&sent] (const std::uint8_t* b, int n, int)
        {
            sent.emplace_back (b, b + n);
        });

        return sent;
    }
}

TEST (FuzzFindings, BrokenNoteEventsGoNoFurtherAndVelocitiesStayMidi)
{
    NoteEngine::Settings stackWhiteOnAnyChord;
    stackWhiteOnAnyChord.source = Vocabulary::Source::chord;
    stackWhiteOnAnyChord.correction = Vocabulary::Correction::stackWhite;
    stackWhiteOnAnyChord.chordMask = 0xffff;

    struct Case
    {
        const char* what;
        std::vector<Bytes> block;
        std::vector<Bytes> sent;
    };

    const std::vector<Case> cases {
        // A note number above 127 names no key of the held-notes table: in Stack (White)
        // on a twelve-note chord, white key 201 was mapped to 117 and pressed as a key
        // past the end of the table; a note-off on channel 16 read past it.
        { "a note-on whose note byte is above 127",         { { 0x90, 0xc9, 100 } },              {} },
        { "a note-off whose note byte is above 127",        { { 0x8f, 0xc8, 0 } },                {} },
        { "a note-on cut short",                            { { 0x90, 60 } },                     {} },
        { "a note-off cut short",                           { { 0x80 } },                         {} },
        // A velocity byte above 127 went out as it came.
        { "a note-on whose velocity is above 127",          { { 0x90, 60, 0xc8 } },               { { 0x90, 35, 127 } } },
        { "a note-off whose velocity is above 127",         { { 0x90, 60, 100 }, { 0x80, 60, 0x90 } },
                                                            { { 0x90, 35, 100 }, { 0x80, 35, 127 } } },
    };

    for (const auto& c : cases)
    {
        NoteEngine engine;
        ScaleUtils::loadPitchMaps (engine);
        EXPECT_EQ (sentFor (engine, stackWhiteOnAnyChord, c.block), c.sent) << c.what;
    }
}

namespace
{
    juce::MemoryBlock savedState (const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        return block;
    }

    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::String valuesOf (juce::AudioProcessor& processor)
    {
        juce::StringArray values;

        for (auto* parameter : processor.getParameters())
            values.add (parameter->getCurrentValueAsText());

        return values.joinIntoString ("|");
    }

    /** Loads the state into a new instance, saves it, and loads that into another:
        both must hold the values expected, every saved parameter a value, and a second
        load of the same bytes must change nothing. */
    template <typename Processor>
    void expectRoundTrip (const char* what, const juce::String& xml, const juce::String& expected)
    {
        const auto block = savedState (xml);
        Processor first;
        first.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (valuesOf (first), expected) << what;

        const auto saved = stateOf (first);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedXml, nullptr) << what;
        EXPECT_EQ (savedXml->getNumChildElements(), first.getParameters().size()) << what;

        for (const auto* child : savedXml->getChildIterator())
            EXPECT_TRUE (child->hasTagName ("PARAM") && child->hasAttribute ("value")) << what << ": " << child->toString();

        first.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (stateOf (first), saved) << what;

        Processor second;
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (valuesOf (second), expected) << what;
    }

    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
}

TEST (FuzzFindings, SavedStatesComeBackAsTheyWentIn)
{
    // A Conductor saved before it listened had no Scale Source or Memory: the framework
    // added both without a value, and that save was refused at the next load.
    expectRoundTrip<ConductorAudioProcessor> ("a Conductor state without its newer parameters",
        head + "<ConductorParams><PARAM id=\"CHORD\" value=\"0.0\"/><PARAM id=\"PUBLISH\" value=\"1.0\"/>"
               "<PARAM id=\"ROOT\" value=\"9.0\"/><PARAM id=\"SCALE_CLASS\" value=\"4.0\"/></ConductorParams>",
        "A|Octatonic|Off|On|Manual|4");

    // A value beyond its range was kept as written, so a second load saved other bytes.
    expectRoundTrip<ConductorAudioProcessor> ("a choice beyond its last",
        head + "<ConductorParams><PARAM id=\"SCALE_SOURCE\" value=\"2.0\"/><PARAM id=\"MEMORY\" value=\"1e300\"/></ConductorParams>",
        "C|Diatonic|Follow|On|Follow Playing|16");

    // Another element naming a parameter was saved back, beside the parameter's own.
    expectRoundTrip<CorvaneAudioProcessor> ("an element that is not a parameter's",
        head + "<CorvaneParams><PARPARAM id=\"ROOT\" value=\"9.0\"/><PARAM id=\"SOURCE\" value=\"7\"/></CorvaneParams>",
        "Chord|Corrective|On|C|Diatonic|Nearest|C-1|G9|Omni|On");
}

TEST (FuzzFindings, SavedStatesTheParserWouldNeverFinishAreRefused)
{
    // The framework's parser looped forever on a comment or processing instruction
    // standing inside an element before text; the first case is what fuzz_state found.
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "a comment's end and a second declaration among the parameters",
          "<?xml version=\"1.1.0encoding=\"UTF-8\"?> <Condu><PARAM id=\"ROOT\" value=\"1\"/-->ARAM"
          "<?xml version=\"1.0\" encodin-->UTF-8\"?> id=\"SCALE_C\\ASS\" value=\"6\"/><PARA<PARA] id=\"ROOT\" "
          "value=\"9.0\"/><PARAM id=\"SCALE_CLASS\" value=\"4.0\"/><P<CorvaneParams>SOURCE\" value=\"1.0\"/>"
          "</ConductorParams>" },
        { "a comment before text",                 head + "<CorvaneParams><!-- x -->text</CorvaneParams>" },
        { "a processing instruction before text",  head + "<ConductorParams><?x?>text</ConductorParams>" },
    };

    for (const auto& [what, xml] : cases)
    {
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        const auto size = (juce::uint32) xml.getNumBytesAsUTF8();
        block.append (&size, sizeof (size));
        block.append (xml.toRawUTF8(), size);

        CorvaneAudioProcessor aurelin;
        ConductorAudioProcessor conductor;
        const auto aurelinBefore = stateOf (aurelin);
        const auto conductorBefore = stateOf (conductor);

        aurelin.setStateInformation (block.getData(), (int) block.getSize());
        conductor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (stateOf (aurelin), aurelinBefore) << what;
        EXPECT_EQ (stateOf (conductor), conductorBefore) << what;
    }
}

TEST (FuzzFindings, AChordTypeThatIsNotTextNamesTheChordFromTheCatalogue)
{
    // Any program may write the record: bytes that are not UTF-8 made the framework's
    // reading of the type write past the end of its copy.
    SharedScaleData record {};
    record.chordMask = 0x091;
    const char notText[] = "-\xd3\x9c\x93\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\x94""ar";
    std::memcpy (record.chordName, notText, sizeof (notText));

    EXPECT_EQ (ChordDisplay::typeTextOf (record), juce::String());
    EXPECT_EQ (ChordDisplay::nameFor (record, 0, 1), ChordDisplay::nameFor (0x091, 0, {}, 0, 1));
}
